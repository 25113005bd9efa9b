// The real program with "-GUI" on a virtual X display: the staged demo beside a copy of
// ORVWS, its window found by its caption, the demo served, the speed limit of its
// ".iwb" file held, and Shutdown chosen from the File menu (by the mouse and keyboard
// of the X server) ending it with status 0 and no cache directory left.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/framework/server/HttpTestClient.h"
#include "tests/framework/server/ServerTestSupport.h"
#include "tests/host/WindowTestSupport.h"

extern char** environ;

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The output of a shell command (bounded by the `timeout` inside it).
std::string outputOf(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Waits (bounded) for the child's end; its exit status, or -1 when it is still running.
int waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(20ms);
  }
}

class OrvwsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bin = std::string(ORV_BINARY_DIR) + "/bin/";
    const std::string pump = std::string(ORV_SOURCE_DIR) + "/examples/pump/";
    fs::copy_file(bin + "ORVWS", dir_.path() + "ORVWS");
    fs::copy_file(bin + "ORVWS-window.so", dir_.path() + "ORVWS-window.so");
    fs::copy_file(bin + "orv_solver", dir_.path() + "PUMP.EXE");
    for (const char* f : {"PUMP.DLY", "PUMP.EQN", "NOTES.TXT"})
      fs::copy_file(pump + f, dir_.path() + f);
    fs::create_directories(dir_.path() + "IMGS");
    fs::create_directories(dir_.path() + "DATA");
    for (const auto& e : fs::directory_iterator(pump + "IMGS"))
      fs::copy_file(e.path(), dir_.path() + "IMGS/" + e.path().filename().string());
    fs::create_directories(tmp());
    port_ = test::freeLoopbackPort();
    test::writeFile(dir_.path() + "port.ini", "[PORTS]\r\nPort=" + std::to_string(port_) + "\r\n");
  }
  void TearDown() override {
    if (pid_ > 0 && waitForExit(pid_, 0ms) < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void start(const std::vector<std::string>& params) {
    std::vector<std::string> args{dir_.path() + "ORVWS"};
    args.insert(args.end(), params.begin(), params.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A desktop session's runtime folder, which the toolkit would otherwise make in TMPDIR.
    const std::string runtime = dir_.path() + "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    std::vector<std::string> env{"TMPDIR=" + tmp(), "XDG_RUNTIME_DIR=" + runtime};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (!entry.starts_with("TMPDIR=") && !entry.starts_with("QT_QPA_PLATFORM=") &&
          !entry.starts_with("XDG_RUNTIME_DIR="))
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  std::string tmp() const { return dir_.path() + "tmp/"; }
  // The X window that carries the program's caption (empty when none shows in 60 s).
  static std::string findWindow() {
    return outputOf(
        "timeout 60 xdotool search --sync --onlyvisible --name '^ORV Web Server Application$' "
        "2>/dev/null | head -n 1");
  }

  test::XvfbDisplay display_;
  test::TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST_F(OrvwsWindowTest, ShowsItsWindowServesTheDemoAtItsSpeedAndShutsDownCleanly) {
  test::writeFile(dir_.path() + "ORVWS.iwb", "[HTTP]\r\nSpeedLimit=64000\r\n");
  fs::create_directories(dir_.path() + "wwwroot");
  const std::string picture = test::writeIncompressiblePicture(dir_.path() + "wwwroot/pic.gif");
  start({"-GUI"});

  // The window, found by its caption.
  const std::string window = findWindow();
  ASSERT_FALSE(window.empty()) << "no window with the caption";

  // The demo: the start sequence ends on the calculator's title screen.
  test::TestBrowser visitor(port_);
  const test::HttpReply page = visitor.startSession();
  EXPECT_EQ(page.code, 200);
  EXPECT_NE(page.body.find("Centrifugal pump in a pipe system"), std::string::npos);

  // SpeedLimit=64000 from the settings file: 8000 bytes per second, read as a browser
  // reads (up to Content-Length).
  const test::TimedReply pic = test::timedGet(port_, "/pic.gif");
  EXPECT_EQ(pic.reply.body, picture);
  test::expectCarriedAtRate(pic, 8000, 800);

  const std::string cacheDir = [&] {
    for (const auto& e : fs::directory_iterator(tmp())) return e.path().string();
    return std::string();
  }();
  EXPECT_FALSE(cacheDir.empty());

  // File, then Shutdown (the last entry), as an operator would choose it. The menu may
  // open late on a loaded machine: try again a few times.
  int status = -1;
  for (int attempt = 0; attempt < 5 && status < 0; ++attempt) {
    outputOf("timeout 20 xdotool mousemove --window " + window +
             " 20 12 click 1 sleep 1 key Up Return 2>/dev/null");
    status = waitForExit(pid_, 10s);
  }
  pid_ = -1;
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::is_empty(tmp())) << "the cache directory stayed";
  const std::string log = dir_.path() + "ORVWS.log";
  // (The transport may warn about the descriptor limit; no error may be there.)
  EXPECT_FALSE(fs::exists(log) && test::readFile(log).find("Error: ") != std::string::npos)
      << test::readFile(log);
}

TEST_F(OrvwsWindowTest, SigtermClosesTheWindowLikeShutdown) {
  start({"/gui"});
  const std::string window = findWindow();
  ASSERT_FALSE(window.empty());
  test::TestBrowser visitor(port_);
  EXPECT_EQ(visitor.startSession().code, 200);
  EXPECT_FALSE(fs::is_empty(tmp()));
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(waitForExit(pid_, 30s), 0);
  pid_ = -1;
  EXPECT_TRUE(fs::is_empty(tmp())) << "the cache directory stayed";
}

}  // namespace
}  // namespace orv
