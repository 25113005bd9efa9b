#include "transport/TInServerIOHandlerSSLOpenSSL.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>

#include "transport/InErrors.h"
#include "transport/Messages.h"

namespace orv {

namespace {

// The cipher list for TLS 1.2. Forward secrecy only (ECDHE and DHE key exchange, no
// plain RSA key transport, no 3DES), AES-GCM before AES-CBC, the strongest first. The
// ECDSA variants serve ECDSA certificates (what ACME clients issue by default); the
// library skips the ones that do not fit the loaded certificate.
constexpr const char* kDefaultCipherList =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-SHA384:ECDHE-ECDSA-AES128-SHA256:"
    "ECDHE-ECDSA-AES256-SHA:ECDHE-ECDSA-AES128-SHA:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-SHA384:"
    "ECDHE-RSA-AES128-SHA256:ECDHE-RSA-AES256-SHA:ECDHE-RSA-AES128-SHA:"
    "DHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES256-SHA256:DHE-RSA-AES256-SHA:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES128-SHA256:DHE-RSA-AES128-SHA:"
    "!ADH:!EXP:!RC4:!eNULL@STRENGTH";

// Ephemeral key exchange groups: P-256 first; X25519 as well, so that a client that
// sends only an X25519 key share (most do) needs no extra round trip.
constexpr const char* kGroups = "P-256:X25519:P-384";

// Session id context: the server's sessions can be resumed only by this server.
constexpr unsigned char kSessionIdContext[] = "ORVWS TLS listener";

// Option bits. The settings were written for an older library generation, whose bits
// were 0x005B0FFF to set and 0x00040004 to clear afterwards. Their meaning in OpenSSL 3:
//   0x00000FFF  workarounds for old peers' bugs          -> SSL_OP_ALL
//   0x00010000  no resumption on renegotiation           -> SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION
//   0x00020000  no compression                           -> SSL_OP_NO_COMPRESSION
//   0x00080000  fresh ECDH key per handshake             -> always so in OpenSSL 3
//   0x00100000  fresh DH key per handshake               -> always so in OpenSSL 3
//   0x00400000  the server's cipher order wins           -> SSL_OP_CIPHER_SERVER_PREFERENCE
//   cleared: 0x00040000 unsafe legacy renegotiation      -> SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION
//            0x00000004 a workaround without a meaning any more
// Renegotiation is switched off altogether (SSL_OP_NO_RENEGOTIATION): TLS 1.3 has none,
// and a client asking for it in TLS 1.2 only costs the server handshakes.
constexpr std::uint64_t kSetOptions = SSL_OP_ALL | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION |
                                      SSL_OP_NO_COMPRESSION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                                      SSL_OP_NO_RENEGOTIATION;
constexpr std::uint64_t kClearOptions = SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION;

struct SslCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// The library's reason for the last error of this thread, for messages.
std::string lastErrorText() {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return "unknown";
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : "unknown";
}

[[noreturn]] void fail(std::string_view text) {
  ERR_clear_error();
  throw EInException(text);
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

// The lowest and highest version to offer (TLS1_2_VERSION or TLS1_3_VERSION).
void allowedRange(const TInSSLOptions& o, int& lowest, int& highest) {
  lowest = TLS1_2_VERSION;
  highest = TLS1_3_VERSION;
  const bool tls12 = o.SSLVersions.contains(TInSSLVersion::TLSv12);
  const bool tls13 = o.SSLVersions.contains(TInSSLVersion::TLSv13);
  if (tls12 != tls13) lowest = highest = tls12 ? TLS1_2_VERSION : TLS1_3_VERSION;
}

// Answers the library's request for the key password.
extern "C" int passwordCallback(char* buf, int size, int /*rwflag*/, void* userdata) {
  const auto* options = static_cast<const TInSSLOptions*>(userdata);
  if (options == nullptr || !options->OnGetPassword || size <= 0) return 0;
  std::string password;
  try {
    password = options->OnGetPassword();
  } catch (...) {
    return 0;
  }
  const int n = static_cast<int>(std::min<std::size_t>(password.size(), size - 1));
  std::memcpy(buf, password.data(), static_cast<std::size_t>(n));
  buf[n] = '\0';
  return n;
}

using Clock = std::chrono::steady_clock;

// A wait bound: `timeoutMs` from now, or none for -1.
class Deadline {
 public:
  explicit Deadline(int timeoutMs)
      : bounded_(timeoutMs >= 0), until_(Clock::now() + std::chrono::milliseconds(timeoutMs)) {}
  int leftMs() const {
    if (!bounded_) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
  }

 private:
  bool bounded_;
  Clock::time_point until_;
};

}  // namespace

struct TInServerIOHandlerSSLOpenSSL::Context {
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
};

namespace {

// One TLS connection on an accepted, non-blocking socket. The handshake runs on the
// first read or write; every wait polls the socket with what is left of the caller's
// time-out.
class TInIOHandlerSSLOpenSSL final : public TInIOHandler {
 public:
  TInIOHandlerSSLOpenSSL(Socket socket, std::shared_ptr<const void> keepContext, SSL_CTX* ctx)
      : TInIOHandler(std::move(socket)), keepContext_(std::move(keepContext)) {
    ssl_.reset(SSL_new(ctx));
    if (!ssl_ || SSL_set_fd(ssl_.get(), fd()) != 1) fail(msg::kSSLConnectionError);
    SSL_set_accept_state(ssl_.get());
  }

