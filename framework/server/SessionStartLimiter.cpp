/*
 * Keeps a token bucket per client key behind one mutex: admit refills the bucket from the elapsed
 * time and takes one start or refuses, refund gives one back, and setClock swaps the time source
 * that admit reads.
 */
#include "framework/server/SessionStartLimiter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

namespace orv {

namespace {

// The key of an address: an IPv6 address by its /64 network, any other text as it is.
std::string keyOf(std::string_view address) {
  in6_addr v6{};
  const std::string text(address);
  if (text.find(':') == std::string::npos || ::inet_pton(AF_INET6, text.c_str(), &v6) != 1)
    return text;
  // Only the first eight bytes, the /64 prefix, go into the key, so every address of that network
  // shares one bucket; 16 hex digits, three colons and "::/64" make 24 characters, which fit in 32
  // with the terminator.
  char key[32];
  std::snprintf(key, sizeof key, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", v6.s6_addr[0],
                v6.s6_addr[1], v6.s6_addr[2], v6.s6_addr[3], v6.s6_addr[4], v6.s6_addr[5],
                v6.s6_addr[6], v6.s6_addr[7]);
  return key;
}

}  // namespace

double SessionStartLimiter::refilled(const Bucket& b, Clock::time_point now, int perWindow,
                                     std::chrono::seconds window) {
  const double seconds = std::chrono::duration<double>(now - b.at).count();
  // The rate is starts per second, e.g. perWindow 10 over 60 s refills one start every 6 s; a zero
  // window refills perWindow per second. The max ignores a clock that went back and the min caps
  // at a full bucket.
  const double rate = window.count() > 0 ? perWindow / static_cast<double>(window.count())
                                         : static_cast<double>(perWindow);
  return std::min<double>(perWindow, b.starts + std::max(0.0, seconds) * rate);
}

bool SessionStartLimiter::admit(std::string_view address, int perWindow,
                                std::chrono::seconds window) {
  if (perWindow <= 0) return true;
  std::lock_guard lock(mutex_);
  const Clock::time_point now = now_();
  std::string key = keyOf(address);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    if (buckets_.size() >= kMaxAddresses) {
      // Full buckets hold nothing worth keeping.
      std::erase_if(buckets_, [&](const auto& entry) {
        return refilled(entry.second, now, perWindow, window) >= perWindow;
      });
      // When pruning leaves the table full, the address is admitted without a bound instead of
      // being tracked.
      if (buckets_.size() >= kMaxAddresses) return true;
    }
    // A new address starts with a full bucket.
    it = buckets_.emplace(std::move(key), Bucket{static_cast<double>(perWindow), now}).first;
  }
  Bucket& b = it->second;
  b.starts = refilled(b, now, perWindow, window);
  // Storing the refilled count with now as its time keeps a later refill from counting the same
  // seconds twice.
  b.at = now;
  if (b.starts < 1.0) return false;
  b.starts -= 1.0;
  return true;
}

void SessionStartLimiter::refund(std::string_view address, int perWindow) {
  std::lock_guard lock(mutex_);
  const auto it = buckets_.find(keyOf(address));
  // A refund for an address no longer in the table is dropped; the cap keeps refunds from raising
  // a bucket above perWindow.
  if (it != buckets_.end()) it->second.starts = std::min<double>(perWindow, it->second.starts + 1);
}

void SessionStartLimiter::setClock(Now now) {
  std::lock_guard lock(mutex_);
  // An empty function falls back to the steady clock, so admit always has a time source.
  now_ = now ? std::move(now) : Now(&Clock::now);
}

}  // namespace orv
