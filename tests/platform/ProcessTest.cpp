/*
 * Tests the process-running layer, which splits a command text into words, finds the program in
 * the working directory before PATH, starts it with /dev/null as its standard streams and none of
 * our descriptors, and waits for it with an optional time limit. Results come back as a
 * ProcessResult whose outcome is Finished, StartFailed, TimedOut or Stopped. Fifo and
 * noChildrenLeft let the tests see that a program and everything it started are really gone,
 * without sleeping for a guessed time. Further tests cover detached starts, running Windows
 * programs through wine, shellOpen and the ChildProcess owner. stopAllChildProcesses stays in
 * force until allowChildProcesses is called, so the stop test must call it again.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "tests/platform/TempDir.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// A named pipe the test reads while a started program writes into it: the reader sees
// the data as it comes and end-of-file once every writer (the program and anything it
// started) is gone. No timing guesses.
class Fifo {
 public:
  explicit Fifo(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Opening the read end with O_NONBLOCK returns at once even though no writer exists yet, so
    // the constructor does not block; the started program opens the path for writing later.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("open fifo failed");
  }
  ~Fifo() { ::close(fd_); }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  const std::string& path() const { return path_; }

  // Reads until `want` has arrived (or, with an empty `want`, until end-of-file).
  // Gives up after `limit` so a broken start fails the test instead of hanging it.
  std::string readUntil(const std::string& want, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // An empty `want` never matches here, so the loop only ends on end-of-file, a read error or
      // the deadline.
      if (!want.empty() && got_.find(want) != std::string::npos) return got_;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Once the deadline has passed, the method sets timedOut_ and returns whatever has arrived,
      // so a test can tell a slow end from a real end-of-file.
      if (left.count() <= 0) {
        timedOut_ = true;
        return got_;
      }
      pollfd p{fd_, POLLIN, 0};
      // A return of 0 (timeout) or -1 (for example EINTR) loops back, and the deadline check above
      // then ends the wait.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        got_.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0) {
        // Only a zero-byte read together with POLLHUP counts as end-of-file; any other zero read
        // goes back to polling.
        if (p.revents & POLLHUP) {
          eof_ = true;
          return got_;
        }
      } else if (errno != EAGAIN && errno != EINTR) {
        return got_;
      }
    }
  }
  bool eof() const { return eof_; }
  bool timedOut() const { return timedOut_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::string got_;
  bool eof_ = false;
  bool timedOut_ = false;
};

// No child of this process is left, running or as a zombie.
bool noChildrenLeft() {
  int status = 0;
  // waitpid(-1, WNOHANG) fails with ECHILD only when there are no children at all; a running child
  // makes it return 0 and a zombie makes it return that child's pid, and both give false.
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Puts a directory in front of PATH for one test.
class PathPrefix {
 public:
  // Remembers whether PATH was set, so the destructor can restore the old value or remove PATH
  // again.
  explicit PathPrefix(const std::string& dir) {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("PATH", (dir + ":" + old_).c_str(), 1);
  }
  ~PathPrefix() {
    if (had_) {
      ::setenv("PATH", old_.c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(ProcessTest, SplitsCommandTextAtBlanksKeepingQuotedWordsTogether) {
  struct Case {
    const char* command;
    std::vector<std::string> words;
  };
  // The cases fix the rules: blanks and tabs separate words, double quotes join blanks into one
  // word and are dropped even in the middle of a word, an empty pair gives an empty word, an
  // unclosed quote runs to the end, and single quotes are ordinary characters.
  const std::vector<Case> cases = {
      {"", {}},
      {"   \t ", {}},
      {"solver", {"solver"}},
      {"  solver  ", {"solver"}},
      {"calc.EXE /DIAGRAMINPUT=/srv/calc/pump@8001_4711.TXT",
       {"calc.EXE", "/DIAGRAMINPUT=/srv/calc/pump@8001_4711.TXT"}},
      {"a  b\tc", {"a", "b", "c"}},
      {"\"my dir/prog\" \"x y\" z", {"my dir/prog", "x y", "z"}},
      {"xdg-open \"http://localhost:8001/\"", {"xdg-open", "http://localhost:8001/"}},
      {"pre\"fix mid\"post", {"prefix midpost"}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"unterminated quote  stays", {"unterminated quote  stays"}},
      {"it's", {"it's"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(splitCommandLine(c.command), c.words);
  }
}

TEST(ProcessTest, ProgramThatEndsAtOnceIsFinished) {
  // An absolute program path needs no working directory, so an empty one is accepted.
  const ProcessResult r = runProcessAndWait("/bin/true", "");
  EXPECT_EQ(r.outcome, ProcessOutcome::Finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(noChildrenLeft());
}

TEST(ProcessTest, ReportsExitCodesAndSignals) {
  test::TempDir dir;
  dir.write("seven.sh", "#!/bin/sh\nexit 7\n", true);
  dir.write("term.sh", "#!/bin/sh\nkill -TERM $$\n", true);

  // "false" is not in the temporary directory, so it is found through PATH; it exits with code 1.
  ProcessResult r = runProcessAndWait("false", dir.path());  // found on PATH
  EXPECT_EQ(r.outcome, ProcessOutcome::Finished);
  EXPECT_EQ(r.exitCode, 1);

  r = runProcessAndWait("seven.sh", dir.path());
  EXPECT_EQ(r.outcome, ProcessOutcome::Finished);
  EXPECT_EQ(r.exitCode, 7);

  // A program killed by a signal still counts as Finished; signal holds the number and exitCode
  // uses the shell convention 128 + signal, for example 128 + 15 = 143 for SIGTERM.
  r = runProcessAndWait("term.sh", dir.path());
  EXPECT_EQ(r.outcome, ProcessOutcome::Finished);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(r.exitCode, 128 + SIGTERM);
  EXPECT_TRUE(noChildrenLeft());
}

TEST(ProcessTest, SleepingProgramIsWaitedFor) {
  test::TempDir dir;
  dir.write("slow.sh", "#!/bin/sh\nsleep 0.3\necho done > done.txt\n", true);
  const ProcessResult r = runProcessAndWait("slow.sh", dir.path());
  EXPECT_EQ(r.outcome, ProcessOutcome::Finished);
  // done.txt exists only if the wait lasted through the whole 0.3 s sleep.
  EXPECT_EQ(dir.read("done.txt"), "done\n");  // it ran to its end before we returned
}

TEST(ProcessTest, ProgramsThatCannotStartReportStartFailed) {
  test::TempDir dir;
  dir.write("plain.txt", "not a program\n", false);
  dir.write("noshebang", "echo hi\n", true);
  dir.write("sub/prog.sh", "#!/bin/sh\n", true);
  std::filesystem::create_directories(dir.file("adir"));
  // Every case must report StartFailed rather than an exit code: a missing program, an empty or
  // blank command, an empty program word, a file without execute permission, an executable with no
  // format the kernel runs, a directory, or a missing working directory.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing.EXE", dir.path()},
      {"missing.EXE /DIAGRAMINPUT=x.TXT", dir.path()},
      {"", dir.path()},
      {"   ", dir.path()},
      {"\"\" arg", dir.path()},
      {"plain.txt", dir.path()},  // not executable
      {"noshebang", dir.path()},  // executable bit, but no format the kernel runs
      {"adir", dir.path()},       // a directory
      {"./missing", dir.path()},
      {"sub/prog.sh", dir.file("no-such-dir")},  // working directory missing
      {"/bin/true", dir.file("no-such-dir")},
  };
  for (const auto& [command, wd] : cases) {
    SCOPED_TRACE(command + " in " + wd);
    const ProcessResult r = runProcessAndWait(command, wd);
    EXPECT_EQ(r.outcome, ProcessOutcome::StartFailed);
  }
  EXPECT_TRUE(noChildrenLeft());
}

TEST(ProcessTest, ChildRunsInTheNamedWorkingDirectory) {
  test::TempDir dir;
  dir.write("where.sh", "#!/bin/sh\npwd > where.txt\n", true);
  // Makes sure the pwd output cannot match just because the test already runs in that directory.
  ASSERT_NE(std::filesystem::current_path().string(), dir.path());
  const ProcessResult r = runProcessAndWait("where.sh", dir.path());
  ASSERT_EQ(r.outcome, ProcessOutcome::Finished);
  EXPECT_EQ(dir.read("where.txt"), dir.path() + "\n");
}

TEST(ProcessTest, WorkingDirectoryIsSearchedBeforePath) {
  test::TempDir dir;
  // A program called like a system one: the working directory's copy wins.
  dir.write("true", "#!/bin/sh\necho mine > marker.txt\n", true);
  const ProcessResult r = runProcessAndWait("true", dir.path());
  ASSERT_EQ(r.outcome, ProcessOutcome::Finished);
  EXPECT_EQ(dir.read("marker.txt"), "mine\n");
  // findProgram returns the full path of the working directory's copy; when the directory has no
  // such file it falls back to PATH, so "sh" resolves the same with or without the directory.
  EXPECT_EQ(findProgram("true", dir.path()), dir.file("true"));
  EXPECT_EQ(findProgram("sh", dir.path()), findProgram("sh", ""));
  EXPECT_FALSE(findProgram("sh", "").empty());
}

TEST(ProcessTest, QuotedWordsAndBlanksReachTheProgramIntact) {
  test::TempDir dir;
  dir.write("my dir/args.sh",
            "#!/bin/sh\n{ echo $#; for a in \"$@\"; do echo \"[$a]\"; done; } > args.txt\n", true);
  // The program word is relative: it is found from the working directory.
  const ProcessResult r =
      runProcessAndWait("  \"my dir/args.sh\" \"a  b\" c \"\" 'd'  ", dir.path());
  ASSERT_EQ(r.outcome, ProcessOutcome::Finished);
  EXPECT_EQ(dir.read("args.txt"), "4\n[a  b]\n[c]\n[]\n['d']\n");
}

TEST(ProcessTest, ChildGetsDevNullAndNoDescriptorOfOurs) {
  test::TempDir dir;
  // Opened without close-on-exec on purpose: even a careless descriptor stays here.
  const int file = ::open(dir.write("canary.txt", "x").c_str(), O_RDONLY);
  // The socket and the pipe are also made without close-on-exec, so only the start code can keep
  // them out of the child.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_GE(file, 0);
  ASSERT_GE(sock, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(sock, &st), 0);
  // In /proc/<pid>/fd a socket shows as "socket:[inode]", so this name identifies this one socket
  // in the child's list.
  const std::string sockName = "socket:[" + std::to_string(st.st_ino) + "]";

  // The script writes one "number target" line for each descriptor its shell has open.
  dir.write("fds.sh",
            "#!/bin/sh\n"
            "r=''\n"
            "for f in /proc/$$/fd/*; do r=\"$r${f##*/} $(readlink \"$f\")\n\"; done\n"
            "printf '%s' \"$r\" > fds.txt\n",
            true);
  // The descriptors are closed only after the run, so they were open while the child was being
  // started.
  const ProcessResult r = runProcessAndWait("fds.sh", dir.path());
  ::close(file);
  ::close(sock);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  ASSERT_EQ(r.outcome, ProcessOutcome::Finished);

  std::map<int, std::string> fds;
  std::istringstream in(dir.read("fds.txt"));
  int fd;
  std::string target;
  while (in >> fd >> target) fds[fd] = target;
  EXPECT_EQ(fds[0], "/dev/null");
  EXPECT_EQ(fds[1], "/dev/null");
  EXPECT_EQ(fds[2], "/dev/null");
  for (const auto& [n, t] : fds) {
    SCOPED_TRACE(std::to_string(n) + " -> " + t);
    EXPECT_EQ(t.find("canary.txt"), std::string::npos);
    EXPECT_NE(t, sockName);
    // The pipe has no path to match, so its descriptor numbers themselves must be absent from the
    // child.
    EXPECT_FALSE(n == pipeFds[0] || n == pipeFds[1]) << "our pipe's number is open in the child";
  }
}

