// The session registry: registration, look-up with its waiting, time-outs, the purge
// pass and thread, removal, the list lock, and many threads at once.
#include <barrier>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/controls/TIWAppForm.h"
#include "framework/server/CurrentSession.h"
#include "framework/server/SessionId.h"
#include "framework/server/TIWUserSessionBase.h"
#include "framework/server/TSessionTimeoutThread.h"
#include "tests/framework/server/SessionTestSupport.h"
#include "transport/ThreadName.h"

namespace orv::test {
namespace {

// Tests of the session registry, run against a manual clock installed in SetUp so that every
// time-out depends only on what each test advances. newSession hands a session out still held by
// the creating thread, so each test unlocks it before looking it up elsewhere, and uses
// onOtherThread where the lock must be tried from a thread other than its holder. The tests cover
// look-ups that wait or give up, expiry and purge passes that skip held sessions, termination,
// clearing and shutdown, list locks, renaming, the purge thread, and destruction steps that throw.
// The last test drives one session from eight threads while other sessions churn.
class TIWSessionsTest : public ::testing::Test {
 protected:
  // The registry reads time only through this clock, so tests move time with advanceSeconds and
  // advanceMinutes instead of sleeping.
  void SetUp() override { registry.SetClock(clock.function()); }
  // Runs f on another thread and waits for it (the session lock belongs to threads).
  template <class F>
  static auto onOtherThread(F f) {
    // The result is default-constructed and then filled by the worker, so f must return a
    // default-constructible type; join makes the write visible before it is returned.
    decltype(f()) result{};
    std::thread t([&] { result = f(); });
    t.join();
    return result;
  }

