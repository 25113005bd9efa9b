/*
 * Runs the server in the terminal. It starts the listeners and prints their addresses, then waits
 * on the stop-signal object. Each false return reloads the logs and the certificate, and a true
 * return stops the server.
 */
#include "host/ForegroundServer.h"

#include <cstdio>

#include "app/AuditTrail.h"
#include "framework/server/Messages.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWSessions.h"
#include "framework/server/TSaServerIn.h"
#include "host/CommandLine.h"
#include "host/StopSignals.h"
#include "platform/LogFile.h"

namespace orv {

bool HasServeSwitch(const std::vector<std::string>& params) {
  return findCmdLineSwitch(params, "SERVE");
}

void ReloadOnHangup(TSaServerIn& server) {
  server.ReopenLogs();
  // The access log and the audit trail reopen before the TLS step, so a certificate failure cannot
  // skip them.
  AuditTrail::reopenProcess();
  try {
    server.ReloadTLS();
    if (server.SSLPort() > 0) LogFileAppend(std::string(msg::kCertificateReloaded), "log");
  } catch (const std::exception& e) {
    // The listener keeps the certificate it has.
    LogFileAppend("Error: " + std::string(e.what()), "log");
  }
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
  while (!signals.wait()) ReloadOnHangup(server);
  // The listeners stop first, so sessions are freed only after request handling has ended.
  server.Stop();
  TIWSessions::Instance().FreeAll();
}

}  // namespace orv
