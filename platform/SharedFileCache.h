#pragma once
// SharedFileCache<T>: what many pages read alike from the same file (a layout's lines,
// its pictures), kept once and shared. The content is immutable and handed out as
// std::shared_ptr<const T>; it is read again when the file's size or modification
// time has changed since it was read (pages that hold the old content keep it until
// they end). The cache holds at most kMaxFiles files; when more come, it starts afresh,
// so a server whose layout names more files than that still works, reading some of
// them more than once.
//
// Only for files that an author places beside the server and that many sessions read
// (never for files of one visitor's solve, whose names are unique).
//
// Thread safety: get() may be called from many threads at once. The loader runs
// outside the cache's lock; two threads that miss at the same moment may both load,
// and the later one's content is kept.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orv {

template <class T>
class SharedFileCache {
 public:
  // Reads a file's content; nullptr when it cannot (nothing is cached then). May throw,
  // which propagates to the caller of get().
  using Loader = std::function<std::shared_ptr<const T>(const std::string& path)>;

  // The content of `path`: the shared one while the file is unchanged, else `load`'s.
  std::shared_ptr<const T> get(const std::string& path, const Loader& load) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return load(path);  // the loader says why
    const Stamp stamp{static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                          st.st_mtim.tv_nsec,
                      static_cast<std::uint64_t>(st.st_ino)};
    {
      std::lock_guard hold(mutex_);
      const auto it = entries_.find(path);
      if (it != entries_.end() && it->second.stamp == stamp) return it->second.content;
    }
    std::shared_ptr<const T> loaded = load(path);
    if (!loaded) return loaded;
    std::lock_guard hold(mutex_);
    if (entries_.size() >= kMaxFiles && !entries_.contains(path)) entries_.clear();
    entries_[path] = Entry{stamp, loaded};
    return loaded;
  }

  static constexpr std::size_t kMaxFiles = 256;

  // Files with an entry (for tests).
  std::size_t size() const {
    std::lock_guard hold(mutex_);
    return entries_.size();
  }

 private:
  struct Stamp {
    std::int64_t size = -1;
    std::int64_t mtimeNs = 0;
    std::uint64_t inode = 0;  // a file replaced by renaming another over it
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    std::shared_ptr<const T> content;
  };

  mutable std::mutex mutex_;  // guards entries_; a leaf lock
  std::map<std::string, Entry> entries_;
};

}  // namespace orv
