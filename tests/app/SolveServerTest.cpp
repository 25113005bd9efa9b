// Solving through the real server on loopback, with the test solver as a real process:
// a page keeps only the plot pictures it shows (each solve's new pictures replace, and
// delete, the cache files of the previous ones). With a result cache, a second visitor
// solving the same inputs gets the page the first got (the solver's call log shows one
// call), and several visitors solving the same inputs at once all get the right page
// while the cache stays whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/ResultCache.h"
#include "app/WDiagramU.h"
#include "framework/server/IWInit.h"
#include "framework/server/TIWServerControllerBase.h"
#include "platform/ExePaths.h"
#include "platform/RateLimitedLog.h"
#include "tests/app/SolveTestSupport.h"
#include "tests/framework/server/HttpTestClient.h"
#include "tests/framework/server/LoopbackServer.h"

namespace orv {
namespace {

class SolveServerTest : public test::LoopbackServerTest {
 protected:
  void SetUp() override {
    LoopbackServerTest::SetUp();
    // Two plots; the solver draws window 1 in the colour of the input T1, window 2
    // always alike.
    pageDir_.writeBytes("IMGS/one.gif", test::gifOf(4, 4, 1));
    pageDir_.writeBytes("IMGS/two.gif", test::gifOf(4, 4, 2));
    for (int v = 1; v <= 3; ++v)
      pageDir_.writeBytes("plot-1-" + std::to_string(v) + ".gif", test::gifOf(4, 4, 10 + v));
    pageDir_.writeBytes("plot-2.gif", test::gifOf(4, 4, 50));
    pageDir_.writeBytes("answer.txt", "7\r\n");
    mainDir_ = test::writeCalculation(
        pageDir_, {test::inputItem("T1", "1"), test::outputItem("Q"),
                   test::plotItem(1, "one.gif", 300, 100), test::plotItem(2, "two.gif", 400, 100),
                   test::tabbed({"CALCBUTTON", "Solve", "10", "400", "75", "25"})});
    SetMainFormClass([this](TIWApplication&) {
      ServerFormSettings settings{mainDir_, test::kTestPort};
      settings.resultCache = cache_.get();
      return std::make_unique<TORVServerForm>(std::move(settings));
    });
  }

  // The cache files on disk (the sessions' folders included).
  std::size_t cacheFiles() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(controller_->CacheDir()))
      if (e.is_regular_file()) ++n;
    return n;
  }
  static std::string sessionIdOf(const test::TestBrowser& b) {
    const std::string cookie = b.cookies.begin()->second;
    return cookie.substr(0, cookie.find('_'));
  }
  // A full submit of the page: the button pressed, T1 as typed.
  static test::HttpReply submit(test::TestBrowser& b, const std::string& action, int track,
                                const std::string& t1 = "1") {
    return b.post("/$/", "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_Action=" +
                             action + "&IW_ActionParam=&IW_SessionID_=" + sessionIdOf(b) +
                             "&IW_TrackID_=" + std::to_string(track) + "&TIWEDIT1=" + t1);
  }

  test::ServerDir pageDir_;
  std::string mainDir_;
  std::unique_ptr<ResultCache> cache_;  // none: the pages solve without a cache
};

TEST_F(SolveServerTest, EachSolveReplacesAndDeletesThePreviousPlotPictures) {
  test::TestBrowser b = browser();
  ASSERT_EQ(b.startSession().code, 200);
  const test::HttpReply shown = submit(b, "IWCONTINUEB", 2);
  ASSERT_EQ(shown.code, 200);
  std::vector<std::string> before = test::imageSources(shown.body);
  ASSERT_EQ(before.size(), 2u);
  // The layout's own pictures have public addresses and no file of the page.
  const std::size_t filesShown = cacheFiles() + 2;

  int track = 3;
  for (const char* value : {"2", "3", "2"}) {
    SCOPED_TRACE(value);
    const test::HttpReply solved = submit(b, "SOLVEBUTTON", track++, value);
    ASSERT_EQ(solved.code, 200);
    const std::vector<std::string> after = test::imageSources(solved.body);
    ASSERT_EQ(after.size(), 2u);
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_NE(after[i], before[i]) << "every plot the solver drew has a new file";
      EXPECT_EQ(b.get(after[i]).code, 200);
      EXPECT_EQ(b.get(before[i]).code, 404) << "the replaced picture's file is gone";
    }
    // The page holds as many picture files as it shows, however often it solves.
    EXPECT_EQ(cacheFiles(), filesShown);
    before = after;
  }
}

