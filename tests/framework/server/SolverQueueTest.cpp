// The solver queue on its own: turns up to the limit, first come first served, the
// position each waiter is told, cancels while waiting and while running, and the three
// ends of a wait without a turn (full line, too long a wait, the server's stop).
#include "framework/server/SolverQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Admission = SolverQueue::Admission;
using State = SolverQueue::Progress::State;

// Waits (bounded) until `n` solves wait in the queue.
void waitForLine(const SolverQueue& queue, std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (queue.queueLength() != n) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "line never reached " << n;
    std::this_thread::yield();
  }
}

// A visitor on a thread of its own: enters, records when it got its turn, and keeps
// the turn until told to go.
class Visitor {
 public:
  Visitor(SolverQueue& queue, std::string owner, std::vector<std::string>& order,
          std::mutex& orderMutex)
      : result_(std::async(std::launch::async, [&queue, owner, &order, &orderMutex, this] {
          SolverQueue::Slot slot = queue.enter(owner);
          if (slot.granted()) {
            {
              std::lock_guard hold(orderMutex);
              order.push_back(owner);
            }
            granted_.set_value();
            go_.get_future().wait();
          } else {
            granted_.set_value();
          }
          return slot.admission();
        })) {}

  // Waits (bounded) until the visitor has its answer.
  bool answered() { return granted_.get_future().wait_for(10s) == std::future_status::ready; }
  Admission finish() {
    go_.set_value();
    return result_.get();
  }
  Admission admissionWithoutTurn() { return result_.get(); }

 private:
  std::promise<void> granted_;
  std::promise<void> go_;
  std::future<Admission> result_;
};

class SolverQueueTest : public ::testing::Test {
 protected:
  // A visitor that enters `queue` and is known to wait in it (the line has grown).
  std::unique_ptr<Visitor> waiter(SolverQueue& queue, const std::string& owner) {
    const std::size_t before = queue.queueLength();
    auto v = std::make_unique<Visitor>(queue, owner, order_, orderMutex_);
    waitForLine(queue, before + 1);
    return v;
  }

  std::vector<std::string> order_;  // owners in the order they got their turns
  std::mutex orderMutex_;
};