  ManualClock clock;
  TIWSessions registry;
  CreatingRequest creating;
};

TEST_F(TIWSessionsTest, NewSessionIsRegisteredUnderARandomIdAndHandedOutLocked) {
  auto s = newSession(registry, creating);
  EXPECT_EQ(registry.GetCount(), 1u);
  EXPECT_EQ(s->AppID().size(), 22u);
  EXPECT_EQ(s->AppID().find_first_not_of(kEncode64Alphabet), std::string::npos);
  EXPECT_EQ(s->TaggedSessionName(), s->AppID());
  EXPECT_TRUE(registry.IsValidSession(s.get()));
  // Another thread's TryLock fails because newSession leaves the session held by this thread.
  EXPECT_FALSE(onOtherThread([&] { return s->TryLock(); }));
  s->Unlock();
  bool expired = true;
  EXPECT_EQ(onOtherThread([&] {
              auto found = registry.LookupAndLock(s->AppID(), expired);
              if (found) found->Unlock();
              return found;
            }),
            s);
  // expired starts true and comes back false, so the look-up writes it even for a live session.
  EXPECT_FALSE(expired);
}

TEST_F(TIWSessionsTest, SessionFieldsStartAsForANewBrowser) {
  auto s = newSession(registry, creating, "10.0.0.7");
  s->Unlock();
  EXPECT_EQ(s->IP(), "10.0.0.7");
  EXPECT_EQ(s->TrackID(), 1u);
  EXPECT_EQ(s->Status(), 0);
  EXPECT_EQ(s->FormWidth(), -1);
  EXPECT_EQ(s->FormHeight(), -1);
  EXPECT_EQ(s->AppUrlBase(), "/");
  EXPECT_EQ(s->InternalUrlBase(), "/$/");
  EXPECT_EQ(s->SessionInternalUrlBase(), "/$/");
  EXPECT_EQ(s->SessionUrlBase(), "/");
  EXPECT_EQ(s->GetActiveForm(), nullptr);
}

TEST_F(TIWSessionsTest, UnknownIdIsNotFoundAndNotExpired) {
  bool expired = true;
  EXPECT_EQ(registry.LookupAndLock("nosuchsession", expired), nullptr);
  EXPECT_FALSE(expired);
  EXPECT_EQ(registry.QueryStatus("nosuchsession"), -1);
}

TEST_F(TIWSessionsTest, ExpiredSessionIsReportedUntilThePurgeRemovesIt) {
  auto s = newSession(registry, creating);
  // The time-out is in minutes, so 1 means 60 seconds of idleness.
  s->SetSessionTimeOut(1);
  s->Unlock();
  const std::string id = s->AppID();
  s.reset();
  // At 59 seconds the session is still inside its minute and is found.
  clock.advanceSeconds(59);
  bool expired = false;
  auto found = registry.LookupAndLock(id, expired);
  ASSERT_NE(found, nullptr);
  found->Unlock();
  found.reset();
  // The total is now 61 seconds, past the 60 allowed, so the look-up returns null with expired set
  // and the minute recorded in info.
  clock.advanceSeconds(2);
  TIWSessions::ExpiredInfo info;
  EXPECT_EQ(registry.LookupAndLock(id, expired, 0, &info), nullptr);
  EXPECT_TRUE(expired);
  EXPECT_EQ(info.timeoutMinutes, 1);
  std::vector<std::shared_ptr<TIWApplication>> freed;
  registry.RemoveExpiredSessions(freed);
  EXPECT_EQ(freed.size(), 1u);
  EXPECT_EQ(registry.GetCount(), 0u);
  // Once purged, the id is simply unknown, so expired reads false again.
  EXPECT_EQ(registry.LookupAndLock(id, expired), nullptr);
  EXPECT_FALSE(expired);
}

TEST_F(TIWSessionsTest, QueryStatusAndMarkAccessKeepASessionAlive) {
  auto s = newSession(registry, creating);
  s->SetSessionTimeOut(10);
  s->Unlock();
  // Three steps of 9 minutes add up to 27, far past the 10-minute time-out; the session survives
  // only because each QueryStatus renews its access time.
  for (int i = 0; i < 3; ++i) {
    clock.advanceMinutes(9);
    EXPECT_EQ(registry.QueryStatus(s->AppID()), 0);
  }
  clock.advanceMinutes(9);
  registry.MarkAccess(s->AppID());
  EXPECT_FALSE(s->IsExpired(clock()));
  // Reaching exactly the 10 minutes since MarkAccess already counts as expired.
  clock.advanceMinutes(10);
  EXPECT_TRUE(s->IsExpired(clock()));
}

TEST_F(TIWSessionsTest, LookupWaitsForTheRequestThatHoldsTheSession) {
  auto s = newSession(registry, creating);  // held by this thread, as by a request
  std::atomic<bool> obtained{false};
  std::thread second([&] {
    bool expired = false;
    auto found = registry.LookupAndLock(s->AppID(), expired);
    obtained = found != nullptr;
    if (found) found->Unlock();
  });
  // The check runs while this thread still holds the lock, so the second thread cannot have got
  // in; only Unlock lets it through.
  EXPECT_FALSE(obtained.load());
  s->Unlock();
  second.join();
  EXPECT_TRUE(obtained.load());
}

TEST_F(TIWSessionsTest, LookupWithALimitGivesUpOnABusySession) {
  auto s = newSession(registry, creating);
  bool expired = true;
  TIWSessions::ExpiredInfo info;
  // With a limit of 30 the look-up gives up on the held session and returns null, with busy set
  // and expired left false.
  EXPECT_EQ(onOtherThread([&] { return registry.LookupAndLock(s->AppID(), expired, 30, &info); }),
            nullptr);
  EXPECT_FALSE(expired);
  EXPECT_TRUE(info.busy);
  s->Unlock();
  // Free again: found at once, and not busy.
  auto found = onOtherThread([&] {
    auto f = registry.LookupAndLock(s->AppID(), expired, 30, &info);
    if (f) f->Unlock();
    return f;
  });
  EXPECT_EQ(found, s);
  EXPECT_FALSE(info.busy);
}

TEST_F(TIWSessionsTest, WaitForReleaseWakesWhenTheHolderLetsGo) {
  auto s = newSession(registry, creating);  // held by this thread
  // Far deadlines: only a release can end these waits in time.
  const auto far = SessionLock::Clock::now() + std::chrono::hours(1);
  std::atomic<bool> released{false};
  std::thread waiter([&] { released = s->WaitForRelease(far); });
  s->Unlock();
  waiter.join();
  EXPECT_TRUE(released.load());
  // A free lock is not waited for at all.
  EXPECT_TRUE(s->WaitForRelease(far));
  // A deadline that has passed ends the wait on a held lock.
  ASSERT_TRUE(s->TryLock());
  // A deadline of now has already passed by the time the wait checks it.
  EXPECT_FALSE(s->WaitForRelease(SessionLock::Clock::now()));
  s->Unlock();
}

TEST_F(TIWSessionsTest, TerminateAndClearSkipBusySessions) {
  auto busy = newSession(registry, creating);
  auto idle = newSession(registry, creating);
  idle->Unlock();
  // The busy session is held by this thread, so Terminate from another thread refuses it.
  EXPECT_FALSE(onOtherThread([&] { return registry.Terminate(busy->AppID()); }));
  EXPECT_FALSE(registry.Terminate("unknown"));
  // Clear removes only the idle session and leaves the held one registered.
  onOtherThread([&] {
    registry.Clear();
    return 0;
  });
  EXPECT_EQ(registry.GetCount(), 1u);
  EXPECT_TRUE(registry.IsValidSession(busy.get()));
  EXPECT_FALSE(registry.IsValidSession(idle.get()));
  busy->Unlock();
  // Once the busy session is unlocked, Terminate succeeds and the registry is empty.
  EXPECT_TRUE(registry.Terminate(busy->AppID()));
  EXPECT_EQ(registry.GetCount(), 0u);
}

TEST_F(TIWSessionsTest, TerminateSkipsTheCallingThreadsOwnSession) {
  auto s = newSession(registry, creating);
  s->Unlock();
  // Binding s as this thread's current session makes Terminate refuse it, even though s is
  // unlocked.
  CurrentSessionScope bind(s.get());
  EXPECT_FALSE(registry.Terminate(s->AppID()));
  EXPECT_EQ(registry.GetCount(), 1u);
}

TEST_F(TIWSessionsTest, PurgePassLeavesABusySessionForTheNextPass) {
  auto s = newSession(registry, creating);
  s->SetSessionTimeOut(1);
  // The session is 5 minutes past a 1-minute time-out but is still held here, so the pass on
  // another thread leaves it.
  clock.advanceMinutes(5);
  std::vector<std::shared_ptr<TIWApplication>> freed;
  onOtherThread([&] {
    registry.RemoveExpiredSessions(freed);
    return 0;
  });
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(registry.GetCount(), 1u);
  s->Unlock();
  // After the unlock, a pass frees it.
  registry.RemoveExpiredSessions(freed);
  EXPECT_EQ(freed.size(), 1u);
}

TEST_F(TIWSessionsTest, FreeAllWaitsForTheRequestThatHoldsASession) {
  auto s = newSession(registry, creating);
  std::atomic<int> destroyed{0};
  // Counts how many sessions reach the destroy event.
  registry.FOnDestroySession = [&](TIWApplication&) { ++destroyed; };
  TIWApplication* raw = s.get();
  s.reset();  // the registry and the lock keep it; this thread plays the request
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    registry.FreeAll();
    done = true;
  });
  // The session stays whole while its request runs.
  EXPECT_EQ(destroyed.load(), 0);
  // raw still points at a whole session because FreeAll is blocked on the lock this thread holds.
  EXPECT_FALSE(raw->AppID().empty());
  // Releasing the lock lets FreeAll finish, and the destroy event runs exactly once.
  raw->Unlock();
  stopper.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(registry.GetCount(), 0u);
}

