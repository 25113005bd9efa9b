/*
 * Decides the turns of the solver runs. enter() either grants a turn at once, turns the solve
 * away, or puts its Entry at the back of waiting_ and sleeps on the Entry's condition variable
 * until grantLocked, cancel or stop decides it, or until maxWait passes. A granted Slot holds the
 * queue and the shared Entry; its destruction calls leave(), which frees the turn and hands it to
 * the oldest waiter at once. owners_ points from each owner to its newest waiting or running
 * Entry, so progressOf and cancel reach a solve by its owner alone. The queue's state changes only
 * under mutex_.
 */
#include "framework/server/SolverQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace orv {

// One solve in the queue: written under the queue's mutex only (the stop source is
// thread-safe by itself).
struct SolverQueue::Entry {
  // Waiting until a decision comes, Running while a turn is held, Gone once it has left either
  // way; leave() acts only on Running, so a denied or already released entry frees no turn.
  enum class State { Waiting, Running, Gone };

  std::string owner;
  State state = State::Waiting;
  // Set by whoever ends the wait (a turn handed over, a cancel, the stop); the waiter
  // sleeps on `wake` until then.
  bool decided = false;
  Admission admission = Admission::Granted;
  std::condition_variable wake;
  std::stop_source stop;
  // Set when the turn is granted; progressOf measures the running time from it.
  std::chrono::steady_clock::time_point started{};
};

// --- Slot --------------------------------------------------------------------------------

SolverQueue::Slot::Slot(Slot&& other) noexcept
    : queue_(std::exchange(other.queue_, nullptr)),
      entry_(std::move(other.entry_)),
      admission_(other.admission_) {}

// The turn this slot held is given back before the other's is taken, so assigning onto a granted
// slot does not leave running_ counting a turn nobody holds.
SolverQueue::Slot& SolverQueue::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    release();
    queue_ = std::exchange(other.queue_, nullptr);
    entry_ = std::move(other.entry_);
    admission_ = other.admission_;
  }
  return *this;
}

SolverQueue::Slot::~Slot() { release(); }

// Denied and unqueued slots have a null queue_ and give nothing back; clearing queue_ makes a
// later call do nothing.
void SolverQueue::Slot::release() noexcept {
  if (queue_ != nullptr && entry_) queue_->leave(entry_);
  queue_ = nullptr;
}

// A denied slot has no entry and answers a token that can never be stopped.
std::stop_token SolverQueue::Slot::stopToken() const {
  return entry_ ? entry_->stop.get_token() : std::stop_token();
}

// --- SolverQueue -------------------------------------------------------------------------

SolverQueue::SolverQueue(Limits limits) : limits_(limits) {}

SolverQueue::~SolverQueue() = default;

// Running without a queue: the owner is empty, so it is in no index, cancel never finds it, and
// its release does nothing because queue_ is null.
SolverQueue::Slot SolverQueue::unqueued() {
  auto entry = std::make_shared<Entry>();
  entry->state = Entry::State::Running;
  return Slot(nullptr, std::move(entry), Admission::Granted);
}

SolverQueue::Slot SolverQueue::enter(std::string owner) {
  auto entry = std::make_shared<Entry>();
  entry->owner = std::move(owner);
  std::unique_lock hold(mutex_);
  // While stopped, nothing is queued or indexed.
  if (stopping_) return Slot(nullptr, nullptr, Admission::Stopped);
  // A second solve of the same owner replaces the first in the index; forgetOwnerLocked then
  // leaves the newer one there.
  const auto registerOwner = [&] {
    if (!entry->owner.empty()) owners_.insert_or_assign(entry->owner, entry);
  };
  // A turn is taken at once only when nobody waits, so a newcomer never overtakes the line. A
  // maxRunning below 1 counts as 1: with maxRunning 0 and nothing running, the solve still runs.
  if (waiting_.empty() && running_ < static_cast<std::size_t>(std::max(1, limits_.maxRunning))) {
    entry->state = Entry::State::Running;
    entry->started = std::chrono::steady_clock::now();
    ++running_;
    registerOwner();
    return Slot(this, std::move(entry), Admission::Granted);
  }
  // With maxWaiting 1000 and 1000 waiting, the 1001st is refused without being queued or indexed.
  if (waiting_.size() >= limits_.maxWaiting) return Slot(nullptr, nullptr, Admission::Full);
  waiting_.push_back(entry);
  registerOwner();

  // The deadline is fixed once, so wakeups without a decision do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + limits_.maxWait;
  while (!entry->decided) {
    // decided is read again under the lock: a turn handed over just as the time ran out is kept,
    // since grantLocked already counted it in running_.
    if (entry->wake.wait_until(hold, deadline) == std::cv_status::timeout && !entry->decided) {
      waiting_.remove(entry);
      entry->state = Entry::State::Gone;
      forgetOwnerLocked(entry);
      return Slot(nullptr, nullptr, Admission::TimedOut);
    }
  }
  // Only a granted slot carries the queue pointer, so only its end gives a turn back.
  if (entry->admission == Admission::Granted) return Slot(this, std::move(entry), Admission::Granted);
  return Slot(nullptr, nullptr, entry->admission);
}

