// The operator's side of the real program serving the demo: "/$/health" for a load
// balancer, "/$/metrics" for a monitor (its counters across a solve, a session and a
// refused connection; its text against the exposition format's grammar; the readers it
// allows).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/framework/server/HttpTestClient.h"
#include "tests/host/ProgramCopy.h"
#include "tests/transport/AccessLogPattern.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The problems of a text against the Prometheus text exposition format (0.0.4): every
// line a comment, "# HELP"/"# TYPE" of a valid name, or a sample "name{labels} value";
// TYPE at most once per family and before its samples; histograms with cumulative
// buckets ending in le="+Inf" that equals _count. Empty when the text is well formed.
std::vector<std::string> expositionProblems(const std::string& text) {
  static const std::string kName = "[a-zA-Z_:][a-zA-Z0-9_:]*";
  static const std::string kValue =
      R"([-+]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][-+]?[0-9]+)?|[-+]?Inf|NaN)";
  static const std::regex help("# HELP (" + kName + R"() (?:[^\\\n]|\\[\\n])*)");
  static const std::regex type("# TYPE (" + kName + ") (counter|gauge|histogram|summary|untyped)");
  static const std::regex sample("(" + kName + R"()(?:\{((?:[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*",?)*)\})? ()" +
                                 kValue + R"()(?: -?[0-9]+)?)");
  static const std::regex le(R"re(le="([^"]*)")re");
  std::vector<std::string> problems;
  if (text.empty() || text.back() != '\n') problems.push_back("the text does not end a line");
  std::map<std::string, std::string> types;   // family -> type
  std::set<std::string> sampled;              // families that had samples
  std::map<std::string, std::vector<std::pair<double, double>>> buckets;  // family -> (le, n)
  std::map<std::string, double> counts;
  std::istringstream in(text);
  std::string line;
  auto familyOf = [&](const std::string& name) {
    for (const char* suffix : {"_bucket", "_sum", "_count"}) {
      const std::string sfx = suffix;
      if (name.size() > sfx.size() && name.ends_with(sfx)) {
        const std::string base = name.substr(0, name.size() - sfx.size());
        if (types.count(base) && types[base] == "histogram") return base;
      }
    }
    return name;
  };
  while (std::getline(in, line)) {
    std::smatch m;
    if (line.empty()) continue;
    if (line.starts_with("# HELP ")) {
      if (!std::regex_match(line, help)) problems.push_back("bad HELP: " + line);
    } else if (line.starts_with("# TYPE ")) {
      if (!std::regex_match(line, m, type)) {
        problems.push_back("bad TYPE: " + line);
      } else if (types.count(m[1]) || sampled.count(m[1])) {
        problems.push_back("TYPE repeated or after samples: " + line);
      } else {
        types[m[1]] = m[2];
      }
    } else if (line.starts_with("#")) {
      // A comment.
    } else if (!std::regex_match(line, m, sample)) {
      problems.push_back("bad sample: " + line);
    } else {
      const std::string name = m[1];
      const std::string family = familyOf(name);
      sampled.insert(family);
      const double value = std::stod(m[3].str() == "+Inf" ? "inf" : m[3].str());
      if (name == family + "_bucket") {
        std::smatch b;
        const std::string labels = m[2];
        if (!std::regex_search(labels, b, le)) {
          problems.push_back("bucket without le: " + line);
          continue;
        }
        buckets[family].push_back({b[1] == "+Inf" ? INFINITY : std::stod(b[1]), value});
      } else if (name == family + "_count" && family != name) {
        counts[family] = value;
      }
    }
  }
  for (const auto& [family, list] : buckets) {
    for (std::size_t i = 1; i < list.size(); ++i)
      if (list[i].first <= list[i - 1].first || list[i].second < list[i - 1].second)
        problems.push_back(family + ": buckets not ascending and cumulative");
    if (list.empty() || list.back().first != INFINITY || list.back().second != counts[family])
      problems.push_back(family + ": no +Inf bucket equal to _count");
  }
  return problems;
}

// The samples of an exposition text: "name{labels}" (as written) -> value.
std::map<std::string, double> samplesOf(const std::string& text) {
  std::map<std::string, double> samples;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto blank = line.rfind(' ');
    samples[line.substr(0, blank)] = std::stod(line.substr(blank + 1));
  }
  return samples;
}

