#include "app/ResultCache.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "app/WDiagramU.h"
#include "platform/AsciiText.h"
#include "platform/CodePage.h"
#include "platform/ExePaths.h"
#include "platform/FileBytes.h"
#include "platform/FileTreeWatch.h"
#include "platform/RateLimitedLog.h"
#include "platform/Sha256.h"
#include "platform/UniqueFd.h"

namespace orv {

namespace {

// The cause of every log line of the cache: one line per second at most, however many
// solves meet the same trouble.
constexpr std::string_view kLogCause = "result cache";
constexpr std::string_view kEntryExtension = ".answer";
constexpr std::string_view kTemporaryExtension = ".part";
// The first line of every entry file: a file of another layout is never read as one.
constexpr std::string_view kEntryMagic = "ORVWS result cache 1\n";

void logFailure(const std::string& what) {
  LogRuntimeFailure(kLogCause, "Result cache: " + what + " (the solve goes on without it)");
}

std::string errnoText() { return std::strerror(errno); }

// An entry file: the magic line, the result's size, the number of plots, each plot's
// size ("-" for a plot not drawn), then the result's and the drawn plots' bytes.
std::string encodeAnswer(const ResultCache::Answer& answer) {
  std::string head(kEntryMagic);
  head += std::to_string(answer.result.size()) + "\n" + std::to_string(answer.plots.size()) + "\n";
  std::size_t total = answer.result.size();
  for (const auto& plot : answer.plots) {
    head += plot ? std::to_string(plot->size()) + "\n" : std::string("-\n");
    if (plot) total += plot->size();
  }
  std::string bytes;
  bytes.reserve(head.size() + total);
  bytes += head;
  bytes += answer.result;
  for (const auto& plot : answer.plots)
    if (plot) bytes += *plot;
  return bytes;
}

// Reads one decimal line of `bytes` at `at`; none when it is not one.
std::optional<std::uint64_t> numberLine(std::string_view bytes, std::size_t& at) {
  const std::size_t end = bytes.find('\n', at);
  if (end == std::string_view::npos || end == at) return std::nullopt;
  std::uint64_t value = 0;
  const auto [p, ec] = std::from_chars(bytes.data() + at, bytes.data() + end, value);
  if (ec != std::errc() || p != bytes.data() + end) return std::nullopt;
  at = end + 1;
  return value;
}

std::optional<ResultCache::Answer> decodeAnswer(std::string_view bytes) {
  if (bytes.substr(0, kEntryMagic.size()) != kEntryMagic) return std::nullopt;
  std::size_t at = kEntryMagic.size();
  const auto resultSize = numberLine(bytes, at);
  const auto plotCount = numberLine(bytes, at);
  if (!resultSize || !plotCount || *plotCount > bytes.size()) return std::nullopt;
  std::vector<std::optional<std::uint64_t>> plotSizes;
  for (std::uint64_t i = 0; i < *plotCount; ++i) {
    if (bytes.substr(at, 2) == "-\n") {
      plotSizes.emplace_back();
      at += 2;
    } else if (const auto size = numberLine(bytes, at)) {
      plotSizes.emplace_back(*size);
    } else {
      return std::nullopt;
    }
  }
  auto take = [&](std::uint64_t size) -> std::optional<std::string> {
    if (size > bytes.size() - at) return std::nullopt;
    std::string part(bytes.substr(at, size));
    at += size;
    return part;
  };
  ResultCache::Answer answer;
  const auto result = take(*resultSize);
  if (!result) return std::nullopt;
  answer.result = *result;
  for (const auto& size : plotSizes) {
    if (!size) {
      answer.plots.emplace_back();
      continue;
    }
    auto plot = take(*size);
    if (!plot) return std::nullopt;
    answer.plots.emplace_back(std::move(plot));
  }
  if (at != bytes.size()) return std::nullopt;
  return answer;
}

// Writes a new file (readable by this user only); false with the reason logged.
bool writeNewFile(const std::string& path, std::string_view bytes, int flags) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600));
  if (!file) {
    logFailure("cannot create \"" + path + "\": " + errnoText());
    return false;
  }
  const bool written = writeAllBytes(file.get(), bytes);
  if (!file.close() || !written) {
    logFailure("cannot write \"" + path + "\": " + errnoText());
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

// What a key was taken with, besides the input file.
std::string identityText(const FileIdentity& solver, const FileIdentity& layout,
                         std::uint64_t filesVersion) {
  return "solver " + solver.text() + "\nlayout " + layout.text() + "\nfiles " +
         std::to_string(filesVersion) + "\n";
}

// A folder's path with links and "." resolved, ending in "/", so that the paths the
// watch walks and the folders left out compare as texts.
std::string folderPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return withTrailingSlash(ec ? path : resolved.string());
}

