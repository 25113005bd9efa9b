// The result cache: its key (the solver input with the cycle's own file names made
// stable, the solver's and the layout's identity), its entries on disk within the byte
// bound (least recently used out), the emptying when the solver or the layout changes,
// failures that only cost the cache, many threads at once; and the solve cycle that
// answers from it with the real test solver, whose call log shows when it ran.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <thread>

#include "app/ResultCache.h"
#include "app/WDiagramU.h"
#include "platform/ExePaths.h"
#include "platform/RateLimitedLog.h"
#include "tests/app/SolveTestSupport.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::cycleFilesIn;
using test::gifOf;
using test::inputItem;
using test::outputItem;
using test::plotItem;
using test::readFile;
using test::ServerDir;
using test::writeCalculation;
using ::testing::IsEmpty;

// The bytes of the entry files in a folder, and their number.
struct OnDisk {
  std::uint64_t bytes = 0;
  std::size_t files = 0;
};
OnDisk onDisk(const std::string& folder) {
  OnDisk d;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (!e.is_regular_file()) continue;
    d.bytes += e.file_size();
    ++d.files;
  }
  return d;
}

FileIdentity identity(const std::string& path, std::int64_t size, std::int64_t mtime) {
  FileIdentity id;
  id.path = path;
  id.size = size;
  id.mtimeNs = mtime;
  id.inode = 7;
  return id;
}

const FileIdentity kSolver = identity("/srv/CALC.EXE", 100, 1);
const FileIdentity kLayout = identity("/srv/CALC.DLY", 200, 2);

ResultCache::Key keyOf(const std::string& input, const FileIdentity& solver = kSolver) {
  return ResultCache::keyOf(input, solver, kLayout);
}

ResultCache::Answer answer(std::string result, std::vector<std::optional<std::string>> plots = {}) {
  return {std::move(result), std::move(plots)};
}

// ---------------------------------------------------------------------------------------
// The key.

TEST(ResultCacheKeyTest, CycleFileNamesInTheLastLinesBecomeStable) {
  const std::vector<std::string> names = {"/srv/CALC@8001_17.out", "/srv/IMGS/p@8001_17.gif"};
  const std::vector<std::string> stable = {"<result>", "<plot 1>"};
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"export and plot lines",
       "T1=5\r\n$EXPORT '/srv/CALC@8001_17.out' /U /D Q \r\n"
       "$EXPORTPLOT '/srv/IMGS/p@8001_17.gif' 1 /R=1\r\n",
       "T1=5\r\n$EXPORT '<result>' /U /D Q \r\n$EXPORTPLOT '<plot 1>' 1 /R=1\r\n"},
      // A visitor's text that names the cycle's file is an input like any other.
      {"name typed as an input",
       "N$='/srv/CALC@8001_17.out'\r\n$EXPORT '/srv/CALC@8001_17.out' /U /D Q \r\n"
       "$EXPORTPLOT '/srv/IMGS/p@8001_17.gif' 1 /R=1\r\n",
       "N$='/srv/CALC@8001_17.out'\r\n$EXPORT '<result>' /U /D Q \r\n"
       "$EXPORTPLOT '<plot 1>' 1 /R=1\r\n"},
      {"only the tail lines",
       "$EXPORT '/srv/CALC@8001_17.out' /U /D \r\n$EXPORTPLOT '/srv/IMGS/p@8001_17.gif' 2 /R=1\r\n",
       "$EXPORT '<result>' /U /D \r\n$EXPORTPLOT '<plot 1>' 2 /R=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::stableSolverInput(c.input, names, stable), c.expected);
  }
}

