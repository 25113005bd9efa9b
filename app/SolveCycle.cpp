// The solve cycle: what the calculate button does. It checks the visitor's numeric
// inputs, writes them with the page's export requests into a solver input file, runs the
// solver program and waits for it, and shows the result line (or the error line) the
// solver wrote.
//
// Files of concurrent cycles never meet: each cycle holds a number of the process's
// CycleNumberPool while it deals with its files, and exports its plots to files of its
// own, so one visitor never reads, deletes or sees what another visitor's solver wrote.
#include "app/SolveCycle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/AnsiTextFile.h"
#include "app/CycleNumberPool.h"
#include "app/Messages.h"
#include "app/ResultCache.h"
#include "app/SolveAudit.h"
#include "app/WDiagramU.h"
#include "app/mylib/myLib.h"
#include "framework/render/MarkupText.h"
#include "framework/server/CurrentSession.h"
#include "framework/server/ServerMetrics.h"
#include "framework/server/SolverQueue.h"
#include "framework/server/TIWApplication.h"
#include "framework/server/TIWServerControllerBase.h"
#include "platform/AsciiText.h"
#include "platform/Picture.h"
#include "platform/RateLimitedLog.h"
#include "transport/InErrors.h"

namespace orv {

namespace detail {

namespace {


// Position of the first ".DLY" in any letter case, or npos.
std::size_t findDly(std::string_view name) { return findIgnoreCase(name, ".DLY"); }

std::string quotedIfBlank(std::string_view word) {
  if (word.find_first_of(" \t") == std::string_view::npos) return std::string(word);
  return "\"" + std::string(word) + "\"";
}

}  // namespace

std::string solveCycleBase(std::string_view dlyFile, int port, int number) {
  const std::size_t nameStart =
      dlyFile.rfind('/') == std::string_view::npos ? 0 : dlyFile.rfind('/') + 1;
  const std::string_view name = dlyFile.substr(nameStart);
  const std::size_t dly = findDly(name);
  const std::string_view stem = dly == std::string_view::npos ? name : name.substr(0, dly);
  return std::string(dlyFile.substr(0, nameStart)) + std::string(stem) + "@" +
         std::to_string(port) + "_" + std::to_string(number);
}

std::string plotCycleFile(std::string_view plotFile, int port, int number) {
  const std::size_t slash = plotFile.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = plotFile.rfind('.');
  if (dot == std::string_view::npos || dot < nameStart) dot = plotFile.size();
  return std::string(plotFile.substr(0, dot)) + "@" + std::to_string(port) + "_" +
         std::to_string(number) + std::string(plotFile.substr(dot));
}

std::string solverCommandLine(std::string_view program, std::string_view inputFile) {
  const std::string argument = "/DIAGRAMINPUT=" + std::string(inputFile);
  return quotedIfBlank(program) + " " + quotedIfBlank(argument);
}

ResultField splitResultField(std::string_view field) {
  const std::size_t bracket = field.find('[');
  if (bracket == std::string_view::npos) return {std::string(field), {}};
  return {trimmedCopy(field.substr(0, bracket)), trimmedCopy(field.substr(bracket))};
}

std::string secondsText(std::chrono::milliseconds limit) {
  const std::int64_t ms = limit.count();
  std::string text = std::to_string(ms / 1000);
  if (const std::int64_t rest = ms % 1000; rest != 0) {
    std::string fraction = std::to_string(rest < 0 ? -rest : rest);
    fraction.insert(0, 3 - fraction.size(), '0');
    while (fraction.back() == '0') fraction.pop_back();
    if (ms < 0 && ms / 1000 == 0) text = "-" + text;
    text += "." + fraction;
  }
  return text;
}

}  // namespace detail

namespace {

// The solver gets this long to write its result or error file after its process ended
// (a first look at once, then 251 looks 5 ms apart: a file system that shows a new
// file late is waited for).
constexpr int kResultPolls = 251;
constexpr auto kResultPollInterval = std::chrono::milliseconds(5);

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace

namespace detail {

// The names of one cycle's files, and the clean-up of those the solver may have left.
struct CycleFiles {
  std::string input;               // base + ".TXT": written by the cycle
  std::string result;              // base + ".out": written by the solver on success
  std::string error;               // base + ".err": written by the solver on failure
  std::vector<std::string> plots;  // one per plot, in PlotList order

