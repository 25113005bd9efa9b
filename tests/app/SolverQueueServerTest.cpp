// The solver's turns through the real server on loopback, with the test solver as a real
// process and one turn ("[SOLVER] MaxConcurrent=1"): what each visitor's page learns
// about its solve while the solving request holds the session, Cancel while waiting and
// while running, and that nobody else can look at or cancel a visitor's solve.
//
// The test solver answers only when the test hands it a turn (a file in "turns/"), so
// every step below is decided by the test, not by timing.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "app/WDiagramU.h"
#include "framework/server/IWInit.h"
#include "framework/server/SolverQueue.h"
#include "framework/server/TIWServerControllerBase.h"
#include "tests/app/SolveTestSupport.h"
#include "tests/framework/server/HttpTestClient.h"
#include "tests/framework/server/LoopbackServer.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCookie = "IW_ORVWS_8001";
// The output's colour in the layout (red) and the grey of outputs that no longer
// stand for the inputs, as the page writes them.
constexpr const char* kGreyStyle = "color: #808080;";

struct Visitor {
  test::TestBrowser browser;
  std::string id;  // the session ID, as the page's script knows it (GAppID)
};

class SolverQueueServerTest : public test::LoopbackServerTest {
 protected:
  void SetUp() override {
    // The result cache stays off: every Solve here must run its solver.
    test::writeFile(dir_.path() + "port.ini", "[SOLVER]\r\nMaxConcurrent=1\r\n[CACHE]\r\nEnabled=0\r\n");
    LoopbackServerTest::SetUp();
    pageDir_.writeBytes("answer.txt", "7\r\n");
    mainDir_ = test::writeCalculation(
        pageDir_, {test::inputItem("T1", "1"), test::outputItem("Q"),
                   test::tabbed({"CALCBUTTON", "Solve", "10", "400", "75", "25"})});
    std::filesystem::create_directories(mainDir_ + "turns");
    const std::string mainDir = mainDir_;
    SetMainFormClass([mainDir](TIWApplication&) {
      return std::make_unique<TORVServerForm>(ServerFormSettings{mainDir, test::kTestPort});
    });
  }

  // A new visitor with the calculator page shown.
  Visitor visit() {
    Visitor v{browser(), {}};
    EXPECT_EQ(v.browser.startSession().code, 200);
    const std::string cookie = v.browser.cookies.at(kCookie);
    v.id = cookie.substr(0, cookie.find('_'));
    EXPECT_EQ(submit(v, "IWCONTINUEB", 2).code, 200);
    return v;
  }
  test::HttpReply submit(Visitor& v, const std::string& action, int track) {
    return v.browser.post("/$/", "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&"
                                 "IW_Action=" + action + "&IW_ActionParam=&IW_SessionID_=" +
                                     v.id + "&IW_TrackID_=" + std::to_string(track) +
                                     "&TIWEDIT1=1");
  }
  // Presses Solve on a thread of its own (the request holds the session until the
  // solve ends); the future holds the page that comes back.
  std::future<test::HttpReply> solve(Visitor& v) {
    test::TestBrowser b = v.browser;
    const std::string id = v.id;
    return std::async(std::launch::async, [this, b, id]() mutable {
      Visitor copy{b, id};
      return submit(copy, "SOLVEBUTTON", 3);
    });
  }
  // What the page's lock layer asks, with the page's session ID.
  static std::string progress(test::TestBrowser& b, const std::string& pageId) {
    return b.get("/$/SolverProgress?IW_SessionID_=" + pageId).body;
  }
  static std::string cancel(test::TestBrowser& b, const std::string& pageId) {
    return b.post("/$/SolverCancel?IW_SessionID_=" + pageId, "").body;
  }
  // Asks until the answer holds `text` (bounded).
  static void waitFor(Visitor& v, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::string last;
    while ((last = progress(v.browser, v.id)).find(text) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never saw " << text << "; last: " << last;
      std::this_thread::sleep_for(10ms);
    }
  }
  // Lets the running solver answer.
  void giveTurn() {
    static int n = 0;
    test::writeFile(mainDir_ + "turns/" + std::to_string(++n), "");
  }
  // The process groups of the solvers started so far (each noted its own).
  std::vector<pid_t> solverGroups() const {
    std::vector<pid_t> groups;
    for (const std::string& name : test::filesIn(mainDir_ + "seen"))
      if (name.ends_with(".pid")) groups.push_back(std::stoi(test::readFile(mainDir_ + "seen/" + name)));
    return groups;
  }
  // Waits (bounded) until `n` solvers have noted their process groups; a turn is
  // granted a moment before its solver runs.
  void waitForSolvers(std::size_t n) const {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (solverGroups().size() < n) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "fewer than " << n << " solvers ran";
      std::this_thread::sleep_for(10ms);
    }
  }
  static bool solved(const test::HttpReply& page) {
    return page.code == 200 && page.body.find(">7<") != std::string::npos &&
           page.body.find(std::string(kGreyStyle)) == std::string::npos;
  }
  static bool cancelled(const test::HttpReply& page) {
    return page.code == 200 && page.body.find("Cancelled.") != std::string::npos &&
           page.body.find(std::string(kGreyStyle)) != std::string::npos;
  }

  test::ServerDir pageDir_;
  std::string mainDir_;
};