TEST(ResultCacheKeyTest, KeyChangesWithTheInputAndEachIdentityPart) {
  const std::string base = keyOf("T1=5\r\n").hex;
  EXPECT_EQ(base.size(), 64u);
  EXPECT_EQ(keyOf("T1=5\r\n").hex, base);
  EXPECT_NE(keyOf("T1=6\r\n").hex, base);
  FileIdentity solver = kSolver;
  for (auto change :
       {+[](FileIdentity& f) { f.size += 1; }, +[](FileIdentity& f) { f.mtimeNs += 1; },
        +[](FileIdentity& f) { f.inode += 1; }, +[](FileIdentity& f) { f.path += "x"; }}) {
    FileIdentity changed = kSolver;
    change(changed);
    EXPECT_NE(keyOf("T1=5\r\n", changed).hex, base);
    EXPECT_NE(ResultCache::keyOf("T1=5\r\n", kSolver, changed).hex, base);
  }
}

TEST(ResultCacheKeyTest, IdentityOfAFileFollowsItsChanges) {
  ServerDir dir;
  dir.writeBytes("f", "abc");
  const FileIdentity first = FileIdentity::of(dir.path() + "f");
  EXPECT_EQ(first.size, 3);
  EXPECT_EQ(FileIdentity::of(dir.path() + "f"), first);
  // Same size, a new modification time.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() + "f").c_str(), times, 0), 0);
  EXPECT_NE(FileIdentity::of(dir.path() + "f"), first);
  EXPECT_EQ(FileIdentity::of(dir.path() + "none").size, -1);
}

// ---------------------------------------------------------------------------------------
// Entries.

