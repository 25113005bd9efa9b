// The access log: its line for each kind of request, the writer's queue (what a full
// queue drops and reports, what a stop writes), the reopen after a rotation, and the
// HTTP server's line for every answer it writes, its own refusals included.
#include "transport/AccessLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "tests/transport/AccessLogPattern.h"
#include "tests/transport/TestSupport.h"
#include "transport/HttpDate.h"
#include "transport/HttpHook.h"
#include "transport/THTTPServerIn.h"
#include "transport/THttpReply.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// 2026-10-10 13:55:36 UTC.
const auto kTime = std::chrono::system_clock::from_time_t(1791640536);

TEST(AccessLogLineTest, WritesTheCombinedFormatWithTheMicrosecondsLast) {
  struct Case {
    const char* name;
    AccessLogEntry entry;
    std::string line;
  };
  const Case cases[] = {
      {"a page",
       {"127.0.0.1", "", kTime, "GET /x HTTP/1.1", 200, 2326, "http://h/", "agent/1.0", 1234us},
       "127.0.0.1 - - [10/Oct/2026:13:55:36 +0000] \"GET /x HTTP/1.1\" 200 2326 "
       "\"http://h/\" \"agent/1.0\" 1234\n"},
      {"no body, no referer, no agent",
       {"::1", "", kTime, "HEAD / HTTP/1.0", 304, 0, "", "", 0us},
       "::1 - - [10/Oct/2026:13:55:36 +0000] \"HEAD / HTTP/1.0\" 304 - \"-\" \"-\" 0\n"},
      {"a user with a blank",
       {"10.0.0.1", "ann lee", kTime, "GET / HTTP/1.1", 401, 10, "", "", 5us},
       "10.0.0.1 - ann\\x20lee [10/Oct/2026:13:55:36 +0000] \"GET / HTTP/1.1\" 401 10 "
       "\"-\" \"-\" 5\n"},
      {"a forged line in the agent",
       {"127.0.0.1", "", kTime, "GET / HTTP/1.1", 200, 1, "",
        "x\" 200 1 \"-\" \"-\" 1\n6.6.6.6 - - [forged]", 7us},
       "127.0.0.1 - - [10/Oct/2026:13:55:36 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" "
       "\"x\\\" 200 1 \\\"-\\\" \\\"-\\\" 1\\x0A6.6.6.6 - - [forged]\" 7\n"},
      {"quotes, backslashes and non-ASCII in the target",
       {"127.0.0.1", "", kTime, "GET /\"\\\xC3\xA4\x01 HTTP/1.1", 400, 0, "\x7F", "", 2us},
       "127.0.0.1 - - [10/Oct/2026:13:55:36 +0000] \"GET /\\\"\\\\\\xC3\\xA4\\x01 HTTP/1.1\" "
       "400 - \"\\x7F\" \"-\" 2\n"},
      {"request text beyond its bounds",
       {"127.0.0.1", "", kTime, "GET /" + std::string(2000, 'p') + " HTTP/1.1", 200, 1,
        std::string(300, 'r'), "agent " + std::string(30000, 'a'), 3us},
       "127.0.0.1 - - [10/Oct/2026:13:55:36 +0000] \"GET /" + std::string(1019, 'p') +
           "...\" 200 1 \"" + std::string(256, 'r') + "...\" \"agent " + std::string(250, 'a') +
           "...\" 3\n"},
  };
  const std::regex pattern(test::kAccessLogLinePattern);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = formatAccessLogLine(c.entry);
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(std::regex_match(line.substr(0, line.size() - 1), pattern)) << line;
  }
}

// The writer with a sink of its own for the failure lines.
struct WriterFixture {
  test::TempDir dir;
  std::vector<std::string> reports;

  AccessLog::Options options(std::size_t maxLines = 100, bool startWriter = true) {
    AccessLog::Options o;
    o.path = dir.path() + "access.log";
    o.maxQueuedLines = maxLines;
    o.startWriter = startWriter;
    o.report = [this](std::string_view cause, const std::string& text) {
      reports.push_back(std::string(cause) + ": " + text);
    };
    return o;
  }
  std::vector<std::string> lines(const std::string& name = "access.log") const {
    return linesOf(test::fileExists(dir.path() + name) ? test::readFile(dir.path() + name)
                                                       : std::string());
  }
};

TEST(AccessLogWriterTest, AFullQueueDropsCountsAndReportsOnce) {
  WriterFixture f;
  {
    // The writer is not running yet, so the queue fills: two lines fit, three do not.
    AccessLog log(f.options(2, false));
    for (int i = 0; i < 5; ++i) log.append("line " + std::to_string(i) + "\n");
    EXPECT_EQ(log.dropped(), 3u);
    log.start();
  }
  EXPECT_EQ(f.lines(), (std::vector<std::string>{"line 0", "line 1"}));
  EXPECT_EQ(f.reports, (std::vector<std::string>{
                           "access-log-full: The access log dropped 3 lines: its queue of 2 "
                           "lines was full"}));
}

