// Sign-in of the real program serving the demo. Behind a real nginx that signs the
// visitor in and names the user in a header: the user reaches the page header and the
// audit trail, and the same header sent past the proxy is not believed. The built-in
// HTTP Basic over the TLS listener: users stored with "-ADDUSER=", a right password, a
// wrong one, and an address that tried too many wrong ones.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/framework/server/HttpTestClient.h"
#include "tests/host/ProgramCopy.h"
#include "tests/transport/TlsTestSupport.h"
#include "platform/UrlCoding.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

std::vector<std::string> linesOf(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string basicAuth(const std::string& user, const std::string& password) {
  return "Basic " + base64Encode(user + ":" + password);
}

// Where a visitor's way to the page ended: the page's address and the session's cookie.
struct Visit {
  std::string target;
  std::string cookies;
};

// A new visitor's way to the page (start page, start check, its form post, the page),
// with `headers` on every request and the cookies the server sets.
test::HttpReply startSession(int port,
                             const std::vector<std::pair<std::string, std::string>>& headers,
                             Visit* visit = nullptr) {
  std::string cookies;
  auto send = [&](const std::string& method, const std::string& target, const std::string& body) {
    test::HttpRequestSpec spec;
    spec.method = method;
    spec.target = target;
    spec.headers = headers;
    spec.headers.emplace_back("User-Agent", test::kChromeUA);
    if (!cookies.empty()) spec.headers.emplace_back("Cookie", cookies);
    if (method == "POST") {
      spec.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
      spec.body = body;
    }
    test::HttpReply reply = test::httpRequest(port, spec);
    for (const std::string& c : reply.all("Set-Cookie"))
      if (c.find("=;") == std::string::npos) cookies = c.substr(0, c.find(';'));
    return reply;
  };
  const test::HttpReply first = send("GET", "/", {});
  const std::string check = test::startPageTarget(first.body);
  if (check.empty()) return first;
  const test::HttpReply checkPage =
      send("GET",
           check + (check.find('?') == std::string::npos ? "?" : "&") +
               "IW_AjaxID=1&IW_width=1024&IW_height=768",
           {});
  const std::string action = test::startCheckAction(checkPage.body);
  if (action.empty()) return checkPage;
  auto field = [&](const std::string& name) {
    const std::string open = "name=\"" + name + "\" value=\"";
    const std::size_t a = checkPage.body.find(open);
    if (a == std::string::npos) return std::string();
    const std::size_t b = checkPage.body.find('"', a + open.size());
    return checkPage.body.substr(a + open.size(), b - a - open.size());
  };
  const test::HttpReply redirect =
      send("POST", action,
           "IW_width=1024&IW_height=768&IW_SessionID_=" + field("IW_SessionID_") +
               "&IW_TrackID_=" + field("IW_TrackID_"));
  const std::string target = test::redirectTarget(redirect.body);
  if (target.empty()) return redirect;
  test::HttpReply page = send("GET", target, {});
  if (visit != nullptr) *visit = {target, cookies};
  return page;
}

constexpr const char* kNginx = "/usr/sbin/nginx";

// nginx in the foreground (one process, no master), signing visitors in with its own
// password file and passing the user on in X-Remote-User; stopped with the test.
class SigningInProxy {
 public:
  SigningInProxy(const std::string& dir, int port, int backend) : port_(port) {
    // nginx's own password file (Apache MD5 hashes): alice / proxy-secret, bob /
    // bob-secret.
    std::ofstream htpasswd(dir + "htpasswd");
    for (const auto& [user, password] :
         {std::pair{"alice", "proxy-secret"}, std::pair{"bob", "bob-secret"}}) {
      std::string hash;
      if (test::runCommand(std::string("openssl passwd -apr1 ") + password, hash) != 0)
        throw std::runtime_error("openssl passwd: " + hash);
      htpasswd << user << ":" << hash;
    }
    htpasswd.close();
    const std::string conf = dir + "nginx.conf";
    std::ofstream(conf) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                        << "pid " << dir << "nginx.pid;\nerror_log " << dir << "nginx-error.log;\n"
                        << "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
                        << "  client_body_temp_path " << dir << "nginx-body;\n"
                        << "  proxy_temp_path " << dir << "nginx-proxy;\n"
                        << "  fastcgi_temp_path " << dir << "nginx-fastcgi;\n"
                        << "  uwsgi_temp_path " << dir << "nginx-uwsgi;\n"
                        << "  scgi_temp_path " << dir << "nginx-scgi;\n"
                        << "  server {\n    listen 127.0.0.1:" << port << ";\n"
                        << "    location / {\n"
                        << "      auth_basic \"Calculations\";\n"
                        << "      auth_basic_user_file " << dir << "htpasswd;\n"
                        << "      proxy_pass http://127.0.0.1:" << backend << ";\n"
                        << "      proxy_set_header Host $host:$server_port;\n"
                        << "      proxy_set_header X-Forwarded-For $remote_addr;\n"
                        << "      proxy_set_header X-Remote-User $remote_user;\n"
                        << "      proxy_set_header Authorization \"\";\n"
                        << "    }\n  }\n}\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string errorLog = dir + "nginx-error.log";
      ::execl(kNginx, "nginx", "-p", dir.c_str(), "-c", conf.c_str(), "-e", errorLog.c_str(),
              nullptr);
      ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!test::portAnswers(port_) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
  }
  ~SigningInProxy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SigningInProxy(const SigningInProxy&) = delete;
  SigningInProxy& operator=(const SigningInProxy&) = delete;
  bool running() const { return pid_ > 0 && test::portAnswers(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
};

class SignInServerTest : public test::ServedDemoTest {
 protected:
  std::string trail() const { return copy_.dir() + "ORVWS-audit.log"; }
  // "-ADDUSER=name" with the password on standard input, as a script gives it.
  int addUser(const std::string& name, const std::string& password) {
    const std::string input = copy_.dir() + "password.txt";
    std::ofstream(input) << password << "\n";
    std::string out;
    return test::runCommand("\"" + copy_.exe() + "\" \"-ADDUSER=" + name + "\" < " + input, out);
  }
  // One request over a new TLS connection to the TLS listener.
  test::HttpReply overTls(const std::string& method, const std::string& target,
                          const std::string& authorization, const std::string& body = {}) {
    test::TlsClient client(sslPort_);
    if (!client.ok()) return {};
    std::string request = method + " " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(sslPort_) +
                          "\r\nUser-Agent: " + test::kChromeUA + "\r\nConnection: close\r\n";
    if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
    if (!body.empty())
      request +=
          "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n";
    return test::parseHttpReply(client.exchange(request + "\r\n" + body));
  }
};

TEST_F(SignInServerTest, ASigningInProxyNamesTheUserAndOnlyItIsBelieved) {
  serve("[AUTH]\nMode=proxy\n[PROXY]\nTrustedProxies=127.0.0.1\n");
  const int proxyPort = test::freeTcpPort();
  if (::access(kNginx, X_OK) != 0)
    GTEST_SKIP() << "no signing-in proxy to test with: " << kNginx << " is not installed";
  const SigningInProxy proxy(copy_.dir(), proxyPort, port_);
  if (!proxy.running())
    GTEST_SKIP() << "nginx could not be started here, so the proxy sign-in is not tested: "
                 << test::readFile(copy_.dir() + "nginx-error.log");

  // The proxy asks for its password; with it, the visitor reaches the page, whose header
  // names them.
  EXPECT_EQ(test::httpRequest(proxyPort, {}).code, 401);
  // A visitor's own try to be someone else never gets past the proxy.
  const std::vector<std::pair<std::string, std::string>> alice = {
      {"Authorization", basicAuth("alice", "proxy-secret")}, {"X-Remote-User", "mallory"}};
  Visit visit;
  const test::HttpReply page = startSession(proxyPort, alice, &visit);
  ASSERT_EQ(page.code, 200) << page.body.substr(0, 500);
  EXPECT_NE(page.body.find("Signed in as alice"), std::string::npos);
  EXPECT_EQ(page.body.find("mallory"), std::string::npos);
  ASSERT_FALSE(visit.cookies.empty());

  // A session stays with the user who started it: another user who brings its cookie
  // ends it, and sees nothing of it.
  auto withCookie = [&](const std::string& user, const std::string& password) {
    test::HttpRequestSpec spec;
    spec.target = visit.target;
    spec.headers = {{"Authorization", basicAuth(user, password)},
                    {"User-Agent", test::kChromeUA},
                    {"Cookie", visit.cookies}};
    return test::httpRequest(proxyPort, spec);
  };
  EXPECT_EQ(withCookie("alice", "proxy-secret").code, 200);
  const test::HttpReply other = withCookie("bob", "bob-secret");
  EXPECT_NE(other.body.find("Security check failed"), std::string::npos) << other.body;
  EXPECT_EQ(other.body.find("Signed in as"), std::string::npos);
  const test::HttpReply after = withCookie("alice", "proxy-secret");
  EXPECT_EQ(after.body.find("Signed in as alice"), std::string::npos) << after.body;

  // A solve through the proxy is alice's in the trail (on by default with sign-in).
  test::HttpRequestSpec solve = solveSpec(R"({"Q": 60})");
  solve.headers.emplace_back("Authorization", basicAuth("alice", "proxy-secret"));
  const test::HttpReply solved = test::httpRequest(proxyPort, solve);
  ASSERT_EQ(solved.code, 200) << solved.body;
  const std::string runId = json::parse(solved.body)["runId"].get<std::string>();
  std::vector<std::string> lines = linesOf(trail());
  ASSERT_EQ(lines.size(), 1u);
  const json line = json::parse(lines[0]);
  EXPECT_EQ(line["runId"], runId);
  EXPECT_EQ(line["user"], "alice");
  EXPECT_EQ(line["entry"], "api");
  EXPECT_EQ(line["client"], "127.0.0.1");

  // The same header sent straight to the server, from an address that is no trusted
  // proxy, names nobody: the page and the interface are refused, and nothing is solved.
  test::HttpRequestSpec direct = solveSpec(R"({"Q": 61})");
  direct.sourceIP = "127.0.0.2";
  direct.headers.emplace_back("X-Remote-User", "alice");
  const test::HttpReply refused = test::httpRequest(port_, direct);
  EXPECT_EQ(refused.code, 403);
  EXPECT_EQ(refused.body, "This calculation is reached through its sign-in portal only.");
  test::HttpRequestSpec page2;
  page2.sourceIP = "127.0.0.2";
  page2.headers = {{"X-Remote-User", "alice"}};
  const test::HttpReply start = test::httpRequest(port_, page2);
  EXPECT_EQ(start.code, 403);
  EXPECT_EQ(start.body.find("Signed in"), std::string::npos);
  EXPECT_EQ(linesOf(trail()).size(), 1u);
  // The operator's routes stay open to the load balancer.
  test::HttpRequestSpec health;
  health.target = "/$/health";
  health.sourceIP = "127.0.0.2";
  EXPECT_EQ(test::httpRequest(port_, health).code, 200);
}

TEST_F(SignInServerTest, BuiltInBasicOverTlsTakesTheRightPasswordAndSlowsGuessing) {
  test::makeCertificate(copy_.dir());
  ASSERT_EQ(addUser("alice", "s3cret pass"), 0);
  ASSERT_EQ(addUser("bob", "other"), 0);
  ASSERT_EQ(addUser("alice", "n3w pass"), 0);  // a new password replaces the old
  const std::string users = test::readFile(copy_.dir() + "ORVWS-users");
  EXPECT_NE(users.find("alice:$argon2id$"), std::string::npos) << users;
  EXPECT_EQ(users.find("s3cret"), std::string::npos);
  EXPECT_EQ((fs::status(copy_.dir() + "ORVWS-users").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(users.find("alice:"), users.rfind("alice:"));  // one line per user
  EXPECT_NE(users.find("bob:$argon2id$"), std::string::npos);
  // Names the file could not hold, or that would read as a comment, are refused and
  // leave the file as it was; so is an empty password.
  for (const std::string& bad : std::vector<std::string>{"a:b", "", "#admin", std::string(65, 'x')})
    EXPECT_EQ(addUser(bad, "x"), 1) << bad;
  EXPECT_EQ(addUser("carol", ""), 1);
  EXPECT_EQ(test::readFile(copy_.dir() + "ORVWS-users"), users);

  sslPort_ = test::freeTcpPort();
  serve("[AUTH]\nMode=basic\nMaxFailures=3\nFailureWindow=600\n");

  // Without credentials the browser is asked for them; the plain port never takes a
  // password, not even the right one.
  const test::HttpReply ask = overTls("GET", "/", "");
  EXPECT_EQ(ask.code, 401);
  EXPECT_EQ(ask.header("WWW-Authenticate"), "Basic realm=\"ORVWS_" + std::to_string(port_) + "\"");
  test::HttpRequestSpec plain;
  plain.headers = {{"Authorization", basicAuth("alice", "n3w pass")}};
  const test::HttpReply plainReply = test::httpRequest(port_, plain);
  EXPECT_EQ(plainReply.code, 403);
  EXPECT_EQ(plainReply.body,
            "Sign-in works over HTTPS only: please open this calculation with its https:// "
            "address.");

  // The right password: the page, and a solve that the trail puts down as alice's.
  const test::HttpReply start = overTls("GET", "/", basicAuth("alice", "n3w pass"));
  EXPECT_EQ(start.code, 200) << start.body.substr(0, 300);
  const test::HttpReply solved =
      overTls("POST", "/api/v1/solve", basicAuth("alice", "n3w pass"), R"({"inputs": {"Q": 60}})");
  ASSERT_EQ(solved.code, 200) << solved.body;
  const std::vector<std::string> lines = linesOf(trail());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(json::parse(lines[0])["user"], "alice");

  // Wrong passwords (the old one among them) are asked again, each logged; after three
  // the address is refused unchecked, the right password too.
  for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{
           {"alice", "s3cret pass"}, {"bob", "guess"}, {"nobody", "x"}}) {
    const test::HttpReply wrong = overTls("GET", "/", basicAuth(user, password));
    EXPECT_EQ(wrong.code, 401) << user;
    EXPECT_EQ(wrong.header("WWW-Authenticate"), ask.header("WWW-Authenticate")) << user;
  }
  const test::HttpReply limited = overTls("GET", "/", basicAuth("alice", "n3w pass"));
  EXPECT_EQ(limited.code, 429);
  EXPECT_EQ(limited.header("Retry-After"), "200");  // one attempt back every 600 s / 3
  EXPECT_EQ(limited.body, "Too many failed sign-ins from your address. Please try again later.");
  const std::string log = logText();
  EXPECT_NE(log.find("Sign-in failed: user alice from 127.0.0.1"), std::string::npos) << log;
  EXPECT_NE(log.find("Sign-in refused: too many failed attempts from 127.0.0.1"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("n3w pass"), std::string::npos);
  EXPECT_EQ(linesOf(trail()).size(), 1u);
}

}  // namespace
}  // namespace orv
