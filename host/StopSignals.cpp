#include "host/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace orv {
namespace {

// Process-wide because signal dispositions are. Lock-free, so the handler may use them.
std::atomic<int> gStopPipe{-1};       // the write end, -1 while no instance lives
std::atomic<int> gHandlersInside{0};  // handlers between reading gStopPipe and their write
static_assert(std::atomic<int>::is_always_lock_free);

constexpr char kStopByte = 1;
constexpr char kReloadByte = 2;

extern "C" void onStopSignal(int signal) {
  const int saved = errno;
  gHandlersInside.fetch_add(1);
  const int fd = gStopPipe.load();
  if (fd >= 0) {
    const char byte = signal == SIGHUP ? kReloadByte : kStopByte;
    const ssize_t n = ::write(fd, &byte, 1);
    (void)n;  // a full pipe already holds a stop request
  }
  gHandlersInside.fetch_sub(1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  gStopPipe.store(fds_[1]);
  struct sigaction action {};
  action.sa_handler = &onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &oldInt_);
  ::sigaction(SIGTERM, &action, &oldTerm_);
  ::sigaction(SIGHUP, &action, &oldHup_);
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &oldInt_, nullptr);
  ::sigaction(SIGTERM, &oldTerm_, nullptr);
  ::sigaction(SIGHUP, &oldHup_, nullptr);
  gStopPipe.store(-1);
  // A handler that read the descriptor before the store above is one non-blocking
  // write away from leaving; the pipe stays open until it has.
  while (gHandlersInside.load() != 0) ::sched_yield();
  ::close(fds_[0]);
  ::close(fds_[1]);
}

bool StopSignals::wait() {
  pollfd p{fds_[0], POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, -1);
    if (n < 0 && errno != EINTR) return true;  // a broken pipe counts as a stop request
    if (n <= 0) continue;
    char byte = 0;
    const ssize_t got = ::read(fds_[0], &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return got <= 0 || byte != kReloadByte;
  }
}

}  // namespace orv
