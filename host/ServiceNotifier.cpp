#include "host/ServiceNotifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace orv {
namespace {

void notify(const std::string& state) {
  // A failed datagram changes nothing for the service: systemd then judges it by its
  // time-outs. The return value is therefore not acted on.
  (void)sd_notify(0, state.c_str());
}

// systemd reads one STATUS= line; a line break would start another assignment.
std::string statusLine(const std::string& status) {
  std::string line = "STATUS=";
  for (char c : status) line += (c == '\n' || c == '\r') ? ' ' : c;
  return line;
}

}  // namespace

void notifyReady(const std::string& status) { notify("READY=1\n" + statusLine(status)); }

void notifyStopping(const std::string& status) { notify("STOPPING=1\n" + statusLine(status)); }

void notifyWatchdog() { notify("WATCHDOG=1"); }

std::optional<std::chrono::milliseconds> watchdogInterval() {
  std::uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return std::nullopt;
  return std::chrono::milliseconds(std::max<std::uint64_t>(usec / 2000, 1));
}

}  // namespace orv
