#pragma once
// What the window tests share: the desktop application object (on the offscreen
// platform, or on a virtual X display), a controller with the program's captions on a
// free loopback port, the framework's request hook, a page that can be held busy, and
// a bounded wait that keeps the window's queued calls running.
#include <QApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "framework/controls/TIWAppForm.h"
#include "framework/server/SessionForm.h"
#include "host/TFormIWMain.h"
#include "tests/framework/server/HttpTestClient.h"
#include "tests/framework/server/ServerTestSupport.h"
#include "tests/host/XvfbDisplay.h"
#include "transport/THttpReply.h"

class QLabel;

namespace orv::test {

// Makes the application object once per test process; with `x11` on a virtual display
// of its own, else on the offscreen platform.
class WindowEnvironment : public ::testing::Environment {
 public:
  explicit WindowEnvironment(bool x11) : x11_(x11) {}
  void SetUp() override;
  void TearDown() override;

 private:
  bool x11_;
  std::unique_ptr<XvfbDisplay> display_;
  std::unique_ptr<QApplication> app_;
  int argc_ = 1;
  char name_[12] = "window-test";
  char* argv_[2] = {name_, nullptr};
};

// A gate a page waits at while it renders (bounded: 20 s), so a test can hold a
// session busy.
struct PageGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;  // the next render waits
  bool entered = false;
  bool released = false;

  void waitIfArmed();
  bool waitEntered(std::chrono::milliseconds timeout);
  void release();
};

// A page that renders a fixed document, waiting at the gate when it is armed.
class GatePage : public TIWAppForm, public SessionForm {
 public:
  explicit GatePage(PageGate& gate) : gate_(gate) {}
  void ExecuteForm(TIWApplication&, const std::vector<std::string>&) override {}
  void GenerateForm(TIWApplication&, THttpReply& reply) override;
  void AddToInitProc(const std::string&) override {}

 private:
  PageGate& gate_;
};

int freeLoopbackPort();

// Writes a picture file of `size` bytes that does not compress (random bytes after a
// GIF signature) and returns its bytes; 20000 bytes are 2.5 s of sending at 64 kbps.
std::string writeIncompressiblePicture(const std::string& path, std::size_t size = 20000);

// Checks that every byte of a timed answer arrived as a link of `bytesPerSecond` carries
// it in pieces of `pieceSize`: no byte sooner than the link brings it, and none later
// than a piece plus `slack` behind it (the first byte included).
void expectCarriedAtRate(const TimedReply& reply, double bytesPerSecond, std::size_t pieceSize,
                         std::chrono::milliseconds slack = std::chrono::milliseconds(250));

// Runs the window's queued calls until `done` holds or the time is up.
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The framework started with a controller like the program's (AppName ORVWS_8001,
// DisplayName "ORV Web Server Application") on 127.0.0.1 at a free port, requests
// routed into it, and the window (made by makeWindow) torn down before the framework.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the window with the given parameters and the settings file in the test's
  // application folder.
  TFormIWMain& makeWindow(std::vector<std::string> params = {});
  void startWindow();
  std::string settingsPath() const { return dir_.path() + "ORVWS.iwb"; }
  QString labelText(const char* name) const;
  std::vector<std::string> logLines() const;

  TempDir dir_;
  int port_ = 0;
  // Replaces the controller's settings before SetUp builds it.
  std::function<void(ProbeController&)> settings_;
  PageGate gate_;
  std::unique_ptr<TFormIWMain> window_;
};

}  // namespace orv::test