  void Close() override {
    // Tell the peer the answer is complete (close_notify) without waiting for its reply.
    if (!failed_ && fd() >= 0 && SSL_is_init_finished(ssl_.get())) {
      ERR_clear_error();
      SSL_shutdown(ssl_.get());
      ERR_clear_error();
    }
    TInIOHandler::Close();
  }

 protected:
  std::size_t readFromSource(char* dest, std::size_t n, int timeoutMs) override {
    const Deadline deadline(timeoutMs);
    for (;;) {
      ERR_clear_error();
      std::size_t got = 0;
      const int r = SSL_read_ex(ssl_.get(), dest, n, &got);
      if (r == 1) return got;
      const int error = SSL_get_error(ssl_.get(), r);
      if (error == SSL_ERROR_ZERO_RETURN) return 0;
      if (!waitFor(error, deadline.leftMs(), msg::kReadTimedOut)) return 0;
    }
  }

  // Each wait for room is bounded as the plain connection's are (writeWaitMs: the
  // write time-out and the minimum transfer rate); the bytes counted are the content's.
  void writeToDestination(const char* data, std::size_t n) override {
    while (n > 0) {
      ERR_clear_error();
      std::size_t done = 0;
      const int r = SSL_write_ex(ssl_.get(), data, n, &done);
      if (r == 1) {
        noteSent(done);
        data += done;
        n -= done;
        continue;
      }
      if (!waitFor(SSL_get_error(ssl_.get(), r), writeWaitMs(), msg::kWriteTimedOut))
        throw EInConnClosedGracefully();
    }
  }

  bool sourceHasPending() const override { return SSL_pending(ssl_.get()) > 0; }

 private:
  // Waits for what the library needs; false when the peer has gone (end of stream);
  // raises on time-out and on every other failure.
  bool waitFor(int error, int timeoutMs, std::string_view timeoutText) {
    short events = 0;
    if (error == SSL_ERROR_WANT_READ) events = POLLIN;
    if (error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
    if (events != 0) {
      pollfd p{fd(), events, 0};
      int ready;
      do {
        ready = ::poll(&p, 1, timeoutMs);
      } while (ready < 0 && errno == EINTR);
      if (ready == 0) throw EInReadTimeout(timeoutText);
      if (ready < 0) throwSocketError(errno);
      return true;
    }
    failed_ = true;
    if (error == SSL_ERROR_SYSCALL) {
      const int code = errno;
      ERR_clear_error();
      if (code != 0 && code != EAGAIN) throwSocketError(code);
      return false;
    }
    const unsigned long code = ERR_peek_last_error();
    if (ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
      ERR_clear_error();
      return false;
    }
    const std::string reason = lastErrorText();
    const bool handshake = !SSL_is_init_finished(ssl_.get());
    throw EInSocketError(
        std::string(handshake ? msg::kSSLHandshakeFailed : msg::kSSLError) + reason, 0, false);
  }

  std::shared_ptr<const void> keepContext_;  // the context outlives its connections
  std::unique_ptr<SSL, SslFree> ssl_;
  bool failed_ = false;  // after a fatal error no close_notify may be sent
};

}  // namespace

const std::string& TInServerIOHandlerSSLOpenSSL::defaultCipherList() {
  static const std::string list = kDefaultCipherList;
  return list;
}

TInServerIOHandlerSSLOpenSSL::TInServerIOHandlerSSLOpenSSL(TInSSLOptions options)
    : options_(std::move(options)) {}

TInServerIOHandlerSSLOpenSSL::~TInServerIOHandlerSSLOpenSSL() = default;

std::shared_ptr<TInServerIOHandlerSSLOpenSSL::Context> TInServerIOHandlerSSLOpenSSL::build()
    const {
  ERR_clear_error();
  auto context = std::make_shared<Context>();

  // 1. The method: every version the settings name maps to the one negotiating server
  // method; which versions it offers is set below.
  switch (options_.Method) {
    case TInSSLVersion::SSLv2:
    case TInSSLVersion::SSLv23:
    case TInSSLVersion::SSLv3:
    case TInSSLVersion::TLSv1:
    case TInSSLVersion::TLSv11:
    case TInSSLVersion::TLSv12:
    case TInSSLVersion::TLSv13:
      break;
    default:
      fail(msg::kSSLMethodError);
  }
  const SSL_METHOD* method = TLS_server_method();
  if (method == nullptr) fail(msg::kSSLMethodError);
  context->ctx.reset(SSL_CTX_new(method));
  SSL_CTX* ctx = context->ctx.get();
  if (ctx == nullptr) fail(msg::kSSLContextError);

  // 2. Versions, automatic retry, the password hook. Security level 2: no RSA or DH
  // key below 2048 bits, no SHA-1 signatures.
  int lowest = 0, highest = 0;
  allowedRange(options_, lowest, highest);
  if (SSL_CTX_set_min_proto_version(ctx, lowest) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, highest) != 1) {
    fail(msg::kSSLMethodError);
  }
  SSL_CTX_set_security_level(ctx, 2);
  SSL_CTX_set_mode(ctx, SSL_MODE_AUTO_RETRY);
  SSL_CTX_set_default_passwd_cb(ctx, &passwordCallback);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, const_cast<TInSSLOptions*>(&options_));

