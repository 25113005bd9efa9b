// Solving through the real server on loopback, with the test solver as a real process:
// a page keeps only the plot pictures it shows (each solve's new pictures replace, and
// delete, the cache files of the previous ones).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/WDiagramU.h"
#include "framework/server/IWInit.h"
#include "framework/server/TIWServerControllerBase.h"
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
    const std::string mainDir = test::writeCalculation(
        pageDir_, {test::inputItem("T1", "1"), test::outputItem("Q"),
                   test::plotItem(1, "one.gif", 300, 100), test::plotItem(2, "two.gif", 400, 100),
                   test::tabbed({"CALCBUTTON", "Solve", "10", "400", "75", "25"})});
    SetMainFormClass([mainDir](TIWApplication&) {
      return std::make_unique<TORVServerForm>(ServerFormSettings{mainDir, test::kTestPort});
    });
  }

  // The cache files on disk (the sessions' folders included).
  std::size_t cacheFiles() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(controller_->CacheDir()))
      if (e.is_regular_file()) ++n;
    return n;
  }
  // A full submit of the page: the button pressed, T1 as typed.
  test::HttpReply submit(test::TestBrowser& b, const std::string& action, int track,
                         const std::string& t1 = "1") {
    const std::string cookie = b.cookies.begin()->second;
    const std::string id = cookie.substr(0, cookie.find('_'));
    return b.post("/$/", "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_Action=" +
                             action + "&IW_ActionParam=&IW_SessionID_=" + id +
                             "&IW_TrackID_=" + std::to_string(track) + "&TIWEDIT1=" + t1);
  }

  test::ServerDir pageDir_;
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

}  // namespace
}  // namespace orv
