#pragma once
// StopSignals: the process's stop request by signal. While an instance lives, SIGINT and
// SIGTERM no longer end the process; each writes one byte into a self-pipe that wait()
// watches. SIGHUP (the request to reopen the logs after a rotation and to take renewed
// certificate files, without stopping) writes another byte. The foreground server and
// the service use it on the thread that starts and stops serving (the service
// manager's stop request is SIGTERM).
//
// A handler, not a blocked signal mask, because threads made before it (the purge
// thread) would otherwise still take the default action of a signal delivered to them
// and end the process unclean.
//
// The handler touches only lock-free atomics: the pipe's write end and a count of
// handlers running. The destructor restores the earlier handlers, withdraws the
// descriptor and waits until no handler is still inside before closing the pipe, so a
// late signal never writes into a descriptor that has been closed (or reused by another
// thread's open). At most one instance exists at a time; construct and destroy it on
// one thread.
#include <signal.h>

namespace orv {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Blocks until a signal has arrived: true for a stop request (SIGINT, SIGTERM), false
  // for a reload request (SIGHUP: reopen the logs, renew the certificate).
  bool wait();

 private:
  int fds_[2] = {-1, -1};
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  struct sigaction oldHup_ {};
};

}  // namespace orv
