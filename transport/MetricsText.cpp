/*
 * Appends metric families to one growing string. Each public method writes the HELP and TYPE lines
 * through header, then one or more sample lines through sample, so writes for different families
 * must not interleave. text() returns everything written so far.
 */
#include "transport/MetricsText.h"

#include "platform/TextEscaping.h"

namespace orv {

void MetricsText::header(std::string_view name, std::string_view help, std::string_view type) {
  text_ += "# HELP ";
  text_ += name;
  text_ += ' ';
  // Help text is escaped with the second argument false, while label values below pass true.
  text_ += escapeMetricsText(help, false);
  text_ += "\n# TYPE ";
  text_ += name;
  text_ += ' ';
  text_ += type;
  text_ += '\n';
}

void MetricsText::sample(std::string_view name, const std::vector<Label>& labels,
                         std::string_view value) {
  text_ += name;
  if (!labels.empty()) {
    text_ += '{';
    // Labels are joined with commas inside braces; with no labels the braces are left out, as in
    // "name 5".
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (i > 0) text_ += ',';
      text_ += labels[i].name;
      text_ += "=\"";
      text_ += escapeMetricsText(labels[i].value, true);
      text_ += '"';
    }
    text_ += '}';
  }
  text_ += ' ';
  text_ += value;
  text_ += '\n';
}

void MetricsText::counter(std::string_view name, std::string_view help, std::uint64_t value) {
  header(name, help, "counter");
  sample(name, {}, std::to_string(value));
}

void MetricsText::gauge(std::string_view name, std::string_view help, std::int64_t value) {
  header(name, help, "gauge");
  sample(name, {}, std::to_string(value));
}

void MetricsText::counterFamily(
    std::string_view name, std::string_view help,
    const std::vector<std::pair<std::vector<Label>, std::uint64_t>>& samples) {
  header(name, help, "counter");
  for (const auto& [labels, value] : samples) sample(name, labels, std::to_string(value));
}

void MetricsText::histogram(std::string_view name, std::string_view help,
                            const MetricHistogram::Snapshot& snapshot) {
  header(name, help, "histogram");
  const std::string bucket = std::string(name) + "_bucket";
  // Writes one bucket line per upper bound with its cumulative count, then "+Inf" with the total.
  // Bounds {0.1, 1}, cumulative {3, 5} and count 7 give le="0.1" 3, le="1" 5 and le="+Inf" 7.
  // Upper bounds are formatted by metricNumber.
  for (std::size_t i = 0; i < snapshot.upperBounds.size(); ++i) {
    const std::string le = metricNumber(snapshot.upperBounds[i]);
    sample(bucket, {{"le", le}}, std::to_string(snapshot.cumulative[i]));
  }
  sample(bucket, {{"le", "+Inf"}}, std::to_string(snapshot.count));
  sample(std::string(name) + "_sum", {}, metricNumber(snapshot.sum));
  sample(std::string(name) + "_count", {}, std::to_string(snapshot.count));
}

}  // namespace orv
