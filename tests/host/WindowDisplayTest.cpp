// The standalone window on a virtual X display (Xvfb), hosting the real server on
// loopback: a real browser's visit moves the counters, the simulated speed holds new
// connections to it, Reset Sessions spares a busy session, and screenshots of both
// tabs are kept under the build folder (test-artifacts/).
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "framework/server/TIWSessions.h"
#include "tests/framework/server/HttpTestClient.h"
#include "tests/host/WindowTestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::WindowTest;

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new test::WindowEnvironment(true));

// Keeps a picture of one tab of the window as build/test-artifacts/<file>.
void keepScreenshot(TFormIWMain& w, int tab, const std::string& file) {
  w.findChild<QTabWidget*>("pctrlMain")->setCurrentIndex(tab);
  test::pumpUntil([] { return false; }, 300ms);  // let it paint
  const std::string dir = std::string(ORV_BINARY_DIR) + "/test-artifacts/";
  fs::create_directories(dir);
  EXPECT_TRUE(w.grab().save(QString::fromStdString(dir + file), "PNG")) << file;
}

// A real browser (headless Chromium) visits the start URL.
int visitWithChromium(const std::string& url, const std::string& profileDir) {
  const std::string command =
      "timeout 90 chromium --headless=new --no-sandbox --disable-gpu "
      "--disable-dev-shm-usage --no-first-run --user-data-dir='" +
      profileDir + "' --dump-dom '" + url + "' >/dev/null 2>&1";
  return std::system(command.c_str());
}

TEST_F(WindowTest, ARealVisitCountsItsSessionAndItsBytes) {
  TFormIWMain& w = makeWindow();
  w.show();
  startWindow();
  ASSERT_TRUE(test::pumpUntil([&] { return w.isVisible(); }));
  const std::string url = w.StandaloneServer().StartURL(false);
  auto visit = std::async(std::launch::async,
                          [&] { return visitWithChromium(url, dir_.path() + "profile"); });
  // The counters change on the server's threads and reach the window as queued calls.
  EXPECT_TRUE(test::pumpUntil([&] { return labelText("lblSessions") == "1"; }, 90s))
      << labelText("lblSessions").toStdString();
  EXPECT_TRUE(test::pumpUntil([&] { return labelText("lblSent") != "0 bytes"; }, 90s));
  EXPECT_EQ(visit.get(), 0);
  // The label catches up with the counter once the last queued update has run.
  EXPECT_TRUE(test::pumpUntil([&] {
    return labelText("lblSent").toStdString() ==
           sentBytesText(w.StandaloneServer().GetTotalBytes());
  })) << labelText("lblSent").toStdString();
  EXPECT_TRUE(labelText("lblSent").endsWith(" KB")) << labelText("lblSent").toStdString();
  keepScreenshot(w, 0, "window-server.png");
  keepScreenshot(w, 1, "window-log.png");
}

TEST_F(WindowTest, TheSimulatedSpeedHoldsNewConnectionsAndNoneFreesThem) {
  fs::create_directories(dir_.path() + "wwwroot");
  const std::string picture = test::writeIncompressiblePicture(dir_.path() + "wwwroot/pic.gif");
  TFormIWMain& w = makeWindow();
  startWindow();
  // Read as a browser reads: up to Content-Length, so the times are those of delivery.
  auto download = [&] {
    const test::TimedReply timed = test::timedGet(port_, "/pic.gif");
    EXPECT_EQ(timed.reply.code, 200);
    EXPECT_EQ(timed.reply.body, picture);
    return timed;
  };
  auto* list = w.findChild<QComboBox*>("cbSpeed");
  list->setCurrentText("64 kbps");  // 8000 bytes per second: 20 KB in 2.5 s
  const test::TimedReply slow = download();
  test::expectCarriedAtRate(slow, 8000, 800);
  list->setCurrentText("None");
  const test::TimedReply fast = download();
  ASSERT_TRUE(fast.complete);
  EXPECT_LT(fast.arrivals.back().first, 500ms);
}

TEST_F(WindowTest, ResetSessionsFreesIdleSessionsAndSparesABusyOne) {
  TFormIWMain& w = makeWindow();
  startWindow();
  test::TestBrowser idle(port_);
  ASSERT_EQ(idle.startSession().code, 200);
  gate_.armed = true;  // the next page render waits
  auto busy = std::async(std::launch::async, [&] {
    test::TestBrowser visitor(port_);
    return visitor.startSession();
  });
  ASSERT_TRUE(gate_.waitEntered(20s));
  ASSERT_TRUE(test::pumpUntil([&] { return labelText("lblSessions") == "2"; }));
  ASSERT_NE(labelText("lblSent"), "0 bytes");

  w.Action("actnResetSessions")->trigger();
  EXPECT_EQ(TIWSessions::Instance().GetCount(), 1u);
  EXPECT_TRUE(test::pumpUntil([&] { return labelText("lblSessions") == "1"; }))
      << labelText("lblSessions").toStdString();
  EXPECT_EQ(labelText("lblSent"), "0 bytes");

  gate_.release();
  const test::HttpReply page = busy.get();
  EXPECT_EQ(page.code, 200);
  EXPECT_EQ(page.body, "<html><body>served</body></html>");
  EXPECT_EQ(TIWSessions::Instance().GetCount(), 1u);
  EXPECT_EQ(labelText("lblSessions"), "1");
}

}  // namespace
}  // namespace orv
