#include "transport/AccessLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/RateLimitedLog.h"
#include "transport/HttpDate.h"
#include "transport/TextEscaping.h"
#include "transport/ThreadName.h"

namespace orv {
namespace {

// A queue this long wakes the writer before its interval ends, so that a busy server
// writes in batches of about this size instead of one large batch per second.
constexpr std::size_t kBatchLines = 256;

void appendField(std::string& line, std::string_view text, bool bare) {
  if (text.empty())
    line += '-';
  else
    line += escapeLogField(text, bare);
}

// Request text a client chooses is kept to a bound per field, so that one request adds
// at most a few kilobytes to the log: the request line to kMaxRequestLineBytes (a link
// with a page's inputs stays whole), the other fields to kLogFieldBytes. A cut field
// ends in "...".
constexpr std::size_t kMaxRequestLineBytes = 1024;

void appendQuoted(std::string& line, std::string_view text, std::size_t maxBytes = kLogFieldBytes) {
  line += '"';
  if (text.size() <= maxBytes) {
    appendField(line, text, false);
  } else {
    std::size_t keep = maxBytes;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    appendField(line, text.substr(0, keep), false);
    line += "...";
  }
  line += '"';
}

}  // namespace

std::string formatAccessLogLine(const AccessLogEntry& e) {
  using std::chrono::system_clock;
  std::string line;
  line.reserve(160 + std::min(e.requestLine.size(), kMaxRequestLineBytes) +
               std::min(e.referer.size(), kLogFieldBytes) +
               std::min(e.userAgent.size(), kLogFieldBytes));
  // The client comes from the connection or a trusted proxy's header, which only an
  // address passes; escaped all the same, as a forged field costs nothing to prevent.
  appendField(line, e.client, true);
  line += " - ";
  appendField(line, e.user, true);
  line += " [";
  line += logDateFromUnix(system_clock::to_time_t(e.received));
  line += "] ";
  appendQuoted(line, e.requestLine, kMaxRequestLineBytes);
  line += ' ';
  line += std::to_string(e.status);
  line += ' ';
  if (e.bodyBytes == 0)
    line += '-';
  else
    line += std::to_string(e.bodyBytes);
  line += ' ';
  appendQuoted(line, e.referer);
  line += ' ';
  appendQuoted(line, e.userAgent);
  line += ' ';
  line += std::to_string(e.taken.count() < 0 ? 0 : e.taken.count());
  line += '\n';
  return line;
}

AccessLog::AccessLog(Options options) : options_(std::move(options)) {
  if (!options_.report) options_.report = &LogRuntimeFailure;
  openFile();
  if (options_.startWriter) start();
}

AccessLog::~AccessLog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) {
    writer_.join();
  } else {
    // Never started: what was queued is written here.
    writeBatch(queue_);
    reportDropped();
  }
  if (fd_ >= 0) ::close(fd_);
}

void AccessLog::start() {
  if (!writer_.joinable()) writer_ = std::thread([this] { run(); });
}

void AccessLog::append(std::string line) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= options_.maxQueuedLines ||
        queuedBytes_ + line.size() > options_.maxQueuedBytes) {
      ++dropped_;
      return;
    }
    queuedBytes_ += line.size();
    queue_.push_back(std::move(line));
    wake = queue_.size() == kBatchLines;
  }
  if (wake) wake_.notify_one();
}

void AccessLog::reopen() {
  {
    std::lock_guard lock(mutex_);
    reopen_ = true;
  }
  wake_.notify_one();
}

std::uint64_t AccessLog::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void AccessLog::run() {
  setCurrentThreadName("access log");
  std::vector<std::string> batch;
  for (;;) {
    bool reopen = false;
    bool stop = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, options_.flushInterval, [this] {
        return stop_ || reopen_ || queue_.size() >= kBatchLines;
      });
      batch.swap(queue_);
      queuedBytes_ = 0;
      reopen = reopen_;
      reopen_ = false;
      stop = stop_;
    }
    // The lines queued before a reopen request belong to the file that was open then.
    writeBatch(batch);
    batch.clear();
    reportDropped();
    if (reopen) openFile();
    if (stop) return;
  }
}

void AccessLog::openFile() {
  const int fd = ::open(options_.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    // The file open before (if any) stays in use.
    options_.report("access-log", "Cannot open the access log " + options_.path + ": " +
                                      std::strerror(errno));
    return;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void AccessLog::writeBatch(const std::vector<std::string>& batch) {
  if (batch.empty() || fd_ < 0) return;
  std::string bytes;
  std::size_t size = 0;
  for (const std::string& line : batch) size += line.size();
  bytes.reserve(size);
  for (const std::string& line : batch) bytes += line;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      options_.report("access-log", "Cannot write the access log " + options_.path + ": " +
                                        std::strerror(n < 0 ? errno : EIO));
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void AccessLog::reportDropped() {
  std::uint64_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    dropped = dropped_;
  }
  if (dropped == droppedReported_) return;
  options_.report("access-log-full",
                  "The access log dropped " + std::to_string(dropped - droppedReported_) +
                      " lines: its queue of " + std::to_string(options_.maxQueuedLines) +
                      " lines was full");
  droppedReported_ = dropped;
}

}  // namespace orv
