// The audit trail of the real program serving the demo: many visitors solving at once
// leave one well-formed, chained line each; "-VERIFYAUDIT=" finds an edited line; the
// run id a solve answers with is found with "-AUDIT="; SIGHUP moves the trail on to a new
// file after a rotation, and the trail stays off unless asked for.
#include <sys/wait.h>

#include <atomic>
#include <csignal>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/framework/server/HttpTestClient.h"
#include "tests/host/ProgramCopy.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<std::string> linesOf(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct CommandResult {
  int status = -1;
  std::string out;
};

// Runs the program with the arguments (quoted for the shell); what it printed and its
// exit status.
CommandResult runProgram(const std::string& exe, const std::vector<std::string>& args) {
  std::string command = "'" + exe + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>&1";
  CommandResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class AuditTrailServerTest : public test::ServedDemoTest {
 protected:
  std::string trail() const { return copy_.dir() + "ORVWS-audit.log"; }
};

TEST_F(AuditTrailServerTest, HundredSolvesFromEightVisitorsLeaveAnUnbrokenChain) {
  // The copy keeps its TMPDIR inside the calculation's folder, where the thread checker's
  // runtime writes files of its own (tmp/tsan.*) whenever a program starts: listed as an
  // operator lists foreign files, so that they leave the result cache alone.
  serve("[AUDIT]\nEnabled=1\n[CACHE]\nIgnoreFiles=tmp/tsan.*\n");
  constexpr int kVisitors = 8;
  constexpr int kSolves = 100;
  std::mutex mutex;  // guards runIds and failures
  std::vector<std::string> runIds;
  std::vector<std::string> failures;
  std::atomic<int> next{0};
  std::latch start(kVisitors);
  std::vector<std::thread> visitors;
  for (int v = 0; v < kVisitors; ++v) {
    visitors.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = next++; i < kSolves; i = next++) {
        // Some flows come twice: the result cache answers those.
        const test::HttpReply r = solve(R"({"Q": )" + std::to_string(40 + i % 70) + "}");
        std::lock_guard lock(mutex);
        const json answer = json::parse(r.body, nullptr, false);
        if (r.code != 200 || answer.is_discarded() || !answer.contains("runId")) {
          failures.push_back(std::to_string(r.code) + " " + r.body);
          continue;
        }
        runIds.push_back(answer["runId"].get<std::string>());
      }
    });
  }
  for (auto& t : visitors) t.join();
  ASSERT_TRUE(failures.empty()) << failures.front();
  ASSERT_EQ(runIds.size(), std::size_t{kSolves});

  const std::vector<std::string> lines = linesOf(trail());
  ASSERT_EQ(lines.size(), std::size_t{kSolves});
  std::set<std::string> logged;
  std::string prev(64, '0');
  int hits = 0;
  for (const std::string& text : lines) {
    const json line = json::parse(text, nullptr, false);
    ASSERT_FALSE(line.is_discarded()) << text;
    EXPECT_EQ(line["prev"], prev) << text;
    prev = line["sha256"].get<std::string>();
    EXPECT_EQ(line["entry"], "api");
    EXPECT_EQ(line["client"], "127.0.0.1");
    EXPECT_EQ(line["user"], "");  // no sign-in: nobody is named
    EXPECT_EQ(line["layoutSha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(line["solverSha256"].get<std::string>().size(), 64u);
    EXPECT_TRUE(line["inputs"].contains("Q"));
    EXPECT_TRUE(line["error"].is_null()) << text;
    EXPECT_FALSE(line["outputs"].empty());
    hits += line["cacheHit"].get<bool>() ? 1 : 0;
    logged.insert(line["runId"].get<std::string>());
  }
  EXPECT_EQ(logged, std::set<std::string>(runIds.begin(), runIds.end()));
  EXPECT_GT(hits, 0);

  const CommandResult intact = runProgram(copy_.exe(), {"-VERIFYAUDIT=" + trail()});
  EXPECT_EQ(intact.status, 0) << intact.out;
  EXPECT_NE(intact.out.find(": 100 lines, chain intact"), std::string::npos) << intact.out;

  // The line of a run found by its id, as an operator traces a printed report.
  const CommandResult found = runProgram(copy_.exe(), {"-AUDIT=" + runIds[57]});
  EXPECT_EQ(found.status, 0) << found.out;
  EXPECT_NE(found.out.find("\"runId\":\"" + runIds[57] + "\""), std::string::npos) << found.out;
  const CommandResult missing = runProgram(copy_.exe(), {"-AUDIT=20260101T000000Z-000000000000"});
  EXPECT_EQ(missing.status, 1) << missing.out;

  // Someone changes the result of line 42 afterwards.
  std::vector<std::string> edited = lines;
  const std::size_t at = edited[41].find("\"outputs\":{\"");
  ASSERT_NE(at, std::string::npos);
  const std::size_t value = edited[41].find(":\"", at + 12) + 2;
  edited[41][value] = edited[41][value] == '9' ? '8' : '9';
  {
    std::ofstream out(copy_.dir() + "edited.log", std::ios::binary);
    for (const std::string& l : edited) out << l << '\n';
  }
  const CommandResult broken =
      runProgram(copy_.exe(), {"-VERIFYAUDIT=" + copy_.dir() + "edited.log"});
  EXPECT_EQ(broken.status, 1) << broken.out;
  EXPECT_NE(broken.out.find("edited.log: line 42 is broken"), std::string::npos) << broken.out;
}

TEST_F(AuditTrailServerTest, HangupMovesTheTrailToANewFileAndTheChainGoesOn) {
  serve("[AUDIT]\nEnabled=1\n");
  ASSERT_EQ(solve(R"({"Q": 61})").code, 200);
  fs::rename(trail(), trail() + ".1");
  ASSERT_EQ(::kill(copy_.pid(), SIGHUP), 0);
  // The reopen happens between two steps of the serving thread; the solve after it
  // lands in one of the two files, and every later one in the new file.
  std::vector<std::string> current;
  for (int i = 0; i < 200 && current.empty(); ++i) {
    ASSERT_EQ(solve(R"({"Q": )" + std::to_string(62 + i) + "}").code, 200);
    current = linesOf(trail());
  }
  const std::vector<std::string> rotated = linesOf(trail() + ".1");
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(json::parse(current[0])["prev"], json::parse(rotated.back())["sha256"]);
  EXPECT_EQ(runProgram(copy_.exe(), {"-VERIFYAUDIT=" + trail()}).status, 0);
  EXPECT_EQ(runProgram(copy_.exe(), {"-VERIFYAUDIT=" + trail() + ".1"}).status, 0);
}

TEST_F(AuditTrailServerTest, WithoutSignInTheTrailIsOffUnlessEnabled) {
  serve();
  const test::HttpReply r = solve(R"({"Q": 60})");
  ASSERT_EQ(r.code, 200);
  EXPECT_EQ(r.body.find("runId"), std::string::npos);
  EXPECT_FALSE(fs::exists(trail()));
}

}  // namespace
}  // namespace orv
