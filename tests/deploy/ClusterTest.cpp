// Several instances of the demo behind HAProxy on loopback, as deploy/ and
// scripts/run-cluster.sh set them up: visitors stay with the instance that holds their
// session and are spread over all of them, input sets are shared, the instances take
// the visitor's address from the proxy only, and a visitor whose instance dies gets a
// living one at once. Every visitor has a loopback address of its own (127.0.1.x), so
// the proxy's request log tells the visitors apart.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/ServiceUnitFile.h"
#include "tests/TempFolder.h"
#include "tests/deploy/ClusterRun.h"
#include "tests/framework/server/HttpTestClient.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kInstanceCookie = "ORVWS_INSTANCE";
constexpr const char* kInputsRestored = "your inputs were restored";
// The demo's flow velocity for Q = 120 m³/h through D = 100 mm.
constexpr const char* kSolvedVelocity = "4.24 [m/s]";

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One visitor of the calculator through the proxy, from an address of its own.
class Visitor {
 public:
  Visitor(int port, std::string address) : b_(port, kChromeUA, std::move(address)) {}

  TestBrowser& browser() { return b_; }
  const std::string& address() const { return b_.sourceIP; }
  // The session cookie's value (session ID "_" track ID) and the proxy's cookie.
  std::string sessionCookie() const {
    const auto it = b_.cookies.find(sessionCookieName());
    return it == b_.cookies.end() ? std::string() : it->second;
  }
  // Each instance names its cookie after its port: the one of the instance the proxy
  // sends the visitor to.
  std::string sessionCookieName() const {
    const std::string serving = instance();
    if (serving.starts_with("orvws")) return "IW_ORVWS_" + serving.substr(5);
    for (const auto& [name, value] : b_.cookies)
      if (name.starts_with("IW_")) return name;
    return {};
  }
  std::string sessionId() const {
    const std::string c = sessionCookie();
    return c.substr(0, c.find('_'));
  }
  std::string instance() const {
    const auto it = b_.cookies.find(kInstanceCookie);
    return it == b_.cookies.end() ? std::string() : it->second;
  }

  HttpReply start() { return b_.startSession(); }
  // A full submit of the page by one of its buttons, with more fields.
  HttpReply press(const std::string& button, const std::string& fields = {}) {
    return b_.post("/$/", formFields(button) + fields);
  }
  // The background request of a changed input.
  HttpReply change(const std::string& input, const std::string& value) {
    return b_.post("/$/callback?callback=" + input + ".DoOnAsyncChange",
                   input + "=" + value + "&" + formFields(input));
  }

 private:
  std::string formFields(const std::string& action) const {
    const std::string c = sessionCookie();
    const auto sep = c.find('_');
    const std::string track = sep == std::string::npos ? "1" : c.substr(sep + 1);
    return "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_width=1280&IW_height=720"
           "&IW_Action=" +
           action + "&IW_ActionParam=&IW_SessionID_=" + sessionId() + "&IW_TrackID_=" + track;
  }

  TestBrowser b_;
};

// Continue, a change of Q and a Solve in the visitor's new session. Empty when it
// went as a visitor expects, else what went wrong.
std::string solveInSession(Visitor& v) {
  const HttpReply shown = v.press("IWCONTINUEB");
  if (shown.code != 200 || shown.body.find("SOLVEBUTTON") == std::string::npos)
    return "Continue: " + std::to_string(shown.code);
  const HttpReply changed = v.change("TIWEDIT1", "120");
  if (changed.code != 200 || !changed.body.starts_with("<?xml"))
    return "change: " + std::to_string(changed.code) + " " + changed.body.substr(0, 200);
  const HttpReply solved = v.press("SOLVEBUTTON", "&TIWEDIT1=120");
  if (solved.code != 200 || solved.body.find(kSolvedVelocity) == std::string::npos)
    return "Solve: " + std::to_string(solved.code);
  return {};
}

// The visitor's whole way to a result: the start sequence, then Continue, a change and
// a Solve.
std::string solveOnce(Visitor& v) {
  const HttpReply page = v.start();
  if (page.code != 200 || page.body.find("IWCONTINUEB") == std::string::npos)
    return "start: " + std::to_string(page.code);
  return solveInSession(v);
}

// The instances (proxy server names) that answered each visitor address, from the
// proxy's request log ("address:port [date] frontend backend/server ...").
std::map<std::string, std::set<std::string>> instancesByAddress(const std::string& log) {
  std::map<std::string, std::set<std::string>> seen;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string client, date, frontend, backend;
    if (!(words >> client >> date >> frontend >> backend)) continue;
    const auto colon = client.rfind(':');
    const auto slash = backend.find('/');
    if (colon == std::string::npos || slash == std::string::npos) continue;
    seen[client.substr(0, colon)].insert(backend.substr(slash + 1));
  }
  return seen;
}

