#pragma once
// What the service tells systemd: READY=1 once its listeners are open (or their start
// has failed, since the service then runs without them), STOPPING=1 when the stop
// request arrives, STATUS= lines for `systemctl status`, and WATCHDOG=1 keep-alives
// when the unit asks for them (WatchdogSec=). Outside systemd (no NOTIFY_SOCKET) every
// call does nothing.
//
// Any thread of the service's process may call these.
#include <chrono>
#include <optional>
#include <string>

namespace orv {

// READY=1 with a STATUS= line.
void notifyReady(const std::string& status);
// STOPPING=1 with a STATUS= line.
void notifyStopping(const std::string& status);
// WATCHDOG=1.
void notifyWatchdog();

// How often the watchdog must hear from the process (half its time-out), or nothing
// when the unit has no watchdog (WATCHDOG_USEC unset, or meant for another process).
std::optional<std::chrono::milliseconds> watchdogInterval();

}  // namespace orv
