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

std::size_t SendPacer::pieceSize() const {
  if (bytesPerSecond_ == 0) return std::numeric_limits<std::size_t>::max();
  return std::max<std::size_t>(1, bytesPerSecond_ / 10);
}

SendPacer::Clock::time_point SendPacer::book(std::size_t bytes, Clock::time_point now) {
  if (bytesPerSecond_ == 0) return now;
  // Whole seconds and the rest apart: the rest times 10^9 stays inside 64 bits.
  const std::uint64_t rate = bytesPerSecond_;
  const auto carry = std::chrono::seconds(bytes / rate) +
                     std::chrono::nanoseconds((bytes % rate) * 1'000'000'000ull / rate);
  linkFree_ = std::max(linkFree_, now) + std::chrono::duration_cast<Clock::duration>(carry);
  return linkFree_;
}

}  // namespace orv
