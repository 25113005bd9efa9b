/*
 * Runs the process in service mode. ServiceInit reads the install, uninstall and silent switches;
 * installing wins when both install and uninstall are given. It then writes or removes the systemd
 * unit through changeUnit, or runs the server as the service. Running needs systemd's
 * INVOCATION_ID; without it the error goes to syslog and standard error and the exit status is 1.
 * In service mode the main thread sets up stop handling, starts a TIWServiceThread, turns each
 * wait that does not end in a stop into a reload, then calls ServiceStop and WaitStopped in that
 * order.
 */
#include "host/TIWServiceModule.h"

#include <syslog.h>

#include <cstdlib>
#include <exception>

#include "host/CommandLine.h"
#include "host/Messages.h"
#include "host/OperatorLine.h"
#include "host/ServiceNotifier.h"
#include "host/ServiceUnitFile.h"
#include "host/StopSignals.h"
#include "host/TIWStart.h"
#include "platform/ExePaths.h"

namespace orv {
namespace {

// Fills the first "%s" with the display name, then the next one with the error text.
std::string failureText(std::string_view format, const std::string& displayName,
                        const std::string& error) {
  std::string text(format);
  text.replace(text.find("%s"), 2, displayName);
  text.replace(text.find("%s"), 2, error);
  return text;
}

// The system's log, as the failed hand-over to the service manager is recorded: an
// error entry under the executable's file name.
void syslogError(const std::string& text) {
  const std::string& exe = exePaths().exeFileName;
  // Keeps what follows the last '/': "/opt/app/srv" gives "srv". A name without '/' is kept whole,
  // since npos + 1 wraps to 0.
  const std::string ident = exe.substr(exe.rfind('/') + 1);
  ::openlog(ident.c_str(), LOG_PID, LOG_USER);
  ::syslog(LOG_ERR, "%s", text.c_str());
  ::closelog();  // before `ident` goes: openlog keeps the pointer
}

}  // namespace

bool TIWServiceModule::StartedByServiceManager() {
  const char* id = std::getenv("INVOCATION_ID");
  // A set but empty INVOCATION_ID counts as not started by systemd.
  return id != nullptr && *id != '\0';
}

bool TIWServiceModule::ServiceInit(const std::string& applicationName,
                                   const std::string& serviceName, ServerClass serverClass,
                                   const std::string& description,
                                   const std::vector<std::string>& params, int& exitStatus) {
  // Set first, so every path that does not fail reports 0.
  exitStatus = 0;
  if (!serverClass) return false;
  const bool installing = findCmdLineSwitch(params, msg::kInstallSwitch);
  const bool uninstalling = findCmdLineSwitch(params, msg::kUninstallSwitch);
  const bool silent = findCmdLineSwitch(params, msg::kSilentSwitch);

  TIWServiceModule module(std::move(serverClass), applicationName, serviceName, description);
  // The description needs no separate record here: it is part of the unit "INSTALL"
  // writes.
  if (installing) {
    module.install(params, silent, exitStatus);
  } else if (uninstalling) {
    module.uninstall(silent, exitStatus);
  } else {
    module.runAsService(exitStatus);
  }
  // A run started by hand never reaches ServiceStart, so it returns false with exit status 1.
  return installing || uninstalling || module.mStartTried;
}

void TIWServiceModule::Register() {
  TIWStart::SetServiceInit([](const std::string& appName, const std::string& serviceName,
                              const std::string& description, int& exitStatus) {
    // Any exception from Start reaches the service thread, which logs it and still reports ready.
    auto serverClass = [] {
      auto server = std::make_unique<TSaServerIn>();
      server->Start();
      return server;
    };
    return ServiceInit(appName, serviceName, serverClass, description, processParams(), exitStatus);
  });
}

TIWServiceModule::TIWServiceModule(ServerClass serverClass, const std::string& displayName,
                                   const std::string& name, const std::string& description)
    : Name(name),
      DisplayName(displayName),
      Description(description),
      FServiceComponentClass(std::move(serverClass)) {}

TIWServiceModule::~TIWServiceModule() = default;  // FRunThread stops and joins

void TIWServiceModule::ServiceStart() {
  mStartTried = true;
  // The component class is copied into the thread, so the module's own copy stays usable.
  FRunThread = std::make_unique<TIWServiceThread>(FServiceComponentClass);
  FRunThread->Start();
}

void TIWServiceModule::ServiceStop() {
  // Tells systemd first, then wakes the thread. Listeners close only once the thread has left its
  // loop.
  notifyStopping("Stopping");
  if (FRunThread) FRunThread->Terminate();
}

void TIWServiceModule::RequestReload() {
  if (FRunThread) FRunThread->RequestReload();
}

void TIWServiceModule::WaitStopped() {
  if (FRunThread) FRunThread->WaitFor();
}

void TIWServiceModule::install(const std::vector<std::string>& params, bool silent,
                               int& exitStatus) {
  changeUnit(msg::kInstallFailedFmt, msg::kInstalled, silent, exitStatus, [&] {
    ServiceUnitSettings unit;
    unit.description = Description;
    unit.program = exePaths().exeFileName;
    unit.workingDirectory = exePaths().appPath;
    unit.user = cmdLineSwitchValue(params, msg::kUserSwitch);
    const std::string text = serviceUnitText(unit);
    // Any exception here, or from building the text, ends the lambda before installServiceUnit
    // runs; changeUnit then reports it.
    if (unit.user) requireUserAccount(*unit.user);
    installServiceUnit(Name, text);
  });
}

void TIWServiceModule::uninstall(bool silent, int& exitStatus) {
  changeUnit(msg::kUninstallFailedFmt, msg::kUninstalled, silent, exitStatus,
             [&] { removeServiceUnit(Name); });
}

void TIWServiceModule::changeUnit(std::string_view failedFmt, std::string_view succeeded,
                                  bool silent, int& exitStatus,
                                  const std::function<void()>& change) {
  try {
    change();
  } catch (const std::exception& e) {
    operatorLine(LinePriority::Error, failureText(failedFmt, DisplayName, e.what()));
    exitStatus = 1;
    return;
  }
  // Runs only after a change that did not raise, so the manager rereads the unit files.
  reloadServiceManager();
  if (!silent) operatorLine(LinePriority::Info, std::string(succeeded));
}

void TIWServiceModule::runAsService(int& exitStatus) {
  if (!StartedByServiceManager()) {
    const std::string text(msg::kNoServiceManager);
    syslogError(text);
    stderrLine(LinePriority::Error, text);
    exitStatus = 1;
    return;
  }
  // Handlers first: a stop request that arrives while the listeners open is kept.
  StopSignals stop;
  ServiceStart();
  while (!stop.wait()) RequestReload();
  ServiceStop();
  WaitStopped();
}

}  // namespace orv
