// The real program serving the demo against requests built to harm it: bodies nested
// far beyond any real document, bodies of other types sent to the machine interface,
// and "Host" headers that are not one host name. Each gets its clear refusal, and the
// server keeps serving afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/framework/server/HttpTestClient.h"
#include "tests/host/ProgramCopy.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

class HostileRequestsTest : public test::ServedDemoTest {
 protected:
  test::HttpReply post(const std::string& target, const std::string& contentType,
                       const std::string& body) {
    test::HttpRequestSpec spec;
    spec.method = "POST";
    spec.target = target;
    if (!contentType.empty()) spec.headers = {{"Content-Type", contentType}};
    spec.body = body;
    return test::httpRequest(port_, spec);
  }

  // The program still runs and answers the machine interface and the start page.
  void expectServing() {
    ASSERT_FALSE(copy_.waitExit(0ms)) << "the server ended: " << copy_.stderrText();
    test::HttpRequestSpec spec;
    spec.target = "/api/v1/model";
    EXPECT_EQ(test::httpRequest(port_, spec).code, 200);
    spec.target = "/";
    spec.headers = {{"User-Agent", test::kChromeUA}};
    EXPECT_EQ(test::httpRequest(port_, spec).code, 200);
  }
};

std::string nested(std::size_t depth) {
  return R"({"inputs": {"Q": )" + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

TEST_F(HostileRequestsTest, DeeplyNestedBodiesAreRefusedAndTheServerKeepsServing) {
  serve();
  // About 18 KB, nested 9,000 deep: refused before it is parsed.
  const test::HttpReply deep = post("/api/v1/solve", "application/json", nested(9000));
  EXPECT_EQ(deep.code, 400);
  EXPECT_EQ(deep.body, R"({"error":"The request body is nested too deeply (at most 32 levels)."})");
  expectServing();
  // The bound itself: 32 levels are read (the array is no input text: 422), 33 are not.
  const test::HttpReply atBound = post("/api/v1/solve", "application/json", nested(30));
  EXPECT_EQ(atBound.code, 422);
  EXPECT_EQ(atBound.statusLine, "HTTP/1.1 422 Unprocessable Content");
  EXPECT_NE(atBound.body.find("Illegal input for Q = [[["), std::string::npos) << atBound.body;
  EXPECT_EQ(post("/api/v1/solve", "application/json", nested(31)).code, 400);
  // Deep nesting inside a string is text, not nesting.
  const test::HttpReply inText =
      post("/api/v1/solve", "application/json",
           R"({"inputs": {"Q": [")" + std::string(9000, '[') + R"("]}})");
  EXPECT_EQ(inText.code, 422);
  expectServing();
}

TEST_F(HostileRequestsTest, TheInterfaceTakesOnlyJsonBodies) {
  serve();
  struct Case {
    std::string contentType;
    int code;
  };
  const std::vector<Case> cases = {
      {"text/plain", 415},
      {"", 415},
      {"application/x-www-form-urlencoded", 415},
      {"multipart/form-data; boundary=x", 415},
      {"application/jsonx", 415},
      {"application/json", 422},
      {"Application/JSON; charset=UTF-8", 422},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType);
    const test::HttpReply r = post("/api/v1/solve", c.contentType, R"({"inputs": {"Q": [1]}})");
    EXPECT_EQ(r.code, c.code);
    if (c.code == 415) {
      EXPECT_EQ(r.statusLine, "HTTP/1.1 415 Unsupported Media Type");
      EXPECT_EQ(r.body, R"({"error":"The request body must be sent as application/json."})");
    }
  }
  // The deep body as plain text is refused for its type, before anything reads it.
  EXPECT_EQ(post("/api/v1/solve", "text/plain", nested(9000)).code, 415);
  expectServing();
}

}  // namespace
}  // namespace orv
