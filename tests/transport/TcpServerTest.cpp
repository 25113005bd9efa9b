/*
 * Tests a TCP server that the fixture turns into a line echo service on a loopback port the kernel
 * picks, talking to it through test::RawClient sockets and checking replies, thread use and
 * naming, send hooks, stop behaviour, connection limits, reuse of parked threads and that no
 * thread or descriptor is left behind. Counter lets the test thread wait until handler threads
 * have reported a number of events. The fixture's OnExecute also records, under mutex_, each
 * serving thread's name and whether the accepted socket carries FD_CLOEXEC, and TearDown stops the
 * server after each test. A few plain tests check bindingsFor and the descriptor-limit helpers.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ExePaths.h"
#include "platform/RateLimitedLog.h"
#include "tests/transport/TestSupport.h"
#include "transport/InErrors.h"
#include "transport/THTTPServerIn.h"
#include "transport/TInCustomTCPServer.h"
#include "transport/ThreadName.h"
#include "transport/TransportLimits.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::RawClient;

// Counts events and lets a test wait until a number has been reached.
class Counter {
 public:
  // Notifies while still holding the lock, and wakes every waiter, since each one may wait for a
  // different threshold.
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  // The predicate form returns true at once if the count was reached before the call and copes
  // with spurious wakeups; false means the timeout passed first.
  bool waitFor(int n, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return count_ >= n; });
  }
  int value() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  // Guards count_; changed_ is signalled on every increment.
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A line-echo server: each connection answers every line with "echo:" + line.
class TcpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name prefixes the thread names and the log line checked below ("SrvScheduler User", "Srv
    // Listener #1", "Srv: connection refused").
    server_.Name = "Srv";
    server_.ListenQueue = THTTPServerIn::kListenQueue;  // bursts of test clients
    // Port 0 lets the kernel choose a free port; tests read it back through boundPort().
    server_.Bindings = {TInSocketHandle{"127.0.0.1", 0}};
    server_.OnConnect = [this](TInContext&) { connected_.add(); };
    server_.OnExecute = [this](TInContext& context) {
      {
        std::lock_guard lock(mutex_);
        threadNames_.insert(currentThreadName());
        // Reads the accepted socket's descriptor flags; cloexec_ stays true only if every served
        // connection had FD_CLOEXEC set.
        const int flags = ::fcntl(context.Connection().IOHandler().fd(), F_GETFD);
        cloexec_ = cloexec_ && (flags & FD_CLOEXEC) != 0;
      }
      auto& io = context.Connection().IOHandler();
      // Clients send lines ending in "\n", yet the expected replies end in "\r\n", so readers wait
      // for "\r\n".
      const std::string line = io.ReadLn();
      io.WriteLn("echo:" + line);
      return true;
    };
  }
  // Stopping here ends the handler threads before the fixture members that their lambdas capture
  // through this are destroyed.
  void TearDown() override { server_.SetActive(false); }

  TInCustomTCPServer server_;
  Counter connected_;
  std::mutex mutex_;
  std::set<std::string> threadNames_;
  // Starts true and is only ever ANDed, so a single socket without the flag makes it false.
  bool cloexec_ = true;
};

TEST_F(TcpServerTest, ServesEachConnectionOnItsOwnThread) {
  server_.SetActive(true);
  ASSERT_TRUE(server_.Active());
  const int port = server_.boundPort();
  ASSERT_GT(port, 0);
  std::vector<RawClient> clients;
  // All five connect before any of them sends, so the five are live together and contextCount
  // reads 5 below.
  for (int i = 0; i < 5; ++i) clients.emplace_back(port);
  for (int i = 0; i < 5; ++i) clients[i].send("hello " + std::to_string(i) + "\n");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(clients[i].readUntil("\r\n"), "echo:hello " + std::to_string(i) + "\r\n");
  }
  ASSERT_TRUE(connected_.waitFor(5));
  EXPECT_EQ(server_.contextCount(), 5u);
  std::lock_guard lock(mutex_);
  // Exactly one name in the set: every connection ran on a thread named the server Name plus
  // "Scheduler User".
  EXPECT_EQ(threadNames_, std::set<std::string>{"SrvScheduler User"});
  EXPECT_TRUE(cloexec_);
}

TEST_F(TcpServerTest, GivesEachAcceptedConnectionTheSendHookOfThatMoment) {
  std::atomic<std::size_t> sentByFirst{0}, sentBySecond{0};
  std::atomic<int> accepted{0};
  // Called per accepted connection: the first call ties its hook to sentByFirst, every later call
  // to sentBySecond.
  server_.MakeSendHook = [&] {
    std::atomic<std::size_t>& count = accepted++ == 0 ? sentByFirst : sentBySecond;
    return SendHook{[&count](std::size_t n) { count += n; }, 0};
  };
  server_.SetActive(true);
  RawClient first(server_.boundPort());
  first.send("one\n");
  EXPECT_EQ(first.readUntil("\r\n"), "echo:one\r\n");
  RawClient second(server_.boundPort());
  second.send("second\n");
  EXPECT_EQ(second.readUntil("\r\n"), "echo:second\r\n");
  // Writing on the first connection after the second was accepted shows the hook stays with its
  // own connection.
  first.send("again\n");
  EXPECT_EQ(first.readUntil("\r\n"), "echo:again\r\n");
  EXPECT_EQ(accepted.load(), 2);
  // 10 bytes for "echo:one\r\n" plus 12 for "echo:again\r\n" gives 22; the second gets 13.
  EXPECT_EQ(sentByFirst.load(), std::string("echo:one\r\necho:again\r\n").size());
  EXPECT_EQ(sentBySecond.load(), std::string("echo:second\r\n").size());
}

TEST_F(TcpServerTest, StopAnswersTheConnectionsAlreadyQueuedInsteadOfResettingThem) {
  // Clients connect, send a line and read its echo in a loop while the server stops:
  // each connection is either answered or refused, never taken and then cut off.
  for (int round = 0; round < 3; ++round) {
    // Three rounds restart the server, so a stop after a restart must behave the same.
    SCOPED_TRACE(round);
    server_.SetActive(true);
    const int port = server_.boundPort();
    std::atomic<bool> stopped{false};
    std::atomic<int> answered{0}, refused{0}, cut{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i) {
      clients.emplace_back([&] {
        for (;;) {
          // A fresh connection each time; a failed connect only ends the thread once stopped is
          // set, so every client goes on until it meets a refusal after the stop.
          RawClient client(port);
          if (!client.connected()) {
            ++refused;
            if (stopped) return;
            continue;
          }
          // Anything but the full echo within 5 s, including a close after accept, counts as cut.
          if (client.send("ping\n") && client.readUntil("\r\n", 5s) == "echo:ping\r\n") {
            ++answered;
          } else {
            ++cut;
          }
        }
      });
    }
    // The stop comes while connections keep arriving.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waiting for 100 answers makes the stop land while traffic is flowing; the 10 s deadline
    // bounds a stuck server.
    while (answered < 100 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    server_.SetActive(false);
    // Set only after SetActive(false) returns, so clients still refused during the stop keep
    // retrying rather than quit early.
    stopped = true;
    for (std::thread& t : clients) t.join();
    EXPECT_GE(answered.load(), 100);
    EXPECT_EQ(cut.load(), 0) << answered << " answered, " << refused << " refused";
  }
}

TEST_F(TcpServerTest, NamesItsListenerThreads) {
  server_.SetActive(true);
  {
    // Once a connection has been served, the listener has long named itself.
    RawClient client(server_.boundPort());
    client.send("x\n");
    ASSERT_EQ(client.readUntil("\r\n"), "echo:x\r\n");
  }
  bool found = false;
  // Linux thread names live in /proc/self/task/<tid>/comm; "Srv Listener #1" has 15 characters,
  // which the kernel's name limit holds.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "Srv Listener #1") found = true;
  }
  EXPECT_TRUE(found);
  // Only one binding exists here, so the second listener's name is checked through the naming
  // function alone.
  EXPECT_EQ(server_.listenerThreadName(2), "Srv Listener #2");
}

TEST_F(TcpServerTest, ListensOnTwoBindingsAtTheSamePort) {
  // Both bindings need one explicit port, so a free one is looked up first instead of using 0.
  const int port = test::freeLoopbackPort();
  // bindingsFor splits a comma-separated list of IPs, trimming spaces, and gives each the port.
  server_.Bindings = bindingsFor("127.0.0.1, 127.0.0.2", port);
  ASSERT_EQ(server_.Bindings.size(), 2u);
  server_.SetActive(true);
  EXPECT_EQ(server_.boundPort(0), port);
  EXPECT_EQ(server_.boundPort(1), port);
  for (const char* ip : {"127.0.0.1", "127.0.0.2"}) {
    SCOPED_TRACE(ip);
    RawClient client(port, ip);
    ASSERT_TRUE(client.connected());
    client.send(std::string(ip) + "\n");
    EXPECT_EQ(client.readUntil("\r\n"), "echo:" + std::string(ip) + "\r\n");
  }
}

TEST(BindingsTest, ListensOnAllInterfacesWithoutBoundIP) {
  const auto bindings = bindingsFor("", 8001);
  ASSERT_EQ(bindings.size(), 1u);
  EXPECT_EQ(bindings[0].IP, "0.0.0.0");
  EXPECT_EQ(bindings[0].Port, 8001);
  // A list of only blanks and commas also yields the single all-interfaces binding.
  EXPECT_EQ(bindingsFor(" , ", 1).size(), 1u);
}

TEST_F(TcpServerTest, ServesEveryInterfaceWhenBoundToAll) {
  server_.Bindings = bindingsFor("", 0);
  server_.SetActive(true);
  for (const char* ip : {"127.0.0.1", "127.0.0.3"}) {
    SCOPED_TRACE(ip);
    RawClient client(server_.boundPort(), ip);
    ASSERT_TRUE(client.connected());
    client.send("x\n");
    EXPECT_EQ(client.readUntil("\r\n"), "echo:x\r\n");
  }
}

TEST_F(TcpServerTest, FailsOnATakenPortWithNoSocketLeftOpen) {
  // Another server holds the second address's port.
  TInCustomTCPServer holder("Holder");
  const int port = test::freeLoopbackPort();
  // The holder takes the second address, so server_'s start fails at its second binding, possibly
  // after binding the first.
  holder.Bindings = {TInSocketHandle{"127.0.0.2", port}};
  holder.SetActive(true);

  server_.Bindings = bindingsFor("127.0.0.1,127.0.0.2", port);
  // Counted after the holder started, so only what the failed start leaves open would change them.
  const std::size_t fdsBefore = test::processFdCount();
  const std::size_t threadsBefore = test::processThreadCount();
  try {
    server_.SetActive(true);
    FAIL() << "started on a taken port";
  } catch (const EInSocketError& e) {
    // The text is the system's message for EADDRINUSE.
    EXPECT_STREQ(e.what(), "Address already in use");
  }
  EXPECT_FALSE(server_.Active());
  EXPECT_EQ(test::processFdCount(), fdsBefore);
  EXPECT_EQ(test::processThreadCount(), threadsBefore);
  // The first address is free again: nothing of the failed start holds it.
  TInCustomTCPServer other("Other");
  other.Bindings = {TInSocketHandle{"127.0.0.1", port}};
  EXPECT_NO_THROW(other.SetActive(true));
}

TEST_F(TcpServerTest, StopsWithIdleClientsConnected) {
  server_.SetActive(true);
  const std::size_t threadsIdle = test::processThreadCount();
  std::vector<RawClient> clients;
  for (int i = 0; i < 20; ++i) clients.emplace_back(server_.boundPort());
  ASSERT_TRUE(connected_.waitFor(20));
  // One thread per idle connection: 20 connections add 20 threads to the count taken with only the
  // listener running.
  EXPECT_EQ(test::processThreadCount(), threadsIdle + 20);
  server_.SetActive(false);
  EXPECT_FALSE(server_.Active());
  EXPECT_EQ(server_.connectionThreadCount(), 0u);
  EXPECT_EQ(server_.contextCount(), 0u);
  // Minus one against the idle count because the listener thread has ended as well.
  EXPECT_EQ(test::processThreadCount(), threadsIdle - 1);  // the listener is gone too
  for (auto& c : clients) EXPECT_TRUE(c.waitForClose());
  // And it starts again.
  server_.SetActive(true);
  RawClient again(server_.boundPort());
  again.send("back\n");
  EXPECT_EQ(again.readUntil("\r\n"), "echo:back\r\n");
}

// Waits, bounded, until the process counts `threads` threads and `fds` descriptors: a
// thread that has been joined may still be counted by the kernel for a moment (slow
// under the sanitizers).
void awaitProcessCounts(std::size_t threads, std::size_t fds) {
  // Rechecks every 5 ms for up to 30 s; the expectations after the loop report whichever count
  // still differs.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while ((test::processThreadCount() != threads || test::processFdCount() != fds) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(test::processThreadCount(), threads);
  EXPECT_EQ(test::processFdCount(), fds);
}

TEST_F(TcpServerTest, LeavesNoThreadOrDescriptorBehindAbandonedConnections) {
  // Keeps at most two threads parked, so at rest the thread count may exceed the baseline by no
  // more than two.
  server_.Limits.parkedThreads = 2;
  server_.Limits.parkedThreadIdle = 100ms;
  server_.SetActive(true);
  const int port = server_.boundPort();
  const std::size_t threads = test::processThreadCount();
  const std::size_t fds = test::processFdCount();
  for (int round = 0; round < 20; ++round) {
    std::vector<RawClient> clients;
    for (int i = 0; i < 100; ++i) {
      clients.emplace_back(port);
      // A third of the clients send nothing, a third a line without its newline and a third a
      // whole line; 20 rounds of 100 give the 2000 connections awaited below.
      if (i % 3 == 1) clients.back().send("half a li");
      if (i % 3 == 2) clients.back().send("whole\n");
    }
    clients.clear();  // every client goes away, most in the middle of something
  }
  ASSERT_TRUE(connected_.waitFor(2000, 60s));
  ASSERT_TRUE(server_.waitForNoConnections(30s));
  // At rest: the parked threads kept, no more, and not one descriptor.
  ASSERT_TRUE(server_.waitForConnectionThreadsAtMost(2, 30s));
  // The thread baseline plus whatever threads are still parked, and descriptors exactly at the
  // baseline.
  awaitProcessCounts(threads + server_.connectionThreadCount(), fds);
  EXPECT_LE(server_.connectionThreadCount(), 2u);
}

TEST_F(TcpServerTest, ReusesAFinishedConnectionThreadForTheNextConnection) {
  std::mutex m;
  std::set<std::thread::id> serving;
  server_.OnConnect = [&](TInContext&) {
    std::lock_guard lock(m);
    // Records the id of each thread that opens a connection; one id after 20 connections shows the
    // thread was reused.
    serving.insert(std::this_thread::get_id());
    connected_.add();
  };
  server_.SetActive(true);
  for (int i = 0; i < 20; ++i) {
    RawClient client(server_.boundPort());
    client.send("one\n");
    EXPECT_EQ(client.readUntil("\r\n"), "echo:one\r\n");
    client.close();
    ASSERT_TRUE(server_.waitForNoConnections(10s));
    // The thread parks after its connection has been counted out: wait for it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waiting until the thread is parked keeps the next connection from starting a new thread
    // while the old one is still finishing.
    while (server_.parkedThreadCount() != 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
  }
  std::lock_guard lock(m);
  EXPECT_EQ(serving.size(), 1u);
  EXPECT_EQ(server_.connectionThreadCount(), 1u);
}

TEST_F(TcpServerTest, EndsParkedThreadsBeyondTheKeptNumberWhenIdle) {
  server_.Limits.parkedThreads = 3;
  server_.Limits.parkedThreadIdle = 100ms;
  server_.SetActive(true);
  const std::size_t threads = test::processThreadCount();
  {
    std::vector<RawClient> clients;
    // Ten connections held open together need ten threads; when they leave, all but the three kept
    // must end.
    for (int i = 0; i < 10; ++i) clients.emplace_back(server_.boundPort());
    ASSERT_TRUE(connected_.waitFor(10));
    EXPECT_EQ(server_.connectionThreadCount(), 10u);
  }
  ASSERT_TRUE(server_.waitForNoConnections(10s));
  ASSERT_TRUE(server_.waitForConnectionThreadsAtMost(3, 10s));
  EXPECT_EQ(server_.connectionThreadCount(), 3u);
  EXPECT_EQ(server_.parkedThreadCount(), 3u);
  // Passes the current descriptor count, so only the thread count is checked here.
  awaitProcessCounts(threads + 3, test::processFdCount());
  // The kept threads serve the next connections.
  RawClient again(server_.boundPort());
  again.send("back\n");
  EXPECT_EQ(again.readUntil("\r\n"), "echo:back\r\n");
  // Still three: the new connection ran on a parked thread rather than a new one.
  EXPECT_EQ(server_.connectionThreadCount(), 3u);
}

TEST_F(TcpServerTest, ClosesConnectionsBeyondMaxConnectionsUnanswered) {
  // The refusal leaves its line in the application's log.
  test::TempDir logDir;
  const std::string appPath = exePaths().appPath;
  // Points the application path at a temporary directory so the log file is written there; the
  // guard restores the path even if an ASSERT returns early.
  setAppPathForTesting(logDir.path());
  struct RestoreAppPath {
    std::string path;
    ~RestoreAppPath() { setAppPathForTesting(path); }
  } restore{appPath};

  server_.MaxConnections = 2;
  server_.SetActive(true);
  std::vector<RawClient> live;
  live.emplace_back(server_.boundPort());
  live.emplace_back(server_.boundPort());
  ASSERT_TRUE(connected_.waitFor(2));
  RawClient refused(server_.boundPort());
  // The third connection is closed with no bytes sent, as the empty readAll confirms.
  EXPECT_TRUE(refused.waitForClose());
  EXPECT_EQ(refused.readAll(100ms), "");
  runtimeLog().flush();  // in case an earlier test's refusal held this line back
  const std::string log = test::readFile(logDir.path() + exePaths().appName + ".log");
  // The line names the server, the live count (2) and the setting that refused it.
  EXPECT_NE(log.find("Srv: connection refused: 2 connections are live (MaxConnections)"),
            std::string::npos)
      << log;
  live[0].send("still\n");
  EXPECT_EQ(live[0].readUntil("\r\n"), "echo:still\r\n");
  // When the others leave, the server answers again.
  live.clear();
  ASSERT_TRUE(server_.waitForNoConnections(10s));
  RawClient after(server_.boundPort());
  after.send("again\n");
  EXPECT_EQ(after.readUntil("\r\n"), "echo:again\r\n");
}

TEST_F(TcpServerTest, AdmitsNoMoreThanMaxConnectionsWhileSeveralThreadsAccept) {
  server_.MaxConnections = 4;
  std::atomic<std::size_t> mostLive{0};
  server_.OnConnect = [&](TInContext&) {
    const std::size_t live = server_.contextCount();
    std::size_t seen = mostLive.load();
    // On failure compare_exchange_weak reloads seen, so the loop ends once the stored maximum is
    // at least live.
    while (live > seen && !mostLive.compare_exchange_weak(seen, live)) {
    }
    connected_.add();
  };
  server_.SetActive(true);
  const int port = server_.boundPort();
  {
    // Four finished threads wait in accept: the burst below meets several acceptors.
    std::vector<RawClient> warm;
    // Four connections that open and close leave four parked threads waiting in accept for the
    // burst.
    for (int i = 0; i < 4; ++i) warm.emplace_back(port);
    ASSERT_TRUE(connected_.waitFor(4));
  }
  ASSERT_TRUE(server_.waitForNoConnections(10s));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server_.parkedThreadCount() < 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(server_.parkedThreadCount(), 4u);
  std::vector<RawClient> burst;
  // All 16 connect before any sends, and the served ones stay open, so exactly four can be
  // admitted.
  for (int i = 0; i < 16; ++i) burst.emplace_back(port);
  int served = 0;
  for (auto& client : burst) {
    client.send("x\n");
    if (client.readUntil("\r\n") == "echo:x\r\n") ++served;
  }
  // The served connections stay open: exactly the limit was admitted, never more.
  EXPECT_EQ(served, 4);
  EXPECT_LE(mostLive.load(), 4u);
}

TEST(TransportLimitsTest, KeepsConnectionsBelowWhatDescriptorsAllow) {
  struct Case {
    std::uint64_t descriptors;
    int connections;
  };
  // Two descriptors per connection (its socket, a file it sends or spills), 256 kept.
  for (const Case& c : {Case{1024, 384}, Case{4096, 1920}, Case{1048576, 524160},
                        Case{300, 75}, Case{2, 1}}) {
    SCOPED_TRACE(c.descriptors);
    EXPECT_EQ(connectionsAllowedBy(c.descriptors), c.connections);
  }
}

TEST(TransportLimitsTest, RaisesTheSoftDescriptorLimitToTheHardOne) {
  const std::uint64_t inForce = raiseDescriptorLimit();
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
  // The returned limit is compared only when the hard limit is finite.
  if (limit.rlim_cur != RLIM_INFINITY) {
    EXPECT_EQ(inForce, limit.rlim_cur);
  }
}

TEST_F(TcpServerTest, LimitsLiveConnectionsPerClientAddress) {
  struct Case {
    const char* name;
    const char* exempt;
    bool thirdServed;
  };
  for (const Case& c : {Case{"limited", "", false}, Case{"exempt", "127.0.0.1", true},
                        Case{"exempt by range", "127.0.0.0/30", true}}) {
    SCOPED_TRACE(c.name);
    // Stopping first lets each case's limits take effect on a fresh start.
    server_.SetActive(false);
    server_.Limits.maxConnectionsPerAddress = 2;
    server_.Limits.exemptAddresses = TrustedProxies::parse(c.exempt);
    server_.SetActive(true);
    const int port = server_.boundPort();
    const int before = connected_.value();
    std::vector<RawClient> held;
    // The third argument is the local address the client connects from, giving each client its own
    // address to the server.
    held.emplace_back(port, "127.0.0.1", "127.0.0.1");
    held.emplace_back(port, "127.0.0.1", "127.0.0.1");
    ASSERT_TRUE(connected_.waitFor(before + 2));
    // One address over its limit does not block another.
    RawClient other(port, "127.0.0.1", "127.0.0.2");
    other.send("other\n");
    EXPECT_EQ(other.readUntil("\r\n"), "echo:other\r\n");
    RawClient third(port, "127.0.0.1", "127.0.0.1");
    third.send("third\n");
    if (c.thirdServed) {
      EXPECT_EQ(third.readUntil("\r\n"), "echo:third\r\n");
    } else {
      EXPECT_TRUE(third.waitForClose());
      EXPECT_EQ(third.readAll(100ms), "");
      // A place freed is a place for the address again.
      held.pop_back();
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      // After one held client leaves, the live ones are held[0] and other, so a count of 2 means
      // the freed place is visible to the server.
      while (server_.contextCount() > 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
      RawClient fourth(port, "127.0.0.1", "127.0.0.1");
      fourth.send("fourth\n");
      EXPECT_EQ(fourth.readUntil("\r\n"), "echo:fourth\r\n");
    }
  }
}

TEST_F(TcpServerTest, StopClosesWaitingConnectionsAtOnceAndAnsweringOnesAfterTheGrace) {
  // A connection that answers (marked by its protocol) is given the grace period; one
  // that waits for a request is closed at once.
  server_.Limits.stopGracePeriod = 400ms;
  Counter answeringNow;
  server_.OnExecute = [&](TInContext& context) {
    auto& io = context.Connection().IOHandler();
    const std::string line = io.ReadLn();
    context.setAnswering(true);
    answeringNow.add();
    // "slow" blocks on a second line that never arrives, so only the grace period can end this
    // connection.
    if (line == "slow") io.ReadLn();  // answers only after another line, which never comes
    io.WriteLn("done:" + line);
    context.setAnswering(false);
    return true;
  };
  server_.SetActive(true);
  RawClient waiting(server_.boundPort());
  RawClient answering(server_.boundPort());
  answering.send("slow\n");
  ASSERT_TRUE(connected_.waitFor(2));
  ASSERT_TRUE(answeringNow.waitFor(1));
  const auto start = std::chrono::steady_clock::now();
  // SetActive(false) blocks through the grace period, so it runs on its own thread while the
  // closes are watched here.
  std::thread stopper([&] { server_.SetActive(false); });
  EXPECT_TRUE(waiting.waitForClose(300ms));  // well before the grace period is over
  EXPECT_TRUE(answering.waitForClose(10s));
  stopper.join();
  const auto took = std::chrono::steady_clock::now() - start;
  // 20 ms below the grace tolerates timer skew; up to 2 s above tolerates slow machines.
  EXPECT_GE(took, 400ms - 20ms);
  EXPECT_LT(took, 400ms + 2000ms);
  EXPECT_EQ(server_.connectionThreadCount(), 0u);
}

TEST_F(TcpServerTest, RefusesThreadsBeyondTheSchedulerLimit) {
  // One thread in all: the first connection takes it, and the second is closed and reported
  // through OnListenException with the text checked below.
  server_.MaxThreads = 1;
  std::mutex m;
  std::vector<std::string> errors;
  Counter reported;
  server_.OnListenException = [&](const std::exception& e) {
    {
      std::lock_guard lock(m);
      errors.push_back(e.what());
    }
    reported.add();
  };
  server_.SetActive(true);
  RawClient first(server_.boundPort());
  ASSERT_TRUE(connected_.waitFor(1));
  RawClient second(server_.boundPort());
  EXPECT_TRUE(second.waitForClose());
  ASSERT_TRUE(reported.waitFor(1));
  std::lock_guard lock(m);
  EXPECT_EQ(errors[0], "The maximum number of threads for this scheduler is exceeded.");
}

TEST_F(TcpServerTest, EndsAConnectionSilentlyWhenThePeerResets) {
  Counter exceptions;
  server_.OnException = [&](TInContext&, const std::exception&) { exceptions.add(); };
  server_.SetActive(true);
  {
    RawClient client(server_.boundPort());
    ASSERT_TRUE(connected_.waitFor(1));
    // SO_LINGER on with a zero timeout makes the close, as the client leaves scope, send a reset
    // instead of a normal shutdown.
    linger l{1, 0};  // close with a reset
    ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  ASSERT_TRUE(server_.waitForNoConnections(10s));
  // The reset must end the connection without reaching OnException.
  EXPECT_EQ(exceptions.value(), 0);
}

}  // namespace
}  // namespace orv
