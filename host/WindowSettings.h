#pragma once
// WindowSettings: the standalone window's own settings, kept in an INI file named like
// the executable with the extension ".iwb", beside it. Read when the window is made;
// written by Save Settings (every key except "StartBrowser", which only an operator
// writes by hand). A missing file or key gives the default.
//
// A value; the window keeps one on its own thread.
#include <string>

namespace orv {

struct WindowSettings {
  // [Main]
  std::string Parameters;     // runtime parameters appended to start URLs
  bool DebugInfo = false;     // Debug Log checked
  bool SSL = false;           // Use SSL checked
  int Browser = 0;            // selected browser, in TIWStandAloneServer::Browser order
  bool RunInTray = true;      // Run in Tray icon checked
  bool RunMinimized = false;  // Run Minimized checked
  bool StartBrowser = false;  // launch the default browser when the window first shows
  // [HTTP]
  int SpeedLimit = 0;  // simulated speed in bits per second (0: none)

  // <appPath><appName>.iwb
  static std::string defaultPath();
  // Raises std::runtime_error for a file that exists but cannot be read.
  static WindowSettings read(const std::string& path);
  // Raises std::runtime_error "Cannot write ..." (the earlier file stays untouched).
  void write(const std::string& path) const;
};

}  // namespace orv
