#pragma once
// Run-time failures that a peer can provoke at will (failed accepts, refused
// connections, cut-off slow senders, errors escaping a connection) must each leave a
// trace in the log without letting an attack fill the disk. RateLimitedLog writes at
// most one line per cause per interval (one second for the process's log); the lines
// of the same cause that arrive within the interval are counted, and the next line of
// that cause says how many were left out ("(12 more suppressed)"). `flush` writes the
// counts still pending, so a burst that ends is never lost entirely.
//
// A line is at most kMaxLogLineBytes long; request text quoted in it (a path, a user
// agent, a message that repeats them) goes through logField first, so that one request
// can add no more than a few hundred bytes to the log whatever it sends.
//
// Threads: any thread may log; one mutex guards the per-cause table and is a leaf lock
// (the line is written after it is released). The process-wide instance writes through
// LogFileAppend into the application's ".log" file; tests make their own with a sink and
// a clock of their own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace orv {

// The most bytes of request text one field of a log line carries.
inline constexpr std::size_t kLogFieldBytes = 256;
// The most bytes of one line of the rate-limited log (the suppressed count aside).
inline constexpr std::size_t kMaxLogLineBytes = 4096;

// `text` as one field of a log line: CR, LF and other control bytes become blanks, and
// beyond `maxBytes` the text is cut (never inside a UTF-8 sequence) and ends in
// "... (N bytes)" with its full length.
std::string logField(std::string_view text, std::size_t maxBytes = kLogFieldBytes);

class RateLimitedLog {
 public:
  using Clock = std::chrono::steady_clock;
  using Sink = std::function<void(const std::string& line)>;
  using Now = std::function<Clock::time_point()>;

  RateLimitedLog(Sink sink, std::chrono::milliseconds interval, Now now = &Clock::now);

  // Writes `text` (cut to kMaxLogLineBytes) unless a line of the same cause went out
  // less than one interval ago.
  void log(std::string_view cause, const std::string& text);
  // Writes one line for every cause with suppressed lines still unreported.
  void flush();

 private:
  struct Cause {
    Clock::time_point last{};
    std::uint64_t suppressed = 0;
    std::string lastText;
  };

  Sink sink_;
  std::chrono::milliseconds interval_;
  Now now_;
  // Guards causes_; a leaf lock.
  std::mutex mutex_;
  std::map<std::string, Cause, std::less<>> causes_;
};

// The process's log of run-time failures: one line per cause per second in the
// application's log file.
RateLimitedLog& runtimeLog();

// Shorthand for runtimeLog().log(cause, text).
void LogRuntimeFailure(std::string_view cause, const std::string& text);

}  // namespace orv
