#pragma once
// The audit trail's commands: "-VERIFYAUDIT=file" checks a trail's chain (the first
// broken line and status 1, or the count of lines and status 0); "-AUDIT=runid" prints
// the line of a run (the id a report prints) from the trail beside the executable and
// its rotated files. Both only read; the server need not run, nor be stopped.
#include <string>
#include <vector>

namespace orv {

bool HasAuditSwitch(const std::vector<std::string>& params);

// Runs the command; its status for the process (0 found or intact, 1 not found or
// broken, 2 a file that cannot be read).
int RunAuditCommand(const std::vector<std::string>& params);

}  // namespace orv
