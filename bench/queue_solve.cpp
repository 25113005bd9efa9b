// The solver's turns under load: 64 visitors on loopback solving the demo at once,
// against two staged demo servers side by side in one run, one with the default turns
// ("[SOLVER] MaxConcurrent" unset: one per core) and one with 64 turns (every visitor's
// solver at once, as without a queue). The load goes to one server at a time, in
// interleaved rounds (A B B A A B ...), so that drift of a shared machine hits both.
//
//   build/bin/bench_solver_queue                  60 s per server, 6 rounds
//   build/bin/bench_solver_queue --seconds 20     a shorter run
//   options: --visitors N (64), --seconds S (60, per server), --rounds R (6)
//
// Measured per server: solves per second; p50 and p99 of the whole Solve round trip
// (the Solve post until its page has come back, plus loading that page's pictures, as
// a browser does); CPU time per solve (the server's and its reaped solvers', from
// /proc). The closing lines give the ratios and say which wins. Exit status 1 when a
// request failed.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchOptions.h"
#include "bench/StagedDemo.h"
#include "tests/framework/server/HttpTestClient.h"

namespace {

using Clock = std::chrono::steady_clock;

// A visitor of the demo: its own session, the calculator shown; solve() presses Solve
// and loads the new page's pictures as a browser does (false when any request failed).
class DemoVisitor {
 public:
  explicit DemoVisitor(int port) : browser_(port) {}

  bool open() {
    if (browser_.startSession().code != 200 || browser_.cookies.empty()) return false;
    const std::string cookie = browser_.cookies.begin()->second;
    form_ = "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_ActionParam=&IW_SessionID_=" +
            cookie.substr(0, cookie.find('_'));
    return press("IWCONTINUEB");
  }
  bool solve() { return press("SOLVEBUTTON"); }

 private:
  bool press(const std::string& action) {
    const auto reply = browser_.post(
        "/$/", form_ + "&IW_Action=" + action + "&IW_TrackID_=" + std::to_string(track_++));
    bool ok = reply.code == 200;
    for (const std::string& src : orv::test::imageSources(reply.body))
      ok = browser_.get(src).code == 200 && ok;
    return ok;
  }

  orv::test::TestBrowser browser_;
  std::string form_;
  int track_ = 2;
};

struct Options {
  int visitors = 64;
  int seconds = 60;
  int rounds = 6;
};

// utime + stime + cutime + cstime of a process (its reaped children, the solvers,
// included), in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  // Fields after the name: state is the 1st; utime, stime, cutime, cstime the 12th-15th.
  for (int i = 1; i <= 15 && rest >> field; ++i)
    if (i >= 12) ticks += std::atof(field.c_str());
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Result {
  std::string name;
  std::unique_ptr<orv::bench::StagedDemo> server;
  std::vector<std::unique_ptr<DemoVisitor>> visitors;
  std::vector<double> roundTripsMs;
  long solves = 0;
  long failures = 0;
  double loadSeconds = 0;
  double cpu = 0;

  double perSecond() const { return loadSeconds > 0 ? solves / loadSeconds : 0; }
  double percentile(double p) {
    if (roundTripsMs.empty()) return 0;
    std::sort(roundTripsMs.begin(), roundTripsMs.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(roundTripsMs.size() - 1));
    return roundTripsMs[at];
  }
};

// One round: every visitor of `r` solves in a loop for `seconds`.
void round(Result& r, int seconds) {
  std::mutex mutex;  // guards r's lists and counts while the visitors run
  const double cpuBefore = cpuSeconds(r.server->pid());
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (auto& v : r.visitors) {
    threads.emplace_back([&, visitor = v.get()] {
      std::vector<double> mine;
      long solves = 0, failures = 0;
      while (Clock::now() < end) {
        const auto sent = Clock::now();
        if (visitor->solve()) {
          ++solves;
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        } else {
          ++failures;
        }
      }
      std::lock_guard hold(mutex);
      r.roundTripsMs.insert(r.roundTripsMs.end(), mine.begin(), mine.end());
      r.solves += solves;
      r.failures += failures;
    });
  }
  for (auto& t : threads) t.join();
  r.loadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  r.cpu += cpuSeconds(r.server->pid()) - cpuBefore;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  orv::bench::readIntOptions(
      argc, argv,
      {{"--visitors", &o.visitors}, {"--seconds", &o.seconds}, {"--rounds", &o.rounds}});
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

  Result results[2];
  results[0].name = "turns=" + std::to_string(cores) + " (default)";
  results[1].name = "turns=64";
  // The cache stays off: every Solve runs the solver, which is what is measured.
  const std::string ini = "[CACHE]\r\nEnabled=0\r\n";
  results[0].server = std::make_unique<orv::bench::StagedDemo>(ini);
  results[1].server =
      std::make_unique<orv::bench::StagedDemo>(ini + "[SOLVER]\r\nMaxConcurrent=64\r\n");
  if (!results[0].server->up() || !results[1].server->up()) {
    std::fprintf(stderr, "bench_solver_queue: a server did not answer\n");
    return 1;
  }
  for (Result& r : results) {
    for (int i = 0; i < o.visitors; ++i) {
      auto v = std::make_unique<DemoVisitor>(r.server->port());
      if (!v->open()) ++r.failures;
      r.visitors.push_back(std::move(v));
    }
  }

  std::printf(
      "bench_solver_queue: %d visitors, %d s per server in %d interleaved rounds, %u cores\n",
      o.visitors, o.seconds, o.rounds, cores);
  const int perRound = std::max(1, o.seconds / o.rounds);
  for (int i = 0; i < o.rounds; ++i) {
    // A B, B A, A B ...: each server goes first half of the time.
    const int first = (i % 2 == 0) ? 0 : 1;
    for (int k : {first, 1 - first}) {
      const long before = results[k].solves;
      round(results[k], perRound);
      std::printf("  round %d %-20s %6ld solves\n", i + 1, results[k].name.c_str(),
                  results[k].solves - before);
      std::fflush(stdout);
    }
  }

  std::printf("\n%-20s %10s %10s %10s %14s %9s\n", "server", "solves/s", "p50_ms", "p99_ms",
              "cpu_ms/solve", "failures");
  for (Result& r : results) {
    std::printf("%-20s %10.1f %10.1f %10.1f %14.2f %9ld\n", r.name.c_str(), r.perSecond(),
                r.percentile(0.50), r.percentile(0.99),
                r.solves > 0 ? 1000.0 * r.cpu / static_cast<double>(r.solves) : 0.0, r.failures);
  }
  Result& queued = results[0];
  Result& open = results[1];
  const double rate = open.perSecond() > 0 ? queued.perSecond() / open.perSecond() : 0;
  const double p50 =
      queued.percentile(0.50) > 0 ? open.percentile(0.50) / queued.percentile(0.50) : 0;
  const double p99 =
      queued.percentile(0.99) > 0 ? open.percentile(0.99) / queued.percentile(0.99) : 0;
  std::printf(
      "\n%s against %s: %.2fx the solves per second, p50 %.2fx and p99 %.2fx shorter "
      "(ratios above 1 favour %s)\n",
      queued.name.c_str(), open.name.c_str(), rate, p50, p99, queued.name.c_str());
  std::printf("winner on throughput: %s\n", rate >= 1 ? queued.name.c_str() : open.name.c_str());

  const bool clean = queued.server->stop() && open.server->stop();
  return queued.failures == 0 && open.failures == 0 && clean ? 0 : 1;
}