  // 3. Root certificate (optional file), certificate with its chain, key.
  const bool haveRoot = fileExists(options_.RootCertFile);
  if (haveRoot &&
      SSL_CTX_load_verify_locations(ctx, options_.RootCertFile.c_str(), nullptr) != 1) {
    fail(msg::kSSLRootCertError);
  }
  if (options_.CertFile.empty() ||
      SSL_CTX_use_certificate_chain_file(ctx, options_.CertFile.c_str()) != 1) {
    fail(msg::kSSLCertError);
  }
  if (options_.KeyFile.empty() ||
      SSL_CTX_use_PrivateKey_file(ctx, options_.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    fail(msg::kSSLKeyError);
  }
  // The key is loaded: the hook is not asked again, and must not outlive this object.
  SSL_CTX_set_default_passwd_cb(ctx, nullptr);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);

  // 4. Ephemeral keys, option bits, DH parameters.
  if (SSL_CTX_set1_groups_list(ctx, kGroups) != 1) fail(msg::kSSLContextError);
  SSL_CTX_set_options(ctx, kSetOptions);
  if (!options_.DHParamsFile.empty()) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_file(options_.DHParamsFile.c_str(), "r"));
    std::unique_ptr<EVP_PKEY, PkeyFree> dh(
        bio ? PEM_read_bio_Parameters(bio.get(), nullptr) : nullptr);
    if (!dh || !EVP_PKEY_is_a(dh.get(), "DH") || SSL_CTX_set0_tmp_dh_pkey(ctx, dh.get()) != 1)
      fail(msg::kSSLDHParamsError);
    static_cast<void>(dh.release());  // owned by the context now
  }

  // 5. Ciphers.
  const std::string& ciphers =
      options_.CipherList.empty() ? defaultCipherList() : options_.CipherList;
  if (SSL_CTX_set_cipher_list(ctx, ciphers.c_str()) != 1) fail(msg::kSSLCipherError);

  // 6. Session id context; the root file's names as acceptable client authorities.
  SSL_CTX_set_session_id_context(ctx, kSessionIdContext, sizeof kSessionIdContext - 1);
  if (haveRoot) {
    if (STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(options_.RootCertFile.c_str()))
      SSL_CTX_set_client_CA_list(ctx, names);
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_verify_depth(ctx, options_.VerifyDepth);

  // 7. Clear what must stay off.
  SSL_CTX_clear_options(ctx, kClearOptions);
  ERR_clear_error();
  return context;
}

void TInServerIOHandlerSSLOpenSSL::Init() {
  auto context = build();
  std::lock_guard hold(mutex_);
  context_ = std::move(context);
}

void TInServerIOHandlerSSLOpenSSL::Reload() { Init(); }

bool TInServerIOHandlerSSLOpenSSL::Initialized() const {
  std::lock_guard hold(mutex_);
  return context_ != nullptr;
}

std::unique_ptr<TInIOHandler> TInServerIOHandlerSSLOpenSSL::makeIOHandler(Socket socket) {
  std::shared_ptr<Context> context;
  {
    std::lock_guard hold(mutex_);
    context = context_;
  }
  if (!context) throw EInException(msg::kSSLContextError);
  SSL_CTX* ctx = context->ctx.get();
  return std::make_unique<TInIOHandlerSSLOpenSSL>(std::move(socket), std::move(context), ctx);
}

}  // namespace orv
