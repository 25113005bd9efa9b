#pragma once
// The owner of one started program: the process it started leads its own session and
// process group (its id is the child's pid), so the whole group, grandchildren
// included, can be killed at once. The child never inherits a descriptor of ours (all
// descriptors above 2 are closed in it, whatever their close-on-exec flag), reads
// standard input from /dev/null, writes its output to /dev/null, and starts with
// default signal dispositions and an empty signal mask (a server that ignores SIGPIPE
// must not hand that to its solver).
//
// When the child ends, whatever way, its group ends with it: before the child is
// reaped, whatever it started and left running gets SIGTERM, and SIGKILL after a grace
// of 250 ms if still there. (A process that left the group with setsid is out of
// reach.)
//
// A ChildProcess is owned by the one thread that started it. Its destructor never
// leaves a zombie behind: a child still running then is killed with its group and
// reaped. Moving transfers that duty.
//
// Every running child is also listed process-wide, so that the server's stop can end
// them all (stopAllChildProcesses) instead of waiting for them: the owner's wait then
// returns at once and reports that the child was stopped. A child is reaped with the
// list's lock held, so a stop never signals a process id that was already given back
// to the system.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class ChildProcess {
 public:
  // Starts the program file `path` with the argument vector `argv` (argv[0] included)
  // in `workingDir` (empty: ours). Nullopt when it could not be started; `error` then
  // holds the errno value.
  static std::optional<ChildProcess> start(const std::string& path,
                                           const std::vector<std::string>& argv,
                                           const std::string& workingDir, int& error);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

  // Checks without blocking whether the child has ended; its wait status when it has
  // (the child is then reaped and no longer running).
  std::optional<int> tryWait();
  // Blocks until the child has ended; its wait status.
  int wait();
  // Waits until the child has ended or `upTo` has passed, whichever comes first,
  // without reaping it (tryWait does that). Returns as soon as the child ends.
  void waitForExit(std::chrono::milliseconds upTo);
  // SIGKILL to the child's whole process group.
  void killGroup();
  // The child was ended by stopAllChildProcesses (known once it is reaped).
  bool stoppedByServer() const { return stoppedByServer_; }

 private:
  explicit ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  void reset() noexcept;
  // Reaps with WNOHANG under the list's lock; the status when reaped.
  std::optional<int> reap();
  // The child has ended (it may not have been reaped yet).
  bool exited() const;
  // Ends what the ended, unreaped child left running in its group: SIGTERM, then
  // SIGKILL after the grace. Returns at once when nothing is left.
  void endGroup();

  pid_t pid_ = -1;    // -1 once reaped (or moved from)
  int pidfd_ = -1;    // readable once the child has ended; -1 where not available
  bool stoppedByServer_ = false;
};

// Ends the process group of every running child with SIGKILL and keeps ending every
// child started afterwards at once, until allowChildProcesses(). For the server's stop:
// a request waiting for a solver then finishes at once. Each child ended is one line
// in the application log. Returns how many were ended.
std::size_t stopAllChildProcesses();
// Children may run again (the server starts).
void allowChildProcesses();
// Children running now (started and not yet reaped).
std::size_t runningChildProcesses();

}  // namespace orv