// The background grandchild keeps the fifo open while it lives, so end-of-file proves the 2000 ms
// limit killed the whole group and not only the script.
TEST(ProcessTest, TimeLimitKillsTheChildAndEverythingItStarted) {
  test::TempDir dir;
  Fifo fifo(dir.file("alive"));
  // The grandchild holds the pipe open for as long as it lives.
  dir.write("stubborn.sh",
            "#!/bin/sh\n"
            "( echo ready; exec sleep 300 ) > alive &\n"
            "exec sleep 300\n",
            true);
  // The run goes on another thread because runProcessAndWait blocks until the child ends, and this
  // thread must read the fifo meanwhile.
  auto run = std::async(std::launch::async,
                        [&] { return runProcessAndWait("stubborn.sh", dir.path(), 2000ms); });
  EXPECT_NE(fifo.readUntil("ready\n").find("ready"), std::string::npos);
  // The default 20 s limit bounds the wait for end-of-file.
  fifo.readUntil("");  // end-of-file: the grandchild is gone
  EXPECT_TRUE(fifo.eof());
  EXPECT_FALSE(fifo.timedOut());
  const ProcessResult r = run.get();
  EXPECT_EQ(r.outcome, ProcessOutcome::TimedOut);
  EXPECT_TRUE(noChildrenLeft());
}

