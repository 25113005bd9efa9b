#include "transport/SendHook.h"

#include <algorithm>
#include <limits>

namespace orv {

std::uint32_t SendHook::bytesPerSecondOf(std::int64_t bitsPerSecond) {
  if (bitsPerSecond <= 0) return 0;
  // At least one byte a second: a limit below 8 bits must not read as "no limit".
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(bitsPerSecond / 8, 1, std::numeric_limits<std::uint32_t>::max()));
}

std::chrono::milliseconds sendPause(std::size_t bytes, std::chrono::steady_clock::duration took,
                                    std::uint32_t bytesPerSecond) {
  using std::chrono::milliseconds;
  if (bytesPerSecond == 0 || bytes == 0) return milliseconds(0);
  const auto due = milliseconds(
      static_cast<std::int64_t>(static_cast<std::uint64_t>(bytes) * 1000u / bytesPerSecond));
  const auto spent = std::chrono::duration_cast<milliseconds>(took);
  return spent < due ? due - spent : milliseconds(0);
}

}  // namespace orv
