// The operator's side of the real program serving the demo: "/$/health" for a load
// balancer or a monitor.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/framework/server/HttpTestClient.h"
#include "tests/host/ProgramCopy.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class OperatorRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_.stageDemo();
    port_ = test::freeTcpPort();
  }
  void TearDown() override {
    if (copy_.pid() > 0) {
      ::kill(copy_.pid(), SIGTERM);
      copy_.waitExit(30s);
    }
  }

  // Starts the copy with "-SERVE" and "port.ini" holding the port plus `ini`, and waits
  // (at most 30 s) until it answers.
  void serve(const std::string& ini = {}) {
    test::writeFile(copy_.dir() + "port.ini", test::portIni(port_) + ini);
    copy_.start({.params = {"-SERVE"}});
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!test::portAnswers(port_)) {
      ASSERT_FALSE(copy_.waitExit(10ms)) << "the server ended: " << copy_.stderrText();
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the server did not start";
    }
  }

  test::HttpReply get(const std::string& target, const std::string& sourceIP = {}) {
    test::HttpRequestSpec spec;
    spec.target = target;
    spec.sourceIP = sourceIP;
    return test::httpRequest(port_, spec);
  }

  std::string logText() const {
    return fs::exists(copy_.log()) ? test::readFile(copy_.log()) : std::string();
  }

  test::ProgramCopy copy_;
  int port_ = 0;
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

}  // namespace
}  // namespace orv
