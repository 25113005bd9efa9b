/*
 * Gives tests a private copy of the ORVWS executable in its own temporary folder, started as a
 * child process with a filtered environment, stdout discarded and stderr appended to a file. A
 * ProgramCopy tracks one child at a time: start records its pid, waitExit polls until the child is
 * reaped and then clears the pid, and the destructor kills whatever is still running.
 * ServedDemoTest builds on it: SetUp stages the pump demo and picks a port, serve writes port.ini
 * and starts the copy with "-SERVE", waiting until the port answers and the log reports listening,
 * and TearDown ends it with SIGTERM.
 */
#include "tests/host/ProgramCopy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Never taken from the test's environment: what systemd gives a service, the
// temporary folder, and the display (a copy started with "-GUI" has none unless the
// test gives it one).
constexpr std::array kServiceVariables{"INVOCATION_ID=", "NOTIFY_SOCKET=",   "JOURNAL_STREAM=",
                                       "WATCHDOG_USEC=", "WATCHDOG_PID=",    "TMPDIR=",
                                       "DISPLAY=",       "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};

// An entry is passed on unless it starts with one of the names above; the match includes the '=',
// so "TMPDIRX=1" is still passed on.
bool inherited(const std::string& entry) {
  for (const char* v : kServiceVariables)
    if (entry.starts_with(v)) return false;
  return true;
}

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

}  // namespace

// The executable is copied once per object, and tmp() starts empty so a test can check it is empty
// again after a run.
ProgramCopy::ProgramCopy() : exe_(dir_.path() + "ORVWS") {
  fs::copy_file(std::string(ORV_BINARY_DIR) + "/bin/ORVWS", exe_);
  fs::create_directory(tmp());
}

// SIGKILL cannot be caught, and the wait reaps the child so none outlives the test.
ProgramCopy::~ProgramCopy() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

pid_t ProgramCopy::start(const Launch& launch) {
  // pid_ stays set until waitExit reaps the child, so a second start before that throws.
  if (pid_ > 0) throw std::logic_error("the copy is still running");
  std::vector<std::string> args{exe_};
  args.insert(args.end(), launch.params.begin(), launch.params.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // TMPDIR is set first; an empty launch.tmpDir means the copy's own tmp(). Entries from
  // launch.env are appended after the inherited ones.
  std::vector<std::string> env{"TMPDIR=" + (launch.tmpDir.empty() ? tmp() : launch.tmpDir)};
  for (char** e = environ; *e != nullptr; ++e)
    if (inherited(*e)) env.emplace_back(*e);
  for (const auto& [name, value] : launch.env) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The file is opened with O_APPEND below, so repeated starts add to the same file.
  stderrFile_ = launch.stderrFile.empty() ? dir() + "stderr" : launch.stderrFile;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, stderrFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  // The child runs from "/" rather than the copy's folder, so files beside the executable are not
  // reached through the working directory.
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe_.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
  pid_ = pid;
  return pid;
}

std::optional<int> ProgramCopy::waitExit(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int status = 0;
    rusage usage{};
    // wait4 also returns the child's resource usage; with WNOHANG it returns 0 while the child
    // still runs.
    const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) {
      pid_ = -1;
      using std::chrono::microseconds, std::chrono::seconds;
      // User and system time are added; the microsecond parts are summed separately, and chrono
      // carries them, e.g. 1 s 600000 µs plus 0 s 700000 µs gives 2.3 s.
      cpuTime_ = seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
      // A child ended by a signal is reported as 128 plus the signal number, so SIGKILL (9) gives
      // 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (done < 0) throw std::runtime_error("waitpid failed");
    // pid_ stays set on timeout, so a later call or the destructor can still reach the child.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the poll's rhythm
  }
}

int ProgramCopy::run(const Launch& launch) {
  start(launch);
  const std::optional<int> status = waitExit(std::chrono::seconds(30));
  return status ? *status : -1;  // still running after 30 s: killed by the destructor
}

void ProgramCopy::addWindowModule() {
  fs::copy_file(std::string(ORV_BINARY_DIR) + "/bin/ORVWS-window.so", dir() + "ORVWS-window.so");
}

void ProgramCopy::stageDemo() {
  const std::string bin = std::string(ORV_BINARY_DIR) + "/bin/";
  const std::string pump = std::string(ORV_SOURCE_DIR) + "/examples/pump/";
  fs::copy_file(bin + "orv_solver", dir() + "PUMP.EXE");
  for (const char* f : {"PUMP.DLY", "PUMP.EQN", "NOTES.TXT"}) fs::copy_file(pump + f, dir() + f);
  fs::create_directories(dir() + "IMGS");
  fs::create_directories(dir() + "DATA");
  for (const auto& e : fs::directory_iterator(pump + "IMGS"))
    fs::copy_file(e.path(), dir() + "IMGS/" + e.path().filename().string());
}

std::string portIni(int port) {
  // A MaxConnections that any descriptor limit allows: a machine with few descriptors
  // would otherwise log a warning at every start.
  return "[PORTS]\r\nPort=" + std::to_string(port) + "\r\n[LIMITS]\r\nMaxConnections=100\r\n";
}

// Binding to port 0 lets the kernel choose a free port, read back with getsockname; the socket is
// closed before returning.
int freeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A successful connect on loopback means something is listening on that port.
bool portAnswers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = loopback(port);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

void ServedDemoTest::SetUp() {
  copy_.stageDemo();
  port_ = freeTcpPort();
}

// SIGTERM lets the server end normally; if it is still running after 30 s, the destructor of copy_
// kills it.
void ServedDemoTest::TearDown() {
  if (copy_.pid() > 0) {
    ::kill(copy_.pid(), SIGTERM);
    copy_.waitExit(std::chrono::seconds(30));
  }
}

void ServedDemoTest::serve(const std::string& ini) {
  std::string ports = portIni(port_);
  if (sslPort_ > 0)
    ports.insert(ports.find("\r\n") + 2, "SSLPort=" + std::to_string(sslPort_) + "\r\n");
  writeFile(copy_.dir() + "port.ini", ports + ini);
  copy_.start({.params = {"-SERVE"}});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The port answering alone is not enough; the log lines for HTTP and, when set, HTTPS must also
  // appear.
  while (!portAnswers(port_) || logText().find("listening on (HTTP) port") == std::string::npos ||
         (sslPort_ > 0 && logText().find("listening on (HTTPS) port") == std::string::npos)) {
    // The 10 ms wait doubles as the loop's sleep; a returned status means the server ended before
    // it was ready.
    ASSERT_FALSE(copy_.waitExit(std::chrono::milliseconds(10)))
        << "the server ended: " << copy_.stderrText();
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the server did not start";
  }
}

HttpRequestSpec ServedDemoTest::solveSpec(const std::string& inputs) {
  HttpRequestSpec spec;
  spec.method = "POST";
  spec.target = "/api/v1/solve";
  spec.headers = {{"Content-Type", "application/json"}};
  // inputs is inserted verbatim as JSON, e.g. {"x":1} gives {"inputs": {"x":1}}.
  spec.body = R"({"inputs": )" + inputs + "}";
  return spec;
}

HttpReply ServedDemoTest::solve(const std::string& inputs) const {
  return httpRequest(port_, solveSpec(inputs));
}

// Empty until the program has written its first log line.
std::string ServedDemoTest::logText() const {
  return fs::exists(copy_.log()) ? readFile(copy_.log()) : std::string();
}

}  // namespace orv::test
