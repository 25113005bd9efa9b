// The TLS listener through the foreground server ("-SERVE"): "port.ini" names the TLS
// port and the [TLS] settings, the certificate files lie in the application path
// (made by the `openssl` command), the start logs its listeners, SIGHUP renews the
// certificate, the plain port follows NonSSLRequest, and a TLS start failure ends the
// start with an "Error: " line and status 1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "framework/controls/TIWAppForm.h"
#include "framework/server/IWInit.h"
#include "framework/server/SessionForm.h"
#include "framework/server/TIWSessions.h"
#include "host/TIWStart.h"
#include "tests/host/HostTestSupport.h"
#include "platform/ExePaths.h"
#include "tests/framework/server/HttpTestClient.h"
#include "tests/framework/server/ServerTestSupport.h"
#include "tests/transport/TlsTestSupport.h"
#include "transport/HttpHook.h"
#include "transport/THttpReply.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

class PlainPage : public TIWAppForm, public SessionForm {
 public:
  void ExecuteForm(TIWApplication&, const std::vector<std::string>&) override {}
  void GenerateForm(TIWApplication&, THttpReply& reply) override {
    reply.SendRenderStream("<html><body>served</body></html>");
  }
  void AddToInitProc(const std::string&) override {}
};

// The answer to GET target over a new TLS connection.
// `host`: the Host header (default: the address and port connected to).
test::HttpReply tlsGet(int port, const std::string& target, std::string host = {}) {
  test::TlsClient client(port);
  if (!client.ok()) return {};
  if (host.empty()) host = "127.0.0.1:" + std::to_string(port);
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                        "\r\nUser-Agent: " + test::kChromeUA + "\r\n";
  return test::parseHttpReply(client.exchange(request + "\r\n"));
}

class TlsListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppPathForTesting(dir_.path());
    port_ = test::freePort();
    sslPort_ = test::freePort();
    test::ProbeController::storedSettings = [](test::ProbeController& c) {
      c.SetAppName("ORVWS_8001");
      c.SetBoundIP("127.0.0.1");
    };
    TIWServerControllerBase::SetServerControllerClass<test::ProbeController>();
    SetMainFormClass([](TIWApplication&) { return std::make_unique<PlainPage>(); });
  }
  void TearDown() override {
    if (running_.valid()) {
      ::kill(::getpid(), SIGTERM);
      running_.get();
    }
    FinalizeFramework();
    setHttpHook({});
    SetMainFormClass({});
    TIWServerControllerBase::SetServerControllerClass(nullptr);
    test::ProbeController::storedSettings = nullptr;
  }

  // Writes port.ini with both ports and the [TLS] lines, then starts "-SERVE".
  void writePortIni(const std::string& tlsLines) {
    test::writeFile(dir_.path() + "port.ini", "[PORTS]\r\nPort=" + std::to_string(port_) +
                                                  "\r\nSSLPort=" + std::to_string(sslPort_) +
                                                  "\r\n[TLS]\r\n" + tlsLines);
  }
  void start() {
    InitializeFramework();
    running_ = std::async(std::launch::async, [] { return TIWStart(false, {"-SERVE"}).Run(); });
  }
  // Waits (bounded) until the TLS port answers "/$/ping".
  bool waitForTls() {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      if (running_.wait_for(0s) == std::future_status::ready) return false;
      if (tlsGet(sslPort_, "/$/ping").body == "Pong") return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  std::string log() const {
    const std::string path = dir_.path() + exePaths().appName + ".log";
    return std::filesystem::exists(path) ? test::readFile(path) : std::string();
  }
  std::string serialNow() const { return test::TlsClient(sslPort_).serial(); }

  test::TempDir dir_;
  int port_ = 0;
  int sslPort_ = 0;
  std::future<int> running_;
};

