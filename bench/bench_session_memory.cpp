// Memory per visitor of the demo calculator, through the real server on loopback: the
// application's own server controller and calculator page built from the demo's
// layout, pictures and memo file. Each visitor runs the start sequence and presses
// Continue, so the calculator with all its pictures is shown (the page is built,
// rendered twice, its pictures written to cache files).
//
// Reported for 1,000 and 10,000 visitors: resident memory and heap in use per session
// while they are live, and what is left per session after they all expired and one
// purge pass removed them (the pass gives freed memory back to the system).
//
//   build/bin/bench_session_memory
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/ServerController.h"
#include "app/WDiagramU.h"
#include "framework/server/IWInit.h"
#include "framework/server/ServerSideInit.h"
#include "framework/server/TIWServer.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWSessions.h"
#include "framework/server/TSaServerIn.h"
#include "framework/server/TSessionTimeoutThread.h"
#include "platform/ExePaths.h"
#include "tests/TempFolder.h"
#include "tests/framework/server/HttpTestClient.h"
#include "transport/HttpDate.h"
#include "transport/HttpHook.h"

namespace orv {
namespace {

// The application's controller, kept on a free loopback port.
class BenchController : public TIWServerController {
 public:
  explicit BenchController(ConstructionKey key) : TIWServerController(key) {}

 protected:
  void ApplyStoredSettings() override {
    TIWServerController::ApplyStoredSettings();
    SetPort(0);
    SetBoundIP("127.0.0.1");
  }
};

// The demo calculation in a folder of its own, with the application's controller and
// page, listening on a free loopback port; a registry clock the benchmark moves.
class DemoServer {
 public:
  DemoServer() {
    const std::filesystem::path demo = std::filesystem::path(ORV_SOURCE_DIR) / "examples/pump";
    std::filesystem::copy(demo, dir_, std::filesystem::copy_options::recursive);
    // The page needs the solver program beside the layout only to exist.
    std::ofstream(dir_ + "PUMP.EXE").put('\n');
    // The bound sits far above the visitors of this benchmark, who all come from
    // 127.0.0.1 (so the bound per address is lifted).
    std::ofstream(dir_ + "port.ini")
        << "[SESSIONS]\r\nMaxSessions=100000\r\nNewSessionsPerAddress=0\r\n";
    setAppPathForTesting(dir_);
    controller_ = TIWServerControllerBase::New<BenchController>();
    InitServerSide(*controller_);
    const std::string dir = dir_;
    SetMainFormClass([dir](TIWApplication&) {
      return std::make_unique<TORVServerForm>(ServerFormSettings{dir, 8001});
    });
    TIWSessions::Instance().SetClock([this] { return nowLocalDateTime() + offsetDays_.load(); });
    setHttpHook(&HttpExecute);
    server_ = std::make_unique<TSaServerIn>();
    server_->Start();
  }
  ~DemoServer() {
    server_->Stop();
    server_.reset();
    setHttpHook({});
    controller_.reset();
    TIWSessions::Instance().SetClock({});
    SetMainFormClass({});
  }
  int port() const { return server_->Port(); }
  void advanceMinutes(double m) { offsetDays_.store(offsetDays_.load() + m / 1440.0); }
  TIWServerControllerBase& controller() { return *controller_; }

 private:
  test::TempFolder folder_{"orv-bench-memory"};
  std::string dir_ = folder_.dir();
  std::unique_ptr<TIWServerControllerBase> controller_;
  std::unique_ptr<TSaServerIn> server_;
  std::atomic<double> offsetDays_{0};
};

// One visitor: the start sequence, then Continue. False when a step failed.
bool openCalculator(int port) {
  test::TestBrowser b(port);
  const test::HttpReply title = b.startSession();
  if (title.code != 200 || b.cookies.empty()) return false;
  const std::string cookie = b.cookies.begin()->second;
  const std::string id = cookie.substr(0, cookie.find('_'));
  const test::HttpReply shown =
      b.post("/$/",
             "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_Action=IWCONTINUEB"
             "&IW_ActionParam=&IW_SessionID_=" + id + "&IW_TrackID_=2");
  return shown.code == 200 && shown.body.find("<img") != std::string::npos;
}

std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

void BM_DemoSessionMemory(benchmark::State& state) {
  const int sessions = static_cast<int>(state.range(0));
  for (auto _ : state) {
    DemoServer server;
    // A first visitor warms up the allocator, fonts and embedded files.
    openCalculator(server.port());
    server.advanceMinutes(11);
    server.controller().SessionTimeoutThread().RunPassNow();
    server.advanceMinutes(-11);
    ::malloc_trim(0);
    const std::size_t heapBefore = heapInUse();
    const std::size_t rssBefore = residentBytes();

    std::size_t failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < sessions; ++i)
      if (!openCalculator(server.port())) ++failures;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t heapLive = heapInUse();
    const std::size_t rssLive = residentBytes();
    const std::size_t live = TIWSessions::Instance().GetCount();

    // Every session expires; one pass of the purge thread removes them all.
    server.advanceMinutes(11);
    server.controller().SessionTimeoutThread().RunPassNow();
    const std::size_t heapAfter = heapInUse();
    const std::size_t rssAfter = residentBytes();
    state.SetIterationTime(seconds);

    auto perSession = [&](std::size_t after, std::size_t before) {
      return static_cast<double>(after > before ? after - before : 0) / sessions / 1024.0;
    };
    state.counters["sessions"] = static_cast<double>(live);
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["rss_MB_before"] = static_cast<double>(rssBefore) / 1048576.0;
    state.counters["rss_MB_live"] = static_cast<double>(rssLive) / 1048576.0;
    state.counters["rss_MB_after_purge"] = static_cast<double>(rssAfter) / 1048576.0;
    state.counters["rss_KB_per_session"] = perSession(rssLive, rssBefore);
    state.counters["heap_KB_per_session"] = perSession(heapLive, heapBefore);
    state.counters["rss_KB_left_per_session"] = perSession(rssAfter, rssBefore);
    state.counters["heap_KB_left_per_session"] = perSession(heapAfter, heapBefore);
    state.counters["left_after_purge"] = static_cast<double>(TIWSessions::Instance().GetCount());
  }
}
BENCHMARK(BM_DemoSessionMemory)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
