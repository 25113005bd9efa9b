// Case files of batch runs: CSV as spreadsheets write it, read into a header and rows,
// and result rows written so that any CSV reader gets the cells back.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/api/BatchRun.h"

namespace orv {
namespace {

// Each case's text is parsed, and the header followed by the rows must equal the expected list:
// blank lines and a leading byte-order mark add no row, while quoted cells keep their commas,
// doubled quotes and line ends.
TEST(CaseTableTest, ReadsTheHeaderAndRowsAsWritten) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::vector<std::string>> rows;  // header first
  };
  const Case cases[] = {
      {"plain LF", "Q,D\n60,100\n120,80\n", {{"Q", "D"}, {"60", "100"}, {"120", "80"}}},
      {"CR LF, no final line end", "Q,D\r\n60,100", {{"Q", "D"}, {"60", "100"}}},
      {"quoted comma and quote", "Fluid,Q\n\"Oil, light\",\"5\"\"\"\n",
       {{"Fluid", "Q"}, {"Oil, light", "5\""}}},
      {"empty cells stay empty", "Q,D,K\n,100,\n", {{"Q", "D", "K"}, {"", "100", ""}}},
      {"blank lines are no cases", "Q\n\n60\n\n", {{"Q"}, {"60"}}},
      {"byte-order mark", "\xEF\xBB\xBFQ\n1\n", {{"Q"}, {"1"}}},
      {"UTF-8 text", "Fluid\nWater 20 \xC2\xB0" "C\n", {{"Fluid"}, {"Water 20 \xC2\xB0" "C"}}},
      {"line end inside quotes", "Note\n\"a\nb\"\n", {{"Note"}, {"a\nb"}}},
      {"header only", "Q,D\n", {{"Q", "D"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CaseTable table = parseCaseTable(c.text, "bad");
    // Header and rows are joined into one list so one comparison checks both; for example,
    // "Q,D\r\n60,100" gives {{"Q","D"},{"60","100"}}.
    std::vector<std::vector<std::string>> all = {table.header};
    all.insert(all.end(), table.rows.begin(), table.rows.end());
    EXPECT_EQ(all, c.rows);
  }
}

TEST(CaseTableTest, RefusesTextWithoutAHeaderRow) {
  // Empty text, blank lines alone and a byte-order mark alone all count as having no header row.
  for (const char* text : {"", "\n\n", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(text);
    try {
      // The second argument is the message thrown, and it must come back word for word.
      parseCaseTable(text, "The case file x.csv is not a CSV file with a header row.");
      // Reached only when parseCaseTable returns instead of throwing.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "The case file x.csv is not a CSV file with a header row.");
    }
  }
}

TEST(CaseTableTest, WrittenRowsReadBackCellForCell) {
  const std::vector<std::string> cells = {"plain", "with, comma", "with \"quote\"", "", "a\r\nb",
                                          "Error: v = 176.84 m/s"};
  const std::string row = csvRow(cells);
  EXPECT_TRUE(row.ends_with("\r\n"));
  // The one written row parses back as the header, so every cell, including the empty one and the
  // CR LF inside a cell, must survive unchanged.
  const CaseTable back = parseCaseTable(row, "bad");
  EXPECT_EQ(back.header, cells);
}

}  // namespace
}  // namespace orv
