// Service mode through the real program: a copy of ORVWS installs and removes its
// systemd unit (in a folder named by ORVWS_UNIT_DIR), runs as the service when started
// the way systemd starts one (INVOCATION_ID, NOTIFY_SOCKET on a datagram socket this
// test reads), and refuses to run when started by hand.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "host/Messages.h"
#include "tests/host/ProgramCopy.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The datagram socket systemd's NOTIFY_SOCKET names; each message is one datagram.
class NotifySocket {
 public:
  explicit NotifySocket(std::string path) : path_(std::move(path)) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path_.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
    std::copy(path_.begin(), path_.end(), addr.sun_path);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("bind of the notify socket failed");
  }
  ~NotifySocket() { ::close(fd_); }
  const std::string& path() const { return path_; }

  // The next message that contains `wanted`, within `bound`; every message read on the
  // way is kept in seen().
  std::optional<std::string> awaitMessage(const std::string& wanted,
                                          std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) continue;
      seen_.emplace_back(buf, static_cast<std::size_t>(n));
      if (seen_.back().find(wanted) != std::string::npos) return seen_.back();
    }
  }
  const std::vector<std::string>& seen() const { return seen_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::vector<std::string> seen_;
};

// Lines of the log file without their time stamps.
std::vector<std::string> logTexts(const std::string& file) {
  std::vector<std::string> texts;
  const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} (.*))");
  for (const std::string& line : test::readLines(file)) {
    std::smatch m;
    texts.push_back(std::regex_match(line, m, stamp) ? m[1].str() : "unstamped: " + line);
  }
  return texts;
}

std::string formatted(std::string_view format, const std::string& error) {
  std::string text(format);
  text.replace(text.find("%s"), 2, "ORVWS_8001");
  text.replace(text.find("%s"), 2, error);
  return text;
}

class ServiceUnitTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(units_); }

  // Runs the copy by hand with ORVWS_UNIT_DIR set; returns its exit status and keeps
  // what it wrote to standard error in stderr_.
  int run(const std::vector<std::string>& params) {
    const std::string errFile = copy_.dir() + "stderr-" + std::to_string(++runs_);
    const int status =
        copy_.run({.params = params, .env = {{"ORVWS_UNIT_DIR", units_}}, .stderrFile = errFile});
    stderr_ = test::readFile(errFile);
    return status;
  }
  std::string unitFile() const { return units_ + "ORVWS_8001.service"; }

  test::ProgramCopy copy_;
  const std::string units_ = copy_.dir() + "units/";
  std::string stderr_;
  int runs_ = 0;
};

// The account this test runs as: one the system's user database surely holds.
std::string ownAccount() {
  const passwd* me = ::getpwuid(::geteuid());
  return me != nullptr ? me->pw_name : "root";
}

TEST_F(ServiceUnitTest, InstallWritesTheUnitWithItsKeysAndValues) {
  const std::string dir = copy_.dir();
  const std::string account = ownAccount();
  const std::string common =
      "[Unit]\n"
      "Description=ORV Web Server Application  for port 8001\n"
      "\n[Service]\n"
      "Type=notify\n"
      "ExecStart=" +
      copy_.exe() +
      "\n"
      "WorkingDirectory=" +
      dir +
      "\n"
      "Restart=on-failure\n"
      "NoNewPrivileges=yes\n"
      "PrivateTmp=yes\n"
      "ProtectSystem=full\n"
      "ProtectHome=read-only\n"
      "ReadWritePaths=" +
      dir + "\n";
  const std::string install = "\n[Install]\nWantedBy=multi-user.target\n";
  const struct {
    std::vector<std::string> params;
    std::string unit;
  } cases[] = {
      {{"-INSTALL"}, common + install},
      {{"/install", "-USER=" + account}, common + "User=" + account + "\n" + install},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.back());
    ASSERT_EQ(run(c.params), 0) << stderr_;
    EXPECT_EQ(test::readFile(unitFile()), c.unit);
    EXPECT_EQ(fs::status(unitFile()).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read |
                                                        fs::perms::others_read);
    ASSERT_EQ(run({"-UNINSTALL", "-SILENT"}), 0) << stderr_;
  }
  EXPECT_TRUE(fs::is_empty(units_));  // no temporary file left behind
}

