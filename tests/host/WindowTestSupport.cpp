/*
 * Supplies the shared pieces of the window tests: a process-wide desktop application object, a
 * controller and framework set up per test on a free loopback port, a page that can be held at a
 * gate, and timing and event-loop helpers. WindowTest::SetUp installs the controller settings and
 * main page before any window exists; makeWindow then starts the framework if needed and builds
 * the window; TearDown releases the gate before destroying the window and framework. PageGate is
 * shared between the server's render thread and the test thread through its mutex and condition
 * variable.
 */
#include "tests/host/WindowTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QPlainTextEdit>

#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>

#include "framework/server/IWInit.h"
#include "framework/server/TIWServer.h"
#include "framework/server/TSaServerIn.h"
#include "transport/HttpHook.h"
#include "transport/THttpReply.h"

namespace orv::test {

void WindowEnvironment::SetUp() {
  // The platform variable is set before the application object is made, since that is when the
  // toolkit reads it.
  if (x11_) {
    display_ = std::make_unique<XvfbDisplay>();
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  app_ = std::make_unique<QApplication>(argc_, argv_);
  QApplication::setApplicationName("ORVWS");
  QApplication::setStyle("Fusion");
  // Keeps the application running when a test closes its window, since the object lives for the
  // whole test process.
  QApplication::setQuitOnLastWindowClosed(false);
}

void WindowEnvironment::TearDown() {
  // The application object goes before the virtual display it may be connected to.
  app_.reset();
  display_.reset();
}

void PageGate::waitIfArmed() {
  std::unique_lock lock(mutex);
  if (!armed) return;
  // Disarming here means only one render stops at the gate; later renders pass straight through.
  armed = false;
  entered = true;
  changed.notify_all();
  // Once released stays true, any later armed render also returns at once.
  changed.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
}

bool PageGate::waitEntered(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex);
  return changed.wait_for(lock, timeout, [this] { return entered; });
}

void PageGate::release() {
  std::lock_guard lock(mutex);
  released = true;
  changed.notify_all();
}

void GatePage::GenerateForm(TIWApplication&, THttpReply& reply) {
  gate_.waitIfArmed();
  reply.SendRenderStream("<html><body>served</body></html>");
}

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

std::string writeIncompressiblePicture(const std::string& path, std::size_t size) {
  std::string picture(size, '\0');
  // A fixed seed gives the same bytes on every run.
  std::mt19937 random(17);
  for (char& c : picture) c = static_cast<char>(random());
  picture.replace(0, 6, "GIF89a");
  writeFile(path, picture);
  return picture;
}

void expectCarriedAtRate(const TimedReply& reply, double bytesPerSecond, std::size_t pieceSize,
                         std::chrono::milliseconds slack) {
  ASSERT_TRUE(reply.complete) << "the answer did not arrive whole";
  // The arrivals, for the record: milliseconds since the request and bytes in all.
  std::ostringstream trace;
  for (const auto& [at, total] : reply.arrivals)
    trace << std::chrono::duration_cast<std::chrono::milliseconds>(at).count() << "ms:" << total
          << " ";
  SCOPED_TRACE(trace.str());
  std::cout << "[ arrivals ] " << reply.arrivals.back().second << " bytes at " << bytesPerSecond
            << " B/s: " << trace.str() << "\n";
  // Example: 8000 B/s, 1000-byte pieces, 250 ms slack give lag 3000; at 1.0 s the total may be at
  // most 8001 and the bytes before that arrival at least 5000.
  const double lag = static_cast<double>(pieceSize) +
                     bytesPerSecond * std::chrono::duration<double>(slack).count();
  std::size_t before = 0;  // bytes in just before this arrival
  for (const auto& [at, total] : reply.arrivals) {
    const double carried = bytesPerSecond * std::chrono::duration<double>(at).count();
    EXPECT_LE(static_cast<double>(total), carried + 1.0) << "sooner than the link brings it";
    // Checking the bytes before this arrival lets a whole piece land at once; the first arrival
    // must come within lag/rate seconds.
    EXPECT_GE(static_cast<double>(before), carried - lag) << "later than the link brings it";
    before = total;
  }
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    // Waits at most 20 ms for events, so `done` is checked again at least that often.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

void WindowTest::SetUp() {
  setAppPathForTesting(dir_.path());
  port_ = freeLoopbackPort();
  ProbeController::storedSettings = [this](ProbeController& c) {
    c.SetAppName("ORVWS_8001");
    c.SetDisplayName("ORV Web Server Application");
    c.SetBoundIP("127.0.0.1");
    c.SetPort(port_);
    // Test settings run last, so they override the defaults above.
    if (settings_) settings_(c);
  };
  TIWServerControllerBase::SetServerControllerClass<ProbeController>();
  InitializeFramework();
  SetMainFormClass([this](TIWApplication&) { return std::make_unique<GatePage>(gate_); });
}

TFormIWMain& WindowTest::makeWindow(std::vector<std::string> params) {
  // The framework starts only once per test, however many windows are made.
  if (IWServerController() == nullptr) {
    GetAppInit()();
    setHttpHook(&HttpExecute);
  }
  window_ = std::make_unique<TFormIWMain>(std::move(params), settingsPath());
  return *window_;
}

void WindowTest::startWindow() {
  window_->Start([] { return std::make_unique<TSaServerIn>(); });
}

void WindowTest::TearDown() {
  // Releasing first lets a render held at the gate finish before the window and framework are
  // destroyed, instead of waiting out its 20 s.
  gate_.release();
  window_.reset();
  FinalizeFramework();
  setHttpHook({});
  SetMainFormClass({});
  TIWServerControllerBase::SetServerControllerClass(nullptr);
  // Clears the settings that captured this test object.
  ProbeController::storedSettings = nullptr;
}

QString WindowTest::labelText(const char* name) const {
  const QLabel* label = window_->findChild<QLabel*>(name);
  // A missing label yields text naming it, so failed comparisons show which label was absent.
  return label != nullptr ? label->text() : QString("(no label %1)").arg(name);
}

std::vector<std::string> WindowTest::logLines() const {
  std::vector<std::string> lines;
  std::istringstream in(
      window_->findChild<QPlainTextEdit*>("memoLog")->toPlainText().toStdString());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace orv::test
