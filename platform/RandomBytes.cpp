/*
 * Fills buffers from the kernel through getrandom, calling it in a loop because one call may
 * return fewer bytes than asked. randomHex turns such bytes into upper-case hexadecimal.
 */
#include "platform/RandomBytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace orv {

void fillRandomBytes(std::span<unsigned char> bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      // A call cut short by a signal is retried; any other error throws, so a buffer is never
      // handed back partly filled.
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("No random bytes: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
}

std::string randomHex(std::size_t count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<unsigned char> bytes(count);
  fillRandomBytes(bytes);
  std::string out;
  out.reserve(count * 2);
  for (unsigned char b : bytes) {
    // High nibble first: the byte 0xA7 becomes "A7". A count of 0 yields an empty string.
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

}  // namespace orv
