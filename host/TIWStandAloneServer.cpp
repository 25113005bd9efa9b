#include "host/TIWStandAloneServer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <stdexcept>

#include "framework/controls/ControlText.h"
#include "framework/server/Messages.h"
#include "framework/server/TIWApplication.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWSessions.h"
#include "framework/server/TSaServerIn.h"
#include "host/TIWStart.h"
#include "host/WindowMessages.h"
#include "platform/Process.h"

namespace orv {

namespace {

// A text holding one "%d", filled in.
std::string withNumber(std::string_view pattern, int number) {
  std::string text(pattern);
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
  return text;
}

std::string withThousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

// The first executable of the names found on PATH (empty when none is).
std::string firstOnPath(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string found = findProgram(name, {});
    if (!found.empty()) return found;
  }
  return {};
}

// The default browser's command: $BROWSER (its first ":"-separated entry) when set,
// else the desktop's URL handler.
std::string defaultBrowserCommand() {
  const char* env = std::getenv("BROWSER");
  std::string browser = env != nullptr ? env : "";
  browser = browser.substr(0, browser.find(':'));
  return browser.empty() ? std::string("xdg-open") : browser;
}

}  // namespace

std::string sentBytesText(std::uint64_t bytes) {
  if (bytes <= 1024) return withThousands(bytes) + " bytes";
  if (bytes <= 1048576) return withThousands(bytes / 1024) + " KB";
  return withThousands(bytes / 1048576) + " MB";
}

std::string startURLOf(bool ssl, const std::string& boundIP, int port, int sslPort,
                       const std::string& params) {
  std::string host = boundIP.substr(0, boundIP.find(','));
  if (host.empty()) host = "127.0.0.1";
  // An IPv6 address needs brackets in a URL, or its colons read as a port.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string url = ssl ? "https://" : "http://";
  url += host;
  if (ssl && sslPort != 443) url += ":" + std::to_string(sslPort);
  if (!ssl && port != 80) url += ":" + std::to_string(port);
  url += "/$/start";
  if (!params.empty()) url += "?" + params;
  return url;
}

// The registry's create and destroy hooks reach the standalone server through this
// link, which the server cuts when it goes, so a session destroyed later (by the purge
// thread, at finalisation) never calls into a freed object. The registry keeps the
// hooks installed; the mutex guards `target`.
struct TIWStandAloneServer::SessionHooks {
  std::mutex mutex;
  TIWStandAloneServer* target = nullptr;
};

TIWStandAloneServer::TIWStandAloneServer()
    : sessionHooks_(std::make_shared<SessionHooks>()),
      FFirefoxExecutable(firstOnPath({"firefox"})),
      FOperaExecutable(firstOnPath({"opera"})),
      FChromeExecutable(firstOnPath({"google-chrome", "chromium"})) {
  sessionHooks_->target = this;
}

TIWStandAloneServer::~TIWStandAloneServer() {
  // No connection thread runs after this (its events would reach the window).
  FHttpInstance.reset();
  std::lock_guard cut(sessionHooks_->mutex);
  sessionHooks_->target = nullptr;
}

void TIWStandAloneServer::Start(const TIWServerClass& serverClass) {
  // 1. Count the sessions.
  TIWSessions& registry = TIWSessions::Instance();
  const std::shared_ptr<SessionHooks> hooks = sessionHooks_;
  registry.FOnCreateSession = [hooks](TIWApplication&) {
    std::lock_guard hold(hooks->mutex);
    if (hooks->target == nullptr) return;
    ++hooks->target->FActiveSessions;
    if (hooks->target->FOnNewSession) hooks->target->FOnNewSession();
  };
  registry.FOnDestroySession = [hooks](TIWApplication& session) {
    if (session.AppID().empty()) return;  // never counted as registered
    std::lock_guard hold(hooks->mutex);
    if (hooks->target == nullptr) return;
    --hooks->target->FActiveSessions;
    if (hooks->target->FOnCloseSession) hooks->target->FOnCloseSession();
  };

  // 2., 3. The server object, its sending hook, its listeners.
  if (!serverClass) throw std::runtime_error(std::string(msg::kHttpClassNil));
  TIWServerControllerBase* controller = IWServerController();
  if (controller == nullptr) throw std::runtime_error(std::string(msg::kNoServerController));
  const int configuredPort = controller->Port();
  FHttpInstance = serverClass();
  FHttpInstance->SetSendHookFactory([this] { return MakeSendHook(); });
  try {
    FHttpInstance->Start();
  } catch (const std::exception& e) {
    // The reason goes to the application log file, which the window's lines point to;
    // the window stays usable without the listener.
    logStartError(e.what());
  }
  if (FHttpInstance->SSLPort() > 0)
    Log(std::string(msg::kListeningHttps) + std::to_string(FHttpInstance->SSLPort()));
  if (FHttpInstance->Port() > 0)
    Log(std::string(msg::kListeningHttp) + std::to_string(FHttpInstance->Port()));

  // 4. The listeners' state.
  logStartState(configuredPort);

  // 5.
  controller->MakeGUIActive();
}

