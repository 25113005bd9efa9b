#include "framework/server/TSaServerIn.h"

#include <stdexcept>
#include <thread>

#include "framework/server/Messages.h"
#include "framework/server/TIWServerControllerBase.h"
#include "platform/ChildProcess.h"
#include "platform/ExePaths.h"
#include "platform/LogFile.h"
#include "platform/RateLimitedLog.h"
#include "platform/SwallowedError.h"
#include "transport/AccessLog.h"
#include "transport/InErrors.h"
#include "transport/THTTPServerIn.h"
#include "transport/TInSSLOptions.h"
#include "transport/TransportLimits.h"

namespace orv {
namespace {

TInSSLVersion toTransport(SSLVersion v) {
  switch (v) {
    case SSLVersion::SSLv2:
      return TInSSLVersion::SSLv2;
    case SSLVersion::SSLv23:
      return TInSSLVersion::SSLv23;
    case SSLVersion::SSLv3:
      return TInSSLVersion::SSLv3;
    case SSLVersion::TLSv1:
      return TInSSLVersion::TLSv1;
    case SSLVersion::TLSv11:
      return TInSSLVersion::TLSv11;
    case SSLVersion::TLSv12:
      return TInSSLVersion::TLSv12;
    case SSLVersion::TLSv13:
      return TInSSLVersion::TLSv13;
  }
  return TInSSLVersion::TLSv12;
}

void logListening(const char* scheme, int port) {
  LogFileAppend(std::string(msg::kListeningOnPort) + scheme + " port: " + std::to_string(port),
                "log");
}

// Opens a listener. A socket failure (a taken port, no right to bind) names the port,
// so that the line in the log says which listener did not open.
void openListener(THTTPServerIn& server) {
  try {
    server.SetActive(true);
  } catch (const EInSocketError& e) {
    throw EInSocketError(std::string(msg::kListenerFailedPrefix) +
                             std::to_string(server.DefaultPort) + ": " + e.what(),
                         e.errorCode(), e.peerGone());
  }
}

// The operator's [LIMITS] as the transport takes them.
TransportLimits transportLimitsOf(const OperatorSettings& op) {
  using std::chrono::seconds;
  TransportLimits l;
  l.maxConnectionsPerAddress = op.maxConnectionsPerAddress;
  // The trusted reverse proxies are exempt from the per-address limit: every visitor
  // behind a proxy shares its address.
  l.exemptAddresses = TrustedProxies::parse(op.trustedProxies);
  l.threadStackSize = static_cast<std::size_t>(op.threadStackSize);
  l.parkedThreads = op.parkedThreads;
  l.parkedThreadIdle = seconds(op.parkedThreadIdle);
  l.firstDataWait = seconds(op.firstDataWait);
  l.headTimeout = seconds(op.headTimeout);
  l.headTimeoutMax = seconds(op.headTimeoutMax);
  l.maxHeadSize = static_cast<std::size_t>(op.maxHeadSize);
  l.minTransferRate = static_cast<std::uint64_t>(op.minTransferRate);
  l.transferRateWindow = seconds(op.transferRateWindow);
  l.maxBodySize = static_cast<std::uint64_t>(op.maxBodySize);
  l.stopGracePeriod = seconds(op.stopGracePeriod);
  return l;
}

// The operator's MaxConnections, kept below what the process's descriptors allow.
int maxConnectionsOf(const OperatorSettings& op) {
  const std::uint64_t descriptors = raiseDescriptorLimit();
  const int allowed = connectionsAllowedBy(descriptors);
  if (op.maxConnections > 0 && op.maxConnections <= allowed) return op.maxConnections;
  // The default adapts quietly to the machine; a value the operator chose is reported.
  if (op.maxConnections > allowed && op.maxConnections != OperatorSettings{}.maxConnections)
    LogFileAppend("Warning: MaxConnections " + std::to_string(op.maxConnections) + " lowered to " +
                      std::to_string(allowed) + ", what " + std::to_string(descriptors) +
                      " open descriptors allow",
                  "log");
  return allowed;
}

void applyLimits(TInCustomTCPServer& server, TIWServerControllerBase& c) {
  server.MaxConnections = maxConnectionsOf(c.Operator());
  server.Limits = transportLimitsOf(c.Operator());
  // The controller outlives the servers, so its metrics outlive their counting.
  server.Metrics = &c.Metrics().transport;
}

// The operator's [LOG] access log, or none when it is switched off.
std::unique_ptr<AccessLog> accessLogOf(const OperatorSettings& op) {
  if (!op.accessLog) return nullptr;
  AccessLog::Options o;
  o.path = accessLogPath();
  o.maxQueuedLines = static_cast<std::size_t>(op.accessLogQueue);
  return std::make_unique<AccessLog>(std::move(o));
}

}  // namespace

std::string accessLogPath() {
  const ExePaths& p = exePaths();
  return p.appPath + p.appName + std::string(msg::kAccessLogSuffix);
}

TInSSLOptions tlsOptionsFor(const TIWServerControllerBase& c) {
  const TIWSSLOptions& s = c.SSLOptions();
  const std::string& dir = exePaths().appPath;
  TInSSLOptions o;
  o.CertFile = dir + std::string(msg::kCertFile);
  o.KeyFile = dir + std::string(msg::kKeyFile);
  o.RootCertFile = dir + std::string(msg::kRootCertFile);
  o.Method = toTransport(s.SSLVersion());
  for (SSLVersion v : s.SSLVersions()) o.SSLVersions.insert(toTransport(v));
  o.CipherList = s.CipherList();
  o.DHParamsFile = s.DHParamsFile();
  // Asked at the moment the key is loaded (start and every renewal), so a password
  // changed in the settings is the one used.
  o.OnGetPassword = [] {
    const TIWServerControllerBase* controller = IWServerController();
    return controller != nullptr ? controller->SSLOptions().CertificatePassword() : std::string();
  };
  return o;
}

TSaServerIn::TSaServerIn() {
  TIWServerControllerBase* c = IWServerController();
  if (c == nullptr) throw std::runtime_error("No server controller is defined.");
  http_ = std::make_unique<THTTPServerIn>(c->BoundIP(), c->Port(), c->HttpKeepAlive());
  http_->Proxies = TrustedProxies::parse(c->Operator().trustedProxies);
  if (c->Operator().signInMode == SignInMode::proxy)
    http_->UserHeader = c->Operator().signInUserHeader;
  healthCheck_ = c->Health().add(
      [this] { return serving_.load() ? std::string() : std::string(msg::kHealthNotListening); });
}

TSaServerIn::~TSaServerIn() {
  // Withdrawn first: a check running on a request thread finishes before this goes.
  if (TIWServerControllerBase* c = IWServerController()) c->Health().remove(healthCheck_);
  try {
    Stop();
  } catch (...) {
    logSwallowedError("listener stop");
  }
}

void TSaServerIn::SetSendHookFactory(std::function<SendHook()> factory) {
  sendHookFactory_ = std::move(factory);
  http_->MakeSendHook = sendHookFactory_;
}

void TSaServerIn::Start() {
  TIWServerControllerBase* c = IWServerController();
  if (c == nullptr) throw std::runtime_error("No server controller is defined.");
  const int sslPort = c->SSLOptions().Port();
  // Made before the listeners so that their first answers have it; it goes at Stop
  // after them.
  accessLog_ = accessLogOf(c->Operator());
  if (sslPort > 0) {
    auto https = std::make_unique<THTTPServerIn>(c->BoundIP(), sslPort, c->HttpKeepAlive());
    https->InitHTTPS(tlsOptionsFor(*c));
    applyLimits(*https, *c);
    https->RequestLog = accessLog_.get();
    https->Proxies = http_->Proxies;
    https->UserHeader = http_->UserHeader;
    https->MakeSendHook = sendHookFactory_;
    openListener(*https);
    https_ = std::move(https);
    logListening("(HTTPS)", https_->Port());
  } else {
    c->SSLOptions().SetPort(0);
  }
  const bool blockPlain =
      sslPort > 0 && c->SSLOptions().NonSSLRequest() == NonSSLRequestMode::nsBlock;
  if (!blockPlain) {
    applyLimits(*http_, *c);
    http_->RequestLog = accessLog_.get();
    try {
      openListener(*http_);
    } catch (...) {
      if (https_) https_->SetActive(false);
      throw;
    }
    httpActive_ = true;
    c->SetPort(http_->Port());
    logListening("(HTTP)", http_->Port());
  }
  serving_ = true;
}

void TSaServerIn::ReloadTLS() {
  if (https_ && https_->Active()) https_->ReloadHTTPS();
}

void TSaServerIn::Stop() {
  // A load balancer asking during the grace period learns that this server is going.
  serving_ = false;
  // Running solver programs end first (their whole process groups), so that the
  // requests waiting for them finish at once instead of holding the stop up to the
  // solver time limit. Programs started while the listeners stop end at once too, and
  // solves waiting for a turn give up at once.
  TIWServerControllerBase* c = IWServerController();
  if (c != nullptr) c->solverQueue().stop();
  stopAllChildProcesses();
  // Both stop at once, so that the grace periods do not add up.
  std::thread tls;
  if (https_ && https_->Active()) tls = std::thread([this] { https_->SetActive(false); });
  if (http_) http_->SetActive(false);
  httpActive_ = false;
  if (tls.joinable()) tls.join();
  allowChildProcesses();
  if (c != nullptr) c->solverQueue().resume();
  // Every connection thread has been joined: no answer is logged any more, and the
  // access log writes what it holds before it goes.
  if (https_) https_->RequestLog = nullptr;
  if (http_) http_->RequestLog = nullptr;
  accessLog_.reset();
  // What a burst of failures left unsaid reaches the log before the process ends.
  runtimeLog().flush();
}

void TSaServerIn::ReopenLogs() {
  if (accessLog_) accessLog_->reopen();
}

bool TSaServerIn::Active() const {
  return (http_ && http_->Active()) || (https_ && https_->Active());
}

int TSaServerIn::Port() const { return httpActive_ && http_->Active() ? http_->Port() : 0; }

int TSaServerIn::SSLPort() const { return https_ && https_->Active() ? https_->Port() : 0; }

}  // namespace orv
