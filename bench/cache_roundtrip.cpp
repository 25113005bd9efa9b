// The Solve round trip of the demo with and without the result cache's answer: a copy
// of ORVWS and the demo (its solver program included) staged into a folder of its own
// and started as an operator starts it ("-SERVE"), then one visitor on loopback who
// presses Solve in interleaved rounds: a hit (inputs solved before: the cache answers)
// and a miss (a flow rate never solved before: the solver runs and its answer is
// kept). A round trip is the Solve submit and the loading of the page's pictures, as a
// browser does. The same rounds also run against a second copy with the cache off
// ("[CACHE] Enabled=0"), the reference the miss should match.
//
//   build/bin/bench_cache_roundtrip               200 rounds
//   build/bin/bench_cache_roundtrip --rounds 500
//
// Output: median, 90th percentile and mean of each kind in milliseconds, and the
// ratios miss / hit and off / miss. Exit status 1 when a request failed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "bench/BenchOptions.h"
#include "bench/StagedDemo.h"
#include "tests/framework/server/HttpTestClient.h"

using Clock = std::chrono::steady_clock;

namespace {

// One visitor of a server, past Continue.
class Visitor {
 public:
  explicit Visitor(int port) : browser_(port) {
    ok_ = browser_.startSession().code == 200 && !browser_.cookies.empty();
    if (!ok_) return;
    const std::string cookie = browser_.cookies.begin()->second;
    form_ = "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_ActionParam=&IW_SessionID_=" +
            cookie.substr(0, cookie.find('_'));
    ok_ = post("IWCONTINUEB", "60");
  }
  // One Solve with the flow rate as typed, and its pictures; false on a failure.
  bool post(const std::string& action, const std::string& flow) {
    const auto reply = browser_.post("/$/", form_ + "&IW_Action=" + action + "&IW_TrackID_=" +
                                                std::to_string(track_++) + "&TIWEDIT1=" + flow);
    if (reply.code != 200) return false;
    for (const std::string& src : orv::test::imageSources(reply.body))
      if (browser_.get(src).code != 200) return false;
    return reply.body.find("Error:") == std::string::npos;
  }
  // The round trip of one Solve in milliseconds; negative on a failure.
  double solve(const std::string& flow) {
    const auto start = Clock::now();
    if (!post("SOLVEBUTTON", flow)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  bool ok() const { return ok_; }

 private:
  orv::test::TestBrowser browser_;
  std::string form_;
  int track_ = 2;
  bool ok_ = false;
};

struct Figures {
  double median = 0, p90 = 0, mean = 0;
};
Figures figuresOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  Figures f;
  if (v.empty()) return f;
  f.median = v[v.size() / 2];
  f.p90 = v[std::min(v.size() - 1, v.size() * 9 / 10)];
  f.mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 200;
  orv::bench::readIntOptions(argc, argv, {{"--rounds", &rounds}});

  const orv::bench::StagedDemo cached;
  const orv::bench::StagedDemo uncached("[CACHE]\r\nEnabled=0\r\n");
  if (!cached.up() || !uncached.up()) {
    std::fprintf(stderr, "cache bench: a server did not start\n");
    return 1;
  }
  Visitor onCache(cached.port());
  Visitor offCache(uncached.port());
  if (!onCache.ok() || !offCache.ok() || onCache.solve("60") < 0) {
    std::fprintf(stderr, "cache bench: the first solve failed\n");
    return 1;
  }
  std::vector<double> hits, misses, off;
  int failures = 0;
  for (int r = 0; r < rounds; ++r) {
    // A flow rate no round used before: 50.001, 50.002, ...
    char flow[32];
    std::snprintf(flow, sizeof flow, "%.3f", 50.0 + 0.001 * (r + 1));
    // The order within a round alternates, so neither kind always follows the other.
    const double hit = r % 2 == 0 ? onCache.solve("60") : -2;
    const double miss = onCache.solve(flow);
    const double hitLate = r % 2 == 1 ? onCache.solve("60") : hit;
    const double plain = offCache.solve(flow);
    if (hitLate < 0 || miss < 0 || plain < 0) {
      ++failures;
      continue;
    }
    hits.push_back(hitLate);
    misses.push_back(miss);
    off.push_back(plain);
  }
  const Figures h = figuresOf(hits), m = figuresOf(misses), o = figuresOf(off);
  std::printf("Solve round trip of the demo over loopback, %d interleaved rounds (ms)\n", rounds);
  std::printf("  %-26s %8s %8s %8s\n", "", "median", "p90", "mean");
  std::printf("  %-26s %8.2f %8.2f %8.2f\n", "cache hit", h.median, h.p90, h.mean);
  std::printf("  %-26s %8.2f %8.2f %8.2f\n", "cache miss (solver runs)", m.median, m.p90, m.mean);
  std::printf("  %-26s %8.2f %8.2f %8.2f\n", "cache off (solver runs)", o.median, o.p90, o.mean);
  if (h.median > 0)
    std::printf("  miss / hit (median): %.1fx; off / miss (median): %.2f\n", m.median / h.median,
                m.median > 0 ? o.median / m.median : 0.0);
  std::printf("  failures: %d\n", failures);
  return failures == 0 ? 0 : 1;
}