// A TCP connection from `source` to the port on 127.0.0.1, held open until it goes.
class HeldConnection {
 public:
  HeldConnection(int port, const char* source) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~HeldConnection() { ::close(fd_); }
  bool connected() const { return connected_; }
  // Whether the server closed it without a byte within 20 s.
  bool closedUnanswered() const {
    timeval limit{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

class OperatorRoutesTest : public test::ServedDemoTest {
 protected:
  // Starts the copy with `limits` in [LIMITS] and `ini` in "port.ini" (see
  // ServedDemoTest::serve).
  void serve(const std::string& ini = {}, const std::string& limits = {}) {
    ServedDemoTest::serve(limits + ini);
  }

  test::HttpReply get(const std::string& target, const std::string& sourceIP = {},
                      const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    test::HttpRequestSpec spec;
    spec.target = target;
    spec.sourceIP = sourceIP;
    spec.headers = headers;
    return test::httpRequest(port_, spec);
  }

  // The metrics as a loopback monitor reads them, checked against the format. (It
  // names itself as the client, for the test that makes 127.0.0.1 a trusted proxy.)
  std::map<std::string, double> metrics() {
    const test::HttpReply r = get("/$/metrics", {}, {{"X-Forwarded-For", "127.0.0.1"}});
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.header("Content-Type"), "text/plain; version=0.0.4");
    const std::vector<std::string> problems = expositionProblems(r.body);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems) << "\n" << r.body;
    return samplesOf(r.body);
  }
  // Polls the metrics (at most 20 s) until `ready` holds for them.
  std::map<std::string, double> metricsOnce(
      const std::function<bool(std::map<std::string, double>&)>& ready) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    std::map<std::string, double> m = metrics();
    while (!ready(m) && std::chrono::steady_clock::now() < until) m = metrics();
    return m;
  }

