/*
 * Runs a batch of cases read from a CSV file and writes one result row per case to an output CSV,
 * in input order. parseCaseTable splits the file into a header of input names and case rows;
 * resultHeader adds output, status and message columns. runBatch solves rows on several worker
 * threads that pick indices from a shared counter. Under one mutex the main thread writes each
 * finished row once all earlier rows are written, and reports progress. A stop flag ends the
 * workers early, and the return code then tells that not every case was written.
 */
#include "app/api/BatchRun.h"

#include <csv.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/api/Messages.h"

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

// Rows collected by the libcsv callbacks: row is the one being filled, rows the completed ones.
struct ParseState {
  std::vector<std::string> row;
  std::vector<std::vector<std::string>> rows;
};

void onField(void* field, std::size_t length, void* data) {
  auto* state = static_cast<ParseState*>(data);
  // An empty field may arrive as a null pointer; it becomes an empty string.
  state->row.emplace_back(field == nullptr ? "" : static_cast<const char*>(field), length);
}

void onRowEnd(int /*terminator*/, void* data) {
  auto* state = static_cast<ParseState*>(data);
  // A blank line is no case.
  const bool blank = state->row.size() == 1 && state->row[0].empty();
  if (!blank) state->rows.push_back(std::move(state->row));
  state->row.clear();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(msg::batchCannotRead(path));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error(msg::batchCannotRead(path));
  return text.str();
}

std::string secondsLeft(double seconds) {
  // Negative (no rate yet) or implausibly large estimates show "?"; others are rounded, e.g. 29.6
  // gives "30".
  if (seconds < 0 || seconds > 1e7) return "?";
  return std::to_string(static_cast<long long>(seconds + 0.5));
}

// The bar or the line of progress.
class Progress {
 public:
  Progress(std::FILE* out, bool terminal, std::size_t total)
      : out_(out), terminal_(terminal), total_(total), start_(Clock::now()) {}

  void show(std::size_t done, bool last) {
    if (out_ == nullptr) return;
    const Clock::time_point now = Clock::now();
    // Off a terminal, lines are limited to one per second except the final one; a terminal bar
    // redraws on every call.
    if (!terminal_ && !last && now - lastLine_ < std::chrono::seconds(1)) return;
    lastLine_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
    // e.g. 25 of 100 cases in 10 s gives 2.5 cases/s and 30 s left.
    const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : -1;
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.1f", rate);
    if (terminal_) {
      constexpr std::size_t kWidth = 30;
      // The bar fills done/total of 30 cells, e.g. 25 of 100 gives 7; an empty batch shows a full
      // bar.
      const std::size_t filled = total_ == 0 ? kWidth : done * kWidth / total_;
      std::fprintf(out_, "\r[%s%s] %zu/%zu  %s cases/s  %s s left  ",
                   std::string(filled, '#').c_str(), std::string(kWidth - filled, '-').c_str(),
                   done, total_, rateText, secondsLeft(left).c_str());
      if (last) std::fputc('\n', out_);
    } else {
      std::fprintf(out_, "%zu/%zu cases, %s cases/s, %s s left\n", done, total_, rateText,
                   secondsLeft(left).c_str());
    }
    std::fflush(out_);
  }

  double elapsedSeconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }

 private:
  std::FILE* out_;
  bool terminal_;
  std::size_t total_;
  Clock::time_point start_;
  Clock::time_point lastLine_{};
};

}  // namespace

CaseTable parseCaseTable(const std::string& text, const std::string& errorText) {
  std::string_view body(text);
  // Three leading marker bytes are stripped so the first header name compares cleanly.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  csv_parser parser;
  if (csv_init(&parser, CSV_APPEND_NULL) != 0) throw std::runtime_error(errorText);
  ParseState state;
  const std::size_t used = csv_parse(&parser, body.data(), body.size(), onField, onRowEnd, &state);
  // Parsing must consume the whole text, and csv_fini flushes a last row that has no line ending;
  // either failure, or no row at all, throws errorText.
  const bool ok = used == body.size() && csv_fini(&parser, onField, onRowEnd, &state) == 0;
  csv_free(&parser);
  if (!ok || state.rows.empty()) throw std::runtime_error(errorText);
  CaseTable table;
  // The first kept row is the header and every later row is a case; a file with only a header
  // gives no cases.
  table.header = std::move(state.rows.front());
  table.rows.assign(std::make_move_iterator(state.rows.begin() + 1),
                    std::make_move_iterator(state.rows.end()));
  return table;
}

