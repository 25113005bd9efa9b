#include "host/BatchMode.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "app/api/BatchRun.h"
#include "framework/server/IWInit.h"
#include "framework/server/TIWServerControllerBase.h"
#include "host/CommandLine.h"
#include "host/Messages.h"
#include "platform/Process.h"
#include "host/TIWStart.h"

namespace orv {

namespace {

// Set by the signal handler; read by the batch between cases. A lock-free atomic is
// safe to store from a handler.
std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onBatchStopSignal(int) { gStopRequested.store(true); }

// Installs the handlers for the batch's lifetime and puts the earlier ones back.
class StopSignals {
 public:
  StopSignals() {
    struct sigaction sa {};
    sa.sa_handler = onBatchStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &oldInt_);
    ::sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~StopSignals() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

int jobsFrom(const std::optional<std::string>& text, int operatorJobs) {
  if (text) {
    int jobs = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), jobs);
    if (ec != std::errc() || end != text->data() + text->size() || jobs < 1 || jobs > kMaxBatchJobs) {
      throw std::runtime_error("-JOBS= takes a whole number from 1 to " +
                               std::to_string(kMaxBatchJobs) + ", not \"" + *text + "\".");
    }
    return jobs;
  }
  if (operatorJobs > 0) return operatorJobs;
  return std::min(processorCores(), kMaxBatchJobs);
}

}  // namespace

bool HasBatchSwitch(const std::vector<std::string>& params) {
  return cmdLineSwitchValue(params, "BATCH").has_value();
}

int RunBatchMode(const std::vector<std::string>& params) {
  try {
    BatchOptions options;
    options.casesFile = cmdLineSwitchValue(params, "BATCH").value_or("");
    options.outFile = cmdLineSwitchValue(params, "OUT").value_or("");
    options.labels = findCmdLineSwitch(params, "LABELS");
    if (options.casesFile.empty()) throw std::runtime_error("-BATCH= needs the case file's name.");
    if (options.outFile.empty()) throw std::runtime_error("-OUT= needs the result file's name.");

    const AppInitProc appInit = GetAppInit();
    if (!appInit) throw std::runtime_error(std::string(msg::kAppNotInitialized));
    appInit();
    const TIWServerControllerBase* controller = IWServerController();
    options.jobs = jobsFrom(cmdLineSwitchValue(params, "JOBS"),
                            controller != nullptr ? controller->Operator().batchJobs : 0);

    // The cycle's files carry this process's ID where a server's carry its port, so a
    // batch run beside a running server never meets that server's files.
    ServerFormSettings settings;
    settings.port = static_cast<int>(::getpid());
    const CaseRunner runner(settings);

    gStopRequested.store(false);
    const StopSignals signals;
    return runBatch(options, runner, stderr, ::isatty(STDERR_FILENO) == 1, gStopRequested);
  } catch (const std::exception& e) {
    logStartError(e.what());
    return kBatchFailed;
  }
}

}  // namespace orv