TEST(ResultCacheTest, StoredAnswerComesBackWithItsUndrawnPlot) {
  ServerDir dir;
  ResultCache cache(dir.path() + "results", 1 << 20);
  const auto key = keyOf("T1=5\r\n");
  EXPECT_FALSE(cache.find(key));
  const std::string picture = gifOf(3, 3, 9);
  cache.store(key, answer("12.5 [kW]\t3\r\nmore\r\n", {picture, std::nullopt, std::string()}));
  const auto found = cache.find(key);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->result, "12.5 [kW]\t3\r\nmore\r\n");
  ASSERT_EQ(found->plots.size(), 3u);
  EXPECT_EQ(found->plots[0], picture);
  EXPECT_FALSE(found->plots[1]);              // not drawn
  EXPECT_EQ(found->plots[2], std::string());  // drawn, empty
  EXPECT_EQ(cache.hits(), 1u);
  EXPECT_EQ(cache.misses(), 1u);
  // One file, named after the key only, readable by this user only.
  EXPECT_TRUE(std::filesystem::exists(cache.entryFile(key.hex)));
  EXPECT_EQ(onDisk(cache.folder()).files, 1u);
  struct stat st {};
  ASSERT_EQ(::stat(cache.folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(cache.entryFile(key.hex).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ResultCacheTest, BytesStayWithinTheBoundLeastRecentlyUsedGoingFirst) {
  ServerDir dir;
  const std::string filler(900, 'x');
  // Room for three entries of about a kilobyte, not four.
  ResultCache cache(dir.path() + "results", 3500);
  const auto a = keyOf("A"), b = keyOf("B"), c = keyOf("C"), d = keyOf("D");
  cache.store(a, answer("a" + filler));
  cache.store(b, answer("b" + filler));
  cache.store(c, answer("c" + filler));
  EXPECT_EQ(cache.entries(), 3u);
  EXPECT_TRUE(cache.find(a));  // a is now the most recently used; b the least
  cache.store(d, answer("d" + filler));
  EXPECT_TRUE(cache.find(a));
  EXPECT_FALSE(cache.find(b));
  EXPECT_TRUE(cache.find(c));
  EXPECT_TRUE(cache.find(d));
  const OnDisk disk = onDisk(cache.folder());
  EXPECT_EQ(disk.files, 3u);
  EXPECT_EQ(disk.bytes, cache.bytes());
  EXPECT_LE(disk.bytes, 3500u);

  // An answer larger than the whole bound is not kept, and pushes nothing out.
  cache.store(keyOf("E"), answer(std::string(4000, 'e')));
  EXPECT_FALSE(cache.find(keyOf("E")));
  EXPECT_EQ(cache.entries(), 3u);
}

TEST(ResultCacheTest, AnotherSolverOrLayoutEmptiesTheCacheOnDisk) {
  ServerDir dir;
  ResultCache cache(dir.path() + "results", 1 << 20);
  cache.store(keyOf("A"), answer("1"));
  cache.store(keyOf("B"), answer("2"));
  EXPECT_EQ(onDisk(cache.folder()).files, 2u);
  FileIdentity touched = kSolver;
  touched.mtimeNs += 1;
  // The first look with the new solver frees the old entries' bytes.
  EXPECT_FALSE(cache.find(keyOf("A", touched)));
  EXPECT_EQ(onDisk(cache.folder()).files, 0u);
  EXPECT_EQ(cache.bytes(), 0u);
  // A late store of a solve taken with the old solver is not kept.
  cache.store(keyOf("C"), answer("3"));
  cache.store(keyOf("C", touched), answer("3"));
  EXPECT_EQ(cache.entries(), 1u);
  EXPECT_TRUE(cache.find(keyOf("C", touched)));
}

TEST(ResultCacheTest, DamagedEntryIsAMissAndGoes) {
  ServerDir dir;
  ResultCache cache(dir.path() + "results", 1 << 20);
  const auto key = keyOf("A");
  cache.store(key, answer("1", {std::string("pic")}));
  for (const std::string damage : {"", "ORVWS result cache 1\n1\n1\n9\n1pic", "garbage"}) {
    SCOPED_TRACE(damage);
    cache.store(key, answer("1", {std::string("pic")}));
    test::writeFile(cache.entryFile(key.hex), damage);
    EXPECT_FALSE(cache.find(key));
    EXPECT_FALSE(std::filesystem::exists(cache.entryFile(key.hex)));
    EXPECT_EQ(cache.entries(), 0u);
  }
}

TEST(ResultCacheTest, FolderThatCannotBeMadeCostsOnlyTheCacheAndOneLogLine) {
  ServerDir dir;
  const std::string savedAppPath = exePaths().appPath;
  setAppPathForTesting(dir.path());
  dir.writeBytes("taken", "a file where the folder would go");
  ResultCache cache(dir.path() + "taken/results", 1 << 20);
  for (int i = 0; i < 20; ++i) {
    cache.store(keyOf("A"), answer("1"));
    EXPECT_FALSE(cache.find(keyOf("A")));
  }
  runtimeLog().flush();  // the count of the lines left out
  setAppPathForTesting(savedAppPath);
  const std::string log = readFile(dir.path() + exePaths().appName + ".log");
  std::size_t lines = 0;
  for (std::size_t at = log.find("Result cache: "); at != std::string::npos;
       at = log.find("Result cache: ", at + 1))
    ++lines;
  // Twenty failures within a second: a line and the count of the others, at most.
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, 2u) << log;
  EXPECT_NE(log.find("cannot create the folder \"" + dir.path() + "taken/results/\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("more suppressed"), std::string::npos) << log;
}

// ---------------------------------------------------------------------------------------
// The calculation's files.

TEST(CycleFileNameTest, ServerAndBatchCycleFilesAreKnown) {
  const std::pair<const char*, bool> cases[] = {
      {"PUMP@8001_4711.TXT", true},    {"PUMP@8001_4711.out", true}, {"PUMP@8001_4711.err", true},
      {"PUMPPLOT1@8001_12.GIF", true}, {"PUMP@31337_0", true},       {"a@b@8001_3.TXT", true},
      {"PUMP@8001_.TXT", false},       {"PUMP@_1.TXT", false},       {"PUMP@8001_12x.TXT", false},
      {"PUMP@8001-12.TXT", false},     {"mail@host.TXT", false},     {"PUMP.EQN", false},
  };
  for (const auto& [name, cycle] : cases) EXPECT_EQ(detail::isCycleFileName(name), cycle) << name;
}

// A calculation folder beside the executable (its logs and window settings there), with
// the server's cache folder inside it (as when TMPDIR lies there).
class WatchedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppPathForTesting(dir_.path());
    dir_.writeBytes("CALC.EQN", "g = 9.80665\n");
    dir_.writeBytes("NOTES.TXT", "notes");
    dir_.writeBytes("tables/steel.csv", "k;45\n");
    dir_.writeBytes("DATA/First.OWS", "T1\t1\r\n");
    dir_.writeBytes("IMGS/PLOT.GIF", gifOf(4, 4, 1));
    extra_.writeBytes("material.csv", "rho;7850\n");
  }
  void TearDown() override { setAppPathForTesting(savedAppPath_); }

  const std::string savedAppPath_ = exePaths().appPath;
  ServerDir dir_;
  ServerDir extra_;
};

TEST_F(WatchedFilesTest, FilesTheServerWritesLeaveTheVersionAsItIs) {
  std::filesystem::create_directories(dir_.path() + "tmp/4242");
  WatchedFiles files;
  files.serverFolders = {dir_.path() + "tmp/4242/"};
  ResultCache cache(dir_.path() + "tmp/4242/results", 1 << 20, files);
  const std::optional<std::uint64_t> version = cache.filesVersion(dir_.path());
  ASSERT_TRUE(version.has_value());
  const std::string app = exePaths().appName;
  for (const std::string& written :
       {std::string("DATA/Second.OWS"), std::string("CALC@8001_17.TXT"),
        std::string("CALC@8001_17.out"), std::string("CALC@8001_17.err"),
        std::string("IMGS/PLOT@8001_17.GIF"), app + ".log", app + "-access.log",
        app + "-access.log.1", app + ".iwb", std::string("tmp/4242/page/plot.gif"),
        std::string("tmp/4242/results/x.answer")}) {
    SCOPED_TRACE(written);
    dir_.writeBytes(written, "written by the server");
    EXPECT_EQ(cache.filesVersion(dir_.path()), version);
  }
  dir_.writeBytes("CALC.EQN", "g = 9.90665\n");
  const std::optional<std::uint64_t> changed = cache.filesVersion(dir_.path());
  ASSERT_TRUE(changed.has_value());
  EXPECT_GT(*changed, *version);
  EXPECT_EQ(cache.filesWalks(), 2u) << "one walk at the start, one after the change";
}

TEST_F(WatchedFilesTest, OperatorsPatternsAndExtraFoldersDecideWhatCounts) {
  WatchedFiles files;
  files.watch = {"*.eqn", "tables/*"};
  files.ignore = {"tables/scratch/*"};
  files.extraFolders = {extra_.path()};
  files.serverFolders = {dir_.path() + "tmp/"};
  ResultCache cache(dir_.path() + "tmp/results", 1 << 20, files);
  struct Case {
    const ServerDir& in;
    const char* file;
    bool counts;
  };
  const Case cases[] = {
      {dir_, "NOTES.TXT", false},
      {dir_, "tables/scratch/run.tmp", false},
      {dir_, "CALC.EQN", true},
      {dir_, "tables/steel.csv", true},
      {dir_, "tables/new/copper.csv", true},
      {extra_, "material.csv", true},
      {extra_, "more/lead.csv", true},
  };
  std::optional<std::uint64_t> last = cache.filesVersion(dir_.path());
  ASSERT_TRUE(last.has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    c.in.writeBytes(c.file, "changed");
    const std::optional<std::uint64_t> now = cache.filesVersion(dir_.path());
    ASSERT_TRUE(now.has_value());
    if (c.counts)
      EXPECT_GT(*now, *last);
    else
      EXPECT_EQ(*now, *last);
    last = now;
  }
}

// Many threads store and look up overlapping keys in a cache that holds a few entries
// only: every answer found is the one stored under its key, and the bound holds.
TEST(ResultCacheTest, ManyThreadsAtOnceKeepTheBoundAndTheirAnswers) {
  ServerDir dir;
  const std::uint64_t bound = 5000;
  ResultCache cache(dir.path() + "results", bound);
  constexpr int kThreads = 8;
  constexpr int kRounds = 150;
  std::atomic<int> wrong{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int r = 0; r < kRounds; ++r) {
        // Mostly three hot keys (hits), every third round one of twelve (evictions).
        const int k = r % 3 == 0 ? (r * 7 + t) % 12 : (r + t) % 3;
        const std::string input = "K" + std::to_string(k);
        const std::string result = input + std::string(700 + 40 * k, '.');
        const auto key = keyOf(input);
        if (const auto found = cache.find(key)) {
          if (found->result != result || found->plots.size() != 1 || found->plots[0] != input)
            ++wrong;
        } else {
          cache.store(key, answer(result, {input}));
        }
        if (k == 11 && r % 50 == 0) cache.clear();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(cache.hits(), 0u);
  const OnDisk disk = onDisk(cache.folder());
  EXPECT_LE(disk.bytes, bound);
  EXPECT_EQ(disk.bytes, cache.bytes());  // no temporary left, no entry lost
  EXPECT_EQ(disk.files, cache.entries());
}

// ---------------------------------------------------------------------------------------
// The solve cycle with a cache.

class CachedSolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.writeBytes("IMGS/one.gif", gifOf(4, 4, 1));
    dir_.writeBytes("IMGS/two.gif", gifOf(4, 4, 2));
    for (int v = 1; v <= 3; ++v)
      dir_.writeBytes("plot-1-" + std::to_string(v) + ".gif", gifOf(5, 5, 10 + v));
    // Window 2 is never drawn.
    dir_.writeBytes("answer-from-input", "");
    mainDir_ = writeCalculation(
        dir_, {inputItem("T1", "1"), outputItem("Q", "kW", true, "A4", 0x0000FF),
               plotItem(1, "one.gif", 300, 100), plotItem(2, "two.gif", 400, 100)});
  }

  std::unique_ptr<TORVServerForm> page(ResultCache* cache = nullptr) {
    ServerFormSettings settings{mainDir_, test::kTestPort};
    settings.resultCache = cache != nullptr ? cache : &cache_;
    auto p = TIWAppForm::createForm<TORVServerForm>(std::move(settings));
    p->IWContinueBClick(*p->IWContinueB);
    return p;
  }
  // Solves with T1 as typed.
  static void solve(TORVServerForm& p, const std::string& t1) {
    p.InputList[0].aIWInput->setText(t1);
    p.SolveButtonClick(*p.SolveButton);
  }
  int calls() const {
    const std::string log =
        test::exists(mainDir_ + "calls.log") ? readFile(mainDir_ + "calls.log") : "";
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }
  // What the visitor sees of the page.
  static std::string shown(const TORVServerForm& p) {
    std::string s = p.Status->Text() + "|" + (p.Status->Visible() ? "shown" : "hidden");
    for (const OutputRec& rec : p.OutputList)
      s += "|" + rec.aIWOutput->Text() + "|" + std::to_string(rec.aIWOutput->WebFont().Color());
    for (const PlotInfoRec& plot : p.PlotList)
      s += "|" + test::bytesOf(plot.theImage->Picture()) + "|" +
           std::to_string(plot.theImage->Width());
    return s;
  }

  ServerDir dir_;
  ServerDir cacheDir_;
  std::string mainDir_;
  ResultCache cache_{cacheDir_.path() + "results", 1 << 20, test::testSolverFiles()};
};

