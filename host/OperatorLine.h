#pragma once
// Lines for the operator: what the design shows in message boxes and what start-up
// reports go, one line each, to standard error and to the application log file.
//
// Under systemd, standard error is usually a stream into the journal; the journal then
// takes a leading "<N>" as the line's priority (3 error, 4 warning, 6 information), so
// `journalctl -p err` finds the errors. The prefix is written only when standard error
// is that stream: JOURNAL_STREAM names the device and inode of the journal's socket,
// and they must be those of descriptor 2 (a child that inherited the variable but
// writes to a terminal or a file gets plain lines).
//
// Any thread may call these; each line goes out in one write.
#include <string>
#include <string_view>

namespace orv {

enum class LinePriority { Error = 3, Warning = 4, Info = 6 };

// Whether standard error is the journal's stream (checked on every call: cheap, and a
// test may redirect descriptor 2).
bool stderrIsJournal();

// One line on standard error, with the journal's priority prefix when it is the journal.
void stderrLine(LinePriority priority, std::string_view text);

// One line on standard error and one in the application log file ("<AppName>.log").
void operatorLine(LinePriority priority, const std::string& text);

}  // namespace orv
