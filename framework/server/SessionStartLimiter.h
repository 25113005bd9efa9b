#pragma once
// SessionStartLimiter: the per-address bound on new sessions. Every client address (an
// IPv6 address by its /64 network, which one client usually holds whole) has a bucket
// of `perWindow` session starts that refills evenly over `window`: a burst of that many
// visitors behind one address gets in at once, and after it one new session per
// window / perWindow. A start beyond the bucket gets the busy page, so that one client
// opening sessions as fast as it can never fills the registry that every visitor
// shares.
//
// The table keeps one small entry per address whose bucket is not full; full buckets
// are forgotten when the table reaches kMaxAddresses, and beyond that bound (an attack
// from that many addresses) addresses are no longer told apart and MaxSessions alone
// bounds the registry.
//
// Threads: any request thread may ask; one mutex, a leaf lock, guards the table.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orv {

class SessionStartLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  static constexpr std::size_t kMaxAddresses = 100000;

  explicit SessionStartLimiter(Now now = &Clock::now) : now_(std::move(now)) {}

  // Takes one start from the address's bucket; false when it is empty. perWindow 0 or
  // below: no bound.
  bool admit(std::string_view address, int perWindow, std::chrono::seconds window);
  // Gives back a start that admit took but that made no session after all.
  void refund(std::string_view address, int perWindow);
  // Tests move time with a clock of their own.
  void setClock(Now now);

 private:
  struct Bucket {
    double starts = 0;  // starts left at `at`
    Clock::time_point at{};
  };
  // The bucket's starts now (refilled since `at`, at most perWindow).
  static double refilled(const Bucket& b, Clock::time_point now, int perWindow,
                         std::chrono::seconds window);

  // Guards now_ and buckets_; a leaf lock.
  std::mutex mutex_;
  Now now_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace orv
