#pragma once
// The one temporary folder of the tests and the benchmarks: a fresh folder under the
// system's temporary directory ($TMPDIR when set, else /tmp), named after its user, and
// removed with everything in it when it ends. Its path is canonical, so it compares
// equal to what a child process's getcwd reports.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace orv::test {

class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "orv-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder " + pattern);
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Without a "/" at the end.
  const std::string& path() const { return path_; }
  // With a "/" at the end.
  std::string dir() const { return path_ + "/"; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

}  // namespace orv::test
