#pragma once
// The application's HTTP server: hands every request to the framework in process. It
// encodes the request into a request packet in a fresh 32768-byte block, calls the
// HTTP hook (HttpHook.h) with it, reads the reply packet the hook leaves in the block
// into the response, and lets the framework compress the content. An error on that way
// (no hook, a bad reply packet, a missing file) answers 400 with the error's message as
// the status text.
//
// Bindings: one per comma-separated address of BoundIP at Port, or one at 0.0.0.0.
// Keep-alive follows the controller's HttpKeepAlive (false: one request per
// connection). Bodies are read into a stream that moves to a temporary file past 32759
// bytes.
//
// HTTPS: after InitHTTPS every accepted connection is wrapped in TLS by the server I/O
// handler (TInServerIOHandlerSSLOpenSSL) before its first request line; requests that
// came over TLS reach the framework with HttpsHeader "on".
//
// Threads: constructed, started and stopped by the controlling thread; requests run on
// connection threads (see TInCustomTCPServer). ReloadHTTPS may run on any thread.
#include <cstdint>
#include <memory>
#include <string>

#include "transport/THttpRequest.h"
#include "transport/TInCustomHTTPServer.h"
#include "transport/TInSSLOptions.h"
#include "transport/TrustedProxies.h"

namespace orv {

class TInServerIOHandlerSSLOpenSSL;

class THTTPServerIn : public TInCustomHTTPServer {
 public:
  // The largest request body that is not a form and still reaches the framework (as the
  // server variable REQUEST_BODY); a JSON document of a machine client fits well.
  static constexpr std::uint64_t kMaxRawBodyInPacket = 1024 * 1024;

  // Pending connections the system queues for the listener.
  static constexpr int kListenQueue = 511;

  // `boundIP`: comma-separated addresses, empty for all IPv4 interfaces.
  THTTPServerIn(const std::string& boundIP, int port, bool httpKeepAlive = false);
  ~THTTPServerIn() override;

  // The port of the first binding once active (the one the system chose for port 0).
  int Port() const { return boundPort(0); }

  // Makes this the TLS server: builds the TLS context from the options (raising its
  // failure text, see TInServerIOHandlerSSLOpenSSL::Init). Call while inactive.
  void InitHTTPS(TInSSLOptions options);
  // Builds a new TLS context from the same files for the connections accepted from now
  // on; raises (and keeps the current context) when it cannot be built.
  void ReloadHTTPS();
  bool IsHTTPS() const { return ssl_ != nullptr; }

  // Reverse proxies whose "X-Forwarded-For" and "X-Forwarded-Proto" are believed (set
  // before the server starts).
  TrustedProxies Proxies;
  // The header a signing-in proxy names the user in; believed only from Proxies (empty:
  // no such header; set before the server starts).
  std::string UserHeader;
  // Set by a listener whose connections all come over TLS without a TLS context of its
  // own (tests): every request it reads is marked as such (TInHTTPRequestInfo::OverTLS).
  bool ListensForTLS = false;

  // The request packet's view of an HTTP request; `localPort` is the connection's port,
  // the server port when the Host header names none. The server variables come from
  // the connection, never from the client: the client address is the peer's, or, for a
  // peer in `proxies`, the last address of its "X-Forwarded-For"; HTTPS is "on" for a
  // request over TLS or one a trusted proxy reports as "https"; headers named like
  // server variables ("HTTP_CLIENT_IP", "Auth_User", "HTTPS"...) are ignored. The
  // request's user (AuthUser) is the last `userHeader` line of a request from a peer in
  // `proxies`, and never set from anyone else; the server variable "TLS_CONNECTION" is
  // "on" for a request that came over TLS to this server (not through a proxy).
  static THttpRequest requestForPacket(const TInHTTPRequestInfo& request, int localPort,
                                       const TrustedProxies& proxies = {},
                                       const std::string& userHeader = {});
  // The client address a trusted proxy in `proxies` names for the request (the last
  // address of its "X-Forwarded-For"), or empty: the request came from elsewhere, or
  // the proxy named no valid address.
  static std::string forwardedClientOf(const TInHTTPRequestInfo& request,
                                       const TrustedProxies& proxies);

 protected:
  void DoCommandGet(TInContext& context, TInHTTPRequestInfo& request,
                    TInHTTPResponseInfo& response) override;
  void DoCommandOther(TInContext& context, TInHTTPRequestInfo& request,
                      TInHTTPResponseInfo& response) override;
  std::unique_ptr<THsmStream> CreatePostStream(TInContext& context,
                                               const TInHeaderList& headers) override;
  std::unique_ptr<TInIOHandler> makeIOHandler(Socket socket) override;
  // The client as the server variables give it: forwardedClientOf, else the peer.
  std::string clientAddress(const TInHTTPRequestInfo& request) const override;

 private:
  void dispatch(TInIOHandler& io, TInHTTPRequestInfo& request, TInHTTPResponseInfo& response);

  std::unique_ptr<TInServerIOHandlerSSLOpenSSL> ssl_;
};

// The port a Host value names ("h:8080" -> 8080), or -1 when it names none.
int portOfHost(const std::string& host);

// The bindings for a BoundIP setting: each non-empty comma-separated address, or
// "0.0.0.0" when there is none.
std::vector<TInSocketHandle> bindingsFor(const std::string& boundIP, int port);

}  // namespace orv
