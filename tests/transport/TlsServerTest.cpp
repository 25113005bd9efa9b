// The application's HTTP server as a TLS server on loopback: certificates made with the
// `openssl` command, handshakes by `openssl s_client` and by a small OpenSSL client.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/transport/TestSupport.h"
#include "tests/transport/TlsTestSupport.h"
#include "transport/HttpDate.h"
#include "transport/HttpHook.h"
#include "transport/InErrors.h"
#include "transport/THTTPServerIn.h"
#include "transport/THttpReply.h"
#include "transport/THttpRequest.h"
#include "transport/TInServerIOHandlerSSLOpenSSL.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::parseResponse;

// The fixture has one certificate for the whole suite and a fresh temporary folder per test. Its
// hook answers every request with a body that names the transport, and it records each request's
// mHttpsHeader.
class TlsServerTest : public ::testing::Test {
 protected:
  // Making the certificate runs an openssl command, so it is done once per suite. The folder lives
  // until TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    certs_ = new test::TempDir();
    test::makeCertificate(certs_->path());
  }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }

  // The body "hello over tls" or "hello over tcp" shows from the reply alone whether the request
  // was marked secure. The lock guards https_, which the test body reads while the hook may still
  // be called.
  void SetUp() override {
    setPacketTempDir(temp_.path());
    setHttpHook([this](std::uint8_t* block, std::size_t size) {
      const THttpRequest request = THttpRequest::fromPacket({block, size});
      {
        std::lock_guard lock(mutex_);
        https_.push_back(request.mHttpsHeader);
      }
      THttpReply reply;
      reply.WriteString("hello over " + std::string(request.mHttpsHeader == "on" ? "tls" : "tcp"));
      reply.Commit({block, size}, temp_.path(), nowLocalDateTime());
    });
  }
  // The server is reset first, so the hook and the packet folder are cleared only after it is
  // gone.
  void TearDown() override {
    server_.reset();
    setHttpHook(nullptr);
    setPacketTempDir("");
  }

  // Options with the suite's certificate.
  static TInSSLOptions options() {
    TInSSLOptions o;
    o.CertFile = certs_->path() + "cert.pem";
    o.KeyFile = certs_->path() + "key.pem";
    o.RootCertFile = certs_->path() + "root.pem";  // absent: nothing to load
    return o;
  }

  // Port 0 lets the system choose a free port, which is read back after SetActive. The old server
  // is reset first, so only one server listens at a time. configure runs after InitHTTPS and
  // before SetActive, so limits and keep-alive apply from the first connection.
  void serve(TInSSLOptions o, const std::function<void(THTTPServerIn&)>& configure = nullptr) {
    server_.reset();
    server_ = std::make_unique<THTTPServerIn>("127.0.0.1", 0);
    server_->InitHTTPS(std::move(o));
    if (configure) configure(*server_);
    server_->SetActive(true);
    port_ = server_->Port();
  }

  // `openssl s_client` with one protocol version; its output.
  std::string sClient(const std::string& versionFlag, int& status) const {
    // The version flag pins s_client to one protocol, and DEFAULT@SECLEVEL=0 lets it offer old
    // ciphers, so a refusal comes from the server. Input from /dev/null ends the session right
    // after the handshake. status receives the command's exit code.
    std::string out;
    status = test::runCommand("openssl s_client -connect 127.0.0.1:" + std::to_string(port_) +
                                  " " + versionFlag +
                                  " -cipher DEFAULT@SECLEVEL=0 -servername localhost </dev/null",
                              out);
    return out;
  }

  // The suite certificate's folder is shared by every test; it is null outside the suite.
  static inline test::TempDir* certs_ = nullptr;
  test::TempDir temp_;
  std::unique_ptr<THTTPServerIn> server_;
  int port_ = 0;
  std::mutex mutex_;
  // Holds the mHttpsHeader of every request the hook saw, in order, guarded by mutex_.
  std::vector<std::string> https_;
};

