#pragma once
// AccessLog: one line per answered request in the combined log format, with the time
// taken in microseconds as a last field, appended to a file:
//
//   127.0.0.1 - - [10/Oct/2026:13:55:36 +0000] "GET /x HTTP/1.1" 200 2326 "referer" "agent" 1234
//
// Request threads never wait for the disk: `append` puts the line into a bounded queue
// in memory and returns. The queue is split into shards, each with its own lock, and a
// thread always uses the same shard, so that the connection threads of a busy server
// do not queue up behind one lock (a thread that finds a lock taken sleeps until the
// holder runs again, which on a loaded machine is the whole of a request's tail).
// Every line carries its place in the order of the `append` calls, and the writer
// puts the shards' lines back into that order. One writer thread takes the queue in
// batches and writes each batch with one write(2), at least once per flush interval
// (one second). When the queue is full (in lines or in bytes) the line is dropped and
// counted; the writer reports the lines dropped since its last report as one line of
// the process's run-time failure log (rate limited, so a flood of requests cannot fill
// that log).
//
// `reopen` (SIGHUP, after the operator's log rotation renamed the file) asks the
// writer to write what is queued to the file it has open, then to open the path anew;
// the reopen happens on the writer thread. The destructor writes everything still
// queued and joins the writer: a clean stop loses no line.
//
// Owned above the transport (the framework's server wrapper makes one per start when
// the operator has not switched it off); HTTP servers are given a plain pointer and
// the owner keeps the log alive until they have stopped. Any thread may call append,
// reopen and dropped.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orv {

// What an access log line says of one answered request. The visitor's texts
// (requestLine, user, referer, userAgent) arrive as received and are escaped by the
// formatter, which cuts the request line to 1024 bytes and the referer and user agent
// to 256, each cut one ending in "...".
struct AccessLogEntry {
  // The client as the server variables give it (the trusted proxy's forwarded address
  // or the peer's).
  std::string client;
  std::string user;  // empty: "-"
  std::chrono::system_clock::time_point received;
  std::string requestLine;
  int status = 0;
  std::uint64_t bodyBytes = 0;  // 0: "-"
  std::string referer;          // empty: "-"
  std::string userAgent;        // empty: "-"
  std::chrono::microseconds taken{0};
};

// The line of an entry, ending in "\n".
std::string formatAccessLogLine(const AccessLogEntry& entry);

class AccessLog {
 public:
  struct Options {
    std::string path;
    // Lines waiting for the writer at most; further lines are dropped and counted.
    std::size_t maxQueuedLines = 10000;
    // Bytes of the lines waiting at most (a line holds up to a few kilobytes of
    // escaped request text), so that memory stays bounded also for long lines.
    std::size_t maxQueuedBytes = std::size_t{16} << 20;
    std::chrono::milliseconds flushInterval{1000};
    // Where the writer reports failures (dropped lines, a file it cannot open or
    // write): `cause` and the text; by default the process's rate-limited log.
    std::function<void(std::string_view cause, const std::string& text)> report;
    // False: the writer starts only at start() (tests fill the queue first).
    bool startWriter = true;
  };

  explicit AccessLog(Options options);
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  // Queues one formatted line (see formatAccessLogLine); never waits for the disk.
  void append(std::string line);
  // Asks the writer to open the file anew after writing what is queued.
  void reopen();
  // Starts the writer (once; the constructor does it unless told otherwise).
  void start();

  // Lines dropped because the queue was full, since the start.
  std::uint64_t dropped() const;
  const std::string& path() const { return options_.path; }

 private:
  struct Queued {
    std::uint64_t order;  // its place among the append calls
    std::string line;
  };
  // One part of the queue. Lock order: a shard's mutex is a leaf lock (never held with
  // another one), held only to add or take lines.
  struct alignas(64) Shard {
    std::mutex mutex;
    std::vector<Queued> lines;
  };
  static constexpr std::size_t kShards = 16;

  void run();
  // Takes the queued lines out of the shards, in the order of the append calls: all of
  // them (at the stop), or those ordered before the call (see the cut in the source).
  std::vector<Queued> takeQueued(bool everything);
  void openFile();
  void writeBatch(const std::vector<Queued>& batch);
  void reportDropped();

  Options options_;
  int fd_ = -1;  // the writer's (and, before the writer starts, the constructor's)

  std::array<Shard, kShards> shards_;
  // The next line's place in the order; lines and bytes queued (reserved before a line
  // is added, given back when it is dropped or taken); lines dropped.
  std::atomic<std::uint64_t> nextOrder_{0};
  std::atomic<std::size_t> queuedLines_{0};
  std::atomic<std::size_t> queuedBytes_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::uint64_t droppedReported_ = 0;  // the writer's
  std::vector<Queued> heldBack_;       // the writer's: lines for its next batch

  // Guards reopen_ and stop_, and the writer's wait; a leaf lock.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool reopen_ = false;
  bool stop_ = false;
  std::thread writer_;
};

}  // namespace orv
