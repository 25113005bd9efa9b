#pragma once
// The texts of the standalone server window: captions, labels, log lines and error
// messages. Tests compare these literal strings; change them only together with the
// tests.
#include <string_view>

namespace orv::msg {

// Log lines of the window's start.
inline constexpr std::string_view kListeningHttp =
    "Application initialized and listening on (HTTP) port: ";
inline constexpr std::string_view kListeningHttps =
    "Application initialized and listening on (HTTPS) port: ";
inline constexpr std::string_view kPortAssignedBySystem =
    "Warning: Port has been assigned by system.";
inline constexpr std::string_view kHttpActive = "HTTP Server is active on port: %d";
inline constexpr std::string_view kHttpBlocked =
    "HTTP Server is inactive (NonSSLRequest = nsBlock)";
inline constexpr std::string_view kHttpFailed = "HTTP Server failed to open port: %d";
inline constexpr std::string_view kHttpsActive = "HTTPS Server is active on port: %d";
inline constexpr std::string_view kHttpsFailed = "HTTPS Server failed to open port: %d";
inline constexpr std::string_view kSeeLogFile = "  See application log file for details.";
inline constexpr std::string_view kLogSeparator = "---------------------";

inline constexpr std::string_view kHttpClassNil = "HttpClass is nil.";
inline constexpr std::string_view kBrowserLaunchFailed = "Error while launching browser: %s.";

// Command-line switches of the window.
inline constexpr std::string_view kLaunchBrowserSwitch = "LaunchBrowser";
inline constexpr std::string_view kLaunchBrowserSSLSwitch = "LaunchBrowserSSL";
inline constexpr std::string_view kMinimizeSwitch = "Minimize";

// Captions.
inline constexpr std::string_view kGenericWindowTitle = "Web Server Application";
inline constexpr std::string_view kServerTitleSuffix = " Server";
inline constexpr std::string_view kServerTab = "Server";
inline constexpr std::string_view kLogTab = "Log";
inline constexpr std::string_view kSpeedSimulation = "Speed Simulation";
inline constexpr std::string_view kCustomSpeed = "Custom speed (kbps)";
inline constexpr std::string_view kSentLabel = "Sent: ";
inline constexpr std::string_view kActiveSessionsLabel = "Active Sessions: ";
inline constexpr std::string_view kRuntimeParameters = "Runtime parameters";
inline constexpr std::string_view kRestore = "Restore";
inline constexpr std::string_view kVersionPrefix = "Version ";

// The extension of the window's settings file.
inline constexpr std::string_view kSettingsExtension = ".iwb";

}  // namespace orv::msg
