// The standalone window's logic on the offscreen platform (no display needed): the
// byte labels, start URLs, the ".iwb" settings, the speed list, the window's build
// (captions, hints, shortcuts, menus), the log lines of a start and browser launches.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <latch>
#include <regex>

#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TSaServerIn.h"
#include "host/WindowMessages.h"
#include "tests/host/WindowTestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::WindowTest;

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new test::WindowEnvironment(false));

// Flattens a list of actions into their captions, with separators written as "-", so whole menu
// layouts compare as plain vectors.
std::vector<std::string> texts(const QList<QAction*>& actions) {
  std::vector<std::string> out;
  for (const QAction* a : actions) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

// Up to 1024 bytes the count is shown in bytes with thousands separators; above that in whole KB,
// then whole MB, truncated. For example, 3500000 / 1048576 = 3.34 gives "3 MB", and 5000000000 /
// 1048576 = 4768.37 gives "4,768 MB".
TEST(SentBytesTextTest, BytesUpTo1024ThenWholeKilobytesThenWholeMegabytes) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},    {1, "1 bytes"},    {1024, "1,024 bytes"},
      {1025, "1 KB"},    {2048, "2 KB"},    {1048576, "1,024 KB"},
      {1048577, "1 MB"}, {3500000, "3 MB"}, {5000000000ULL, "4,768 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(sentBytesText(c.bytes), c.text) << c.bytes;
}

TEST(StartURLTest, SchemeAddressPortPathAndParameters) {
  const struct {
    bool ssl;
    const char* boundIP;
    int port, sslPort;
    const char* params;
    const char* url;
  } cases[] = {
      {false, "", 8001, 0, "", "http://127.0.0.1:8001/$/start"},
      {false, "", 80, 0, "", "http://127.0.0.1/$/start"},  // the usual port is left out
      {false, "", 8001, 0, "a=1&b=2", "http://127.0.0.1:8001/$/start?a=1&b=2"},
      {true, "", 8001, 443, "", "https://127.0.0.1/$/start"},
      {true, "", 8001, 8443, "x", "https://127.0.0.1:8443/$/start?x"},
      {true, "", 443, 80, "", "https://127.0.0.1:80/$/start"},
      {false, "192.168.1.5,10.0.0.1", 8001, 0, "", "http://192.168.1.5:8001/$/start"},
      {false, "::1", 8001, 0, "", "http://[::1]:8001/$/start"},  // brackets make it a URL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startURLOf(c.ssl, c.boundIP, c.port, c.sslPort, c.params), c.url) << c.url;
  }
}

// Without a file every field takes its default; RunInTray is the only one that defaults to true.
TEST(WindowSettingsTest, DefaultsWithoutAFile) {
  test::TempDir dir;
  const WindowSettings s = WindowSettings::read(dir.path() + "none.iwb");
  EXPECT_EQ(s.Parameters, "");
  EXPECT_FALSE(s.DebugInfo);
  EXPECT_FALSE(s.SSL);
  EXPECT_EQ(s.Browser, 0);
  EXPECT_TRUE(s.RunInTray);
  EXPECT_FALSE(s.RunMinimized);
  EXPECT_FALSE(s.StartBrowser);
  EXPECT_EQ(s.SpeedLimit, 0);
}