bool matchesAny(const std::vector<std::string>& patterns, const std::string& path) {
  for (const std::string& pattern : patterns)
    if (::fnmatch(pattern.c_str(), path.c_str(), FNM_CASEFOLD) == 0) return true;
  return false;
}

// What the watch of the calculation in `mainDir` follows: the calculation folder (root
// 0) and the extra folders, less what the server itself writes there.
FileTreeWatch::Options watchOptions(const std::string& mainDir, const WatchedFiles& files,
                                    const std::string& cacheFolder) {
  const std::string calculation = folderPath(mainDir);
  FileTreeWatch::Options options;
  options.roots.push_back(calculation);
  for (const std::string& extra : files.extraFolders)
    options.roots.push_back(folderPath(extra.starts_with('/') ? extra : calculation + extra));
  options.maxEntries = files.maxEntries;
  options.scanEveryCall = files.scanEverySolve;

  std::vector<std::string> serverFolders{calculation + "DATA/", folderPath(cacheFolder)};
  for (const std::string& folder : files.serverFolders) serverFolders.push_back(folderPath(folder));
  // The server's log files and audit trail (and the names a rotation gives them), its
  // users file and its window's settings, beside the executable: every Solve writes to
  // the trail, which must not empty the cache.
  const ExePaths& paths = exePaths();
  const std::string program = folderPath(paths.appPath) + paths.appName;
  std::vector<std::string> serverFilePrefixes{program + ".log", program + "-access.log",
                                              program + "-audit.log", program + "-users"};
  const std::string windowSettings = program + ".iwb";

  options.counts = [calculation, serverFolders, serverFilePrefixes, windowSettings,
                    watch = files.watch,
                    ignore = files.ignore](const std::string& path, std::size_t root) {
    const bool folder = path.ends_with('/');
    for (const std::string& written : serverFolders)
      if (path.starts_with(written)) return false;
    if (!folder) {
      if (path == windowSettings) return false;
      for (const std::string& prefix : serverFilePrefixes)
        if (path.starts_with(prefix)) return false;
      const std::size_t slash = path.rfind('/');
      if (detail::isCycleFileName(
              std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1)))
        return false;
    }
    if (root != 0) return !matchesAny(ignore, path);
    const std::string relative = path.substr(std::min(calculation.size(), path.size()));
    if (matchesAny(ignore, relative)) return false;
    return folder || matchesAny(watch, relative);
  };
  return options;
}

}  // namespace

bool detail::isCycleFileName(std::string_view name) {
  // "@", digits, "_", digits, then the end or the extension's ".".
  for (std::size_t at = name.find('@'); at != std::string_view::npos; at = name.find('@', at + 1)) {
    std::size_t i = at + 1;
    const std::size_t port = i;
    while (i < name.size() && isAsciiDigit(name[i])) ++i;
    if (i == port || i >= name.size() || name[i] != '_') continue;
    const std::size_t number = ++i;
    while (i < name.size() && isAsciiDigit(name[i])) ++i;
    if (i == number) continue;
    if (i == name.size() || name[i] == '.') return true;
  }
  return false;
}

// --- FileIdentity -------------------------------------------------------------------------

FileIdentity FileIdentity::of(const std::string& path) {
  FileIdentity id;
  id.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return id;
  id.size = static_cast<std::int64_t>(st.st_size);
  id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  return id;
}

std::string FileIdentity::text() const {
  return path + "|" + std::to_string(size) + "|" + std::to_string(mtimeNs) + "|" +
         std::to_string(inode);
}

// --- ResultCache --------------------------------------------------------------------------

ResultCache::ResultCache(std::string folder, std::uint64_t maxBytes, WatchedFiles files)
    : folder_(folder.empty() || folder.back() == '/' ? std::move(folder) : folder + "/"),
      maxBytes_(maxBytes),
      files_(std::move(files)) {}

ResultCache::~ResultCache() = default;

ResultCache::Key ResultCache::keyOf(std::string_view stableInput, const FileIdentity& solver,
                                    const FileIdentity& layout, std::uint64_t filesVersion) {
  Key key;
  key.identity = identityText(solver, layout, filesVersion);
  try {
    Sha256 digest;
    // The identity first, with its length, so no input text can pass for another
    // identity.
    digest.update(std::to_string(key.identity.size()) + "\n");
    digest.update(key.identity);
    digest.update(stableInput);
    key.hex = digest.hexDigest();
  } catch (const std::exception& e) {
    logFailure(std::string("no key: ") + e.what());
    key.hex.clear();
  }
  return key;
}

std::optional<std::uint64_t> ResultCache::filesVersion(const std::string& mainDir) {
  std::lock_guard hold(watchMutex_);
  if (!watch_ || watchedDir_ != mainDir) {
    watch_ = std::make_unique<FileTreeWatch>(watchOptions(mainDir, files_, folder_));
    watchedDir_ = mainDir;
  }
  return watch_->version();
}