TEST(ProcessTest, ProgramThatEndsLeavesNothingOfItsGroupBehind) {
  // What a program started and left running goes with it: one that ends on SIGTERM,
  // one that ignores it and needs SIGKILL.
  for (const char* leftBehind : {"exec sleep 300", "trap '' TERM; exec sleep 300"}) {
    SCOPED_TRACE(leftBehind);
    test::TempDir dir;
    Fifo fifo(dir.file("alive"));
    // "read line < alive.ready" blocks the script until the test writes, so it exits only after
    // its background child has said ready.
    dir.write("leaves.sh",
              std::string("#!/bin/sh\n( echo ready; ") + leftBehind +
                  " ) > alive &\n"
                  "read line < alive.ready\n"
                  "exit 3\n",
              true);
    // The program ends only once its child runs (it waits for the test's word).
    ASSERT_EQ(::mkfifo(dir.file("alive.ready").c_str(), 0600), 0);
    auto run =
        std::async(std::launch::async, [&] { return runProcessAndWait("leaves.sh", dir.path()); });
    EXPECT_NE(fifo.readUntil("ready\n").find("ready"), std::string::npos);
    {
      // Opening the fifo for writing blocks until the script opens it for reading; leaving the
      // scope closes it and delivers the line.
      std::ofstream go(dir.file("alive.ready"));
      go << "go\n";
    }
    const ProcessResult r = run.get();
    EXPECT_EQ(r.outcome, ProcessOutcome::Finished);
    EXPECT_EQ(r.exitCode, 3);
    // End-of-file shows that ending the program took its group with it, including the variant that
    // ignores SIGTERM and must be killed with SIGKILL.
    fifo.readUntil("", 5s);  // end-of-file: the child left behind is gone
    EXPECT_TRUE(fifo.eof());
    EXPECT_FALSE(fifo.timedOut());
    EXPECT_TRUE(noChildrenLeft());
  }
}

