#pragma once
// The building blocks of the server's metrics: counters, gauges and histograms that
// any thread updates without a lock (relaxed atomics: a reader sees every update made
// before it began, in no particular order). MetricsText (transport) writes them out.
//
// The series themselves are declared where they are owned (the transport's and the
// server's metric structs); these types know nothing of what they count.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// A count that only grows.
class MetricCounter {
 public:
  void add(std::uint64_t n = 1) noexcept { value_.fetch_add(n, std::memory_order_relaxed); }
  std::uint64_t value() const noexcept { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

// A level that goes up and down.
class MetricGauge {
 public:
  void add(std::int64_t n = 1) noexcept { value_.fetch_add(n, std::memory_order_relaxed); }
  void sub(std::int64_t n = 1) noexcept { value_.fetch_sub(n, std::memory_order_relaxed); }
  void set(std::int64_t v) noexcept { value_.store(v, std::memory_order_relaxed); }
  std::int64_t value() const noexcept { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> value_{0};
};

// Observations counted into buckets by fixed upper bounds (ascending), with their sum.
class MetricHistogram {
 public:
  explicit MetricHistogram(std::initializer_list<double> upperBounds);

  void observe(double value) noexcept;

  struct Snapshot {
    std::vector<double> upperBounds;
    // Observations at or below each bound (cumulative), then the total count.
    std::vector<std::uint64_t> cumulative;
    std::uint64_t count = 0;
    double sum = 0;
  };
  // The buckets as read one after the other; under concurrent updates the cumulative
  // counts are made monotonic, so the text stays valid.
  Snapshot snapshot() const;

 private:
  std::vector<double> upperBounds_;
  // One per bound plus one for the observations above the last (+Inf).
  std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;
  std::atomic<double> sum_{0};
};

// A sample value as the format writes it: integers without a fraction, "+Inf", "NaN".
std::string metricNumber(double value);

}  // namespace orv
