#include "transport/AccessLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/RateLimitedLog.h"
#include "platform/TextEscaping.h"
#include "transport/HttpDate.h"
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
    writeBatch(takeQueued(true));
    reportDropped();
  }
  if (fd_ >= 0) ::close(fd_);
}

void AccessLog::start() {
  if (!writer_.joinable()) writer_ = std::thread([this] { run(); });
}

void AccessLog::append(std::string line) {
  // The bounds first: a line that would pass either is dropped.
  const std::size_t bytes = line.size();
  const std::size_t lines = queuedLines_.fetch_add(1, std::memory_order_relaxed) + 1;
  const std::size_t total = queuedBytes_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  if (lines > options_.maxQueuedLines || total > options_.maxQueuedBytes) {
    queuedLines_.fetch_sub(1, std::memory_order_relaxed);
    queuedBytes_.fetch_sub(bytes, std::memory_order_relaxed);
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Each thread keeps to one shard (threads are spread over them in turn).
  static std::atomic<std::size_t> threadsSeen{0};
  thread_local const std::size_t shard =
      threadsSeen.fetch_add(1, std::memory_order_relaxed) % kShards;
  {
    Shard& s = shards_[shard];
    std::lock_guard lock(s.mutex);
    // The order is taken under the shard's lock, so each shard's lines are in order.
    s.lines.push_back({nextOrder_.fetch_add(1, std::memory_order_relaxed), std::move(line)});
  }
  if (lines == kBatchLines) {
    // Taken and released so that the writer, between its look at the count and its
    // wait, cannot miss the call.
    { std::lock_guard lock(mutex_); }
    wake_.notify_one();
  }
}

void AccessLog::reopen() {
  {
    std::lock_guard lock(mutex_);
    reopen_ = true;
  }
  wake_.notify_one();
}

std::uint64_t AccessLog::dropped() const { return dropped_.load(std::memory_order_relaxed); }

std::vector<AccessLog::Queued> AccessLog::takeQueued(bool everything) {
  // Every line ordered before this cut is in its shard by now (a line gets its place
  // and joins its shard under the shard's lock); later ones may still be missing from
  // a shard taken early, so they wait for the next batch, behind any that are missing.
  const std::uint64_t cut = nextOrder_.load(std::memory_order_relaxed);
  std::vector<Queued> all;
  all.swap(heldBack_);
  for (Shard& s : shards_) {
    std::vector<Queued> taken;
    {
      std::lock_guard lock(s.mutex);
      taken.swap(s.lines);
    }
    for (Queued& q : taken) all.push_back(std::move(q));
  }
  std::sort(all.begin(), all.end(),
            [](const Queued& a, const Queued& b) { return a.order < b.order; });
  if (!everything) {
    const auto later =
        std::find_if(all.begin(), all.end(), [cut](const Queued& q) { return q.order >= cut; });
    heldBack_.assign(std::make_move_iterator(later), std::make_move_iterator(all.end()));
    all.erase(later, all.end());
  }
  for (const Queued& q : all) {
    queuedLines_.fetch_sub(1, std::memory_order_relaxed);
    queuedBytes_.fetch_sub(q.line.size(), std::memory_order_relaxed);
  }
  return all;
}

void AccessLog::run() {
  setCurrentThreadName("access log");
  for (;;) {
    bool reopen = false;
    bool stop = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, options_.flushInterval, [this] {
        return stop_ || reopen_ || queuedLines_.load(std::memory_order_relaxed) >= kBatchLines;
      });
      reopen = reopen_;
      reopen_ = false;
      stop = stop_;
    }
    // The lines queued before a reopen request belong to the file that was open then.
    writeBatch(takeQueued(stop));
    reportDropped();
    if (reopen) openFile();
    if (stop) return;
  }
}

void AccessLog::openFile() {
  const int fd = ::open(options_.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    // The file open before (if any) stays in use.
    options_.report("access-log",
                    "Cannot open the access log " + options_.path + ": " + std::strerror(errno));
    return;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void AccessLog::writeBatch(const std::vector<Queued>& batch) {
  if (batch.empty() || fd_ < 0) return;
  std::string bytes;
  std::size_t size = 0;
  for (const Queued& q : batch) size += q.line.size();
  bytes.reserve(size);
  for (const Queued& q : batch) bytes += q.line;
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
  const std::uint64_t dropped = dropped_.load(std::memory_order_relaxed);
  if (dropped == droppedReported_) return;
  options_.report("access-log-full",
                  "The access log dropped " + std::to_string(dropped - droppedReported_) +
                      " lines: its queue of " + std::to_string(options_.maxQueuedLines) +
                      " lines was full");
  droppedReported_ = dropped;
}

}  // namespace orv