TEST_F(CachedSolveTest, SameInputsAreAnsweredWithoutTheSolverExactlyAsItWould) {
  auto first = page();
  solve(*first, "2");
  ASSERT_EQ(calls(), 1);
  ASSERT_EQ(first->OutputList[0].aIWOutput->Text(), "2 ");
  const std::string solved = shown(*first);

  // A fresh page (a new visitor), whose outputs and plots start as built.
  auto second = page();
  solve(*second, "2");
  EXPECT_EQ(calls(), 1);
  EXPECT_EQ(shown(*second), solved);
  EXPECT_EQ(test::bytesOf(second->PlotList[0].theImage->Picture()), gifOf(5, 5, 12));
  // The plot the solver did not draw keeps the picture it had.
  EXPECT_EQ(test::bytesOf(second->PlotList[1].theImage->Picture()), gifOf(4, 4, 2));
  EXPECT_THAT(cycleFilesIn(mainDir_), IsEmpty());
  EXPECT_THAT(cycleFilesIn(mainDir_ + "IMGS"), IsEmpty());

  // Other inputs run the solver; greyed outputs get their colour back from a hit too.
  solve(*second, "3");
  EXPECT_EQ(calls(), 2);
  second->GrayOut();
  solve(*second, "2");
  EXPECT_EQ(calls(), 2);
  EXPECT_EQ(shown(*second), solved);
  EXPECT_EQ(cache_.hits(), 2u);
  EXPECT_EQ(cache_.misses(), 2u);
}

