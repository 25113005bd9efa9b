// Soak test of the real server with the demo calculation: a copy of ORVWS and the demo
// (its solver program included) staged into a folder of its own, started as an
// operator starts it ("-SERVE"), and 64 visitors on loopback that each open the
// calculator and then press Solve in a loop, loading the page's pictures after every
// solve as a browser does. Every 10 s the server's resident memory, threads and open
// descriptors are sampled from /proc; at the end the server is stopped with SIGTERM.
//
//   build/bin/bench_soak                 10 minutes (the full soak)
//   build/bin/bench_soak --seconds 60    the short run CI can afford
//   options: --visitors N (64), --seconds S (600), --interval S (10)
//
// Output: one line per sample, then a summary with the start, middle and end samples
// and the solves per second. Exit status 1 when a request failed or the server did
// not stop cleanly.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchOptions.h"
#include "bench/StagedDemo.h"
#include "tests/framework/server/HttpTestClient.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  int visitors = 64;
  int seconds = 600;
  int interval = 10;
};

struct Sample {
  double at = 0;  // seconds since the load began
  long rssKB = 0;
  long threads = 0;
  long fds = 0;
  long solves = 0;
};

Sample sampleOf(pid_t pid) {
  Sample s;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) s.rssKB = std::atol(line.c_str() + 6);
    if (line.starts_with("Threads:")) s.threads = std::atol(line.c_str() + 8);
  }
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    ++s.fds;
  return s;
}

struct Counters {
  std::atomic<long> solves{0};
  std::atomic<long> failures{0};
};

// One visitor: opens the calculator, then solves until the end, loading the pictures.
void visitor(int port, std::chrono::steady_clock::time_point end, Counters& counters) {
  using orv::test::TestBrowser;
  try {
    TestBrowser b(port);
    if (b.startSession().code != 200 || b.cookies.empty()) {
      ++counters.failures;
      return;
    }
    const std::string cookie = b.cookies.begin()->second;
    const std::string form =
        "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_ActionParam=&IW_SessionID_=" +
        cookie.substr(0, cookie.find('_'));
    int track = 2;
    std::string action = "IWCONTINUEB";
    while (std::chrono::steady_clock::now() < end) {
      const auto reply =
          b.post("/$/", form + "&IW_Action=" + action + "&IW_TrackID_=" + std::to_string(track++));
      if (reply.code != 200) {
        ++counters.failures;
        continue;
      }
      for (const std::string& src : orv::test::imageSources(reply.body))
        if (b.get(src).code != 200) ++counters.failures;
      if (action == "SOLVEBUTTON") ++counters.solves;
      action = "SOLVEBUTTON";
    }
  } catch (const std::exception&) {
    ++counters.failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  orv::bench::readIntOptions(
      argc, argv,
      {{"--visitors", &o.visitors}, {"--seconds", &o.seconds}, {"--interval", &o.interval}});

  // Every visitor solves the same inputs: with the result cache on, the solver would run
  // once. The soak is of solver runs, so the cache is off.
  orv::bench::StagedDemo server("[CACHE]\r\nEnabled=0\r\n");
  if (!server.up()) {
    std::fprintf(stderr, "soak: the server did not answer\n");
    return 1;
  }
  const pid_t pid = server.pid();
  const int port = server.port();

  std::printf("soak: %d visitors, %d s, server pid %d, port %d\n", o.visitors, o.seconds, pid,
              port);
  std::printf("%8s %10s %8s %6s %8s\n", "t_s", "rss_KB", "threads", "fds", "solves");
  Counters counters;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(o.seconds);
  std::vector<std::thread> visitors;
  std::vector<Sample> samples;
  auto take = [&] {
    Sample s = sampleOf(pid);
    s.at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.solves = counters.solves.load();
    samples.push_back(s);
    std::printf("%8.0f %10ld %8ld %6ld %8ld\n", s.at, s.rssKB, s.threads, s.fds, s.solves);
    std::fflush(stdout);
  };
  take();
  for (int i = 0; i < o.visitors; ++i)
    visitors.emplace_back(visitor, port, end, std::ref(counters));
  for (auto next = start + std::chrono::seconds(o.interval); next <= end;
       next += std::chrono::seconds(o.interval)) {
    std::this_thread::sleep_until(next);
    take();
  }
  for (auto& t : visitors) t.join();
  take();  // after the load

  // Stop as an operator does, bounded.
  double stopSeconds = 0;
  const bool stopped = server.stop(&stopSeconds);

  const Sample& first = samples.front();
  const Sample& middle = samples[samples.size() / 2];
  const Sample& last = samples[samples.size() - 2];  // the last sample under load
  std::printf("\nsummary (start / middle / end under load / after the load):\n");
  std::printf("  rss_KB   %ld / %ld / %ld / %ld\n", first.rssKB, middle.rssKB, last.rssKB,
              samples.back().rssKB);
  std::printf("  threads  %ld / %ld / %ld / %ld\n", first.threads, middle.threads, last.threads,
              samples.back().threads);
  std::printf("  fds      %ld / %ld / %ld / %ld\n", first.fds, middle.fds, last.fds,
              samples.back().fds);
  std::printf("  solves %ld (%.1f/s), failures %ld, stop %.2f s (%s)\n", counters.solves.load(),
              static_cast<double>(counters.solves.load()) / o.seconds, counters.failures.load(),
              stopSeconds, stopped ? "clean" : "killed");
  return counters.failures.load() == 0 && stopped ? 0 : 1;
}
