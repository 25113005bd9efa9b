// Solves per second of the demo for 64 visitors with one, two and three instances
// behind HAProxy on this machine, beside one instance without the proxy, in one run:
// each configuration is its own scripts/run-cluster.sh (staged demo, instance folders,
// the proxy), all started at once and loaded in turn, round after round, so the noise of
// a shared machine falls on all of them alike. Every visitor opens the calculator,
// presses Continue and then Solve in a loop, loading the new plot pictures after every
// solve as a browser does.
//
//   build/bin/bench_cluster [--visitors 64] [--seconds 10] [--rounds 3]
//
// Per configuration: the median solves per second over the rounds and its ratio to one
// instance behind the proxy; the proxy's own processor time per request (its process's
// user + system time over the requests it passed); the instances' processor time per
// solve, with the solver programs they run; this program's own time per solve (the
// visitors share the machine); and how busy the machine's processors were.
// Exit status 1 when a request failed.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchOptions.h"
#include "tests/deploy/ClusterRun.h"
#include "tests/framework/server/HttpTestClient.h"

namespace {

using orv::test::ClusterRun;
using Clock = std::chrono::steady_clock;

struct Options {
  int visitors = 64;
  int seconds = 10;
  int rounds = 3;
};

struct Counters {
  std::atomic<long> solves{0};
  std::atomic<long> requests{0};
  std::atomic<long> failures{0};
  std::array<std::atomic<long>, 600> byStatus{};  // failures by status; 0: no answer in 20 s

  void fail(int status) {
    ++failures;
    ++byStatus[static_cast<std::size_t>(status >= 0 && status < 600 ? status : 0)];
  }
  std::string failureKinds() const {
    std::string kinds;
    for (std::size_t code = 0; code < byStatus.size(); ++code)
      if (const long n = byStatus[code].load())
        kinds += " " + std::to_string(n) + " x " + (code == 0 ? "no answer" : std::to_string(code));
    return kinds;
  }
};

// One visitor: opens the calculator, then solves until the end, loading the pictures.
void visitor(int port, Clock::time_point end, Counters& counters) {
  try {
    orv::test::TestBrowser b(port);
    const auto counted = [&](const orv::test::HttpReply& r) {
      ++counters.requests;
      if (r.code != 200) counters.fail(r.code);
      return r.code == 200;
    };
    // The start sequence is four requests.
    if (const auto start = b.startSession(); start.code != 200) {
      counters.fail(start.code);
      return;
    }
    counters.requests += 4;
    std::string id;
    for (const auto& [name, value] : b.cookies)
      if (name.starts_with("IW_")) id = value.substr(0, value.find('_'));
    const std::string form =
        "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_ActionParam=&IW_SessionID_=" + id;
    int track = 2;
    std::string action = "IWCONTINUEB";
    while (Clock::now() < end) {
      const auto reply =
          b.post("/$/", form + "&IW_Action=" + action + "&IW_TrackID_=" + std::to_string(track++));
      if (!counted(reply)) continue;
      for (const std::string& src : orv::test::imageSources(reply.body)) counted(b.get(src));
      if (action == "SOLVEBUTTON") ++counters.solves;
      action = "SOLVEBUTTON";
    }
  } catch (const std::exception&) {
    counters.fail(0);
  }
}

// Busy and total processor ticks of the machine so far (/proc/stat).
std::pair<long long, long long> machineTicks() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  in >> cpu;
  long long total = 0, idle = 0, v = 0;
  for (int i = 0; i < 8 && in >> v; ++i) {
    total += v;
    if (i == 3 || i == 4) idle += v;  // idle, iowait
  }
  return {total - idle, total};
}

struct Config {
  std::string name;
  int port = 0;
  pid_t proxy = -1;              // -1: no proxy
  std::vector<pid_t> instances;  // their processor time per solve
  std::vector<double> rates;     // solves per second, one per round
  std::vector<double> proxyUsPerRequest;
  std::vector<double> instanceMsPerSolve;
  std::vector<double> visitorsMsPerSolve;  // this program's own time (the 64 visitors)
  std::vector<double> busy;                // machine's processors busy, 0..1
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  orv::bench::readIntOptions(
      argc, argv,
      {{"--visitors", &o.visitors}, {"--seconds", &o.seconds}, {"--rounds", &o.rounds}});
  if (const auto missing = ClusterRun::proxyMissing()) {
    std::fprintf(stderr, "bench_cluster: %s\n", missing->c_str());
    return 1;
  }

