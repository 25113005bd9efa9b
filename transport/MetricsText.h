#pragma once
// MetricsText: writes metric families in the Prometheus text exposition format
// (version 0.0.4), as "/$/metrics" answers: "# HELP" and "# TYPE" lines, then one
// sample line each. Names must be valid metric names (letters, digits, "_", ":"; not
// starting with a digit); help texts and label values are escaped here, through the
// escaping module. A value used by one thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Metrics.h"

namespace orv {

class MetricsText {
 public:
  struct Label {
    std::string_view name;
    std::string_view value;
  };

  void counter(std::string_view name, std::string_view help, std::uint64_t value);
  void gauge(std::string_view name, std::string_view help, std::int64_t value);
  // A counter family with one sample per label set.
  void counterFamily(std::string_view name, std::string_view help,
                     const std::vector<std::pair<std::vector<Label>, std::uint64_t>>& samples);
  void histogram(std::string_view name, std::string_view help,
                 const MetricHistogram::Snapshot& snapshot);

  const std::string& text() const { return text_; }

 private:
  void header(std::string_view name, std::string_view help, std::string_view type);
  void sample(std::string_view name, const std::vector<Label>& labels, std::string_view value);

  std::string text_;
};

}  // namespace orv