TEST(AccessLogWriterTest, AQueueFullInBytesDropsToo) {
  WriterFixture f;
  AccessLog::Options o = f.options(100, false);
  o.maxQueuedBytes = 10;
  AccessLog log(std::move(o));
  log.append("12345678\n");
  log.append("12345678\n");
  EXPECT_EQ(log.dropped(), 1u);
}

TEST(AccessLogWriterTest, AStopWritesEveryQueuedLine) {
  WriterFixture f;
  {
    AccessLog log(f.options(5000));
    for (int i = 0; i < 3000; ++i) log.append(std::to_string(i) + "\n");
  }
  const std::vector<std::string> lines = f.lines();
  ASSERT_EQ(lines.size(), 3000u);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(lines[i], std::to_string(i));
  EXPECT_TRUE(f.reports.empty());
}

// Many request threads at once (each keeps to a shard of the queue) while the writer
// takes batches: every line is written once, and lines appended one after the other
// (here: each thread's own, and a last one after all threads ended) keep their order.
TEST(AccessLogWriterTest, LinesOfManyThreadsAreWrittenOnceInTheirOrder) {
  WriterFixture f;
  constexpr int kThreads = 24;
  constexpr int kEach = 400;
  {
    AccessLog::Options o = f.options(kThreads * kEach + 1);
    o.flushInterval = 1ms;
    AccessLog log(std::move(o));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        for (int i = 0; i < kEach; ++i)
          log.append(std::to_string(t) + " " + std::to_string(i) + "\n");
      });
    }
    for (std::thread& t : threads) t.join();
    log.append("last\n");
  }
  const std::vector<std::string> lines = f.lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEach + 1));
  EXPECT_EQ(lines.back(), "last");
  std::vector<int> next(kThreads, 0);
  for (std::size_t n = 0; n + 1 < lines.size(); ++n) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(lines[n].c_str(), "%d %d", &t, &i), 2) << lines[n];
    ASSERT_TRUE(t >= 0 && t < kThreads) << lines[n];
    ASSERT_EQ(i, next[t]++) << "out of order: " << lines[n];
  }
  EXPECT_TRUE(f.reports.empty());
}

TEST(AccessLogWriterTest, WritesWithinTheFlushIntervalWhileRunning) {
  WriterFixture f;
  AccessLog::Options o = f.options();
  o.flushInterval = 50ms;
  AccessLog log(std::move(o));
  log.append("one\n");
  // Bounded poll: the interval is 50 ms, the bound 100 times that.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (f.lines().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(f.lines(), std::vector<std::string>{"one"});
}

TEST(AccessLogWriterTest, AReopenAfterARenameStartsANewFile) {
  WriterFixture f;
  {
    AccessLog log(f.options());
    log.append("before\n");
    // As a log rotation does: the file is renamed, then the server told.
    std::rename((f.dir.path() + "access.log").c_str(), (f.dir.path() + "access.log.1").c_str());
    log.reopen();
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!test::fileExists(f.dir.path() + "access.log") &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    log.append("after\n");
  }
  EXPECT_EQ(f.lines("access.log.1"), std::vector<std::string>{"before"});
  EXPECT_EQ(f.lines(), std::vector<std::string>{"after"});
  EXPECT_TRUE(f.reports.empty());
}

TEST(AccessLogWriterTest, AFileThatCannotBeOpenedIsReported) {
  WriterFixture f;
  AccessLog::Options o = f.options();
  o.path = f.dir.path() + "missing/access.log";
  { AccessLog log(std::move(o)); }
  ASSERT_EQ(f.reports.size(), 1u);
  EXPECT_EQ(f.reports[0].rfind("access-log: Cannot open the access log ", 0), 0u) << f.reports[0];
}

// The application's server on a loopback port, answering "hello" through a test hook,
// with an access log the test reads once the server and the log have stopped.
class HttpAccessLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setPacketTempDir(temp_.path());
    setHttpHook([this](std::uint8_t* block, std::size_t size) {
      THttpReply reply;
      reply.WriteString("hello");
      reply.Commit({block, size}, temp_.path(), nowLocalDateTime());
    });
  }
  void TearDown() override {
    server_.reset();
    log_.reset();
    setHttpHook(nullptr);
    setPacketTempDir("");
  }
  void serve(const std::string& proxies = {}) {
    AccessLog::Options o;
    o.path = temp_.path() + "access.log";
    log_ = std::make_unique<AccessLog>(std::move(o));
    server_ = std::make_unique<THTTPServerIn>("127.0.0.1", 0, true);
    server_->Proxies = TrustedProxies::parse(proxies);
    server_->RequestLog = log_.get();
    server_->SetActive(true);
  }
  // Stops the server (its connection threads joined) and the log (its lines written).
  std::vector<std::string> stopAndRead() {
    server_.reset();
    log_.reset();
    return linesOf(test::readFile(temp_.path() + "access.log"));
  }
  int port() const { return server_->Port(); }

  test::TempDir temp_;
  std::unique_ptr<AccessLog> log_;
  std::unique_ptr<THTTPServerIn> server_;
};