// The file starts with a comment and StartBrowser=1. write keeps both, appends the other [Main]
// keys in order and puts SpeedLimit under a new [HTTP] section.
TEST(WindowSettingsTest, WritesEveryKeyButStartBrowserAndReadsThemBack) {
  test::TempDir dir;
  const std::string path = dir.path() + "ORVWS.iwb";
  test::writeFile(path, "; kept\r\n[Main]\r\nStartBrowser=1\r\n");
  WindowSettings s;
  s.Parameters = "user=a b&x=1";
  s.DebugInfo = true;
  s.SSL = true;
  s.Browser = 4;
  s.RunInTray = false;
  s.RunMinimized = true;
  s.StartBrowser = false;  // not written: the file's own value stays
  s.SpeedLimit = 64000;
  s.write(path);
  const WindowSettings back = WindowSettings::read(path);
  EXPECT_EQ(back.Parameters, s.Parameters);
  EXPECT_EQ(back.DebugInfo, true);
  EXPECT_EQ(back.SSL, true);
  EXPECT_EQ(back.Browser, 4);
  EXPECT_EQ(back.RunInTray, false);
  EXPECT_EQ(back.RunMinimized, true);
  EXPECT_EQ(back.StartBrowser, true);
  EXPECT_EQ(back.SpeedLimit, 64000);
  EXPECT_EQ(
      test::readFile(path),
      "; kept\r\n[Main]\r\nStartBrowser=1\r\nParameters=user=a b&x=1\r\nDebugInfo=1\r\n"
      "SSL=1\r\nBrowser=4\r\nRunInTray=0\r\nRunMinimized=1\r\n\r\n[HTTP]\r\nSpeedLimit=64000\r\n");
}

// With no .iwb file the tray icon exists, the speed is "None" (0 bits, 0 bytes per second), the
// default browser is chosen and 24x24 icons are used.
TEST_F(WindowTest, WithoutASettingsFileTheTrayIconIsOnAndTheSpeedUnlimited) {
  TFormIWMain& w = makeWindow();
  EXPECT_TRUE(w.Action("actnRunTray")->isChecked());
  EXPECT_NE(w.findChild<QSystemTrayIcon*>("trayIcon"), nullptr);
  EXPECT_EQ(w.findChild<QComboBox*>("cbSpeed")->currentText(), "None");
  EXPECT_EQ(w.BitsPerSec(), 0);
  EXPECT_EQ(w.StandaloneServer().MakeSendHook().bytesPerSecond, 0u);
  EXPECT_TRUE(w.Action("actnBrowserDefault")->isChecked());
  EXPECT_TRUE(w.Action("actnLargeIcons")->isChecked());
  EXPECT_EQ(w.findChild<QToolBar*>("tbarMain")->iconSize(), QSize(24, 24));
  // Unchecking removes the icon.
  w.Action("actnRunTray")->trigger();
  EXPECT_EQ(w.findChild<QSystemTrayIcon*>("trayIcon"), nullptr);
}

// Ten fixed entries are followed by "Custom...". Each fixed entry's bytes per second is bits / 8,
// e.g. 64 kbps gives 64000 / 8 = 8000. The custom field stays hidden until "Custom..." is chosen.
TEST_F(WindowTest, EverySpeedEntryLimitsNewConnectionsToItsBitsOverEight) {
  TFormIWMain& w = makeWindow();
  auto* list = w.findChild<QComboBox*>("cbSpeed");
  const struct {
    const char* entry;
    int bits;
  } cases[] = {{"None", 0},          {"32 kbps", 32000},   {"64 kbps", 64000},
               {"128 kbps", 128000}, {"256 kbps", 256000}, {"512 kbps", 512000},
               {"1 Mbps", 1000000},  {"2 Mbps", 2000000},  {"5 Mbps", 5000000},
               {"10 Mbps", 10000000}};
  ASSERT_EQ(list->count(), 11);
  EXPECT_EQ(list->itemText(10), "Custom...");
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(cases[i].entry);
    EXPECT_EQ(list->itemText(i), cases[i].entry);
    list->setCurrentIndex(i);
    EXPECT_EQ(w.BitsPerSec(), cases[i].bits);
    EXPECT_EQ(w.StandaloneServer().MakeSendHook().bytesPerSecond,
              static_cast<std::uint32_t>(cases[i].bits / 8));
    EXPECT_TRUE(w.findChild<QLineEdit*>("edtCustomSpeed")->isHidden());
  }
  list->setCurrentIndex(10);
  EXPECT_FALSE(w.findChild<QLineEdit*>("edtCustomSpeed")->isHidden());
  EXPECT_EQ(w.findChild<QLabel*>("lblCustomSpeed")->text(), "Custom speed (kbps)");
  // The custom field is read as kbps: 100 gives 100 × 1000 = 100000 bits, which is 100000 / 8 =
  // 12500 bytes per second.
  w.findChild<QLineEdit*>("edtCustomSpeed")->setText("100");
  EXPECT_EQ(w.BitsPerSec(), 100000);
  EXPECT_EQ(w.StandaloneServer().MakeSendHook().bytesPerSecond, 12500u);
}

