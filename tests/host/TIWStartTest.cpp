/*
 * Checks how TIWStart reads its command line, chooses between service mode and the window, and
 * reports start-up failures. The `-GUI` or `/GUI` switch (or `true` as the first constructor
 * argument) sets mShowUI. Run then drives either the registered service init or the registered
 * window factory. Any failure is written to the application log file as one dated "Error:" line
 * instead of escaping Run. The StartTest fixture points the application path at a temporary
 * folder. It clears every global slot before and after each test, so registrations made by one
 * test cannot reach another.
 */
#include "host/TIWStart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>

#include "framework/server/IWInit.h"
#include "host/CommandLine.h"
#include "platform/ExePaths.h"
#include "tests/framework/server/ServerTestSupport.h"

namespace orv {
namespace {

using test::ProbeController;

// Each case is checked three ways: the parser itself, TIWStart with `false` (mShowUI must follow
// the switch), and TIWStart with `true` (mShowUI must be set whatever the parameters).
TEST(CommandLineTest, FindsTheGuiSwitchInAnyCaseWithEitherPrefix) {
  struct Case {
    std::vector<std::string> params;
    bool want;
  };
  const Case cases[] = {
      {{"-GUI"}, true},          {{"/GUI"}, true},          {{"-gui"}, true},
      {{"/gui"}, true},          {{"-Gui"}, true},          {{"/gUI"}, true},
      {{"x", "-GUI", "y"}, true}, {{}, false},              {{"GUI"}, false},
      {{"--GUI"}, false},        {{"-GUIX"}, false},        {{"-GU"}, false},
      {{"/ GUI"}, false},        {{"\\GUI"}, false},        {{"-"}, false},
      {{"-SERVE"}, false},       {{""}, false},             {{"-G\xC3\x9C" "I"}, false},
  };
  for (const Case& k : cases) {
    std::string name;
    // Brackets make empty and blank parameters visible in the trace, e.g. {"x","-GUI","y"} prints
    // "[x][-GUI][y]" and {""} prints "[]".
    for (const auto& p : k.params) name += "[" + p + "]";
    SCOPED_TRACE(name);
    EXPECT_EQ(findCmdLineSwitch(k.params, "GUI"), k.want);
    EXPECT_EQ(TIWStart(false, k.params).mShowUI, k.want);
    EXPECT_TRUE(TIWStart(true, k.params).mShowUI);
  }
}

// The cases fix the rules: one `-` or `/` prefix, a name matched in any case, the value after the
// first "=", and the last occurrence winning. A bare switch gives nullopt, which differs from
// "-Batch=", which gives an empty string.
TEST(CommandLineTest, ReadsTheValueOfANamedSwitch) {
  struct Case {
    std::vector<std::string> params;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{"-BATCH=cases.csv"}, "cases.csv"},
      {{"/batch=a b.csv"}, "a b.csv"},
      {{"-Batch="}, ""},
      {{"-BATCH=x=y"}, "x=y"},                          // only the first "=" separates
      {{"-BATCH=one", "-BATCH=two"}, "two"},            // the last one wins
      {{"-BATCH"}, std::nullopt},                       // a switch without a value
      {{"-BATCHES=x"}, std::nullopt},
      {{"BATCH=x"}, std::nullopt},
      {{"--BATCH=x"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& k : cases) {
    std::string name;
    for (const auto& p : k.params) name += "[" + p + "]";
    SCOPED_TRACE(name);
    EXPECT_EQ(cmdLineSwitchValue(k.params, "BATCH"), k.want);
  }
}

TEST(CommandLineTest, ReadsTheProcessParameters) {
  // The test runner starts this program with its own options; none is the program name.
  const auto params = processParams();
  // processParams must leave out the executable itself; if it were included, one entry would end
  // with the test binary's name.
  for (const auto& p : params) EXPECT_FALSE(p.ends_with("test_host")) << p;
}

// A window that records what start-up asks of it.
class RecordingWindow : public ServerWindow {
 public:
  // events is held by reference, so the fixture's vector must outlive every window the factory
  // makes. An empty startError lets Start succeed.
  RecordingWindow(std::vector<std::string>& events, std::string startError)
      : events_(events), startError_(std::move(startError)) {}
  void Start() override {
    events_.push_back("start");
    // A non-empty error makes Start throw, so a test can watch how start-up handles a window that
    // cannot start.
    if (!startError_.empty()) throw std::runtime_error(startError_);
  }
  void Log(const std::string& text) override { events_.push_back("log " + text); }
  void RunMessageLoop() override { events_.push_back("loop"); }

 private:
  std::vector<std::string>& events_;
  std::string startError_;
};

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is set before anything reads exePaths, so port.ini, the log file and the cache
    // folder all land in the temporary folder.
    setAppPathForTesting(appDir_.path());
    resetSlots();
  }
  void TearDown() override {
    // Finalizing first drops any controller a test started, so the next test begins with
    // IWServerController() null.
    FinalizeFramework();
    resetSlots();
  }
  static void resetSlots() {
    SetAppInit(nullptr);
    TIWServerControllerBase::SetServerControllerClass(nullptr);
    TIWStart::SetServiceInit(nullptr);
    TIWStart::SetWindowFactory(nullptr);
    ProbeController::storedSettings = nullptr;
  }
  // The framework initialised and a controller class registered.
  static void initialize() {
    InitializeFramework();
    TIWServerControllerBase::SetServerControllerClass<ProbeController>();
  }
  // A quiet, successful start must leave this file absent; several tests assert exactly that.
  std::string logFile() const { return appDir_.path() + exePaths().appName + ".log"; }
  std::vector<std::string> logLines() const { return test::readLines(logFile()); }
  void installWindow(std::string startError = {}) {
    // The lambda copies startError, and each window it makes appends "create" before that window's
    // own events.
    TIWStart::SetWindowFactory([this, startError] {
      events_.push_back("create");
      return std::make_unique<RecordingWindow>(events_, startError);
    });
  }

