/*
 * Keeps health checks in a map keyed by numbers that only grow, so iteration follows registration
 * order, and on each request runs every check under the lock and joins the non-empty reasons.
 */
#include "framework/server/ServerHealth.h"

namespace orv {

std::uint64_t ServerHealth::add(Check check) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = nextId_++;
  checks_.emplace(id, std::move(check));
  return id;
}

void ServerHealth::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  checks_.erase(id);
}

std::string ServerHealth::problems() const {
  std::lock_guard lock(mutex_);
  std::string reasons;
  for (const auto& [id, check] : checks_) {
    std::string reason;
    // A check that throws counts as failing, with the exception's message as its reason.
    try {
      reason = check();
    } catch (const std::exception& e) {
      reason = e.what();
    }
    if (reason.empty()) continue;
    if (!reasons.empty()) reasons += "; ";
    reasons += reason;
  }
  return reasons;
}

}  // namespace orv