TEST_F(SolverQueueTest, HandsTurnsOutFirstComeFirstServedAndTellsEachWaiterItsPlace) {
  SolverQueue queue({1, 100, 60s});
  SolverQueue::Slot first = queue.enter("A");
  ASSERT_TRUE(first.granted());
  EXPECT_EQ(queue.progressOf("A").state, State::Running);

  auto b = waiter(queue, "B");
  auto c = waiter(queue, "C");
  auto d = waiter(queue, "D");

  // Places count the solver runs that must end first: the running one included.
  EXPECT_EQ(queue.progressOf("B").ahead, 1u);
  EXPECT_EQ(queue.progressOf("C").ahead, 2u);
  EXPECT_EQ(queue.progressOf("D").ahead, 3u);
  EXPECT_EQ(queue.progressOf("B").state, State::Waiting);
  EXPECT_EQ(queue.progressOf("nobody").state, State::None);
  EXPECT_EQ(queue.progressOf("").state, State::None);
  EXPECT_EQ(queue.runningCount(), 1u);

  first = SolverQueue::unqueued();  // A's solver ends: B's turn
  ASSERT_TRUE(b->answered());
  EXPECT_EQ(queue.progressOf("C").ahead, 1u);
  EXPECT_EQ(queue.progressOf("A").state, State::None);
  EXPECT_EQ(b->finish(), Admission::Granted);
  ASSERT_TRUE(c->answered());
  EXPECT_EQ(c->finish(), Admission::Granted);
  ASSERT_TRUE(d->answered());
  EXPECT_EQ(d->finish(), Admission::Granted);
  EXPECT_EQ(order_, (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(queue.runningCount(), 0u);
  EXPECT_EQ(queue.queueLength(), 0u);
}

TEST_F(SolverQueueTest, RunsAsManyAtOnceAsItHasTurns) {
  SolverQueue queue({3, 100, 60s});
  std::vector<SolverQueue::Slot> slots;
  for (const char* owner : {"A", "B", "C"}) {
    slots.push_back(queue.enter(owner));
    EXPECT_TRUE(slots.back().granted()) << owner;
  }
  EXPECT_EQ(queue.runningCount(), 3u);
  auto d = waiter(queue, "D");
  EXPECT_EQ(queue.progressOf("D").ahead, 1u);
  slots.erase(slots.begin() + 1);  // any solver that ends frees a turn
  ASSERT_TRUE(d->answered());
  EXPECT_EQ(d->finish(), Admission::Granted);
}

TEST_F(SolverQueueTest, CancelTakesAWaiterOutOfTheLineAndStopsARunningSolve) {
  SolverQueue queue({1, 100, 60s});
  SolverQueue::Slot running = queue.enter("A");
  auto b = waiter(queue, "B");
  auto c = waiter(queue, "C");

  EXPECT_TRUE(queue.cancel("B"));
  ASSERT_TRUE(b->answered());
  EXPECT_EQ(b->admissionWithoutTurn(), Admission::Cancelled);
  EXPECT_EQ(queue.progressOf("B").state, State::None);
  EXPECT_EQ(queue.progressOf("C").ahead, 1u) << "the ones behind move up";

  const std::stop_token token = running.stopToken();
  EXPECT_FALSE(token.stop_requested());
  EXPECT_TRUE(queue.cancel("A"));
  EXPECT_TRUE(token.stop_requested()) << "the running solver is told to end";
  EXPECT_TRUE(queue.cancel("A")) << "a second cancel is harmless";
  EXPECT_EQ(queue.cancelledCount(), 2u);
  EXPECT_FALSE(queue.cancel("nobody"));
  EXPECT_FALSE(queue.cancel(""));

  running = SolverQueue::unqueued();
  ASSERT_TRUE(c->answered());
  EXPECT_EQ(c->finish(), Admission::Granted);
  EXPECT_EQ(order_, std::vector<std::string>{"C"});
}

TEST_F(SolverQueueTest, AFullLineTurnsTheNextAwayAtOnceAndALongWaitEnds) {
  SolverQueue queue({1, 1, 50ms});
  SolverQueue::Slot running = queue.enter("A");
  auto b = waiter(queue, "B");
  EXPECT_EQ(queue.enter("C").admission(), Admission::Full);

  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(b->answered());
  EXPECT_EQ(b->admissionWithoutTurn(), Admission::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 40ms);
  EXPECT_EQ(queue.queueLength(), 0u);
  EXPECT_EQ(queue.progressOf("B").state, State::None);
}

TEST_F(SolverQueueTest, StopEndsEveryWaitAtOnceUntilResumed) {
  SolverQueue queue({1, 100, 600s});
  SolverQueue::Slot running = queue.enter("A");
  auto b = waiter(queue, "B");
  auto c = waiter(queue, "C");

  queue.stop();
  ASSERT_TRUE(b->answered());
  ASSERT_TRUE(c->answered());
  EXPECT_EQ(b->admissionWithoutTurn(), Admission::Stopped);
  EXPECT_EQ(c->admissionWithoutTurn(), Admission::Stopped);
  EXPECT_EQ(queue.enter("D").admission(), Admission::Stopped);

  queue.resume();
  running = SolverQueue::unqueued();
  EXPECT_TRUE(queue.enter("D").granted());
}

TEST_F(SolverQueueTest, ManyVisitorsNeverRunMoreThanTheTurnsAndAllGetOne) {
  SolverQueue queue({2, 1000, 60s});
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> served{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        SolverQueue::Slot slot = queue.enter(std::to_string(t));
        if (!slot.granted()) continue;
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        (void)queue.progressOf(std::to_string((t + 1) % 16));
        --inside;
        ++served;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(served.load(), 16 * 50);
  EXPECT_LE(most.load(), 2);
  EXPECT_EQ(queue.runningCount(), 0u);
}

}  // namespace
}  // namespace orv
