// The operator's bounds on sessions, against the real server on loopback: a request
// waits for its busy session no longer than [SESSIONS] WaitSeconds and then gets the
// busy page without touching the session; beyond [SESSIONS] MaxSessions a new visitor
// gets the busy page and no session. Each refusal is one line in the log.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "framework/server/Messages.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWSessions.h"
#include "platform/ExePaths.h"
#include "platform/RateLimitedLog.h"
#include "tests/framework/server/LoopbackServer.h"

namespace orv::test {
namespace {

constexpr const char* kCookie = "IW_ORVWS_8001";

// The loopback server with a "port.ini" of the test's choosing beside it.
class SessionLimitsTest : public LoopbackServerTest {
 protected:
  void startWith(const std::string& portIni) {
    writeFile(dir_.path() + "port.ini", portIni);
    LoopbackServerTest::SetUp();
  }
  void SetUp() override {}  // each test starts the server with its settings
  std::string log() const { return readFile(dir_.path() + exePaths().appName + ".log"); }
  TestBrowser browserFrom(const std::string& sourceIP) const {
    return TestBrowser(port_, kChromeUA, sourceIP);
  }
};

TEST_F(SessionLimitsTest, RequestForASessionThatStaysBusyGetsTheBusyPageAfterTheWait) {
  startWith("[SESSIONS]\r\nWaitSeconds=1\r\n");
  TestBrowser b = browser();
  ASSERT_EQ(b.startSession().code, 200);
  const std::string cookie = b.cookies.at(kCookie);
  Gate gate;
  std::atomic<int> calls{0};
  TestPage::SetHook([&](TIWApplication&, const std::vector<std::string>&) {
    if (++calls == 1) gate.arriveAndWait();
  });
  HttpReply first;
  std::thread holder([&] { first = b.get("/$/"); });
  gate.waitForArrival();

  TestBrowser second = b;
  const auto start = std::chrono::steady_clock::now();
  const HttpReply refused = second.get("/$/");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(refused.code, 503);
  EXPECT_NE(refused.body.find(std::string(msg::kSessionBusy)), std::string::npos);
  EXPECT_FALSE(refused.setCookie(kCookie).has_value()) << "the cookie is left alone";
  // Bounds from the setting: not before the wait, and not long after it.
  EXPECT_GE(waited, std::chrono::seconds(1));
  EXPECT_LT(waited, std::chrono::seconds(1) + std::chrono::seconds(4));
  EXPECT_EQ(calls.load(), 1) << "the refused request never reached the page";

  gate.open();
  holder.join();
  TestPage::SetHook({});
  EXPECT_EQ(first.code, 200);
  // The session went on as if the refused request had never come.
  const HttpReply next = b.get("/$/");
  EXPECT_EQ(next.code, 200);
  EXPECT_EQ(sessionCount(), 1u);
  EXPECT_NE(log().find(std::string(msg::kLogSessionBusy) + "1 s"), std::string::npos);
}

TEST_F(SessionLimitsTest, VisitorsBeyondMaxSessionsGetTheBusyPageAndNoSession) {
  // Three visitors from three addresses: the per-address bound (a quarter of
  // MaxSessions, at least one) lets each open one session.
  startWith("[SESSIONS]\r\nMaxSessions=2\r\n");
  TestBrowser one = browserFrom("127.0.0.2"), two = browserFrom("127.0.0.3");
  ASSERT_EQ(one.startSession().code, 200);
  ASSERT_EQ(two.startSession().code, 200);
  const std::size_t cacheEntries = [&] {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(controller_->CacheDir() + "user/"))
      n += e.is_directory() ? 1 : 0;
    return n;
  }();

  TestBrowser third = browserFrom("127.0.0.4");
  const HttpReply refused = third.get("/");
  EXPECT_EQ(refused.code, 503);
  EXPECT_NE(refused.body.find(std::string(msg::kTooManySessions)), std::string::npos);
  EXPECT_FALSE(refused.setCookie(kCookie).has_value());
  EXPECT_EQ(sessionCount(), 2u);
  std::size_t entriesAfter = 0;
  for (const auto& e : std::filesystem::directory_iterator(controller_->CacheDir() + "user/"))
    entriesAfter += e.is_directory() ? 1 : 0;
  EXPECT_EQ(entriesAfter, cacheEntries) << "no cache folder for a refused visitor";
  EXPECT_NE(log().find(std::string(msg::kLogTooManySessions) + "2"), std::string::npos);

  // The live sessions go on; once one ends, a new visitor gets in.
  EXPECT_EQ(one.get("/$/").code, 200);
  one.get("/$/Stop");
  EXPECT_EQ(sessionCount(), 1u);
  EXPECT_EQ(third.startSession().code, 200);
  EXPECT_EQ(sessionCount(), 2u);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST_F(SessionLimitsTest, OneAddressOpeningSessionsFastIsRefusedWhileOthersGetIn) {
  // Three new sessions per address at once, coming back over 60 s. 127.0.0.5 is a
  // trusted proxy: its visitors count by the forwarded client.
  startWith(
      "[SESSIONS]\r\nNewSessionsPerAddress=3\r\nNewSessionsWindow=60\r\n"
      "[PROXY]\r\nTrustedProxies=127.0.0.5\r\n");
  std::atomic<std::int64_t> movedMs{0};
  controller_->SessionStarts().setClock(
      [&] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(movedMs)); });

  // The flood: bare requests for "/" from one address, each a new session.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(browserFrom("127.0.0.2").get("/").code, 200) << i;
  const HttpReply refused = browserFrom("127.0.0.2").get("/");
  EXPECT_EQ(refused.code, 503);
  EXPECT_NE(refused.body.find(std::string(msg::kTooManySessions)), std::string::npos);
  EXPECT_FALSE(refused.setCookie(kCookie).has_value());
  EXPECT_EQ(sessionCount(), 3u);

  // Another address still gets its page, whole.
  TestBrowser other = browserFrom("127.0.0.3");
  EXPECT_EQ(other.startSession().code, 200);
  EXPECT_EQ(sessionCount(), 4u);

  // Behind the proxy: the forwarded clients are told apart, the flooding one refused.
  auto viaProxy = [&](const std::string& client) {
    TestBrowser b = browserFrom("127.0.0.5");
    return b.get("/", {{"X-Forwarded-For", client}}).code;
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(viaProxy("203.0.113.7"), 200) << i;
  EXPECT_EQ(viaProxy("203.0.113.7"), 503);
  EXPECT_EQ(viaProxy("203.0.113.8"), 200);

  // The bucket comes back evenly: one start every 20 s.
  movedMs = 19000;
  EXPECT_EQ(browserFrom("127.0.0.2").get("/").code, 503);
  movedMs = 20000;
  EXPECT_EQ(browserFrom("127.0.0.2").get("/").code, 200);
  EXPECT_EQ(browserFrom("127.0.0.2").get("/").code, 503);

  runtimeLog().flush();
  EXPECT_NE(log().find(std::string(msg::kLogTooManyNewSessions) + "127.0.0.2 refused at "
                                                                  "NewSessionsPerAddress=3"),
            std::string::npos)
      << log();
}

}  // namespace
}  // namespace orv::test
