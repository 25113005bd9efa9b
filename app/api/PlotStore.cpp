/*
 * Keeps PNG pictures under random ids: entries_ maps each id to its bytes and storing time, and
 * order_ lists ids oldest first. put and get both take the mutex and then call dropExpired, so
 * pictures are trimmed only when the store is used, and size() may still count pictures past their
 * time.
 */
#include "app/api/PlotStore.h"

#include <stdexcept>

#include "platform/AsciiText.h"
#include "platform/RandomBytes.h"

namespace orv {

// A maximum of zero is taken as 1, so the count bound never removes the picture just stored.
PlotStore::PlotStore(std::size_t maxCount) : maxCount_(maxCount == 0 ? 1 : maxCount) {}

void PlotStore::dropExpired(std::chrono::seconds keepFor, Clock::time_point now) {
  while (!order_.empty()) {
    auto it = entries_.find(order_.front());
    // With maxCount_ 2, a third put leaves size 3, so the oldest id is erased; the loop then stops
    // at size 2 once the front picture is younger than keepFor.
    if (it != entries_.end() && now - it->second.stored < keepFor && entries_.size() <= maxCount_) {
      break;
    }
    if (it != entries_.end()) entries_.erase(it);
    order_.pop_front();
  }
}

std::string PlotStore::put(std::vector<std::uint8_t> png, std::chrono::seconds keepFor,
                           Clock::time_point now) {
  // 128 random bits, written as the lower-case hex digits the plot addresses use.
  std::string id = lowerAscii(randomHex(16));
  std::lock_guard lock(mutex_);
  entries_[id] = {std::make_shared<const std::vector<std::uint8_t>>(std::move(png)), now};
  order_.push_back(id);
  dropExpired(keepFor, now);
  return id;
}

std::shared_ptr<const std::vector<std::uint8_t>> PlotStore::get(const std::string& id,
                                                                std::chrono::seconds keepFor,
                                                                Clock::time_point now) {
  std::lock_guard lock(mutex_);
  dropExpired(keepFor, now);
  const auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  return it->second.png;
}

std::size_t PlotStore::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace orv
