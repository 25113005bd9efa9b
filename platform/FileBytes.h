#pragma once
// Whole-buffer reads and writes on a file descriptor: the loops around read(2) and
// write(2) that short transfers and signals make necessary. Plain functions; any
// thread, on descriptors it owns.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace orv {

// Writes every byte (retrying short writes and EINTR); false on an error.
bool writeAllBytes(int fd, std::string_view bytes);

// Reads from the descriptor's position to its end; none on an error or when the file
// holds more than `limit` bytes.
std::optional<std::string> readAllBytes(int fd, std::uint64_t limit);

// The whole file at `path`; none when it cannot be opened or read or holds more than
// `limit` bytes.
std::optional<std::string> readFileBytes(const std::string& path, std::uint64_t limit);

// Replaces the file at `path` whole with `bytes`: written to a new file beside it with
// `mode`, flushed to the disk and renamed over it, so a reader sees the old content or
// the new, never a part. 0, or the errno of the step that failed (the old file is then
// as it was).
int replaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace orv