  std::string accessLog() const { return copy_.dir() + "ORVWS-access.log"; }
  static std::vector<std::string> linesOf(const std::string& file) {
    std::vector<std::string> lines;
    if (!fs::exists(file)) return lines;
    std::istringstream in(test::readFile(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Polls (at most `bound`: the writer writes at least once a second) until `file`
  // holds at least `count` lines; returns its lines.
  static std::vector<std::string> waitForLines(const std::string& file, std::size_t count,
                                               std::chrono::milliseconds bound = 2s) {
    const auto until = std::chrono::steady_clock::now() + bound;
    std::vector<std::string> lines = linesOf(file);
    while (lines.size() < count && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(20ms);
      lines = linesOf(file);
    }
    return lines;
  }
};

TEST_F(OperatorRoutesTest, HealthSaysOkOrNamesTheMissingSolverProgram) {
  serve();
  const std::string logBefore = logText();

  test::HttpReply health = get("/$/health");
  EXPECT_EQ(health.code, 200);
  EXPECT_EQ(health.body, "ok");
  EXPECT_EQ(health.header("Content-Type"), "text/plain; charset=UTF-8");
  EXPECT_FALSE(health.hasHeader("Set-Cookie")) << "no session for a health check";

  // Looked up at every check: the solver program gone is a fault at once, and its
  // return ends it.
  fs::rename(copy_.dir() + "PUMP.EXE", copy_.dir() + "PUMP.OLD");
  health = get("/$/health");
  EXPECT_EQ(health.code, 503);
  EXPECT_EQ(health.body, "the layout file (.DLY) with its solver program (.EXE) was not found");
  EXPECT_EQ(health.body.find(copy_.dir()), std::string::npos) << "no server path";
  fs::rename(copy_.dir() + "PUMP.OLD", copy_.dir() + "PUMP.EXE");
  EXPECT_EQ(get("/$/HEALTH").code, 200);

  EXPECT_EQ(logText(), logBefore) << "health checks leave no log line";
}

TEST_F(OperatorRoutesTest, HealthFailsWhenTheServerStartsWithoutItsSolverProgram) {
  fs::remove(copy_.dir() + "PUMP.EXE");
  serve();
  const test::HttpReply health = get("/$/health");
  EXPECT_EQ(health.code, 503);
  EXPECT_EQ(health.body, "the layout file (.DLY) with its solver program (.EXE) was not found");
}


TEST_F(OperatorRoutesTest, MetricsCountSolvesSessionsRequestsAndRefusedConnections) {
  // One live connection per address, so that a second one from 127.0.0.3 is refused;
  // 127.0.0.1 is exempt as a trusted proxy, so that the monitor's requests, which may
  // overlap with the end of the one before, are never refused themselves.
  serve("[PROXY]\r\nTrustedProxies=127.0.0.1\r\n", "MaxConnectionsPerAddress=1\r\n");
  // Connections of the start-up probe may still be ending: wait for the metrics
  // request to be the only one.
  const std::map<std::string, double> before =
      metricsOnce([](auto& m) { return m["orvws_connections_live"] == 1; });
  for (const char* series :
       {"orvws_http_requests_total{code=\"2xx\"}", "orvws_connections_live",
        "orvws_connections_refused_total", "orvws_http_sent_bytes_total", "orvws_sessions_live",
        "orvws_sessions_created_total", "orvws_solves_started_total",
        "orvws_solves_finished_total", "orvws_solves_failed_total",
        "orvws_solves_timed_out_total", "orvws_solves_cancelled_total",
        "orvws_solver_run_seconds_count", "orvws_solver_run_seconds_bucket{le=\"+Inf\"}",
        "orvws_solve_queue_length", "orvws_result_cache_hits_total",
        "orvws_result_cache_misses_total", "orvws_solves_answered_total"})
    EXPECT_TRUE(before.count(series)) << series;
  EXPECT_EQ(before.at("orvws_solves_started_total"), 0);
  EXPECT_EQ(before.at("orvws_connections_live"), 1) << "the metrics request itself";

  // A solve that runs the solver to its end.
  const test::HttpReply solved = solve(R"({"Q": 60})");
  ASSERT_EQ(solved.code, 200) << solved.body << copy_.stderrText();
  std::map<std::string, double> after = metrics();
  EXPECT_EQ(after["orvws_solves_started_total"], 1);
  EXPECT_EQ(after["orvws_solves_finished_total"], 1);
  EXPECT_EQ(after["orvws_solves_failed_total"], 0);
  EXPECT_EQ(after["orvws_solver_run_seconds_count"], 1);
  EXPECT_GT(after["orvws_solver_run_seconds_sum"], 0);
  EXPECT_EQ(after["orvws_http_requests_total{code=\"2xx\"}"],
            before.at("orvws_http_requests_total{code=\"2xx\"}") + 2)
      << "the first metrics answer and the solve";
  EXPECT_GT(after["orvws_http_sent_bytes_total"],
            before.at("orvws_http_sent_bytes_total") + solved.body.size());

  // A solver program that cannot start is a failed solve, not a finished one.
  // (Other inputs than before, which the result cache would answer without a start.)
  fs::permissions(copy_.dir() + "PUMP.EXE", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(solve(R"({"Q": 61})").code, 200);
  after = metrics();
  EXPECT_EQ(after["orvws_solves_started_total"], 2);
  EXPECT_EQ(after["orvws_solves_failed_total"], 1);
  EXPECT_EQ(after["orvws_solves_finished_total"], 1);
  EXPECT_EQ(after["orvws_solver_run_seconds_count"], 1);

  // A visitor's session.
  test::TestBrowser visitor(port_);
  ASSERT_EQ(visitor.startSession().code, 200);
  after = metrics();
  EXPECT_EQ(after["orvws_sessions_created_total"], before.at("orvws_sessions_created_total") + 1);
  EXPECT_EQ(after["orvws_sessions_live"], 1);
  EXPECT_EQ(after["orvws_http_requests_total{code=\"4xx\"}"],
            before.at("orvws_http_requests_total{code=\"4xx\"}"));
  EXPECT_EQ(get("/no/such/file.png").code, 404);
  EXPECT_EQ(metrics()["orvws_http_requests_total{code=\"4xx\"}"],
            before.at("orvws_http_requests_total{code=\"4xx\"}") + 1);

  // A connection beyond MaxConnectionsPerAddress is closed unanswered and counted.
  HeldConnection first(port_, "127.0.0.3");
  ASSERT_TRUE(first.connected());
  metricsOnce([](auto& m) { return m["orvws_connections_live"] >= 2; });
  HeldConnection second(port_, "127.0.0.3");
  ASSERT_TRUE(second.connected());
  EXPECT_TRUE(second.closedUnanswered());
  after = metricsOnce([](auto& m) { return m["orvws_connections_live"] <= 2; });
  EXPECT_EQ(after["orvws_connections_refused_total"], 1);
  EXPECT_EQ(after["orvws_connections_live"], 2) << "the held one and the metrics request";
}

TEST_F(OperatorRoutesTest, OneAddressAtItsConnectionLimitLeavesTheOthersServed) {
  // The default limit: 64 live connections per client address. 127.0.0.3 holds them,
  // silent; one more from it is closed unanswered, while 127.0.0.2 gets its pages.
  serve();
  std::vector<std::unique_ptr<HeldConnection>> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<HeldConnection>(port_, "127.0.0.3"));
    ASSERT_TRUE(held.back()->connected()) << i;
  }
  // The held ones and the metrics request itself.
  const auto live = metricsOnce([](auto& m) { return m["orvws_connections_live"] >= 65; });
  ASSERT_GE(live.at("orvws_connections_live"), 65);
  HeldConnection beyond(port_, "127.0.0.3");
  ASSERT_TRUE(beyond.connected());
  EXPECT_TRUE(beyond.closedUnanswered());

  EXPECT_EQ(get("/$/ping", "127.0.0.2").code, 200);
  test::TestBrowser visitor(port_, test::kChromeUA, "127.0.0.2");
  EXPECT_EQ(visitor.startSession().code, 200);
  EXPECT_GE(metrics()["orvws_connections_refused_total"], 1);
  EXPECT_NE(logText().find("connections from this address are live (MaxConnectionsPerAddress)"),
            std::string::npos);
}

TEST_F(OperatorRoutesTest, MetricsAnswerOnlyTheAllowedReaders) {
  // Only 127.0.0.1 may read; 127.0.0.2 is a loopback address too, yet not named. A
  // trusted proxy on 127.0.0.1 passes the forwarded client on, which must be allowed
  // itself.
  serve("[METRICS]\r\nAllowFrom=127.0.0.1\r\n[PROXY]\r\nTrustedProxies=127.0.0.4\r\n");
  EXPECT_EQ(get("/$/metrics", "127.0.0.1").code, 200);
  const test::HttpReply refused = get("/$/metrics", "127.0.0.2");
  EXPECT_EQ(refused.code, 403);
  EXPECT_EQ(refused.body, "Forbidden");
  EXPECT_EQ(refused.body.find("orvws_"), std::string::npos);
  // Through the trusted proxy: the forwarded address decides, and none is refused.
  EXPECT_EQ(get("/$/metrics", "127.0.0.4", {{"X-Forwarded-For", "127.0.0.1"}}).code, 200);
  EXPECT_EQ(get("/$/metrics", "127.0.0.4", {{"X-Forwarded-For", "203.0.113.9"}}).code, 403);
  EXPECT_EQ(get("/$/metrics", "127.0.0.4").code, 403);
  // Anyone else's forwarded address is not believed.
  EXPECT_EQ(get("/$/metrics", "127.0.0.2", {{"X-Forwarded-For", "127.0.0.1"}}).code, 403);
}

TEST_F(OperatorRoutesTest, AccessLogHasOneLineForEachOf1000Requests) {
  serve();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(get("/$/ping").code, 200) << i;
  const std::vector<std::string> lines = waitForLines(accessLog(), 1000);
  ASSERT_EQ(lines.size(), 1000u);
  const std::regex pattern(test::kAccessLogLinePattern);
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, pattern)) << line;
    EXPECT_EQ(m[1], "127.0.0.1");
    EXPECT_EQ(m[4], "GET /$/ping HTTP/1.1");
    EXPECT_EQ(m[5], "200");
    EXPECT_EQ(m[6], "4") << "the body, \"Pong\"";
  }
}

