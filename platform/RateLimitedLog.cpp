/*
 * Rate-limits log lines by cause. log() trims the text, then looks up the per-cause table under
 * the mutex and either writes the line or counts it as suppressed. flush() writes the counts still
 * pending. The sink is called only after the lock is released, so a sink that logs again does not
 * block on mutex_. runtimeLog() is the process-wide instance with a one-second interval.
 */
#include "platform/RateLimitedLog.h"

#include "platform/LogFile.h"

namespace orv {

namespace {

// ("x", 3) gives "x (3 more suppressed)"; a zero count leaves the text unchanged.
std::string withCount(const std::string& text, std::uint64_t suppressed) {
  if (suppressed == 0) return text;
  return text + " (" + std::to_string(suppressed) + " more suppressed)";
}

}  // namespace

std::string logField(std::string_view text, std::size_t maxBytes) {
  std::size_t keep = text.size();
  // keep is now a byte index that still lies inside text, so text[keep] is readable while stepping
  // back over continuation bytes.
  if (keep > maxBytes) {
    keep = maxBytes;
    // Back to the start of a UTF-8 sequence, so the cut never leaves half a character.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string field(text.substr(0, keep));
  for (char& ch : field)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
  // A 300-byte text cut at 256 keeps at most 256 bytes (fewer if a character straddles the cut)
  // and ends in "... (300 bytes)".
  if (keep < text.size()) field += "... (" + std::to_string(text.size()) + " bytes)";
  return field;
}

RateLimitedLog::RateLimitedLog(Sink sink, std::chrono::milliseconds interval, Now now)
    : sink_(std::move(sink)), interval_(interval), now_(std::move(now)) {}

void RateLimitedLog::log(std::string_view cause, const std::string& whole) {
  std::string line;
  try {
    const std::string text =
        whole.size() > kMaxLogLineBytes ? logField(whole, kMaxLogLineBytes) : whole;
    const auto now = now_();
    std::lock_guard lock(mutex_);
    auto it = causes_.find(cause);
    if (it == causes_.end()) {
      it = causes_.emplace(std::string(cause), Cause{}).first;
    } else if (now - it->second.last < interval_) {
      ++it->second.suppressed;
      it->second.lastText = text;
      return;
    }
    line = withCount(text, it->second.suppressed);
    it->second.last = now;
    it->second.suppressed = 0;
    it->second.lastText.clear();
  } catch (...) {
    return;  // out of memory: the entry is lost, the caller goes on
  }
  if (sink_) sink_(line);
}

void RateLimitedLog::flush() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, cause] : causes_) {
      if (cause.suppressed == 0) continue;
      // The last suppressed line stands for all of them: it was itself one of them.
      lines.push_back(withCount(cause.lastText, cause.suppressed - 1));
      // The time of the last written line is left as it is, so flushing does not open a new
      // interval early.
      cause.suppressed = 0;
      cause.lastText.clear();
    }
  }
  if (sink_)
    for (const auto& l : lines) sink_(l);
}

RateLimitedLog& runtimeLog() {
  static RateLimitedLog log([](const std::string& line) { LogFileAppend(line, "log"); },
                            std::chrono::seconds(1));
  return log;
}

void LogRuntimeFailure(std::string_view cause, const std::string& text) {
  runtimeLog().log(cause, text);
}

}  // namespace orv