  std::vector<std::unique_ptr<ClusterRun>> clusters;
  // Every visitor solves the same inputs: the result cache stays off, so every Solve runs
  // the solver as distinct inputs would.
  for (int n = 1; n <= 3; ++n)
    clusters.push_back(std::make_unique<ClusterRun>(n, "[CACHE]\r\nEnabled=0\r\n"));
  std::vector<Config> configs;
  {
    Config direct;
    direct.name = "1 instance, no proxy";
    direct.port = clusters[0]->instances()[0].port;
    direct.instances = {clusters[0]->instances()[0].pid};
    configs.push_back(direct);
  }
  for (int n = 1; n <= 3; ++n) {
    Config c;
    c.name = std::to_string(n) + (n == 1 ? " instance" : " instances") + " + proxy";
    c.port = clusters[n - 1]->proxyPort();
    c.proxy = clusters[n - 1]->proxyPid();
    for (const auto& i : clusters[n - 1]->instances()) c.instances.push_back(i.pid);
    configs.push_back(c);
  }

  std::printf("bench_cluster: %d visitors, %d s per configuration, %d rounds, %ld processors\n",
              o.visitors, o.seconds, o.rounds, ::sysconf(_SC_NPROCESSORS_ONLN));
  long failures = 0;
  for (int round = 1; round <= o.rounds; ++round) {
    for (Config& c : configs) {
      Counters counters;
      const auto proxyBefore =
          c.proxy > 0 ? orv::test::processCpuTime(c.proxy) : std::chrono::microseconds(0);
      std::chrono::microseconds instancesBefore(0);
      for (pid_t p : c.instances) instancesBefore += orv::test::processCpuTime(p, true);
      const auto ticksBefore = machineTicks();
      const auto visitorsBefore = orv::test::processCpuTime(::getpid());
      const auto start = Clock::now();
      const auto end = start + std::chrono::seconds(o.seconds);
      std::vector<std::thread> threads;
      for (int i = 0; i < o.visitors; ++i)
        threads.emplace_back(visitor, c.port, end, std::ref(counters));
      for (auto& t : threads) t.join();
      const double wall = std::chrono::duration<double>(Clock::now() - start).count();
      const auto ticksAfter = machineTicks();
      std::chrono::microseconds instancesAfter(0);
      for (pid_t p : c.instances) instancesAfter += orv::test::processCpuTime(p, true);

      const double rate = static_cast<double>(counters.solves.load()) / wall;
      c.rates.push_back(rate);
      if (c.proxy > 0) {
        const auto proxyUs = (orv::test::processCpuTime(c.proxy) - proxyBefore).count();
        c.proxyUsPerRequest.push_back(static_cast<double>(proxyUs) /
                                      std::max(1L, counters.requests.load()));
      }
      c.instanceMsPerSolve.push_back(
          static_cast<double>((instancesAfter - instancesBefore).count()) / 1000.0 /
          std::max(1L, counters.solves.load()));
      c.visitorsMsPerSolve.push_back(
          static_cast<double>((orv::test::processCpuTime(::getpid()) - visitorsBefore).count()) /
          1000.0 / std::max(1L, counters.solves.load()));
      c.busy.push_back(static_cast<double>(ticksAfter.first - ticksBefore.first) /
                       std::max(1LL, ticksAfter.second - ticksBefore.second));
      failures += counters.failures.load();
      std::printf("round %d  %-24s %7.1f solves/s  %7ld requests  %ld failures%s\n", round,
                  c.name.c_str(), rate, counters.requests.load(), counters.failures.load(),
                  counters.failureKinds().c_str());
      std::fflush(stdout);
    }
  }

  const double one = median(configs[1].rates);
  std::printf("\n%-24s %9s %6s %18s %19s %19s %9s\n", "configuration", "solves/s", "ratio",
              "proxy CPU/request", "instance CPU/solve", "visitors CPU/solve", "CPU busy");
  for (const Config& c : configs) {
    char proxy[32] = "-";
    if (c.proxy > 0) std::snprintf(proxy, sizeof proxy, "%.0f us", median(c.proxyUsPerRequest));
    std::printf("%-24s %9.1f %6.2f %18s %16.2f ms %16.2f ms %8.0f%%\n", c.name.c_str(),
                median(c.rates), one > 0 ? median(c.rates) / one : 0.0, proxy,
                median(c.instanceMsPerSolve), median(c.visitorsMsPerSolve), 100 * median(c.busy));
  }
  std::printf("(ratio: to 1 instance + proxy; medians over %d rounds; failures: %ld)\n", o.rounds,
              failures);
  clusters.clear();
  return failures == 0 ? 0 : 1;
}