TEST_F(OperatorRoutesTest, AccessLogReopensOnSigHupAndKeepsServing) {
  serve();
  ASSERT_EQ(get("/$/ping?before").code, 200);
  ASSERT_EQ(waitForLines(accessLog(), 1).size(), 1u);
  // What a log rotation does: rename the file, then signal the server.
  fs::rename(accessLog(), accessLog() + ".1");
  ASSERT_EQ(::kill(copy_.pid(), SIGHUP), 0);
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!fs::exists(accessLog())) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "no new file after SIGHUP";
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(get("/$/ping?after").code, 200);
  const std::vector<std::string> lines = waitForLines(accessLog(), 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"GET /$/ping?after HTTP/1.1\""), std::string::npos) << lines[0];
  const std::vector<std::string> old = linesOf(accessLog() + ".1");
  ASSERT_EQ(old.size(), 1u);
  EXPECT_NE(old[0].find("?before"), std::string::npos) << old[0];
  EXPECT_FALSE(copy_.waitExit(0ms)) << "SIGHUP does not stop the server";
}

TEST_F(OperatorRoutesTest, AccessLogKeepsAHostileRequestOnOneLine) {
  serve();
  // Accepted (bytes from 0x80 up, read as "?", and quotes may stand in a target and a
  // header), then refused for control bytes in its target: each is one line that
  // parses.
  test::rawExchange(port_,
                    "GET /$/ping?\"\\\xC3\xA4\xFF HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    "User-Agent: x\" 200 4 \"-\" \"-\" 1\t\xF0\x9F\x98\x80\r\n"
                    "Referer: \"]\t[\r\n\r\n");
  test::rawExchange(port_, "GET /\x01\x1B[2J\x7F HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_EQ(get("/$/ping?next").code, 200);
  const std::vector<std::string> lines = waitForLines(accessLog(), 3);
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  const std::regex pattern(test::kAccessLogLinePattern);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, pattern)) << lines[0];
  EXPECT_EQ(m[4], "GET /$/ping?\\\"\\\\??? HTTP/1.1");
  EXPECT_EQ(m[5], "200");
  EXPECT_EQ(m[7], "\\\"]\\x09[");
  EXPECT_EQ(m[8], "x\\\" 200 4 \\\"-\\\" \\\"-\\\" 1\\x09????");
  ASSERT_TRUE(std::regex_match(lines[1], m, pattern)) << lines[1];
  EXPECT_EQ(m[4], "GET /\\x01\\x1B[2J\\x7F HTTP/1.1");
  EXPECT_EQ(m[5], "400");
  ASSERT_TRUE(std::regex_match(lines[2], m, pattern)) << lines[2];
  EXPECT_EQ(m[4], "GET /$/ping?next HTTP/1.1");
}

