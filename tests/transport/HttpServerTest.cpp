/*
 * Runs the HTTP server end to end over loopback sockets: each test writes raw request bytes
 * through the TestSupport helpers, parses the reply, and checks both the wire answer and the
 * THttpRequest the hook decoded from the request packet. The fixture installs a process-wide hook
 * and packet temp directory before starting the server and clears them only after the server is
 * gone. The hook records every request under a mutex and answers through a replaceable Answer, or
 * with "hello" when none is set. Tests restart the server through serve() to change its settings
 * before it listens, and compare request counts before and after a send to tell whether the
 * application was reached.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <condition_variable>
#include <functional>
#include <latch>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/transport/TestSupport.h"
#include "transport/HttpDate.h"
#include "transport/HttpHook.h"
#include "transport/PacketWriter.h"
#include "transport/THTTPServerIn.h"
#include "transport/THttpReply.h"
#include "transport/THttpRequest.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::HttpResponse;
using test::parseResponse;
using test::RawClient;

// The application's server on a loopback port with a test hook standing in for the
// framework: it records every request packet and answers through `answer`.
class HttpServerTest : public ::testing::Test {
 protected:
  using Answer = std::function<void(const THttpRequest&, THttpReply&)>;

  // The temp dir and hook are set before serve(), so the very first connection already finds both
  // in place.
  void SetUp() override {
    setPacketTempDir(temp_.path());
    // The hook is global and the lambda captures this, so it must be cleared before the fixture
    // goes away; TearDown does that after stopping the server.
    setHttpHook([this](std::uint8_t* block, std::size_t size) { hook(block, size); });
    serve();
  }
  // The server is destroyed first, while the hook and temp dir still refer to this fixture, and
  // only then are the globals reset.
  void TearDown() override {
    server_.reset();
    setHttpHook(nullptr);
    setPacketTempDir("");
  }

  // (Re)starts the server, letting a test change its settings first.
  void serve(const std::function<void(THTTPServerIn&)>& configure = nullptr) {
    // The old server is destroyed before the new one is made, so two listeners never run at once
    // and the hook is never shared between them.
    server_.reset();
    // Port 0 lets the system pick a free loopback port; the chosen one is read back after
    // activation.
    server_ = std::make_unique<THTTPServerIn>("127.0.0.1", 0);
    // Settings are applied before SetActive, so they hold from the first accepted connection.
    if (configure) configure(*server_);
    server_->SetActive(true);
    // Read only after SetActive(true), when the listener is bound; tests use port_ both to connect
    // and as the expected mServerPort when the Host header names no port.
    port_ = server_->Port();
  }

  // Runs on the server's connection threads with the request packet in block: it decodes the
  // request, records it, fills a reply, and commits the reply back into the same block, passing
  // the temp dir and the current local time.
  void hook(std::uint8_t* block, std::size_t size) {
    const THttpRequest request = THttpRequest::fromPacket({block, size});
    Answer answer;
    {
      // Only the copy of answer_ happens under the lock; the answer itself runs outside it, so a
      // slow answer does not block requests() on the test thread or other hook calls.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      answer = answer_;
    }
    THttpReply reply;
    // An empty Answer, including one reset with setAnswer(nullptr), falls back to the "hello" body
    // that several tests expect with Content-Length 5.
    if (answer) {
      answer(request, reply);
    } else {
      reply.WriteString("hello");
    }
    reply.Commit({block, size}, temp_.path(), nowLocalDateTime());
  }

  // Replaces the answer for later requests only; a hook already past its copy keeps the old one.
  void setAnswer(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  // Returns a copy so callers inspect a snapshot without holding the mutex while the server keeps
  // appending.
  std::vector<THttpRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // With nothing recorded yet this yields a default request, so a test fails on a field comparison
  // instead of indexing an empty vector.
  THttpRequest lastRequest() {
    auto all = requests();
    return all.empty() ? THttpRequest{} : all.back();
  }
  // One exchange on a fresh connection; the result is empty when the server closes without writing
  // a byte, which several tests check for.
  std::string send(const std::string& raw) { return test::exchange(port_, raw); }
  HttpResponse request(const std::string& raw) { return parseResponse(send(raw)); }

  // Declared before server_, so members are destroyed in the reverse order and the directory
  // outlives the server.
  test::TempDir temp_;
  std::unique_ptr<THTTPServerIn> server_;
  int port_ = 0;
  // Guards requests_ and answer_, which the test thread and the server's hook threads both touch.
  std::mutex mutex_;
  std::vector<THttpRequest> requests_;
  Answer answer_;
};

TEST_F(HttpServerTest, AnswersAGetWithHostAndClosesTheConnection) {
  const HttpResponse r = request("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  ASSERT_TRUE(r.valid);
  EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.body, "hello");
  // The header order is compared as a whole, not just the set of names.
  EXPECT_EQ(r.headerNames(),
            (std::vector<std::string>{"Connection", "Content-Type", "Content-Length", "Date",
                                      "Cache-Control", "Pragma", "P3P"}));
  EXPECT_EQ(r.header("Connection"), "close");
  EXPECT_EQ(r.header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_EQ(r.header("Content-Length"), "5");
  EXPECT_EQ(r.header("P3P"), "CP=\"NO P3P\"");
  // Only the shape of the Date value is checked, since its time changes from run to run; the value
  // is printed on failure.
  EXPECT_TRUE(std::regex_match(
      r.header("Date"),
      std::regex("[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT")))
      << r.header("Date");
  const THttpRequest q = lastRequest();
  EXPECT_EQ(q.mPathInfo, "/");
  EXPECT_EQ(q.mHost, "a");
  EXPECT_EQ(q.mHttpMethod, THttpMethod::hmGet);
  EXPECT_EQ(q.mRemoteAddr, "127.0.0.1");
  EXPECT_EQ(q.mServerPort, port_);
  // Raw headers are kept as Name=value strings, here the one Host line.
  EXPECT_EQ(q.mRawHeaders, std::vector<std::string>{"Host=a"});
  // A GET with no body leaves mHasContent false.
  EXPECT_FALSE(q.mHasContent);
}

struct LineCase {
  const char* name;
  std::string raw;
  // When empty, the case expects the server to close with no bytes at all and the hook not to be
  // called.
  std::string statusLine;  // empty: closed without an answer
  std::string pathInfo;
};

TEST_F(HttpServerTest, HandlesRequestLineCases) {
  // HTTP/1.0 needs no Host; an absolute target gives the host itself, so it passes without a Host
  // line; a lower-case method is accepted; the fragment is cut from the path.
  const std::vector<LineCase> cases = {
      {"no blank", "GARBAGE\r\n\r\n", "", ""},
      {"empty line", "\r\n\r\n", "", ""},
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
      {"empty Host", "GET / HTTP/1.1\r\nHost:\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
      {"HTTP/1.0 without Host", "GET /x HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", "/x"},
      {"lower-case method", "get /y HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK", "/y"},
      {"other method", "DELETE /z HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK", "/z"},
      {"absolute target fills Host", "GET http://other:81/p?q=1 HTTP/1.1\r\n\r\n",
       "HTTP/1.1 200 OK", "/p"},
      {"asterisk", "OPTIONS * HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK", "*"},
      {"no version number", "GET /v junk\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
      {"fragment dropped", "GET /f#top HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", "/f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = requests().size();
    const std::string raw = send(c.raw);
    // A silent close must also leave the recorded count unchanged, proving the request never
    // reached the application.
    if (c.statusLine.empty()) {
      EXPECT_EQ(raw, "");
      EXPECT_EQ(requests().size(), before);
      continue;
    }
    const HttpResponse r = parseResponse(raw);
    EXPECT_EQ(r.statusLine, c.statusLine);
    EXPECT_EQ(r.header("Connection"), "close");
    // Only a 200 reaches the hook, adding exactly one request; a 400 is written by the server
    // itself and adds none.
    if (r.statusLine == "HTTP/1.1 200 OK") {
      ASSERT_EQ(requests().size(), before + 1);
      EXPECT_EQ(lastRequest().mPathInfo, c.pathInfo);
    } else {
      EXPECT_EQ(requests().size(), before);
    }
  }
}

// The 400 for a missing Host carries no body: Content-Length 0 and no Content-Type.
TEST_F(HttpServerTest, AnswersAMissingHostWithAnEmpty400) {
  const std::string raw = send("GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
  const HttpResponse r = parseResponse(raw);
  EXPECT_EQ(r.statusLine, "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(r.header("Content-Length"), "0");
  EXPECT_EQ(r.header("Connection"), "close");
  EXPECT_FALSE(r.hasHeader("Content-Type"));
  EXPECT_EQ(r.body, "");
}

// With an absolute-form target, the host and port come from the target, so mServerPort is 81 and
// not the listener's port.
TEST_F(HttpServerTest, CarriesTheAbsoluteTargetsHostAndPort) {
  request("GET http://other:81/p?q=1 HTTP/1.1\r\n\r\n");
  const THttpRequest q = lastRequest();
  EXPECT_EQ(q.mHost, "other");
  EXPECT_EQ(q.mServerPort, 81);
  EXPECT_EQ(q.mQuery, "q=1");
  EXPECT_EQ(q.mQueryFields, std::vector<std::string>{"q=1"});
}

// The path is percent-decoded, mQuery keeps the raw text, and each field decodes both "+" to a
// space and "%41" to "A".
TEST_F(HttpServerTest, DecodesThePathAndTheParameters) {
  request("GET /a%20b?x=1+2&y=%41 HTTP/1.0\r\n\r\n");
  const THttpRequest q = lastRequest();
  EXPECT_EQ(q.mPathInfo, "/a b");
  EXPECT_EQ(q.mQuery, "x=1+2&y=%41");
  EXPECT_EQ(q.mQueryFields, (std::vector<std::string>{"x=1 2", "y=A"}));
}

// Fields from a urlencoded body come first, then the URL's, all in mQueryFields; mContentFields
// stays empty and mQuery holds only the URL's part.
TEST_F(HttpServerTest, JoinsFormFieldsAndQueryFields) {
  const HttpResponse r = request(
      "POST /p?b=2 HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 3\r\n\r\na=1");
  EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
  const THttpRequest q = lastRequest();
  EXPECT_EQ(q.mHttpMethod, THttpMethod::hmPost);
  EXPECT_EQ(q.mQueryFields, (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_TRUE(q.mContentFields.empty());
  EXPECT_TRUE(q.mHasContent);
  EXPECT_EQ(q.mQuery, "b=2");
}

// The body byte %E9 is read as ISO-8859-1, per the charset parameter, and stored as its two UTF-8
// bytes C3 A9.
TEST_F(HttpServerTest, DecodesFormFieldsInTheRequestsCharset) {
  request(
      "POST /p HTTP/1.1\r\nHost: h\r\n"
      "Content-Type: application/x-www-form-urlencoded; charset=ISO-8859-1\r\n"
      "Content-Length: 8\r\n\r\nname=%E9");
  EXPECT_EQ(lastRequest().mQueryFields, std::vector<std::string>{"name=\xC3\xA9"});
}

// A text/plain body is not split into fields: only the URL's field is kept, though the request
// still counts as having content.
TEST_F(HttpServerTest, KeepsOnlyQueryFieldsForOtherBodies) {
  request(
      "POST /p?b=2 HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\nContent-Length: "
      "3\r\n\r\na=1");
  const THttpRequest q = lastRequest();
  EXPECT_EQ(q.mQueryFields, std::vector<std::string>{"b=2"});
  EXPECT_TRUE(q.mHasContent);
}

TEST_F(HttpServerTest, AsksForALengthWhenBodyBytesComeWithout) {
  // Each literal is copied into a std::string so method + "..." concatenates. Bytes after the head
  // with neither Content-Length nor chunked coding get 411 for both methods, and the hook is
  // reached by neither.
  for (const std::string method : {"POST", "PUT"}) {
    SCOPED_TRACE(method);
    const HttpResponse r = request(method + " /p HTTP/1.1\r\nHost: h\r\n\r\na=1");
    EXPECT_EQ(r.statusLine, "HTTP/1.1 411 Length Required");
    EXPECT_EQ(r.header("Content-Length"), "0");
    EXPECT_EQ(r.header("Connection"), "close");
  }
  EXPECT_TRUE(requests().empty());
}

// GET and HEAD carry no body: bytes after their head are the next request (a client
// pipelining), never a reason to refuse the first.
TEST_F(HttpServerTest, AnswersPipelinedGetsOneAfterTheOther) {
  // KeepAlive lets the server read past the first answer; without it the connection would close
  // after /1.
  serve([](THTTPServerIn& s) { s.KeepAlive = true; });
  RawClient client(port_);
  client.send(
      "GET /1 HTTP/1.1\r\nHost: h\r\n\r\n"
      "HEAD /2 HTTP/1.1\r\nHost: h\r\n\r\n"
      "GET /3 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  const std::string all = client.readAll();
  std::size_t answers = 0;
  // Counts status lines by searching again from one past each match; three matches mean each
  // pipelined request got its own answer.
  for (auto at = all.find("HTTP/1.1 200 OK"); at != std::string::npos;
       at = all.find("HTTP/1.1 200 OK", at + 1))
    ++answers;
  EXPECT_EQ(answers, 3u) << all;
  const auto got = requests();
  // The hook sees the requests in the order they were sent on the connection.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].mPathInfo, "/1");
  EXPECT_EQ(got[1].mPathInfo, "/2");
  EXPECT_EQ(got[2].mPathInfo, "/3");
}

struct HeadCase {
  const char* name;
  std::string raw;
  // Both 400 and 505 are written by the server without calling the hook.
  std::string statusLine;  // the answer; the hook is reached only for "200 OK"
};

// The head grammar and the body framing: every form that two readers (this server and
// a proxy in front of it) could take differently is refused before it reaches the
// application, and the connection is closed.
TEST_F(HttpServerTest, RefusesHeadsAndFramingsOutsideTheGrammar) {
  const std::string ok = "HTTP/1.1 200 OK";
  const std::string bad = "HTTP/1.1 400 Bad Request";
  // Notable boundaries: two equal Content-Length lines pass but two equal Host lines do not; a
  // folded header line passes except as the first header or as a continuation of Host; a TAB
  // passes in a value but not in the target; HTTP/2.0 gets 505 while HTTP/1.10 gets 400.
  const std::vector<HeadCase> cases = {
      {"plain", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", ok},
      {"two equal lengths",
       "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", ok},
      {"two different lengths",
       "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nabcde", bad},
      {"length list", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4, 4\r\n\r\nabcd", bad},
      {"length with a plus", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: +4\r\n\r\nabcd", bad},
      {"xchunked", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: xchunked\r\n\r\n0\r\n\r\n",
       bad},
      {"chunkedchunked",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunkedchunked\r\n\r\n0\r\n\r\n", bad},
      {"chunked not last",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", bad},
      {"chunked twice",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: "
       "chunked\r\n\r\n0\r\n\r\n",
       bad},
      // "identity" is no coding: the length delimits the body.
      {"identity",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: identity\r\nContent-Length: 1\r\n\r\nx",
       ok},
      {"identity without a body",
       "GET / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: Identity\r\n\r\n", ok},
      {"identity then chunked",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: identity, chunked\r\n\r\n0\r\n\r\n", bad},
      {"identity and chunked lines",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: identity\r\nTransfer-Encoding: "
       "chunked\r\n\r\n0\r\n\r\n",
       bad},
      {"length and chunked",
       "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nTransfer-Encoding: "
       "chunked\r\n\r\n0\r\n\r\n",
       bad},
      {"blank before the colon", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length : 4\r\n\r\nabcd",
       bad},
      {"bare CR inside a line", "GET / HTTP/1.1\r\nHost: a\rX-Evil: 1\r\n\r\n", bad},
      {"bare CR ending a line", "GET / HTTP/1.1\r\nHost: a\r\r\n\r\n", bad},
      {"folded first line", "GET / HTTP/1.1\r\n Host: a\r\n\r\n", bad},
      {"folded later line", "GET / HTTP/1.1\r\nHost: a\r\nX-A: one\r\n two\r\n\r\n", ok},
      {"@ in a name", "GET / HTTP/1.1\r\nHost: a\r\nX@Y: 1\r\n\r\n", bad},
      {"control character in a name", "GET / HTTP/1.1\r\nHost: a\r\nX\x01Y: 1\r\n\r\n", bad},
      {"no name", "GET / HTTP/1.1\r\nHost: a\r\n: 1\r\n\r\n", bad},
      {"no colon", "GET / HTTP/1.1\r\nHost: a\r\nJunk\r\n\r\n", bad},
      {"form feed in a value", "GET / HTTP/1.1\r\nHost: a\r\nX: a\x0c b\r\n\r\n", bad},
      {"NUL in a value", std::string("GET / HTTP/1.1\r\nHost: a\r\nX: a\0b\r\n\r\n", 35), bad},
      {"TAB in a value", "GET / HTTP/1.1\r\nHost: a\r\nX: a\tb\r\n\r\n", ok},
      {"other protocol", "GET / ICE/1.0\r\nHost: a\r\n\r\n", bad},
      {"version 5.6", "GET / HTTP/5.6\r\nHost: a\r\n\r\n",
       "HTTP/1.1 505 HTTP version not supported"},
      {"version 2.0", "GET / HTTP/2.0\r\nHost: a\r\n\r\n",
       "HTTP/1.1 505 HTTP version not supported"},
      {"version 1.10", "GET / HTTP/1.10\r\nHost: a\r\n\r\n", bad},
      {"lower-case version", "GET / http/1.1\r\nHost: a\r\n\r\n", bad},
      {"blank inside the target", "GET /a b HTTP/1.1\r\nHost: a\r\n\r\n", bad},
      {"two blanks after the method", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", bad},
      {"TAB inside the target", "GET /a\tb HTTP/1.1\r\nHost: a\r\n\r\n", bad},
      {"method not a token", "G(ET / HTTP/1.1\r\nHost: a\r\n\r\n", bad},
      {"chunk size with blanks",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n 1 \r\nx\r\n0\r\n\r\n",
       bad},
      {"chunk size with 0x",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n0x1\r\nx\r\n0\r\n\r\n",
       bad},
      {"chunk size with a sign",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n+1\r\nx\r\n0\r\n\r\n", bad},
      // "Host": one line, one host and an optional port.
      {"host with a port", "GET / HTTP/1.1\r\nHost: a.example:8001\r\n\r\n", ok},
      {"host IPv6", "GET / HTTP/1.1\r\nHost: [::1]:8001\r\n\r\n", ok},
      {"host with blanks around", "GET / HTTP/1.1\r\nHost:   a.example  \r\n\r\n", ok},
      {"no host", "GET / HTTP/1.1\r\n\r\n", bad},
      {"empty host", "GET / HTTP/1.1\r\nHost: \r\n\r\n", bad},
      {"two host lines", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", bad},
      {"two equal host lines", "GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", bad},
      {"host with a user part", "GET / HTTP/1.1\r\nHost: good.example@evil.example\r\n\r\n", bad},
      {"host with a path", "GET / HTTP/1.1\r\nHost: a.example/evil\r\n\r\n", bad},
      {"host with a blank inside", "GET / HTTP/1.1\r\nHost: a.example evil.example\r\n\r\n", bad},
      {"host with a TAB inside", "GET / HTTP/1.1\r\nHost: a\tb\r\n\r\n", bad},
      {"host list", "GET / HTTP/1.1\r\nHost: a, b\r\n\r\n", bad},
      {"host with an empty port", "GET / HTTP/1.1\r\nHost: a:\r\n\r\n", bad},
      {"host with a port too large", "GET / HTTP/1.1\r\nHost: a:65536\r\n\r\n", bad},
      {"host with two ports", "GET / HTTP/1.1\r\nHost: a:1:2\r\n\r\n", bad},
      {"host with a scheme", "GET / HTTP/1.1\r\nHost: http://a\r\n\r\n", bad},
      {"host unclosed IPv6", "GET / HTTP/1.1\r\nHost: [::1\r\n\r\n", bad},
      {"host folded on", "GET / HTTP/1.1\r\nHost: a\r\n evil\r\n\r\n", bad},
      {"HTTP/1.0 without host", "GET / HTTP/1.0\r\n\r\n", ok},
      {"HTTP/1.0 with two hosts", "GET / HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", bad},
      {"absolute target without host", "GET http://a.example/x HTTP/1.1\r\n\r\n", ok},
      {"absolute target with a user part", "GET http://u@a.example/x HTTP/1.1\r\n\r\n", bad},
      {"chunk extension",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n1;a=b\r\nx\r\n0\r\n\r\n",
       ok},
  };
  // Every case, accepted or refused, must end with Connection: close, and only an exact 200 may
  // add one recorded request.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = requests().size();
    const HttpResponse r = request(c.raw);
    EXPECT_EQ(r.statusLine, c.statusLine);
    EXPECT_EQ(r.header("Connection"), "close");
    EXPECT_EQ(requests().size(), before + (c.statusLine == ok ? 1 : 0));
  }
}

// No header of an answer carries a CR or LF, whatever the application put into it:
// the header writer refuses the answer (a bare 500) rather than let a value write
// header lines of its own.
TEST_F(HttpServerTest, RefusesAnswersWithLineBreaksInTheirHeaders) {
  // Each case tries to add a Set-Cookie line through a value, with CR LF or LF alone; the answer
  // must be a 500 in which "a=1" appears nowhere, not even in a body.
  const std::vector<std::pair<const char*, Answer>> cases = {
      {"redirect target",
       [](const THttpRequest&, THttpReply& r) { r.SendRedirect("/x\r\nSet-Cookie: a=1"); }},
      {"redirect target with LF alone",
       [](const THttpRequest&, THttpReply& r) { r.SendRedirect("/x\nSet-Cookie: a=1"); }},
      {"custom header",
       [](const THttpRequest&, THttpReply& r) {
         r.addHeader("Content-Disposition", "attachment; filename=\"a\r\nSet-Cookie: a=1\"");
         r.WriteString("x");
       }},
      {"cookie value",
       [](const THttpRequest&, THttpReply& r) {
         r.addCookie(HttpCookie{"IW_ORVWS", "v\r\nSet-Cookie: a=1", "/", 0, "", true, false, ""});
         r.WriteString("x");
       }},
      {"cookie path",
       [](const THttpRequest&, THttpReply& r) {
         r.addCookie(HttpCookie{"IW_ORVWS", "v", "/\nSet-Cookie: a=1", 0, "", true, false, ""});
         r.WriteString("x");
       }},
      {"status text",
       [](const THttpRequest&, THttpReply& r) {
         r.SetCode(404, "Gone\r\nSet-Cookie: a=1");
         r.WriteString("x");
       }},
      {"content type",
       [](const THttpRequest&, THttpReply& r) {
         r.mContentType = "text/plain\r\nSet-Cookie: a=1";
         r.WriteString("x");
       }},
  };
  // The answer is swapped before each send; the hook copies it per request, so each case sees only
  // its own.
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    setAnswer(answer);
    const std::string raw = send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    const HttpResponse r = parseResponse(raw);
    EXPECT_EQ(r.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_FALSE(r.hasHeader("Set-Cookie")) << raw;
    // Searching the raw bytes, not the parsed headers, also catches the text leaking into a status
    // line or body.
    EXPECT_EQ(raw.find("a=1"), std::string::npos) << raw;
  }
}

// Each chunk sequence must decode to the body "a=1": in the second case chunks "a" and "=1" are
// joined and the extension and trailer are dropped.
TEST_F(HttpServerTest, ReadsChunkedBodies) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"one chunk", "3\r\na=1\r\n0\r\n\r\n"},
      {"extensions and a trailer", "1;ext=1\r\na\r\n2\r\n=1\r\n0\r\nX-Trailer: t\r\n\r\n"},
      {"upper-case hex", "3\r\na=1\r\n0\r\n\r\n"},
  };
  for (const auto& [name, chunks] : cases) {
    SCOPED_TRACE(name);
    const HttpResponse r = request(
        "POST /c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n\r\n" +
        chunks);
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(lastRequest().mQueryFields, std::vector<std::string>{"a=1"});
    EXPECT_TRUE(lastRequest().mHasContent);
  }
  // A body of "abc" exactly as the chunks carry it.
  request(
      "POST /c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: Chunked\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
  // The coding name "Chunked" is matched without regard to case, and a field with no "=" is kept
  // as it stands.
  EXPECT_EQ(lastRequest().mQueryFields, std::vector<std::string>{"abc"});
}

// A non-hex chunk size, an unknown coding, and a non-numeric or negative length each get 400
// before the hook.
TEST_F(HttpServerTest, RefusesBrokenBodies) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"POST /c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"POST /c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"POST /c HTTP/1.1\r\nHost: h\r\nContent-Length: abc\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"POST /c HTTP/1.1\r\nHost: h\r\nContent-Length: -3\r\n\r\n", "HTTP/1.1 400 Bad Request"},
  };
  for (const auto& [raw, status] : cases) {
    SCOPED_TRACE(raw);
    const HttpResponse r = request(raw);
    EXPECT_EQ(r.statusLine, status);
    EXPECT_EQ(r.header("Connection"), "close");
  }
  EXPECT_TRUE(requests().empty());
}

// The head alone is sent first; reading the interim answer before the body goes out shows the
// server sends 100 Continue without waiting for it.
TEST_F(HttpServerTest, SendsTheInterimContinueBeforeTheBody) {
  RawClient client(port_);
  client.send(
      "POST /e HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\n");
  // readUntil stops at the interim answer's blank line, leaving the final answer for readAll.
  EXPECT_EQ(client.readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  client.send("a=1");
  const HttpResponse r = parseResponse(client.readAll());
  EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(lastRequest().mQueryFields, std::vector<std::string>{"a=1"});
}

// Any Expect other than 100-continue gets 417, and the hook is never reached.
TEST_F(HttpServerTest, RefusesOtherExpectations) {
  const HttpResponse r =
      request("POST /e HTTP/1.1\r\nHost: h\r\nExpect: something\r\nContent-Length: 3\r\n\r\n");
  EXPECT_EQ(r.statusLine, "HTTP/1.1 417 Expectation Failed");
  EXPECT_TRUE(requests().empty());
}

TEST_F(HttpServerTest, AnswersHeadWithTheHeadersOfGetAndNoBody) {
  const HttpResponse get = request("GET /h HTTP/1.1\r\nHost: h\r\n\r\n");
  const HttpResponse head = request("HEAD /h HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(head.statusLine, get.statusLine);
  // Date is removed because the two requests may fall in different seconds; every other header
  // must match in name, value and order.
  auto withoutDate = [](std::vector<std::pair<std::string, std::string>> h) {
    std::erase_if(h, [](const auto& line) { return line.first == "Date"; });
    return h;
  };
  EXPECT_EQ(withoutDate(head.headers), withoutDate(get.headers));
  // HEAD reports the length of the "hello" body that GET would send, while sending none.
  EXPECT_EQ(head.header("Content-Length"), "5");
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(lastRequest().mHttpMethod, THttpMethod::hmHead);
}

TEST_F(HttpServerTest, SplitsCookies) {
  request("GET / HTTP/1.1\r\nHost: h\r\nCookie: a=1; b=2\r\n\r\n");
  // One Cookie line is split at "; " into separate fields.
  EXPECT_EQ(lastRequest().mCookieFields, (std::vector<std::string>{"a=1", "b=2"}));
  request("GET / HTTP/1.1\r\nHost: h\r\nCookie: a=1\r\nCookie: c=3\r\n\r\n");
  // Several Cookie lines are joined in the order they arrive.
  EXPECT_EQ(lastRequest().mCookieFields, (std::vector<std::string>{"a=1", "c=3"}));
}

TEST_F(HttpServerTest, TakesTheServerPortFromTheHostHeader) {
  struct Case {
    std::string host;
    std::string name;
    // A negative port selects port_, the listener's own port, as the expected value.
    int port;  // -1: the connection's local port
  };
  for (const auto& c : std::vector<Case>{{"h:8080", "h", 8080},
                                         {"h", "h", -1},
                                         {"h:", "h", -1},
                                         {"h:junk", "h", -1},
                                         {"[::1]:9000", "[::1]", 9000}}) {
    SCOPED_TRACE(c.host);
    request("GET /x HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n");
    EXPECT_EQ(lastRequest().mHost, c.name);
    // An IPv6 literal keeps its brackets in mHost, while its port still comes after the closing
    // bracket.
    EXPECT_EQ(lastRequest().mServerPort, c.port < 0 ? port_ : c.port);
  }
}

TEST_F(HttpServerTest, AppliesTheMethodOverride) {
  request(
      "POST /m HTTP/1.1\r\nHost: h\r\nX-HTTP-Method-Override: put\r\nContent-Length: 0\r\n\r\n");
  // The override value is matched without regard to case and replaces the POST method.
  EXPECT_EQ(lastRequest().mHttpMethod, THttpMethod::hmPut);
}

// A Basic credential reaches the request unchanged in both fields; another scheme is refused with
// a 400 and a text body, and the hook is not called.
TEST_F(HttpServerTest, PassesBasicCredentialsAndRefusesOtherSchemes) {
  request("GET / HTTP/1.1\r\nHost: h\r\nAuthorization: Basic dXNlcjpwdw==\r\n\r\n");
  EXPECT_EQ(lastRequest().mAuthorization, "Basic dXNlcjpwdw==");
  EXPECT_EQ(lastRequest().mAuthorizationHeader, "Basic dXNlcjpwdw==");
  const std::size_t before = requests().size();
  const HttpResponse r = request("GET / HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer abc\r\n\r\n");
  EXPECT_EQ(r.statusLine, "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(r.body, "Unsupported authorization scheme.");
  EXPECT_EQ(requests().size(), before);
}

// Headers named like server variables are the client's to write: the client address,
// HTTPS and the credentials come from the connection (and, for a trusted proxy, from
// the headers it adds), never from them.
TEST_F(HttpServerTest, TakesServerVariablesFromTheConnectionNotFromHeaders) {
  // Every header here imitates a server variable or a proxy header; with no trusted proxy none of
  // them may reach the request's fields.
  const std::string spoofed =
      "GET / HTTP/1.1\r\nHost: h\r\nHTTP_X_FORWARDED_FOR: 6.6.6.6\r\n"
      "HTTP_CLIENT_IP: 6.6.6.7\r\nX-Forwarded-For: 6.6.6.8, 1.2.3.4\r\nHTTPS: on\r\n"
      "X-Forwarded-Proto: https\r\nAuth_User: admin\r\nAuth_Pass: pw\r\n\r\n";
  request(spoofed);
  THttpRequest q = lastRequest();
  // The remote address always comes from the socket, here the loopback client.
  EXPECT_EQ(q.mRemoteAddr, "127.0.0.1");
  EXPECT_EQ(q.mForwardedFor, "");
  EXPECT_EQ(q.mHttpClientIP, "");
  EXPECT_EQ(q.mHttpsHeader, "");
  EXPECT_EQ(q.mAuthUser, "");
  EXPECT_EQ(q.mAuthPass, "");

  // Behind a trusted proxy: the address it appended and the scheme it reports.
  serve([](THTTPServerIn& s) { s.Proxies = TrustedProxies::parse("127.0.0.0/8"); });
  request(spoofed);
  q = lastRequest();
  EXPECT_EQ(q.mRemoteAddr, "127.0.0.1");
  EXPECT_EQ(q.mForwardedFor, "1.2.3.4");
  EXPECT_EQ(q.mHttpClientIP, "");
  EXPECT_EQ(q.mHttpsHeader, "on");
  EXPECT_EQ(q.mAuthUser, "");

  // A proxy that adds a line of its own after the client's: its line is the one taken.
  request(
      "GET / HTTP/1.1\r\nHost: h\r\nX-Forwarded-For: 6.6.6.8\r\nX-Forwarded-Proto: https\r\n"
      "X-Forwarded-For: 1.2.3.5\r\nX-Forwarded-Proto: http\r\n\r\n");
  q = lastRequest();
  EXPECT_EQ(q.mForwardedFor, "1.2.3.5");
  EXPECT_EQ(q.mHttpsHeader, "");

  // A listener for TLS marks its requests, whatever the headers say.
  serve([](THTTPServerIn& s) { s.ListensForTLS = true; });
  request("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(lastRequest().mHttpsHeader, "on");
}

// A signing-in proxy's user header: the request's user only from a trusted proxy (its
// last line); from anyone else the header is gone before the request is passed on.
// Whether the request came over TLS to this server is a server variable no header sets.
TEST_F(HttpServerTest, TakesTheUserHeaderOnlyFromATrustedProxy) {
  // The user header comes twice in different case, with "alice" last; TLS_CONNECTION is sent as a
  // plain header to show it cannot set the server variable.
  const std::string sent =
      "GET / HTTP/1.1\r\nHost: h\r\nx-remote-user: mallory\r\nX-Remote-User: alice\r\n"
      "TLS_CONNECTION: on\r\n\r\n";
  // A user header is named but no proxy is trusted: the user stays empty and the header itself is
  // removed from the raw headers.
  serve([](THTTPServerIn& s) { s.UserHeader = "X-Remote-User"; });
  request(sent);
  THttpRequest q = lastRequest();
  EXPECT_EQ(q.mAuthUser, "");
  EXPECT_EQ(q.GetRawHeaderValue("X-Remote-User"), "");
  EXPECT_EQ(q.GetServerVariableValue("TLS_CONNECTION"), "");

  // The loopback client is now trusted, so the last user line, "alice", becomes the user, with no
  // password.
  serve([](THTTPServerIn& s) {
    s.UserHeader = "X-Remote-User";
    s.Proxies = TrustedProxies::parse("127.0.0.1");
  });
  request(sent);
  q = lastRequest();
  EXPECT_EQ(q.mAuthUser, "alice");
  EXPECT_EQ(q.mAuthPass, "");
  EXPECT_EQ(q.GetServerVariableValue("TLS_CONNECTION"), "");

  // Without a user header (no proxy sign-in) nobody names the user.
  serve([](THTTPServerIn& s) {
    s.Proxies = TrustedProxies::parse("127.0.0.1");
    s.ListensForTLS = true;
  });
  request(sent);
  q = lastRequest();
  EXPECT_EQ(q.mAuthUser, "");
  EXPECT_EQ(q.GetServerVariableValue("TLS_CONNECTION"), "on");
}

TEST_F(HttpServerTest, ReadsLinesEndedByLfAloneLikeCrLf) {
  const std::string crlf =
      "POST /p?q=1 HTTP/1.1\r\nHost: h\r\nCookie: a=1\r\nX-Folded: one\r\n two\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nb=2";
  // Builds the LF-only form by skipping every CR that starts a CR LF pair; the LF at the next
  // index is still appended, so each line end shrinks to one byte.
  std::string lf;
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (crlf.compare(i, 2, "\r\n") == 0) continue;  // drop the CR of every CR LF
    lf += crlf[i];
  }
  request(crlf);
  const THttpRequest first = lastRequest();
  request(lf);
  // The whole decoded request must equal the CR LF one, including the folded header joined as "one
  // two" and the body fields ahead of the query field.
  EXPECT_EQ(lastRequest(), first);
  EXPECT_EQ(first.mQueryFields, (std::vector<std::string>{"b=2", "q=1"}));
  EXPECT_EQ(first.GetRawHeaderValue("X-Folded"), "one two");
}

// The same bytes sent at once and one by one must decode to the same request, so no step of the
// parser may depend on how reads are split.
TEST_F(HttpServerTest, ParsesARequestArrivingOneByteAtATime) {
  const std::string raw =
      "POST /p?q=1 HTTP/1.1\r\nHost: h\r\nCookie: a=1; b=2\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\nb=2&c=3";
  request(raw);
  const THttpRequest atOnce = lastRequest();
  RawClient client(port_);
  ASSERT_TRUE(client.sendByteByByte(raw));
  const HttpResponse r = parseResponse(client.readAll());
  EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(lastRequest(), atOnce);
  // Body fields b=2 and c=3 come before the URL's q=1.
  EXPECT_EQ(atOnce.mQueryFields, (std::vector<std::string>{"b=2", "c=3", "q=1"}));
}

TEST_F(HttpServerTest, LimitsTheRequestLineTo32768Bytes) {
  // "GET /aaa... HTTP/1.0" plus CR: the line before its LF counts the CR too.
  const std::string head = "GET /";
  const std::string tail = " HTTP/1.0\r";
  // "GET /" is 5 bytes and " HTTP/1.0\r" 10, so 32753 'a's make the line before its LF exactly
  // 32768 bytes; the over case adds one byte.
  const std::string fits =
      head + std::string(32768 - head.size() - tail.size(), 'a') + tail + "\n\r\n";
  EXPECT_EQ(parseResponse(send(fits)).statusLine, "HTTP/1.1 200 OK");
  const std::string over =
      head + std::string(32769 - head.size() - tail.size(), 'a') + tail + "\n\r\n";
  // One byte over the line limit ends the connection with no answer at all.
  EXPECT_EQ(send(over), "");
}

TEST_F(HttpServerTest, ClosesOnAHeaderLineOverTheLimit) {
  // A 33000-byte value pushes the header line past the line limit; the server closes without
  // answering and never calls the hook.
  EXPECT_EQ(send("GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(33000, 'b') + "\r\n\r\n"),
            "");
  EXPECT_TRUE(requests().empty());
}

TEST_F(HttpServerTest, AcceptsExactlyMaximumHeaderLineCountLines) {
  // The limit is the number it names: 1024 header lines pass, 1025 end the connection.
  for (int count : {1024, 1025}) {
    SCOPED_TRACE(count);
    std::string raw = "GET / HTTP/1.1\r\nHost: h\r\n";
    // The Host line counts as the first: the loop adds count - 1 X- lines, so 1024 gives exactly
    // 1024 header lines.
    for (int i = 1; i < count; ++i) raw += "X-" + std::to_string(i) + ": v\r\n";
    raw += "\r\n";
    const std::string answer = send(raw);
    if (count == 1024) {
      EXPECT_EQ(parseResponse(answer).statusLine, "HTTP/1.1 200 OK");
    } else {
      EXPECT_EQ(answer, "");
    }
  }
}

TEST_F(HttpServerTest, LimitsTheWholeHeadInBytes) {
  serve([](THTTPServerIn& s) { s.Limits.maxHeadSize = 4096; });
  // Request line, Host line and the empty line take 36 bytes; X-Pad lines fill the rest.
  const std::string start = "GET / HTTP/1.1\r\nHost: h\r\n";
  for (const std::size_t head : {std::size_t{4096}, std::size_t{4097}}) {
    SCOPED_TRACE(head);
    std::string raw = start;
    const std::string name = "X-Pad: ";
    // The start is 25 bytes and "X-Pad: " 7; the 4 are the CR LF ending the pad line and the empty
    // line's CR LF, so 4096 needs 4060 'p's.
    raw += name + std::string(head - start.size() - name.size() - 4, 'p') + "\r\n\r\n";
    ASSERT_EQ(raw.size(), head);
    const std::string answer = send(raw);
    if (head == 4096) {
      // A head of exactly maxHeadSize passes; one byte more is closed without an answer.
      EXPECT_EQ(parseResponse(answer).statusLine, "HTTP/1.1 200 OK");
    } else {
      EXPECT_EQ(answer, "");
    }
  }
}

TEST_F(HttpServerTest, CutsOffAPeerThatSendsNoLineFeed) {
  RawClient client(port_);
  // 40000 bytes with no LF exceed the line limit while the peer stays open; the server must close
  // instead of waiting for the line to end.
  client.send(std::string(40000, 'a'));  // and stays connected
  EXPECT_TRUE(client.waitForClose(10s));
  EXPECT_TRUE(requests().empty());
}

// Sends `piece` every `interval` (the first one at once) until the server closes or
// `pieces` have gone; returns how long the server kept the connection, or -1 ms when it
// never closed it.
std::chrono::milliseconds trickleUntilClosed(RawClient& client, const std::string& piece,
                                             std::chrono::milliseconds interval, int pieces) {
  const auto start = std::chrono::steady_clock::now();
  // An empty piece only waits. Each round waits up to one interval for the close; a failed send
  // also ends the loop, counted as a close.
  for (int i = 0; i < pieces; ++i) {
    if (!piece.empty() && !client.send(piece)) break;
    if (client.waitForClose(interval)) break;
    // No close after the last piece gives -1 ms, which fails every caller's lower bound.
    if (i + 1 == pieces) return -1ms;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// How much later than a limit's time a cut-off may come on a loaded machine (sanitizer
// builds, other builds on the same cores).
constexpr auto kSlack = 2000ms;

TEST_F(HttpServerTest, CutsOffASlowHeadAfterTheHeadTimeOut) {
  serve([](THTTPServerIn& s) {
    s.Limits.headTimeout = 300ms;
    // The longest time-out lies far beyond the accepted window, so a close within 300 ms + kSlack
    // shows the base time-out ended the head, not the maximum.
    s.Limits.headTimeoutMax = 300ms + 2 * kSlack;
    s.Limits.minTransferRate = 1000;
  });
  struct Case {
    const char* name;
    std::string first;   // sent at once
    // With minTransferRate 1000, a trickle this slow must never extend the time-out.
    std::string piece;   // then sent every 100 ms (10 bytes/s at most: far below the rate)
  };
  for (const Case& c : {Case{"silent", "", ""}, Case{"half a line", "GET / HT", ""},
                        Case{"headers without their end", "GET / HTTP/1.1\r\nHost: h\r\n", ""},
                        Case{"a byte every 100 ms", "G", "E"}}) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    client.send(c.first);
    const auto held = trickleUntilClosed(client, c.piece, 100ms, 100);
    // The close may come slightly before 300 ms because wake-ups are rounded.
    EXPECT_GE(held, 300ms - 20ms);  // poll wakes may round a little early
    EXPECT_LT(held, 300ms + kSlack);
    // A cut-off head gets no answer, not even an error status.
    EXPECT_EQ(client.readAll(100ms), "");
  }
  EXPECT_TRUE(requests().empty());
}

TEST_F(HttpServerTest, ExtendsTheHeadTimeOutOnlyWhileTheHeadKeepsComing) {
  serve([](THTTPServerIn& s) {
    s.Limits.headTimeout = 300ms;
    s.Limits.headTimeoutMax = 1500ms;
    s.Limits.minTransferRate = 100;   // every 500 bytes buy 5 s, up to the longest time-out
    s.Limits.maxHeadSize = 1u << 20;  // the time-out, not the size, ends the head here
  });
  // 500 bytes every 10 ms: far above the rate, even when the machine stalls the sender.
  const std::string line = "X-Pad: " + std::string(491, 'p') + "\r\n";
  ASSERT_EQ(line.size(), 500u);
  {
    SCOPED_TRACE("a head that keeps coming ends at the longest time-out");
    RawClient client(port_);
    client.send("GET / HTTP/1.1\r\nHost: h\r\n");
    // Up to 1000 pieces, 10 s of sending, outlast the 1500 ms maximum, which must end the
    // connection no matter how fast the head keeps coming.
    const auto held = trickleUntilClosed(client, line, 10ms, 1000);
    EXPECT_GE(held, 1500ms - 20ms);
    EXPECT_LT(held, 1500ms + kSlack);
  }
  {
    SCOPED_TRACE("a complete head that comes quickly enough is answered after the first time-out");
    RawClient client(port_);
    client.send("GET / HTTP/1.1\r\nHost: h\r\n");
    const auto start = std::chrono::steady_clock::now();
    // Sending for 500 ms passes the 300 ms base time-out; the steady progress extends it, so the
    // completed head is still answered.
    while (std::chrono::steady_clock::now() - start < 500ms) {
      ASSERT_TRUE(client.send(line));
      std::this_thread::sleep_for(10ms);
    }
    client.send("\r\n");
    EXPECT_EQ(parseResponse(client.readAll()).statusLine, "HTTP/1.1 200 OK");
  }
  // Only the second scenario's request reaches the hook.
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(HttpServerTest, CutsOffBodiesBelowTheMinimumRate) {
  serve([](THTTPServerIn& s) {
    s.Limits.minTransferRate = 1000;
    s.Limits.transferRateWindow = 1000ms;  // 1,000 bytes per window
  });
  struct Case {
    const char* name;
    std::string head;
    std::string piece;  // sent every 50 ms: 200 bytes/s at most
  };
  // Each case sends at most 200 bytes/s ("2\r\nab\r\n" is 7 bytes per 50 ms), under the 1000 bytes
  // the window demands, so both are cut near the end of the first window.
  for (const Case& c :
       {Case{"announced", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n\r\n",
             "0123456789"},
        Case{"chunked", "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n",
             "2\r\nab\r\n"}}) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    client.send(c.head);
    const auto held = trickleUntilClosed(client, c.piece, 50ms, 1000);
    EXPECT_GE(held, 1000ms - 20ms);
    EXPECT_LT(held, 1000ms + kSlack);
  }
  // Bodies cut below the rate never reach the hook.
  EXPECT_TRUE(requests().empty());

  // Above the rate, a body may take longer than any one window: 500 bytes every 50 ms
  // (10,000 bytes/s; two of them fill a window's share) for more than a window.
  RawClient client(port_);
  client.send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 15000\r\n\r\n");
  const auto start = std::chrono::steady_clock::now();
  // 30 pieces of 500 bytes give exactly the announced 15000 bytes, over about 1500 ms, past one
  // window, yet the rate keeps the connection open.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(client.send(std::string(500, 'b')));
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GT(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(parseResponse(client.readAll()).statusLine, "HTTP/1.1 200 OK");
}

TEST_F(HttpServerTest, Refuses413BodiesBeforeReadingThem) {
  RawClient client(port_);
  // 16777217 is one byte over 16777216; the 413 comes from the head alone, and readAll returns
  // without the client sending any body.
  client.send("POST /big HTTP/1.1\r\nHost: h\r\nContent-Length: 16777217\r\n\r\n");
  const HttpResponse r = parseResponse(client.readAll());
  EXPECT_EQ(r.statusLine, "HTTP/1.1 413 Request Entity Too Long");
  EXPECT_EQ(r.header("Connection"), "close");

  serve([](THTTPServerIn& s) { s.Limits.maxBodySize = 10; });
  // A body of exactly maxBodySize passes.
  EXPECT_EQ(
      request("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n0123456789").statusLine,
      "HTTP/1.1 200 OK");
  // The chunked body totals 12 bytes, two over the limit, counted across chunks, so it is refused
  // although each chunk fits.
  EXPECT_EQ(request("POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "6\r\n012345\r\n6\r\n012345\r\n0\r\n\r\n")
                .statusLine,
            "HTTP/1.1 413 Request Entity Too Long");
  // Only the 10-byte body reached the hook.
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(HttpServerTest, AnswersTheSecondRequestWhenKeepAliveIsOn) {
  serve([](THTTPServerIn& s) { s.KeepAlive = true; });
  RawClient client(port_);
  client.send("GET /1 HTTP/1.1\r\nHost: h\r\n\r\n");
  // Reading up to the "hello" body takes the whole first answer and no more, leaving the
  // connection ready for the second request.
  const std::string first = client.readUntil("hello");
  EXPECT_EQ(parseResponse(first).header("Connection"), "keep-alive");
  client.send("GET /2 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  const HttpResponse second = parseResponse(client.readAll());
  // The client's Connection: close makes the server answer close on that request.
  EXPECT_EQ(second.header("Connection"), "close");
  EXPECT_EQ(lastRequest().mPathInfo, "/2");
}

TEST_F(HttpServerTest, Answers400WhenNoHookIsInstalled) {
  // With the hook cleared, the server answers for itself, putting the reason into the status line;
  // TearDown clearing it again is harmless.
  setHttpHook(nullptr);
  const HttpResponse r = request("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(r.statusLine, "HTTP/1.1 400 HTTP hook has not been set.");
  EXPECT_EQ(r.header("Content-Length"), "0");
  EXPECT_EQ(r.body, "");
}

TEST_F(HttpServerTest, Answers400WithTheMessageOfAFailingHook) {
  // The exception's message becomes the status line's reason text.
  setHttpHook(
      [](std::uint8_t*, std::size_t) { throw std::runtime_error("Session was terminated."); });
  const HttpResponse r = request("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(r.statusLine, "HTTP/1.1 400 Session was terminated.");
  // A message that would break the status line is refused as a whole.
  setHttpHook([](std::uint8_t*, std::size_t) {
    // A CR LF in the message turns the answer into a bare 500, with no header taken from the
    // message.
    throw std::runtime_error("Session was terminated.\r\nX: y");
  });
  const HttpResponse broken = request("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(broken.statusLine, "HTTP/1.1 500 Internal Server Error");
  EXPECT_FALSE(broken.hasHeader("X"));
}

TEST_F(HttpServerTest, Answers400ForAReplyNeverFilledIn) {
  // An answer that touches nothing leaves the reply uninitialized, reported as a 400 with that
  // reason.
  setAnswer([](const THttpRequest&, THttpReply&) {});
  EXPECT_EQ(request("GET / HTTP/1.1\r\nHost: h\r\n\r\n").statusLine,
            "HTTP/1.1 400 Uninitialized reply.");
}

TEST_F(HttpServerTest, WritesTheReplysStatusHeadersAndCookies) {
  setAnswer([](const THttpRequest&, THttpReply& reply) {
    reply.SetCode(404, "Gone Away");
    reply.mContentType = "text/plain; charset=ISO-8859-1";
    // Blanks around the custom value are trimmed when written.
    reply.addHeader("X-Custom", " value ");
    // A bare entry pushed into mHeaders must not come out as a header of its own.
    reply.mHeaders.push_back("no-compression");
    reply.addCookie(HttpCookie{"IW_ORVWS", "abc_1", "/", 0, "", true, false, "Lax"});
    // A negative expiry is written as an Expires attribute, and HttpOnly is left out because that
    // flag is off.
    reply.addCookie(HttpCookie{"old", "", "/", -1, "", false, false, ""});
    reply.WriteString("missing");
  });
  const HttpResponse r = request("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(r.statusLine, "HTTP/1.1 404 Gone Away");
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=ISO-8859-1");
  EXPECT_EQ(r.header("X-Custom"), "value");
  EXPECT_FALSE(r.hasHeader("no-compression"));
  EXPECT_EQ(r.all("Set-Cookie"),
            (std::vector<std::string>{"IW_ORVWS=abc_1; Path=/; HttpOnly; SameSite=Lax",
                                      "old=; Path=/; Expires=Fri, 29-Dec-1899 00:00:00 GMT"}));
  EXPECT_EQ(r.body, "missing");
}

TEST_F(HttpServerTest, WritesARedirectWithoutCookies) {
  // The cookie added before the redirect is dropped: the 302 carries only Location and an empty
  // body.
  setAnswer([](const THttpRequest&, THttpReply& reply) {
    reply.addCookie(HttpCookie{"a", "1", "/", 0, "", false, false, ""});
    reply.SendRedirect("/$/");
  });
  const HttpResponse r = request("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(r.statusLine, "HTTP/1.1 302 Moved Temporarily");
  EXPECT_EQ(r.header("Location"), "/$/");
  EXPECT_FALSE(r.hasHeader("Set-Cookie"));
  EXPECT_EQ(r.header("Content-Length"), "0");
}

TEST_F(HttpServerTest, LeavesContentHeadersOutOfA304) {
  // With NoData a 304 has no Content-Type or Content-Length, while Expires is still written.
  setAnswer([](const THttpRequest&, THttpReply& reply) {
    reply.SetCode(304);
    reply.mDataType = ReplyKind::NoData;
  });
  const HttpResponse r = request("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(r.statusLine, "HTTP/1.1 304 Not Modified");
  EXPECT_FALSE(r.hasHeader("Content-Type"));
  EXPECT_FALSE(r.hasHeader("Content-Length"));
  EXPECT_TRUE(r.hasHeader("Expires"));
}

TEST_F(HttpServerTest, AnswersARealmWith401AndItsPage) {
  // Setting a realm alone makes the server answer 401 with a Basic challenge and its own small
  // HTML page.
  setAnswer([](const THttpRequest&, THttpReply& reply) {
    reply.mAuthRealm = "ORV";
    reply.mDataType = ReplyKind::NoData;
  });
  const HttpResponse r = request("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(r.statusLine, "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(r.header("WWW-Authenticate"), "Basic realm=\"ORV\"");
  EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(r.body, "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>");
}

TEST_F(HttpServerTest, SendsAFileAndRemovesItWhenAsked) {
  const std::string path = temp_.path() + "download.bin";
  // The content holds a NUL, so both strings are built with an explicit length of 8.
  test::writeFile(path, std::string("\x00\x01binary", 8));
  setAnswer([path](const THttpRequest&, THttpReply& reply) {
    reply.mContentType = "application/octet-stream";
    reply.SendFile(path, false, true);
  });
  const HttpResponse r = request("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(r.body, std::string("\x00\x01binary", 8));
  EXPECT_EQ(r.header("Content-Type"), "application/octet-stream");
  // The file is gone after the answer, as the third argument to SendFile asked.
  EXPECT_FALSE(test::fileExists(path));
  // A missing file fails the request with a clear status.
  const HttpResponse missing = request("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  // The second request finds the file removed, and the failure becomes a 400 naming the path.
  EXPECT_EQ(missing.statusLine, "HTTP/1.1 400 Cannot open file \"" + path + "\".");
}

TEST_F(HttpServerTest, SendsTheContentOfACacheFileWithItsType) {
  // Writes a cache file in the layout SendCacheFile reads: the content bytes, the content type, a
  // byte, a path, eight bytes and a trailing text.
  PacketWriter w;
  w.writeBytes("GIF89a");
  w.writeText("image/gif");
  w.writeByte(0);  // one-time
  w.writeText("/$/temp/KVQ9");
  for (int i = 0; i < 8; ++i) w.writeByte(i == 0 ? 6 : 0);
  w.writeText("IWCACHE");
  const std::string path = temp_.path() + "KVQ9.tmp";
  test::writeFile(path, w.bytes());
  setAnswer([path](const THttpRequest&, THttpReply& reply) { reply.SendCacheFile(path); });
  const HttpResponse r = request("GET /$/temp/KVQ9 HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(r.body, "GIF89a");
  EXPECT_EQ(r.header("Content-Type"), "image/gif");
  // The body and Content-Type come from the file, and the file is removed after sending.
  EXPECT_FALSE(test::fileExists(path));
}

TEST_F(HttpServerTest, CarriesLargeBodiesBothWaysWithoutLeavingFiles) {
  const std::string big(100000, 'x');
  setAnswer([&big](const THttpRequest& q, THttpReply& reply) {
    // The big body is echoed only when the single field matches exactly; any difference shows as
    // the body "wrong".
    reply.WriteString(q.mQueryFields.size() == 1 && q.mQueryFields[0] == "v=" + big ? big
                                                                                    : "wrong");
  });
  const std::string body = "v=" + big;
  const HttpResponse r = request(
      "POST /p HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.body.size(), big.size());
  // Compared with EXPECT_TRUE so a failure does not print both 100000-byte strings.
  EXPECT_TRUE(r.body == big);
  // No spill file may remain in the temp dir after a large body in either direction.
  EXPECT_TRUE(temp_.files().empty());
}

TEST_F(HttpServerTest, Answers500WithTheEscapedMessageOfAFailingHandler) {
  // A plain server with its own handler, outside the fixture's hook, listening on a free loopback
  // port.
  TInCustomHTTPServer plain("Plain");
  plain.Bindings = {TInSocketHandle{"127.0.0.1", 0}};
  plain.OnCommandGet = [](TInContext&, TInHTTPRequestInfo&, TInHTTPResponseInfo&) {
    throw std::runtime_error("bad <b>input</b> & more");
  };
  plain.SetActive(true);
  const HttpResponse r =
      parseResponse(test::exchange(plain.boundPort(), "GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_EQ(r.statusLine, "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(r.header("Content-Type"), "text/html; charset=ISO-8859-1");
  // The exception text is HTML-escaped into the body of the 500.
  EXPECT_EQ(r.body, "bad &lt;b&gt;input&lt;/b&gt; &amp; more");
}

TEST_F(HttpServerTest, SurvivesAPeerThatLeavesBeforeTheAnswer) {
  setAnswer(
      [](const THttpRequest&, THttpReply& reply) { reply.WriteString(std::string(4 << 20, 'z')); });
  for (int i = 0; i < 5; ++i) {
    RawClient client(port_);
    client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    // Linger on with a zero time makes close reset the connection at once instead of shutting it
    // down in order.
    linger l{1, 0};
    ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  // Every dropped connection must be released before the server is asked again.
  ASSERT_TRUE(server_->waitForNoConnections(30s));
  // Back to the default answer, so the last request shows the server still answers normally.
  setAnswer(nullptr);
  EXPECT_EQ(request("GET / HTTP/1.1\r\nHost: h\r\n\r\n").body, "hello");
}

TEST_F(HttpServerTest, StopAnswersTheRequestInProgressAndClosesTheWaitingOnes) {
  serve([](THTTPServerIn& s) {
    s.Limits.stopGracePeriod = 4000ms;
    // The silent connection below is taken at once, so that a thread waits on it.
    s.Limits.firstDataWait = 0ms;
  });
  // The latch ensures the handler is already running when the stop begins.
  std::latch entered(1);
  setAnswer([&](const THttpRequest&, THttpReply& reply) {
    entered.count_down();
    std::this_thread::sleep_for(300ms);  // the handler's work, under way when the stop comes
    reply.WriteString("finished");
  });
  RawClient waiting(port_);
  RawClient slowHead(port_);
  // A head with no end, still waiting for headers when the stop comes.
  slowHead.send("GET / HTTP/1.1\r\n");
  RawClient busy(port_);
  busy.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  entered.wait();
  const auto start = std::chrono::steady_clock::now();
  // Stopping must let the busy handler finish its 300 ms and write its answer, while closing the
  // idle and half-sent connections.
  server_->SetActive(false);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(parseResponse(busy.readAll()).body, "finished");
  EXPECT_TRUE(waiting.waitForClose(100ms));
  EXPECT_TRUE(slowHead.waitForClose(100ms));
  // The stop ends as soon as the last answer is out, not at the end of the grace period.
  EXPECT_LT(took, 4000ms);
  // After the stop returns, no connection thread is left.
  EXPECT_EQ(server_->connectionThreadCount(), 0u);
}

// A connection that sends nothing waits in the kernel until its first data wait ends,
// holding no thread or context of the server; one that sends is answered meanwhile; the
// silent one is then taken and cut off by the head time-out counted from the hand-over.
TEST_F(HttpServerTest, TakesASilentConnectionOnlyAfterItsFirstDataWait) {
  serve([](THTTPServerIn& s) {
    // The silent connection waits 3000 ms for first data, then gets 500 ms of head time-out.
    s.Limits.firstDataWait = 3000ms;
    s.Limits.headTimeout = s.Limits.headTimeoutMax = 500ms;
  });
  const auto start = std::chrono::steady_clock::now();
  RawClient silent(port_);
  RawClient speaking(port_);
  speaking.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(parseResponse(speaking.readAll()).valid);
  // The answered connection is released while the silent one is still waiting, and it holds no
  // context.
  EXPECT_TRUE(server_->waitForNoConnections(1000ms));
  EXPECT_EQ(server_->contextCount(), 0u);
  EXPECT_TRUE(silent.waitForClose(20s));
  const auto took = std::chrono::steady_clock::now() - start;
  // Handed over after about the first data wait (the kernel times it by its SYN-ACK
  // resends, the first after a second), then the head time-out.
  EXPECT_GE(took, 2500ms);
  EXPECT_LT(took, 10s);
}

TEST_F(HttpServerTest, LeavesNoThreadOrDescriptorBehindAbandonedRequests) {
  serve([](THTTPServerIn& s) {
    s.Limits.headTimeout = s.Limits.headTimeoutMax = 2000ms;
    s.Limits.transferRateWindow = 2000ms;
    // Every thread ends soon after its last connection: the count goes back to rest.
    s.Limits.parkedThreads = 0;
    s.Limits.parkedThreadIdle = 100ms;
  });
  const std::size_t threads = test::processThreadCount();
  const std::size_t fds = test::processFdCount();
  const std::vector<std::string> partials = {
      "", "GET / HTTP/1.1\r\n", "GET / HTTP/1.1\r\nHost: h\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\nabc",
      "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"};
  std::vector<RawClient> idle;
  // The 300 clients cycle the five partials; the kept ones, i = 0, 10, ..., 290, are 30 clients
  // all with i % 5 == 0, so each sent the empty partial. The others close when client leaves
  // scope.
  for (int i = 0; i < 300; ++i) {
    RawClient client(port_);
    client.send(partials[static_cast<std::size_t>(i) % partials.size()]);
    // One in ten stays connected without a word: the read time-out must end it.
    if (i % 10 == 0) idle.push_back(std::move(client));
  }
  for (auto& c : idle) EXPECT_TRUE(c.waitForClose(20s));
  idle.clear();
  ASSERT_TRUE(server_->waitForNoConnections(30s));
  // parkedThreads 0 with a 100 ms idle time lets every connection thread end once its work is
  // done.
  ASSERT_TRUE(server_->waitForConnectionThreadsAtMost(0, 30s));
  // A joined thread may still be counted by the kernel for a moment (slow under the
  // sanitizers): the count is awaited, bounded.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (test::processThreadCount() != threads && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  // The process's thread and descriptor counts must be back to those taken before the connections.
  EXPECT_EQ(test::processThreadCount(), threads);
  EXPECT_EQ(test::processFdCount(), fds);
  // No temp file may outlive the abandoned requests.
  EXPECT_TRUE(temp_.files().empty());
}

}  // namespace
}  // namespace orv