std::string csvRow(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    // csv_write quotes the field and doubles embedded quotes, so twice the length plus two quotes
    // always fits, e.g. a"b becomes "a""b".
    std::string quoted(cells[i].size() * 2 + 2, '\0');
    const std::size_t n = csv_write(quoted.data(), quoted.size(), cells[i].data(), cells[i].size());
    quoted.resize(n);
    line += quoted;
  }
  // Rows end with CRLF.
  return line + "\r\n";
}

std::vector<std::vector<std::string>> resultHeader(const TORVServerForm& page,
                                                   const std::vector<std::string>& caseHeader,
                                                   bool labels) {
  std::vector<std::string> names = caseHeader;
  for (const OutputRec& rec : page.OutputList) names.push_back(rec->VarName);
  names.push_back("status");
  names.push_back("message");
  // Without labels there is one header row: case columns, output variable names, then status and
  // message.
  if (!labels) return {std::move(names)};
  std::vector<std::string> texts;
  const std::vector<ItemLabel> inputLabels = namedInputLabels(page);
  for (const std::string& name : caseHeader) {
    const std::optional<std::size_t> at = namedInputIndex(page, name);
    // Case columns that name no input get an empty label text.
    texts.push_back(at ? inputLabels[*at].captionAndUnits() : std::string());
  }
  for (const ItemLabel& label : outputLabels(page)) texts.push_back(label.captionAndUnits());
  // Pads the label row with empty cells under status and message so both rows have the same width.
  texts.resize(names.size());  // status, message
  return {std::move(names), std::move(texts)};
}