TEST_F(OperatorRoutesTest, AccessLogIsWrittenEntirelyAtAStopAndNotAtAllWhenOff) {
  serve();
  ASSERT_EQ(get("/$/ping").code, 200);
  // Stopped at once: the line the writer still held reaches the file.
  ASSERT_EQ(::kill(copy_.pid(), SIGTERM), 0);
  ASSERT_EQ(copy_.waitExit(30s), 0);
  EXPECT_EQ(linesOf(accessLog()).size(), 1u);

  fs::remove(accessLog());
  serve("[LOG]\r\nAccessLog=0\r\n");
  ASSERT_EQ(get("/$/ping").code, 200);
  ASSERT_EQ(::kill(copy_.pid(), SIGTERM), 0);
  ASSERT_EQ(copy_.waitExit(30s), 0);
  EXPECT_FALSE(fs::exists(accessLog()));
}

// ---------------------------------------------------------------------------------------
// The result cache of the real program with the demo: an answer stands for every file
// the solver may read, and for nothing the server writes itself.

class ResultCacheFreshnessTest : public OperatorRoutesTest {
 protected:
  // The copy keeps its TMPDIR inside the calculation's folder, where the thread checker's
  // runtime writes files of its own (tmp/tsan.*) whenever a program starts: an operator
  // whose TMPDIR lies beside the calculation lists such files the same way.
  static constexpr const char* kForeignTempFiles = "[CACHE]\r\nIgnoreFiles=tmp/tsan.*\r\n";

