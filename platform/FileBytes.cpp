/*
 * Loops around read(2) and write(2) that carry on after short transfers and EINTR, and a
 * whole-file write built on them. writeFileAtomically writes to a hidden temporary file in the
 * same folder, sets its mode, fsyncs and closes it, and only then renames or links it to the
 * target path.
 */
#include "platform/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/UniqueFd.h"

namespace orv {

bool writeAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> readAllBytes(int fd, std::uint64_t limit) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return bytes;
    // The limit is checked before each append, so the read fails as soon as the total would pass
    // it. With a limit of 10, after 8 bytes a read of 4 gives 12 > 10 and returns none.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> readFileBytes(const std::string& path, std::uint64_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes = readAllBytes(fd, limit);
  ::close(fd);
  return bytes;
}

int writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                        FilePlacement placement) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  // The temporary name sits in the target's own folder so the rename or link stays on one file
  // system. For "/a/b.txt" it is "/a/.b.txt.XXXXXX", and mkostemp fills in the X's.
  std::string temporary = path.substr(0, nameAt) + "." + path.substr(nameAt) + ".XXXXXX";
  UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file) return errno;
  int error = 0;
  if (!writeAllBytes(file.get(), bytes)) error = errno;
  if (error == 0 && ::fchmod(file.get(), mode) != 0) error = errno;
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  // A failed close is reported only when no earlier step failed, so the first error is the one
  // returned.
  if (!file.close() && error == 0) error = errno;
  if (error == 0) {
    const int placed = placement == FilePlacement::Replace
                           ? ::rename(temporary.c_str(), path.c_str())
                           : ::link(temporary.c_str(), path.c_str());
    if (placed != 0) error = errno;
  }
  // After a successful rename the temporary name no longer exists. After a successful link the
  // file has two names, so the temporary one is removed and the file stays at `path`.
  if (error != 0 || placement == FilePlacement::KeepExisting) ::unlink(temporary.c_str());
  return error;
}

}  // namespace orv
