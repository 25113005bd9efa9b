#pragma once
// What a run that was killed (SIGKILL, a crash, a power cut) leaves behind, found and
// removed by the next start: folders that a run marked as its own while it lived, and
// temporary files that no writer finished.
//
// A marked folder holds the file kRunMarkFile: "ORVWS <process id> <start time>", the
// start time in clock ticks since boot as /proc/<pid>/stat gives it, so that a process
// id given to another program since then is not taken for the run. Only folders of this
// user that carry the mark of a process that no longer runs are removed; a folder
// without a mark, a mark that cannot be read, or a /proc that cannot be read keeps the
// folder.
//
// Plain functions without state; safe from any thread.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

inline constexpr std::string_view kRunMarkFile = ".orvws-run";

// Writes this process's mark into `folder` (which ends in "/"). False when it cannot
// be written (the folder is then simply never cleaned by a later start).
bool markFolderAsThisRun(const std::string& folder);

// Removes every folder directly inside `parent` (which ends in "/") that carries the mark
// of a run that has ended. Returns how many were removed.
std::size_t removeFoldersOfEndedRuns(const std::string& parent);

// Removes the regular files directly inside `folder` whose names start with `prefix`
// and that were last written more than `age` ago (a writer still at work keeps its
// file). Returns how many were removed.
std::size_t removeStaleFiles(const std::string& folder, std::string_view prefix,
                             std::chrono::seconds age);

}  // namespace orv
