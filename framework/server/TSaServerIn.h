#pragma once
// TSaServerIn: the framework's server wrapper, which owns the application's listeners.
// The standalone window, service mode and the foreground server ("-SERVE") make one
// and start and stop it. It holds a plain HTTP server (THTTPServerIn) and, when the
// controller names a TLS port, the TLS server; their bindings come from the
// controller's BoundIP (one per comma-separated address, else 0.0.0.0) at Port and
// SSLOptions.Port.
//
// Before a start, the operator's [LIMITS] (OperatorSettings) become the transport's
// limits, with MaxConnections kept below what the process's descriptors allow (the soft
// descriptor limit is raised to the hard one first).
//
// After a start, the port the plain server actually listens on is written back into
// the controller's Port (so port 0 in the settings means "any free port").
//
// The TLS server reads its certificate ("cert.pem"), key ("key.pem") and optional root
// certificate ("root.pem") from the application path, the key's password and the
// protocol and cipher choices from the controller's SSLOptions. Each listener that
// starts logs "Application initialized and listening on (HTTP) port: " + port (or
// "(HTTPS)"). ReloadTLS rebuilds the TLS context from the files (certificate renewal
// without a restart).
//
// From Start to Stop it owns the access log ("<AppName>-access.log" beside the
// executable, unless the operator's [LOG] AccessLog is off): both listeners log each
// answered request there; ReopenLogs opens the file anew after a log rotation.
//
// While it lives it is one of the controller's health checks: "/$/health" fails while
// its listeners are not serving (before Start, once Stop has begun).
//
// Used by the thread that starts and stops serving; requests run on the transport's
// connection threads. The controller must outlive it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "transport/SendHook.h"

namespace orv {

class AccessLog;
class THTTPServerIn;
class TIWServerControllerBase;
struct TInSSLOptions;

// The access log's file: "<AppName>-access.log" in the application path.
std::string accessLogPath();

// The TLS settings of the controller as the transport takes them: the files in the
// application path, the password hook, versions, ciphers, DH parameters.
TInSSLOptions tlsOptionsFor(const TIWServerControllerBase& controller);

class TSaServerIn {
 public:
  // Reads BoundIP, Port, HttpKeepAlive and the TLS options from the controller.
  TSaServerIn();
  // Stops serving.
  ~TSaServerIn();
  TSaServerIn(const TSaServerIn&) = delete;
  TSaServerIn& operator=(const TSaServerIn&) = delete;

  // Gives every connection either server accepts from now on a sending hook made by
  // `factory` (the desktop window counts the bytes sent and simulates slow links). Set
  // before Start; called on the accepting threads at accept time.
  void SetSendHookFactory(std::function<SendHook()> factory);

  // Starts the TLS server (TLS port above 0) and the plain server (unless a TLS port is
  // set and plain requests are blocked). A failure (a port in use, a certificate that
  // cannot be loaded, ...) leaves nothing listening and reaches the caller with its
  // text.
  void Start();
  // Builds a new TLS context from the certificate files for the connections accepted
  // from now on. Raises with the failure text (the current context stays) when it
  // cannot be built; does nothing without an active TLS server.
  void ReloadTLS();
  // Asks the access log to open its file anew (on its writer thread, after writing the
  // lines it holds into the file it has open), so a rotated log is left alone. On the
  // thread that starts and stops serving.
  void ReopenLogs();
  // Stops both servers: no new connections; connections waiting for a request are
  // closed at once, requests being answered get [LIMITS] StopGracePeriod to finish, the
  // rest are closed; returns when every connection thread has been joined.
  void Stop();
  bool Active() const;

  // The port the plain server listens on (0 while it is not active).
  int Port() const;
  int SSLPort() const;
  THTTPServerIn& Http() { return *http_; }

 private:
  // Declared before the servers, so that it outlives them even when Stop never ran.
  std::unique_ptr<AccessLog> accessLog_;
  std::unique_ptr<THTTPServerIn> http_;
  std::unique_ptr<THTTPServerIn> https_;  // none without a TLS port
  bool httpActive_ = false;
  // From a successful Start to the beginning of Stop; read by the health check.
  std::atomic<bool> serving_{false};
  std::uint64_t healthCheck_ = 0;
  std::function<SendHook()> sendHookFactory_;
};

}  // namespace orv
