#include "app/api/PlotStore.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace orv {

namespace {

std::string randomId() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a plot id");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

}  // namespace

PlotStore::PlotStore(std::size_t maxCount) : maxCount_(maxCount == 0 ? 1 : maxCount) {}

void PlotStore::dropExpired(std::chrono::seconds keepFor, Clock::time_point now) {
  while (!order_.empty()) {
    auto it = entries_.find(order_.front());
    if (it != entries_.end() && now - it->second.stored < keepFor && entries_.size() <= maxCount_) {
      break;
    }
    if (it != entries_.end()) entries_.erase(it);
    order_.pop_front();
  }
}

std::string PlotStore::put(std::vector<std::uint8_t> png, std::chrono::seconds keepFor,
                           Clock::time_point now) {
  std::string id = randomId();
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
