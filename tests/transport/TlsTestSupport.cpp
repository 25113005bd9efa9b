/*
 * Makes certificates and DH parameters by running the openssl command through a shell with a time
 * bound, and implements TlsClient with OpenSSL over a non-blocking socket. Every TlsClient
 * operation follows one pattern: call the SSL function and, if it does not succeed, let
 * State::wait learn which direction it needs and poll for it until a deadline. State owns the
 * context, connection and socket and frees them in its destructor, so a constructor that returns
 * early leaks nothing. Calls after the constructor return empty or false unless the handshake set
 * ok_.
 */
#include "tests/transport/TlsTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace orv::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamps to 0, so once the deadline has passed, poll only checks readiness and returns at once.
int leftMs(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// Wraps the command in timeout and sh -c and merges stderr into stdout, so the output includes
// openssl's diagnostics. The result is -1 if popen fails or the shell did not exit normally. When
// the limit passes, timeout exits with status 124.
int runCommand(const std::string& command, std::string& output, std::chrono::seconds limit) {
  const std::string bounded =
      "timeout " + std::to_string(limit.count()) + " sh -c '" + command + "' 2>&1";
  output.clear();
  FILE* pipe = ::popen(bounded.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buffer{};
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The serial is passed as "0x" followed by spec.serial, so "1001" reads back from
// TlsClient::serial as "1001". -nodes stores the key unencrypted when there is no password.
// Existing cert.pem and key.pem in dir are overwritten.
void makeCertificate(const std::string& dir, const CertificateSpec& spec) {
  const std::string key = spec.keyType == "ec" ? "-newkey ec -pkeyopt ec_paramgen_curve:P-256"
                                               : "-newkey rsa:2048";
  const std::string protect =
      spec.password.empty() ? "-nodes" : "-passout pass:" + spec.password;
  std::string out;
  const int rc = runCommand("openssl req -x509 " + key + " -sha256 -days 30 -subj /CN=localhost " +
                                "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 " +
                                "-set_serial 0x" + spec.serial + " " + protect + " -keyout " +
                                dir + "key.pem -out " + dir + "cert.pem",
                            out);
  if (rc != 0) throw std::runtime_error("openssl req failed: " + out);
}

void makeDHParams(const std::string& path) {
  std::string out;
  if (runCommand("openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out " + path,
                 out) != 0) {
    throw std::runtime_error("openssl genpkey failed: " + out);
  }
}

// The members are released in reverse order of creation: connection, then context, then socket.
struct TlsClient::State {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  int fd = -1;
  ~State() {
    if (ssl != nullptr) SSL_free(ssl);
    if (ctx != nullptr) SSL_CTX_free(ctx);
    if (fd >= 0) ::close(fd);
  }
  // Waits for what the last call needs; false on time-out or failure.
  bool wait(int result, Clock::time_point until) {
    const int e = SSL_get_error(ssl, result);
    // Only WANT_READ and WANT_WRITE can be retried. Any other result, such as a closed connection
    // or a protocol failure, ends the operation.
    short events = e == SSL_ERROR_WANT_READ ? POLLIN : e == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
    if (events == 0) return false;
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, leftMs(until)) > 0;
  }
};

// An empty or unknown version name leaves version at 0, and 0 as both the minimum and the maximum
// means the library's whole supported range.
TlsClient::TlsClient(int port, const TlsClientOptions& options, std::chrono::milliseconds timeout)
    : state_(std::make_unique<State>()) {
  const auto until = Clock::now() + timeout;
  State& s = *state_;
  s.ctx = SSL_CTX_new(TLS_client_method());
  // The test client is willing to speak every version, so that a refusal is the server's.
  SSL_CTX_set_security_level(s.ctx, 0);
  SSL_CTX_set_cipher_list(s.ctx, "ALL:@SECLEVEL=0");
  int version = 0;
  if (options.version == "TLSv1") version = TLS1_VERSION;
  if (options.version == "TLSv1.1") version = TLS1_1_VERSION;
  if (options.version == "TLSv1.2") version = TLS1_2_VERSION;
  if (options.version == "TLSv1.3") version = TLS1_3_VERSION;
  SSL_CTX_set_min_proto_version(s.ctx, version);
  SSL_CTX_set_max_proto_version(s.ctx, version);
  // The socket is non-blocking so that poll can bound the connect and the handshake. EINPROGRESS
  // is the normal start of a non-blocking connect, and POLLOUT marks its end.
  s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    error_ = "connect failed";
    return;
  }
  pollfd p{s.fd, POLLOUT, 0};
  if (::poll(&p, 1, leftMs(until)) <= 0) {
    error_ = "connect timed out";
    return;
  }
  s.ssl = SSL_new(s.ctx);
  SSL_set_fd(s.ssl, s.fd);
  // Sends "localhost" as the server name, matching the CN and subjectAltName that makeCertificate
  // writes.
  SSL_set_tlsext_host_name(s.ssl, "localhost");
  for (;;) {
    // The error queue is cleared before each attempt, so after a failure ERR_peek_last_error names
    // this handshake's cause, such as the server's alert.
    ERR_clear_error();
    const int r = SSL_connect(s.ssl);
    if (r == 1) break;
    if (!s.wait(r, until)) {
      const unsigned long code = ERR_peek_last_error();
      const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
      error_ = reason != nullptr ? reason : "handshake failed";
      ERR_clear_error();
      return;
    }
  }
  ok_ = true;
}

TlsClient::~TlsClient() = default;

std::string TlsClient::protocol() const {
  return ok_ ? SSL_get_version(state_->ssl) : std::string();
}

std::string TlsClient::serial() const {
  if (!ok_) return {};
  // The get1 call hands back a reference that X509_free releases. The serial goes through a BIGNUM
  // so that BN_bn2hex can format it as hex.
  X509* cert = SSL_get1_peer_certificate(state_->ssl);
  if (cert == nullptr) return {};
  BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
  char* hex = BN_bn2hex(bn);
  std::string text = hex != nullptr ? hex : "";
  OPENSSL_free(hex);
  BN_free(bn);
  X509_free(cert);
  return text;
}

// The loop advances by the n bytes each call reports. A fixed 20-second deadline bounds every wait
// for the socket.
bool TlsClient::send(const std::string& bytes) {
  if (!ok_) return false;
  const auto until = Clock::now() + std::chrono::seconds(20);
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t n = 0;
    const int r = SSL_write_ex(state_->ssl, bytes.data() + done, bytes.size() - done, &n);
    if (r == 1) {
      done += n;
      continue;
    }
    if (!state_->wait(r, until)) return false;
  }
  return true;
}

// Reads until SSL_read_ex fails with something other than WANT_READ or WANT_WRITE, such as the
// server's close, or until the deadline passes. Either way it returns what was read.
std::string TlsClient::readAll(std::chrono::milliseconds timeout) {
  std::string got;
  if (!ok_) return got;
  const auto until = Clock::now() + timeout;
  std::array<char, 16384> buffer{};
  for (;;) {
    std::size_t n = 0;
    ERR_clear_error();
    const int r = SSL_read_ex(state_->ssl, buffer.data(), buffer.size(), &n);
    if (r == 1) {
      got.append(buffer.data(), n);
      continue;
    }
    if (!state_->wait(r, until)) break;
  }
  ERR_clear_error();
  return got;
}

// Returns "" when the request could not be sent in full.
std::string TlsClient::exchange(const std::string& request) {
  if (!send(request)) return {};
  return readAll();
}

}  // namespace orv::test
