#pragma once
// TIWServiceModule: service mode, the process as a systemd service. Without the "GUI"
// switch the program installs its unit ("INSTALL"), removes it ("UNINSTALL"), or runs
// the server as the service when systemd started it, until the stop request (SIGTERM).
// The service is named after the application (AppName) and described by the
// controller's Description; see ServiceUnitFile.h for the unit it writes.
//
// What the design shows in message boxes is one line on standard error (the journal,
// with its priority, when run by systemd) and one in the log file.
//
// Created by ServiceInit on the main thread, which is also the one that receives the
// stop request; the server runs on TIWServiceThread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/TIWServiceThread.h"

namespace orv {

class TIWServiceModule {
 public:
  using ServerClass = TIWServiceThread::ServerClass;

  // Installs or removes the service, or runs as the service, as `params` (the process's
  // parameters) ask. Returns true when it installed or removed the service (or tried
  // to), or when the service was asked to start. `exitStatus` receives the process's
  // exit status: 1 after a failed install or removal, and when the process was started
  // by hand (not by systemd: the error goes to syslog and standard error); 0 otherwise.
  // No server class: false at once.
  static bool ServiceInit(const std::string& applicationName, const std::string& serviceName,
                          ServerClass serverClass, const std::string& description,
                          const std::vector<std::string>& params, int& exitStatus);

  // Installs ServiceInit (with the server class TSaServerIn and the process's own
  // parameters) as start-up's service mode.
  static void Register();

  // Whether systemd started this process (it sets INVOCATION_ID for every service it
  // runs); only then can the process run as the service.
  static bool StartedByServiceManager();

  TIWServiceModule(ServerClass serverClass, const std::string& displayName, const std::string& name,
                   const std::string& description);
  ~TIWServiceModule();
  TIWServiceModule(const TIWServiceModule&) = delete;
  TIWServiceModule& operator=(const TIWServiceModule&) = delete;

  // The start handler: creates the service thread and starts it (it reports READY=1
  // once its listeners are open).
  void ServiceStart();
  // The stop handler: STOPPING=1, and tells the service thread to stop; the listeners
  // close as soon as it wakes.
  void ServiceStop();
  // Waits until the service thread has freed the server.
  void WaitStopped();
  // SIGHUP: the service thread has the access log reopened and its TLS listener take
  // the renewed certificate files.
  void RequestReload();

  // The service manager has asked the service to start.
  bool mStartTried = false;

  // Service settings.
  const std::string Name;         // the unit's name: AppName
  const std::string DisplayName;  // in messages: AppName
  const std::string Description;  // the unit's Description=
  static constexpr bool AllowPause = false;
  static constexpr std::chrono::milliseconds WaitHint{5000};

 private:
  void install(const std::vector<std::string>& params, bool silent, int& exitStatus);
  void uninstall(bool silent, int& exitStatus);
  // Makes the change to the unit; reports its failure (exit status 1), or reloads the
  // service manager and reports success unless silent.
  void changeUnit(std::string_view failedFmt, std::string_view succeeded, bool silent,
                  int& exitStatus, const std::function<void()>& change);
  void runAsService(int& exitStatus);

  ServerClass FServiceComponentClass;
  std::unique_ptr<TIWServiceThread> FRunThread;
};

}  // namespace orv
