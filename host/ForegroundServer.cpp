#include "host/ForegroundServer.h"

#include <cstdio>

#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWSessions.h"
#include "framework/server/TSaServerIn.h"
#include "host/CommandLine.h"
#include "host/StopSignals.h"

namespace orv {

bool HasServeSwitch(const std::vector<std::string>& params) {
  return findCmdLineSwitch(params, "SERVE");
}

void ServeForeground() {
  StopSignals signals;
  TSaServerIn server;
  server.Start();
  const TIWServerControllerBase* c = IWServerController();
  std::string host = c != nullptr ? c->BoundIP() : std::string();
  host = host.substr(0, host.find(','));
  if (host.empty() || host == "0.0.0.0") host = "localhost";
  std::printf("%s serving on http://%s:%d/ (stop with Ctrl+C)\n",
              c != nullptr ? c->AppName().c_str() : "", host.c_str(), server.Port());
  std::fflush(stdout);
  signals.wait();
  server.Stop();
  TIWSessions::Instance().FreeAll();
}

}  // namespace orv
