#pragma once
// TIWStandAloneServer: the server half of the standalone window. It owns the HTTP
// server object (TSaServerIn) while the window is open, counts the active sessions
// and the bytes the transport sends, gives every accepted connection the chosen
// simulated speed, builds the start URL and launches browsers on it.
//
// Owned by the window (TFormIWMain), which it tells about changes through its events.
// Threads: the window's thread calls every method; the counting runs on connection
// and purge threads (a session is created or destroyed, bytes are sent), and the
// events FOnNewSession, FOnCloseSession and FOnUpdateTotalBytes are called there, so
// the window posts what they report to its own thread. After destruction no event
// fires: the listeners are stopped (their threads joined) and the registry's hooks are
// disconnected first.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "transport/SendHook.h"

namespace orv {

class TSaServerIn;

// The browsers a start URL can be opened in; the order is that of the settings file's
// "Browser" value.
enum class TIWRunIn { wbDefault, wbIE, wbOpera, wbFirefox, wbChrome, wbSafari };

// Makes the server object (the class of server the window hosts).
using TIWServerClass = std::function<std::unique_ptr<TSaServerIn>()>;

// "1,024 bytes", "2 KB", "3 MB": whole bytes up to 1024, whole kilobytes up to
// 1048576, whole megabytes above, with thousands separators.
std::string sentBytesText(std::uint64_t bytes);

// The start URL: scheme, the first address of boundIP (or 127.0.0.1), the port unless
// it is the scheme's usual one, "/$/start", then "?" + params when there are any.
std::string startURLOf(bool ssl, const std::string& boundIP, int port, int sslPort,
                       const std::string& params);

class TIWStandAloneServer {
 public:
  // Locates the named browsers on PATH.
  TIWStandAloneServer();
  // Stops the listeners and disconnects the session hooks.
  ~TIWStandAloneServer();
  TIWStandAloneServer(const TIWStandAloneServer&) = delete;
  TIWStandAloneServer& operator=(const TIWStandAloneServer&) = delete;

  // Hooks the session registry, opens the listeners through the server class and logs
  // their state (the lines of a start, in order), marks the controller's GUIActive.
  // A listener that cannot open its port is logged (its reason in the application log
  // file) and the rest goes on. Raises "HttpClass is nil." without a class.
  void Start(const TIWServerClass& serverClass);

  // Forwards a line to FOnDebugLog unless it is detailed-only and Debug Log is off.
  void Log(const std::string& text, bool detailedOnly = false);

  std::string StartURL(bool asSSL) const;
  // Opens the start URL in the selected browser (FRunIn). Raises "Error while launching
  // browser: <reason>." when the browser cannot be started.
  void Run() const;
  void RunIn(TIWRunIn browser, bool asSSL) const;
  // Frees every session that is not busy and zeroes the byte counter.
  void ClearSessions();
  void CopyStartURLToClipboard() const;
  // Connections accepted from now on are held to this speed (0 or less: no limit).
  void SetConnectionSpeed(std::int64_t bitsPerSecond);
  std::int64_t ConnectionSpeed() const { return bitsPerSecond_.load(); }
  // The hook an accepted connection gets now.
  SendHook MakeSendHook();

  std::uint64_t GetTotalBytes() const;
  void ResetTotalBytes();
  int ActiveSessions() const { return FActiveSessions.load(); }

  // The executable a browser runs with (empty: not found; Internet Explorer and
  // Safari are never found here, the default browser always is).
  std::string BrowserExecutable(TIWRunIn browser) const;
  bool BrowserAvailable(TIWRunIn browser) const;

  // The HTTP server object while started (none before Start).
  TSaServerIn* HttpInstance() { return FHttpInstance.get(); }

  bool FDebugLog = false;
  std::string FParams;
  bool FSSL = false;
  TIWRunIn FRunIn = TIWRunIn::wbDefault;

  // Events (do nothing when unset). FOnDebugLog is called on the calling thread; the
  // others on whichever thread made the change.
  std::function<void(const std::string&)> FOnDebugLog;
  std::function<void()> FOnUpdateTotalBytes;
  std::function<void()> FOnNewSession;
  std::function<void()> FOnCloseSession;

 private:
  struct SessionHooks;
  void bytesSent(std::size_t bytes);
  void logStartState(int configuredPort);

  // Guards FTotalBytes (written by connection threads, read by the window).
  mutable std::shared_mutex FLock;
  std::uint64_t FTotalBytes = 0;
  std::atomic<int> FActiveSessions{0};
  std::atomic<std::int64_t> bitsPerSecond_{0};
  std::shared_ptr<SessionHooks> sessionHooks_;
  std::string FFirefoxExecutable, FOperaExecutable, FChromeExecutable;
  std::unique_ptr<TSaServerIn> FHttpInstance;
};

}  // namespace orv
