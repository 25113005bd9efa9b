// What the result cache's check of the calculation's files costs on the Solve path,
// against the Solve it guards: the demo staged into a folder of its own (the folder is
// also the program's folder, so its log files lie there as they do beside a server),
// and in interleaved rounds
//
//   solve, no cache      the Solve button's handler of the demo without a result cache
//                        (the real solver program runs), the reference
//   check, notification  the check as every Solve after the first makes it: the change
//                        notification read, nothing queued
//   check, log line      the same after a line was appended to the access log (one
//                        event to read and leave out, as after every request)
//   check, walk          the check of a server told to walk the folders at every Solve
//                        ([CACHE] ScanEverySolve=1, or where the notification fails)
//   first check          the first check of a new cache: the walk that sets the watches
//
//   build/bin/bench_cache_check               20 rounds
//   build/bin/bench_cache_check --rounds 50
//
// Output: the median of each in microseconds and its ratio to the Solve without cache.
// Exit status 1 when a Solve failed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ResultCache.h"
#include "app/WDiagramU.h"
#include "bench/BenchOptions.h"
#include "bench/DemoFolder.h"
#include "platform/ExePaths.h"

using Clock = std::chrono::steady_clock;

namespace {

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The mean time of `count` calls of `check`, in microseconds (each call timed alone,
// so what `before` does is left out).
template <typename Before, typename Check>
double timed(int count, Before before, Check check) {
  double total = 0;
  for (int i = 0; i < count; ++i) {
    before();
    const auto start = Clock::now();
    check();
    total += micros(Clock::now() - start);
  }
  return total / count;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  orv::bench::readIntOptions(argc, argv, {{"--rounds", &rounds}});

  const orv::bench::DemoFolder demo("orv-bench-cache-check");
  orv::setAppPathForTesting(demo.path());
  const std::string accessLog = demo.path() + orv::exePaths().appName + "-access.log";

  auto page =
      orv::TIWAppForm::createForm<orv::TORVServerForm>(orv::ServerFormSettings{demo.path(), 8001});
  page->IWContinueBClick(*page->IWContinueB);

  // The caches' folder lies in the calculation's, as a server's does when TMPDIR is there.
  orv::WatchedFiles notified;
  notified.serverFolders = {demo.path() + "cache/"};
  orv::WatchedFiles scanning = notified;
  scanning.scanEverySolve = true;
  orv::ResultCache events(demo.path() + "cache/events", 1 << 20, notified);
  orv::ResultCache walked(demo.path() + "cache/walked", 1 << 20, scanning);
  events.filesVersion(demo.path());

  std::vector<double> solves, quiet, logLine, walk, first;
  bool failed = false;
  auto nothing = [] {};
  for (int r = 0; r < rounds && !failed; ++r) {
    const auto start = Clock::now();
    page->SolveButtonClick(*page->SolveButton);
    solves.push_back(micros(Clock::now() - start));
    if (!page->Status->Text().empty()) {
      std::fprintf(stderr, "cache check bench: the Solve failed: %s\n",
                   page->Status->Text().c_str());
      failed = true;
    }
    quiet.push_back(timed(1000, nothing, [&] { events.filesVersion(demo.path()); }));
    logLine.push_back(timed(
        200, [&] { std::ofstream(accessLog, std::ios::app) << "127.0.0.1 - - line\n"; },
        [&] { events.filesVersion(demo.path()); }));
    walk.push_back(timed(100, nothing, [&] { walked.filesVersion(demo.path()); }));
    {
      // Made and ended outside the timing: ending a notification descriptor waits for
      // the kernel's grace period, a cost a Solve meets only after a change (when the
      // watch starts anew).
      orv::ResultCache fresh(demo.path() + "cache/fresh", 1 << 20, notified);
      first.push_back(timed(1, nothing, [&] { fresh.filesVersion(demo.path()); }));
    }
  }

  const double solve = median(solves);
  std::printf("The result cache's check of the demo's files, %d interleaved rounds\n", rounds);
  std::printf("  %-24s %12s %16s\n", "", "median (us)", "of a Solve");
  auto line = [&](const char* name, double value) {
    std::printf("  %-24s %12.2f %15.5f%%\n", name, value, solve > 0 ? 100 * value / solve : 0.0);
  };
  line("solve, no cache", solve);
  line("check, notification", median(quiet));
  line("check, log line", median(logLine));
  line("check, walk", median(walk));
  line("first check", median(first));
  std::printf("  walks of the notified cache: %llu (the first, and none since)\n",
              static_cast<unsigned long long>(events.filesWalks()));
  return failed ? 1 : 0;
}
