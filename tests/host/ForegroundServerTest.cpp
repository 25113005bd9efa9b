// The foreground server ("-SERVE"): start-up through TIWStart opens the listeners,
// requests reach the framework through the installed hook, SIGTERM or SIGINT stop it
// (every session freed, page destroy handlers run), and a server that cannot start
// ends with an "Error: " line and exit status 1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/WDiagramU.h"
#include "framework/controls/TIWAppForm.h"
#include "framework/server/IWInit.h"
#include "framework/server/SessionForm.h"
#include "framework/server/TIWSessions.h"
#include "host/ForegroundServer.h"
#include "host/TIWStart.h"
#include "tests/host/HostTestSupport.h"
#include "platform/ExePaths.h"
#include "tests/app/PageTestSupport.h"
#include "tests/framework/server/HttpTestClient.h"
#include "tests/framework/server/ServerTestSupport.h"
#include "tests/host/ProgramCopy.h"
#include "transport/HttpHook.h"
#include "transport/THttpReply.h"

namespace orv {
namespace {

// A page that renders a fixed document and counts its destruction.
class CountingPage : public TIWAppForm, public SessionForm {
 public:
  explicit CountingPage(std::atomic<int>& destroyed) {
    OnDestroy = [&destroyed](TIWAppForm&) { ++destroyed; };
  }
  void ExecuteForm(TIWApplication&, const std::vector<std::string>&) override {}
  void GenerateForm(TIWApplication&, THttpReply& reply) override {
    reply.SendRenderStream("<html><body>served</body></html>");
  }
  void AddToInitProc(const std::string&) override {}
};

// Waits until the server answers "/$/ping" (or the process it runs in gives up).
bool waitForPong(int port, std::future<int>& running) {
  for (;;) {
    if (running.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return false;
    try {
      test::HttpRequestSpec spec;
      spec.target = "/$/ping";
      if (test::httpRequest(port, spec).body == "Pong") return true;
    } catch (const std::exception&) {
      // Not listening yet.
    }
    std::this_thread::yield();
  }
}

class ForegroundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppPathForTesting(dir_.path());
    port_ = test::freePort();
    test::ProbeController::storedSettings = [this](test::ProbeController& c) {
      c.SetAppName("ORVWS_8001");
      c.SetBoundIP("127.0.0.1");
      c.SetPort(port_);
    };
    TIWServerControllerBase::SetServerControllerClass<test::ProbeController>();
    InitializeFramework();
    SetMainFormClass(
        [this](TIWApplication&) { return std::make_unique<CountingPage>(destroyed_); });
  }
  void TearDown() override {
    FinalizeFramework();
    setHttpHook({});
    SetMainFormClass({});
    TIWServerControllerBase::SetServerControllerClass(nullptr);
    test::ProbeController::storedSettings = nullptr;
  }

  test::TempDir dir_;
  int port_ = 0;
  std::atomic<int> destroyed_{0};
};

TEST_F(ForegroundServerTest, SwitchIsServeWithDashOrSlashInAnyCase) {
  for (const char* p : {"-SERVE", "/serve", "-Serve"}) EXPECT_TRUE(HasServeSwitch({p})) << p;
  for (const char* p : {"SERVE", "-SERVER", "--serve", "-GUI", ""}) EXPECT_FALSE(HasServeSwitch({p})) << p;
}

TEST_F(ForegroundServerTest, ServesUntilSigtermThenFreesEverySession) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    std::future<int> running =
        std::async(std::launch::async, [] { return TIWStart(false, {"-SERVE"}).Run(); });
    ASSERT_TRUE(waitForPong(port_, running));
    test::TestBrowser visitor(port_);
    const test::HttpReply page = visitor.startSession();
    EXPECT_EQ(page.code, 200);
    EXPECT_EQ(page.body, "<html><body>served</body></html>");
    EXPECT_EQ(TIWSessions::Instance().GetCount(), 1u);
    const std::string cacheDir = IWServerController()->CacheDir();
    ::kill(::getpid(), signal);
    EXPECT_EQ(running.get(), 0);
    EXPECT_EQ(TIWSessions::Instance().GetCount(), 0u);
    EXPECT_EQ(destroyed_.exchange(0), 1);
    FinalizeFramework();  // what the program's entry does next
    EXPECT_FALSE(std::filesystem::exists(cacheDir));
    const std::string log = dir_.path() + exePaths().appName + ".log";
    EXPECT_FALSE(std::filesystem::exists(log) &&
                 test::readFile(log).find("Error: ") != std::string::npos);
  }
}