TEST(ProcessTest, ServerStopEndsEveryRunningChildWithItsGroupAndEveryLaterOne) {
  test::TempDir dir;
  Fifo fifo(dir.file("alive"));
  dir.write("stubborn.sh",
            "#!/bin/sh\n"
            "( echo ready; exec sleep 300 ) > alive &\n"
            "exec sleep 300\n",
            true);
  // No time limit: only the stop ends it.
  auto run = std::async(std::launch::async,
                        [&] { return runProcessAndWait("stubborn.sh", dir.path()); });
  EXPECT_NE(fifo.readUntil("ready\n").find("ready"), std::string::npos);
  // The starting thread counts the child right after the spawn returns, which may be
  // after the script's first line has run: awaited, bounded.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Polls every 1 ms for at most 10 s until the running thread has counted its child.
  while (runningChildProcesses() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(runningChildProcesses(), 1u);

  // The stop returns 1, the count of the one running child it ended.
  EXPECT_EQ(stopAllChildProcesses(), 1u);
  EXPECT_EQ(run.get().outcome, ProcessOutcome::Stopped);
  fifo.readUntil("");  // end-of-file: the grandchild is gone too
  EXPECT_TRUE(fifo.eof());
  EXPECT_FALSE(fifo.timedOut());
  // While the server stops, a child started is ended at once.
  EXPECT_EQ(runProcessAndWait("stubborn.sh", dir.path()).outcome, ProcessOutcome::Stopped);
  // The run that was stopped at once is not left counted as running.
  EXPECT_EQ(runningChildProcesses(), 0u);

  // allowChildProcesses lifts the stop; without it the /bin/true run below would also end as
  // Stopped.
  allowChildProcesses();
  EXPECT_EQ(runProcessAndWait("/bin/true", "").outcome, ProcessOutcome::Finished);
  EXPECT_TRUE(noChildrenLeft());
}

TEST(ProcessTest, ProgramEndingWithinTheLimitIsFinished) {
  const ProcessResult r = runProcessAndWait("/bin/true", "", 10000ms);
  EXPECT_EQ(r.outcome, ProcessOutcome::Finished);
  EXPECT_EQ(r.exitCode, 0);
}

TEST(ProcessTest, ManyThreadsRunTheirOwnProgramsAtOnce) {
  test::TempDir dir;
  dir.write("echo.sh", "#!/bin/sh\necho \"$1\" > \"out-$1.txt\"\n", true);
  std::vector<std::future<ProcessResult>> runs;
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop variable changes before the threads read it.
    runs.push_back(std::async(std::launch::async, [&, i] {
      return runProcessAndWait("echo.sh " + std::to_string(i), dir.path());
    }));
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(runs[i].get().outcome, ProcessOutcome::Finished);
    // Each thread's output file holds only its own number, so concurrent runs do not mix their
    // arguments or results.
    EXPECT_EQ(dir.read("out-" + std::to_string(i) + ".txt"), std::to_string(i) + "\n");
  }
  EXPECT_TRUE(noChildrenLeft());
}

