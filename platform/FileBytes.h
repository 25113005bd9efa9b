#pragma once
// Whole-buffer reads and writes on a file descriptor: the loops around read(2) and
// write(2) that short transfers and signals make necessary, and the one way a whole
// file is replaced so that no reader ever sees a part of it. Plain functions; any
// thread, on descriptors it owns.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Writes every byte (retrying short writes and EINTR); false on an error.
bool writeAllBytes(int fd, std::string_view bytes);

// Reads from the descriptor's position to its end; none on an error or when the file
// holds more than `limit` bytes.
std::optional<std::string> readAllBytes(int fd, std::uint64_t limit);

// The whole file at `path`; none when it cannot be opened or read or holds more than
// `limit` bytes.
std::optional<std::string> readFileBytes(const std::string& path, std::uint64_t limit);

// How writeFileAtomically puts the new file in place.
enum class FilePlacement {
  Replace,       // renamed over any file at the path
  KeepExisting,  // linked to the path, which fails with EEXIST when a file is there
};

// Writes `bytes` to a new file under a unique hidden name beside `path` ("." + name +
// ".XXXXXX"), gives it `mode`, flushes it to disk, then puts it at `path` in one step.
// Readers see the old file or the whole new one, never a part. Returns 0, or the errno
// of the step that failed; the temporary name is gone either way.
int writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                        FilePlacement placement = FilePlacement::Replace);

}  // namespace orv