TEST_F(TIWSessionsTest, RemoveHeldTakesASessionOutBeforeItsLockIsReleased) {
  auto s = newSession(registry, creating);
  const std::string id = s->AppID();
  std::atomic<bool> looked{false};
  std::shared_ptr<TIWApplication> seen;
  std::thread waiting([&] {
    bool expired = false;
    seen = registry.LookupAndLock(id, expired);
    looked = true;
  });
  // The session is removed while this thread still holds it, so the look-up blocked on its lock
  // gets null once the lock is released.
  registry.RemoveHeld(s);
  s->Unlock();
  waiting.join();
  EXPECT_TRUE(looked.load());
  EXPECT_EQ(seen, nullptr);  // the waiting request finds no session, not a dead one
}

TEST_F(TIWSessionsTest, ListLockTexts) {
  auto s = newSession(registry, creating);
  s->Unlock();
  auto other = newSession(registry, creating);
  other->Unlock();
  std::unique_ptr<TIWLockedList> none;
  // A null list and a list without lock information are refused with different messages.
  EXPECT_EQ(errorOf([&] { registry.UnLockList(none); }), "Wrong list object type.");
  auto empty = std::make_unique<TIWLockedList>();
  EXPECT_EQ(errorOf([&] { registry.UnLockList(empty); }),
            "The list instance does not contain lock information");
  CurrentSessionScope bind(s.get());
  // A read lock taken while s is bound is recorded on s as slRead.
  auto list = registry.LockList(false);
  EXPECT_EQ(list->sessions.size(), 2u);
  EXPECT_EQ(list->FLockMode, TIWSessionListLock::slRead);
  EXPECT_EQ(s->SessionListLock(), TIWSessionListLock::slRead);
  // A second lock by the same session is an error, whether for reading or writing.
  EXPECT_EQ(errorOf([&] { registry.LockList(true); }),
            "This session already holds a lock in session list");
  // UnLockList resets the caller's pointer and clears the mark on the session.
  registry.UnLockList(list);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(s->SessionListLock(), TIWSessionListLock::slNone);
  auto writing = registry.LockList(true);
  EXPECT_EQ(writing->FLockMode, TIWSessionListLock::slWrite);
  registry.UnLockList(writing);
  EXPECT_EQ(registry.GetCount(), 2u);  // the registry is free again
}