  test::TempDir appDir_;
  std::vector<std::string> events_;
};

// One "date time Error: message" line, CR LF.
void expectOneErrorLine(const std::string& file, const std::string& message) {
  const std::string text = test::readFile(file);
  // regex_match covers the whole file, so the file must hold exactly one line ending in CR LF. A
  // second line, or a bare LF, fails the assertion.
  const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} Error: (.*)\r\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, line)) << text;
  EXPECT_EQ(m[1].str(), message);
}

TEST_F(StartTest, LogsEachStartUpFailureAsOneErrorLine) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string want;
  };
  const Case cases[] = {
      {"framework not initialised", [] {}, "Application is not initialized."},
      {"no controller class", [] { InitializeFramework(); }, "No server controller is defined."},
      {"controller construction fails",
       [] {
         initialize();
         // The controller rejects this session timeout while it is being built, and the rejection
         // message becomes the logged line.
         ProbeController::storedSettings = [](ProbeController& c) { c.SetSessionTimeout(70000); };
       },
       "Invalid session timeout value."},
      {"service mode fails",
       [] {
         initialize();
         TIWStart::SetServiceInit(
             [](const std::string&, const std::string&, const std::string&, int&) -> bool {
               // The exception's text is logged unchanged, which is what the case's expected
               // message checks.
               throw std::runtime_error("service failed");
             });
       },
       "service failed"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Slots and the log file are reset per case, because expectOneErrorLine requires the file to
    // hold only this case's line.
    resetSlots();
    std::filesystem::remove(logFile());
    k.arrange();
    TIWStart(false, {}).Run();  // never throws
    expectOneErrorLine(logFile(), k.want);
    FinalizeFramework();
  }
}

TEST_F(StartTest, ExecuteLogsTheSameWay) {
  TIWStart::Execute(false, {"-GUI"});
  expectOneErrorLine(logFile(), "Application is not initialized.");
}

TEST_F(StartTest, AFailingPortIniIsLogged) {
  initialize();
  // A port outside the accepted range in port.ini fails the start, and no controller is left
  // behind afterwards.
  test::writeFile(appDir_.path() + "port.ini", "[PORTS]\r\nPort=70000\r\n");
  TIWStart(false, {}).Run();
  expectOneErrorLine(logFile(), "Invalid port value: 70000");
  EXPECT_EQ(IWServerController(), nullptr);
}