// Reached from Slot::release only; an entry no longer Running is left as it is.
void SolverQueue::leave(const std::shared_ptr<Entry>& entry) noexcept {
  std::lock_guard hold(mutex_);
  if (entry->state != Entry::State::Running) return;
  entry->state = Entry::State::Gone;
  --running_;
  forgetOwnerLocked(entry);
  grantLocked();
}

// Each waiter granted here is counted in running_ and marked decided before it is woken, so the
// turn is its own before its thread runs again.
void SolverQueue::grantLocked() {
  const auto capacity = static_cast<std::size_t>(std::max(1, limits_.maxRunning));
  while (running_ < capacity && !waiting_.empty()) {
    std::shared_ptr<Entry> next = std::move(waiting_.front());
    waiting_.pop_front();
    next->state = Entry::State::Running;
    next->started = std::chrono::steady_clock::now();
    next->decided = true;
    next->admission = Admission::Granted;
    ++running_;
    next->wake.notify_one();
  }
}

// Erases the index entry only while it still points at this entry.
void SolverQueue::forgetOwnerLocked(const std::shared_ptr<Entry>& entry) {
  if (entry->owner.empty()) return;
  // A newer solve of the same owner keeps its place in the index.
  if (const auto it = owners_.find(entry->owner); it != owners_.end() && it->second == entry)
    owners_.erase(it);
}

// A solve third in line gets ahead 3: the two in front plus the running solve whose end starts the
// line moving.
SolverQueue::Progress SolverQueue::progressOf(std::string_view owner) const {
  Progress progress;
  if (owner.empty()) return progress;
  std::lock_guard hold(mutex_);
  const auto it = owners_.find(owner);
  if (it == owners_.end()) return progress;
  const Entry& entry = *it->second;
  if (entry.state == Entry::State::Running) {
    progress.state = Progress::State::Running;
    progress.running = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - entry.started);
  } else if (entry.state == Entry::State::Waiting) {
    progress.state = Progress::State::Waiting;
    // The line is bounded by maxWaiting, so counting the ones in front is cheap.
    const auto at = std::find(waiting_.begin(), waiting_.end(), it->second);
    progress.ahead = static_cast<std::size_t>(std::distance(waiting_.begin(), at)) + 1;
  }
  return progress;
}

// A waiting solve is taken out of the line and woken with Cancelled; a running one only has its
// stop source triggered and stays Running until its slot ends.
bool SolverQueue::cancel(std::string_view owner) {
  if (owner.empty()) return false;
  std::lock_guard hold(mutex_);
  const auto it = owners_.find(owner);
  if (it == owners_.end()) return false;
  const std::shared_ptr<Entry> entry = it->second;
  if (entry->state == Entry::State::Waiting) {
    waiting_.remove(entry);
    entry->state = Entry::State::Gone;
    entry->decided = true;
    entry->admission = Admission::Cancelled;
    owners_.erase(it);
    ++cancelled_;
    entry->wake.notify_one();
    return true;
  }
  // No stop callbacks are ever registered, so this calls nothing while the lock is
  // held; the solver's waiter sees the request within its 10 ms rhythm.
  if (entry->stop.request_stop()) ++cancelled_;
  // request_stop succeeds only the first time, so repeated cancels of one running solve count once
  // in cancelled_, yet each answers true.
  return true;
}

// Only waiters are ended; running entries and running_ stay until their slots end, and stopping_
// makes enter() refuse until resume().
void SolverQueue::stop() {
  std::lock_guard hold(mutex_);
  stopping_ = true;
  for (const std::shared_ptr<Entry>& entry : waiting_) {
    entry->state = Entry::State::Gone;
    entry->decided = true;
    entry->admission = Admission::Stopped;
    forgetOwnerLocked(entry);
    entry->wake.notify_one();
  }
  waiting_.clear();
}

void SolverQueue::resume() {
  std::lock_guard hold(mutex_);
  stopping_ = false;
}

std::size_t SolverQueue::queueLength() const {
  std::lock_guard hold(mutex_);
  return waiting_.size();
}

std::size_t SolverQueue::runningCount() const {
  std::lock_guard hold(mutex_);
  return running_;
}

std::uint64_t SolverQueue::cancelledCount() const {
  std::lock_guard hold(mutex_);
  return cancelled_;
}

}  // namespace orv