TEST_F(CachedSolveTest, ChangedSolverProgramEmptiesTheCacheAndRunsAgain) {
  auto p = page();
  solve(*p, "1");
  solve(*p, "2");
  ASSERT_EQ(calls(), 2);
  ASSERT_EQ(onDisk(cache_.folder()).files, 2u);
  // The same program, touched: a new modification time.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  const std::string solver = mainDir_ + "CALC.EXE";
  struct stat before {};
  ::stat(solver.c_str(), &before);
  for (int i = 0; i < 1000 && FileIdentity::of(solver).mtimeNs ==
                                  before.st_mtim.tv_sec * 1000000000LL + before.st_mtim.tv_nsec;
       ++i)
    ASSERT_EQ(::utimensat(AT_FDCWD, solver.c_str(), times, 0), 0);
  solve(*p, "1");
  EXPECT_EQ(calls(), 3);
  EXPECT_EQ(p->OutputList[0].aIWOutput->Text(), "1 ");
  EXPECT_EQ(onDisk(cache_.folder()).files, 1u);  // the old two are gone
  // Rewritten with new bytes: again.
  dir_.writeBytes("CALC.EXE", std::string(test::kTestSolver) + "# new\n");
  solve(*p, "1");
  EXPECT_EQ(calls(), 4);
  solve(*p, "1");
  EXPECT_EQ(calls(), 4);
  // A changed layout file too.
  dir_.writeBytes("CALC.DLY", readFile(mainDir_ + "CALC.DLY") + "\r\n");
  solve(*p, "1");
  EXPECT_EQ(calls(), 5);
}