// Two servers of one host on two ports install side by side: the unit's name and its
// description follow the port of port.ini (8001 without one).
TEST_F(ServiceUnitTest, TheUnitIsNamedAfterThePortOfPortIni) {
  ASSERT_EQ(run({"-INSTALL"}), 0) << stderr_;
  test::writeFile(copy_.dir() + "port.ini", "[PORTS]\r\nPort=8002\r\n");
  ASSERT_EQ(run({"-INSTALL"}), 0) << stderr_;
  const std::string other = units_ + "ORVWS_8002.service";
  ASSERT_TRUE(fs::exists(other));
  EXPECT_NE(test::readFile(other).find("\nDescription=ORV Web Server Application  for port 8002\n"),
            std::string::npos);
  EXPECT_NE(test::readFile(unitFile()).find("for port 8001\n"), std::string::npos);
  ASSERT_EQ(run({"-UNINSTALL"}), 0) << stderr_;
  EXPECT_FALSE(fs::exists(other));
  EXPECT_TRUE(fs::exists(unitFile()));
}

TEST_F(ServiceUnitTest, InstallAndUninstallReportOnStandardErrorAndInTheLog) {
  const std::string installed(msg::kInstalled), uninstalled(msg::kUninstalled);
  const std::string exists = formatted(msg::kInstallFailedFmt, "File exists");
  const std::string missing = formatted(msg::kUninstallFailedFmt, "No such file or directory");
  const struct {
    std::vector<std::string> params;
    int status;
    std::string message;  // empty: none at all
    bool unitAfter;
  } steps[] = {
      {{"-INSTALL", "-SILENT"}, 0, "", true},         {{"-INSTALL"}, 1, exists, true},
      {{"-INSTALL", "/silent"}, 1, exists, true},  // SILENT hides only success
      {{"-UNINSTALL"}, 0, uninstalled, false},        {{"-UNINSTALL"}, 1, missing, false},
      {{"/UnInstall", "-Silent"}, 1, missing, false}, {{"-install"}, 0, installed, true},
      {{"-UNINSTALL", "-SILENT"}, 0, "", false},
  };
  std::vector<std::string> logWanted;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.params[0] + (s.params.size() > 1 ? " " + s.params[1] : ""));
    EXPECT_EQ(run(s.params), s.status);
    EXPECT_EQ(stderr_, s.message.empty() ? "" : s.message + "\n");
    if (!s.message.empty()) logWanted.push_back(s.message);
    EXPECT_EQ(logTexts(copy_.log()), logWanted);
    EXPECT_EQ(fs::exists(unitFile()), s.unitAfter);
  }
}

