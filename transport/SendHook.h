#pragma once
// SendHook: what one connection does with what it sends. It reports the bytes sent (the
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
  // Called for every piece that went out, with its number of bytes (unset: nothing).
  std::function<void(std::size_t bytes)> onSent;
  // The limit in bytes per second (0: none).
  std::uint32_t bytesPerSecond = 0;

  // The limit for one given in bits per second: bytes per second = bits / 8, rounded
  // toward zero but at least 1; 0 or less means no limit.
  static std::uint32_t bytesPerSecondOf(std::int64_t bitsPerSecond);
};

// The simulated link of one connection. Bytes go out in pieces of about a tenth of a
// second's worth, and each piece goes when the link would have carried it: the link
// carries `bytesPerSecond` bytes a second, one piece after the other, and stands idle
// while nothing is handed to it (idle time is not saved up for later). So the first
// byte of an answer arrives as late as the link makes it, and every byte after it
// arrives at the link's rate. (A token bucket that fills at the limit, starts empty,
// and holds no more than the piece that waits for it.)
class SendPacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SendPacer(std::uint32_t bytesPerSecond = 0) : bytesPerSecond_(bytesPerSecond) {}

  bool limited() const { return bytesPerSecond_ > 0; }
  // The most bytes that go out as one piece: a tenth of a second's worth, at least 1.
  std::size_t pieceSize() const;
  // Books a piece of `bytes` (normally at most pieceSize()) handed over at `now`; returns the time
  // at which it may be sent: when the link has carried it after the pieces booked
  // before it.
  Clock::time_point book(std::size_t bytes, Clock::time_point now);

 private:
  std::uint32_t bytesPerSecond_;
  Clock::time_point linkFree_{};  // when the link has carried every booked piece
};

}  // namespace orv