  struct Solved {
    std::string outputs;  // the "outputs" of the answer
    bool ran = false;     // whether the solver ran for it
  };
  // A solve of the same inputs each time.
  Solved solveOnce() {
    const double started = metrics()["orvws_solves_started_total"];
    const test::HttpReply r = solve(R"({"Q": 60})");
    EXPECT_EQ(r.code, 200) << r.body;
    EXPECT_NE(r.body.find("\"error\":null"), std::string::npos) << r.body;
    const std::size_t from = r.body.find("\"outputs\"");
    const std::size_t to = r.body.find("\"plots\"");
    Solved solved;
    if (from != std::string::npos && to != std::string::npos)
      solved.outputs = r.body.substr(from, to - from);
    solved.ran = metrics()["orvws_solves_started_total"] > started;
    return solved;
  }
  std::string file(const std::string& name) const { return copy_.dir() + name; }
  // Writes a file, with its folders.
  static void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    test::writeFile(path, text);
  }
  // PUMP.EQN with one text replaced by another.
  void editEquations(const std::string& from, const std::string& to) {
    std::string text = test::readFile(file("PUMP.EQN"));
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    put(file("PUMP.EQN"), text);
  }
};

TEST_F(ResultCacheFreshnessTest, ChangedFileOfTheCalculationRunsTheSolverAgain) {
  put(file("tables/steel.csv"), "k;45\n");
  put(file("OLD.TXT"), "old");
  serve(kForeignTempFiles);
  const Solved first = solveOnce();
  ASSERT_TRUE(first.ran);
  ASSERT_FALSE(first.outputs.empty());
  const Solved cached = solveOnce();
  ASSERT_FALSE(cached.ran) << "answered from the cache";
  ASSERT_EQ(cached.outputs, first.outputs);

  struct Change {
    const char* name;
    std::function<void()> apply;
    bool newOutputs;  // whether the solver's answer changes with it
  };
  // Standard gravity is in every head: the same number of characters, other numbers.
  const std::vector<Change> changes = {
      {"an equation in PUMP.EQN", [&] { editEquations("g    = 9.80665", "g    = 9.90665"); }, true},
      {"a file added", [&] { put(file("NEW.TXT"), "new"); }, false},
      {"a file removed", [&] { fs::remove(file("OLD.TXT")); }, false},
      {"a file in a subfolder changed", [&] { put(file("tables/steel.csv"), "k;46\n"); }, false},
      {"PUMP.EQN back as it was", [&] { editEquations("g    = 9.90665", "g    = 9.80665"); }, true},
  };
  std::string outputs = first.outputs;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.apply();
    const Solved after = solveOnce();
    EXPECT_TRUE(after.ran) << "the solver runs again";
    if (c.newOutputs)
      EXPECT_NE(after.outputs, outputs);
    else
      EXPECT_EQ(after.outputs, outputs);
    const Solved again = solveOnce();
    EXPECT_FALSE(again.ran) << "and its new answer is kept";
    EXPECT_EQ(again.outputs, after.outputs);
    outputs = after.outputs;
  }
  EXPECT_EQ(outputs, first.outputs) << "the equations as they were give the first numbers";
}