TEST_F(ServiceUnitTest, RefusesWhatAUnitCannotCarry) {
  const struct {
    std::string userSwitch;
    std::string error;
  } cases[] = {
      {"-USER=svc\nExecStartPre=/bin/sh", "Invalid user name: svc\nExecStartPre=/bin/sh"},
      {"-USER=", "Invalid user name: "},
      {"-USER=9lives", "Invalid user name: 9lives"},
      // A well-formed name of no account: systemd could not start the unit.
      {"-USER=nosuchuser", "No such user account: nosuchuser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userSwitch);
    EXPECT_EQ(run({"-INSTALL", c.userSwitch}), 1);
    // The line break of the rejected name is a blank in the one line.
    std::string line = formatted(msg::kInstallFailedFmt, c.error);
    std::replace(line.begin(), line.end(), '\n', ' ');
    EXPECT_EQ(stderr_, line + "\n");
    EXPECT_FALSE(fs::exists(unitFile()));
  }
  EXPECT_TRUE(fs::is_empty(units_));
}

TEST_F(ServiceUnitTest, SystemdAcceptsTheWrittenUnit) {
  if (::system("command -v systemd-analyze >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd): the unit is "
                    "not verified";
  for (const std::vector<std::string>& params :
       {std::vector<std::string>{"-INSTALL"}, {"-INSTALL", "-USER=root"}}) {
    SCOPED_TRACE(params.back());
    ASSERT_EQ(run(params), 0) << stderr_;
    // verify reports problems as warnings on standard error, often with status 0: both
    // must be clean.
    const std::string out = copy_.dir() + "verify.out";
    const int rc =
        ::system(("systemd-analyze verify '" + unitFile() + "' >'" + out + "' 2>&1").c_str());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(test::readFile(out), "");
    ASSERT_EQ(run({"-UNINSTALL", "-SILENT"}), 0);
  }
}

class ServiceRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = test::freeTcpPort();
    test::writeFile(copy_.dir() + "port.ini", test::portIni(port_));
  }

  // Starts the copy as systemd starts a service: INVOCATION_ID, NOTIFY_SOCKET, and
  // standard error a stream that JOURNAL_STREAM names.
  void startAsService(std::vector<std::pair<std::string, std::string>> extra = {}) {
    const std::string errFile = copy_.dir() + "journal";
    test::writeFile(errFile, "");
    struct stat st {};
    ASSERT_EQ(::stat(errFile.c_str(), &st), 0);
    extra.emplace_back("INVOCATION_ID", "0123456789abcdef0123456789abcdef");
    extra.emplace_back("NOTIFY_SOCKET", notify_.path());
    extra.emplace_back("JOURNAL_STREAM",
                       std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
    copy_.start({.env = extra, .stderrFile = errFile});
  }

  test::ProgramCopy copy_;
  NotifySocket notify_{copy_.dir() + "notify"};
  int port_ = 0;
};

TEST_F(ServiceRunTest, ReadyOnceThePortAnswersThenSigtermClosesItWithinFiveSeconds) {
  startAsService({{"WATCHDOG_USEC", "400000"}});
  const auto ready = notify_.awaitMessage("READY=1", 30s);
  ASSERT_TRUE(ready) << copy_.stderrText();
  EXPECT_TRUE(test::portAnswers(port_));  // READY=1 came after the listener opened
  EXPECT_EQ(*ready, "READY=1\nSTATUS=Serving HTTP on port " + std::to_string(port_));
  // The watchdog (0.4 s) hears from the service at least every 0.2 s.
  EXPECT_TRUE(notify_.awaitMessage("WATCHDOG=1", 2s));
  EXPECT_TRUE(notify_.awaitMessage("WATCHDOG=1", 2s));

  const auto stopAsked = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(copy_.pid(), SIGTERM), 0);
  EXPECT_TRUE(notify_.awaitMessage("STOPPING=1", 5s));
  while (test::portAnswers(port_) && std::chrono::steady_clock::now() - stopAsked < 5s)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(test::portAnswers(port_));
  EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, 5s);
  EXPECT_EQ(copy_.waitExit(10s), 0);
  // The log holds the listener's start line and nothing else.
  EXPECT_EQ(logTexts(copy_.log()),
            std::vector<std::string>{"Application initialized and listening on (HTTP) port: " +
                                     std::to_string(port_)});
  EXPECT_EQ(copy_.stderrText(), "");
  EXPECT_TRUE(fs::is_empty(copy_.tmp()));  // the cache directory went with the process
}

TEST_F(ServiceRunTest, ATakenPortLeavesTheServiceRunningWithOneErrorLine) {
  const int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port_));
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);

  startAsService();
  const auto ready = notify_.awaitMessage("READY=1", 30s);
  ASSERT_TRUE(ready);
  const std::vector<std::string> log = logTexts(copy_.log());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].empty());
  EXPECT_EQ(*ready, "READY=1\nSTATUS=Not serving: " + log[0]);
  EXPECT_EQ(copy_.stderrText(), "<3>" + log[0] + "\n");  // an error in the journal
  EXPECT_EQ(copy_.waitExit(500ms), std::nullopt);        // still running

  ASSERT_EQ(::kill(copy_.pid(), SIGTERM), 0);
  EXPECT_TRUE(notify_.awaitMessage("STOPPING=1", 5s));
  EXPECT_EQ(copy_.waitExit(10s), 0);
  ::close(blocker);
}

TEST_F(ServiceRunTest, AFailedStartUnderSystemdEndsWithStatusOne) {
  test::writeFile(copy_.dir() + "port.ini", "[PORTS]\r\nPort=70000\r\n");
  startAsService();
  EXPECT_EQ(copy_.waitExit(10s), 1);
  EXPECT_EQ(logTexts(copy_.log()), std::vector<std::string>{"Error: Invalid port value: 70000"});
  EXPECT_EQ(copy_.stderrText(), "<3>Error: Invalid port value: 70000\n");
  EXPECT_TRUE(notify_.seen().empty());
}

TEST_F(ServiceRunTest, StartedByHandEndsAtOnceWithStatusOne) {
  // It ends at once, without waiting for anything: well under a second of its own
  // processor time. (The wall-clock bound is wider: the machine may be loaded.)
  copy_.start({});
  EXPECT_EQ(copy_.waitExit(10s), 1);
  EXPECT_LT(copy_.cpuTime(), 1s);
  EXPECT_FALSE(test::portAnswers(port_));
  EXPECT_EQ(copy_.stderrText(), std::string(msg::kNoServiceManager) + "\n");
  EXPECT_FALSE(fs::exists(copy_.log()));
  EXPECT_TRUE(fs::is_empty(copy_.tmp()));
}

}  // namespace
}  // namespace orv
