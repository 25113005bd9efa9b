#include "platform/LeftoverFiles.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/platform/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(LeftoverFilesTest, OnlyMarkedFoldersOfEndedRunsGo) {
  test::TempDir tmp;
  const std::string parent = tmp.path() + "/";
  // Ended: a process id no system hands out. Its folder goes with everything in it.
  tmp.write("ended/.orvws-run", "ORVWS 999999999 12345\n");
  tmp.write("ended/user/s/KVQ1.tmp", "x");
  // This process, with its start time: still running.
  fs::create_directories(parent + "running");
  ASSERT_TRUE(markFolderAsThisRun(parent + "running/"));
  // A process id that lives (our parent's), but started at another time: the run that
  // wrote it ended and the id went to another process.
  tmp.write("reused/.orvws-run", "ORVWS " + std::to_string(::getppid()) + " 0\n");
  // No mark, a mark of another program, a link to a marked folder, a marked file.
  fs::create_directories(parent + "unmarked");
  tmp.write("foreign/.orvws-run", "OTHER 999999999 1\n");
  fs::create_directory_symlink(parent + "ended", parent + "link");
  tmp.write("plain", "ORVWS 999999999 12345\n");

  EXPECT_EQ(removeFoldersOfEndedRuns(parent), 2u);
  EXPECT_FALSE(fs::exists(parent + "ended"));
  EXPECT_FALSE(fs::exists(parent + "reused"));
  EXPECT_TRUE(fs::exists(parent + "running/.orvws-run"));
  EXPECT_TRUE(fs::exists(parent + "unmarked"));
  EXPECT_TRUE(fs::exists(parent + "foreign/.orvws-run"));
  EXPECT_TRUE(fs::is_symlink(parent + "link"));
  EXPECT_TRUE(fs::exists(parent + "plain"));
}

TEST(LeftoverFilesTest, StaleFilesWithThePrefixGoAndFreshOnesStay) {
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  for (const char* name : {".orv-set-old", "old.OWS"}) {
    tmp.write(name, "x");
    fs::last_write_time(folder + name, old);
  }
  tmp.write(".orv-set-new", "x");
  fs::create_directories(folder + ".orv-set-folder");
  fs::last_write_time(folder + ".orv-set-folder", old);

  EXPECT_EQ(removeStaleFiles(folder, ".orv-set-", std::chrono::minutes(1)), 1u);
  EXPECT_FALSE(fs::exists(folder + ".orv-set-old"));
  EXPECT_TRUE(fs::exists(folder + ".orv-set-new"));
  EXPECT_TRUE(fs::exists(folder + "old.OWS"));
  EXPECT_TRUE(fs::exists(folder + ".orv-set-folder"));
  EXPECT_EQ(removeStaleFiles(folder + "missing/", ".orv-set-", std::chrono::minutes(1)), 0u);
}

}  // namespace
}  // namespace orv