// Serial "1001" is the CertificateSpec default, so it shows that the suite certificate was
// presented. https_ holding exactly {"on"} shows that one request reached the hook and was marked
// secure.
TEST_F(TlsServerTest, ServesRequestsOverTlsAndMarksThemAsSecure) {
  serve(options());
  test::TlsClient client(port_);
  ASSERT_TRUE(client.ok()) << client.error();
  EXPECT_EQ(client.protocol(), "TLSv1.3");
  EXPECT_EQ(client.serial(), "1001");
  const auto r = parseResponse(client.exchange("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  ASSERT_TRUE(r.valid);
  EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.body, "hello over tls");
  std::lock_guard lock(mutex_);
  EXPECT_EQ(https_, std::vector<std::string>{"on"});
}

// Every failure of building the context carries its own text, and no listener opens.
TEST_F(TlsServerTest, ContextFailuresNameTheirCause) {
  // The main key is encrypted with the password "right". other/ holds an EC certificate whose key
  // does not fit the main certificate, which the key-mismatch case uses.
  test::TempDir dir;
  test::makeCertificate(dir.path(), test::certificateSpec("rsa", "2002", "right"));
  const std::string other = dir.path() + "other/";
  std::filesystem::create_directory(other);
  test::makeCertificate(other, test::certificateSpec("ec", "2003"));
  test::writeFile(dir.path() + "garbage.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n");
  test::writeFile(dir.path() + "dh-garbage.pem", "no parameters here\n");
  test::makeDHParams(dir.path() + "dh.pem");

  // Builds valid options; every case starts from a fresh copy and changes one setting.
  const auto base = [&] {
    TInSSLOptions o;
    o.CertFile = dir.path() + "cert.pem";
    o.KeyFile = dir.path() + "key.pem";
    o.OnGetPassword = [] { return std::string("right"); };
    return o;
  };
  struct Case {
    const char* name;
    std::function<void(TInSSLOptions&)> change;
    std::string expected;  // empty: builds
  };
  // expected is the text of the EInException that InitHTTPS must raise; an empty one means
  // InitHTTPS must succeed.
  const std::vector<Case> cases = {
      {"all files right (encrypted key, DH parameters)",
       [&](TInSSLOptions& o) { o.DHParamsFile = dir.path() + "dh.pem"; }, ""},
      {"unknown method", [](TInSSLOptions& o) { o.Method = static_cast<TInSSLVersion>(99); },
       "Error getting SSL method."},
      {"root certificate unreadable",
       [&](TInSSLOptions& o) { o.RootCertFile = dir.path() + "garbage.pem"; },
       "Could not load root certificate."},
      {"no certificate file", [&](TInSSLOptions& o) { o.CertFile = dir.path() + "none.pem"; },
       "Could not load certificate."},
      {"certificate file not a certificate",
       [&](TInSSLOptions& o) { o.CertFile = dir.path() + "dh.pem"; },
       "Could not load certificate."},
      {"wrong key password", [](TInSSLOptions& o) { o.OnGetPassword = [] { return std::string("wrong"); }; },
       "Could not load key, check password."},
      {"no password hook", [](TInSSLOptions& o) { o.OnGetPassword = nullptr; },
       "Could not load key, check password."},
      {"key of another certificate",
       [&](TInSSLOptions& o) { o.KeyFile = other + "key.pem"; },
       "Could not load key, check password."},
      {"DH file without parameters",
       [&](TInSSLOptions& o) { o.DHParamsFile = dir.path() + "dh-garbage.pem"; },
       "Could not load DH Parameters."},
      {"DH file missing", [&](TInSSLOptions& o) { o.DHParamsFile = dir.path() + "none.pem"; },
       "Could not load DH Parameters."},
      {"cipher list the library rejects", [](TInSSLOptions& o) { o.CipherList = "NO-SUCH-CIPHER"; },
       "SetCipher failed."},
  };
  // Each case gets a new server. IsHTTPS must be true exactly when no exception came, so a failed
  // context leaves the server without TLS.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TInSSLOptions o = base();
    c.change(o);
    THTTPServerIn server("127.0.0.1", 0);
    std::string error;
    try {
      server.InitHTTPS(std::move(o));
    } catch (const EInException& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.expected);
    EXPECT_EQ(server.IsHTTPS(), c.expected.empty());
  }
}

