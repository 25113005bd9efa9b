// Counters, gauges and histograms, and how their numbers are written.
#include "platform/Metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace orv {
namespace {

TEST(MetricsTest, HistogramCountsIntoCumulativeBucketsByUpperBound) {
  MetricHistogram h{1, 0.5, 5};  // sorted on construction
  for (double v : {0.1, 0.5, 0.75, 1.0, 3.0, 99.0}) h.observe(v);
  const MetricHistogram::Snapshot s = h.snapshot();
  // The bounds were given as 1, 0.5, 5 and come back sorted in ascending order.
  EXPECT_EQ(s.upperBounds, (std::vector<double>{0.5, 1, 5}));
  // A value equal to a bound lies in that bound's bucket ("le").
  EXPECT_EQ(s.cumulative, (std::vector<std::uint64_t>{2, 4, 5}));
  // Cumulative counts: 0.1 and 0.5 give 2 at le 0.5, adding 0.75 and 1.0 gives 4 at le 1, and
  // adding 3 gives 5 at le 5. The value 99 exceeds every bound, so the count of 6 is one more than
  // the last bucket, and the sum 0.1+0.5+0.75+1+3+99 = 104.35 includes it.
  EXPECT_EQ(s.count, 6u);
  EXPECT_DOUBLE_EQ(s.sum, 104.35);
}

TEST(MetricsTest, UpdatesFromManyThreadsAllCount) {
  MetricCounter c;
  MetricGauge g;
  MetricHistogram h{1};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        c.add();
        g.add();
        h.observe(0.5);
        g.sub();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(c.value(), 40000u);
  // Each iteration adds to the gauge and subtracts from it once, so a lost update in any thread
  // leaves it non-zero; 4 threads times 10000 observations of 0.5 give the sum 20000.
  EXPECT_EQ(g.value(), 0);
  EXPECT_EQ(h.snapshot().count, 40000u);
  EXPECT_DOUBLE_EQ(h.snapshot().sum, 20000);
}

TEST(MetricsTest, NumbersAreWrittenAsTheFormatReadsThem) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "0"}, {300, "300"}, {0.05, "0.05"}, {1e21, "1e+21"},
               {-1.5, "-1.5"}, {INFINITY, "+Inf"}, {-INFINITY, "-Inf"}, {NAN, "NaN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Whole numbers carry no trailing ".0", large values use exponent form, and infinities and NaN
    // take the spellings listed above.
    EXPECT_EQ(metricNumber(c.value), c.text);
  }
}

}  // namespace
}  // namespace orv