// The solver reads a file beside it: its change (and, without the operator's word, any
// file's change) runs the solver again; the answer of a solve during which a file
// changed is not kept.
TEST_F(CachedSolveTest, ChangedFileBesideTheSolverRunsItAgain) {
  std::filesystem::remove(mainDir_ + "answer-from-input");
  dir_.writeBytes("answer.txt", "7\r\n");
  auto p = page();
  solve(*p, "2");
  solve(*p, "2");
  ASSERT_EQ(calls(), 1);
  ASSERT_EQ(p->OutputList[0].aIWOutput->Text(), "7 ");
  dir_.writeBytes("answer.txt", "8\r\n");  // the same size
  solve(*p, "2");
  EXPECT_EQ(calls(), 2);
  EXPECT_EQ(p->OutputList[0].aIWOutput->Text(), "8 ");
  solve(*p, "2");
  EXPECT_EQ(calls(), 2) << "the new answer is kept";
  EXPECT_EQ(cache_.entries(), 1u) << "the old one is gone";

  // The test solver's call log is left out here; a cache that counts it never answers.
  ResultCache strict(cacheDir_.path() + "strict", 1 << 20);
  auto q = page(&strict);
  solve(*q, "2");
  solve(*q, "2");
  EXPECT_EQ(calls(), 4);
  EXPECT_EQ(strict.hits(), 0u);
  EXPECT_EQ(strict.entries(), 0u) << "its own call log changed while it ran";
}