TEST_F(SolverQueueServerTest, ThreeVisitorsAtOnceSeeTheirPlacesThenSolving) {
  Visitor a = visit(), b = visit(), c = visit();
  EXPECT_EQ(progress(a.browser, a.id), R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><solver state="none"/>)");

  std::future<test::HttpReply> solvedA = solve(a);
  waitFor(a, ">Solving... ");
  std::future<test::HttpReply> solvedB = solve(b);
  waitFor(b, R"(<solver state="waiting" ahead="1">Waiting for the solver (1 ahead)</solver>)");
  std::future<test::HttpReply> solvedC = solve(c);
  waitFor(c, ">Waiting for the solver (2 ahead)<");

  giveTurn();
  EXPECT_TRUE(solved(solvedA.get()));
  waitFor(b, ">Solving... ");
  waitFor(c, ">Waiting for the solver (1 ahead)<");
  giveTurn();
  EXPECT_TRUE(solved(solvedB.get()));
  waitFor(c, ">Solving... ");
  giveTurn();
  EXPECT_TRUE(solved(solvedC.get()));
  EXPECT_EQ(solverGroups().size(), 3u);
  EXPECT_NE(progress(c.browser, c.id).find("state=\"none\""), std::string::npos);
  EXPECT_EQ(controller_->solverQueue().cancelledCount(), 0u);
}

