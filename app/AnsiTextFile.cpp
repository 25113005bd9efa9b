/*
 * Builds Windows-1252 text files line by line in memory, writes them in one pass at close, and
 * reads such files back as UTF-8. create and createTemporary open the descriptor, and writeLine
 * only adds to the in-memory buffer. close writes the buffer, optionally syncs it, closes the file
 * and keeps the first errno in error_. The readers either decode a whole file or stop at the first
 * CR or LF, with memory bounded by maxBytes.
 */
#include "app/AnsiTextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/CodePage.h"
#include "platform/FileBytes.h"
#include "platform/UniqueFd.h"

namespace orv {

namespace {

// Permissions of a set written under a temporary name: readable by everyone, like any
// file the server creates.
constexpr mode_t kFileMode = 0644;


}  // namespace

std::optional<AnsiTextFile> AnsiTextFile::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::nullopt;
  return AnsiTextFile(fd, path);
}

std::optional<AnsiTextFile> AnsiTextFile::createTemporary(const std::string& dir,
                                                          std::string_view prefix) {
  std::string templ = dir + std::string(prefix) + "XXXXXX";
  // mkostemp replaces the trailing six X's of templ in place, so afterwards templ holds the real
  // name. It creates the file with owner-only permissions, which fchmod then widens.
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ::fchmod(fd, kFileMode);
  return AnsiTextFile(fd, std::move(templ));
}

AnsiTextFile::AnsiTextFile(AnsiTextFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), bytes_(std::move(other.bytes_)) {
  // Leaving -1 behind stops the moved-from object's destructor or close() from closing the
  // descriptor now owned here.
  other.fd_ = -1;
}

AnsiTextFile::~AnsiTextFile() {
  if (fd_ >= 0) ::close(fd_);
}

void AnsiTextFile::writeLine(std::string_view utf8) {
  std::string line = utf8ToCp1252(utf8);
  for (char& c : line) {
    // CR and LF are the same single ASCII bytes in both encodings, so they can still be found and
    // replaced after conversion.
    if (c == '\r' || c == '\n') c = ' ';
  }
  bytes_ += line;
  bytes_ += "\r\n";
}

bool AnsiTextFile::close(bool sync) {
  if (fd_ < 0) return false;
  error_ = 0;
  auto failed = [this] {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    return false;
  };
  // errno is cleared so that a failure that sets no errno is recorded as EIO. failed() keeps only
  // the first error, and ::close still runs after a failed write or fsync.
  errno = 0;
  bool ok = writeAllBytes(fd_, bytes_) || failed();
  if (ok && sync && ::fsync(fd_) != 0) ok = failed();
  if (::close(fd_) != 0) ok = failed();
  fd_ = -1;
  return ok;
}

std::optional<std::string> readAnsiTextFile(const std::string& path) {
  const std::optional<std::string> bytes = readFileBytes(path, UINT64_MAX);
  if (!bytes) return std::nullopt;
  return cp1252ToUtf8(*bytes);
}

std::optional<FirstLine> readAnsiFirstLine(const std::string& path, std::size_t maxBytes) {
  const UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!f) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(f.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    const std::string_view chunk(buffer, static_cast<std::size_t>(n));
    const auto end = chunk.find_first_of("\r\n");
    const std::string_view part = chunk.substr(0, end);
    // The size is checked before appending, so memory stays within maxBytes. With maxBytes 10,
    // parts of 8 and then 5 bytes make 13 and return tooLong.
    if (bytes.size() + part.size() > maxBytes) return FirstLine{{}, true};
    bytes.append(part);
    if (end != std::string_view::npos) break;
  }
  return FirstLine{cp1252ToUtf8(bytes), false};
}

}  // namespace orv