TEST(ProcessTest, WindowsProgramGoesThroughWineWhenWineIsOnPath) {
  test::TempDir dir;
  // Copied from Windows: "MZ" header and no execute permission.
  dir.write("calc.EXE", std::string("MZ\x90\0\3\0\0\0", 8), false);
  dir.write("bin/wine",
            "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > wine-args.txt\n", true);
  PathPrefix path(dir.file("bin"));
  const ProcessResult r = runProcessAndWait("calc.EXE /DIAGRAMINPUT=in.TXT", dir.path());
  ASSERT_EQ(r.outcome, ProcessOutcome::Finished);
  EXPECT_EQ(dir.read("wine-args.txt"),
            dir.path() + "\n" + dir.file("calc.EXE") + "\n/DIAGRAMINPUT=in.TXT\n");
}

TEST(ProcessTest, WindowsProgramWithoutWineCannotStart) {
  // When wine is on PATH the program would start, so the test has nothing to check.
  if (!findProgram("wine", "").empty()) GTEST_SKIP() << "wine is installed here";
  test::TempDir dir;
  dir.write("calc.EXE", std::string("MZ\x90\0\3\0\0\0", 8), true);
  // An executable file the kernel cannot run is not reported as found when wine is missing.
  EXPECT_EQ(findProgram("calc.EXE", dir.path()), "");
  EXPECT_EQ(runProcessAndWait("calc.EXE", dir.path()).outcome, ProcessOutcome::StartFailed);
}

TEST(ProcessTest, DetachedProgramRunsWithoutLeavingAZombie) {
  test::TempDir dir;
  Fifo fifo(dir.file("report"));
  dir.write("bg.sh", "#!/bin/sh\n{ pwd; echo \"$1\"; } > report\n", true);
  // A true result only means the start succeeded; the fifo shows that the argument reached the
  // script as one word and that it ran in the working directory.
  ASSERT_TRUE(startProcessDetached("bg.sh \"hello there\"", dir.path()));
  const std::string got = fifo.readUntil("");
  EXPECT_TRUE(fifo.eof());
  EXPECT_EQ(got, dir.path() + "\nhello there\n");
  // The detached program is not left as a child of ours to reap.
  EXPECT_TRUE(noChildrenLeft());
}

TEST(ProcessTest, DetachedStartReportsFailures) {
  test::TempDir dir;
  dir.write("prog.sh", "#!/bin/sh\n", true);
  dir.write("noshebang", "echo hi\n", true);
  EXPECT_FALSE(startProcessDetached("missing-program", dir.path()));
  EXPECT_FALSE(startProcessDetached("", dir.path()));
  // Even a failed exec in the grandchild is reported back as false.
  EXPECT_FALSE(startProcessDetached("noshebang", dir.path()));  // exec fails in the grandchild
  EXPECT_FALSE(startProcessDetached("/bin/true", dir.file("no-such-dir")));
  EXPECT_TRUE(noChildrenLeft());
}

