#include "host/StandaloneWindow.h"

#include <QApplication>

#include <cstdlib>
#include <stdexcept>

#include "framework/server/TSaServerIn.h"
#include "host/CommandLine.h"
#include "host/ServerWindow.h"
#include "host/TFormIWMain.h"
#include "host/TIWStart.h"
#include "platform/ExePaths.h"

namespace orv {
namespace {

// The desktop toolkit ends the process when it finds no display; without one the
// window is a start-up error like any other (one line in the log file).
void requireDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return;
  }
  throw std::runtime_error("Cannot open the window: no display (DISPLAY is not set).");
}

class StandaloneWindow : public ServerWindow {
 public:
  StandaloneWindow() {
    requireDisplay();
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setApplicationName(QString::fromStdString(exePaths().appName));
    QApplication::setStyle("Fusion");
    // Hidden in the notification area the window is still open: only closing it ends.
    QApplication::setQuitOnLastWindowClosed(false);
    form_ = std::make_unique<TFormIWMain>(processParams());
  }
  ~StandaloneWindow() override {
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
};

}  // namespace

void InstallStandaloneWindow() {
  TIWStart::SetWindowFactory([] { return std::make_unique<StandaloneWindow>(); });
}

}  // namespace orv
