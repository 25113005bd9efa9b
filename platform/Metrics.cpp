/*
 * Lock-free histogram updates and the number formatting for the metrics text. observe() picks the
 * first bound not below the value, so with bounds {0.1, 1, 10} a value of 1 lands in bucket 1 and
 * 20 in the last bucket. snapshot() sums the buckets into running totals.
 */
#include "platform/Metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orv {

MetricHistogram::MetricHistogram(std::initializer_list<double> upperBounds)
    : upperBounds_(upperBounds),
      buckets_(std::make_unique<std::atomic<std::uint64_t>[]>(upperBounds.size() + 1)) {
  std::sort(upperBounds_.begin(), upperBounds_.end());
}

void MetricHistogram::observe(double value) noexcept {
  const auto at = std::lower_bound(upperBounds_.begin(), upperBounds_.end(), value);
  // The index runs from 0 to upperBounds_.size(); the last index is the +Inf bucket.
  buckets_[static_cast<std::size_t>(at - upperBounds_.begin())].fetch_add(
      1, std::memory_order_relaxed);
  sum_.fetch_add(value, std::memory_order_relaxed);
}

MetricHistogram::Snapshot MetricHistogram::snapshot() const {
  Snapshot s;
  s.upperBounds = upperBounds_;
  std::uint64_t running = 0;
  for (std::size_t i = 0; i <= upperBounds_.size(); ++i) {
    running += buckets_[i].load(std::memory_order_relaxed);
    // The +Inf bucket only feeds the total count, not the cumulative list.
    if (i < upperBounds_.size()) s.cumulative.push_back(running);
  }
  s.count = running;
  s.sum = sum_.load(std::memory_order_relaxed);
  return s;
}

std::string metricNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buffer[64];
  // to_chars without a format gives the shortest text that reads back exactly, so 3.0 is written
  // "3".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

}  // namespace orv