// Two answers read as a browser reads them (up to Content-Length, the connection kept
// open), each on a connection accepted at another speed: 24 KB at 64 kbps, and 100 KB
// at 256 kbps while the first is still under way. Each arrives piece by piece at its
// connection's rate from its first byte on, and the sent counter grows with what went
// out, never ahead of it.
TEST_F(WindowTest, TheSimulatedLinkDeliversEveryByteAtItsConnectionsRate) {
  fs::create_directories(dir_.path() + "wwwroot");
  const std::string small = test::writeIncompressiblePicture(dir_.path() + "wwwroot/a.gif", 24000);
  const std::string large = test::writeIncompressiblePicture(dir_.path() + "wwwroot/b.gif", 100000);
  TFormIWMain& w = makeWindow();
  startWindow();
  auto* list = w.findChild<QComboBox*>("cbSpeed");
  list->setCurrentText("64 kbps");  // 8000 bytes a second, pieces of 800

  // The latch lets the main thread change the speed only after the slow connection has received
  // its first byte.
  std::latch firstArrived(1);
  std::uint64_t countedAtFirst = 0;
  std::size_t receivedAtFirst = 0;
  auto slow = std::async(std::launch::async, [&] {
    return test::timedGet(port_, "/a.gif", [&](std::size_t received) {
      // The callback runs on every arrival; the guard keeps only the first arrival's byte count
      // and the server's sent total at that moment.
      if (receivedAtFirst != 0) return;
      receivedAtFirst = received;
      countedAtFirst = w.StandaloneServer().GetTotalBytes();
      firstArrived.count_down();
    });
  });
  // The first byte shows that the server has accepted the connection at 64 kbps.
  firstArrived.wait();
  // Only connections accepted from now on get 32000 bytes a second; the test expects the slow one
  // to keep 8000.
  list->setCurrentText("256 kbps");  // 32000 bytes a second, pieces of 3200
  const test::TimedReply b = test::timedGet(port_, "/b.gif");
  const test::TimedReply a = slow.get();

  EXPECT_EQ(a.reply.body, small);
  test::expectCarriedAtRate(a, 8000, 800);
  EXPECT_EQ(b.reply.body, large);
  test::expectCarriedAtRate(b, 32000, 3200);
  // Counted as it went out: at the first arrival at most the piece on its way as well.
  EXPECT_LE(countedAtFirst, receivedAtFirst + 800);
  // (The last piece is counted once its send returns, which may be a moment after the
  // reader has it.)
  const std::uint64_t all = a.headBytes + small.size() + b.headBytes + large.size();
  // The last piece may be counted a moment after the reader has it, so the test waits for the
  // total first. The equality check that follows then rules out any overcount.
  EXPECT_TRUE(test::pumpUntil([&] { return w.StandaloneServer().GetTotalBytes() >= all; }));
  EXPECT_EQ(w.StandaloneServer().GetTotalBytes(), all);
}