class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = ClusterRun::proxyMissing()) GTEST_SKIP() << *missing;
  }
};

// 30 visitors through three instances; then one instance is killed.
TEST_F(ClusterTest, VisitorsStayWithTheirInstanceAndMoveOnWhenItDies) {
  ClusterRun cluster(3);
  ASSERT_EQ(cluster.instances().size(), 3u);

  constexpr int kVisitors = 30;
  std::vector<std::unique_ptr<Visitor>> visitors;
  for (int i = 0; i < kVisitors; ++i)
    visitors.push_back(
        std::make_unique<Visitor>(cluster.proxyPort(), "127.0.1." + std::to_string(i + 1)));
  std::vector<std::string> failures(kVisitors);
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < kVisitors; ++i)
      threads.emplace_back([&, i] { failures[i] = solveOnce(*visitors[i]); });
    for (auto& t : threads) t.join();
  }
  std::map<std::string, std::vector<Visitor*>> byInstance;
  for (int i = 0; i < kVisitors; ++i) {
    EXPECT_EQ(failures[i], "") << "visitor " << i;
    ASSERT_NE(cluster.instanceOfCookie(visitors[i]->instance()), nullptr)
        << "visitor " << i << " has no instance cookie";
    byInstance[visitors[i]->instance()].push_back(visitors[i].get());
  }
  // New visitors are dealt to the instances in turn.
  ASSERT_EQ(byInstance.size(), 3u);
  for (const auto& [instance, group] : byInstance) EXPECT_EQ(group.size(), 10u) << instance;

  // The proxy's log: every request of a visitor went to the one instance of its cookie.
  const auto seen = instancesByAddress(cluster.proxyLog());
  for (const auto& v : visitors) {
    const auto it = seen.find(v->address());
    ASSERT_NE(it, seen.end()) << v->address();
    EXPECT_EQ(it->second, std::set<std::string>{v->instance()}) << v->address();
  }

  // One instance dies without a word.
  const std::string dead = visitors[0]->instance();
  const ClusterRun::Instance* victim = cluster.instanceOfCookie(dead);
  const auto killedAt = Clock::now();
  ASSERT_EQ(::kill(victim->pid, SIGKILL), 0);

  // Its visitors, all at once: the next submit is answered by a living instance, which
  // knows neither the session nor its cookie: the page's values go into a new session
  // there, are solved, and the visitor is told; that session then goes on as any other.
  const std::vector<Visitor*>& orphans = byInstance[dead];
  std::vector<std::string> orphanFailures(orphans.size());
  std::vector<double> orphanSeconds(orphans.size());
  {
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < orphans.size(); ++i)
      threads.emplace_back([&, i] {
        Visitor& v = *orphans[i];
        const std::string oldSession = v.sessionId();
        const HttpReply lost = v.press("SOLVEBUTTON", "&TIWEDIT1=120");
        orphanSeconds[i] = std::chrono::duration<double>(Clock::now() - killedAt).count();
        if (lost.code != 200 || lost.body.find(kInputsRestored) == std::string::npos ||
            lost.body.find(kSolvedVelocity) == std::string::npos) {
          orphanFailures[i] = "after the death: " + std::to_string(lost.code) + " " +
                              lost.body.substr(0, 300);
          return;
        }
        if (v.instance() == dead) orphanFailures[i] += " the proxy kept the dead instance";
        const std::string restored = v.sessionId();
        if (restored.empty() || restored == oldSession)
          orphanFailures[i] += " no new session: \"" + restored + "\"";
        // The new session works as any other.
        const HttpReply again = v.press("SOLVEBUTTON", "&TIWEDIT1=120");
        if (again.code != 200 || again.body.find(kSolvedVelocity) == std::string::npos ||
            again.body.find(kInputsRestored) != std::string::npos)
          orphanFailures[i] += " then: " + std::to_string(again.code);
        if (v.sessionId() != restored) orphanFailures[i] += " the new session did not last";
        if (v.instance() == dead) orphanFailures[i] += " the new session is on the dead instance";
      });
    for (auto& t : threads) t.join();
  }
  for (std::size_t i = 0; i < orphans.size(); ++i) {
    EXPECT_EQ(orphanFailures[i], "") << orphans[i]->address();
    EXPECT_LT(orphanSeconds[i], 5.0) << orphans[i]->address();
  }

  // Everyone else goes on in the session they had, on the instance they had.
  for (const auto& v : visitors) {
    if (std::find(orphans.begin(), orphans.end(), v.get()) != orphans.end()) continue;
    const std::string session = v->sessionId();
    const std::string instance = v->instance();
    const HttpReply solved = v->press("SOLVEBUTTON", "&TIWEDIT1=120");
    EXPECT_EQ(solved.code, 200) << v->address();
    EXPECT_NE(solved.body.find(kSolvedVelocity), std::string::npos) << v->address();
    EXPECT_EQ(v->sessionId(), session) << v->address();
    EXPECT_EQ(v->instance(), instance) << v->address();
  }
}