TEST_F(ResultCacheFreshnessTest, FilesTheServerWritesKeepTheCache) {
  serve(kForeignTempFiles);
  ASSERT_TRUE(solveOnce().ran);
  // What the server and its solves write beside the calculation: a saved input set,
  // the access log's lines (those of the requests so far), its log, a solve's files kept
  // for inspection and a kept plot picture, the window's settings.
  put(file("DATA/Pump 60.OWS"), "Q\t60\r\n");
  ASSERT_FALSE(waitForLines(accessLog(), 3).empty());
  put(file("ORVWS.log"), logText() + "a line\n");
  put(file("PUMP@8001_4711.TXT"), "Q=60\r\n");
  put(file("PUMP@8001_4711.out"), "1\r\n");
  put(file("IMGS/PUMPPLOT1@8001_4711.GIF"), "GIF89a");
  put(file("ORVWS.iwb"), "[Main]\r\nSSL=0\r\n");
  const Solved after = solveOnce();
  EXPECT_FALSE(after.ran) << "answered from the cache";
  // Runs plus hits: the operator's hit rate without adding series.
  const std::map<std::string, double> m = metrics();
  EXPECT_EQ(m.at("orvws_result_cache_hits_total"), 1);
  EXPECT_EQ(m.at("orvws_result_cache_misses_total"), 1);
  EXPECT_EQ(m.at("orvws_solves_answered_total"), 2);
  EXPECT_EQ(m.at("orvws_solves_answered_total"),
            m.at("orvws_solves_started_total") + m.at("orvws_result_cache_hits_total"));
}

TEST_F(ResultCacheFreshnessTest, OperatorNarrowsAndWidensWhatCounts) {
  test::TempDir library;  // data the solver would read from outside its folder
  put(library.path() + "water.csv", "rho;998.2\n");
  put(file("scratch/run.tmp"), "1");
  put(file("tables/steel.csv"), "k;45\n");
  put(file("tables/scratch/x.tmp"), "1");
  serve("[CACHE]\r\nWatchFiles=*.eqn, tables/*\r\nIgnoreFiles=tables/scratch/*\r\nExtraFolders=" +
        library.path() + "\r\n");
  ASSERT_TRUE(solveOnce().ran);
  struct Change {
    std::string file;
    bool counts;
  };
  const Change changes[] = {
      {file("NOTES.TXT"), false},
      {file("scratch/run.tmp"), false},
      {file("tables/scratch/x.tmp"), false},
      {file("tables/steel.csv"), true},
      {library.path() + "water.csv", true},
      {file("PUMP.EQN"), true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.file);
    put(c.file, (fs::exists(c.file) ? test::readFile(c.file) : "") + "\n");
    EXPECT_EQ(solveOnce().ran, c.counts);
  }
}

TEST_F(ResultCacheFreshnessTest, NonDeterministicSolverIsNeverCached) {
  serve("[SOLVER]\r\nNonDeterministic=1\r\n");
  EXPECT_TRUE(solveOnce().ran);
  EXPECT_TRUE(solveOnce().ran);
  const std::map<std::string, double> m = metrics();
  EXPECT_EQ(m.at("orvws_result_cache_hits_total"), 0);
  EXPECT_EQ(m.at("orvws_solves_answered_total"), 2);
}

TEST(ExpositionCheckTest, FindsTheFaultsOfBrokenTexts) {
  EXPECT_TRUE(expositionProblems("# HELP a_total A \\\\ b\\n.\n# TYPE a_total counter\n"
                                 "a_total{x=\"q\\\"\"} 3\n")
                  .empty());
  for (const char* broken :
       {"a b 1\n", "a_total 1", "# TYPE a counter\na 1\n# TYPE a counter\n", "a{x=\"\n\"} 1\n",
        "# TYPE h histogram\nh_bucket{le=\"1\"} 2\nh_bucket{le=\"+Inf\"} 1\nh_count 1\n",
        "# TYPE h histogram\nh_bucket{le=\"1\"} 1\nh_count 1\n", "a 1e\n"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(expositionProblems(broken).empty());
  }
}

}  // namespace
}  // namespace orv
