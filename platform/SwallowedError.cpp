#include "platform/SwallowedError.h"

#include <exception>
#include <string>

#include "platform/RateLimitedLog.h"

namespace orv {

void logSwallowedError(std::string_view where) noexcept {
  try {
    std::string text;
    try {
      throw;
    } catch (const std::exception& e) {
      text = logField(e.what());
    } catch (...) {
      text = "unknown error";
    }
    LogRuntimeFailure(where, "Error: " + std::string(where) + ": " + text);
  } catch (...) {
    // Out of memory, or called outside a catch block: the line is lost, the caller goes on.
  }
}

}  // namespace orv
