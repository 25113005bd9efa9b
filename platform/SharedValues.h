#pragma once
// SharedValues<T, Hash>: equal immutable values that many objects hold alike (the fonts
// of every page built from the same layout), kept once and handed out as
// std::shared_ptr<const T>. An object that changes its value asks for the new value's
// shared copy instead of changing the one it holds, so the others keep theirs.
//
// The table only points at the values (weak pointers): a value lives while some object
// holds it. Entries of values nobody holds any more are swept when the table has doubled
// since the last sweep, so it stays within twice the number of values in use.
//
// Thread safety: share() may be called from many threads at once; the lock is a leaf
// lock, held only to look up and insert.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace orv {

template <class T, class Hash>
class SharedValues {
 public:
  // The shared copy of `value`: one already held by someone when there is one.
  std::shared_ptr<const T> share(T value) {
    const std::size_t hash = Hash{}(value);
    std::lock_guard hold(mutex_);
    auto [first, last] = entries_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (std::shared_ptr<const T> held = it->second.lock(); held && *held == value) return held;
    }
    if (entries_.size() >= 2 * sweptSize_) sweep();
    auto made = std::make_shared<const T>(std::move(value));
    entries_.emplace(hash, made);
    return made;
  }

  // Entries in the table, some perhaps of values nobody holds (for tests).
  std::size_t size() const {
    std::lock_guard hold(mutex_);
    return entries_.size();
  }

 private:
  void sweep() {
    std::erase_if(entries_, [](const auto& entry) { return entry.second.expired(); });
    sweptSize_ = std::max<std::size_t>(entries_.size(), kMinSweptSize);
  }

  static constexpr std::size_t kMinSweptSize = 64;

  mutable std::mutex mutex_;  // guards entries_ and sweptSize_; a leaf lock
  std::unordered_multimap<std::size_t, std::weak_ptr<const T>> entries_;
  std::size_t sweptSize_ = kMinSweptSize;
};

}  // namespace orv
