#pragma once
// SessionLock: the lock that serialises the requests of one session. A request thread
// holds it for its whole request; a second request of the same session waits for it.
//
// Besides lock, try_lock and unlock (so std::lock_guard and friends work), a waiter can
// sleep until the holder lets go (waitForRelease) without taking the lock: the session
// registry tries the lock while it holds its own lock, and must release the registry
// before it waits (lock order: a session may be awaited only with no registry lock
// held). So a waiting request wakes the moment the session is released instead of on
// the next tick of a poll.
//
// The inner mutex is a leaf lock, held only for a few instructions; nothing is called
// while it is held.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orv {

class SessionLock {
 public:
  using Clock = std::chrono::steady_clock;

  void lock() {
    std::unique_lock hold(mutex_);
    released_.wait(hold, [&] { return !held_; });
    held_ = true;
  }

  bool try_lock() {
    std::lock_guard hold(mutex_);
    if (held_) return false;
    held_ = true;
    return true;
  }

  void unlock() {
    // Signalled with the inner mutex held: the moment it is released another thread
    // may take the session lock and free the session (its last holder), so nothing of
    // this object may be touched after that.
    std::lock_guard hold(mutex_);
    held_ = false;
    ++releases_;
    released_.notify_all();
  }

  // Waits until the lock is free (released since the call, or free already) or the
  // deadline has passed; true when it is free. Does not take the lock: the caller
  // tries it again the way it tried it first.
  bool waitForRelease(Clock::time_point deadline) {
    std::unique_lock hold(mutex_);
    const std::uint64_t seen = releases_;
    return released_.wait_until(hold, deadline, [&] { return !held_ || releases_ != seen; });
  }

 private:
  std::mutex mutex_;  // guards the fields below; a leaf lock
  std::condition_variable released_;
  bool held_ = false;
  std::uint64_t releases_ = 0;  // counts unlocks, so a release and a re-lock between
                                // two looks still wakes the waiter
};

}  // namespace orv
