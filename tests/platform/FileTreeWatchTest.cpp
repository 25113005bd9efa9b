// The watch of folder trees, in both of its ways (the kernel's change notification, and
// a walk at every check): every kind of change to a file that counts gives a new
// version, and nothing else does; a change too recent to be told from the next is not
// vouched for by a walk; a tree larger than the bound is never vouched for.
#include "platform/FileTreeWatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FileTreeWatchTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dir_.write("EQUATIONS.EQN", "g = 9.80665\n");
    dir_.write("tables/steel.csv", "k;45\n");
    dir_.write("OLD.TXT", "x");
    dir_.write("skip/noise.log", "1");
    outside_.write("material.csv", "rho;7850\n");
    fs::create_symlink(outside_.file("material.csv"), dir_.file("material.csv"));
  }

  // Counts everything but "*.log" files and the folder "skip/".
  FileTreeWatch::Options options() {
    FileTreeWatch::Options o;
    o.roots = {dir_.path()};
    o.counts = [](const std::string& path, std::size_t) {
      return !path.ends_with(".log") && !path.ends_with("/skip/");
    };
    o.scanEveryCall = GetParam();
    o.settle = 0ms;  // the changes below all change a size, a name or an inode too
    o.report = [this](const std::string& line) { reports_.push_back(line); };
    return o;
  }

  test::TempDir dir_;
  test::TempDir outside_;
  std::vector<std::string> reports_;
};

TEST_P(FileTreeWatchTest, EveryChangeOfAFileThatCountsGivesANewVersion) {
  FileTreeWatch watch(options());
  const std::optional<std::uint64_t> first = watch.version();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(watch.mode(), GetParam() ? FileTreeWatch::Mode::Scan : FileTreeWatch::Mode::Events);
  EXPECT_EQ(watch.version(), first) << "nothing changed";

  struct Change {
    const char* name;
    std::function<void()> apply;
    bool counts;
  };
  const std::vector<Change> changes = {
      {"content with another size", [&] { dir_.write("EQUATIONS.EQN", "g = 9.8\n"); }, true},
      {"a file added", [&] { dir_.write("NEW.TXT", "n"); }, true},
      {"a file removed", [&] { fs::remove(dir_.file("OLD.TXT")); }, true},
      {"a file in a subfolder", [&] { dir_.write("tables/steel.csv", "k;460\n"); }, true},
      {"a subfolder with a file added", [&] { dir_.write("more/deeper/x.csv", "1"); }, true},
      {"a file in that new subfolder", [&] { dir_.write("more/deeper/x.csv", "12"); }, true},
      {"a file replaced by renaming another over it",
       [&] {
         dir_.write("tables/steel.new", "k;470\n");
         fs::rename(dir_.file("tables/steel.new"), dir_.file("tables/steel.csv"));
       },
       true},
      {"the target of a linked file", [&] { outside_.write("material.csv", "rho;79000\n"); }, true},
      {"a file that does not count", [&] { dir_.write("server.log", "a line\n"); }, false},
      {"a file in a folder that does not count", [&] { dir_.write("skip/x.txt", "1"); }, false},
  };
  std::uint64_t last = *first;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.apply();
    const std::optional<std::uint64_t> now = watch.version();
    ASSERT_TRUE(now.has_value());
    if (c.counts)
      EXPECT_GT(*now, last);
    else
      EXPECT_EQ(*now, last);
    EXPECT_EQ(watch.version(), now) << "and stays";
    last = *now;
  }
  EXPECT_TRUE(reports_.empty()) << reports_.front();
}

TEST_P(FileTreeWatchTest, TreeLargerThanTheBoundIsNeverVouchedFor) {
  FileTreeWatch::Options o = options();
  o.maxEntries = 5;
  FileTreeWatch watch(o);
  EXPECT_FALSE(watch.version().has_value());
  EXPECT_EQ(watch.mode(), FileTreeWatch::Mode::Off);
  EXPECT_FALSE(watch.version().has_value());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0],
            "File watch: more than 5 files and folders; their changes cannot be followed");
  EXPECT_EQ(watch.walks(), 1u) << "not walked again";
}

INSTANTIATE_TEST_SUITE_P(EventsAndScan, FileTreeWatchTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Scan" : "Events"; });

TEST(FileTreeWatchScanTest, FileChangedWithinTheSettleTimeIsNotVouchedFor) {
  test::TempDir dir;
  dir.write("EQUATIONS.EQN", "g = 9.80665\n");
  FileTreeWatch::Options o;
  o.roots = {dir.path()};
  o.scanEveryCall = true;
  o.settle = 1h;  // every file of the test is recent
  FileTreeWatch watch(o);
  EXPECT_FALSE(watch.version().has_value());
  // Times well in the past are settled... but the change time is always now, so the
  // file stays unvouched until an hour has passed.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("EQUATIONS.EQN").c_str(), old, 0), 0);
  EXPECT_FALSE(watch.version().has_value());
  o.settle = 0ms;
  FileTreeWatch settled(o);
  EXPECT_TRUE(settled.version().has_value());
}

TEST(FileTreeWatchScanTest, MissingFolderIsWalkedForUntilItComes) {
  test::TempDir dir;
  const std::string missing = dir.path() + "/later";
  FileTreeWatch::Options o;
  o.roots = {missing};
  o.settle = 0ms;
  std::vector<std::string> reports;
  o.report = [&](const std::string& line) { reports.push_back(line); };
  FileTreeWatch watch(o);
  const std::optional<std::uint64_t> first = watch.version();
  ASSERT_TRUE(first.has_value()) << "a missing folder is a state of its own";
  EXPECT_EQ(watch.mode(), FileTreeWatch::Mode::Scan);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0],
            "File watch: a watched folder is missing; the folders are walked at every check "
            "instead");
  dir.write("later/data.csv", "1");
  const std::optional<std::uint64_t> second = watch.version();
  ASSERT_TRUE(second.has_value());
  EXPECT_GT(*second, *first);
}

}  // namespace
}  // namespace orv