TEST_F(TIWSessionsTest, ChangedIdFindsTheSameSession) {
  auto s = newSession(registry, creating);
  s->Unlock();
  const std::string old = s->AppID();
  // Renaming keeps the object, so a look-up by the new name returns the same pointer.
  registry.DoChangeSessionID(old, "renamed");
  bool expired = false;
  auto found = registry.LookupAndLock("renamed", expired);
  EXPECT_EQ(found, s);
  found->Unlock();
}

// --- The purge thread ------------------------------------------------------------------

TEST_F(TIWSessionsTest, PurgeThreadFreesExpiredSessionsOnItsOwnThread) {
  TSessionTimeoutThread purge(registry);
  std::mutex m;
  std::string destroyingThread;
  TIWApplication* boundWhileDestroyed = nullptr;
  registry.FOnDestroySession = [&](TIWApplication&) {
    std::lock_guard hold(m);
    destroyingThread = currentThreadName();
    boundWhileDestroyed = currentSession();
  };
  auto s = newSession(registry, creating);
  s->SetSessionTimeOut(1);
  s->Unlock();
  TIWApplication* raw = s.get();
  s.reset();
  // The first pass runs at time zero, before any idleness, and keeps the session.
  purge.RunPassNow();
  EXPECT_EQ(registry.GetCount(), 1u);
  // 61 seconds passes the 1-minute time-out, so the second pass frees the session.
  clock.advanceSeconds(61);
  purge.RunPassNow();
  EXPECT_EQ(registry.GetCount(), 0u);
  EXPECT_EQ(purge.Passes(), 2u);
  std::lock_guard hold(m);
  // The destroy event runs on the purge thread by its name, with the dying session bound as the
  // current session.
  EXPECT_EQ(destroyingThread, "IW Session Timeout Thread");
  EXPECT_EQ(boundWhileDestroyed, raw);
}

