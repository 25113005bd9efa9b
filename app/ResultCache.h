#pragma once
// ResultCache: the answers of finished solves, kept on disk so that a solve of the same
// inputs is answered without running the solver again. An answer is what the solver
// wrote: its result file and, for each plot, the picture it drew (or the fact that it
// drew none). Its key is the SHA-256 of the solver input file (with the cycle's own
// file names replaced by stable ones, since they differ from cycle to cycle) and of the
// identity (path, size, modification time, inode) of the solver program and of the
// layout file.
//
// The entries live in a private folder of the server (never under a URL), one file per
// entry named after the hexadecimal key ("<key>.answer"); the total of their sizes stays
// within a byte bound, the least recently used going first, and an answer larger than
// the bound is not kept. When the solver program or the layout changes, every entry of
// the old ones is deleted, so its bytes are freed at once rather than aged out.
//
// Failures never fail a solve: a folder or file that cannot be written or read leaves
// one rate-limited line in the log, and the solve goes on without the cache.
//
// Threads: any request thread may call any member at once. One mutex guards the index
// (a leaf lock, held only for bookkeeping, opens, renames and unlinks, never while a
// solver runs or an entry's bytes are written or read). An entry is written under a
// temporary name and renamed into place, so a reader sees a whole entry or none; a
// reader keeps its open descriptor when the entry is evicted meanwhile. The controller
// owns the process's cache; tests own theirs.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class TORVServerForm;

// What tells one version of a file from another.
struct FileIdentity {
  std::string path;
  std::int64_t size = -1;    // -1: the file was not found
  std::int64_t mtimeNs = 0;  // modification time, nanoseconds since 1970
  std::uint64_t inode = 0;   // a file replaced by renaming another over it
  bool operator==(const FileIdentity&) const = default;

  static FileIdentity of(const std::string& path);
  // "path|size|mtime|inode", the form the key digests.
  std::string text() const;
};

class ResultCache {
 public:
  // The answer of one finished solve: the result file's bytes and each plot's picture
  // bytes, in the order of the page's plots (none: the solver drew no picture).
  struct Answer {
    std::string result;
    std::vector<std::optional<std::string>> plots;
  };

  // The key of one solve, and the identity of the solver program and layout file it
  // was taken with.
  struct Key {
    std::string hex;
    std::string identity;
  };

  // Answers live in `folder` (created when first needed, readable by this user only)
  // and take at most `maxBytes` bytes there.
  ResultCache(std::string folder, std::uint64_t maxBytes);
  ResultCache(const ResultCache&) = delete;
  ResultCache& operator=(const ResultCache&) = delete;
  // Quiet: the entries stay on disk (the controller removes its cache folder).
  ~ResultCache();

  // The key of a solve whose input file holds `stableInput` (the cycle's own file names
  // already replaced), run by `solver` on `layout`; its hex is empty when the digest
  // failed (logged).
  static Key keyOf(std::string_view stableInput, const FileIdentity& solver,
                   const FileIdentity& layout);

  // The stored answer of `key`, or none (counted as a hit or a miss). A key taken with
  // another solver program or layout than the entries hold first empties the cache.
  std::optional<Answer> find(const Key& key);
  // Keeps the answer of a finished solve under `key`: unless another thread keeps the
  // same one already, the answer is too large, or the solver program or layout changed
  // since the key was taken.
  void store(const Key& key, const Answer& answer);

  // Deletes every entry.
  void clear();

  const std::string& folder() const { return folder_; }
  std::uint64_t maxBytes() const { return maxBytes_; }
  std::uint64_t hits() const { return hits_.load(); }
  std::uint64_t misses() const { return misses_.load(); }
  // The entries' bytes on disk and their number.
  std::uint64_t bytes() const;
  std::size_t entries() const;

  // The file of an entry (for tests).
  std::string entryFile(const std::string& hex) const;

 private:
  struct Entry {
    std::uint64_t bytes = 0;
    std::list<std::string>::iterator use;  // its place in uses_
  };

  // With mutex_ held: empties the cache when `identity` is not the entries' identity.
  void adoptIdentity(const std::string& identity);
  void removeEntry(std::map<std::string, Entry>::iterator it);
  void clearLocked();
  bool ensureFolder();

  const std::string folder_;  // ends in "/"
  const std::uint64_t maxBytes_;
  std::atomic<std::uint64_t> hits_{0};
  std::atomic<std::uint64_t> misses_{0};
  std::atomic<std::uint64_t> temporaries_{0};  // numbers the temporary files of stores

  // Guards everything below; a leaf lock.
  mutable std::mutex mutex_;
  std::string identity_;                  // the solver and layout the entries belong to
  std::uint64_t generation_ = 0;          // counts the emptyings, so a late store is dropped
  std::map<std::string, Entry> entries_;  // by hexadecimal key
  std::list<std::string> uses_;           // keys, most recently used first
  std::set<std::string> storing_;         // keys being written
  std::uint64_t bytes_ = 0;               // entries and stores being written
  bool folderMade_ = false;
};

// One solve cycle's use of a result cache. SolveButtonClick makes one when the solver
// input file is complete, asks `answered()` before it would run the solver (a stored
// answer is then already in the cycle's result and plot files, just as the solver would
// have left them), calls `keepResult()` when it has read the result file and `store()`
// when the solve has finished well. Without a cache (none given, or switched off) every
// call does nothing.
class CachedSolve {
 public:
  // `inputBytes`: the solver input file as written; `resultFile` and `plotFiles`: the
  // cycle's own file names, which the input file's export and plot lines name.
  CachedSolve(ResultCache* cache, const TORVServerForm& page, std::string_view inputBytes,
              const std::string& resultFile, const std::vector<std::string>& plotFiles);

  bool answered() const { return answered_; }
  // Keeps the result file's bytes before the cycle deletes the file.
  void keepResult();
  // Stores the cycle's answer (the kept result and the plot files as they are now),
  // unless the answer came from the cache.
  void store();

 private:
  ResultCache* cache_;  // the controller's or the test's, which outlives every page
  ResultCache::Key key_;
  const std::string& resultFile_;              // the handler's, which outlives this object
  const std::vector<std::string>& plotFiles_;  // likewise
  std::optional<std::string> result_;
  bool answered_ = false;
};

namespace detail {
// The solver input file's bytes with the cycle's own file names replaced in its last
// lines (its export line and its plot lines, `names.size()` lines in all): each
// occurrence of names[i] (Windows-1252, as written) becomes stable[i].
std::string stableSolverInput(std::string_view bytes, const std::vector<std::string>& names,
                              const std::vector<std::string>& stable);
}  // namespace detail

}  // namespace orv
