#include "framework/server/TSaServerIn.h"

#include <mutex>
#include <stdexcept>
#include <thread>

#include "framework/server/TIWServerControllerBase.h"
#include "platform/LogFile.h"
#include "platform/RateLimitedLog.h"
#include "transport/THTTPServerIn.h"
#include "transport/TransportLimits.h"

namespace orv {
namespace {

struct TlsSlot {
  std::mutex mutex;  // guards factory; a leaf lock
  TSaServerIn::TlsServerFactory factory;
};

TlsSlot& tlsSlot() {
  static TlsSlot slot;
  return slot;
}

// The operator's [LIMITS] as the transport takes them.
TransportLimits transportLimitsOf(const OperatorSettings& op) {
  using std::chrono::seconds;
  TransportLimits l;
  l.maxConnectionsPerAddress = op.maxConnectionsPerAddress;
  // The addresses of the trusted reverse proxies are exempt from the per-address limit
  // (every visitor behind a proxy shares its address); none are configured here yet.
  l.exemptAddresses = {};
  l.threadStackSize = static_cast<std::size_t>(op.threadStackSize);
  l.parkedThreads = op.parkedThreads;
  l.parkedThreadIdle = seconds(op.parkedThreadIdle);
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
    LogFileAppend("Warning: MaxConnections " + std::to_string(op.maxConnections) +
                      " lowered to " + std::to_string(allowed) + ", what " +
                      std::to_string(descriptors) + " open descriptors allow",
                  "log");
  return allowed;
}

void applyLimits(TInCustomTCPServer& server, const OperatorSettings& op) {
  server.MaxConnections = maxConnectionsOf(op);
  server.Limits = transportLimitsOf(op);
}

}  // namespace

void TSaServerIn::SetTlsServerFactory(TlsServerFactory factory) {
  auto& s = tlsSlot();
  std::lock_guard hold(s.mutex);
  s.factory = std::move(factory);
}

TSaServerIn::TSaServerIn() {
  const TIWServerControllerBase* c = IWServerController();
  if (c == nullptr) throw std::runtime_error("No server controller is defined.");
  http_ = std::make_unique<THTTPServerIn>(c->BoundIP(), c->Port(), c->HttpKeepAlive());
}

TSaServerIn::~TSaServerIn() {
  try {
    Stop();
  } catch (...) {
  }
}

void TSaServerIn::Start() {
  TIWServerControllerBase* c = IWServerController();
  if (c == nullptr) throw std::runtime_error("No server controller is defined.");
  const int sslPort = c->SSLOptions().Port();
  if (sslPort > 0) {
    TlsServerFactory factory;
    {
      auto& s = tlsSlot();
      std::lock_guard hold(s.mutex);
      factory = s.factory;
    }
    if (!factory) throw std::runtime_error("The TLS listener is not part of this build.");
    https_ = factory(c->BoundIP(), sslPort);
    applyLimits(*https_, c->Operator());
    https_->SetActive(true);
  } else {
    c->SSLOptions().SetPort(0);
  }
  const bool blockPlain =
      sslPort > 0 && c->SSLOptions().NonSSLRequest() == NonSSLRequestMode::nsBlock;
  if (!blockPlain) {
    applyLimits(*http_, c->Operator());
    try {
      http_->SetActive(true);
    } catch (...) {
      if (https_) https_->SetActive(false);
      throw;
    }
    httpActive_ = true;
    c->SetPort(http_->Port());
  }
}

void TSaServerIn::Stop() {
  // Both stop at once, so that the grace periods do not add up.
  std::thread tls;
  if (https_ && https_->Active()) tls = std::thread([this] { https_->SetActive(false); });
  if (http_) http_->SetActive(false);
  httpActive_ = false;
  if (tls.joinable()) tls.join();
  // What a burst of failures left unsaid reaches the log before the process ends.
  runtimeLog().flush();
}

bool TSaServerIn::Active() const {
  return (http_ && http_->Active()) || (https_ && https_->Active());
}

int TSaServerIn::Port() const { return httpActive_ && http_->Active() ? http_->Port() : 0; }

int TSaServerIn::SSLPort() const {
  return https_ && https_->Active() ? https_->boundPort(0) : 0;
}

}  // namespace orv
