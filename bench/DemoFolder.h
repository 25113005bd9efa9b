#pragma once
// The demo staged into a temporary folder for the in-process benchmarks: layout,
// equations, pictures, memo, and the solver program as PUMP.EXE. Removed with all it
// holds when it goes.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/ExePaths.h"
#include "tests/TempFolder.h"

namespace orv::bench {

class DemoFolder {
 public:
  explicit DemoFolder(const std::string& prefix) : folder_(prefix), path_(folder_.dir()) {
    std::filesystem::copy(std::string(ORV_SOURCE_DIR) + "/examples/pump", path_,
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(ORV_SOLVER_EXE, path_ + "PUMP.EXE");
  }
  // Leaves the folder before it goes.
  ~DemoFolder() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
  }
  DemoFolder(const DemoFolder&) = delete;
  DemoFolder& operator=(const DemoFolder&) = delete;
  // Ends in "/".
  const std::string& path() const { return path_; }

 private:
  test::TempFolder folder_;
  std::string path_;
};

}  // namespace orv::bench
