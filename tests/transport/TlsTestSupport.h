#pragma once
// Helpers of the TLS tests: certificates made with the `openssl` command in a test's
// folder, and a small TLS client on loopback (OpenSSL) that reports what the server
// presented (version, certificate serial) and exchanges HTTP over it.
// Every wait is bounded.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace orv::test {

struct CertificateSpec {
  std::string keyType = "rsa";  // "rsa" (2048 bits) or "ec" (P-256)
  std::string serial = "1001";  // hexadecimal, as the certificate carries it
  std::string password;         // empty: the key is stored unencrypted
};

inline CertificateSpec certificateSpec(std::string keyType, std::string serial,
                                       std::string password = {}) {
  CertificateSpec spec;
  spec.keyType = std::move(keyType);
  spec.serial = std::move(serial);
  spec.password = std::move(password);
  return spec;
}

// Writes `dir` + "cert.pem" and `dir` + "key.pem" (a self-signed certificate for
// "localhost" and its key). Raises when the command fails.
void makeCertificate(const std::string& dir, const CertificateSpec& spec = {});
// Writes Diffie-Hellman parameters (the named 2048-bit group) to `path`.
void makeDHParams(const std::string& path);
// Runs a shell command with a time bound; returns its exit status and its output.
int runCommand(const std::string& command, std::string& output,
               std::chrono::seconds limit = std::chrono::seconds(30));

struct TlsClientOptions {
  // "TLSv1", "TLSv1.1", "TLSv1.2", "TLSv1.3", or empty for what the library offers.
  std::string version;
};

class TlsClient {
 public:
  // Connects to 127.0.0.1:port and completes the handshake; ok() tells whether it did.
  explicit TlsClient(int port, const TlsClientOptions& options = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  std::string protocol() const;  // "TLSv1.3", ...
  std::string serial() const;    // the server certificate's serial, upper-case hex

  bool send(const std::string& bytes);
  // Reads until the server closes or the time-out passes.
  std::string readAll(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Sends a request and reads the whole answer.
  std::string exchange(const std::string& request);

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace orv::test
