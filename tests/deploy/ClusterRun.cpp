/*
 * Runs a cluster run in three steps: stage-demo.sh fills a fresh temporary folder, run-cluster.sh
 * is started on a block of free ports passed to it through the environment, and its output file is
 * read until it reports its address. The instance and proxy lines of that output give the ports,
 * process ids and folders the accessors return. stop() is shared by the destructor and by the
 * start-up failure path: it ends the script, or kills what the script started, and removes the
 * folder. processCpuTime reads a process's times from /proc.
 */
#include "tests/deploy/ClusterRun.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether a listener could take the port on every address right now.
bool portFree(int port) {
  // SO_REUSEADDR makes a port whose old connections are still closing count as free. The socket is
  // closed again at once, so the answer holds only at this moment.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return free;
}

// The first of `count` consecutive free ports, below the range the system takes
// outgoing ports from.
int freePortRange(int count) {
  std::mt19937 pick(std::random_device{}());
  // Bases run from 20000 to 32000 minus count, so the whole block stays below 32000. A block is
  // taken only if each of its ports binds, and after 100 random bases the search gives up.
  std::uniform_int_distribution<int> base(20000, 32000 - count);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int first = base(pick);
    bool free = true;
    for (int p = first; p < first + count && free; ++p) free = portFree(p);
    if (free) return first;
  }
  throw std::runtime_error("no free ports for the cluster");
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const std::string& output) {
  // The strings are copied so that data() gives the writable char pointers the argument and
  // environment arrays need; extraEnv entries come before the inherited environment.
  std::vector<std::string> argStore = args;
  std::vector<char*> av;
  for (auto& a : argStore) av.push_back(a.data());
  av.push_back(nullptr);
  std::vector<std::string> envStore = extraEnv;
  for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
  std::vector<char*> ev;
  for (auto& e : envStore) ev.push_back(e.data());
  ev.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads from /dev/null and writes standard output and standard error into `output`,
  // which is truncated first.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // av[0] is used as a path; posix_spawn does not search PATH. A start failure throws with the
  // program's name.
  const int rc = posix_spawn(&pid, av[0], &actions, nullptr, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

// Waits at most `bound` for the process to end; its wait status, or nothing.
std::optional<int> waitBounded(pid_t pid, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int status = 0;
    // Reaps the process with WNOHANG, checking every 20 ms until its status arrives or the bound
    // has passed.
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::optional<std::string> ClusterRun::proxyMissing() {
  // haproxy counts as present if it is executable in any of these four directories.
  for (const char* dir : {"/usr/sbin/", "/usr/local/sbin/", "/usr/bin/", "/usr/local/bin/"})
    if (::access((std::string(dir) + "haproxy").c_str(), X_OK) == 0) return std::nullopt;
  return "haproxy is not installed (scripts/install-deps.sh installs it): the cluster is not "
         "tried";
}

ClusterRun::ClusterRun(int instances, const std::string& portIni) {
  // mkdtemp replaces the X's in place. The folder is then made canonical and given a trailing
  // slash, so calc_, run_ and the output names are simple appends.
  std::string pattern = (fs::temp_directory_path() / "orv-cluster-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = fs::canonical(pattern).string() + "/";
  calc_ = dir_ + "calc/";
  run_ = dir_ + "run/";

  const std::string source = ORV_SOURCE_DIR;
  const pid_t stage = spawn({source + "/scripts/stage-demo.sh", ORV_BINARY_DIR, calc_}, {},
                            dir_ + "stage.out");
  // Staging must exit with status 0 within 60 s; otherwise the constructor throws with the
  // script's output.
  const std::optional<int> staged = waitBounded(stage, std::chrono::seconds(60));
  if (!staged || !WIFEXITED(*staged) || WEXITSTATUS(*staged) != 0)
    throw std::runtime_error("staging the demo failed: " + readAll(dir_ + "stage.out"));
  // The settings are appended to the staged port.ini before any instance starts.
  if (!portIni.empty()) std::ofstream(calc_ + "port.ini", std::ios::binary | std::ios::app) << portIni;

  // One port more than instances: the first goes to the proxy and the rest to the instances from
  // first + 1 on. With 3 instances and a first port of 20000, the proxy gets 20000 and the
  // instances 20001 to 20003.
  const int first = freePortRange(instances + 1);
  proxyPort_ = first;
  const std::string output = dir_ + "run-cluster.out";
  script_ = spawn({source + "/scripts/run-cluster.sh", std::to_string(instances), calc_},
                  {"ORVWS_PROXY_PORT=" + std::to_string(first),
                   "ORVWS_FIRST_PORT=" + std::to_string(first + 1), "ORVWS_CLUSTER_DIR=" + run_},
                  output);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string text;
  for (;;) {
    text = readAll(output);
    // The "open" line is the sign that the script is up. The file is read again every 50 ms for up
    // to 60 s.
    if (text.find("run-cluster: open ") != std::string::npos) break;
    int status = 0;
    const bool ended = ::waitpid(script_, &status, WNOHANG) == script_;
    // A script already reaped is marked -1, so stop() only removes the folder and signals no pid.
    if (ended) script_ = -1;
    if (ended || std::chrono::steady_clock::now() >= end) {
      stop();
      throw std::runtime_error("run-cluster.sh did not come up:\n" + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    Instance i;
    char folder[4096] = {};
    int pid = 0;
    // A line such as "run-cluster: instance 20001 (pid 1234) in /run/a" gives port 20001, pid 1234
    // and folder "/run/a/". The folder is read up to 4095 characters and stops at the first blank.
    if (std::sscanf(line.c_str(), "run-cluster: instance %d (pid %d) in %4095s", &i.port, &pid,
                    folder) == 3) {
      i.pid = pid;
      i.folder = std::string(folder) + "/";
      instances_.push_back(i);
    }
    int port = 0;
    // Only the proxy's pid is kept from this line.
    if (std::sscanf(line.c_str(), "run-cluster: proxy on port %d (pid %d)", &port, &pid) == 2)
      proxyPid_ = pid;
  }
}

ClusterRun::~ClusterRun() { stop(); }

void ClusterRun::stop() {
  // SIGINT stops the cluster as Ctrl-C does. If the script has not ended within 20 s, every
  // instance, the proxy and the script get SIGKILL, with 5 s more to reap it.
  if (script_ > 0) {
    ::kill(script_, SIGINT);
    if (!waitBounded(script_, std::chrono::seconds(20))) {
      // The script did not stop them: end everything it started.
      for (const Instance& i : instances_) ::kill(i.pid, SIGKILL);
      if (proxyPid_ > 0) ::kill(proxyPid_, SIGKILL);
      ::kill(script_, SIGKILL);
      waitBounded(script_, std::chrono::seconds(5));
    }
    // Clearing script_ and dir_ means a second call, as from the destructor after a failed start,
    // does nothing.
    script_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ec;
    // Removal errors are ignored through the error code, so stop() does not throw.
    fs::remove_all(dir_, ec);
    dir_.clear();
  }
}

const ClusterRun::Instance* ClusterRun::instanceOfCookie(const std::string& value) const {
  for (const Instance& i : instances_)
    if (value == "orvws" + std::to_string(i.port)) return &i;
  return nullptr;
}

std::string ClusterRun::proxyLog() const { return readAll(run_ + "haproxy.log"); }

std::chrono::microseconds processCpuTime(pid_t pid, bool children) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command may hold blanks and parentheses, so the last ")" marks its end. A process that has
  // gone reads as an empty file and gives 0.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::chrono::microseconds(0);
  // Fields after the command (which may hold blanks) start with field 3, after its ")":
  // 14 and 15 are the process's user and system time, 16 and 17 its waited children's.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long ticks = 0;
  for (int n = 3; n <= 17 && fields >> field; ++n)
    if (n == 14 || n == 15 || (children && n >= 16)) ticks += std::atoll(field.c_str());
  // Clock ticks become microseconds; 250 ticks at 100 ticks per second give 2,500,000 µs.
  return std::chrono::microseconds(ticks * 1000000 / ::sysconf(_SC_CLK_TCK));
}

}  // namespace orv::test
