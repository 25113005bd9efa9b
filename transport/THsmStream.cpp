/*
 * Holds a written body in memory until the body would pass the threshold, then moves it into a
 * fresh temporary file in the temp folder and keeps appending there. Reads start at position_ and
 * come from memory or the file, whichever holds the body. The destructor closes and removes any
 * file.
 */
#include "transport/THsmStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "transport/InErrors.h"
#include "transport/MakeTempFile.h"
#include "transport/Messages.h"

namespace orv {

THsmStream::THsmStream(std::string tempDir, std::size_t threshold)
    : tempDir_(std::move(tempDir)), threshold_(threshold) {}

THsmStream::~THsmStream() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(filePath_.c_str());
  }
}

void THsmStream::spill() {
  filePath_ = MakeTempFile(tempDir_);
  fd_ = ::open(filePath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    const int error = errno;
    const std::string path = filePath_;
    // The failed path is not kept as the stream's file.
    filePath_.clear();
    throw storageFailure(path, error);
  }
  std::string moved;
  moved.swap(memory_);
  // Reset because writeToFile writes at offset size_; rewriting the moved bytes counts them back.
  size_ = 0;  // counts what the file holds from here on
  writeToFile(moved);
}

void THsmStream::writeToFile(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (done < 0 && errno == EINTR) continue;
    // A write of zero bytes is reported as a full disk (ENOSPC).
    if (done <= 0) throw storageFailure(filePath_, done < 0 ? errno : ENOSPC);
    size_ += static_cast<std::uint64_t>(done);
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

void THsmStream::write(std::string_view bytes) {
  // Spills only when the total would exceed the threshold: threshold 10, 8 held, 3 more gives 11
  // and spills; reaching exactly 10 stays in memory.
  if (fd_ < 0 && memory_.size() + bytes.size() > threshold_) spill();
  if (fd_ >= 0) {
    writeToFile(bytes);
  } else {
    memory_.append(bytes);
    size_ = memory_.size();
  }
}

std::size_t THsmStream::read(char* dest, std::size_t n) {
  // Clamps to what is left past position_; at the end this gives 0.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - position_));
  if (want == 0) return 0;
  if (fd_ < 0) {
    std::memcpy(dest, memory_.data() + position_, want);
    position_ += want;
    return want;
  }
  for (;;) {
    const ssize_t got = ::pread(fd_, dest, want, static_cast<off_t>(position_));
    if (got < 0 && errno == EINTR) continue;
    // A read error or end of file returns 0, the same as the end of the body.
    if (got <= 0) return 0;
    position_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }
}

}  // namespace orv