int runBatch(const BatchOptions& options, const CaseRunner& runner, std::FILE* progressOut,
             bool terminal, const std::atomic<bool>& stopRequested) {
  const CaseTable table =
      parseCaseTable(readFile(options.casesFile), msg::batchBadCsv(options.casesFile));
  // The case count is checked before anything is solved or the output file is created.
  if (table.rows.size() > kMaxBatchCases) {
    throw std::runtime_error(msg::batchTooManyCases(options.casesFile, kMaxBatchCases));
  }
  // The output columns come from the layout as the cases will see it.
  std::vector<std::vector<std::string>> header;
  std::size_t outputCount = 0;
  {
    // The page is built once only for the header and the output count, and is released before
    // solving starts.
    const std::unique_ptr<TORVServerForm> page = runner.buildPage();
    header = resultHeader(*page, table.header, options.labels);
    outputCount = page->OutputList.size();
  }

  // An existing result file is truncated.
  std::ofstream out(options.outFile, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(msg::batchCannotWrite(options.outFile));
  for (const std::vector<std::string>& row : header) out << csvRow(row);

  const std::size_t total = table.rows.size();
  // Finished rows wait here as CSV text until every earlier row is written.
  std::vector<std::optional<std::string>> rows(total);
  std::mutex mutex;  // guards rows and running; a leaf lock
  std::condition_variable rowDone;
  std::atomic<std::size_t> next{0};
  std::size_t errors = 0;

  // Batch runs are recorded under the account that started them.
  SolveOrigin origin;
  origin.entry = "batch";
  // The user is the name of the effective user's account when the system knows it, and is
  // otherwise left empty.
  if (const passwd* account = ::getpwuid(::geteuid())) origin.user = account->pw_name;
  origin.client = "local";

  auto solveRow = [&](std::size_t index) {
    const std::vector<std::string>& cells = table.rows[index];
    std::vector<NamedInput> inputs;
    // Only non-empty cells become inputs; cells beyond the header are ignored, and missing inputs
    // are left to the page.
    for (std::size_t c = 0; c < cells.size() && c < table.header.size(); ++c) {
      if (!cells[c].empty()) inputs.push_back({table.header[c], cells[c]});
    }
    std::vector<std::string> row = cells;
    // The echoed case cells are cut or padded to the header width so the columns line up.
    row.resize(table.header.size());
    std::string status = "ok";
    std::string message;
    try {
      const CaseAnswer answer = runner.solve(inputs, false, origin);
      if (!answer.problems.empty()) {
        status = "error";
        for (const InputProblem& p : answer.problems) {
          // Input problems are joined with "; " into one message.
          message += (message.empty() ? "" : "; ") + p.message;
        }
      } else if (!answer.error.empty()) {
        status = "error";
        message = answer.error;
      }
      for (std::size_t o = 0; o < outputCount; ++o) {
        // Outputs are taken by position; missing ones leave an empty cell.
        row.push_back(o < answer.outputs.size() ? answer.outputs[o].text : std::string());
      }
    } catch (const std::exception& e) {
      // A file the system refused, a layout that no longer builds: this row's message.
      status = "error";
      message = e.what();
      // Pads to header plus outputs so status and message still land in their own columns.
      row.resize(table.header.size() + outputCount);
    }
    row.push_back(status);
    row.push_back(message);
    std::lock_guard lock(mutex);
    if (status != "ok") ++errors;
    // Each index is written once, by the worker that took it, under the lock.
    rows[index] = csvRow(row);
    rowDone.notify_all();
  };

  // The job count is kept within 1 and kMaxBatchJobs, e.g. 0 runs one worker.
  const int jobs = std::clamp(options.jobs, 1, kMaxBatchJobs);
  std::vector<std::jthread> workers;
  std::size_t finished = 0;  // workers that ran out of cases or were stopped
  for (int j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      for (;;) {
        // The stop flag is checked before each new case, so a case already started still finishes.
        if (stopRequested.load()) break;
        // fetch_add hands each index to exactly one worker; counts beyond total only end the loop.
        const std::size_t index = next.fetch_add(1);
        if (index >= total) break;
        solveRow(index);
      }
      std::lock_guard lock(mutex);
      ++finished;
      rowDone.notify_all();
    });
  }

  // Rows go out in order as soon as every earlier row is done.
  Progress progress(progressOut, terminal, total);
  std::size_t written = 0;
  for (;;) {
    std::unique_lock lock(mutex);
    // The timed wait also redraws progress when no row finishes for 200 ms.
    rowDone.wait_for(lock, std::chrono::milliseconds(200));
    while (written < total && rows[written]) {
      out << *rows[written];
      // Written rows are freed at once, so memory holds only rows waiting behind a slower one.
      rows[written].reset();
      ++written;
    }
    // The draining and this check share one lock hold, and a worker counts itself finished only
    // after storing its last row, so when all have ended every stored row has been drained.
    const bool allEnded = finished == workers.size();
    lock.unlock();
    out.flush();
    progress.show(written, allEnded);
    if (allEnded) break;
  }
  // Clearing the jthreads joins them.
  workers.clear();  // joined
  out.close();
  // close() reveals write failures that the stream buffered.
  if (!out) throw std::runtime_error(msg::batchCannotWrite(options.outFile));

  if (progressOut != nullptr) {
    const double seconds = progress.elapsedSeconds();
    std::fprintf(
        progressOut, "%zu of %zu cases in %.1f s (%.1f cases/s), %zu with errors; results in %s\n",
        written, total, seconds, seconds > 0 ? static_cast<double>(written) / seconds : 0.0, errors,
        options.outFile.c_str());
  }
  // A stop leaves gaps, so fewer rows are written than cases and the run counts as interrupted.
  if (written < total) return kBatchInterrupted;
  return errors == 0 ? kBatchAllSolved : kBatchSomeErrors;
}

}  // namespace orv
