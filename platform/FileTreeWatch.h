#pragma once
// FileTreeWatch: tells whether any file of some folder trees changed. `version()`
// answers a number that stays the same as long as no file that counts changed, was
// added, removed, renamed or replaced, and grows when one did; or none when the files
// cannot be vouched for at the moment.
//
// Two ways of knowing, chosen at the first call:
//   events: the kernel's change notification (inotify) watches every folder of the
//     trees (and the target of every linked file). A call reads the events queued
//     since the last one without waiting; the usual answer costs one read(2) that finds
//     nothing. Events of files that do not count (the owner's filter) are dropped; any
//     other event bumps the version and the trees are walked again to watch what is
//     new. The notification is written by the kernel when a write happens, so a change
//     finished before a call is always seen by that call.
//   scan: each call walks the trees and compares every file's size, modification and
//     change times, inode and device with the last walk. Used when notification cannot
//     be had (the per-user limits of instances or watches, a folder that cannot be
//     watched), when a root folder is missing (so its coming back is seen), or when the
//     owner asks for it (file systems whose changes from other machines raise no events).
//     A file changed less than `settle` before a walk is not vouched for: two writes
//     within one tick of the file system's clock leave the same times, so such a state
//     is only trusted once its times lie well in the past.
// Either way a walk visits at most `maxEntries` files and folders; a tree larger than
// that is never vouched for (one line in the log says so, once).
//
// Writes through a shared memory mapping raise no events; files on network file systems
// changed from another machine raise none either (use scan there).
//
// Threads: any thread may call version() at once; one mutex (a leaf lock) serialises
// the reads and walks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class FileTreeWatch {
 public:
  struct Options {
    // The folders watched with every subfolder (absolute; a trailing "/" is added).
    std::vector<std::string> roots;
    // Whether a file, or a folder (its path then ends in "/"), counts: `path` is the
    // full path, `root` the index of the root it lies under. A folder that does not
    // count is not entered. None: everything counts.
    std::function<bool(const std::string& path, std::size_t root)> counts;
    std::size_t maxEntries = 10000;
    // Walk at every call instead of using the kernel's notification.
    bool scanEveryCall = false;
    std::chrono::milliseconds settle{2000};
    // Where the log lines of trouble go (none: the process's rate-limited log).
    std::function<void(const std::string&)> report;
  };

  enum class Mode { Events, Scan, Off };

  explicit FileTreeWatch(Options options);
  ~FileTreeWatch();
  FileTreeWatch(const FileTreeWatch&) = delete;
  FileTreeWatch& operator=(const FileTreeWatch&) = delete;

  // The version of the files now; none when they cannot be vouched for.
  std::optional<std::uint64_t> version();

  Mode mode() const;
  // Walks done so far (the first included): what the watch has cost.
  std::uint64_t walks() const;

 private:
  struct Walk;

  // With mutex_ held.
  void startEvents();
  bool drainEvents();  // whether a counted event (or a lost one) was read
  void rebuildEvents();
  void scan();
  void walk(Walk& w);
  void fail(const std::string& text);
  void toScan(const std::string& why);

  const Options options_;
  mutable std::mutex mutex_;  // guards everything below; a leaf lock
  bool started_ = false;
  Mode mode_ = Mode::Events;
  int fd_ = -1;  // the notification's descriptor (events)
  struct Watched {
    std::string path;  // a folder (ending in "/") or a linked file's path
    std::size_t root = 0;
    bool folder = true;
  };
  std::vector<std::pair<int, Watched>> watches_;  // by watch descriptor, sorted
  std::uint64_t version_ = 1;
  bool vouched_ = false;
  std::vector<std::string> last_;  // scan: the last walk's entries
  bool lastSeen_ = false;
  std::uint64_t walks_ = 0;
};

}  // namespace orv
