/*
 * Answers whether files under some folder trees changed, using a number that only grows. version()
 * holds the mutex for its whole run. The first call chooses events mode (rebuildEvents) or scan
 * mode, and later calls drain inotify or walk again. Both modes share walk(): in events mode it
 * registers watches, and in scan mode it records one string per entry for comparison. Failures
 * move the watch from events to scan, and too many entries move it to Off, which is never left.
 * vouched_ decides whether the number is given out.
 */
#include "platform/FileTreeWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

#include "platform/AsciiText.h"
#include "platform/RateLimitedLog.h"

namespace orv {

namespace {

constexpr std::string_view kLogCause = "file tree watch";

// What a watched folder reports: its entries changed, added, removed or renamed, and
// the folder itself removed or renamed.
constexpr std::uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR;
// What the target of a linked file reports (its folder may lie outside the trees).
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

std::int64_t nanosOf(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::int64_t nowNanos() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanosOf(t);
}

}  // namespace

// The state of one walk. `events` decides whether the walk adds watches or records entries.
struct FileTreeWatch::Walk {
  bool events = false;
  std::int64_t settledBefore = 0;  // scan: times from here on are too recent
  std::vector<std::string> entries;
  std::set<std::pair<dev_t, ino_t>> folders;  // entered already (linked folders loop)
  std::size_t count = 0;
  bool tooMany = false;
  bool recent = false;
  bool missingRoot = false;
  std::string watchFailure;  // events: what could not be watched, and why
  std::string readFailure;   // what could not be read, and why
};

// Roots get a trailing "/" so that a root plus an entry name forms a path, and so that a root's
// events give the same paths the filter sees.
FileTreeWatch::FileTreeWatch(Options options)
    : options_([&] {
        Options o = std::move(options);
        for (std::string& root : o.roots) root = withTrailingSlash(std::move(root));
        return o;
      }()) {}

FileTreeWatch::~FileTreeWatch() {
  if (fd_ >= 0) ::close(fd_);
}

FileTreeWatch::Mode FileTreeWatch::mode() const {
  std::lock_guard hold(mutex_);
  return mode_;
}

std::uint64_t FileTreeWatch::walks() const {
  std::lock_guard hold(mutex_);
  return walks_;
}

std::optional<std::uint64_t> FileTreeWatch::version() {
  std::lock_guard hold(mutex_);
  // The first call only sets up the mode and does not bump the version, so it reports the starting
  // value when vouched.
  if (!started_) {
    started_ = true;
    startEvents();
  } else if (mode_ == Mode::Events) {
    if (drainEvents()) {
      ++version_;
      rebuildEvents();
    }
  } else if (mode_ == Mode::Scan) {
    scan();
  }
  // When an answer is withheld, version_ is kept, so later answers still never go back.
  if (mode_ == Mode::Off || !vouched_) return std::nullopt;
  return version_;
}

void FileTreeWatch::fail(const std::string& text) {
  if (options_.report)
    options_.report(text);
  else
    LogRuntimeFailure(kLogCause, text);
}

void FileTreeWatch::toScan(const std::string& why) {
  fail("File watch: " + why + "; the folders are walked at every check instead");
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  watches_.clear();
  mode_ = Mode::Scan;
  scan();
}

void FileTreeWatch::startEvents() {
  if (options_.scanEveryCall) {
    mode_ = Mode::Scan;
    scan();
    return;
  }
  rebuildEvents();
}

// Until this walk finishes without a read failure, nothing is vouched for.
void FileTreeWatch::rebuildEvents() {
  // A new descriptor: the old one's watches and pending events go with it. Whatever
  // changes from here on raises an event on the new one.
  if (fd_ >= 0) ::close(fd_);
  watches_.clear();
  vouched_ = false;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    toScan(std::string("no change notification (") + std::strerror(errno) + ")");
    return;
  }
  Walk w;
  w.events = true;
  walk(w);
  // Sorted by watch descriptor so drainEvents can find a watch by binary search.
  std::sort(watches_.begin(), watches_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Off is final: version() does nothing in Off mode, so the watch never tries again.
  if (w.tooMany) {
    fail("File watch: more than " + std::to_string(options_.maxEntries) +
         " files and folders; their changes cannot be followed");
    ::close(fd_);
    fd_ = -1;
    mode_ = Mode::Off;
    return;
  }
  if (!w.watchFailure.empty()) {
    toScan(w.watchFailure);
    return;
  }
  // Scan mode can see a missing root come back, and a new inotify watch on its folder cannot.
  if (w.missingRoot) {
    toScan("a watched folder is missing");
    return;
  }
  if (!w.readFailure.empty()) fail("File watch: " + w.readFailure);
  // A folder that could not be read stays unvouched until the next rebuild, which comes only after
  // a counted event.
  vouched_ = w.readFailure.empty();
}

bool FileTreeWatch::drainEvents() {
  alignas(inotify_event) char buffer[16384];
  bool counted = false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A read that returns 0, or fails with an error other than EAGAIN, is treated like a lost
    // event, and the caller rebuilds.
    if (n <= 0) return true;  // a descriptor that fails: start anew
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // The offset advances before the counted check, so the rest of the buffer is skipped but the
      // queue is still read until it is empty.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (counted) continue;
      // Lost events, or a watch gone (its folder or file removed): start anew.
      if ((event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) != 0) {
        counted = true;
        continue;
      }
      const auto it =
          std::lower_bound(watches_.begin(), watches_.end(), event->wd,
                           [](const std::pair<int, Watched>& w, int wd) { return w.first < wd; });
      // An event whose watch descriptor is not in the list is dropped.
      if (it == watches_.end() || it->first != event->wd) continue;
      const Watched& watched = it->second;
      // An event on a linked file's target, or on a watched folder itself (no name), always
      // counts.
      if (!watched.folder || event->len == 0) {
        counted = true;
        continue;
      }
      std::string path = watched.path + event->name;
      // Folder paths end in "/", as the counts filter expects.
      if ((event->mask & IN_ISDIR) != 0) path += '/';
      if (!options_.counts || options_.counts(path, watched.root)) counted = true;
    }
  }
  return counted;
}

