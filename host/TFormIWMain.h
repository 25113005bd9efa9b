#pragma once
// TFormIWMain: the standalone server window, shown when the program runs with "GUI".
// It owns the HTTP server while it is open (through TIWStandAloneServer), shows the
// listeners' state in its log, counts active sessions and bytes sent, launches
// browsers on the start URL, simulates slow links, clears sessions and can sit in the
// notification area. Closing it frees the sessions that can be freed and ends the
// message loop; the program then finalises.
//
// Built in code: toolbar `tbarMain`, page control `pctrlMain` (tabs "Server" and
// "Log"), main menu `menuMain`, tray menu `popupMain`, the actions of `alstMain`. Its
// widgets and actions carry those names as object names.
//
// Lives on the GUI thread. Counters change on connection and purge threads; their
// events are posted to this window as queued calls, so every widget is touched on its
// own thread only. Its settings live in the ".iwb" file (WindowSettings).
#include <QMainWindow>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/TIWStandAloneServer.h"
#include "host/WindowSettings.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;

namespace orv {

// One entry of the "Speed Simulation" list: its caption and bits per second (-1:
// "Custom...", whose field gives kilobits per second).
struct SpeedEntry {
  std::string_view caption;
  int bitsPerSecond;
};
const std::vector<SpeedEntry>& speedEntries();

class TFormIWMain : public QMainWindow {
 public:
  // params: the command line's parameters (for "LaunchBrowser", "LaunchBrowserSSL",
  // "Minimize"); settingsPath: the ".iwb" file.
  explicit TFormIWMain(std::vector<std::string> params,
                       std::string settingsPath = WindowSettings::defaultPath());
  ~TFormIWMain() override;

  // Starts the server (see TIWStandAloneServer::Start), then follows the switches.
  void Start(const TIWServerClass& serverClass);
  // Appends a non-empty line to the log tab.
  void Log(const std::string& text);

  // What the window shows and holds (for its operator, and tests).
  QAction* Action(std::string_view name) const;
  TIWStandAloneServer& StandaloneServer() { return *mStandaloneServer; }
  int BitsPerSec() const { return FBitsPerSec; }
  // The settings as Save Settings writes them.
  WindowSettings CurrentSettings() const;
  const std::string& SettingsPath() const { return settingsPath_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void createActions();
  void createMenus();
  void createToolBar();
  void createPages();
  void createTrayIcon();
  void applySettings(const WindowSettings& settings);
  void applySpeed();
  void setRunInTray(bool on);
  void selectBrowser(TIWRunIn browser);
  void launch(TIWRunIn browser, bool asSSL);
  void showError(const std::string& text);
  void showAbout();
  void saveSettings();
  void updateSessionCount();
  void updateSentLabel();
  void minimizeToTray();

  std::vector<std::string> params_;
  std::string settingsPath_;
  std::unique_ptr<TIWStandAloneServer> mStandaloneServer;

  QToolBar* tbarMain = nullptr;
  QTabWidget* pctrlMain = nullptr;
  QMenu* popupMain = nullptr;
  QActionGroup* iconSizes_ = nullptr;
  QActionGroup* browsers_ = nullptr;
  QComboBox* speedList_ = nullptr;
  QLineEdit* FCustomSpeedEdit = nullptr;
  QLabel* FCustomSpeedLabel = nullptr;
  QLabel* sentLabel_ = nullptr;
  QLabel* sessionsLabel_ = nullptr;
  QLineEdit* paramsEdit_ = nullptr;
  QPlainTextEdit* logMemo_ = nullptr;
  QSystemTrayIcon* FIconData = nullptr;  // none while Run in Tray icon is off

  int FBitsPerSec = 0;
  int FSessionCount = 0;
  bool shownOnce_ = false;
  bool startBrowser_ = false;
  // A byte-count update is posted and not yet shown (the transport may send thousands
  // of chunks a second; one queued update at a time is enough).
  std::atomic<bool> sentUpdatePending_{false};
};

}  // namespace orv