// The value of the LOADFILESBOX option that shows `entry`, or "".
std::string loadListValue(const std::string& page, const std::string& entry) {
  const auto list = page.find("LOADFILESBOX");
  if (list == std::string::npos) return {};
  const std::regex option("<option[^>]*value=\"([^\"]*)\"[^>]*>" + entry + "</option>",
                          std::regex::icase);
  std::smatch m;
  const std::string rest = page.substr(list);
  return std::regex_search(rest, m, option) ? m[1].str() : std::string();
}

// A visitor through the proxy until it lands on an instance other than `other`.
std::unique_ptr<Visitor> visitorNotOn(const ClusterRun& cluster, const std::string& other,
                                      const std::string& address) {
  for (int attempt = 0; attempt < 6; ++attempt) {
    auto v = std::make_unique<Visitor>(cluster.proxyPort(), address);
    if (v->start().code == 200 && v->instance() != other && !v->instance().empty()) return v;
  }
  return nullptr;
}

TEST_F(ClusterTest, InputSetsAreSharedAndTheVisitorsAddressComesFromTheProxyOnly) {
  ClusterRun cluster(3);

  // Saved through one instance...
  Visitor saver(cluster.proxyPort(), "127.0.2.1");
  ASSERT_EQ(saver.start().code, 200);
  ASSERT_EQ(saver.press("IWCONTINUEB").code, 200);
  ASSERT_EQ(saver.press("SAVEBUTTON").code, 200);  // the name field opens
  ASSERT_EQ(saver.press("SAVEBUTTON", "&TIWEDIT1=77&SAVEEDIT=shared").code, 200);
  EXPECT_TRUE(fs::exists(cluster.calculation() + "DATA/shared.OWS"));

  // ...listed and loaded through another, at once.
  const auto loader = visitorNotOn(cluster, saver.instance(), "127.0.2.2");
  ASSERT_NE(loader, nullptr);
  ASSERT_EQ(loader->press("IWCONTINUEB").code, 200);
  const HttpReply list = loader->press("LOADBUTTON");  // the list of sets opens
  ASSERT_EQ(list.code, 200);
  const std::string value = loadListValue(list.body, "shared");
  ASSERT_NE(value, "") << "the set is not listed";
  const HttpReply loaded = loader->press("LOADBUTTON", "&LOADFILESBOX=" + value);
  ASSERT_EQ(loaded.code, 200);
  EXPECT_NE(loaded.body.find("value=\"77\""), std::string::npos) << "Q is not the saved 77";
  EXPECT_EQ(loaded.body.find("cannot be read"), std::string::npos);

  // The instance takes the visitor's address from the proxy: the same session from
  // another address through the proxy fails the same-address check.
  Visitor moved(cluster.proxyPort(), "127.0.2.3");
  ASSERT_EQ(moved.start().code, 200);
  moved.browser().sourceIP = "127.0.2.4";
  const HttpReply elsewhere = moved.press("IWCONTINUEB");
  EXPECT_EQ(elsewhere.code, 500);
  EXPECT_NE(elsewhere.body.find("Security check failed"), std::string::npos);

  // Only the proxy's word counts: a client that goes to the instance itself and claims
  // the visitor's address is taken at its socket's word (and fails the check).
  Visitor claimed(cluster.proxyPort(), "127.0.2.5");
  ASSERT_EQ(claimed.start().code, 200);
  const ClusterRun::Instance* home = cluster.instanceOfCookie(claimed.instance());
  ASSERT_NE(home, nullptr);
  HttpRequestSpec direct;
  direct.method = "POST";
  direct.target = "/$/";
  direct.sourceIP = "127.0.0.3";
  direct.body = "IW_FormName=ORVServerForm&IW_Action=IWCONTINUEB&IW_SessionID_=" +
                claimed.sessionId();
  direct.headers = {{"X-Forwarded-For", "127.0.2.5"},
                    {"Cookie", claimed.sessionCookieName() + "=" + claimed.sessionCookie()},
                    {"User-Agent", kChromeUA},
                    {"Content-Type", "application/x-www-form-urlencoded"},
                    {"Content-Length", std::to_string(direct.body.size())}};
  const HttpReply forged = httpRequest(home->port, direct);
  EXPECT_EQ(forged.code, 500);
  EXPECT_NE(forged.body.find("Security check failed"), std::string::npos);
}