// In the first case SpeedLimit matches a list entry and selects it. In the second, 100000 is not
// in the list, so "Custom..." is chosen with 100 kbps in the field.
TEST_F(WindowTest, ReadsItsSettingsFileAndSavesWhatItShows) {
  const struct {
    const char* speedLimit;
    const char* entry;
    const char* custom;
    int bits;
  } cases[] = {{"64000", "64 kbps", "", 64000}, {"100000", "Custom...", "100", 100000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speedLimit);
    test::writeFile(settingsPath(),
                    std::string("[Main]\r\nParameters=a=1\r\nDebugInfo=1\r\nSSL=1\r\n"
                                "Browser=3\r\nRunInTray=0\r\n[HTTP]\r\nSpeedLimit=") +
                        c.speedLimit + "\r\n");
    TFormIWMain& w = makeWindow();
    EXPECT_EQ(w.findChild<QComboBox*>("cbSpeed")->currentText(), c.entry);
    // An empty custom value means that case does not check the field.
    if (*c.custom != '\0') {
      EXPECT_EQ(w.findChild<QLineEdit*>("edtCustomSpeed")->text(), c.custom);
    }
    EXPECT_EQ(w.BitsPerSec(), c.bits);
    EXPECT_EQ(w.findChild<QLineEdit*>("edtParams")->text(), "a=1");
    EXPECT_TRUE(w.Action("actnDebug")->isChecked());
    EXPECT_TRUE(w.Action("actnUseSSL")->isChecked());
    // Browser=3 maps to FireFox because it is the fourth browser action, counting from 0 at
    // Default.
    EXPECT_TRUE(w.Action("actnFireFox")->isChecked());  // 3 in the browser order
    EXPECT_FALSE(w.Action("actnRunTray")->isChecked());
    EXPECT_EQ(w.findChild<QSystemTrayIcon*>("trayIcon"), nullptr);
    EXPECT_EQ(w.StandaloneServer().StartURL(false),
              "https://127.0.0.1:0/$/start?a=1");  // Use SSL without a TLS port
  }
  // Save Settings writes what the window holds now.
  TFormIWMain& w = *window_;
  // Index 1 is "32 kbps", so the saved SpeedLimit is 32000. Triggering Debug turns off the
  // DebugInfo that the file turned on.
  w.findChild<QComboBox*>("cbSpeed")->setCurrentIndex(1);
  w.findChild<QLineEdit*>("edtParams")->setText("b=2");
  w.Action("actnDebug")->trigger();
  w.Action("actnSaveSettings")->trigger();
  const WindowSettings saved = WindowSettings::read(settingsPath());
  EXPECT_EQ(saved.SpeedLimit, 32000);
  EXPECT_EQ(saved.Parameters, "b=2");
  EXPECT_FALSE(saved.DebugInfo);
  EXPECT_TRUE(saved.SSL);
  EXPECT_EQ(saved.Browser, 3);
}

