#pragma once
// The texts of start-up that reach the log file. Tests compare these literal strings;
// change them only together with the tests.
#include <string_view>

namespace orv::msg {

inline constexpr std::string_view kAppNotInitialized = "Application is not initialized.";
// Every start-up error is logged as this prefix followed by its message.
inline constexpr std::string_view kStartErrorPrefix = "Error: ";
// The switch that asks for the desktop window.
inline constexpr std::string_view kGuiSwitch = "GUI";
// The extension of the application log file.
inline constexpr std::string_view kLogExtension = "log";


// Service mode. The two formats take the service's display name, then the system's
// error text.
inline constexpr std::string_view kInstallFailedFmt =
    "Service \"%s\" failed to install with error: \"%s\"";
inline constexpr std::string_view kUninstallFailedFmt =
    "Service \"%s\" failed to uninstall with error: \"%s\"";
inline constexpr std::string_view kInstalled = "Service installed successfully";
inline constexpr std::string_view kUninstalled = "Service uninstalled successfully";
inline constexpr std::string_view kInstallSwitch = "INSTALL";
inline constexpr std::string_view kUninstallSwitch = "UNINSTALL";
inline constexpr std::string_view kSilentSwitch = "SILENT";
// "-USER=<name>" with "INSTALL": the account the service runs as.
inline constexpr std::string_view kUserSwitch = "USER";
// Started without "GUI" and not by systemd: the hand-over to the service manager fails.
inline constexpr std::string_view kNoServiceManager =
    "The service process could not connect to the service manager (it was not started by "
    "systemd; use -SERVE to serve in the foreground or -GUI for the window).";
// The user name given with "-USER=" is no account name a unit may carry.
inline constexpr std::string_view kInvalidUserName = "Invalid user name: %s";
// The user name given with "-USER=" names no account of this system.
inline constexpr std::string_view kNoSuchUser = "No such user account: %s";
// A path the unit must name holds a line break or another control character.
inline constexpr std::string_view kPathNotInUnit = "The path cannot be written into a unit file: %s";

}  // namespace orv::msg
