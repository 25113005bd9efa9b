// The audit trail: its lines and their chain (what an edit, a removal or a line put in
// between does to the check), the chain across a log rotation and after a line cut
// short, and the line a page's solve leaves, with the run id its report prints.
#include "app/AuditTrail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/SolveReport.h"
#include "platform/Sha256.h"
#include "tests/app/SolveTestSupport.h"

namespace orv {
namespace {

using nlohmann::json;

// std::getline drops each "\n" but still returns a last line that has none, so a torn line counts
// as a line.
std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Truncates the file and ends every line with "\n", so a tampered list reads back with the same
// line count.
void writeLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
}

// Only runId and the "Q" input vary with n. The quote and line feed in "Fluid$" exercise JSON
// escaping, and "SESSIONID" is a marker that must never appear in a written line.
AuditRecord recordNo(int n) {
  AuditRecord r;
  r.runId = "run-" + std::to_string(n);
  r.origin = {"api", "alice", "192.0.2.7", "SESSIONID"};
  r.layoutSha256 = std::string(64, 'a');
  r.solverSha256 = std::string(64, 'b');
  r.inputs = {{"Q", std::to_string(n)}, {"Fluid$", "Water \"cold\"\n"}};
  r.outputs = {{"P", "12.5 kW"}};
  r.seconds = 0.25;
  return r;
}

class AuditTrailFileTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = dir_.path() + "ORVWS-audit.log"; }
  // One trail writes all `count` records and ends when this call returns.
  void writeRecords(int count) {
    AuditTrail trail(path_);
    for (int i = 1; i <= count; ++i) trail.append(recordNo(i));
  }
  test::ServerDir dir_;
  std::string path_;
};

TEST_F(AuditTrailFileTest, LinesAreJsonWithEveryFieldAndChained) {
  writeRecords(3);
  const std::vector<std::string> lines = linesOf(path_);
  ASSERT_EQ(lines.size(), 3u);
  // The first line chains to kAuditChainStart. Each later "prev" must equal the "sha256" of the
  // line before it, which auditLineDigest recomputes from that line's text.
  std::string prev(kAuditChainStart);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const json line = json::parse(lines[i]);
    EXPECT_EQ(line["runId"], "run-" + std::to_string(i + 1));
    EXPECT_EQ(line["entry"], "api");
    EXPECT_EQ(line["user"], "alice");
    EXPECT_EQ(line["client"], "192.0.2.7");
    // The session is never written as it is: its ID would open it to the reader.
    EXPECT_EQ(line["session"].get<std::string>().size(), 64u);
    EXPECT_EQ(lines[i].find("SESSIONID"), std::string::npos);
    EXPECT_EQ(line["inputs"]["Fluid$"], "Water \"cold\"\n");
    EXPECT_EQ(line["outputs"]["P"], "12.5 kW");
    EXPECT_TRUE(line["error"].is_null());
    EXPECT_EQ(line["seconds"], 0.25);
    EXPECT_EQ(line["cacheHit"], false);
    EXPECT_EQ(line["layoutSha256"], std::string(64, 'a'));
    EXPECT_TRUE(line["time"].get<std::string>().ends_with("Z"));
    EXPECT_EQ(line["prev"], prev);
    prev = line["sha256"].get<std::string>();
    EXPECT_EQ(auditLineDigest(lines[i]), prev);
  }
  // On success brokenLine is 0, first is the prev of the first line, and last is the digest of the
  // last line.
  const AuditCheck check = verifyAuditFile(path_);
  EXPECT_EQ(check.brokenLine, 0u) << check.problem;
  EXPECT_EQ(check.lines, 3u);
  EXPECT_EQ(check.first, kAuditChainStart);
  EXPECT_EQ(check.last, prev);
}