TEST_F(WindowTest, IsBuiltWithEveryCaptionHintAndShortcut) {
  TFormIWMain& w = makeWindow();
  EXPECT_EQ(w.windowTitle(), "ORV Web Server Application");
  EXPECT_EQ(w.size(), QSize(458, 310));
  const struct {
    const char* name;
    const char* caption;
    const char* hint;
    const char* shortcut;
  } actions[] = {
      {"actnExecute", "Execute", "Execute", "F9"},
      {"actnCopyLink", "Copy Start URL", "Copy Start URL", ""},
      {"actnResetSessions", "Reset Sessions", "Reset Sessions", ""},
      {"actnShutdown", "Shutdown", "Shutdown", ""},
      {"actnResetBytes", "Reset Sent data", "Reset Sent Data", ""},
      {"actnDebug", "Debug Log", "Debug Log", ""},
      {"actnRunMinimized", "Run Minimized", "Run Minimized", ""},
      {"actnRunTray", "Run in Tray icon", "Run in Tray icon", ""},
      {"actnBrowserDefault", "Default", "Default Browser", ""},
      {"actnIE", "Internet Explorer", "Internet Explorer", "Ctrl+I"},
      {"actnFireFox", "FireFox", "FireFox", "Ctrl+F"},
      {"actnChrome", "Google Chrome", "Google Chrome", "Ctrl+C"},
      {"actnSafari", "Safari", "Safari", "Ctrl+S"},
      {"actnOpera", "Opera", "Opera", "Ctrl+P"},
      {"actnUseSSL", "Use SSL", "Use SSL", ""},
      {"actnSmallIcons", "Small Icons", "Small Icons", ""},
      {"actnLargeIcons", "Large Icons", "Large Icons", ""},
      {"actnSaveSettings", "Save Settings", "Seve current settings to a .iwb file", ""},
      {"actionStartRecording", "Start", "Start", ""},
      {"actionStopRecording", "Stop", "Stop", ""},
      {"actionSaveRecording", "Save", "Save", ""},
  };
  // Caption, tool tip and shortcut are checked for each action. An action without a shortcut must
  // give an empty string.
  for (const auto& a : actions) {
    SCOPED_TRACE(a.name);
    const QAction* action = w.Action(a.name);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), a.caption);
    EXPECT_EQ(action->toolTip(), a.hint);
    EXPECT_EQ(action->shortcut().toString(), a.shortcut);
  }
  // Never found on Linux; no recorder in this program.
  for (const char* name : {"actnIE", "actnSafari", "actionStartRecording", "actionStopRecording",
                           "actionSaveRecording"})
    EXPECT_FALSE(w.Action(name)->isEnabled()) << name;

  // The four top-level entries are checked in order, then each submenu. Separators count as
  // entries, which is what the indices below rely on.
  const QList<QAction*> menus = w.findChild<QMenuBar*>("menuMain")->actions();
  ASSERT_EQ(texts(menus),
            (std::vector<std::string>{"File", "Settings", "Tools", "Script Recorder"}));
  EXPECT_EQ(texts(menus[0]->menu()->actions()),
            (std::vector<std::string>{"Execute", "-", "Shutdown"}));
  const QList<QAction*> settings = menus[1]->menu()->actions();
  EXPECT_EQ(texts(settings),
            (std::vector<std::string>{"View", "-", "Debug Log", "Use SSL", "-", "Run Minimized",
                                      "Run in Tray icon", "-", "Browser", "-", "Save Settings"}));
  EXPECT_EQ(texts(settings[0]->menu()->actions()),
            (std::vector<std::string>{"Small Icons", "Large Icons"}));
  // Index 8 is the Browser submenu once the separators are counted: View, -, Debug Log, Use SSL,
  // -, Run Minimized, Run in Tray icon, -, Browser.
  EXPECT_EQ(texts(settings[8]->menu()->actions()),
            (std::vector<std::string>{"Default", "-", "Internet Explorer", "FireFox",
                                      "Google Chrome", "Safari", "Opera"}));
  EXPECT_EQ(texts(menus[2]->menu()->actions()),
            (std::vector<std::string>{"Copy Start URL", "-", "Reset Sessions", "Reset Sent data"}));
  EXPECT_EQ(texts(menus[3]->menu()->actions()),
            (std::vector<std::string>{"Start", "Stop", "Save"}));
  EXPECT_EQ(texts(w.findChild<QMenu*>("popupMain")->actions()),
            (std::vector<std::string>{"", "-", "Restore", "Shutdown"}));

  // Separators are dropped, so only the order of the toolbar buttons is compared.
  std::vector<std::string> toolbar;
  for (const std::string& t : texts(w.findChild<QToolBar*>("tbarMain")->actions()))
    if (t != "-") toolbar.push_back(t);
  EXPECT_EQ(toolbar,
            (std::vector<std::string>{"Execute", "Internet Explorer", "FireFox", "Google Chrome",
                                      "Safari", "Opera", "Copy Start URL", "Reset Sessions",
                                      "Debug Log", "Use SSL", ""}));  // the last: the help button
  // Choosing small icons unchecks large icons and shrinks the toolbar icons to 16x16.
  w.Action("actnSmallIcons")->trigger();
  EXPECT_EQ(w.findChild<QToolBar*>("tbarMain")->iconSize(), QSize(16, 16));
  EXPECT_FALSE(w.Action("actnLargeIcons")->isChecked());

  auto* tabs = w.findChild<QTabWidget*>("pctrlMain");
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Server");
  EXPECT_EQ(tabs->tabText(1), "Log");
  EXPECT_EQ(labelText("lblSent"), "0 bytes");
  EXPECT_EQ(labelText("lblSessions"), "0");

  // Clicking the help button creates the label named "aboutBox", which is then looked up by name.
  w.findChild<QToolButton*>("btnHelp")->click();
  const QLabel* about = w.findChild<QLabel*>("aboutBox");
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->text().endsWith("Version 14.0.52")) << about->text().toStdString();
}

