#pragma once
// Batch runs: many cases of the calculation from a CSV file, each through the page's
// checks and solve cycle (CaseRunner), several at once, into a CSV file of results.
//
// Case file: a header row of input names (as links and the machine interface name
// them), then one case per row. A column the file does not have, or an empty cell,
// leaves that input at its default. Result file: the case file's columns as given, then
// one column per output (its text as the solver wrote it), then "status" ("ok" or
// "error") and "message" (the refused inputs' messages joined by "; ", or the solver's
// error). Rows keep the case file's order. With `labels` a second header row follows the
// first: under each input and output column what the page shows beside that item, its
// caption and units ("Flow rate, m³/h"); empty under a column that names no input and
// under "status" and "message". Without it the result file has one header row.
//
// Progress goes to a stream: a bar with the rate and the time left, redrawn in place on
// a terminal; plain lines, at most one a second, otherwise. A stop request (Ctrl-C)
// starts no further case; the cases running finish (each within the solver's time
// limit) and every row done so far is written.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "app/api/CaseRunner.h"

namespace orv {

struct BatchOptions {
  std::string casesFile;
  std::string outFile;
  int jobs = 1;  // cases solved at once, 1 to kMaxBatchJobs
  bool labels = false;  // a second header row of captions and units
};

inline constexpr int kMaxBatchJobs = 64;
inline constexpr std::size_t kMaxBatchCases = 1000000;

// Exit statuses of a batch run.
inline constexpr int kBatchAllSolved = 0;
inline constexpr int kBatchFailed = 1;       // could not read the cases or write the results
inline constexpr int kBatchSomeErrors = 2;   // every case ran; some rows say "error"
inline constexpr int kBatchInterrupted = 130;

// A case file's content: the header and the rows, each cell as written.
struct CaseTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};
// Reads CSV text (RFC 4180: commas, double quotes, CR LF or LF; a UTF-8 byte-order mark
// is skipped). Throws std::runtime_error with `errorText` when it is not CSV with a
// header row.
CaseTable parseCaseTable(const std::string& text, const std::string& errorText);
// One CSV row (every cell in double quotes) ended by CR LF.
std::string csvRow(const std::vector<std::string>& cells);

// The header rows of a result file for a case file's header on that page: the names,
// and with `labels` the captions and units under them.
std::vector<std::vector<std::string>> resultHeader(const TORVServerForm& page,
                                                   const std::vector<std::string>& caseHeader,
                                                   bool labels);

// Runs the batch. Throws std::runtime_error (its message for the operator) when the
// case file cannot be read or the result file cannot be written. `progress`: where the
// bar or lines go; `terminal`: whether that is a terminal.
int runBatch(const BatchOptions& options, const CaseRunner& runner, std::FILE* progress,
             bool terminal, const std::atomic<bool>& stopRequested);

}  // namespace orv
