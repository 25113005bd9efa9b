// The operator's bounds on sessions, against the real server on loopback: a request
// waits for its busy session no longer than [SESSIONS] WaitSeconds and then gets the
// busy page without touching the session; beyond [SESSIONS] MaxSessions a new visitor
// gets the busy page and no session. Each refusal is one line in the log.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "framework/server/Messages.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWSessions.h"
#include "platform/ExePaths.h"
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
  startWith("[SESSIONS]\r\nMaxSessions=2\r\n");
  TestBrowser one = browser(), two = browser();
  ASSERT_EQ(one.startSession().code, 200);
  ASSERT_EQ(two.startSession().code, 200);
  const std::size_t cacheEntries = [&] {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(controller_->CacheDir() + "user/"))
      n += e.is_directory() ? 1 : 0;
    return n;
  }();

  TestBrowser third = browser();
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