TEST_F(HttpAccessLogTest, LogsEveryAnswerWithItsBodyBytesAndClient) {
  serve("127.0.0.0/8");
  const std::string requests[] = {
      "GET /a?b=1 HTTP/1.1\r\nHost: h\r\nConnection: close\r\nReferer: http://h/\r\n"
      "User-Agent: agent/1\r\n\r\n",
      "HEAD /a HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
      // A trusted proxy names the client.
      "GET /p HTTP/1.1\r\nHost: h\r\nConnection: close\r\nX-Forwarded-For: 6.6.6.6, 203.0.113.9\r\n"
      "\r\n",
      // The transport's own refusals: no Host, a broken header line.
      "GET /n HTTP/1.1\r\n\r\n",
      "GET /b HTTP/1.1\r\nHost: h\r\nBroken line\r\n\r\n",
  };
  for (const std::string& r : requests) test::exchange(port(), r);
  // Two on one kept-alive connection: two lines.
  test::RawClient client(port());
  client.send("GET /k1 HTTP/1.1\r\nHost: h\r\n\r\nGET /k2 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  client.readAll();
  // A connection closed without a request, and one cut off in its head: no answer, no line.
  { test::RawClient idle(port()); }
  {
    test::RawClient cut(port());
    cut.send("GET /c HTT");
  }

  const std::vector<std::string> lines = stopAndRead();
  ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
  const std::regex pattern(test::kAccessLogLinePattern);
  struct Want {
    std::string client, request, status, bytes, referer, agent;
  };
  const Want wants[] = {
      {"127.0.0.1", "GET /a?b=1 HTTP/1.1", "200", "5", "http://h/", "agent/1"},
      {"127.0.0.1", "HEAD /a HTTP/1.1", "200", "-", "-", "-"},
      {"203.0.113.9", "GET /p HTTP/1.1", "200", "5", "-", "-"},
      {"127.0.0.1", "GET /n HTTP/1.1", "400", "-", "-", "-"},
      {"127.0.0.1", "GET /b HTTP/1.1", "400", "", "-", "-"},
      {"127.0.0.1", "GET /k1 HTTP/1.1", "200", "5", "-", "-"},
      {"127.0.0.1", "GET /k2 HTTP/1.1", "200", "5", "-", "-"},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, pattern));
    EXPECT_EQ(m[1], wants[i].client);
    EXPECT_EQ(m[2], "-");
    EXPECT_EQ(m[4], wants[i].request);
    EXPECT_EQ(m[5], wants[i].status);
    if (!wants[i].bytes.empty()) {
      EXPECT_EQ(m[6], wants[i].bytes);
    }
    EXPECT_EQ(m[7], wants[i].referer);
    EXPECT_EQ(m[8], wants[i].agent);
  }
}

TEST_F(HttpAccessLogTest, AHostileRequestStaysOneLine) {
  serve();
  struct Case {
    const char* name;
    std::string request;
    std::string requestField, status, referer, agent;
  };
  const Case cases[] = {
      // The head is read as ASCII: a byte from 0x80 up arrives as "?".
      {"quotes, backslash and non-ASCII, accepted",
       "GET /\"x\\y\xC3\xA4\xFF HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
       "User-Agent: a\" 200 5 \"-\" \"-\" 1\t\xF0\x9F\x98\x80\r\nReferer: \"\r\n\r\n",
       "GET /\\\"x\\\\y??? HTTP/1.1", "200", "\\\"",
       "a\\\" 200 5 \\\"-\\\" \\\"-\\\" 1\\x09????"},
      {"control bytes in the target, refused",
       "GET /\x01\x1B[2J\x7F HTTP/1.1\r\nHost: h\r\n\r\n",
       "GET /\\x01\\x1B[2J\\x7F HTTP/1.1", "400", "-", "-"},
      {"a line feed alone ends the request line",
       "GET /a\nb HTTP/1.1\r\nHost: h\r\n\r\n", "GET /a", "400", "-", "-"},
  };
  for (const Case& c : cases) test::exchange(port(), c.request);
  const std::vector<std::string> lines = stopAndRead();
  ASSERT_EQ(lines.size(), std::size(cases)) << ::testing::PrintToString(lines);
  const std::regex pattern(test::kAccessLogLinePattern);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, pattern)) << lines[i];
    EXPECT_EQ(m[4], cases[i].requestField);
    EXPECT_EQ(m[5], cases[i].status);
    EXPECT_EQ(m[7], cases[i].referer);
    EXPECT_EQ(m[8], cases[i].agent);
  }
}

}  // namespace
}  // namespace orv