TEST_F(TIWSessionsTest, PurgeThreadStopsAtOnce) {
  auto purge = std::make_unique<TSessionTimeoutThread>(registry);
  const auto start = std::chrono::steady_clock::now();
  // Destroying the purge thread must return in well under 10 seconds instead of waiting out a pass
  // interval.
  purge.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// --- Destruction --------------------------------------------------------------------

class FailingData : public TIWUserSessionBase {
 public:
  explicit FailingData(TIWApplication* s) : TIWUserSessionBase(s) {
    // Every destruction of this data module throws, to test that the steps after it still run.
    OnDestroy = [](TIWUserSessionBase&) { throw std::runtime_error("data module fails"); };
  }
};

TEST_F(TIWSessionsTest, DestructionRunsEveryStepWhateverTheStepsRaise) {
  std::vector<std::string> steps;
  registry.FOnDestroySession = [&](TIWApplication&) {
    steps.push_back("destroy event");
    throw std::runtime_error("event fails");
  };
  auto s = newSession(registry, creating);
  s->Unlock();
  s->SetData(std::make_unique<FailingData>(s.get()));
  auto page = std::make_unique<TIWAppForm>();
  page->OnDestroy = [&](TIWAppForm&) {
    steps.push_back("page");
    throw std::runtime_error("page fails");
  };
  s->SetActiveForm(s->AddForm(std::move(page)));
  s.reset();
  EXPECT_NO_THROW(registry.Clear());
  // The event and the page both run even though each throws, the data module's throw is absorbed
  // too, and Clear itself does not throw.
  EXPECT_EQ(steps, (std::vector<std::string>{"destroy event", "page"}));
  EXPECT_EQ(registry.GetCount(), 0u);
}

// --- Many threads at once ---------------------------------------------------------------

TEST_F(TIWSessionsTest, ManyRequestsOfOneSessionNeverOverlap) {
  TSessionTimeoutThread purge(registry);
  auto s = newSession(registry, creating);
  s->SetSessionTimeOut(10);
  s->Unlock();
  const std::string id = s->AppID();
  s.reset();
  int counter = 0;  // touched only under the session lock
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  constexpr int kThreads = 8;
  constexpr int kRounds = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        bool expired = false;
        auto found = registry.LookupAndLock(id, expired);
        ASSERT_NE(found, nullptr);
        // The session lock should make this count exactly 1; any other value means two requests
        // were inside at once.
        if (++inside != 1) overlap = true;
        ++counter;
        // Each round renews the access time, so the 10-minute session never expires during the
        // run.
        found->MarkAccess();
        --inside;
        found->Unlock();
      }
    });
  }
  // Meanwhile other sessions come and go and the purge thread runs passes.
  std::thread churn([&] {
    for (int i = 0; i < 50; ++i) {
      CreatingRequest c;
      auto other = newSession(registry, c);
      other->SetSessionTimeOut(1);
      other->Unlock();
      // Half of the churned sessions are terminated; the others are left to their 1-minute
      // time-out.
      if (i % 2 == 0) registry.Terminate(other->AppID());
      purge.RunPassNow();
    }
  });
  for (auto& t : threads) t.join();
  churn.join();
  EXPECT_FALSE(overlap.load());
  EXPECT_EQ(counter, kThreads * kRounds);
  // Two minutes idle expires every remaining 1-minute session but not the 10-minute one, so
  // exactly one stays.
  clock.advanceMinutes(2);
  purge.RunPassNow();
  EXPECT_EQ(registry.GetCount(), 1u);
}

}  // namespace
}  // namespace orv::test