// Old protocol versions are refused by the server whatever the settings name; TLS 1.2
// and 1.3 are accepted unless the allowed set narrows them.
TEST_F(TlsServerTest, OffersOnlyTls12AndNewerWhateverTheSettingsSay) {
  // method is the single-version setting and versions the allowed set. tls12 and tls13 say which
  // of those two versions the server must accept.
  struct Case {
    TInSSLVersion method;
    std::set<TInSSLVersion> versions;
    bool tls12, tls13;
  };
  // The last case lists TLSv1 and TLSv1.1 explicitly, yet both stay refused while 1.2 and 1.3 are
  // still accepted.
  const std::vector<Case> cases = {
      {TInSSLVersion::SSLv3, {}, true, true},
      {TInSSLVersion::SSLv23, {}, true, true},
      {TInSSLVersion::TLSv1, {}, true, true},
      {TInSSLVersion::TLSv12, {}, true, true},
      {TInSSLVersion::SSLv3, {TInSSLVersion::TLSv13}, false, true},
      {TInSSLVersion::SSLv3, {TInSSLVersion::TLSv12}, true, false},
      {TInSSLVersion::TLSv1, {TInSSLVersion::TLSv1, TInSSLVersion::TLSv11}, true, true},
  };
  // serve replaces the previous case's server, so each case probes its own settings.
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(static_cast<int>(c.method)) + ", " +
                 std::to_string(c.versions.size()) + " versions");
    TInSSLOptions o = options();
    o.Method = c.method;
    o.SSLVersions = c.versions;
    serve(std::move(o));
    // Every case refuses TLS 1.0 and 1.1, whatever method and versions say.
    const struct {
      const char* flag;
      const char* protocol;
      bool accepted;
    } probes[] = {{"-tls1", "TLSv1", false},
                  {"-tls1_1", "TLSv1.1", false},
                  {"-tls1_2", "TLSv1.2", c.tls12},
                  {"-tls1_3", "TLSv1.3", c.tls13}};
    for (const auto& p : probes) {
      SCOPED_TRACE(p.flag);
      int status = 0;
      const std::string out = sClient(p.flag, status);
      // For an accepted version, s_client exits 0 and prints the negotiated version, for example
      // "New, TLSv1.2, Cipher is".
      if (p.accepted) {
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find(std::string("New, ") + p.protocol + ", Cipher is"), std::string::npos)
            << out;
      } else {
        EXPECT_NE(status, 0) << out;
        // Refused by the server (its alert), not by the client's own policy.
        EXPECT_NE(out.find("alert protocol version"), std::string::npos) << out;
      }
    }
  }
}