// Runs a command; its exit status and its output (standard output and error).
std::pair<int, std::string> run(const std::string& command) {
  std::string output;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, "popen failed"};
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) output.append(buffer, n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// What an operator installs: the instance folder the script makes, the template unit
// over such a folder (systemd's own check), and the proxy's configuration.
TEST(DeployFilesTest, InstanceFolderTemplateUnitAndProxyConfigurationHold) {
  const std::string source = ORV_SOURCE_DIR;
  const TempFolder folder("orv-deploy");
  const std::string dir = folder.dir();

  // The calculation's folder, as an operator has it: with a port.ini of its own.
  const std::string calc = dir + "srv/orvws/calc/";
  ASSERT_EQ(run(source + "/scripts/stage-demo.sh " ORV_BINARY_DIR " " + calc).first, 0);
  std::ofstream(calc + "port.ini") << "[PORTS]\r\nPort=8001\r\nSSLPort=8443\r\n"
                                      "[LIMITS]\r\nMaxConnections=500\r\n";
  const std::string instance = dir + "srv/orvws/instances/8101/";
  const std::string make = source + "/deploy/make-instance.sh ";
  auto [status, output] = run(make + calc + " " + instance + " 8101");
  ASSERT_EQ(status, 0) << output;

  EXPECT_EQ(readText(instance + "port.ini"),
            "[PORTS]\nPort=8101\n[LIMITS]\nMaxConnections=500\n[PROXY]\nTrustedProxies=127.0.0.1\n");
  EXPECT_FALSE(fs::is_symlink(instance + "ORVWS")) << "a server serves its own folder";
  EXPECT_EQ(fs::file_size(instance + "ORVWS"), fs::file_size(calc + "ORVWS"));
  for (const char* linked : {"PUMP.DLY", "PUMP.EXE", "NOTES.TXT", "IMGS/SCHEME.GIF"})
    EXPECT_EQ(fs::read_symlink(instance + linked), fs::path(calc + linked)) << linked;
  EXPECT_EQ(fs::read_symlink(instance + "DATA"), fs::path(calc + "DATA"));
  EXPECT_FALSE(fs::is_symlink(instance + "IMGS")) << "plot pictures are written per instance";

  // Run again after the calculation lost a picture: its link goes too.
  fs::remove(calc + "IMGS/ARROW.GIF");
  ASSERT_EQ(run(make + calc + " " + instance + " 8101").first, 0);
  EXPECT_FALSE(fs::is_symlink(instance + "IMGS/ARROW.GIF"));
  EXPECT_NE(run(make + calc + " " + dir + "other x8").first, 0) << "a port that is no number";

  // The unit over this folder: systemd-analyze reports nothing.
  const std::string units = dir + "units/";
  fs::create_directories(units);
  std::string unit = readText(source + "/deploy/ORVWS@.service");
  unit = std::regex_replace(unit, std::regex("/srv/orvws/"), dir + "srv/orvws/");
  std::ofstream(units + "ORVWS@.service") << unit;
  const auto [verified, report] = run("systemd-analyze verify " + units + "ORVWS@8101.service");
  EXPECT_EQ(verified, 0) << report;
  EXPECT_EQ(report, "");

  // Hardened as the unit the server installs for itself: every line of that unit but
  // the paths, the account and the description is in the template too.
  const std::string own = serviceUnitText({"x", "/srv/x/ORVWS", "/srv/x/", "orvws"});
  std::istringstream ownLines(own);
  for (std::string line; std::getline(ownLines, line);) {
    if (line.empty() || line.starts_with("ExecStart=") || line.starts_with("WorkingDirectory=") ||
        line.starts_with("ReadWritePaths=") || line.starts_with("Description="))
      continue;
    EXPECT_NE(unit.find("\n" + line + "\n"), std::string::npos) << line;
  }

  // The proxy's configuration is valid as it stands.
  if (ClusterRun::proxyMissing()) GTEST_SKIP() << *ClusterRun::proxyMissing();
  const auto [valid, says] =
      run("PATH=$PATH:/usr/sbin haproxy -c -q -f " + source + "/deploy/haproxy.cfg");
  EXPECT_EQ(valid, 0) << says;
}

}  // namespace
}  // namespace orv::test
