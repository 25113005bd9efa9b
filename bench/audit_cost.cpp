// What the audit trail's line costs on the Solve path: the demo staged into a folder of
// its own, its Solve button's handler with the trail off and on, in interleaved rounds
// (the order within a round alternates), two ways:
//
//   solver runs     every Solve runs the real solver program (no result cache)
//   cache answers   a result cache answers every Solve (the cheapest Solve there is,
//                   where the line weighs most)
//
// and the line alone (AuditTrail::append of the demo's record into a file).
//
//   build/bin/bench_audit                     20 rounds of 20 solves each way
//   build/bin/bench_audit --rounds 50 --solves 40
//
// Output: the median Solve of each in microseconds, the ratio trail on / trail off, and
// the line's own cost. Exit status 1 when a Solve failed or a line is missing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AuditTrail.h"
#include "app/ResultCache.h"
#include "app/WDiagramU.h"
#include "bench/BenchOptions.h"
#include "bench/DemoFolder.h"
#include "platform/ExePaths.h"
#include "platform/Sha256.h"

using Clock = std::chrono::steady_clock;

namespace {

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::size_t linesIn(const std::string& file) {
  std::ifstream in(file);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  int solves = 20;
  orv::bench::readIntOptions(argc, argv, {{"--rounds", &rounds}, {"--solves", &solves}});

  const orv::bench::DemoFolder demo("orv-bench-audit");
  orv::setAppPathForTesting(demo.path());
  // Beside the program, where a server keeps it (the cache leaves it out of the
  // calculation's files).
  const std::string trailFile = orv::auditLogPath();

  orv::WatchedFiles watched;
  watched.serverFolders = {demo.path() + "cache/"};
  orv::ResultCache cache(demo.path() + "cache/results", 64 << 20, watched);
  auto running =
      orv::TIWAppForm::createForm<orv::TORVServerForm>(orv::ServerFormSettings{demo.path(), 8001});
  auto cached = orv::TIWAppForm::createForm<orv::TORVServerForm>(
      orv::ServerFormSettings{demo.path(), 8001, std::nullopt, &cache});
  for (auto* page : {running.get(), cached.get()}) page->IWContinueBClick(*page->IWContinueB);

  bool failed = false;
  // The median of `solves` Solves of the page, trail on or off.
  auto measure = [&](orv::TORVServerForm& page, bool on) {
    orv::AuditTrail::setProcess(on ? std::make_unique<orv::AuditTrail>(trailFile) : nullptr);
    std::vector<double> times;
    for (int i = 0; i < solves; ++i) {
      const auto start = Clock::now();
      page.SolveButtonClick(*page.SolveButton);
      times.push_back(micros(Clock::now() - start));
      if (!page.Status->Text().empty() && !failed) {
        std::fprintf(stderr, "audit bench: the Solve failed: %s\n", page.Status->Text().c_str());
        failed = true;
      }
    }
    return median(times);
  };
  cached->SolveButtonClick(*cached->SolveButton);  // the cache holds the answer from now on

  std::vector<double> runOff, runOn, hitOff, hitOn, runRatio, hitRatio;
  for (int r = 0; r < rounds && !failed; ++r) {
    const bool onFirst = r % 2 == 1;
    double off = 0, on = 0;
    for (const bool trail : {onFirst, !onFirst}) (trail ? on : off) = measure(*running, trail);
    runOff.push_back(off), runOn.push_back(on), runRatio.push_back(on / off);
    for (const bool trail : {onFirst, !onFirst}) (trail ? on : off) = measure(*cached, trail);
    hitOff.push_back(off), hitOn.push_back(on), hitRatio.push_back(on / off);
  }
  orv::AuditTrail::setProcess(nullptr);
  const std::size_t expected = static_cast<std::size_t>(rounds) * 2 * solves;
  const std::size_t written = linesIn(trailFile);
  if (!failed && written != expected) {
    std::fprintf(stderr, "audit bench: %zu lines written, %zu solves with the trail on\n", written,
                 expected);
    failed = true;
  }

  // The line alone: the record of the demo's last Solve, appended again and again.
  orv::AuditRecord record;
  record.runId = orv::newRunId();
  record.layoutSha256 = orv::fileSha256Remembered(running->DLYFile);
  record.solverSha256 = orv::fileSha256Remembered(running->MainDir + running->ORVName);
  for (const orv::InputRec& rec : running->InputList)
    if (rec.aIWInput != nullptr) record.inputs.emplace_back(rec->VarName, rec.aIWInput->Text());
  for (const orv::OutputRec& rec : running->OutputList)
    record.outputs.emplace_back(rec->VarName, "123.4 kW");
  std::vector<double> lines;
  {
    orv::AuditTrail trail(demo.path() + "cache/bench-lines.log");
    for (int r = 0; r < rounds; ++r) {
      const auto start = Clock::now();
      for (int i = 0; i < 100; ++i) trail.append(record);
      lines.push_back(micros(Clock::now() - start) / 100);
    }
  }

  std::printf("The audit line on the demo's Solve path, %d interleaved rounds of %d solves\n",
              rounds, solves);
  std::printf("  %-16s %14s %14s %16s\n", "", "trail off (us)", "trail on (us)", "on/off (median)");
  std::printf("  %-16s %14.1f %14.1f %16.4f\n", "solver runs", median(runOff), median(runOn),
              median(runRatio));
  std::printf("  %-16s %14.1f %14.1f %16.4f\n", "cache answers", median(hitOff), median(hitOn),
              median(hitRatio));
  std::printf("  the line alone: %.1f us (append of the demo's record, median of %d x 100)\n",
              median(lines), rounds);
  return failed ? 1 : 0;
}
