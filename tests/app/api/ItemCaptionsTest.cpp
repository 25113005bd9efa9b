// Caption and units beside each variable name wherever the calculation leaves the page:
// the JSON model, the header rows of a batch run's result file and the printed report,
// all from the page's one reading of its layout. One small layout holds an item of each
// case (caption and units, caption without units, no caption), with a caption that
// carries markup, a comma and quotes, so that each document shows it escaped for its
// own kind of text.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/SolveReport.h"
#include "app/api/ApiService.h"
#include "app/api/BatchRun.h"
#include "tests/app/PageTestSupport.h"

namespace orv {
namespace {

using test::tabbed;

constexpr const char* kMarkupCaption = "Flow <b>rate</b>, \"net\" & more";

std::string label(const std::string& text, const std::string& left, const std::string& top) {
  return tabbed({"LABEL", text, left, top, "150", "18", "13", "0", "0", "0"});
}
std::string input(const std::string& name, const std::string& units, const std::string& top) {
  return tabbed({"INPUT", name, units, "0", "1", "1", "0", "10", "F2", "200", top, "60", "18", "13",
                 "0", "0", "0"});
}
std::string output(const std::string& name, const std::string& units, const std::string& top) {
  return tabbed(
      {"OUTPUT", name, units, "0", "1", "", "F2", "500", top, "80", "18", "13", "0", "0", "0"});
}

struct Case {
  const char* what;
  const char* name;
  bool isOutput;
  const char* caption;  // as the page shows it
  const char* units;
  const char* labelCell;   // the batch run's second header row
  const char* reportCell;  // the report's caption cell, as markup
};
const Case kCases[] = {
    {"input with caption and units", "Q", false, kMarkupCaption, "m3/h",
     "Flow <b>rate</b>, \"net\" & more, m3/h",
     "Flow &lt;b&gt;rate&lt;/b&gt;, &quot;net&quot; &amp; more"},
    {"input with caption, no units", "K", false, "Loss coefficient", "", "Loss coefficient",
     "Loss coefficient"},
    {"input without caption", "X", false, "", "m", "m", ""},
    {"output with caption and units", "v", true, "Velocity", "m/s", "Velocity, m/s", "Velocity"},
    {"output with caption, no units", "Re", true, "Reynolds number", "", "Reynolds number",
     "Reynolds number"},
    {"output without caption", "w", true, "", "m", "m", ""},
};

class ItemCaptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ =
        test::buildFromItems(dir_, {label(kMarkupCaption, "10", "10"), input("Q", "m3/h", "10"),
                                    label("Loss coefficient", "10", "40"), input("K", "", "40"),
                                    input("X", "m", "300"), label("Velocity", "300", "10"),
                                    output("v", "m/s", "10"), label("Reynolds number", "300", "40"),
                                    output("Re", "", "40"), output("w", "m", "300")});
  }

  // The result file of a batch run over a case file that has only this header row.
  std::vector<std::vector<std::string>> batchHeader(const std::string& caseHeader, bool labels) {
    dir_.writeBytes("cases.csv", caseHeader + "\r\n");
    BatchOptions options{dir_.path() + "cases.csv", dir_.path() + "results.csv", 1, labels};
    const std::atomic<bool> stop{false};
    EXPECT_EQ(kBatchAllSolved,
              runBatch(options, CaseRunner({dir_.path(), test::kTestPort}), nullptr, false, stop));
    std::ifstream in(options.outFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const CaseTable table = parseCaseTable(text.str(), "bad");
    std::vector<std::vector<std::string>> rows = {table.header};
    rows.insert(rows.end(), table.rows.begin(), table.rows.end());
    return rows;
  }

  test::ServerDir dir_;
  std::unique_ptr<TORVServerForm> page_;
};

TEST_F(ItemCaptionsTest, TheModelGivesEachItemItsCaptionAndUnits) {
  const nlohmann::json model = nlohmann::json::parse(ApiService::modelDocument(*page_));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const nlohmann::json& list = model.at(c.isOutput ? "outputs" : "inputs");
    const auto item = std::find_if(list.begin(), list.end(),
                                   [&](const nlohmann::json& i) { return i.at("name") == c.name; });
    ASSERT_NE(item, list.end());
    EXPECT_EQ(c.caption, item->at("caption").get<std::string>());
    EXPECT_EQ(c.units, item->at("units").get<std::string>());
  }
}

TEST_F(ItemCaptionsTest, ABatchRunWritesCaptionsAndUnitsUnderTheNamesOnlyWhenAsked) {
  // "fluid" names no input: its label cell stays empty, as do status and message.
  const std::vector<std::string> names = {"Q",  "K", "X",      "fluid",  "v",
                                          "Re", "w", "status", "message"};
  EXPECT_EQ(batchHeader("Q,K,X,fluid", false), std::vector<std::vector<std::string>>{names})
      << "one header row by default, as before";
  const std::vector<std::vector<std::string>> rows = batchHeader("Q,K,X,fluid", true);
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(names, rows[0]);
  const std::vector<std::string>& labels = rows[1];
  ASSERT_EQ(names.size(), labels.size());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto at = std::find(names.begin(), names.end(), c.name) - names.begin();
    EXPECT_EQ(c.labelCell, labels[static_cast<std::size_t>(at)]);
  }
  EXPECT_EQ("", labels[3]);
  EXPECT_EQ("", labels[7]);
  EXPECT_EQ("", labels[8]);
  // A case file names its inputs as links do: without the closing "$", in any case.
  EXPECT_EQ("Loss coefficient", batchHeader("k", true)[1][0]);
}

TEST_F(ItemCaptionsTest, TheReportShowsTheCaptionBesideTheName) {
  const std::string report = renderSolveReport(recordSolve(*page_), "http://localhost:8001");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string row = std::string("<tr><td>") + c.name + "</td><td>" + c.reportCell + "</td>";
    const std::size_t at = report.find(row);
    ASSERT_NE(std::string::npos, at) << report;
    // The value's cell, then the units'.
    EXPECT_EQ(report.find(std::string("</td><td>") + c.units + "</td>", at + row.size()),
              report.find("</td><td>", at + row.size()));
  }
  EXPECT_EQ(std::string::npos, report.find("<b>rate")) << "the caption's markup shows as text";
}

}  // namespace
}  // namespace orv
