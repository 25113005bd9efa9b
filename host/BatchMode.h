#pragma once
// Batch mode of the executable: "-BATCH=cases.csv -OUT=results.csv [-JOBS=N] [-LABELS]"
// solves every case of the case file with the calculation beside the executable and
// writes the results (with -LABELS under a second header row of captions and units),
// instead of serving. Start-up builds the server controller as for serving (so
// port.ini's settings apply) but opens no listener.
#include <optional>
#include <string>
#include <vector>

namespace orv {

// Whether the parameters ask for a batch run ("-BATCH=" given).
bool HasBatchSwitch(const std::vector<std::string>& params);

// Runs the batch; the process's exit status (see app/api/BatchRun.h). A switch or file
// problem is one line on standard error and in the log, and status 1. Ctrl-C (SIGINT)
// or SIGTERM stops it cleanly with the rows done so far written.
int RunBatchMode(const std::vector<std::string>& params);

}  // namespace orv