TEST_F(AuditTrailFileTest, TheCheckNamesTheFirstLineAnEditARemovalOrAnInsertionBreaks) {
  writeRecords(6);
  const std::vector<std::string> good = linesOf(path_);
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(std::vector<std::string>)> tamper;
    std::size_t broken;
  };
  // Each tamper gets its own copy of the six good lines, and `broken` is the 1-based line the
  // check must name.
  const std::vector<Case> cases = {
      {"an input changed",
       [](auto l) {
         const auto at = l[2].find("\"Q\":\"3\"");
         l[2].replace(at, 7, "\"Q\":\"4\"");
         return l;
       },
       3},
      {"an edit with its own digest made anew",
       [](auto l) {
         json line = json::parse(l[3]);
         line["user"] = "mallory";
         line.erase("sha256");
         AuditRecord r = recordNo(4);
         r.origin.user = "mallory";
         l[3] = auditLine(r, line["prev"].get<std::string>());
         return l;
       },
       5},
      {"a line removed",
       [](auto l) {
         // Removing run-2 leaves run-3 second, and its prev names run-2's digest rather than
         // run-1's.
         l.erase(l.begin() + 1);
         return l;
       },
       2},
      {"a line put in between",
       [](auto l) {
         l.insert(l.begin() + 4, l[1]);
         return l;
       },
       5},
      {"not JSON",
       [](auto l) {
         l[0] = "hello";
         return l;
       },
       1},
  };
  for (const Case& c : cases) {
    writeLines(path_, c.tamper(good));
    const AuditCheck check = verifyAuditFile(path_);
    EXPECT_EQ(check.brokenLine, c.broken) << c.what << ": " << check.problem;
  }
}

TEST_F(AuditTrailFileTest, TheChainGoesOnAcrossARotationAndAfterALineCutShort) {
  writeRecords(2);
  // This is the digest of run-2, which run-3 must chain to even though a later trail on the same
  // file writes it.
  const std::string lastOfFirst = auditLineDigest(linesOf(path_).back());
  {
    AuditTrail trail(path_);
    trail.append(recordNo(3));
    // The operator's rotation renames the file; the trail then opens it anew.
    std::filesystem::rename(path_, path_ + ".1");
    // After reopen the trail writes to a new file at path_, yet run-4 still chains to run-3 in the
    // renamed file.
    trail.reopen();
    trail.append(recordNo(4));
  }
  const std::vector<std::string> rotated = linesOf(path_ + ".1");
  const std::vector<std::string> current = linesOf(path_);
  ASSERT_EQ(rotated.size(), 3u);
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(json::parse(rotated[2])["prev"], lastOfFirst);
  EXPECT_EQ(json::parse(current[0])["prev"], auditLineDigest(rotated[2]));
  EXPECT_EQ(verifyAuditFile(path_ + ".1").brokenLine, 0u);
  const AuditCheck check = verifyAuditFile(path_);
  EXPECT_EQ(check.brokenLine, 0u);
  // The new file's check starts from the rotated file's last digest, not from kAuditChainStart.
  EXPECT_EQ(check.first, auditLineDigest(rotated[2]));

  // A line cut short by a crash: the next process starts a line of its own after it and
  // chains to the last complete line; the check names the torn one.
  {
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    // Leaves an unterminated fragment, as a crash in the middle of a write would.
    out << "{\"time\":\"2026";
  }
  AuditTrail(path_).append(recordNo(5));
  const std::vector<std::string> after = linesOf(path_);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(json::parse(after[2])["prev"], auditLineDigest(after[0]));
  EXPECT_EQ(verifyAuditFile(path_).brokenLine, 2u);

  EXPECT_EQ(findAuditLine(path_ + ".1", "run-2"), rotated[1]);
  // Only a whole run id matches, so the prefix "run-" finds nothing.
  EXPECT_EQ(findAuditLine(path_ + ".1", "run-"), std::nullopt);
  EXPECT_THROW(verifyAuditFile(dir_.path() + "none.log"), std::runtime_error);
}

