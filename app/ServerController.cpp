#include "app/ServerController.h"

#include <memory>
#include <mutex>

#include "app/InputSets.h"
#include "app/LayoutText.h"
#include "app/Messages.h"
#include "app/ResultCache.h"
#include "app/UserSessionUnit.h"
#include "app/WDiagramU.h"
#include "framework/server/TIWApplication.h"
#include "platform/ExePaths.h"
#include "platform/LogFile.h"

namespace orv {

namespace {

struct ExtensionSlot {
  std::mutex mutex;  // guards factory; a leaf lock
  RequestExtensionFactory factory;
};

ExtensionSlot& extensionSlot() {
  static ExtensionSlot slot;
  return slot;
}

}  // namespace

void SetRequestExtensionFactory(RequestExtensionFactory factory) {
  ExtensionSlot& slot = extensionSlot();
  std::lock_guard lock(slot.mutex);
  slot.factory = std::move(factory);
}

std::string orvAppName(int port) { return "ORVWS_" + std::to_string(port); }

std::string orvDescription(int port) {
  return "ORV Web Server Application  for port " + std::to_string(port);
}

TIWServerController::TIWServerController(ConstructionKey key) : TIWServerControllerBase(key) {
  // A server killed while it saved a set left the set's temporary file behind.
  if (const std::size_t removed = removeLeftoverSetFiles(exePaths().appPath + "DATA/"); removed > 0)
    LogFileAppend(std::string(msg::kLeftoverSetFilesRemoved) + std::to_string(removed), "log");
}

TIWServerController::~TIWServerController() = default;

ResultCache* TIWServerController::SolveResultCache() {
  std::call_once(resultCacheMade_, [this] {
    const OperatorSettings& settings = Operator();
    // A solver that may answer the same inputs differently has no answer to keep.
    if (!settings.cacheEnabled || settings.solverNonDeterministic || CacheDir().empty()) return;
    std::string folder = CacheDir();
    if (folder.back() != '/') folder += '/';
    WatchedFiles files;
    files.watch = settings.cacheWatchFiles;
    files.ignore = settings.cacheIgnoreFiles;
    files.extraFolders = settings.cacheExtraFolders;
    files.serverFolders = {folder};
    files.maxEntries = static_cast<std::size_t>(settings.cacheMaxWatchedFiles);
    files.scanEverySolve = settings.cacheScanEverySolve;
    resultCache_ = std::make_unique<ResultCache>(
        folder + "results/", static_cast<std::uint64_t>(settings.cacheMaxBytes), std::move(files));
  });
  return resultCache_.get();
}

void TIWServerController::ApplyStoredSettings() {
  SetAppName(std::string(kOrvAppName));
  SetDescription(std::string(kOrvDescription));
  SetDisplayName(std::string(kOrvDisplayName));
  SetPort(kOrvPort);
  SetSessionTimeout(10);
  SetShowLoadingAnimation(true);
  SetRedirectMsgDelay(0);
  SetServerResizeTimeout(0);
  // One session per browser, tracked by the cookie.
  SetAllowMultipleSessionsPerUser(false);
  SSLOptions().SetPort(0);  // no TLS listener
  SSLOptions().SetNonSSLRequest(NonSSLRequestMode::nsAccept);
  SSLOptions().SetSSLVersion(SSLVersion::SSLv3);
  SSLOptions().SetSSLVersions({});
  ExceptionLogger().SetReportInfos({ReportInfo::riAppInfo, ReportInfo::riExceptionInfo,
                                    ReportInfo::riIWAppInfo, ReportInfo::riStackTrace});
  // The port may come from port.ini, which is read after these settings: the names
  // that carry the port follow it once it is known.
  OnConfig = [](TIWServerControllerBase& c) {
    c.SetAppName(orvAppName(c.Port()));
    c.SetDescription(orvDescription(c.Port()));
  };
  // A submit of a page whose session is gone brings its inputs into a new session.
  OnRestoreSession = [](TIWApplication& /*session*/, TIWAppForm& page,
                        const std::vector<std::string>& params, bool expired) {
    if (auto* calculator = dynamic_cast<TORVServerForm*>(&page))
      calculator->RestoreLostInputs(params, expired);
  };
  // The controller outlives every session, so the handler's `this` stays valid.
  OnNewSession = [this](TIWApplication& session) { IWServerControllerBaseNewSession(session); };
  // A server whose calculation is missing serves only the page that says so: not
  // healthy. Looked up anew at every check, so files put in place later count.
  Health().add([] {
    return findCalculationFiles(exePaths().appPath).found()
               ? std::string()
               : std::string(msg::kHealthNoCalculation);
  });
  RequestExtensionFactory factory;
  {
    ExtensionSlot& slot = extensionSlot();
    std::lock_guard lock(slot.mutex);
    factory = slot.factory;
  }
  if (factory) {
    extension_ = factory(*this);
    // The extension lives as long as the controller, which outlives every request.
    if (extension_) {
      OnExecuteRequest = [ext = extension_.get()](const std::string& path, THttpRequest& request,
                                                   bool& handled, THttpReply& reply) {
        handled = ext->handle(path, request, reply);
      };
    }
  }
}

void TIWServerController::IWServerControllerBaseNewSession(TIWApplication& ASession) {
  ASession.SetData(std::make_unique<TIWUserSession>(&ASession));
}

void InitializeServerControllerUnit() {
  TIWServerControllerBase::SetServerControllerClass<TIWServerController>();
}

}  // namespace orv
