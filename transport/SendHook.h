#pragma once
// SendHook: what one connection does after each send. It reports the bytes sent (the
// desktop window counts them) and may hold the connection to a speed limit (the
// window's slow-link simulation). A connection gets its hook when it is accepted and
// keeps it for its whole life, so a changed limit applies to connections accepted
// afterwards.
//
// A value; the callback runs on the connection's thread and must be safe to call from
// several connection threads at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace orv {

struct SendHook {
  // Called after every send with the number of bytes sent (unset: nothing).
  std::function<void(std::size_t bytes)> onSent;
  // The limit in bytes per second (0: none).
  std::uint32_t bytesPerSecond = 0;

  // The limit for one given in bits per second: bytes per second = bits / 8, rounded
  // toward zero but at least 1; 0 or less means no limit.
  static std::uint32_t bytesPerSecondOf(std::int64_t bitsPerSecond);
};

// The pause after a send of `bytes` that took `took`, so that the send lasts at least
// bytes × 1000 / bytesPerSecond milliseconds: that time less `took`, in whole
// milliseconds; zero without a limit or when the send was slow enough by itself.
std::chrono::milliseconds sendPause(std::size_t bytes, std::chrono::steady_clock::duration took,
                                    std::uint32_t bytesPerSecond);

}  // namespace orv