TEST_F(WindowTest, LogsTheStateOfItsListenersWhenItStarts) {
  // Free port.
  makeWindow();
  startWindow();
  // A clean start writes three lines to the window's log, the last being a rule. The log file must
  // not be created.
  EXPECT_EQ(
      logLines(),
      (std::vector<std::string>{
          "Application initialized and listening on (HTTP) port: " + std::to_string(port_),
          "HTTP Server is active on port: " + std::to_string(port_), "---------------------"}));
  EXPECT_TRUE(IWServerController()->GUIActive());
  EXPECT_FALSE(fs::exists(dir_.path() + "ORVWS.log"));
}

TEST_F(WindowTest, LogsAPortAssignedByTheSystem) {
  // Port 0 lets the system choose. The chosen port is read back from the HTTP instance, and a
  // warning line appears between the two port lines.
  settings_ = [](test::ProbeController& c) { c.SetPort(0); };
  makeWindow();
  startWindow();
  const int port = window_->StandaloneServer().HttpInstance()->Port();
  ASSERT_GT(port, 0);
  EXPECT_EQ(
      logLines(),
      (std::vector<std::string>{
          "Application initialized and listening on (HTTP) port: " + std::to_string(port),
          "Warning: Port has been assigned by system.",
          "HTTP Server is active on port: " + std::to_string(port), "---------------------"}));
}

TEST_F(WindowTest, LogsATakenPortAndPointsToTheLogFile) {
  // A loopback socket already listening on port_ makes the server's own listen fail. It is closed
  // only after startWindow has made its attempt.
  const int taker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port_));
  ASSERT_EQ(::bind(taker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(taker, 1), 0);
  makeWindow();
  startWindow();
  ::close(taker);
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "HTTP Server failed to open port: " + std::to_string(port_),
                            "  See application log file for details.", "---------------------"}));
  // The reason is in the log file, as the window's line says, with the port it names.
  const auto lines = test::readLines(dir_.path() + exePaths().appName + ".log");
  // The log-file line ends with the port and the system's reason, which ties it to the window's
  // "See application log file" line.
  const std::string reason = " Error: port " + std::to_string(port_) + ": Address already in use";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.ends_with(reason);
  })) << testing::PrintToString(lines);
  EXPECT_TRUE(IWServerController()->GUIActive());  // the window stays usable
}

// Lines logged with true appear only while Debug Log is on. "detail 1" was logged before that, so
// it is missing, and the empty line is dropped.
TEST_F(WindowTest, DetailedLinesShowOnlyWithDebugLog) {
  TFormIWMain& w = makeWindow();
  w.StandaloneServer().Log("plain");
  w.StandaloneServer().Log("detail 1", true);
  w.StandaloneServer().Log("");  // empty lines are skipped
  w.Action("actnDebug")->trigger();
  w.StandaloneServer().Log("detail 2", true);
  EXPECT_EQ(logLines(), (std::vector<std::string>{"plain", "detail 2"}));
}