TEST_F(SolveServerTest, PicturesOfAVisitorsSolveAreServedToThatSessionOnly) {
  test::TestBrowser b = browser();
  ASSERT_EQ(b.startSession().code, 200);
  const std::vector<std::string> layout = test::imageSources(submit(b, "IWCONTINUEB", 2).body);
  ASSERT_EQ(layout.size(), 2u);
  for (const std::string& src : layout) EXPECT_TRUE(src.starts_with("/$/shared/")) << src;

  const std::vector<std::string> solved = test::imageSources(submit(b, "SOLVEBUTTON", 3, "2").body);
  ASSERT_EQ(solved.size(), 2u);
  // Another visitor who learns these URLs gets nothing: with a session of its own, or
  // with none at all. The names themselves are 128 random bits.
  test::TestBrowser other = browser();
  ASSERT_EQ(other.startSession().code, 200);
  for (const std::string& src : solved) {
    SCOPED_TRACE(src);
    EXPECT_TRUE(src.starts_with("/$/temp/"));
    EXPECT_EQ(std::string("/$/temp/KVQ").size() + 32, src.size());
    EXPECT_EQ(b.get(src).code, 200);
    EXPECT_EQ(other.get(src).code, 404);
    EXPECT_EQ(browser().get(src).code, 404);
  }
  // The page's files go with the session.
  b.get("/$/Stop");
  for (const std::string& src : solved) EXPECT_EQ(b.get(src).code, 404);
}

TEST_F(SolveServerTest, SolverThatLeavesProcessesBehindTakesThemAlong) {
  // The solver answers and ends, leaving a process of its group running: one that ends
  // on SIGTERM, one that ignores it. Once the page is back, none is left.
  for (const char* marker : {"leave-child", "leave-stubborn-child"}) {
    SCOPED_TRACE(marker);
    std::filesystem::remove_all(mainDir_ + "seen");
    pageDir_.writeBytes(marker, "");
    test::TestBrowser b = browser();
    ASSERT_EQ(b.startSession().code, 200);
    ASSERT_EQ(submit(b, "IWCONTINUEB", 2).code, 200);
    const test::HttpReply solved = submit(b, "SOLVEBUTTON", 3, "2");
    ASSERT_EQ(solved.code, 200);
    EXPECT_NE(solved.body.find(">7<"), std::string::npos) << "the answer was shown";
    std::vector<pid_t> groups;
    for (const std::string& name : test::filesIn(mainDir_ + "seen"))
      if (name.ends_with(".pid"))
        groups.push_back(std::stoi(test::readFile(mainDir_ + "seen/" + name)));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(test::liveProcessesInGroup(groups[0]), 0) << "a process of the solver's group lives";
    std::filesystem::remove(pageDir_.path() + marker);
  }
}

TEST_F(SolveServerTest, CacheFolderThatTakesNoFileGivesAClearPageWithoutPaths) {
  test::TestBrowser b = browser();
  ASSERT_EQ(b.startSession().code, 200);
  ASSERT_EQ(submit(b, "IWCONTINUEB", 2).code, 200);
  // The cache folder turns into a file: nothing can be written there any more (a full
  // or read-only folder fails the same way, but not for a test run as root).
  const std::string cache = controller_->CacheDir();
  const std::string folder = cache.substr(0, cache.size() - 1);
  std::filesystem::rename(folder, folder + ".away");
  test::writeFile(folder, "not a folder");
  const test::HttpReply page = submit(b, "SOLVEBUTTON", 3, "2");
  runtimeLog().flush();
  std::filesystem::remove(folder);
  std::filesystem::rename(folder + ".away", folder);

  EXPECT_EQ(page.code, 503);
  EXPECT_NE(page.body.find("The server could not store its data. Please try again later."),
            std::string::npos)
      << page.body;
  EXPECT_EQ(page.body.find(folder), std::string::npos) << "no server path: " << page.body;
  EXPECT_EQ(page.statusLine.find(folder), std::string::npos) << page.statusLine;
  const std::string log = test::readFile(exePaths().appPath + exePaths().appName + ".log");
  EXPECT_NE(log.find("Cannot write file \"" + folder + "/"), std::string::npos) << log;
  // The page comes back once the folder takes files again.
  EXPECT_EQ(b.get("/$/").code, 200);
}

// ---------------------------------------------------------------------------------------
// With a result cache.

// The same calculation with a result cache, and a solver whose answer is the input T1
// (shown as "2").
class ResultCacheServerTest : public SolveServerTest {
 protected:
  void SetUp() override {
    SolveServerTest::SetUp();
    std::filesystem::remove(pageDir_.path() + "answer.txt");
    pageDir_.writeBytes("answer-from-input", "");
    cache_ = std::make_unique<ResultCache>(controller_->CacheDir() + "results/", 1 << 20,
                                           test::testSolverFiles());
  }

