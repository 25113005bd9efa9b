#pragma once
// SolverQueue: the turns of the solver programs. At most `maxRunning` solvers run at
// once; a solve that finds every turn taken waits in arrival order (first in, first
// out: a turn that ends is handed to the oldest waiter, never to whoever comes next),
// at most `maxWaiting` solves wait at once and none waits longer than `maxWait`.
//
// A solve is known by its owner (the session ID of the visitor who pressed Solve;
// empty for solves without a browser session, which nobody can look at or cancel), so
// that the visitor's page can ask how far its solve has come and cancel it without
// taking the session's lock, which the solving request holds throughout:
//   - a waiting solve that is cancelled leaves the line at once (its wait returns
//     Cancelled);
//   - a running solve that is cancelled has its stop token triggered; the request
//     running the solver ends the solver's process group when it sees it.
// The server's stop ends every wait at once (Stopped) and turns new solves away until
// resume().
//
// Owned by the server controller, one per process; any request thread may call it.
// Its mutex is a leaf: nothing else is locked or called while it is held, so it sits
// below the registry and session locks.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/Process.h"

namespace orv {

// The solver time limit unless the operator sets another (seconds).
inline constexpr int kDefaultSolverTimeLimitSeconds = 300;

class SolverQueue {
 public:
  // The defaults are the operator's defaults (OperatorSettings takes them from here).
  struct Limits {
    int maxRunning = processorCores();  // solvers at once (at least 1): one per core
    std::size_t maxWaiting = 1000;      // solves waiting at once; one more is turned away
    // The longest wait for a turn: as long as a solver may run.
    std::chrono::milliseconds maxWait{std::chrono::seconds(kDefaultSolverTimeLimitSeconds)};
  };

  // How a wait for a turn ended.
  enum class Admission {
    Granted,    // the solver may run
    Cancelled,  // the visitor cancelled while waiting
    Stopped,    // the server stops
    Full,       // maxWaiting solves were waiting already
    TimedOut,   // no turn came within maxWait
  };

 private:
  struct Entry;

 public:
  // A turn (or the answer that there is none). Holding a granted slot is running a
  // solver; its end hands the turn to the oldest waiter. Move-only.
  class Slot {
   public:
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot();

    Admission admission() const { return admission_; }
    bool granted() const { return admission_ == Admission::Granted; }
    // Triggered when the visitor cancels the running solve.
    std::stop_token stopToken() const;

   private:
    friend class SolverQueue;
    Slot(SolverQueue* queue, std::shared_ptr<Entry> entry, Admission admission)
        : queue_(queue), entry_(std::move(entry)), admission_(admission) {}
    void release() noexcept;

    SolverQueue* queue_ = nullptr;  // the queue that granted the turn (outlives it)
    std::shared_ptr<Entry> entry_;
    Admission admission_ = Admission::Granted;
  };

  // What the owner's page is told.
  struct Progress {
    enum class State { None, Waiting, Running };
    State state = State::None;
    // Waiting: how many solver runs have to end before this one starts (the solves
    // waiting in front of it, plus the running one whose end gives it its turn).
    std::size_t ahead = 0;
    // Running: how long the solver has run.
    std::chrono::milliseconds running{0};
  };

  explicit SolverQueue(Limits limits);
  ~SolverQueue();
  SolverQueue(const SolverQueue&) = delete;
  SolverQueue& operator=(const SolverQueue&) = delete;

  // Waits for a turn in arrival order; returns at once when one is free.
  Slot enter(std::string owner);
  // A turn outside any queue (no server controller: tools and tests that solve on
  // their own): granted at once, never cancelled.
  static Slot unqueued();

  // The owner's solve as it stands (None when the owner has none, or an empty owner).
  Progress progressOf(std::string_view owner) const;
  // Cancels the owner's waiting or running solve; false when it has none.
  bool cancel(std::string_view owner);

  // Ends every wait at once (Stopped) and answers every later enter() so, until
  // resume(). Running solvers are not touched here: the server's stop ends their
  // processes itself.
  void stop();
  void resume();

  const Limits& limits() const { return limits_; }
  std::size_t queueLength() const;    // solves waiting now
  std::size_t runningCount() const;   // turns held now
  std::uint64_t cancelledCount() const;  // cancels that reached a solve so far

 private:
  void leave(const std::shared_ptr<Entry>& entry) noexcept;
  // Hands free turns to the oldest waiters. Called with mutex_ held.
  void grantLocked();
  void forgetOwnerLocked(const std::shared_ptr<Entry>& entry);

  const Limits limits_;
  mutable std::mutex mutex_;  // guards everything below; a leaf lock
  std::list<std::shared_ptr<Entry>> waiting_;  // oldest first
  std::map<std::string, std::shared_ptr<Entry>, std::less<>> owners_;  // waiting or running
  std::size_t running_ = 0;
  std::uint64_t cancelled_ = 0;
  bool stopping_ = false;
};

}  // namespace orv