TEST_F(StartTest, StartsQuietlyAndKeepsTheControllerUntilFinalization) {
  initialize();
  TIWStart(false, {}).Run();
  EXPECT_FALSE(std::filesystem::exists(logFile()));
  ASSERT_NE(IWServerController(), nullptr);
  const std::string cacheDir = IWServerController()->CacheDir();
  EXPECT_TRUE(std::filesystem::is_directory(cacheDir));
  FinalizeFramework();
  EXPECT_EQ(IWServerController(), nullptr);
  // Finalization deletes the controller's cache folder as well as the controller.
  EXPECT_FALSE(std::filesystem::exists(cacheDir));
}

TEST_F(StartTest, WithoutTheSwitchRunsServiceModeAndNeverTheWindow) {
  for (const bool serviceResult : {true, false}) {
    SCOPED_TRACE(serviceResult);
    resetSlots();
    initialize();
    ProbeController::storedSettings = [](ProbeController& c) {
      c.SetAppName("ORVWS_8001");
      c.SetDescription("The description");
    };
    std::vector<std::string> calls;
    // The app and service arguments both receive the controller's AppName, and the description
    // comes from SetDescription.
    TIWStart::SetServiceInit([&](const std::string& app, const std::string& service,
                                 const std::string& description, int& exitStatus) {
      calls.push_back(app + "|" + service + "|" + description);
      // The status is returned through the reference, and Run returns it as its own result.
      exitStatus = serviceResult ? 0 : 1;  // a process started by hand ends with 1
      return serviceResult;
    });
    installWindow();
    events_.clear();
    // "-INSTALL" is passed without "-GUI", so service mode runs. When the service init returns
    // false, mShowUI becomes true, yet the window factory is still never called.
    TIWStart start(false, {"-INSTALL"});
    EXPECT_EQ(start.Run(), serviceResult ? 0 : 1);
    EXPECT_EQ(calls, std::vector<std::string>{"ORVWS_8001|ORVWS_8001|The description"});
    EXPECT_EQ(start.mShowUI, !serviceResult);
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(std::filesystem::exists(logFile()));
    FinalizeFramework();
  }
}

TEST_F(StartTest, WithTheSwitchRunsTheWindowWithoutServiceMode) {
  initialize();
  bool serviceCalled = false;
  TIWStart::SetServiceInit([&](const std::string&, const std::string&, const std::string&, int&) {
    serviceCalled = true;
    return true;
  });
  installWindow();
  TIWStart(false, {"/gui"}).Run();
  EXPECT_FALSE(serviceCalled);
  // The window is made, started, and then its loop runs, in that order.
  EXPECT_EQ(events_, (std::vector<std::string>{"create", "start", "loop"}));
  EXPECT_FALSE(std::filesystem::exists(logFile()));
}

TEST_F(StartTest, AFailedWindowStartIsLoggedTwiceAndTheWindowStays) {
  initialize();
  installWindow("Could not bind socket. Address and port are already in use.");
  // The failure appears both in the window's log as "Error: ..." and in the log file. The message
  // loop still runs, so the window stays open.
  TIWStart(true, {}).Run();
  EXPECT_EQ(events_, (std::vector<std::string>{
                         "create", "start",
                         "log Error: Could not bind socket. Address and port are already in use.",
                         "loop"}));
  expectOneErrorLine(logFile(), "Could not bind socket. Address and port are already in use.");
}

TEST_F(StartTest, AWindowThatCannotBeMadeIsLogged) {
  initialize();
  TIWStart::SetWindowFactory([]() -> std::unique_ptr<ServerWindow> {
    throw std::runtime_error("no display");
  });
  TIWStart(false, {"-GUI"}).Run();
  expectOneErrorLine(logFile(), "no display");
}

TEST_F(StartTest, AnAppInitThatBuildsNoControllerIsAnError) {
  // An app init that registers no controller class fails with the same message as having no app
  // init at all.
  SetAppInit([] {});
  TIWStart(false, {}).Run();
  expectOneErrorLine(logFile(), "No server controller is defined.");
}

}  // namespace
}  // namespace orv