std::uint64_t ResultCache::filesWalks() const {
  std::lock_guard hold(watchMutex_);
  return watch_ ? watch_->walks() : 0;
}

std::string ResultCache::entryFile(const std::string& hex) const {
  return folder_ + hex + std::string(kEntryExtension);
}

bool ResultCache::ensureFolder() {
  if (folderMade_) return true;
  if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) {
      logFailure("cannot create the folder \"" + folder_ + "\": " + ec.message());
      return false;
    }
    ::chmod(folder_.c_str(), 0700);
  }
  struct stat st {};
  if (::stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    logFailure("\"" + folder_ + "\" is not a folder");
    return false;
  }
  folderMade_ = true;
  return true;
}

void ResultCache::adoptIdentity(const std::string& identity) {
  if (identity == identity_) return;
  // Another solver program or layout: no entry can be asked for again, so their bytes
  // are freed now.
  clearLocked();
  identity_ = identity;
}

void ResultCache::removeEntry(std::map<std::string, Entry>::iterator it) {
  if (::unlink(entryFile(it->first).c_str()) != 0 && errno != ENOENT)
    logFailure("cannot delete \"" + entryFile(it->first) + "\": " + errnoText());
  bytes_ -= it->second.bytes;
  uses_.erase(it->second.use);
  entries_.erase(it);
}

void ResultCache::clearLocked() {
  while (!entries_.empty()) removeEntry(entries_.begin());
  // Stores being written see the new generation and drop their files.
  ++generation_;
}

void ResultCache::clear() {
  std::lock_guard hold(mutex_);
  clearLocked();
}

std::uint64_t ResultCache::bytes() const {
  std::lock_guard hold(mutex_);
  return bytes_;
}

std::size_t ResultCache::entries() const {
  std::lock_guard hold(mutex_);
  return entries_.size();
}

std::optional<ResultCache::Answer> ResultCache::find(const Key& key) {
  int fd = -1;
  {
    std::lock_guard hold(mutex_);
    adoptIdentity(key.identity);
    const auto it = entries_.find(key.hex);
    if (it != entries_.end()) {
      uses_.splice(uses_.begin(), uses_, it->second.use);
      // Opened under the lock: an eviction that follows leaves this descriptor valid.
      fd = ::open(entryFile(key.hex).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        logFailure("cannot open \"" + entryFile(key.hex) + "\": " + errnoText());
        removeEntry(it);
      }
    }
  }
  if (fd < 0) {
    ++misses_;
    return std::nullopt;
  }
  const UniqueFd file(fd);
  const std::optional<std::string> bytes = readAllBytes(file.get(), maxBytes_);
  std::optional<Answer> answer = bytes ? decodeAnswer(*bytes) : std::nullopt;
  if (!answer) {
    logFailure("cannot read \"" + entryFile(key.hex) + "\"");
    std::lock_guard hold(mutex_);
    if (const auto it = entries_.find(key.hex); it != entries_.end()) removeEntry(it);
    ++misses_;
    return std::nullopt;
  }
  ++hits_;
  return answer;
}

void ResultCache::store(const Key& key, const Answer& answer) {
  const std::string bytes = encodeAnswer(answer);
  if (bytes.size() > maxBytes_) return;  // never kept: it would push out everything
  std::uint64_t generation = 0;
  {
    std::lock_guard hold(mutex_);
    adoptIdentity(key.identity);
    if (entries_.contains(key.hex) || storing_.contains(key.hex)) return;
    if (!ensureFolder()) return;
    // Room first, so the bytes on disk never exceed the bound, not even while the new
    // entry is written.
    while (bytes_ + bytes.size() > maxBytes_ && !uses_.empty())
      removeEntry(entries_.find(uses_.back()));
    if (bytes_ + bytes.size() > maxBytes_) return;  // the room is taken by other stores
    bytes_ += bytes.size();
    storing_.insert(key.hex);
    generation = generation_;
  }
  const std::string temporary =
      folder_ + key.hex + "." + std::to_string(++temporaries_) + std::string(kTemporaryExtension);
  const bool written = writeNewFile(temporary, bytes, O_EXCL);
  std::lock_guard hold(mutex_);
  storing_.erase(key.hex);
  if (written && generation == generation_ && !entries_.contains(key.hex)) {
    if (::rename(temporary.c_str(), entryFile(key.hex).c_str()) == 0) {
      uses_.push_front(key.hex);
      entries_[key.hex] = Entry{bytes.size(), uses_.begin()};
      return;
    }
    logFailure("cannot rename \"" + temporary + "\": " + errnoText());
  }
  if (written) ::unlink(temporary.c_str());
  // The room reserved above (an emptying only gives back the room of kept entries).
  bytes_ -= bytes.size();
}

