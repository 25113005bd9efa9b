#pragma once
// Random bytes from the kernel's cryptographically secure source (getrandom), for
// everything that must not be guessable: session IDs, cache and temporary file names.
// Never falls back to a seeded pseudo-random generator. Thread-safe.
#include <cstddef>
#include <span>
#include <string>

namespace orv {

// Fills `bytes`; throws std::runtime_error when the kernel gives no random bytes.
void fillRandomBytes(std::span<unsigned char> bytes);

// `count` random bytes written as 2 * count upper-case hexadecimal digits.
std::string randomHex(std::size_t count);

}  // namespace orv