TEST_F(SolverQueueServerTest, CancelWhileWaitingAndWhileRunningGreysTheOutputsAndEndsTheSolver) {
  Visitor a = visit(), b = visit();
  std::future<test::HttpReply> solvedA = solve(a);
  waitFor(a, ">Solving... ");
  waitForSolvers(1);
  std::future<test::HttpReply> solvedB = solve(b);
  waitFor(b, ">Waiting for the solver (1 ahead)<");

  // Waiting: out of the line at once; its solver never starts.
  EXPECT_NE(cancel(b.browser, b.id).find("state=\"none\""), std::string::npos);
  ASSERT_EQ(solvedB.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(cancelled(solvedB.get()));
  ASSERT_EQ(solverGroups().size(), 1u) << "only A's solver ever ran";

  // Running: its whole process group ends (the solver sleeps in a child of its own).
  const pid_t group = solverGroups().front();
  ASSERT_GT(test::liveProcessesInGroup(group), 0);
  cancel(a.browser, a.id);
  ASSERT_EQ(solvedA.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(cancelled(solvedA.get()));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (test::liveProcessesInGroup(group) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(test::liveProcessesInGroup(group), 0) << "a solver process outlived the cancel";
  EXPECT_EQ(controller_->solverQueue().cancelledCount(), 2u);

  // The next solve runs as ever.
  giveTurn();
  std::future<test::HttpReply> again = solve(b);
  EXPECT_TRUE(solved(again.get()));
}

TEST_F(SolverQueueServerTest, NobodyElseCanLookAtOrCancelAVisitorsSolve) {
  Visitor a = visit(), other = visit();
  std::future<test::HttpReply> solvedA = solve(a);
  waitFor(a, ">Solving... ");
  const std::string none = "<solver state=\"none\"/>";

  // Another visitor's cookie with A's page ID; A's page ID without any cookie; A's
  // cookie without the page's ID; A's cookie from another client address.
  EXPECT_NE(progress(other.browser, a.id).find(none), std::string::npos);
  EXPECT_NE(cancel(other.browser, a.id).find(none), std::string::npos);
  test::TestBrowser stranger = browser();
  EXPECT_NE(progress(stranger, a.id).find(none), std::string::npos);
  EXPECT_NE(cancel(stranger, a.id).find(none), std::string::npos);
  EXPECT_NE(a.browser.get("/$/SolverProgress").body.find(none), std::string::npos);
  EXPECT_NE(a.browser.post("/$/SolverCancel", "").body.find(none), std::string::npos);
  test::TestBrowser elsewhere(port(), test::kChromeUA, "127.0.0.2");
  elsewhere.cookies = a.browser.cookies;
  EXPECT_NE(cancel(elsewhere, a.id).find(none), std::string::npos);
  // A cancel is a POST of the page's own origin: a GET only looks.
  EXPECT_NE(a.browser.get("/$/SolverCancel?IW_SessionID_=" + a.id).body.find("Solving... "),
            std::string::npos);

  EXPECT_NE(progress(a.browser, a.id).find("Solving... "), std::string::npos);
  EXPECT_EQ(controller_->solverQueue().cancelledCount(), 0u);
  giveTurn();
  EXPECT_TRUE(solved(solvedA.get()));
}

TEST_F(SolverQueueServerTest, TheServersStopEndsTheWaitsAtOnce) {
  Visitor a = visit(), b = visit();
  std::future<test::HttpReply> solvedA = solve(a);
  waitFor(a, ">Solving... ");
  std::future<test::HttpReply> solvedB = solve(b);
  waitFor(b, ">Waiting for the solver (1 ahead)<");

  const auto before = std::chrono::steady_clock::now();
  server_->Stop();
  // Both answers were sent within the stop's grace period (3 s): neither waited for
  // the solver's time limit nor for the queue's.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  for (std::future<test::HttpReply>* answer : {&solvedA, &solvedB}) {
    ASSERT_EQ(answer->wait_for(5s), std::future_status::ready);
    const test::HttpReply page = answer->get();
    EXPECT_EQ(page.code, 200);
    EXPECT_NE(page.body.find("The server is stopping"), std::string::npos);
  }
  EXPECT_EQ(controller_->solverQueue().queueLength(), 0u);
}

TEST_F(SolverQueueServerTest, TheTimeLimitCountsFromTheSolversStartNotFromTheWait) {
  const std::string mainDir = mainDir_;
  SetMainFormClass([mainDir](TIWApplication&) {
    return std::make_unique<TORVServerForm>(
        ServerFormSettings{mainDir, test::kTestPort, std::chrono::milliseconds(1500)});
  });
  Visitor a = visit();
  // The one turn is taken while A waits longer than its time limit; the wait is the
  // thing under test, so it is real time.
  std::optional<SolverQueue::Slot> taken = controller_->solverQueue().enter("");
  ASSERT_TRUE(taken->granted());
  std::future<test::HttpReply> solvedA = solve(a);
  waitFor(a, ">Waiting for the solver (1 ahead)<");
  std::this_thread::sleep_for(1600ms);
  taken.reset();
  waitFor(a, ">Solving... ");
  giveTurn();
  EXPECT_TRUE(solved(solvedA.get())) << "A's limit started with its solver";
}

}  // namespace
}  // namespace orv
