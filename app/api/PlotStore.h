#pragma once
// PlotStore: the plot pictures of the machine interface's answers, kept for a while
// under ids nobody can guess, so a client fetches "/api/v1/plots/<id>.png" after its
// solve. Bounded in count and age: the oldest picture goes first, and a picture older
// than the keeping time is gone.
//
// Thread-safe: any request thread may put and get.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class PlotStore {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PlotStore(std::size_t maxCount);

  // Keeps the picture and returns its id (32 lower-case hexadecimal digits).
  // `keepFor`: how long pictures stay (the operator's setting at the time of asking).
  std::string put(std::vector<std::uint8_t> png, std::chrono::seconds keepFor,
                  Clock::time_point now = Clock::now());
  // The picture, or none when the id is unknown or expired.
  std::shared_ptr<const std::vector<std::uint8_t>> get(const std::string& id,
                                                       std::chrono::seconds keepFor,
                                                       Clock::time_point now = Clock::now());
  std::size_t size() const;

 private:
  struct Entry {
    std::shared_ptr<const std::vector<std::uint8_t>> png;
    Clock::time_point stored;
  };
  void dropExpired(std::chrono::seconds keepFor, Clock::time_point now);

  const std::size_t maxCount_;
  mutable std::mutex mutex_;  // guards entries_ and order_; a leaf lock
  std::map<std::string, Entry> entries_;
  std::deque<std::string> order_;  // ids, oldest first
};

}  // namespace orv
