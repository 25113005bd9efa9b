#pragma once
// The demo staged into a temporary folder for the in-process benchmarks: layout,
// equations, pictures, memo, and the solver program as PUMP.EXE. Removed with all it
// holds when it goes.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/ExePaths.h"

namespace orv::bench {

class DemoFolder {
 public:
  explicit DemoFolder(const std::string& prefix) {
    std::string templ = exePaths().tempDir + prefix + "-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ + "/";
    std::filesystem::copy(std::string(ORV_SOURCE_DIR) + "/examples/pump", path_,
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(ORV_SOLVER_EXE, path_ + "PUMP.EXE");
  }
  ~DemoFolder() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(path_, ec);
  }
  DemoFolder(const DemoFolder&) = delete;
  DemoFolder& operator=(const DemoFolder&) = delete;
  // Ends in "/".
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace orv::bench