  int calls() const {
    if (!test::exists(mainDir_ + "calls.log")) return 0;
    const std::string log = test::readFile(mainDir_ + "calls.log");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }
  // A new visitor who has pressed Continue and then Solve with T1 as typed: the page.
  test::HttpReply visitAndSolve(test::TestBrowser& b, const std::string& t1) {
    EXPECT_EQ(b.startSession().code, 200);
    EXPECT_EQ(submit(b, "IWCONTINUEB", 2, t1).code, 200);
    return submit(b, "SOLVEBUTTON", 3, t1);
  }
  // The document with its picture addresses (each cache file has a name of its own)
  // and the visitor's session ID masked.
  static std::string masked(std::string html, const std::string& sessionId) {
    html = std::regex_replace(html, std::regex("/\\$/temp/[^\"']*"), "/$/temp/*");
    for (std::size_t at = html.find(sessionId); at != std::string::npos;
         at = html.find(sessionId, at))
      html.replace(at, sessionId.size(), "<session>");
    return html;
  }
};

TEST_F(ResultCacheServerTest, SecondVisitorGetsTheSamePageWithoutTheSolver) {
  test::TestBrowser first = browser();
  const test::HttpReply solved = visitAndSolve(first, "2");
  ASSERT_EQ(solved.code, 200);
  ASSERT_EQ(calls(), 1);
  ASSERT_NE(solved.body.find(">2<"), std::string::npos) << "the solver's answer is shown";

  test::TestBrowser second = browser();
  const test::HttpReply answered = visitAndSolve(second, "2");
  ASSERT_EQ(answered.code, 200);
  EXPECT_EQ(calls(), 1) << "answered from the cache";
  EXPECT_EQ(masked(answered.body, sessionIdOf(second)), masked(solved.body, sessionIdOf(first)));

  // The pictures behind the masked names are the same too: the plot the solver drew,
  // and the layout's own picture of the plot it did not draw.
  const std::vector<std::string> shownFirst = test::imageSources(solved.body);
  const std::vector<std::string> shownSecond = test::imageSources(answered.body);
  ASSERT_EQ(shownSecond.size(), shownFirst.size());
  ASSERT_FALSE(shownFirst.empty());
  for (std::size_t i = 0; i < shownFirst.size(); ++i) {
    const test::HttpReply a = first.get(shownFirst[i]);
    const test::HttpReply b = second.get(shownSecond[i]);
    ASSERT_EQ(a.code, 200);
    ASSERT_EQ(b.code, 200);
    EXPECT_EQ(a.body, b.body);
  }
  EXPECT_TRUE(test::cycleFilesIn(mainDir_).empty());
  EXPECT_TRUE(test::cycleFilesIn(mainDir_ + "IMGS").empty());
}

// Several sessions solve the same inputs at the same moment: whoever ran the solver
// and whoever got the cache's answer, every page shows the answer, the cache keeps one
// whole entry, and the next visitor is answered from it.
TEST_F(ResultCacheServerTest, SameInputsSolvedAtOnceBySeveralSessions) {
  constexpr int kVisitors = 4;
  std::vector<test::TestBrowser> visitors;
  for (int i = 0; i < kVisitors; ++i) {
    visitors.push_back(browser());
    ASSERT_EQ(visitors.back().startSession().code, 200);
    ASSERT_EQ(submit(visitors.back(), "IWCONTINUEB", 2, "3").code, 200);
  }
  std::vector<test::HttpReply> pages(kVisitors);
  std::latch start(kVisitors);
  std::vector<std::thread> threads;
  for (int i = 0; i < kVisitors; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      pages[i] = submit(visitors[i], "SOLVEBUTTON", 3, "3");
    });
  }
  for (auto& t : threads) t.join();
  const int ran = calls();
  EXPECT_GE(ran, 1);
  EXPECT_LE(ran, kVisitors);
  for (int i = 0; i < kVisitors; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(pages[i].code, 200);
    EXPECT_EQ(masked(pages[i].body, sessionIdOf(visitors[i])),
              masked(pages[0].body, sessionIdOf(visitors[0])));
    EXPECT_NE(pages[i].body.find(">3<"), std::string::npos);
  }
  EXPECT_EQ(cache_->entries(), 1u);
  test::TestBrowser late = browser();
  const test::HttpReply answered = visitAndSolve(late, "3");
  EXPECT_EQ(calls(), ran);
  EXPECT_EQ(masked(answered.body, sessionIdOf(late)), masked(pages[0].body, sessionIdOf(visitors[0])));
}

}  // namespace
}  // namespace orv