TEST_F(TlsListenerTest, ServesHttpsBesideHttpAndLogsBothListeners) {
  test::makeCertificate(dir_.path(), test::certificateSpec("rsa", "A1", "s3cret"));
  writePortIni("CertificatePassword=s3cret\r\n");
  start();
  ASSERT_TRUE(waitForTls()) << log();
  // The plain listener starts right after the TLS one.
  test::HttpRequestSpec ping;
  ping.target = "/$/ping";
  EXPECT_EQ(test::httpRequest(port_, ping).body, "Pong");
  EXPECT_NE(log().find("Application initialized and listening on (HTTPS) port: " +
                       std::to_string(sslPort_)),
            std::string::npos);
  EXPECT_NE(log().find("Application initialized and listening on (HTTP) port: " +
                       std::to_string(port_)),
            std::string::npos);
  EXPECT_TRUE(test::portOpen(port_));

  // The session cookie set over HTTPS is Secure; over plain HTTP it is not.
  const test::HttpReply overTls = tlsGet(sslPort_, "/");
  test::TestBrowser plain(port_);
  const test::HttpReply overTcp = plain.get("/");
  ASSERT_FALSE(overTls.all("Set-Cookie").empty()) << overTls.statusLine;
  EXPECT_NE(overTls.all("Set-Cookie")[0].find("; Secure"), std::string::npos)
      << overTls.all("Set-Cookie")[0];
  ASSERT_FALSE(overTcp.all("Set-Cookie").empty()) << overTcp.statusLine;
  EXPECT_EQ(overTcp.all("Set-Cookie")[0].find("; Secure"), std::string::npos);
  EXPECT_EQ(log().find("Error: "), std::string::npos) << log();
}

