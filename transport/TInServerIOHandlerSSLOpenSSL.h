#pragma once
// The server I/O handler of the TLS listener: it owns the TLS context (OpenSSL 3) built
// from TInSSLOptions and wraps every accepted socket of its server in a TLS connection
// that shares that context. The server side of the handshake runs on the connection's
// own thread when the connection first reads (before the first request line), bounded
// by the same read deadline as the request head; a handshake that fails raises on that
// connection only. Afterwards reads and writes go through the TLS session and the
// HTTP request loop runs unchanged on top.
//
// Protocol policy: SSL 2, SSL 3, TLS 1.0 and TLS 1.1 are never offered. Every method
// the settings can name (SSLv2, SSLv23, SSLv3, TLSv1, TLSv11, TLSv12) selects "TLS 1.2
// and newer"; a non-empty SSLVersions narrows that to the versions it holds (TLS 1.3
// alone, say); a set that holds neither TLS 1.2 nor TLS 1.3 is treated like an empty
// one. The default cipher list keeps only ciphers with forward secrecy (no 3DES) and
// offers them for RSA and ECDSA certificates alike.
//
// Renewal: Reload builds a new context from the files; new connections get it, the
// connections already open keep the one they started with. A context that fails to
// build raises and leaves the current one in place.
//
// Threads: Init and Reload may be called from any thread (the controlling thread, a
// signal-watching thread); makeIOHandler is called by connection threads. The current
// context is guarded by a leaf lock.
#include <memory>
#include <mutex>
#include <string>

#include "transport/Socket.h"
#include "transport/TInIOHandler.h"
#include "transport/TInSSLOptions.h"

namespace orv {

class TInServerIOHandlerSSLOpenSSL {
 public:
  // The default cipher list (TLS 1.2; TLS 1.3 has its own, the library's default).
  static const std::string& defaultCipherList();

  explicit TInServerIOHandlerSSLOpenSSL(TInSSLOptions options);
  ~TInServerIOHandlerSSLOpenSSL();
  TInServerIOHandlerSSLOpenSSL(const TInServerIOHandlerSSLOpenSSL&) = delete;
  TInServerIOHandlerSSLOpenSSL& operator=(const TInServerIOHandlerSSLOpenSSL&) = delete;

  const TInSSLOptions& SSLOptions() const { return options_; }

  // Builds the context. Raises EInException with one of "Error getting SSL method.",
  // "Error creating SSL context.", "Could not load root certificate.", "Could not load
  // certificate.", "Could not load key, check password.", "Could not load DH
  // Parameters." or "SetCipher failed.".
  void Init();
  // Builds a new context from the files and makes it current; raises as Init does and
  // then keeps the current one.
  void Reload();
  bool Initialized() const;

  // A TLS connection on the accepted socket, sharing the current context. Raises when
  // Init has not succeeded.
  std::unique_ptr<TInIOHandler> makeIOHandler(Socket socket);

 private:
  struct Context;
  std::shared_ptr<Context> build() const;

  TInSSLOptions options_;
  mutable std::mutex mutex_;  // guards context_; a leaf lock
  std::shared_ptr<Context> context_;
};

}  // namespace orv
