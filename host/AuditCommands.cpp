/*
 * Carries out -VERIFYAUDIT and -AUDIT over audit trail files, only reading them. verify checks one
 * named file's chain; find searches the current trail and then its rotated files for a run's line,
 * and prints the first match. Both switches may be given in one call, and the worse of their two
 * statuses is returned.
 */
#include "host/AuditCommands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "app/AuditTrail.h"
#include "host/CommandLine.h"
#include "platform/ExePaths.h"

namespace orv {

namespace {

// The trail beside the executable, then its rotated files ("ORVWS-audit.log.1", ...),
// in name order.
std::vector<std::string> trailFiles() {
  const std::string current = auditLogPath();
  std::vector<std::string> files{current};
  const std::filesystem::path folder = std::filesystem::path(current).parent_path();
  // The trailing dot keeps the current file itself out and takes only names such as
  // "ORVWS-audit.log.1".
  const std::string prefix = std::filesystem::path(current).filename().string() + ".";
  std::error_code ec;
  std::vector<std::string> rotated;
  // With the error code, a folder that cannot be listed yields no entries, and only the current
  // file is searched.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Compressed rotations are left to the operator's tools.
    if (name.starts_with(prefix) && !name.ends_with(".gz") && entry.is_regular_file())
      rotated.push_back(entry.path().string());
  }
  // Plain text order: "log.10" sorts before "log.2".
  std::sort(rotated.begin(), rotated.end());
  files.insert(files.end(), rotated.begin(), rotated.end());
  return files;
}

int verify(const std::string& file) {
  try {
    const AuditCheck check = verifyAuditFile(file);
    // A brokenLine of 0 means no broken line was found.
    if (check.brokenLine != 0) {
      std::printf("%s: line %zu is broken: %s\n", file.c_str(), check.brokenLine,
                  check.problem.c_str());
      return 1;
    }
    std::printf("%s: %zu lines, chain intact (from %s to %s)\n", file.c_str(), check.lines,
                check.first.empty() ? "-" : check.first.c_str(),
                check.last.empty() ? "-" : check.last.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}

int find(const std::string& runId) {
  bool readAny = false;
  for (const std::string& file : trailFiles()) {
    try {
      if (const std::optional<std::string> line = findAuditLine(file, runId)) {
        std::printf("%s\n", line->c_str());
        return 0;
      }
      // Set only after a file was read through without a match, so status 2 means no file could be
      // read at all.
      readAny = true;
    } catch (const std::exception&) {
      // A rotated file that went meanwhile; the others are still searched.
    }
  }
  if (!readAny) {
    std::fprintf(stderr, "The audit trail %s cannot be read.\n", auditLogPath().c_str());
    return 2;
  }
  std::fprintf(stderr, "Run %s is not in the audit trail %s.\n", runId.c_str(),
               auditLogPath().c_str());
  return 1;
}

}  // namespace

bool HasAuditSwitch(const std::vector<std::string>& params) {
  return cmdLineSwitchValue(params, "VERIFYAUDIT").has_value() ||
         cmdLineSwitchValue(params, "AUDIT").has_value();
}

int RunAuditCommand(const std::vector<std::string>& params) {
  int status = 0;
  if (const std::optional<std::string> file = cmdLineSwitchValue(params, "VERIFYAUDIT"))
    status = verify(*file);
  if (const std::optional<std::string> runId = cmdLineSwitchValue(params, "AUDIT"))
    status = std::max(status, find(*runId));
  std::fflush(stdout);
  return status;
}

}  // namespace orv