TEST_F(CachedSolveTest, BoundHoldsOverSolvesOfDistinctInputs) {
  // The size of one answer (a result line and one picture; all alike here).
  solve(*page(), "1");
  const std::uint64_t entry = cache_.bytes();
  ASSERT_GT(entry, 0u);
  const std::uint64_t bound = 2 * entry + entry / 2;
  ResultCache small(cacheDir_.path() + "small", bound, test::testSolverFiles());
  auto p = page(&small);
  for (const char* t1 : {"1", "2", "3"}) solve(*p, t1);
  EXPECT_EQ(calls(), 4);
  EXPECT_EQ(small.entries(), 2u);
  EXPECT_LE(onDisk(small.folder()).bytes, bound);
  solve(*p, "3");  // kept
  EXPECT_EQ(calls(), 4);
  solve(*p, "1");  // the least recently used went
  EXPECT_EQ(calls(), 5);
  EXPECT_EQ(p->OutputList[0].aIWOutput->Text(), "1 ");
  solve(*p, "2");  // pushed out by "1"
  EXPECT_EQ(calls(), 6);
  solve(*p, "1");
  EXPECT_EQ(calls(), 6);
  EXPECT_LE(onDisk(small.folder()).bytes, bound);
}

TEST_F(CachedSolveTest, FailedSolvesAreNotKept) {
  struct Case {
    const char* name;
    const char* file;  // what makes the test solver fail
    std::string status;
  };
  const Case cases[] = {
      {"error file", "error.txt", "Error: no convergence"},
      {"no answer", "", "Error: An output file from the ORV distributable program was not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(mainDir_ + "answer-from-input");
    if (*c.file != '\0') dir_.writeBytes(c.file, "no convergence\r\n");
    auto p = page();
    const int before = calls();
    solve(*p, "2");
    EXPECT_EQ(p->Status->Text(), c.status);
    solve(*p, "2");
    EXPECT_EQ(calls(), before + 2);
    EXPECT_EQ(cache_.entries(), 0u);
    if (*c.file != '\0') std::filesystem::remove(mainDir_ + c.file);
  }
  // Beyond the time limit.
  dir_.writeBytes("answer-from-input", "");
  dir_.writeBytes("hang", "");
  ServerFormSettings settings{mainDir_, test::kTestPort, 200ms};
  settings.resultCache = &cache_;
  auto p = TIWAppForm::createForm<TORVServerForm>(std::move(settings));
  p->IWContinueBClick(*p->IWContinueB);
  solve(*p, "2");
  EXPECT_EQ(p->Status->Text(), "Error: The program did not finish within 0.2 seconds.");
  EXPECT_EQ(cache_.entries(), 0u);
}

TEST_F(CachedSolveTest, RejectedInputNeverReachesTheCache) {
  auto p = page();
  solve(*p, "abc");
  EXPECT_EQ(p->Status->Text(), "Illegal input for T1 = abc");
  EXPECT_EQ(cache_.hits() + cache_.misses(), 0u);
  EXPECT_EQ(calls(), 0);
}

TEST_F(CachedSolveTest, WithoutACacheEverySolveRunsTheSolver) {
  auto p = TIWAppForm::createForm<TORVServerForm>(ServerFormSettings{mainDir_, test::kTestPort});
  p->IWContinueBClick(*p->IWContinueB);
  EXPECT_EQ(p->SolveResultCache(), nullptr);  // no controller here
  solve(*p, "2");
  solve(*p, "2");
  EXPECT_EQ(calls(), 2);
}

}  // namespace
}  // namespace orv
