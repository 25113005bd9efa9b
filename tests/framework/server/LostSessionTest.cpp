// Requests of a page whose session is gone, through the real server on loopback, with a
// controller that restores such pages (OnRestoreSession): a page submit runs in a new
// session of its own and hands its values to the handler; a background request asks
// the page to submit itself and makes no session; anything else keeps the error pages.
// And a link with start parameters opened in a browser that has a session starts a new
// one instead of showing the old page.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "framework/server/TIWServerControllerBase.h"
#include "tests/framework/server/LoopbackServer.h"

namespace orv {
namespace {

using test::HttpReply;
using test::TestBrowser;

constexpr const char* kCookie = "IW_ORVWS_8001";
constexpr const char* kPageFields =
    "IW_FormName=TestPage&IW_FormClass=TTestPage&IW_Action=GO&IW_ActionParam=&EDIT1=45";

// What the restore handler was given.
struct Restored {
  std::mutex mutex;  // guards the fields; a leaf lock
  int calls = 0;
  bool expired = false;
  std::vector<std::string> params;
  std::string session;
};

class LostSessionTest : public test::LoopbackServerTest {
 protected:
  void configure(TIWServerControllerBase& controller) override {
    controller.OnRestoreSession = [this](TIWApplication& session, TIWAppForm& /*page*/,
                                         const std::vector<std::string>& params, bool expired) {
      std::lock_guard hold(restored_.mutex);
      ++restored_.calls;
      restored_.expired = expired;
      restored_.params = params;
      restored_.session = session.AppID();
    };
  }

  static std::string sessionOf(const TestBrowser& b) {
    const auto it = b.cookies.find(kCookie);
    return it == b.cookies.end() ? std::string() : it->second.substr(0, it->second.find('_'));
  }
  static bool has(const std::vector<std::string>& params, const std::string& p) {
    for (const std::string& q : params)
      if (q == p) return true;
    return false;
  }

  Restored restored_;
};

TEST_F(LostSessionTest, ASubmitOfALostPageRunsInANewSessionWithItsValues) {
  struct Case {
    const char* name;
    bool expire;  // the session times out; otherwise the server never knew it
    bool expired;
  };
  for (const Case c : {Case{"expired", true, true}, Case{"unknown", false, false}}) {
    SCOPED_TRACE(c.name);
    TestBrowser b = browser();
    b.startSession();
    const std::string old = sessionOf(b);
    ASSERT_FALSE(old.empty());
    if (c.expire) {
      advanceMinutes(11);
    } else {
      b.cookies[kCookie] = "unknownsession_3";
    }
    const int executions = test::TestPage::executions.load();
    const HttpReply r = b.post("/$/", kPageFields);
    ASSERT_EQ(r.code, 200) << r.body;
    EXPECT_NE(r.body.find("TestPage track="), std::string::npos) << r.body;
    // The page's own event did not run: the values went to the restore.
    EXPECT_EQ(test::TestPage::executions.load(), executions);
    const std::string fresh = sessionOf(b);
    {
      std::lock_guard hold(restored_.mutex);
      EXPECT_EQ(restored_.calls, 1);
      restored_.calls = 0;
      EXPECT_EQ(restored_.expired, c.expired);
      EXPECT_TRUE(has(restored_.params, "EDIT1=45"));
      EXPECT_TRUE(has(restored_.params, "IW_Action=GO"));
      // A session of its own, never the one the request named.
      EXPECT_FALSE(fresh.empty());
      EXPECT_NE(fresh, old);
      EXPECT_NE(fresh, "unknownsession");
      EXPECT_EQ(restored_.session, fresh);
    }
    // A visitor at the page: the full time-out, not the minute of a start sequence.
    advanceMinutes(5);
    EXPECT_EQ(b.post("/$/", kPageFields).code, 200);
    EXPECT_EQ(sessionOf(b), fresh);
    std::lock_guard hold(restored_.mutex);
    EXPECT_EQ(restored_.calls, 0);
  }
}

TEST_F(LostSessionTest, ABackgroundRequestOfALostPageAsksForASubmitAndMakesNoSession) {
  TestBrowser b = browser();
  b.startSession();
  advanceMinutes(11);
  purge();
  const std::size_t before = sessionCount();
  for (const bool withCookie : {true, false}) {
    SCOPED_TRACE(withCookie ? "the cookie of the gone session" : "no cookie at all");
    if (!withCookie) b.cookies.clear();
    const HttpReply r = b.post("/$/callback?callback=EDIT1.DoOnAsyncChange", "EDIT1=45");
    ASSERT_EQ(r.code, 200) << r.body;
    EXPECT_EQ(r.header("Content-Type"), "text/xml; charset=UTF-8");
    EXPECT_NE(r.body.find("SubmitClick("), std::string::npos) << r.body;
    EXPECT_FALSE(r.setCookie(kCookie).has_value());
    EXPECT_EQ(sessionCount(), before);
  }
  std::lock_guard hold(restored_.mutex);
  EXPECT_EQ(restored_.calls, 0);
}

TEST_F(LostSessionTest, OtherRequestsOfALostSessionKeepTheirErrorPages) {
  TestBrowser b = browser();
  b.startSession();
  b.cookies[kCookie] = "unknownsession_3";
  // A page load (no values to keep) and a post that is no page submit.
  EXPECT_EQ(b.get("/$/").code, 500);
  b.cookies[kCookie] = "unknownsession_3";
  EXPECT_EQ(b.post("/$/", "EDIT1=45").code, 500);
  std::lock_guard hold(restored_.mutex);
  EXPECT_EQ(restored_.calls, 0);
}

TEST_F(LostSessionTest, ALinkInABrowserWithASessionStartsANewOne) {
  TestBrowser b = browser();
  b.startSession();
  const std::string old = sessionOf(b);
  ASSERT_EQ(sessionCount(), 1u);
  const HttpReply r = b.get("/?Q=45&solve=1");
  ASSERT_EQ(r.code, 200);
  // The start page of a new session for the link's parameters; the old session is gone.
  EXPECT_NE(test::startPageTarget(r.body).find("Q=45&solve=1"), std::string::npos) << r.body;
  EXPECT_EQ(sessionCount(), 0u);
  EXPECT_EQ(sessionOf(b), "");
  b.startSession("?Q=45&solve=1");
  EXPECT_NE(sessionOf(b), old);
  EXPECT_FALSE(sessionOf(b).empty());
  // The start address itself (no parameters) keeps the session, as before.
  const std::string current = sessionOf(b);
  EXPECT_EQ(b.get("/").code, 200);
  EXPECT_EQ(sessionOf(b), current);
}

}  // namespace
}  // namespace orv
