#pragma once
// A fresh directory under the system temporary directory for one test (TempFolder),
// removed with everything in it when the test ends, with file helpers.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/TempFolder.h"

namespace orv::test {

class TempDir {
 public:
  TempDir() : folder_("orv-platform") {}

  const std::string& path() const { return folder_.path(); }
  std::string file(const std::string& name) const { return folder_.file(name); }

  // Writes a file; `executable` adds the execute bits.
  std::string write(const std::string& name, const std::string& content,
                    bool executable = false) const {
    const std::string p = file(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    {
      std::ofstream out(p, std::ios::binary);
      out << content;
    }
    if (executable) {
      std::filesystem::permissions(
          p, std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec,
          std::filesystem::perm_options::add);
    }
    return p;
  }

  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  TempFolder folder_;
};

}  // namespace orv::test