TEST_F(TlsListenerTest, SighupRenewsTheCertificateForNewConnections) {
  test::makeCertificate(dir_.path(), test::certificateSpec("rsa", "B1"));
  writePortIni("");
  start();
  ASSERT_TRUE(waitForTls()) << log();
  EXPECT_EQ(serialNow(), "B1");
  test::TlsClient old(sslPort_);
  ASSERT_TRUE(old.ok());

  // Renewed files, then SIGHUP: new connections see the new certificate.
  test::makeCertificate(dir_.path(), test::certificateSpec("ec", "B2"));
  ::kill(::getpid(), SIGHUP);
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (serialNow() != "B2" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(serialNow(), "B2");
  EXPECT_NE(log().find("TLS certificate reloaded."), std::string::npos);
  // The connection opened before keeps working.
  const test::HttpReply r = test::parseHttpReply(
      old.exchange("GET /$/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(r.body, "Pong");

  // A renewal that cannot load is logged; the listener keeps its certificate.
  test::writeFile(dir_.path() + "cert.pem", "not a certificate");
  ::kill(::getpid(), SIGHUP);
  const auto logged = std::chrono::steady_clock::now() + 20s;
  while (log().find("Error: Could not load certificate.") == std::string::npos &&
         std::chrono::steady_clock::now() < logged)
    std::this_thread::sleep_for(20ms);
  EXPECT_NE(log().find("Error: Could not load certificate."), std::string::npos);
  EXPECT_EQ(serialNow(), "B2");
}

// What the plain port does beside the TLS port.
TEST_F(TlsListenerTest, PlainPortFollowsNonSSLRequest) {
  test::makeCertificate(dir_.path());
  struct Case {
    const char* setting;
    bool open;
    int code;  // of "GET /?a=1" on the plain port
  } cases[] = {{"nsAccept", true, 200}, {"nsBlock", false, 0}, {"nsRedirect", true, 302}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    writePortIni(std::string("NonSSLRequest=") + c.setting + "\r\n");
    start();
    ASSERT_TRUE(waitForTls()) << log();
    EXPECT_EQ(test::portOpen(port_), c.open);
    if (c.open) {
      test::HttpRequestSpec spec;
      spec.target = "/?a=1";
      spec.host = "127.0.0.1:" + std::to_string(port_);
      spec.headers = {{"User-Agent", test::kChromeUA}};
      const test::HttpReply r = test::httpRequest(port_, spec);
      EXPECT_EQ(r.code, c.code) << r.statusLine << r.body;
      if (c.code == 302) {
        EXPECT_EQ(r.header("Location"), "https://127.0.0.1:" + std::to_string(sslPort_) + "/?a=1");
      }
    }
    // Over TLS every mode serves, also when the Host names another port (one that a
    // router forwards to this one).
    EXPECT_EQ(tlsGet(sslPort_, "/$/ping").body, "Pong");
    EXPECT_EQ(tlsGet(sslPort_, "/$/ping", "127.0.0.1:443").body, "Pong");
    ::kill(::getpid(), SIGTERM);
    EXPECT_EQ(running_.get(), 0);
    FinalizeFramework();
  }
}

// The redirect of the plain port to HTTPS: the same path and query over HTTPS, on a host
// the server has checked (one "Host" line of one host name; anything else is answered
// 400 without a redirect) or the one the operator names ([HTTP] PublicHost).
TEST_F(TlsListenerTest, RedirectToHttpsKeepsPathAndQueryAndNamesOnlyACheckedHost) {
  test::makeCertificate(dir_.path());
  const std::string ssl = ":" + std::to_string(sslPort_);
  struct Case {
    const char* name;
    std::string hostLines;  // the request's Host lines
    int code;
    std::string location;  // with PublicHost unset; "" for none
  };
  const std::string path = "/$/files/a%20b.txt?x=1&y=%2F";
  const std::vector<Case> cases = {
      {"address and port", "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n", 302,
       "https://127.0.0.1" + ssl + path},
      {"name", "Host: calc.example\r\n", 302, "https://calc.example" + ssl + path},
      {"two Host lines", "Host: calc.example\r\nHost: evil.example\r\n", 400, ""},
      {"user part", "Host: calc.example@evil.example\r\n", 400, ""},
      {"path", "Host: evil.example/calc.example\r\n", 400, ""},
      {"blank inside", "Host: evil.example calc.example\r\n", 400, ""},
      {"no Host", "", 400, ""},
  };
  for (const char* publicHost : {"", "calc.example.org"}) {
    writePortIni("NonSSLRequest=nsRedirect\r\n[HTTP]\r\nPublicHost=" + std::string(publicHost) +
                 "\r\n");
    start();
    ASSERT_TRUE(waitForTls()) << log();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", PublicHost=" + publicHost);
      const test::HttpReply r = test::parseHttpReply(
          test::rawExchange(port_, "GET " + path + " HTTP/1.1\r\n" + c.hostLines +
                                       "User-Agent: " + test::kChromeUA + "\r\n\r\n"));
      EXPECT_EQ(r.code, c.code) << r.statusLine;
      std::string location = c.location;
      if (*publicHost != '\0' && !location.empty())
        location = "https://" + std::string(publicHost) + ssl + path;
      EXPECT_EQ(r.header("Location"), location);
      if (c.code == 400) EXPECT_EQ(r.body, "");  // header only
    }
    ::kill(::getpid(), SIGTERM);
    EXPECT_EQ(running_.get(), 0);
    FinalizeFramework();
  }
}

TEST_F(TlsListenerTest, TlsStartFailureEndsTheStartWithStatusOne) {
  struct Case {
    const char* name;
    std::function<void()> files;
    std::string tlsLines;
    std::string error;
  } cases[] = {
      {"no certificate", [] {}, "", "Error: Could not load certificate."},
      {"wrong password",
       [this] { test::makeCertificate(dir_.path(), test::certificateSpec("rsa", "1001", "right")); },
       "CertificatePassword=wrong\r\n", "Error: Could not load key, check password."},
      {"rejected cipher list", [this] { test::makeCertificate(dir_.path()); },
       "CipherList=NOTHING-LIKE-THIS\r\n", "Error: SetCipher failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.path() + exePaths().appName + ".log");
    c.files();
    writePortIni(c.tlsLines);
    InitializeFramework();
    EXPECT_EQ(TIWStart(false, {"-SERVE"}).Run(), 1);
    EXPECT_NE(log().find(c.error), std::string::npos) << log();
    EXPECT_FALSE(test::portOpen(port_));
    EXPECT_FALSE(test::portOpen(sslPort_));
    FinalizeFramework();
  }
}

}  // namespace
}  // namespace orv
