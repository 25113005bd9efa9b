#pragma once
// ResultCache: the answers of finished solves, kept on disk so that a solve of the same
// inputs is answered without running the solver again. An answer is what the solver
// wrote: its result file and, for each plot, the picture it drew (or the fact that it
// drew none). Its key is the SHA-256 of the solver input file (with the cycle's own
// file names replaced by stable ones, since they differ from cycle to cycle), of the
// identity (path, size, modification time, inode) of the solver program and of the
// layout file, and of the version of the calculation's other files.
//
// The calculation's files: the solver may read any file beside it (its equations,
// tables, material data, its own settings), so every regular file of the calculation
// folder and its subfolders counts, except those the server itself writes (the saved
// input sets in "DATA/", the solve cycles' files, its logs and window settings, the
// cache folders), narrowed or widened by the operator (WatchedFiles). A
// FileTreeWatch follows them: a change to any of them (size, times, inode, a file added,
// removed or renamed) gives a new version, so no entry made before it can be asked for
// again. On the Solve path the check costs one read(2) of the change notification that
// finds nothing, or, where the notification cannot be had, one walk of the folders.
// When the files cannot be vouched for (too many, a change too recent to be told from
// the next) the solve goes on without the cache.
//
// The entries live in a private folder of the server (never under a URL), one file per
// entry named after the hexadecimal key ("<key>.answer"); the total of their sizes stays
// within a byte bound, the least recently used going first, and an answer larger than
// the bound is not kept. When the solver program, the layout or the calculation's files
// change, every entry of the old ones is deleted, so its bytes are freed at once rather
// than aged out. The answer of a solve during which any of them changed is not kept.
//
// Failures never fail a solve: a folder or file that cannot be written or read leaves
// one rate-limited line in the log, and the solve goes on without the cache.
//
// Threads: any request thread may call any member at once. One mutex guards the index
// (a leaf lock, held only for bookkeeping, opens, renames and unlinks, never while a
// solver runs or an entry's bytes are written or read). Another guards the watch of the
// calculation's files (held while the watch checks, never together with the first;
// the watch's own lock is taken inside it). An entry is written under a temporary name
// and renamed into place, so a reader sees a whole entry or none; a reader keeps its
// open descriptor when the entry is evicted meanwhile. The controller owns the
// process's cache; tests own theirs.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class FileTreeWatch;
class TORVServerForm;

// Which files, besides the solver program and the layout, make up a calculation.
struct WatchedFiles {
  // Shell patterns (letter case ignored; "*" also matches "/") of the calculation
  // folder's files that count, matched against their paths relative to the folder
  // ("PUMP.EQN", "tables/steel.csv").
  std::vector<std::string> watch{"*"};
  // Patterns of files and folders that never count: matched against the path relative
  // to the calculation folder, or the full path in an extra folder; a folder's path
  // ends in "/" ("scratch/*" leaves out the folder "scratch/" and what it holds).
  std::vector<std::string> ignore;
  // More folders whose every file counts (absolute, or relative to the calculation
  // folder).
  std::vector<std::string> extraFolders;
  // Folders the server writes into, which never count (the calculation folder's
  // "DATA/" and the cache's own folder always stand here too).
  std::vector<std::string> serverFolders;
  // Files and folders looked at at most; a calculation with more is never cached.
  std::size_t maxEntries = 10000;
  // Walk the folders at every solve instead of following the kernel's change
  // notification (for folders on network file systems changed from other machines).
  bool scanEverySolve = false;
};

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
  // and take at most `maxBytes` bytes there; `files` says which files of a calculation
  // count.
  ResultCache(std::string folder, std::uint64_t maxBytes, WatchedFiles files = {});
  ResultCache(const ResultCache&) = delete;
  ResultCache& operator=(const ResultCache&) = delete;
  // Quiet: the entries stay on disk (the controller removes its cache folder).
  ~ResultCache();

  // The key of a solve whose input file holds `stableInput` (the cycle's own file names
  // already replaced), run by `solver` on `layout` with the calculation's files at
  // `filesVersion`; its hex is empty when the digest failed (logged).
  static Key keyOf(std::string_view stableInput, const FileIdentity& solver,
                   const FileIdentity& layout, std::uint64_t filesVersion = 0);

  // The version of the files of the calculation in `mainDir` (its folder, ending in
  // "/"): the same as long as none of them changed; none when they cannot be vouched
  // for now. The first call for a folder looks at every file (and starts following
  // their changes).
  std::optional<std::uint64_t> filesVersion(const std::string& mainDir);
  // Walks of the calculation's folders so far (what the check has cost).
  std::uint64_t filesWalks() const;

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
  const WatchedFiles files_;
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

  // Guards the two below; held while the watch checks, never together with mutex_.
  mutable std::mutex watchMutex_;
  std::string watchedDir_;                // the calculation folder watch_ follows
  std::unique_ptr<FileTreeWatch> watch_;  // made at the first check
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
  // unless the answer came from the cache or the solver program, the layout or the
  // calculation's files changed since the key was taken.
  void store();

 private:
  ResultCache* cache_;  // the controller's or the test's, which outlives every page
  ResultCache::Key key_;
  std::string mainDir_;     // the calculation's folder
  std::string solverPath_;  // the solver program's and the layout's paths
  std::string layoutPath_;
  std::uint64_t filesVersion_ = 0;
  const std::string& resultFile_;              // the handler's, which outlives this object
  const std::vector<std::string>& plotFiles_;  // likewise
  std::optional<std::string> result_;
  bool answered_ = false;
};

namespace detail {
// Whether `name` (a file name without folder) is that of a solve cycle's file: the
// input, result and error files and the plot pictures of a server ("PUMP@8001_4711.TXT",
// "plot@8001_4711.gif") or a batch run, which hold "@", digits, "_" and digits before
// their extension (or at their end).
bool isCycleFileName(std::string_view name);

// The solver input file's bytes with the cycle's own file names replaced in its last
// lines (its export line and its plot lines, `names.size()` lines in all): each
// occurrence of names[i] (Windows-1252, as written) becomes stable[i].
std::string stableSolverInput(std::string_view bytes, const std::vector<std::string>& names,
                              const std::vector<std::string>& stable);
}  // namespace detail

}  // namespace orv
