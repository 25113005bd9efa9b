#pragma once
// Whole-buffer reads and writes on a file descriptor: the loops around read(2) and
// write(2) that short transfers and signals make necessary. Plain functions; any
// thread, on descriptors it owns.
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

}  // namespace orv
