/*
 * Tests RateLimitedLog with a clock the test moves by hand: the first line for each cause is
 * written, later ones within the interval are only counted, and the next written line or a flush
 * adds "(N more suppressed)".
 */
#include "platform/RateLimitedLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

// A log with a hand-moved clock that collects its lines.
struct Fixture {
  RateLimitedLog::Clock::time_point now{};
  std::vector<std::string> lines;
  // The lambdas capture `this`, so a copy of a Fixture would still write to the original's lines
  // and read the original's clock.
  RateLimitedLog log{[this](const std::string& line) { lines.push_back(line); }, 1000ms,
                     [this] { return now; }};
};

TEST(RateLimitedLogTest, WritesOneLinePerCausePerIntervalAndCountsTheRest) {
  Fixture f;
  f.log.log("accept", "accept failed 1");
  for (int i = 2; i <= 50; ++i) {
    f.now += 10ms;
    f.log.log("accept", "accept failed " + std::to_string(i));
  }
  // Another cause is not held back by the first.
  f.log.log("limit", "refused");
  EXPECT_EQ(f.lines, (std::vector<std::string>{"accept failed 1", "refused"}));

  f.now += 1000ms;
  f.log.log("accept", "accept failed 51");
  EXPECT_EQ(f.lines.back(), "accept failed 51 (49 more suppressed)");
  f.now += 1000ms;
  f.log.log("accept", "accept failed 52");
  EXPECT_EQ(f.lines.back(), "accept failed 52");
}

TEST(RateLimitedLogTest, FlushReportsWhatABurstLeftUnsaid) {
  Fixture f;
  f.log.log("slow", "cut off a");
  f.log.log("slow", "cut off b");
  f.log.log("slow", "cut off c");
  // flush writes the last held-back message, c, with the count of the others held back (b), then
  // clears the count.
  f.log.flush();
  EXPECT_EQ(f.lines, (std::vector<std::string>{"cut off a", "cut off c (1 more suppressed)"}));
  f.log.flush();  // nothing pending any more
  EXPECT_EQ(f.lines.size(), 2u);
}

}  // namespace
}  // namespace orv
