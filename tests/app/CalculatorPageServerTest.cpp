// The calculator page through the real server on loopback: a new visitor runs the start
// sequence and gets the title screen as a complete document; Continue shows the
// calculator with the layout's pictures under their public addresses, GIF byte for
// byte, served while a page shows them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/WDiagramU.h"
#include "framework/server/IWInit.h"
#include "tests/app/PageTestSupport.h"
#include "tests/framework/server/HttpTestClient.h"
#include "tests/framework/server/LoopbackServer.h"

namespace orv {
namespace {

class CalculatorPageServerTest : public test::LoopbackServerTest {
 protected:
  void SetUp() override {
    LoopbackServerTest::SetUp();
    pageDir_.copyFixture("full");
    pageDir_.writeBytes("pump.exe", "");
    const std::string dir = pageDir_.path();
    SetMainFormClass([dir](TIWApplication&) {
      return std::make_unique<TORVServerForm>(ServerFormSettings{dir, test::kTestPort});
    });
  }

  // How often `what` occurs in `text`.
  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
  test::ServerDir pageDir_;
};

TEST_F(CalculatorPageServerTest, StartSequenceShowsTheTitleScreenThenContinueShowsTheCalculator) {
  test::TestBrowser b = browser();
  const test::HttpReply title = b.startSession();
  ASSERT_EQ(200, title.code);
  const std::string& doc = title.body;
  EXPECT_TRUE(doc.starts_with(
      "<!DOCTYPE HTML>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"));
  EXPECT_TRUE(doc.ends_with("</body></html>\r\n"));
  for (const char* once : {"<html lang=\"en\">", "</html>", "<head>", "</head>", "<body ",
                           "</body>", "name=\"SubmitForm\"", "function Initialize()"}) {
    SCOPED_TRACE(once);
    EXPECT_EQ(1u, count(doc, once));
  }
  EXPECT_NE(std::string::npos, doc.find("ORV Web Server Port 8001"));
  EXPECT_NE(std::string::npos, doc.find("id=\"IWCONTINUEB\""));
  EXPECT_NE(std::string::npos,
            doc.find("<input type=\"hidden\" name=\"IW_FormClass\" value=\"TORVServerForm\">"));
  EXPECT_EQ(std::string::npos, doc.find("<img"));  // the diagram is hidden on the title screen
  EXPECT_NE(std::string::npos, doc.find("var GURLBase=\"/$/\", GAppID=\""));
  EXPECT_NE(std::string::npos, doc.find("src=\"/$/js/IWBase__"));

  // Continue: a full submit to the button.
  const std::string cookie = b.cookies.begin()->second;
  const std::string id = cookie.substr(0, cookie.find('_'));
  const test::HttpReply shown =
      b.post("/$/",
             "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_Action=IWCONTINUEB"
             "&IW_ActionParam=&IW_SessionID_=" +
                 id + "&IW_TrackID_=2");
  ASSERT_EQ(200, shown.code);
  EXPECT_EQ(std::string::npos, shown.body.find("id=\"IWCONTINUEB\""));
  const std::vector<std::string> pictures = test::imageSources(shown.body);
  ASSERT_EQ(4u, pictures.size());
  const std::string gif = pageDir_.readFixture("full/IMGS/pump.gif");

  // The layout's pictures are alike for every visitor: each has one public address,
  // the same for another visitor, served to anyone, kept by browsers and caches for
  // good (the name is the content's digest), and a browser that asks again gets 304.
  test::TestBrowser other = browser();
  ASSERT_EQ(200, other.startSession().code);
  const std::string otherCookie = other.cookies.begin()->second;
  const test::HttpReply otherShown =
      other.post("/$/",
                 "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_Action=IWCONTINUEB"
                 "&IW_ActionParam=&IW_SessionID_=" +
                     otherCookie.substr(0, otherCookie.find('_')) + "&IW_TrackID_=2");
  EXPECT_EQ(pictures, test::imageSources(otherShown.body));
  bool foundPump = false;
  for (const std::string& src : pictures) {
    SCOPED_TRACE(src);
    EXPECT_TRUE(src.starts_with("/$/shared/"));
    EXPECT_TRUE(src.ends_with(".gif"));
    const test::HttpReply picture = browser().get(src);  // no session at all
    ASSERT_EQ(200, picture.code);
    EXPECT_EQ("image/gif", picture.header("Content-Type"));
    EXPECT_EQ("public, max-age=31536000, immutable", picture.header("Cache-Control"));
    EXPECT_EQ("GIF8", picture.body.substr(0, 4));
    if (picture.body == gif) foundPump = true;
    const test::HttpReply again = b.get(src, {{"If-None-Match", picture.header("ETag")}});
    EXPECT_EQ(304, again.code);
    EXPECT_TRUE(again.body.empty());
  }
  EXPECT_TRUE(foundPump);  // a GIF file goes out as it was loaded

  // Nothing but a shown picture's name is found there: no file, no other path.
  for (const std::string& src :
       {std::string("/$/shared/") + std::string(64, '0') + ".gif", std::string("/$/shared/"),
        std::string("/$/shared/../PUMP.DLY"), std::string("/$/shared/%2e%2e%2fPUMP.DLY"),
        pictures.front() + "x"}) {
    SCOPED_TRACE(src);
    EXPECT_EQ(404, browser().get(src).code);
  }

  // When no page shows them any more (both sessions ended), the names are gone.
  b.get("/$/Stop");
  EXPECT_EQ(200, browser().get(pictures.front()).code);  // the other visitor's page shows it
  other.get("/$/Stop");
  for (const std::string& src : pictures) EXPECT_EQ(404, browser().get(src).code);
}

}  // namespace
}  // namespace orv
