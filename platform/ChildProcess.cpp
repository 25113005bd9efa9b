#include "platform/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/LogFile.h"

extern char** environ;

namespace orv {

namespace detail {
namespace {

// RAII for the two posix_spawn records.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The children running in this process, for the server's stop. Process-wide because
// the stop is: whichever thread started a child, the stop must reach it.
struct RunningChildren {
  struct Entry {
    std::string program;
    bool stopped = false;  // ended by stopAllChildProcesses
  };
  std::mutex mutex;  // guards the fields below; a leaf lock (no call out while held)
  std::map<pid_t, Entry> children;
  bool stopping = false;
};

RunningChildren& runningChildren() {
  static RunningChildren list;
  return list;
}

void killGroupOf(pid_t pid) {
  // The child leads its own session, so its process group id is its pid. The child
  // itself too, in case it moved to a group of its own.
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// How long the processes a child left behind get between SIGTERM and SIGKILL, and how
// often they are looked at meanwhile.
constexpr auto kGroupGrace = std::chrono::milliseconds(250);
constexpr auto kGroupLookInterval = std::chrono::milliseconds(10);

// Whether a process of group `group` other than `leader` is alive (not a zombie), from
// /proc: the process group has no cheaper question, since the leader, ended but not yet
// reaped, still counts as its member for kill().
bool groupHasOthers(pid_t group, pid_t leader) {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return false;
  bool found = false;
  char path[64];
  char stat[512];
  while (!found) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid == leader) continue;
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (n <= 0) continue;
    stat[n] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold anything, so read after its
    // last ')'.
    const char* close = std::strrchr(stat, ')');
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (close == nullptr || std::sscanf(close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3)
      continue;
    found = pgrp == group && state != 'Z' && state != 'X';
  }
  ::closedir(dir);
  return found;
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // Close-on-exec by definition, so no later child inherits it.
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace
}  // namespace detail

std::size_t stopAllChildProcesses() {
  auto& list = detail::runningChildren();
  std::lock_guard hold(list.mutex);
  list.stopping = true;
  std::size_t ended = 0;
  for (auto& [pid, entry] : list.children) {
    if (entry.stopped) continue;
    detail::killGroupOf(pid);
    entry.stopped = true;
    ++ended;
    LogFileAppend("Server stop: ended the process group of " + entry.program + " (process " +
                      std::to_string(pid) + ")",
                  "log");
  }
  return ended;
}

void allowChildProcesses() {
  auto& list = detail::runningChildren();
  std::lock_guard hold(list.mutex);
  list.stopping = false;
}

std::size_t runningChildProcesses() {
  auto& list = detail::runningChildren();
  std::lock_guard hold(list.mutex);
  return list.children.size();
}

std::optional<ChildProcess> ChildProcess::start(const std::string& path,
                                                const std::vector<std::string>& argv,
                                                const std::string& workingDir, int& error) {
  detail::SpawnSetup s;
  int rc = 0;
  if (!workingDir.empty())
    rc = posix_spawn_file_actions_addchdir_np(&s.actions, workingDir.c_str());
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&s.actions, 1, 2);
  // Belt and braces for the close-on-exec discipline: a descriptor some library opened
  // without the flag still never reaches the child.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);

  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig = 1; sig < 32; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&defaults, sig);
  }
  if (rc == 0) rc = posix_spawnattr_setsigmask(&s.attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&s.attr, &defaults);
  if (rc == 0) {
    rc = posix_spawnattr_setflags(
        &s.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (rc != 0) {
    error = rc;
    return std::nullopt;
  }

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  rc = posix_spawn(&pid, path.c_str(), &s.actions, &s.attr, args.data(), environ);
  if (rc != 0) {
    error = rc;
    return std::nullopt;
  }
  error = 0;
  {
    auto& list = detail::runningChildren();
    std::lock_guard hold(list.mutex);
    detail::RunningChildren::Entry& entry = list.children[pid];
    entry.program = path;
    if (list.stopping) {
      // Started while the server stops: it never gets to run.
      detail::killGroupOf(pid);
      entry.stopped = true;
    }
  }
  return ChildProcess(pid, detail::openPidfd(pid));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), stoppedByServer_(other.stoppedByServer_) {
  other.pid_ = -1;
  other.pidfd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    reset();
    pid_ = other.pid_;
    pidfd_ = other.pidfd_;
    stoppedByServer_ = other.stoppedByServer_;
    other.pid_ = -1;
    other.pidfd_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { reset(); }

void ChildProcess::reset() noexcept {
  if (pid_ > 0) {
    killGroup();
    wait();
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
}

std::optional<int> ChildProcess::reap() {
  auto& list = detail::runningChildren();
  std::lock_guard hold(list.mutex);
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return std::nullopt;
  // Reaped (or, on ECHILD, reaped by someone else: nothing left to own). Off the list
  // in the same step, so a stop never signals the freed process id.
  if (const auto it = list.children.find(pid_); it != list.children.end()) {
    stoppedByServer_ = it->second.stopped;
    list.children.erase(it);
  }
  pid_ = -1;
  return r < 0 ? 0 : status;
}

bool ChildProcess::exited() const {
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  // On ECHILD there is nothing left to wait for: the reap reports it.
  return r < 0 || info.si_pid == pid_;
}

void ChildProcess::endGroup() {
  // Called while the child is ended but not reaped: its pid, the group's id, cannot be
  // given to another process meanwhile, so the signals reach only what it started.
  if (!detail::groupHasOthers(pid_, pid_)) return;
  // TERM first, so that what it started may end cleanly; KILL after the grace. Each is
  // followed by a look until the group is empty, so that nothing of it is left running
  // when the cycle goes on (a process that SIGKILL reached ends within moments).
  for (const int signal : {SIGTERM, SIGKILL}) {
    ::kill(-pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + detail::kGroupGrace;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(detail::kGroupLookInterval);
      if (!detail::groupHasOthers(pid_, pid_)) return;
    }
  }
}

std::optional<int> ChildProcess::tryWait() {
  if (pid_ <= 0 || !exited()) return std::nullopt;
  endGroup();
  return reap();
}

void ChildProcess::waitForExit(std::chrono::milliseconds upTo) {
  if (pid_ <= 0) return;
  if (pidfd_ < 0) {
    std::this_thread::sleep_for(upTo);
    return;
  }
  pollfd p{pidfd_, POLLIN, 0};
  const int n = ::poll(&p, 1, static_cast<int>(upTo.count()));
  (void)n;  // readable, timed out or interrupted: the caller looks with tryWait
}

int ChildProcess::wait() {
  if (pid_ <= 0) return 0;
  for (;;) {
    // Wait for the end without reaping, then reap under the list's lock.
    siginfo_t info{};
    int r;
    do {
      r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    (void)r;  // on ECHILD the reap below reports it too and ends the wait
    endGroup();
    if (const std::optional<int> status = reap()) return *status;
  }
}

void ChildProcess::killGroup() {
  // Before the child is reaped its pid cannot be reused, so this never hits a
  // stranger's group.
  if (pid_ > 0) detail::killGroupOf(pid_);
}

}  // namespace orv