void TIWStandAloneServer::logStartState(int configuredPort) {
  const TIWServerControllerBase* c = IWServerController();
  const int sslPort = c->SSLOptions().Port();
  if (configuredPort == 0) Log(std::string(msg::kPortAssignedBySystem));
  if (FHttpInstance->Port() > 0) {
    Log(withNumber(msg::kHttpActive, FHttpInstance->Port()));
  } else if (sslPort > 0 && FHttpInstance->SSLPort() > 0 &&
             c->SSLOptions().NonSSLRequest() == NonSSLRequestMode::nsBlock) {
    Log(std::string(msg::kHttpBlocked));
  } else {
    Log(withNumber(msg::kHttpFailed, configuredPort));
    Log(std::string(msg::kSeeLogFile));
  }
  if (sslPort > 0) {
    if (FHttpInstance->SSLPort() > 0) {
      Log(withNumber(msg::kHttpsActive, FHttpInstance->SSLPort()));
    } else {
      Log(withNumber(msg::kHttpsFailed, sslPort));
      Log(std::string(msg::kSeeLogFile));
    }
  }
  Log("");
  Log(std::string(msg::kLogSeparator));
  Log("");
}

void TIWStandAloneServer::Log(const std::string& text, bool detailedOnly) {
  if (detailedOnly && !FDebugLog) return;
  if (FOnDebugLog) FOnDebugLog(text);
}

std::string TIWStandAloneServer::StartURL(bool asSSL) const {
  const TIWServerControllerBase* c = IWServerController();
  if (c == nullptr) return {};
  return startURLOf(FSSL || asSSL, c->BoundIP(), c->Port(), c->SSLOptions().Port(), FParams);
}

std::string TIWStandAloneServer::BrowserExecutable(TIWRunIn browser) const {
  switch (browser) {
    case TIWRunIn::wbDefault:
      return defaultBrowserCommand();
    case TIWRunIn::wbFirefox:
      return FFirefoxExecutable;
    case TIWRunIn::wbOpera:
      return FOperaExecutable;
    case TIWRunIn::wbChrome:
      return FChromeExecutable;
    case TIWRunIn::wbIE:
    case TIWRunIn::wbSafari:
      return {};
  }
  return {};
}

bool TIWStandAloneServer::BrowserAvailable(TIWRunIn browser) const {
  return !BrowserExecutable(browser).empty();
}

void TIWStandAloneServer::Run() const { RunIn(FRunIn, false); }

void TIWStandAloneServer::RunIn(TIWRunIn browser, bool asSSL) const {
  const std::string program = BrowserExecutable(browser);
  int error = ENOENT;
  if (!program.empty()) {
    // Its own session and process group: the browser outlives the window freely.
    error = startProgramDetached({program, StartURL(asSSL)}, {});
  }
  if (error != 0) {
    const std::string reason =
        program.empty() ? std::string("browser not found") : program + ": " + std::strerror(error);
    throw std::runtime_error(detail::formatMessage(msg::kBrowserLaunchFailed, reason));
  }
}

void TIWStandAloneServer::ClearSessions() {
  TIWSessions::Instance().Clear();
  ResetTotalBytes();
}

void TIWStandAloneServer::CopyStartURLToClipboard() const {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromStdString(StartURL(false)));
}

void TIWStandAloneServer::SetConnectionSpeed(std::int64_t bitsPerSecond) {
  bitsPerSecond_.store(bitsPerSecond > 0 ? bitsPerSecond : 0);
}

SendHook TIWStandAloneServer::MakeSendHook() {
  return SendHook{[this](std::size_t n) { bytesSent(n); },
                  SendHook::bytesPerSecondOf(bitsPerSecond_.load())};
}

void TIWStandAloneServer::bytesSent(std::size_t bytes) {
  {
    std::unique_lock hold(FLock);
    FTotalBytes += bytes;
  }
  if (FOnUpdateTotalBytes) FOnUpdateTotalBytes();
}

std::uint64_t TIWStandAloneServer::GetTotalBytes() const {
  std::shared_lock hold(FLock);
  return FTotalBytes;
}

void TIWStandAloneServer::ResetTotalBytes() {
  {
    std::unique_lock hold(FLock);
    FTotalBytes = 0;
  }
  if (FOnUpdateTotalBytes) FOnUpdateTotalBytes();
}

}  // namespace orv