  // Removes what the solver wrote (result, error, plot pictures) unless the operator
  // keeps the files.
  void removeSolverFiles() const {
    if (TORVServerForm::ShiftKey()) return;
    removeFile(result);
    removeFile(error);
    for (const std::string& plot : plots) removeFile(plot);
  }
};

}  // namespace detail

namespace {

// Removes every file of the cycle when an error leaves the handler early (a file the
// system refused to write or read, a plot picture that cannot be loaded), unless the
// operator keeps the files.
class RemoveOnError {
 public:
  explicit RemoveOnError(const detail::CycleFiles& files) : files_(files) {}
  RemoveOnError(const RemoveOnError&) = delete;
  RemoveOnError& operator=(const RemoveOnError&) = delete;
  ~RemoveOnError() {
    if (std::uncaught_exceptions() > uncaught_ && !TORVServerForm::ShiftKey()) {
      removeFile(files_.input);
      files_.removeSolverFiles();
    }
  }

 private:
  const detail::CycleFiles& files_;  // lives in the handler's frame, as this guard does
  int uncaught_ = std::uncaught_exceptions();
};

// Counts a solver run that has ended, with its run time, in the server's metrics.
void countSolverRun(ProcessOutcome outcome, std::chrono::steady_clock::duration took) {
  ServerMetrics& m = metrics();
  if (outcome == ProcessOutcome::StartFailed) {
    m.solvesFailed.add();
    return;
  }
  m.solverSeconds.observe(std::chrono::duration<double>(took).count());
  switch (outcome) {
    case ProcessOutcome::TimedOut:
      m.solvesTimedOut.add();
      break;
    case ProcessOutcome::Stopped:
      m.solvesFailed.add();
      break;
    case ProcessOutcome::Cancelled:
      m.solvesCancelled.add();
      break;
    default:
      m.solvesFinished.add();
      break;
  }
}

// A turn of the process's solvers for the visitor of this request (known by the
// session, so that the visitor's page can follow and cancel it); a page that solves
// without a server controller runs its solver at once.
SolverQueue::Slot solverTurn() {
  const TIWServerControllerBase* controller = IWServerController();
  if (controller == nullptr) return SolverQueue::unqueued();
  const TIWApplication* session = currentSession();
  return controller->solverQueue().enter(session != nullptr ? session->AppID() : std::string());
}

// What the status box says when the solve got no turn (one log line for a refusal).
std::string_view noTurnMessage(SolverQueue::Admission admission) {
  switch (admission) {
    case SolverQueue::Admission::Cancelled:
      return msg::kCancelled;
    case SolverQueue::Admission::Full:
      LogRuntimeFailure(
          "solver queue full",
          "Solver queue full: a solve was turned away at MaxWaiting=" +
              std::to_string(IWServerController()->solverQueue().limits().maxWaiting));
      return msg::kSolverQueueFull;
    case SolverQueue::Admission::TimedOut:
      LogRuntimeFailure("solver queue wait",
                        "Solver queue: a solve found no turn within MaxWaitSeconds");
      return msg::kSolverWaitTooLong;
    case SolverQueue::Admission::Stopped:
    case SolverQueue::Admission::Granted:
      break;
  }
  return msg::kServerStopping;
}

}  // namespace

// The solve cycle in four steps: the solver input file is written, the solver takes a
// turn (unless the result cache answers), it runs, and its answer is shown. Each step
// that ends the cycle early has said why in the status box.
void TORVServerForm::SolveButtonClick(TIWCustomControl& /*Sender*/) {
  // The cycle's line in the audit trail, written however the cycle ends.
  SolveAudit audit(*this);
  Status->setText(std::string(msg::kCalculating));
  Status->Show();
  Status->setRole(kStatusRole);
  LoadFilesBox->Hide();
  SaveEdit->Hide();

  // A page that found no layout file with its solver has nothing to run, and no folder
  // to put the cycle's files in.
  if (DLYFile.empty() || ORVName.empty()) {
    Status->setText(std::string(msg::kProgramDidNotRun));
    Beep();
    return;
  }

  // Held until this handler has dealt with every file of the cycle.
  const CycleNumberPool::Lease lease = CycleNumberPool::process().acquire();
  const std::string base = detail::solveCycleBase(DLYFile, port_, lease.number());
  detail::CycleFiles files{base + ".TXT", base + ".out", base + ".err", {}};
  files.plots.reserve(PlotList.size());
  for (const PlotInfoRec& plot : PlotList) {
    files.plots.push_back(detail::plotCycleFile(plot.FN, port_, lease.number()));
  }
  const RemoveOnError removeOnError(files);

  std::string inputBytes;
  if (!writeSolverInput(files, inputBytes)) return;

  // Inputs solved before are answered from the result cache: its answer is in the
  // cycle's files now, as the solver would have left them, and the solver need not run
  // (nor wait for a turn). Otherwise the solver runs in its turn, which ends with its
  // process; the time limit counts from the solver's start, not from the wait.
  ResultCache* const resultCache = SolveResultCache();
  CachedSolve cached(resultCache, *this, inputBytes, files.result, files.plots);
  audit.answeredFromCache(cached.answered());
  if (resultCache != nullptr)
    (cached.answered() ? metrics().cacheHits : metrics().cacheMisses).add();
  if (cached.answered()) metrics().solvesAnswered.add();
  const std::chrono::milliseconds limit = SolverTimeLimit();
  ProcessOutcome outcome = ProcessOutcome::Finished;
  if (!cached.answered()) {
    std::optional<SolverQueue::Slot> turn = takeSolverTurn(files);
    if (!turn) return;
    outcome = runSolver(files, *turn, limit);
  }
  if (!solverFinished(files, outcome, limit)) return;
  showSolverAnswer(files, cached);
}

bool TORVServerForm::writeSolverInput(const detail::CycleFiles& files, std::string& inputBytes) {
  if (fileExists(files.input)) removeFile(files.input);
  std::optional<AnsiTextFile> input = AnsiTextFile::create(files.input);
  // A folder that takes no file (full, read-only): the status box says so without the
  // path, which goes to the log, and the cycle ends without its solver.
  auto notStored = [&](int error) {
    logStorageFailure(files.input, error);
    input.reset();
    removeFile(files.input);
    Status->setText(std::string(msg::kCouldNotStoreData));
    Status->Show();
    Beep();
    return false;
  };
  if (!input) return notStored(errno);

  // A rejected input ends the cycle: the edit gets the focus, the message shows, and
  // the input file goes.
  auto reject = [&](TIWEdit& edit, const std::string& message) {
    if (edit.CanReceiveFocus()) edit.SetFocus();
    // The message quotes what the visitor typed: ShowRefusal escapes it.
    ShowRefusal(message);
    input.reset();  // closed without writing what was collected
    removeFile(files.input);
    return false;
  };

  for (const InputRec& rec : InputList) {
    if (rec.aIWInput != nullptr) {
      const std::string& text = rec.aIWInput->Text();
      if (std::optional<std::string> problem = inputTextProblem(*rec.item, text)) {
        return reject(*rec.aIWInput, *problem);
      }
      if (isStringInput(*rec.item)) {
        input->writeLine(rec->VarName + "='" + text + "'");
        continue;
      }
      // The text as typed, not the number read from it: "1,5e3" stays "1,5e3".
      input->writeLine(rec->VarName + "=" + text);
    } else if (rec.aIWComboBox != nullptr && rec->DropDown) {
      // A list without a chosen entry has nothing to say.
      const int index = rec.aIWComboBox->ItemIndex();
      if (index < 0 || static_cast<std::size_t>(index) >= rec->DropDown->size()) continue;
      const std::string& entry = (*rec->DropDown)[static_cast<std::size_t>(index)];
      if (entry.find('\'') == std::string::npos)
        input->writeLine(rec->VarName + "='" + entry + "'");
      if (const auto marker = entry.find("//"); marker != std::string::npos) {
        input->writeLine(entry.substr(marker + 2));
      }
    }
  }

  for (const TIWCheckBox* box : CheckBoxList) {
    // Lines before the first "--" apply to a checked box, lines after it to an
    // unchecked one.
    bool afterDivider = false;
    for (const std::string& line : box->ExtraTagParams()) {
      if (line == "--") {
        afterDivider = true;
      } else if (line != "<>" && box->Checked() != afterDivider) {
        input->writeLine(line);
      }
    }
  }

  for (const RadioGroupRec& group : RadioGroupList) {
    if (const std::vector<std::string>* block = group->blockOfItem(group.aIWRadio->ItemIndex())) {
      for (const std::string& line : *block) input->writeLine(line);
    }
  }

  // Whatever lies under the names the solver will write is not this cycle's answer.
  if (fileExists(files.result)) removeFile(files.result);
  for (const std::string& plot : files.plots) {
    if (fileExists(plot)) removeFile(plot);
  }
  std::string exportLine = "$EXPORT '" + files.result + "' /U /D ";
  for (const OutputRec& rec : OutputList) exportLine += rec->VarName + " ";
  input->writeLine(exportLine);
  for (std::size_t i = 0; i < PlotList.size(); ++i) {
    input->writeLine("$EXPORTPLOT '" + files.plots[i] + "' " +
                     std::to_string(PlotList[i].PlotWindowNo) + " /R=1");
  }
  if (!input->close()) return notStored(errno);
  inputBytes = input->bytes();
  return true;
}

std::optional<SolverQueue::Slot> TORVServerForm::takeSolverTurn(const detail::CycleFiles& files) {
  SolverQueue::Slot turn = solverTurn();
  if (turn.granted()) return turn;
  if (turn.admission() == SolverQueue::Admission::Cancelled) metrics().solvesCancelled.add();
  if (!ShiftKey()) removeFile(files.input);
  if (turn.admission() == SolverQueue::Admission::Cancelled) GrayOut();
  Status->setText(std::string(noTurnMessage(turn.admission())));
  Status->Show();
  return std::nullopt;
}

ProcessOutcome TORVServerForm::runSolver(const detail::CycleFiles& files,
                                         const SolverQueue::Slot& turn,
                                         std::chrono::milliseconds limit) {
  metrics().solvesStarted.add();
  const auto solverStart = std::chrono::steady_clock::now();
  const ProcessOutcome outcome = RunProgramOK(detail::solverCommandLine(ORVName, files.input),
                                              MainDir, limit, turn.stopToken());
  countSolverRun(outcome, std::chrono::steady_clock::now() - solverStart);
  metrics().solvesAnswered.add();
  return outcome;
}

bool TORVServerForm::solverFinished(const detail::CycleFiles& files, ProcessOutcome outcome,
                                    std::chrono::milliseconds limit) {
  if (outcome == ProcessOutcome::Cancelled) {
    // The visitor gave up: the solver ended with everything it started, and what it
    // left is no answer; the outputs no longer stand for the inputs shown.
    if (!ShiftKey()) removeFile(files.input);
    files.removeSolverFiles();
    GrayOut();
    Status->setText(std::string(msg::kCancelled));
    Status->Show();
    return false;
  }
  if (outcome == ProcessOutcome::StartFailed) {
    // The input file stays for whoever looks into the failed start.
    Status->setText(std::string(msg::kProgramDidNotRun));
    Status->Show();
    Beep();
    return false;
  }
  if (outcome == ProcessOutcome::TimedOut || outcome == ProcessOutcome::Stopped) {
    // The solver was stopped with everything it started (at the time limit, or because
    // the server stops); nothing it left is an answer.
    if (!ShiftKey()) removeFile(files.input);
    files.removeSolverFiles();
    Status->setText(outcome == ProcessOutcome::TimedOut
                        ? msg::programDidNotFinish(detail::secondsText(limit))
                        : std::string(msg::kServerStopping));
    Status->Show();
    return false;
  }
  return true;
}

void TORVServerForm::showSolverAnswer(const detail::CycleFiles& files, CachedSolve& cached) {
  if (!ShiftKey()) removeFile(files.input);
  Status->setText(std::string(msg::kCalculatingPleaseWait));
  Status->Show();

  // The solver has ended, so its files are usually there already: one look at once,
  // then the 251 looks 5 ms apart for a file system that shows a new file late.
  bool answered = fileExists(files.result) || fileExists(files.error);
  for (int poll = 0; !answered && poll < kResultPolls; ++poll) {
    std::this_thread::sleep_for(kResultPollInterval);
    answered = fileExists(files.result) || fileExists(files.error);
  }

  // A line beyond kMaxFirstLineBytes is not read (a runaway solver would otherwise fill
  // the server's memory and the visitor's page): the cycle fails with a clear message.
  auto answerTooLong = [&](const std::string& file) {
    LogRuntimeFailure("solver line too long", "Solver answer refused: the first line of " + file +
                                                  " is longer than " +
                                                  std::to_string(kMaxFirstLineBytes) + " bytes");
    Status->setText(std::string(msg::kSolverLineTooLong));
    Status->Show();
    files.removeSolverFiles();
  };
  if (fileExists(files.error)) {
    // The error file wins over a result file written as well.
    const std::optional<FirstLine> line = readAnsiFirstLine(files.error);
    if (!line) throw std::runtime_error(msg::cycleFileNotRead(files.error));
    if (line->tooLong) return answerTooLong(files.error);
    Status->setText(TextToHTML(msg::solverError(line->text)));
    Status->Show();
    removeFile(files.result);
    files.removeSolverFiles();
    return;
  }

  if (!fileExists(files.result)) {
    Status->setText(std::string(msg::kOutputFileNotFound));
    Status->Show();
    files.removeSolverFiles();
    return;
  }

  std::optional<FirstLine> firstLine = readAnsiFirstLine(files.result);
  if (!firstLine) throw std::runtime_error(msg::cycleFileNotRead(files.result));
  if (firstLine->tooLong) return answerTooLong(files.result);
  std::string& resultLine = firstLine->text;
  cached.keepResult();
  if (!ShiftKey()) removeFile(files.result);
  Status->Hide();
  Status->setText("");

  for (const OutputRec& rec : OutputList) {
    std::string field = NextToken(resultLine);
    if (rec->Format.Style == DecStyle::StrVar) {
      // A string result shows as written and keeps its colour.
      rec.aIWOutput->setText(TextToHTML(field));
      continue;
    }
    // The solver formatted the number; it is shown as written.
    detail::ResultField parts = detail::splitResultField(field);
    std::string text = std::move(parts.value);
    if (rec->ShowUnits) text += " " + parts.units;
    rec.aIWOutput->setText(TextToHTML(text));
    rec.aIWOutput->WebFont().setColor(rec->FontColor);
  }

  for (std::size_t i = 0; i < PlotList.size(); ++i) {
    const PlotInfoRec& plot = PlotList[i];
    // A plot the solver did not draw this time keeps its picture.
    if (!fileExists(files.plots[i])) continue;
    plot.theImage->Picture().LoadFromFile(files.plots[i]);
    plot.theImage->setWidth(plot.Width);
    plot.theImage->setHeight(plot.Height);
    const std::int64_t right = std::int64_t{plot.theImage->Left()} + plot.theImage->Width();
    if (right > std::int64_t{Status->Left()} + Status->Width()) {
      Status->setWidth(static_cast<int>(std::min<std::int64_t>(right - Status->Left(), INT32_MAX)));
    }
  }
  cached.store();
  files.removeSolverFiles();
}

}  // namespace orv
