#include "host/ForegroundServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "framework/server/Messages.h"
#include "framework/server/ServerText.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWSessions.h"
#include "framework/server/TSaServerIn.h"
#include "platform/LogFile.h"

namespace orv {
namespace {

// The write end of the stop pipe, for the signal handler (which may only make
// async-signal-safe calls). Process-wide because signal dispositions are.
volatile sig_atomic_t gStopPipe = -1;

constexpr char kStopByte = 1;
constexpr char kReloadByte = 2;

extern "C" void onStopSignal(int signal) {
  const int saved = errno;
  const char byte = signal == SIGHUP ? kReloadByte : kStopByte;
  if (gStopPipe >= 0) {
    const ssize_t n = ::write(gStopPipe, &byte, 1);
    (void)n;  // a full pipe already holds a stop request
  }
  errno = saved;
}

// Installs the SIGINT/SIGTERM handlers (stop) and the SIGHUP handler (renew the TLS
// certificate) for its lifetime. A handler (not a blocked signal
// mask) because threads made before it (the purge thread) would otherwise still take
// the default action of a signal delivered to them and end the process unclean.
class StopSignals {
 public:
  StopSignals() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
    gStopPipe = fds_[1];
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
    ::sigaction(SIGHUP, &action, &oldHup_);
  }
  ~StopSignals() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    ::sigaction(SIGHUP, &oldHup_, nullptr);
    gStopPipe = -1;
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Waits for a signal; true for a stop request, false for a reload request.
  bool wait() {
    pollfd p{fds_[0], POLLIN, 0};
    for (;;) {
      const int n = ::poll(&p, 1, -1);
      if (n < 0 && errno != EINTR) return true;
      if (n <= 0) continue;
      char byte = 0;
      const ssize_t got = ::read(fds_[0], &byte, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return got <= 0 || byte != kReloadByte;
    }
  }

 private:
  int fds_[2] = {-1, -1};
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  struct sigaction oldHup_ {};
};

}  // namespace

bool HasServeSwitch(const std::vector<std::string>& params) {
  for (const std::string& p : params)
    if (p.size() == 6 && (p[0] == '-' || p[0] == '/') && equalsIgnoreCase(p.substr(1), "SERVE"))
      return true;
  return false;
}

void ServeForeground() {
  StopSignals signals;
  TSaServerIn server;
  server.Start();
  const TIWServerControllerBase* c = IWServerController();
  std::string host = c != nullptr ? c->BoundIP() : std::string();
  host = host.substr(0, host.find(','));
  if (host.empty() || host == "0.0.0.0") host = "localhost";
  const std::string app = c != nullptr ? c->AppName() : std::string();
  if (server.Port() > 0)
    std::printf("%s serving on http://%s:%d/ (stop with Ctrl+C)\n", app.c_str(), host.c_str(),
                server.Port());
  if (server.SSLPort() > 0) {
    std::printf("%s serving on https://%s:%d/ (stop with Ctrl+C, renew the certificate with "
                "SIGHUP)\n",
                app.c_str(), host.c_str(), server.SSLPort());
  }
  std::fflush(stdout);
  while (!signals.wait()) {
    try {
      server.ReloadTLS();
      if (server.SSLPort() > 0) LogFileAppend(std::string(msg::kCertificateReloaded), "log");
    } catch (const std::exception& e) {
      // The listener keeps the certificate it has.
      LogFileAppend("Error: " + std::string(e.what()), "log");
    }
  }
  server.Stop();
  TIWSessions::Instance().FreeAll();
}

}  // namespace orv
