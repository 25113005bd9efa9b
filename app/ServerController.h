#pragma once
// ServerController: this application's server controller. TIWServerController fixes
// the program's server settings at build time (every value that differs from the
// framework's defaults) and gives each new browser session its TIWUserSession.
//
// One instance per process, built at start-up by the framework from the registered
// class (InitializeServerControllerUnit) and reached through IWServerController().
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/server/TIWServerControllerBase.h"

namespace orv {

class ResultCache;
class TIWApplication;
class THttpRequest;
class THttpReply;

// Requests the application answers itself, before the framework's dispatch and without
// a session (the machine interface). The controller owns its extension.
class RequestExtension {
 public:
  virtual ~RequestExtension() = default;
  // Whether the request was answered.
  virtual bool handle(const std::string& path, THttpRequest& request, THttpReply& reply) = 0;
};
class TIWServerController;
// Builds the extension for a controller being built (its settings from port.ini are not
// read yet: read them per request). Registered on the main thread before start-up,
// like the main page class.
using RequestExtensionFactory =
    std::function<std::unique_ptr<RequestExtension>(TIWServerController& controller)>;
void SetRequestExtensionFactory(RequestExtensionFactory factory);

// The build-time settings that are texts.
inline constexpr std::string_view kOrvAppName = "ORVWS_8001";
inline constexpr std::string_view kOrvDescription = "ORV Web Server Application  for port 8001";
inline constexpr std::string_view kOrvDisplayName = "ORV Web Server Application";
inline constexpr int kOrvPort = 8001;

// The application name and the description of a server on `port`: "ORVWS_" + port and
// "ORV Web Server Application  for port " + port (the build-time texts for 8001). They
// name the session cookie ("IW_" + name) and the service unit, so two servers on one
// host, each on its own port, never share either.
std::string orvAppName(int port);
std::string orvDescription(int port);

class TIWServerController : public TIWServerControllerBase {
 public:
  explicit TIWServerController(ConstructionKey key);
  ~TIWServerController() override;

  // OnNewSession: gives the session a fresh TIWUserSession (no owner); the session's
  // Data owns it from then on.
  void IWServerControllerBaseNewSession(TIWApplication& ASession);

  // The result cache of the solve cycles, in the cache folder's "results/" with the
  // operator's [CACHE] settings; null when the operator switched it off or declared
  // the solver non-deterministic. Made at the
  // first solve (the settings and the cache folder are fixed by then); any request
  // thread may ask.
  ResultCache* SolveResultCache();

 protected:
  void ApplyStoredSettings() override;

 private:
  std::unique_ptr<RequestExtension> extension_;  // null when none is registered
  std::once_flag resultCacheMade_;
  std::unique_ptr<ResultCache> resultCache_;  // null until made, or when switched off
};

// Registers TIWServerController as the class start-up builds.
void InitializeServerControllerUnit();

}  // namespace orv
