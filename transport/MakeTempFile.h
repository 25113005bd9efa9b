#pragma once
// The one rule for naming temporary files (cache files, spilled packet bodies, spilled
// request bodies): directory + prefix + 128 random bits (32 upper-case hexadecimal
// digits from the kernel's secure source) + extension. Cache files are reached by URL,
// so their names must not be guessable from one's own: a start time and a counter
// would let a visitor count down to other visitors' files. Thread-safe.
#include <string>

namespace orv {

// The prefix every temporary file of the system carries.
inline constexpr const char* kTempFilePrefix = "KVQ";

// Returns the name (the file is not created). A directory without a trailing "/" gets
// one; an empty directory raises "MakeTempFile: No path was provided"; an empty
// extension becomes ".tmp".
std::string MakeTempFile(const std::string& directory, const std::string& prefix = kTempFilePrefix,
                         const std::string& extension = "");

}  // namespace orv
