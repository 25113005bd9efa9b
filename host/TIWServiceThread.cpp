/*
 * Runs the server component on its own thread for service mode. Execute builds the component,
 * reports readiness, then loops until Terminate, handling reload requests between steps. Terminate
 * and RequestReload set flags under mutex_ and notify wake_, so the loop wakes at once instead of
 * waiting out a step.
 */
#include "host/TIWServiceThread.h"

#include <algorithm>
#include <exception>
#include <string>

#include "host/ForegroundServer.h"
#include "host/OperatorLine.h"
#include "host/ServiceNotifier.h"
#include "transport/ThreadName.h"

namespace orv {
namespace {

std::string servingStatus(const TSaServerIn& server) {
  std::string status = "Serving";
  // HTTP 8080 with HTTPS 8443 gives "Serving HTTP on port 8080, HTTPS on port 8443". HTTPS 8443
  // alone gives "Serving HTTPS on port 8443", and no port gives "Serving".
  if (server.Port() > 0) status += " HTTP on port " + std::to_string(server.Port());
  if (server.SSLPort() > 0)
    status += std::string(server.Port() > 0 ? "," : "") + " HTTPS on port " +
              std::to_string(server.SSLPort());
  return status;
}

}  // namespace

TIWServiceThread::TIWServiceThread(ServerClass serverClass)
    : FServiceComponentClass(std::move(serverClass)) {}

TIWServiceThread::~TIWServiceThread() {
  Terminate();
  WaitFor();
}

void TIWServiceThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

void TIWServiceThread::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
}

void TIWServiceThread::RequestReload() {
  {
    std::lock_guard lock(mutex_);
    reload_ = true;
  }
  wake_.notify_all();
}

void TIWServiceThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TIWServiceThread::Execute() {
  try {
    setCurrentThreadName("IW Service");
    try {
      FServiceComponent = FServiceComponentClass();
      notifyReady(servingStatus(*FServiceComponent));
    } catch (const std::exception& e) {
      operatorLine(LinePriority::Error, e.what());
      notifyReady(std::string("Not serving: ") + e.what());
    }
    const auto watchdog = watchdogInterval();
    // With a 2000 ms watchdog the step is 2000 ms, so a keep-alive goes out each time round.
    const auto step = watchdog ? std::min(*watchdog, kStep) : kStep;
    std::unique_lock lock(mutex_);
    while (!terminated_) {
      if (watchdog) notifyWatchdog();
      wake_.wait_for(lock, step, [this] { return terminated_ || reload_; });
      if (reload_ && !terminated_) {
        reload_ = false;
        // The reload runs unlocked, so Terminate and RequestReload never block on it.
        lock.unlock();
        if (FServiceComponent) ReloadOnHangup(*FServiceComponent);
        lock.lock();
      }
    }
    lock.unlock();
    // The listeners close and join outside the lock.
    FServiceComponent.reset();
  } catch (const std::exception& e) {
    operatorLine(LinePriority::Error, e.what());
  } catch (...) {
    operatorLine(LinePriority::Error, "unknown error");
  }
}

}  // namespace orv