// A page's solve through the process's trail: what it solved, what it showed, and the
// run id that its report prints and the trail finds.
class PageAuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path() + "trail/ORVWS-audit.log";
    std::filesystem::create_directories(dir_.path() + "trail");
    // Installs the process-wide trail that page solves write to. TearDown sets it back to nullptr
    // before dir_ is removed.
    AuditTrail::setProcess(std::make_unique<AuditTrail>(path_));
  }
  void TearDown() override { AuditTrail::setProcess(nullptr); }
  test::ServerDir dir_;
  std::string path_;
};

TEST_F(PageAuditTest, ASolveLeavesItsLineAndTheReportItsRunId) {
  // answer.txt gives P as "42.5 [kW]" and Name$ as "ok", and the trail records them as "42.5 kW"
  // and "ok".
  dir_.writeBytes("answer.txt", "42.5 [kW]\tok\r\n");
  test::Items items;
  items.add(test::inputItem("T1", "0", "0", "2000", "F2"))
      .add(test::outputItem("P", "kW"))
      .add(test::outputItem("Name$", "", false, "S0"));
  const std::string mainDir = test::writeCalculation(dir_, items.lines());
  auto page = test::buildIn(mainDir);
  // The input is recorded as typed, "1,500", not as a parsed number.
  page->InputList[0].aIWInput->setText("1,500");
  page->SolveAndRecord(*page->SolveButton);
  ASSERT_EQ(page->Status->Text(), "");
  ASSERT_FALSE(page->LastRunId.empty());
  ASSERT_NE(page->LastSolve, nullptr);
  EXPECT_EQ(page->LastSolve->runId, page->LastRunId);
  const std::string report = renderSolveReport(*page->LastSolve, "http://localhost:8001");
  EXPECT_NE(report.find("<th>Run id</th><td><code>" + page->LastRunId + "</code>"),
            std::string::npos);

  // The run id printed in the report is the key that finds the page's line in the trail file.
  const std::optional<std::string> found = findAuditLine(path_, page->LastRunId);
  ASSERT_TRUE(found);
  const json line = json::parse(*found);
  EXPECT_EQ(line["entry"], "page");
  EXPECT_EQ(line["inputs"]["T1"], "1,500");
  EXPECT_EQ(line["outputs"]["P"], "42.5 kW");
  EXPECT_EQ(line["outputs"]["Name$"], "ok");
  EXPECT_TRUE(line["error"].is_null());
  // Each line pins the exact layout and solver files by their SHA-256 digests.
  EXPECT_EQ(line["layoutSha256"], sha256OfFile(mainDir + "CALC.DLY"));
  EXPECT_EQ(line["solverSha256"], sha256OfFile(mainDir + "CALC.EXE"));
  EXPECT_GT(line["seconds"].get<double>(), 0);

  // A refused input and a solver's error are solves too: each has its line with the
  // message the visitor saw, and no outputs.
  page->InputList[0].aIWInput->setText("abc");
  page->SolveButtonClick(*page->SolveButton);
  // With answer.txt gone and error.txt written, the third solve's line carries the error.txt text.
  std::filesystem::remove(mainDir + "answer.txt");
  dir_.writeBytes("error.txt", "Pump <overload>\r\n");
  page->InputList[0].aIWInput->setText("7");
  page->SolveButtonClick(*page->SolveButton);
  const std::vector<std::string> lines = linesOf(path_);
  ASSERT_EQ(lines.size(), 3u);
  const json refused = json::parse(lines[1]);
  EXPECT_EQ(refused["inputs"]["T1"], "abc");
  EXPECT_FALSE(refused["error"].get<std::string>().empty());
  EXPECT_TRUE(refused["outputs"].empty());
  const json failed = json::parse(lines[2]);
  // The message is stored as plain text, with "<" as itself and not as an entity.
  EXPECT_NE(failed["error"].get<std::string>().find("Pump <overload>"), std::string::npos);
  // The refused and failed solves extend the chain like any other line.
  EXPECT_EQ(verifyAuditFile(path_).brokenLine, 0u);
}

}  // namespace
}  // namespace orv