// Browsers: a program on PATH that writes its arguments to a file plays the browser.
class BrowserLaunchTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    bin_ = dir_.path() + "bin/";
    fs::create_directories(bin_);
    // The old PATH is saved so TearDown can restore it. PATH then starts with bin_, so the fake
    // browsers are found before any real ones.
    oldPath_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
    ::unsetenv("BROWSER");
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    ::unsetenv("BROWSER");
    WindowTest::TearDown();
  }
  // A browser named `name` that records its arguments in <name>.args.
  void addBrowser(const std::string& name) {
    const std::string script = bin_ + name;
    // The script writes to a .tmp file and then renames it, so argsOf never reads a half-written
    // argument file.
    test::writeFile(script, "#!/bin/sh\necho \"$@\" > \"" + dir_.path() + name +
                                ".args.tmp\"\nmv \"" + dir_.path() + name + ".args.tmp\" \"" +
                                dir_.path() + name + ".args\"\n");
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string argsOf(const std::string& name) {
    const std::string file = dir_.path() + name + ".args";
    // The browser starts as a separate process, so the file is awaited for a bounded time before
    // it is read.
    test::pumpUntil([&] { return fs::exists(file); });
    std::string text = test::readFile(file);
    // echo ends its output with a newline, which is removed so the text compares equal to the bare
    // URL.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  std::string bin_, oldPath_;
};

TEST_F(BrowserLaunchTest, OpensTheStartUrlInTheChosenBrowser) {
  addBrowser("xdg-open");
  addBrowser("firefox");
  addBrowser("chromium");
  TFormIWMain& w = makeWindow();
  startWindow();
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/$/start";
  // An action is enabled only when its program is on PATH. Chromium enables the Chrome action, and
  // Opera has no script, so it stays disabled.
  EXPECT_TRUE(w.Action("actnFireFox")->isEnabled());
  EXPECT_TRUE(w.Action("actnChrome")->isEnabled());  // chromium stands in for it
  EXPECT_FALSE(w.Action("actnOpera")->isEnabled());
  w.Action("actnExecute")->trigger();  // the default browser
  EXPECT_EQ(argsOf("xdg-open"), url);
  w.findChild<QLineEdit*>("edtParams")->setText("p=1");
  // Triggering a browser action both selects and launches it, so the next Execute launches the
  // same browser.
  w.Action("actnFireFox")->trigger();  // selects and launches
  EXPECT_EQ(argsOf("firefox"), url + "?p=1");
  EXPECT_TRUE(w.Action("actnFireFox")->isChecked());
  fs::remove(dir_.path() + "firefox.args");
  w.Action("actnExecute")->trigger();
  EXPECT_EQ(argsOf("firefox"), url + "?p=1");
  // $BROWSER takes the place of the desktop's handler.
  addBrowser("mybrowser");
  ::setenv("BROWSER", "mybrowser:other", 1);
  // With $BROWSER set to "mybrowser:other", the default browser becomes the first entry of that
  // list.
  w.Action("actnBrowserDefault")->trigger();
  w.Action("actnExecute")->trigger();
  EXPECT_EQ(argsOf("mybrowser"), url + "?p=1");
}

TEST_F(BrowserLaunchTest, ShowsAnErrorWhenTheBrowserCannotBeStarted) {
  ::setenv("BROWSER", (dir_.path() + "missing-browser").c_str(), 1);
  // "-LaunchBrowser" makes the start open the browser. A missing program is reported in the
  // message box named "errorBox", ending with the system's reason.
  TFormIWMain& w = makeWindow({"-LaunchBrowser"});
  startWindow();
  const auto* box = w.findChild<QMessageBox*>("errorBox");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(std::regex_match(box->text().toStdString(),
                               std::regex("Error while launching browser: .*missing-browser: "
                                          "No such file or directory\\.")))
      << box->text().toStdString();
}

}  // namespace
}  // namespace orv
