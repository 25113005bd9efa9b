#include "host/StandaloneWindow.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <functional>
#include <memory>

#include "framework/server/TSaServerIn.h"
#include "host/CommandLine.h"
#include "host/ServerWindow.h"
#include "host/TFormIWMain.h"
#include "host/TIWStart.h"
#include "platform/ExePaths.h"

namespace orv {
namespace {

// The write end of the close pipe, for the signal handler (async-signal-safe calls
// only). Process-wide because signal dispositions are.
volatile sig_atomic_t gClosePipe = -1;

extern "C" void onCloseSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (gClosePipe >= 0) {
    const ssize_t n = ::write(gClosePipe, &byte, 1);
    (void)n;  // a full pipe already holds a close request
  }
  errno = saved;
}

// SIGTERM (a logout, a service manager, kill) and SIGINT close the window the way
// Shutdown does, so the sessions are freed and the cache directory goes at the normal
// end. The handler only writes to a pipe; the window's thread reads it.
class CloseSignals {
 public:
  explicit CloseSignals(std::function<void()> onSignal) {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;  // then signals keep their default
    gClosePipe = fds_[1];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this, onSignal = std::move(onSignal)] {
                       char drain[16];
                       while (::read(fds_[0], drain, sizeof drain) > 0) {
                       }
                       onSignal();
                     });
    struct sigaction action {};
    action.sa_handler = &onCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &oldTerm_);
    ::sigaction(SIGINT, &action, &oldInt_);
  }
  ~CloseSignals() {
    if (fds_[0] < 0) return;
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    ::sigaction(SIGINT, &oldInt_, nullptr);
    gClosePipe = -1;
    notifier_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

 private:
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction oldTerm_ {};
  struct sigaction oldInt_ {};
};

class StandaloneWindow : public ServerWindow {
 public:
  StandaloneWindow() {
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setApplicationName(QString::fromStdString(exePaths().appName));
    QApplication::setStyle("Fusion");
    // Hidden in the notification area the window is still open: only closing it ends.
    QApplication::setQuitOnLastWindowClosed(false);
    form_ = std::make_unique<TFormIWMain>(processParams());
    signals_ = std::make_unique<CloseSignals>([this] { form_->close(); });
  }
  ~StandaloneWindow() override {
    signals_.reset();
    form_.reset();
    app_.reset();
  }

  void Start() override {
    form_->Start([] { return std::make_unique<TSaServerIn>(); });
  }
  void Log(const std::string& text) override { form_->Log(text); }
  void RunMessageLoop() override {
    form_->show();
    QApplication::exec();
  }

 private:
  int argc_ = 1;
  char name_[6] = "ORVWS";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<TFormIWMain> form_;
  std::unique_ptr<CloseSignals> signals_;
};

}  // namespace
}  // namespace orv

orv::ServerWindow* orvCreateStandaloneWindow() { return new orv::StandaloneWindow(); }