TEST_F(ForegroundServerTest, SigtermDuringALongSolveStopsWithinFiveSecondsAndEndsTheSolver) {
  // A calculation whose solver notes its process id (its process group's) and sleeps
  // in a child of its own, as a solver that starts helpers would.
  test::ServerDir calc;
  calc.writeLines("CALC.DLY", test::layoutWith({test::tabbed(
                                  {"CALCBUTTON", "Solve", "10", "400", "75", "25"})}));
  calc.writeBytes("CALC.EXE", "#!/bin/sh\necho $$ > solver.pid.part\n"
                              "mv solver.pid.part solver.pid\nsleep 60\n");
  ::chmod((calc.path() + "CALC.EXE").c_str(), 0755);
  const std::string mainDir = calc.path();
  SetMainFormClass([this, mainDir](TIWApplication&) {
    return std::make_unique<TORVServerForm>(ServerFormSettings{mainDir, port_});
  });

  std::future<int> running =
      std::async(std::launch::async, [] { return TIWStart(false, {"-SERVE"}).Run(); });
  ASSERT_TRUE(waitForPong(port_, running));
  test::TestBrowser visitor(port_);
  ASSERT_EQ(visitor.startSession().code, 200);
  const std::string cookie = visitor.cookies.begin()->second;
  const std::string form = "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_SessionID_=" +
                           cookie.substr(0, cookie.find('_')) + "&IW_ActionParam=";
  ASSERT_EQ(visitor.post("/$/", form + "&IW_Action=IWCONTINUEB&IW_TrackID_=2").code, 200);
  std::thread solve([&] {
    try {
      visitor.post("/$/", form + "&IW_Action=SOLVEBUTTON&IW_TrackID_=3");
    } catch (const std::exception&) {
      // The stop may close the connection before an answer.
    }
  });

  // The solver runs once its process id is written (bounded look).
  const std::string pidFile = mainDir + "solver.pid";
  const auto started = std::chrono::steady_clock::now();
  while (!std::filesystem::exists(pidFile) &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(std::filesystem::exists(pidFile));
  const pid_t group = static_cast<pid_t>(std::stol(test::readFile(pidFile)));
  ASSERT_GT(test::liveProcessesInGroup(group), 0);

  const auto stopAt = std::chrono::steady_clock::now();
  ::kill(::getpid(), SIGTERM);
  ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the server did not stop within 5 s";
  EXPECT_EQ(running.get(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(5));
  solve.join();
  // SIGKILL reaches the group at once but a process ends when the kernel next runs it:
  // a helper of the solver may still be on its way out (bounded look).
  const auto killed = std::chrono::steady_clock::now();
  while (test::liveProcessesInGroup(group) != 0 &&
         std::chrono::steady_clock::now() - killed < std::chrono::seconds(3))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::liveProcessesInGroup(group), 0) << "a solver process outlived the stop";
  const std::string log = test::readFile(dir_.path() + exePaths().appName + ".log");
  EXPECT_NE(log.find("Server stop: ended the process group of " + mainDir + "CALC.EXE"),
            std::string::npos);
}

TEST_F(ForegroundServerTest, PortInUseEndsWithAnErrorLineAndStatusOne) {
  const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port_));
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);
  // A MaxConnections that any descriptor limit allows, so the error is the only line.
  test::writeFile(dir_.path() + "port.ini", test::portIni(port_));
  EXPECT_EQ(TIWStart(false, {"-SERVE"}).Run(), 1);
  ::close(blocker);
  const std::vector<std::string> lines = test::readLines(dir_.path() + exePaths().appName + ".log");
  ASSERT_EQ(lines.size(), 1u);
  // The line names the port that could not open.
  EXPECT_TRUE(
      lines[0].ends_with(" Error: port " + std::to_string(port_) + ": Address already in use"))
      << lines[0];
}

TEST_F(ForegroundServerTest, AFailedStartEndsWithStatusOneOnlyWhereSomeoneWatches) {
  // A failed start ends with status 1 where someone watches it: the user of "-SERVE",
  // and systemd, which names every service it starts with INVOCATION_ID.
  const struct {
    std::vector<std::string> params;
    const char* invocationId;  // nullptr: unset
    int status;
  } cases[] = {
      {{}, nullptr, 0},  // no controller class: logged, status 0
      {{"-SERVE"}, nullptr, 1},
      {{}, "0123456789abcdef", 1},
      {{"-GUI"}, "0123456789abcdef", 0},
  };
  const char* inherited = std::getenv("INVOCATION_ID");
  const std::string saved = inherited != nullptr ? inherited : "";
  TIWServerControllerBase::SetServerControllerClass(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.params.size()) + (c.invocationId ? " under systemd" : ""));
    if (c.invocationId != nullptr) ::setenv("INVOCATION_ID", c.invocationId, 1);
    else ::unsetenv("INVOCATION_ID");
    EXPECT_EQ(TIWStart(false, c.params).Run(), c.status);
  }
  if (inherited != nullptr) ::setenv("INVOCATION_ID", saved.c_str(), 1);
  else ::unsetenv("INVOCATION_ID");
}

}  // namespace
}  // namespace orv