// --- CachedSolve ----------------------------------------------------------------------------

namespace detail {

std::string stableSolverInput(std::string_view bytes, const std::vector<std::string>& names,
                              const std::vector<std::string>& stable) {
  // The start of the last names.size() lines (each ends in CR LF).
  std::size_t tail = bytes.size();
  for (std::size_t line = 0; line < names.size() && tail > 0; ++line) {
    const std::size_t previous = tail >= 2 ? bytes.rfind('\n', tail - 2) : std::string_view::npos;
    tail = previous == std::string_view::npos ? 0 : previous + 1;
  }
  std::string out(bytes.substr(0, tail));
  std::string rest(bytes.substr(tail));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    for (std::size_t at = rest.find(names[i]); at != std::string::npos;
         at = rest.find(names[i], at + stable[i].size())) {
      rest.replace(at, names[i].size(), stable[i]);
    }
  }
  return out + rest;
}

}  // namespace detail

CachedSolve::CachedSolve(ResultCache* cache, const TORVServerForm& page,
                         std::string_view inputBytes, const std::string& resultFile,
                         const std::vector<std::string>& plotFiles)
    : cache_(cache), resultFile_(resultFile), plotFiles_(plotFiles) {
  if (cache_ == nullptr) return;
  mainDir_ = page.MainDir;
  solverPath_ = page.MainDir + page.ORVName;
  layoutPath_ = page.DLYFile;
  // The calculation's other files first: a change after this look is seen by the next.
  const std::optional<std::uint64_t> files = cache_->filesVersion(mainDir_);
  if (!files) {
    cache_ = nullptr;  // they cannot be vouched for now: the solver answers
    return;
  }
  filesVersion_ = *files;
  const FileIdentity solver = FileIdentity::of(solverPath_);
  const FileIdentity layout = FileIdentity::of(layoutPath_);
  if (solver.size < 0 || layout.size < 0) {
    cache_ = nullptr;  // nothing to answer for: the solve fails on its own
    return;
  }
  // The export line and the plot lines name the cycle's own files; stable names take
  // their place in the key ("<result>", "<plot 1>", ...).
  std::vector<std::string> names{utf8ToCp1252(resultFile)};
  std::vector<std::string> stable{"<result>"};
  for (std::size_t i = 0; i < plotFiles.size(); ++i) {
    names.push_back(utf8ToCp1252(plotFiles[i]));
    stable.push_back("<plot " + std::to_string(i + 1) + ">");
  }
  key_ = ResultCache::keyOf(detail::stableSolverInput(inputBytes, names, stable), solver, layout,
                            filesVersion_);
  if (key_.hex.empty()) {
    cache_ = nullptr;
    return;
  }

  std::optional<ResultCache::Answer> answer = cache_->find(key_);
  if (!answer || answer->plots.size() != plotFiles.size()) return;
  // The answer goes where the solver would have put it; a file that cannot be written
  // leaves the solve to the solver.
  std::vector<const std::string*> written;
  auto putFile = [&](const std::string& path, const std::string& bytes) {
    if (!writeNewFile(path, bytes, O_TRUNC)) return false;
    written.push_back(&path);
    return true;
  };
  bool ok = putFile(resultFile, answer->result);
  for (std::size_t i = 0; ok && i < plotFiles.size(); ++i)
    if (answer->plots[i]) ok = putFile(plotFiles[i], *answer->plots[i]);
  if (!ok) {
    for (const std::string* path : written) ::unlink(path->c_str());
    return;
  }
  answered_ = true;
}

void CachedSolve::keepResult() {
  if (cache_ == nullptr || answered_) return;
  result_ = readFileBytes(resultFile_, cache_->maxBytes());
}

void CachedSolve::store() {
  if (cache_ == nullptr || answered_ || !result_) return;
  ResultCache::Answer answer{*result_, {}};
  std::uint64_t total = answer.result.size();
  for (const std::string& plot : plotFiles_) {
    struct stat st {};
    if (::stat(plot.c_str(), &st) != 0) {
      answer.plots.emplace_back();  // the solver drew none: remembered as such
      continue;
    }
    std::optional<std::string> bytes = readFileBytes(plot, cache_->maxBytes());
    if (!bytes) return;  // too large for the cache, or gone meanwhile
    total += bytes->size();
    if (total > cache_->maxBytes()) return;
    answer.plots.emplace_back(std::move(bytes));
  }
  // What the solver read may have changed while it ran: then its answer is no answer
  // for the key's files and is not kept.
  if (cache_->filesVersion(mainDir_) != filesVersion_) return;
  if (identityText(FileIdentity::of(solverPath_), FileIdentity::of(layoutPath_), filesVersion_) !=
      key_.identity)
    return;
  cache_->store(key_, answer);
}

}  // namespace orv
