/*
 * Derives the connection limit from the process's descriptor limit, raising the soft limit first.
 */
#include "transport/TransportLimits.h"

#include <sys/resource.h>

#include <algorithm>
#include <limits>

namespace orv {

namespace {

// Descriptors kept for everything that is not a connection.
constexpr std::uint64_t kReservedDescriptors = 256;

}  // namespace

std::uint64_t raiseDescriptorLimit() {
  rlimit limit{};
  // When the limit cannot be read, 1024 descriptors are assumed.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

int connectionsAllowedBy(std::uint64_t descriptors) {
  // E.g. 1024 descriptors give (1024-256)/2 = 384; 400 give 400/4 = 100. The clamp gives at least
  // 1 and maps an infinite limit to INT_MAX.
  const std::uint64_t allowed = descriptors > 2 * kReservedDescriptors
                                    ? (descriptors - kReservedDescriptors) / 2
                                    : descriptors / 4;
  return static_cast<int>(std::clamp<std::uint64_t>(allowed, 1, std::numeric_limits<int>::max()));
}

}  // namespace orv
