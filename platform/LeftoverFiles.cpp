#include "platform/LeftoverFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/FileBytes.h"

namespace orv {

namespace {

constexpr std::string_view kMarkWord = "ORVWS";
// A mark is one short line; anything longer is not ours.
constexpr std::uint64_t kMaxMarkBytes = 128;

// The start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat);
// nothing when there is no such process or its entry cannot be read.
std::optional<unsigned long long> processStartTime(long pid) {
  const std::optional<std::string> stat =
      readFileBytes("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!stat) return std::nullopt;
  // "pid (name) state ..." with the name holding anything: fields counted after the
  // last ')', which is followed by field 3.
  const std::size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  const char* p = stat->c_str() + close + 1;
  for (int field = 3; field < 22; ++field) {
    while (*p == ' ') ++p;
    while (*p != ' ' && *p != '\0') ++p;
  }
  unsigned long long start = 0;
  if (std::sscanf(p, " %llu", &start) != 1) return std::nullopt;
  return start;
}

// Whether the run a mark names has ended. Unknown answers count as "still running".
bool markOfEndedRun(const std::string& markPath) {
  const std::optional<std::string> text = readFileBytes(markPath, kMaxMarkBytes);
  if (!text) return false;
  char word[8] = {};
  long pid = 0;
  unsigned long long start = 0;
  if (std::sscanf(text->c_str(), "%7s %ld %llu", word, &pid, &start) != 3 ||
      std::string_view(word) != kMarkWord || pid <= 0)
    return false;
  if (pid == ::getpid()) return false;
  struct stat proc {};
  if (::stat("/proc/self/stat", &proc) != 0) return false;  // no /proc: nothing is known
  const std::optional<unsigned long long> running = processStartTime(pid);
  return !running || *running != start;
}

}  // namespace

bool markFolderAsThisRun(const std::string& folder) {
  const std::optional<unsigned long long> start = processStartTime(::getpid());
  if (!start) return false;
  const std::string text = std::string(kMarkWord) + " " + std::to_string(::getpid()) + " " +
                           std::to_string(*start) + "\n";
  const std::string path = folder + std::string(kRunMarkFile);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = writeAllBytes(fd, text);
  return ::close(fd) == 0 && written;
}

std::size_t removeFoldersOfEndedRuns(const std::string& parent) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(parent.c_str()), &::closedir);
  if (!dir) return 0;
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string folder = parent + name + "/";
    // A real folder of ours (not a link to one), with a mark that is a file of ours.
    struct stat st {};
    if (::lstat((parent + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    const std::string mark = folder + std::string(kRunMarkFile);
    if (::lstat(mark.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    if (!markOfEndedRun(mark)) continue;
    std::error_code ec;
    std::filesystem::remove_all(parent + name, ec);
    if (!ec) ++removed;
  }
  return removed;
}

std::size_t removeStaleFiles(const std::string& folder, std::string_view prefix,
                             std::chrono::seconds age) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return 0;
  const std::time_t before = std::time(nullptr) - static_cast<std::time_t>(age.count());
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string path = folder + std::string(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= before) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace orv
