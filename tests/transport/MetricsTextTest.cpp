// The metrics exposition text: families, labels, histograms, and the escaping of help
// texts and label values.
#include "transport/MetricsText.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Buckets are cumulative: 0.1 counts under both 0.25 and 2, while 3 counts only under +Inf, giving
// 1, 1, 2, with sum 3.1 and count 2.
TEST(MetricsTextTest, TextFollowsTheExpositionFormatAndEscapes) {
  MetricHistogram h{0.25, 2};
  h.observe(0.1);
  h.observe(3);
  MetricsText out;
  // Help text escapes the backslash and the line feed.
  out.counter("a_total", "Back\\slash and\nline feed.", 7);
  out.gauge("b", "Level.", -2);
  out.counterFamily("c_total", "By class.",
                    {{{{"code", "2xx"}}, 5}, {{{"path", "q\"\\\n"}, {"x", ""}}, 1}});
  out.histogram("d_seconds", "Time.", h.snapshot());
  EXPECT_EQ(out.text(),
            "# HELP a_total Back\\\\slash and\\nline feed.\n"
            "# TYPE a_total counter\n"
            "a_total 7\n"
            "# HELP b Level.\n"
            "# TYPE b gauge\n"
            "b -2\n"
            "# HELP c_total By class.\n"
            "# TYPE c_total counter\n"
            "c_total{code=\"2xx\"} 5\n"
            "c_total{path=\"q\\\"\\\\\\n\",x=\"\"} 1\n"
            "# HELP d_seconds Time.\n"
            "# TYPE d_seconds histogram\n"
            "d_seconds_bucket{le=\"0.25\"} 1\n"
            "d_seconds_bucket{le=\"2\"} 1\n"
            "d_seconds_bucket{le=\"+Inf\"} 2\n"
            "d_seconds_sum 3.1\n"
            "d_seconds_count 2\n");
}

}  // namespace
}  // namespace orv