TEST(ProcessTest, DetachedStartFromWordsKeepsEachWordWhole) {
  test::TempDir dir;
  Fifo fifo(dir.file("report"));
  dir.write("bg.sh", "#!/bin/sh\necho \"$#:$1\" > report\n", true);
  // startProgramDetached uses the given words as they are, with no splitting or quote handling,
  // and returns 0 on success or an errno value; "1:" shows the quoted text with ? and & arrived as
  // one argument.
  ASSERT_EQ(startProgramDetached({"bg.sh", "a \"b\" c?d=1&e"}, dir.path()), 0);
  EXPECT_EQ(fifo.readUntil(""), "1:a \"b\" c?d=1&e\n");
  dir.write("noshebang", "echo hi\n", true);
  const struct {
    std::vector<std::string> words;
    int error;
  } failures[] = {
      {{"missing-program", "x"}, ENOENT},
      {{}, ENOENT},
      {{"noshebang"}, ENOEXEC},  // the exec's own error, from the grandchild
  };
  // An empty word list gives ENOENT, the same as a missing program.
  for (const auto& f : failures) EXPECT_EQ(startProgramDetached(f.words, dir.path()), f.error);
  EXPECT_TRUE(noChildrenLeft());
}

TEST(ProcessTest, ShellOpenHandsOnlyExistingFilesToTheHandler) {
  test::TempDir dir;
  Fifo fifo(dir.file("opened"));
  dir.write("bin/xdg-open", "#!/bin/sh\necho \"$@\" > " + fifo.path() + "\n", true);
  dir.write("help.htm", "<html></html>");
  PathPrefix path(dir.file("bin"));

  // shellOpen takes only the path of an existing regular file: an empty text, a missing file, a
  // directory and a command line naming a file are all refused.
  EXPECT_FALSE(shellOpen(""));
  EXPECT_FALSE(shellOpen(dir.file("missing.htm")));
  EXPECT_FALSE(shellOpen(dir.path()));  // a directory is no file
  EXPECT_FALSE(shellOpen("calc.EXE /DIAGRAMINPUT=" + dir.file("help.htm")));

  ASSERT_TRUE(shellOpen(dir.file("help.htm")));
  // The fake xdg-open writes its arguments into the fifo, so the text read is exactly what
  // shellOpen passed.
  EXPECT_EQ(fifo.readUntil(""), dir.file("help.htm") + "\n");
  EXPECT_TRUE(noChildrenLeft());
}

TEST(ChildProcessTest, OwnerKillsAndReapsARunningChildWhenDestroyed) {
  test::TempDir dir;
  Fifo fifo(dir.file("alive"));
  dir.write("hold.sh", "#!/bin/sh\n( echo up; exec sleep 300 ) > alive &\nexec sleep 300\n", true);
  int error = -1;
  {
    // start takes the program path, the full argument list including argv[0], the working
    // directory, and an out-parameter that gets the errno value, which is 0 on success.
    auto child = ChildProcess::start("/bin/sh", {"sh", "hold.sh"}, dir.path(), error);
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(child->running());
    // The child leads a new process group, and that is what lets its owner signal the background
    // grandchild too.
    EXPECT_EQ(::getpgid(child->pid()), child->pid());  // leads its own group
    EXPECT_NE(fifo.readUntil("up\n").find("up"), std::string::npos);
    // tryWait has no value while the child is still running.
    EXPECT_FALSE(child->tryWait().has_value());
  }
  // End-of-file after the scope ends shows the destructor killed the whole group, and
  // noChildrenLeft shows it also reaped the child.
  fifo.readUntil("");
  EXPECT_TRUE(fifo.eof());
  EXPECT_TRUE(noChildrenLeft());
}

TEST(ChildProcessTest, StartReportsTheErrno) {
  int error = 0;
  // A missing program gives no ChildProcess and sets error to ENOENT.
  auto child = ChildProcess::start("/no/such/program", {"x"}, "", error);
  EXPECT_FALSE(child.has_value());
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace orv
