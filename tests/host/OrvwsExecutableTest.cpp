// The real program: a copy of ORVWS in a folder of its own, started as a user would,
// writes its start-up errors to ORVWS.log beside itself.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "platform/LeftoverFiles.h"
#include "tests/host/ProgramCopy.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class OrvwsExecutableTest : public ::testing::Test {
 protected:
  // Runs the copy by hand with the given parameters and TMPDIR; returns its exit status.
  int run(const std::vector<std::string>& params, const std::string& tmpDir) {
    return copy_.run({.params = params, .tmpDir = tmpDir});
  }

  std::string log() const { return copy_.log(); }
  std::string tmp() const { return copy_.tmp(); }

  test::ProgramCopy copy_;
};

// The one line of the log, without its time stamp.
std::string onlyErrorLine(const std::string& file) {
  const std::string text = test::readFile(file);
  const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} (Error: .*)\r\n)");
  std::smatch m;
  if (!std::regex_match(text, m, line)) return "not one error line: " + text;
  return m[1].str();
}

TEST_F(OrvwsExecutableTest, StartsCleanlyAndLeavesNoCacheBehind) {
  // Without a switch and not started by systemd, service mode cannot run: status 1.
  EXPECT_EQ(run({}, tmp()), 1);
  EXPECT_FALSE(fs::exists(log()));
  EXPECT_TRUE(fs::is_empty(tmp()));  // its cache directory came and went
}

TEST_F(OrvwsExecutableTest, StartRemovesWhatKilledRunsLeftBehind) {
  // Cache folders in TMPDIR: one of a run that was killed (its mark names a process
  // that is gone), one of a run still going (this test's own), one without a mark.
  fs::create_directories(tmp() + "0killedrun1/user/session");
  test::writeFile(tmp() + "0killedrun1/.orvws-run", "ORVWS 999999999 12345\n");
  test::writeFile(tmp() + "0killedrun1/user/session/KVQ1.tmp", "a picture");
  fs::create_directories(tmp() + "0livingrun1");
  ASSERT_TRUE(markFolderAsThisRun(tmp() + "0livingrun1/"));
  fs::create_directories(tmp() + "unmarked");
  // Temporary set files: one left by a save a minute and more ago, one being written.
  const std::string data = copy_.dir() + "DATA/";
  fs::create_directories(data);
  test::writeFile(data + ".orv-set-old123", "half a set");
  test::writeFile(data + ".orv-set-new456", "a set being written");
  test::writeFile(data + "kept.OWS", "a set");
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  fs::last_write_time(data + ".orv-set-old123", old);
  fs::last_write_time(data + "kept.OWS", old);

  EXPECT_EQ(run({}, tmp()), 1);

  EXPECT_FALSE(fs::exists(tmp() + "0killedrun1"));
  EXPECT_TRUE(fs::exists(tmp() + "0livingrun1/.orvws-run"));
  EXPECT_TRUE(fs::exists(tmp() + "unmarked"));
  EXPECT_FALSE(fs::exists(data + ".orv-set-old123"));
  EXPECT_TRUE(fs::exists(data + ".orv-set-new456"));
  EXPECT_TRUE(fs::exists(data + "kept.OWS"));
  const std::string logText = test::readFile(log());
  EXPECT_NE(logText.find("Removed the cache folders of runs that were killed: 1"),
            std::string::npos)
      << logText;
  EXPECT_NE(logText.find("Removed the temporary set files of saves that never completed: 1"),
            std::string::npos)
      << logText;
}

// (The window with a display: tests/host/OrvwsWindowTest.cpp.)
TEST_F(OrvwsExecutableTest, TheWindowWithoutADisplayIsOneErrorLine) {
  EXPECT_EQ(run({"-GUI"}, tmp()), 0);
  EXPECT_EQ(onlyErrorLine(log()),
            "Error: Cannot open the window: no display (DISPLAY is not set).");
  EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(OrvwsExecutableTest, LogsACacheDirectoryThatCannotBeMade) {
  const std::string blocker = copy_.dir() + "blocker";
  test::writeFile(blocker, "a file where a folder should be");
  EXPECT_EQ(run({}, blocker), 0);
  const std::string line = onlyErrorLine(log());
  EXPECT_TRUE(std::regex_match(
      line, std::regex("Error: Unable to create cache directory \"" + blocker +
                       "/[0-9a-z]{10,}/\"\\.")))
      << line;
}

TEST_F(OrvwsExecutableTest, LogsAnImpossiblePortFromPortIni) {
  test::writeFile(copy_.dir() + "port.ini", "[PORTS]\r\nPort=70000\r\n");
  EXPECT_EQ(run({"/gui"}, tmp()), 0);
  EXPECT_EQ(onlyErrorLine(log()), "Error: Invalid port value: 70000");
  EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(OrvwsExecutableTest, AppendsOneLinePerFailedStart) {
  test::writeFile(copy_.dir() + "port.ini", "[PORTS]\r\nSSLPort=-1\r\n");
  EXPECT_EQ(run({}, tmp()), 0);
  EXPECT_EQ(run({}, tmp()), 0);
  const auto lines = test::readLines(log());
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& l : lines) EXPECT_TRUE(l.ends_with(" Error: Invalid port value: -1")) << l;
}

}  // namespace
}  // namespace orv
