#pragma once
// The one line an error leaves where it is caught and goes no further (a clean-up step
// that must not stop the next one, a listener that must outlive its own hook): called
// inside the catch block, it writes one rate-limited line to the process's log naming
// the place and the error's text ("unknown error" for one that is no std::exception).
// Never throws; any thread.
#include <string_view>

namespace orv {

void logSwallowedError(std::string_view where) noexcept;

}  // namespace orv
