// Where the server's time of one Solve of the demo goes: the pump layout of
// examples/pump with the real solver program, taken apart into the steps the server
// runs between reading the click and sending the page:
//
//   BM_Phase_WholeSolveHandler   the Solve button's handler: checks, input file, the
//                                solver's process and the wait for it, the look for the
//                                result file, reading it, filling the outputs, loading
//                                both plot pictures
//   BM_Phase_SolverProcess       the solver's process alone, started and waited for the
//                                way the handler does (its start, its run, the wait)
//   BM_Phase_EmptyProcess        a program that ends at once, started and waited for the
//                                same way: process start and the wait, without a solver
//   BM_Phase_PlotPictures        loading the two plot pictures the solver wrote
//   BM_Phase_RenderAfterSolve    the page rendered after a Solve with two new plots (the
//                                pictures written to page files included)
//   BM_Phase_RecordForReport     the record a successful Solve keeps for the page's
//                                report (inputs, outputs, plots, file hashes)
//
// The handler's own share (checks, input file, result file, outputs) is the first
// figure less the second and the fourth; the wait for the end of the process is the
// second less the solver's own run (bench_solver's BM_SolverProgramRun).
//
//   build/bin/bench_solve_phases --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/SolveCycle.h"
#include "app/SolveReport.h"
#include "app/WDiagramU.h"
#include "app/mylib/myLib.h"
#include "bench/DemoFolder.h"
#include "platform/Beep.h"
#include "platform/ExePaths.h"
#include "platform/Picture.h"
#include "tests/framework/render/FixedRenderSession.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

bench::DemoFolder& demo() {
  static bench::DemoFolder dir("orv-bench-phases");
  return dir;
}

// The calculator shown (Continue pressed), ready to Solve.
std::unique_ptr<TORVServerForm> shownPage() {
  auto page = TIWAppForm::createForm<TORVServerForm>(ServerFormSettings{demo().path(), 8001});
  page->IWContinueBClick(*page->IWContinueB);
  return page;
}

// One Solve of the shown page with the files kept: the input file the page writes
// (renamed to `name`) and the two plot pictures the solver drew. Returns the solver's
// command line for that input file.
struct KeptSolve {
  std::string command;
  std::string plots[2];
};

KeptSolve keptSolve(const std::string& name) {
  const std::string dir = demo().path();
  auto page = shownPage();
  setKeepFiles(true);
  page->SolveButtonClick(*page->SolveButton);
  setKeepFiles(false);
  KeptSolve kept;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string file = e.path().filename().string();
    if (file.starts_with("PUMP@") && file.ends_with(".TXT")) fs::rename(e.path(), dir + name);
  }
  for (const auto& e : fs::directory_iterator(dir + "IMGS")) {
    const std::string file = e.path().filename().string();
    if (file.starts_with("PUMPPLOT1@")) kept.plots[0] = e.path().string();
    if (file.starts_with("PUMPPLOT2@")) kept.plots[1] = e.path().string();
  }
  kept.command = detail::solverCommandLine("PUMP.EXE", dir + name);
  return kept;
}

void BM_Phase_WholeSolveHandler(benchmark::State& state) {
  auto page = shownPage();
  for (auto _ : state) {
    page->SolveButtonClick(*page->SolveButton);
    if (!page->Status->Text().empty()) {
      state.SkipWithError(page->Status->Text().c_str());
      break;
    }
  }
}
BENCHMARK(BM_Phase_WholeSolveHandler)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Phase_SolverProcess(benchmark::State& state) {
  const KeptSolve kept = keptSolve("PHASES.TXT");
  for (auto _ : state) {
    if (RunProgramOK(kept.command, demo().path(), std::chrono::seconds(30)) !=
        ProcessOutcome::Finished) {
      state.SkipWithError("the solver did not run");
      break;
    }
  }
}
BENCHMARK(BM_Phase_SolverProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Phase_EmptyProcess(benchmark::State& state) {
  for (auto _ : state) {
    if (RunProgramOK("true", demo().path(), std::chrono::seconds(30)) != ProcessOutcome::Finished) {
      state.SkipWithError("true did not run");
      break;
    }
  }
}
BENCHMARK(BM_Phase_EmptyProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Phase_PlotPictures(benchmark::State& state) {
  const KeptSolve kept = keptSolve("PLOTS.TXT");
  for (auto _ : state) {
    for (const std::string& plot : kept.plots) {
      Picture picture;
      picture.LoadFromFile(plot);
      benchmark::DoNotOptimize(picture.Width());
    }
  }
}
BENCHMARK(BM_Phase_PlotPictures)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Phase_RenderAfterSolve(benchmark::State& state) {
  const KeptSolve kept = keptSolve("RENDER.TXT");
  auto page = shownPage();
  testing::FixedRenderSession session;
  std::string first;
  page->GenerateForm(session, first);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < page->PlotList.size() && i < 2; ++i)
      page->PlotList[i].theImage->Picture().LoadFromFile(kept.plots[i]);
    state.ResumeTiming();
    std::string document;
    page->GenerateForm(session, document);
    bytes = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  state.counters["document bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Phase_RenderAfterSolve)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Phase_RecordForReport(benchmark::State& state) {
  auto page = shownPage();
  page->SolveButtonClick(*page->SolveButton);
  for (auto _ : state) {
    SolveRecord record = recordSolve(*page);
    benchmark::DoNotOptimize(record.plots.data());
  }
}
BENCHMARK(BM_Phase_RecordForReport)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