void FileTreeWatch::scan() {
  Walk w;
  // For example, with a settle of 2000 ms, a file changed within the last 2 s makes this walk
  // unvouched.
  w.settledBefore = nowNanos() - std::chrono::nanoseconds(options_.settle).count();
  walk(w);
  if (w.tooMany) {
    fail("File watch: more than " + std::to_string(options_.maxEntries) +
         " files and folders; their changes cannot be followed");
    mode_ = Mode::Off;
    return;
  }
  // Sorted because readdir gives no fixed order.
  std::sort(w.entries.begin(), w.entries.end());
  // The first scan only stores its entries. A later walk whose sorted entries differ bumps the
  // version once.
  if (!lastSeen_ || w.entries != last_) {
    if (lastSeen_) ++version_;
    last_ = std::move(w.entries);
    lastSeen_ = true;
  }
  if (!w.readFailure.empty()) fail("File watch: " + w.readFailure);
  vouched_ = w.readFailure.empty() && !w.recent;
}

void FileTreeWatch::walk(Walk& w) {
  ++walks_;
  // Folders still to enter.
  struct Pending {
    std::string folder;  // ends in "/"
    std::size_t root;
    bool isRoot;
  };
  std::vector<Pending> pending;
  // Roots are pushed in reverse so that root 0 is popped and walked first.
  for (std::size_t r = options_.roots.size(); r-- > 0;)
    pending.push_back({options_.roots[r], r, true});

  auto addWatch = [&](const std::string& path, std::size_t root, bool folder) {
    // Watches are added only in events mode, and none after the first failure.
    if (!w.events || !w.watchFailure.empty()) return;
    const int wd = ::inotify_add_watch(fd_, path.c_str(), folder ? kFolderEvents : kFileEvents);
    if (wd < 0) {
      // A folder this user may not read is none the solver (run as this user) reads.
      if (errno == EACCES) return;
      w.watchFailure = "cannot watch \"" + path + "\" (" + std::strerror(errno) + ")";
      return;
    }
    watches_.push_back({wd, Watched{path, root, folder}});
  };
  auto record = [&](const std::string& path, const struct stat& st) {
    if (w.events) return;
    // An entry counts as recent when the later of its modification and change times falls within
    // the settle window.
    const std::int64_t changed = std::max(nanosOf(st.st_mtim), nanosOf(st.st_ctim));
    if (changed >= w.settledBefore) w.recent = true;
    w.entries.push_back(path + "|" + std::to_string(st.st_size) + "|" +
                        std::to_string(nanosOf(st.st_mtim)) + "|" +
                        std::to_string(nanosOf(st.st_ctim)) + "|" + std::to_string(st.st_ino) +
                        "|" + std::to_string(st.st_dev) + "|" + std::to_string(st.st_mode));
  };

  while (!pending.empty() && !w.tooMany) {
    const auto [folder, root, isRoot] = std::move(pending.back());
    pending.pop_back();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      if (isRoot) {
        w.missingRoot = true;
        // The "|missing" entry makes a root's return differ from the last walk. A missing
        // subfolder is simply skipped.
        if (!w.events) w.entries.push_back(folder + "|missing");
      }
      continue;
    }
    // Keyed by device and inode, so a folder reached twice, such as through a link loop, is
    // entered once.
    if (!w.folders.insert({st.st_dev, st.st_ino}).second) continue;
    // A folder by its name only: its times change with every file written in it,
    // counted or not.
    if (!isRoot && !w.events) w.entries.push_back(folder);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
      if (errno != EACCES && w.readFailure.empty())
        w.readFailure = "cannot read \"" + folder + "\" (" + std::strerror(errno) + ")";
      continue;
    }
    addWatch(folder, root, true);
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
      ::close(dirFd);
      continue;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // Every entry counts toward maxEntries, filtered or not. With 10000, the 10001st entry ends
      // the walk.
      if (++w.count > options_.maxEntries) {
        w.tooMany = true;
        break;
      }
      const std::string path = folder + std::string(name);
      struct stat own {};
      // An entry that vanished after readdir is skipped.
      if (::fstatat(dirFd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const bool linked = S_ISLNK(own.st_mode);
      struct stat target = own;
      // stat follows the link, so its target's type and times are used.
      if (linked && ::stat(path.c_str(), &target) != 0) {
        // A link to nothing: its coming to point somewhere is a change.
        if ((!options_.counts || options_.counts(path, root)) && !w.events)
          w.entries.push_back(path + "|dangling");
        continue;
      }
      if (S_ISDIR(target.st_mode)) {
        const std::string sub = path + "/";
        if (!options_.counts || options_.counts(sub, root)) pending.push_back({sub, root, false});
      } else if (S_ISREG(target.st_mode)) {
        // Only regular files are recorded. Sockets, pipes and devices are ignored.
        if (options_.counts && !options_.counts(path, root)) continue;
        record(path, target);
        // A linked file's target may lie in a folder outside the trees, so it gets a watch of its
        // own.
        if (linked) addWatch(path, root, false);
      }
    }
    ::closedir(dir);
  }
  // A walk cut short keeps no partial entry list.
  if (w.tooMany && !w.events) w.entries.clear();
}

}  // namespace orv