// A visitor speaking plain HTTP (or nothing, or garbage) to the TLS port loses only its
// own connection; the server goes on serving TLS, and no connection thread stays.
TEST_F(TlsServerTest, FailedHandshakesEndOnlyTheirOwnConnection) {
  // Head time-outs of 300 ms keep the silent-client case short. The 250 ms bound below leaves
  // slack for timer granularity.
  serve(options(), [](THTTPServerIn& s) {
    s.Limits.headTimeout = 300ms;
    s.Limits.headTimeoutMax = 300ms;
  });
  // A plain HTTP request is not a handshake. The server must not answer it with a 200 and must
  // close the connection.
  test::RawClient plain(port_);
  ASSERT_TRUE(plain.send("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  const std::string answer = plain.readAll(5s);
  EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos);
  EXPECT_TRUE(plain.waitForClose(5s));

  test::RawClient garbage(port_);
  // The length 12 is given explicitly because the literal holds a zero byte, which would otherwise
  // end the string early.
  ASSERT_TRUE(garbage.send(std::string("\x16\x03\x01\x00\x05garbage", 12)));
  EXPECT_TRUE(garbage.waitForClose(5s));

  // Silent after connecting: the handshake is bounded by the head time-out.
  test::RawClient silent(port_);
  // The lower bound shows that the close came from the head time-out and not from an immediate
  // drop.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(silent.waitForClose(10s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);

  // A full exchange after the three failed visitors shows the listener still serves TLS.
  // waitForNoConnections then checks that none of the failed connections lingers.
  test::TlsClient fresh(port_);
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_EQ(parseResponse(fresh.exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n")).body,
            "hello over tls");
  EXPECT_TRUE(server_->waitForNoConnections(10s));
}

// A renewed certificate serves new connections; one opened before keeps working.
TEST_F(TlsServerTest, ReloadSwapsTheCertificateForNewConnections) {
  // The files are rewritten under the same names, so the new serial can only appear if ReloadHTTPS
  // reads them again. before keeps its already established session.
  test::TempDir dir;
  test::makeCertificate(dir.path(), test::certificateSpec("rsa", "3001"));
  TInSSLOptions o;
  o.CertFile = dir.path() + "cert.pem";
  o.KeyFile = dir.path() + "key.pem";
  serve(std::move(o));
  test::TlsClient before(port_);
  ASSERT_TRUE(before.ok()) << before.error();
  EXPECT_EQ(before.serial(), "3001");

  test::makeCertificate(dir.path(), test::certificateSpec("ec", "3002"));
  server_->ReloadHTTPS();
  test::TlsClient after(port_);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(after.serial(), "3002");
  EXPECT_EQ(parseResponse(before.exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n")).body,
            "hello over tls");

  // A renewal that fails keeps the current certificate.
  test::writeFile(dir.path() + "key.pem", "broken");
  EXPECT_THROW(server_->ReloadHTTPS(), EInException);
  test::TlsClient still(port_);
  ASSERT_TRUE(still.ok()) << still.error();
  EXPECT_EQ(still.serial(), "3002");
}

// Keep-alive over TLS, a body that arrives in pieces, and a resumed session.
TEST_F(TlsServerTest, KeepAliveBodiesAndSessionResumption) {
  // The POST declares 5 bytes but sends "ab" and "cde" in separate writes, so the server must join
  // them. The GET then rides the same connection, and its Connection: close makes the server
  // close, which ends readAll.
  serve(options(), [](THTTPServerIn& s) { s.KeepAlive = true; });
  test::TlsClient first(port_);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first.send("POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nab"));
  ASSERT_TRUE(first.send("cde"));
  ASSERT_TRUE(first.send("GET /b HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
  const std::string both = first.readAll();
  // Counts every status line, so two counts show that both requests were answered on the one
  // connection.
  std::size_t answers = 0;
  for (std::size_t at = both.find("HTTP/1.1 200 OK"); at != std::string::npos;
       at = both.find("HTTP/1.1 200 OK", at + 1)) {
    ++answers;
  }
  EXPECT_EQ(answers, 2u) << both;

  // Resumption: `openssl s_client` keeps the session of one connection and offers it
  // on the next.
  test::TempDir sessions;
  // The request is piped into s_client, and -ign_eof keeps the connection open until the server
  // closes. -sess_out saves the session to a file, and -sess_in offers it on the second run, where
  // "Reused" shows resumption.
  const std::string request = "printf \"GET / HTTP/1.1\\r\\nHost: h\\r\\nConnection: close\\r\\n\\r\\n\" | ";
  const std::string client = "openssl s_client -connect 127.0.0.1:" + std::to_string(port_) + " -ign_eof ";
  std::string out;
  // (Its exit status reports how the server closed, not the exchange.)
  test::runCommand(request + client + "-sess_out " + sessions.path() + "s", out);
  EXPECT_NE(out.find("New, TLSv1.3"), std::string::npos) << out;
  EXPECT_NE(out.find("HTTP/1.1 200 OK"), std::string::npos) << out;
  test::runCommand(request + client + "-sess_in " + sessions.path() + "s", out);
  EXPECT_NE(out.find("Reused, TLSv1.3"), std::string::npos) << out;
  EXPECT_NE(out.find("HTTP/1.1 200 OK"), std::string::npos) << out;
}

}  // namespace
}  // namespace orv
