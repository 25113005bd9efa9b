/*
 * Builds the standalone server's main window and owns the TIWStandAloneServer behind it. Actions
 * come from one table and are found again by object name, so menus, toolbar, tray menu and
 * handlers all share the same QAction objects. The constructor builds widgets first, then the
 * server, wires the server's callbacks (queued onto the window's thread where they come from other
 * threads), and finally reads and applies the saved settings. Start starts serving and honours the
 * command-line switches; closing the window clears the sessions and quits the event loop.
 */
#include "host/TFormIWMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <array>

#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWSessions.h"
#include "host/CommandLine.h"
#include "host/WindowMessages.h"
#include "platform/ExePaths.h"

namespace orv {

namespace {

// Passes the length explicitly, so a view that is not null-terminated converts correctly.
QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// badgeIcon draws one pixmap at each of these sizes, so both toolbar sizes get an exact image
// instead of a scaled one.
constexpr QSize kSmallIcons(16, 16);
constexpr QSize kLargeIcons(24, 24);

// The actions: name, caption, hint (empty: the caption), shortcut.
struct ActionSpec {
  const char* name;
  const char* caption;
  const char* hint;
  const char* shortcut;
};
// Each name becomes an action's objectName, the key Action() looks up; a name used elsewhere but
// missing here makes Action return null.
constexpr std::array kActions = {
    ActionSpec{"actnExecute", "Execute", "", "F9"},
    ActionSpec{"actnCopyLink", "Copy Start URL", "", ""},
    ActionSpec{"actnResetSessions", "Reset Sessions", "", ""},
    ActionSpec{"actnShutdown", "Shutdown", "", ""},
    ActionSpec{"actnResetBytes", "Reset Sent data", "Reset Sent Data", ""},
    ActionSpec{"actnDebug", "Debug Log", "", ""},
    ActionSpec{"actnRunMinimized", "Run Minimized", "", ""},
    ActionSpec{"actnRunTray", "Run in Tray icon", "", ""},
    ActionSpec{"actnBrowserDefault", "Default", "Default Browser", ""},
    ActionSpec{"actnIE", "Internet Explorer", "", "Ctrl+I"},
    ActionSpec{"actnFireFox", "FireFox", "", "Ctrl+F"},
    ActionSpec{"actnChrome", "Google Chrome", "", "Ctrl+C"},
    ActionSpec{"actnSafari", "Safari", "", "Ctrl+S"},
    ActionSpec{"actnOpera", "Opera", "", "Ctrl+P"},
    ActionSpec{"actnUseSSL", "Use SSL", "", ""},
    ActionSpec{"actnSmallIcons", "Small Icons", "", ""},
    ActionSpec{"actnLargeIcons", "Large Icons", "", ""},
    ActionSpec{"actnSaveSettings", "Save Settings", "Seve current settings to a .iwb file", ""},
    ActionSpec{"actionStartRecording", "Start", "", ""},
    ActionSpec{"actionStopRecording", "Stop", "", ""},
    ActionSpec{"actionSaveRecording", "Save", "", ""},
};

// The browser actions in TIWRunIn order.
constexpr std::array<std::pair<TIWRunIn, const char*>, 6> kBrowserActions = {{
    {TIWRunIn::wbDefault, "actnBrowserDefault"},
    {TIWRunIn::wbIE, "actnIE"},
    {TIWRunIn::wbOpera, "actnOpera"},
    {TIWRunIn::wbFirefox, "actnFireFox"},
    {TIWRunIn::wbChrome, "actnChrome"},
    {TIWRunIn::wbSafari, "actnSafari"},
}};

// A round badge with a letter, drawn at both toolbar sizes.
QIcon badgeIcon(const QColor& colour, const QString& letter) {
  QIcon icon;
  for (const QSize size : {kSmallIcons, kLargeIcons}) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    // Inset by half a pixel so the one-pixel pen of the circle stays inside the pixmap.
    p.drawEllipse(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0));
    QFont font = p.font();
    font.setBold(true);
    // Integer arithmetic: a 16-pixel badge gets a 9-pixel letter, a 24-pixel badge 216/16 = 13.
    font.setPixelSize(size.height() * 9 / 16);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, letter);
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The about box: borderless, the framework's version, closed by a click.
class AboutBox : public QLabel {
 public:
  // Qt::Popup closes it when the user clicks elsewhere; WA_DeleteOnClose frees the box, so
  // showAbout's new is never leaked.
  explicit AboutBox(QWidget* parent, const QString& text)
      : QLabel(text, parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName("aboutBox");
    setAttribute(Qt::WA_DeleteOnClose);
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(16);
  }

 protected:
  // A click inside the box closes it too.
  void mousePressEvent(QMouseEvent*) override { close(); }
};

}  // namespace

// Built once on first call. The last entry's -1 marks "Custom...": applySettings takes size()-1 as
// the custom index and applySpeed treats any negative rate as custom.
const std::vector<SpeedEntry>& speedEntries() {
  static const std::vector<SpeedEntry> entries = {
      {"None", 0},          {"32 kbps", 32000},    {"64 kbps", 64000},  {"128 kbps", 128000},
      {"256 kbps", 256000}, {"512 kbps", 512000},  {"1 Mbps", 1000000}, {"2 Mbps", 2000000},
      {"5 Mbps", 5000000},  {"10 Mbps", 10000000}, {"Custom...", -1},
  };
  return entries;
}

// Actions must exist before menus and toolbar, which look them up by name. The server is made
// after the widgets but before applySettings, whose text changes fire handlers that write into the
// server.
TFormIWMain::TFormIWMain(std::vector<std::string> params, std::string settingsPath)
    : params_(std::move(params)), settingsPath_(std::move(settingsPath)) {
  setObjectName("TFormIWMain");
  createActions();
  createMenus();
  createToolBar();
  createPages();
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(badgeIcon(QColor(0x1e, 0x6f, 0xb8), "W"));

  // Centred in the primary screen's free area; with no primary screen the window keeps its default
  // position.
  resize(458, 310);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  mStandaloneServer = std::make_unique<TIWStandAloneServer>();
  mStandaloneServer->FOnDebugLog = [this](const std::string& line) { Log(line); };
  // These come from connection and purge threads: post them to the window's thread.
  mStandaloneServer->FOnNewSession = [this] {
    QMetaObject::invokeMethod(
        this, [this] { updateSessionCount(); }, Qt::QueuedConnection);
  };
  // Opening and closing a session need the same refresh, so both share one handler.
  mStandaloneServer->FOnCloseSession = mStandaloneServer->FOnNewSession;
  mStandaloneServer->FOnUpdateTotalBytes = [this] {
    // Coalesces: only the first byte update since the last refresh posts one; later ones find the
    // flag set and return until updateSentLabel clears it.
    if (sentUpdatePending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { updateSentLabel(); }, Qt::QueuedConnection);
  };

  // Title falls back in three steps: the controller's display name, else the application name plus
  // a suffix, else a generic title.
  const TIWServerControllerBase* controller = IWServerController();
  QString caption = controller != nullptr ? qs(controller->DisplayName()) : QString();
  if (caption.isEmpty() && !QApplication::applicationName().isEmpty())
    caption = QApplication::applicationName() + qs(msg::kServerTitleSuffix);
  if (caption.isEmpty()) caption = qs(msg::kGenericWindowTitle);
  setWindowTitle(caption);

  // A browser the server reports as unavailable keeps its action disabled in menu and toolbar.
  for (const auto& [browser, name] : kBrowserActions)
    Action(name)->setEnabled(mStandaloneServer->BrowserAvailable(browser));

  // A settings file that cannot be read is logged and the default-constructed settings are applied
  // instead.
  WindowSettings settings;
  try {
    settings = WindowSettings::read(settingsPath_);
  } catch (const std::exception& e) {
    Log(std::string("Error: ") + e.what());
  }
  applySettings(settings);
}

TFormIWMain::~TFormIWMain() {
  // First: no connection or purge thread may post to a window being destroyed.
  mStandaloneServer.reset();
}

// Searches child objects recursively by object name; returns null when no action has that name.
QAction* TFormIWMain::Action(std::string_view name) const { return findChild<QAction*>(qs(name)); }

void TFormIWMain::createActions() {
  for (const ActionSpec& spec : kActions) {
    // Parented to the window, so findChild finds it and it is freed with the window.
    auto* action = new QAction(QString::fromUtf8(spec.caption), this);
    action->setObjectName(QString::fromUtf8(spec.name));
    // With no hint, the caption serves as both tooltip and status tip.
    const QString hint = *spec.hint != '\0' ? QString::fromUtf8(spec.hint) : action->text();
    action->setToolTip(hint);
    action->setStatusTip(hint);
    if (*spec.shortcut != '\0') action->setShortcut(QKeySequence(QString::fromUtf8(spec.shortcut)));
  }
  QStyle* s = style();
  Action("actnExecute")->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
  Action("actnCopyLink")->setIcon(badgeIcon(QColor(0x55, 0x55, 0x55), "L"));
  Action("actnResetSessions")->setIcon(s->standardIcon(QStyle::SP_BrowserReload));
  Action("actnShutdown")->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
  Action("actnDebug")->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
  Action("actnUseSSL")->setIcon(badgeIcon(QColor(0x2e, 0x8b, 0x57), "S"));
  Action("actnSaveSettings")->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
  Action("actnBrowserDefault")->setIcon(badgeIcon(QColor(0x44, 0x66, 0xaa), "D"));
  Action("actnIE")->setIcon(badgeIcon(QColor(0x1e, 0x90, 0xff), "e"));
  Action("actnFireFox")->setIcon(badgeIcon(QColor(0xe6, 0x6a, 0x00), "F"));
  Action("actnChrome")->setIcon(badgeIcon(QColor(0xc0, 0x39, 0x2b), "C"));
  Action("actnSafari")->setIcon(badgeIcon(QColor(0x3a, 0x9a, 0xd9), "S"));
  Action("actnOpera")->setIcon(badgeIcon(QColor(0xcc, 0x0f, 0x16), "O"));

  // Checkable actions pass their new checked state to handlers that take a bool.
  for (const char* name : {"actnDebug", "actnRunMinimized", "actnRunTray", "actnUseSSL",
                           "actnSmallIcons", "actnLargeIcons"})
    Action(name)->setCheckable(true);
  // QActionGroup is exclusive by default, so checking one icon size unchecks the other; the
  // browsers below work the same way.
  iconSizes_ = new QActionGroup(this);
  iconSizes_->addAction(Action("actnSmallIcons"));
  iconSizes_->addAction(Action("actnLargeIcons"));
  browsers_ = new QActionGroup(this);
  for (const auto& [browser, name] : kBrowserActions) {
    QAction* a = Action(name);
    a->setCheckable(true);
    browsers_->addAction(a);
  }
  // No request recorder is part of this program.
  for (const char* name : {"actionStartRecording", "actionStopRecording", "actionSaveRecording"})
    Action(name)->setEnabled(false);

  // Connects with the window as context, so the connection ends when the window is destroyed;
  // handlers without a bool simply ignore the checked state.
  auto on = [this](const char* name, auto handler) {
    connect(Action(name), &QAction::triggered, this, handler);
  };
  // Execute opens whichever browser is currently selected.
  on("actnExecute", [this] { launch(mStandaloneServer->FRunIn, false); });
  on("actnCopyLink", [this] { mStandaloneServer->CopyStartURLToClipboard(); });
  // Both labels are refreshed at once because clearing sessions can change the count and the sent
  // total.
  on("actnResetSessions", [this] {
    mStandaloneServer->ClearSessions();
    updateSessionCount();
    updateSentLabel();
  });
  // Goes through closeEvent, like the window's own close button and the close signals.
  on("actnShutdown", [this] { close(); });
  on("actnResetBytes", [this] {
    mStandaloneServer->ResetTotalBytes();
    updateSentLabel();
  });
  on("actnDebug", [this](bool checked) { mStandaloneServer->FDebugLog = checked; });
  on("actnRunMinimized", [this](bool checked) {
    // Unchecking leaves the window as it is; the choice matters only when saved and applied at the
    // next start.
    if (checked) showMinimized();
  });
  on("actnRunTray", [this](bool checked) { setRunInTray(checked); });
  on("actnUseSSL", [this](bool checked) { mStandaloneServer->FSSL = checked; });
  on("actnSmallIcons", [this] { tbarMain->setIconSize(kSmallIcons); });
  on("actnLargeIcons", [this] { tbarMain->setIconSize(kLargeIcons); });
  on("actnSaveSettings", [this] { saveSettings(); });
  // Choosing Default only selects it; every other browser action below selects and then launches
  // at once.
  on("actnBrowserDefault", [this] { selectBrowser(TIWRunIn::wbDefault); });
  for (const auto& [browser, name] : kBrowserActions) {
    if (browser == TIWRunIn::wbDefault) continue;
    // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
    const TIWRunIn b = browser;
    on(name, [this, b] {
      selectBrowser(b);
      launch(b, false);
    });
  }
}

void TFormIWMain::createMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("menuMain");
  QMenu* file = bar->addMenu("File");
  file->addAction(Action("actnExecute"));
  file->addSeparator();
  file->addAction(Action("actnShutdown"));

  QMenu* settings = bar->addMenu("Settings");
  QMenu* view = settings->addMenu("View");
  view->addAction(Action("actnSmallIcons"));
  view->addAction(Action("actnLargeIcons"));
  settings->addSeparator();
  settings->addAction(Action("actnDebug"));
  settings->addAction(Action("actnUseSSL"));
  settings->addSeparator();
  settings->addAction(Action("actnRunMinimized"));
  settings->addAction(Action("actnRunTray"));
  settings->addSeparator();
  QMenu* browser = settings->addMenu("Browser");
  browser->addAction(Action("actnBrowserDefault"));
  browser->addSeparator();
  for (const char* name : {"actnIE", "actnFireFox", "actnChrome", "actnSafari", "actnOpera"})
    browser->addAction(Action(name));
  settings->addSeparator();
  settings->addAction(Action("actnSaveSettings"));

  QMenu* tools = bar->addMenu("Tools");
  tools->addAction(Action("actnCopyLink"));
  tools->addSeparator();
  tools->addAction(Action("actnResetSessions"));
  tools->addAction(Action("actnResetBytes"));

  QMenu* recorder = bar->addMenu("Script Recorder");
  recorder->addAction(Action("actionStartRecording"));
  recorder->addAction(Action("actionStopRecording"));
  recorder->addAction(Action("actionSaveRecording"));

  // The tray icon's context menu. Its first row is a disabled title, refreshed from the window
  // title each time the menu opens, so a changed title shows.
  popupMain = new QMenu(this);
  popupMain->setObjectName("popupMain");
  QAction* title = popupMain->addAction(windowIcon(), QString());
  title->setObjectName("popupTitle");
  title->setEnabled(false);
  popupMain->addSeparator();
  // Restore un-minimises, raises and focuses the window, the same as double-clicking the tray
  // icon.
  QAction* restore = popupMain->addAction(qs(msg::kRestore));
  restore->setObjectName("actnRestore");
  connect(restore, &QAction::triggered, this, [this] {
    showNormal();
    raise();
    activateWindow();
  });
  popupMain->addAction(Action("actnShutdown"));
  connect(popupMain, &QMenu::aboutToShow, this, [this, title] { title->setText(windowTitle()); });
}

void TFormIWMain::createToolBar() {
  tbarMain = addToolBar("tbarMain");
  tbarMain->setObjectName("tbarMain");
  tbarMain->setMovable(false);
  tbarMain->addAction(Action("actnExecute"));
  tbarMain->addSeparator();
  for (const char* name :
       {"actnBrowserDefault", "actnIE", "actnFireFox", "actnChrome", "actnSafari", "actnOpera"}) {
    // The default browser is chosen in the menu; the toolbar holds the five others.
    if (std::string_view(name) != "actnBrowserDefault") tbarMain->addAction(Action(name));
  }
  tbarMain->addSeparator();
  tbarMain->addAction(Action("actnCopyLink"));
  tbarMain->addAction(Action("actnResetSessions"));
  tbarMain->addSeparator();
  tbarMain->addAction(Action("actnDebug"));
  tbarMain->addAction(Action("actnUseSSL"));
  tbarMain->addSeparator();
  // A plain button rather than an action, so it appears only on the toolbar.
  auto* help = new QToolButton(tbarMain);
  help->setObjectName("btnHelp");
  help->setIcon(badgeIcon(QColor(0x60, 0x60, 0x60), "?"));
  help->setToolTip("About");
  connect(help, &QToolButton::clicked, this, [this] { showAbout(); });
  tbarMain->addWidget(help);
}

void TFormIWMain::createPages() {
  pctrlMain = new QTabWidget(this);
  pctrlMain->setObjectName("pctrlMain");
  setCentralWidget(pctrlMain);

  auto* server = new QWidget(pctrlMain);
  server->setObjectName("tabServer");
  auto* grid = new QGridLayout(server);
  // Column 1 stretches, so the value widgets take the spare width and labels stay narrow.
  grid->setColumnStretch(1, 1);
  int row = 0;
  grid->addWidget(new QLabel(qs(msg::kSpeedSimulation), server), row, 0);
  speedList_ = new QComboBox(server);
  speedList_->setObjectName("cbSpeed");
  for (const SpeedEntry& e : speedEntries()) speedList_->addItem(qs(e.caption));
  grid->addWidget(speedList_, row++, 1);
  FCustomSpeedLabel = new QLabel(qs(msg::kCustomSpeed), server);
  FCustomSpeedLabel->setObjectName("lblCustomSpeed");
  FCustomSpeedEdit = new QLineEdit(server);
  FCustomSpeedEdit->setObjectName("edtCustomSpeed");
  // The value is in kbps and applySpeed multiplies by 1000: the top value 2000000 gives
  // 2000000000, which still fits a 32-bit int.
  FCustomSpeedEdit->setValidator(new QIntValidator(0, 2000000, FCustomSpeedEdit));
  grid->addWidget(FCustomSpeedLabel, row, 0);
  grid->addWidget(FCustomSpeedEdit, row++, 1);
  grid->addWidget(new QLabel(qs(msg::kSentLabel), server), row, 0);
  sentLabel_ = new QLabel(server);
  sentLabel_->setObjectName("lblSent");
  grid->addWidget(sentLabel_, row++, 1);
  grid->addWidget(new QLabel(qs(msg::kActiveSessionsLabel), server), row, 0);
  sessionsLabel_ = new QLabel("0", server);
  sessionsLabel_->setObjectName("lblSessions");
  grid->addWidget(sessionsLabel_, row++, 1);
  grid->addWidget(new QLabel(qs(msg::kRuntimeParameters), server), row, 0);
  paramsEdit_ = new QLineEdit(server);
  paramsEdit_->setObjectName("edtParams");
  grid->addWidget(paramsEdit_, row++, 1);
  // The stretch row below the last field keeps the fields packed at the top.
  grid->setRowStretch(row, 1);
  pctrlMain->addTab(server, qs(msg::kServerTab));

  logMemo_ = new QPlainTextEdit(pctrlMain);
  logMemo_->setObjectName("memoLog");
  logMemo_->setReadOnly(true);
  pctrlMain->addTab(logMemo_, qs(msg::kLogTab));

  sentLabel_->setText(QString::fromStdString(sentBytesText(0)));
  // Changing either the list or the custom value recomputes the limit and passes it to the server.
  connect(speedList_, &QComboBox::currentIndexChanged, this, [this] { applySpeed(); });
  connect(FCustomSpeedEdit, &QLineEdit::textChanged, this, [this] { applySpeed(); });
  // Every edit is copied straight into the server's parameters.
  connect(paramsEdit_, &QLineEdit::textChanged, this,
          [this](const QString& text) { mStandaloneServer->FParams = text.toStdString(); });
}

void TFormIWMain::applySettings(const WindowSettings& s) {
  Action("actnDebug")->setChecked(s.DebugInfo);
  mStandaloneServer->FDebugLog = s.DebugInfo;
  Action("actnUseSSL")->setChecked(s.SSL);
  mStandaloneServer->FSSL = s.SSL;
  Action("actnRunTray")->setChecked(s.RunInTray);
  setRunInTray(s.RunInTray);
  Action("actnRunMinimized")->setChecked(s.RunMinimized);
  if (s.RunMinimized) setWindowState(windowState() | Qt::WindowMinimized);
  // An out-of-range saved browser falls back to index 0. The array is indexed by the enum's value
  // here, in selectBrowser and in CurrentSettings, so its order must match TIWRunIn.
  const int browser =
      s.Browser >= 0 && s.Browser < static_cast<int>(kBrowserActions.size()) ? s.Browser : 0;
  selectBrowser(kBrowserActions[static_cast<std::size_t>(browser)].first);
  paramsEdit_->setText(QString::fromStdString(s.Parameters));
  mStandaloneServer->FParams = s.Parameters;
  startBrowser_ = s.StartBrowser;

  // Takes the last entry with the saved rate. No match selects Custom and shows the rate in kbps:
  // 1500000 becomes "1500", which applySpeed turns back into 1500000.
  int index = -1;
  for (std::size_t i = 0; i < speedEntries().size(); ++i)
    if (speedEntries()[i].bitsPerSecond == s.SpeedLimit) index = static_cast<int>(i);
  if (index < 0) {
    index = static_cast<int>(speedEntries().size()) - 1;  // Custom...
    FCustomSpeedEdit->setText(QString::number(s.SpeedLimit / 1000));
  }
  speedList_->setCurrentIndex(index);
  // Setting the text or index may already have called applySpeed through the signals; this call
  // settles the result even when neither changed.
  applySpeed();
  // Icon size is not part of the settings, so every start uses large icons.
  Action("actnLargeIcons")->setChecked(true);
  tbarMain->setIconSize(kLargeIcons);
}

void TFormIWMain::applySpeed() {
  const int index = speedList_->currentIndex();
  // An empty list gives index -1, which counts as no limit (0) below.
  const bool custom =
      index >= 0 && speedEntries()[static_cast<std::size_t>(index)].bitsPerSecond < 0;
  FCustomSpeedLabel->setVisible(custom);
  FCustomSpeedEdit->setVisible(custom);
  if (index < 0) {
    FBitsPerSec = 0;
  } else if (custom) {
    // Text "256" gives 256000 bits per second; empty or invalid text gives 0.
    FBitsPerSec = FCustomSpeedEdit->text().toInt() * 1000;
  } else {
    FBitsPerSec = speedEntries()[static_cast<std::size_t>(index)].bitsPerSecond;
  }
  mStandaloneServer->SetConnectionSpeed(FBitsPerSec);
}

// Switching off deletes the icon; switching on makes it once and keeps an existing one. Its menu
// is popupMain and a double-click restores the window.
void TFormIWMain::setRunInTray(bool on) {
  if (!on) {
    delete FIconData;
    FIconData = nullptr;
    return;
  }
  if (FIconData != nullptr) return;
  FIconData = new QSystemTrayIcon(windowIcon(), this);
  FIconData->setObjectName("trayIcon");
  FIconData->setToolTip(QString::fromStdString(exePaths().appName));
  FIconData->setContextMenu(popupMain);
  connect(FIconData, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick) {
              showNormal();
              raise();
              activateWindow();
            }
          });
  FIconData->show();
}

// Checks only the matching action and gives Execute that browser's icon, or the play icon for the
// default browser.
void TFormIWMain::selectBrowser(TIWRunIn browser) {
  mStandaloneServer->FRunIn = browser;
  for (const auto& [b, name] : kBrowserActions) Action(name)->setChecked(b == browser);
  Action("actnExecute")
      ->setIcon(browser == TIWRunIn::wbDefault
                    ? style()->standardIcon(QStyle::SP_MediaPlay)
                    : Action(kBrowserActions[static_cast<std::size_t>(browser)].second)->icon());
}

// Failures to launch become an error box and a log line, so no exception leaves a Qt slot.
void TFormIWMain::launch(TIWRunIn browser, bool asSSL) {
  try {
    mStandaloneServer->RunIn(browser, asSSL);
  } catch (const std::exception& e) {
    showError(e.what());
  }
}

// Logs the message first, so it stays in the log tab after the box is gone.
void TFormIWMain::showError(const std::string& text) {
  Log(text);
  // Not modal to the whole program: the server and the window's updates go on.
  auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), QString::fromStdString(text),
                              QMessageBox::Ok, this);
  box->setObjectName("errorBox");
  box->setAttribute(Qt::WA_DeleteOnClose);
  // open() is modal to this window only and returns at once; WA_DeleteOnClose frees the box when
  // dismissed.
  box->open();
}

void TFormIWMain::showAbout() {
  const TIWServerControllerBase* c = IWServerController();
  // With no server controller the version after the prefix is left empty.
  const QString version = qs(msg::kVersionPrefix) + (c != nullptr ? qs(c->Version()) : QString());
  auto* about = new AboutBox(this, windowTitle() + "\n\n" + version);
  about->adjustSize();
  QRect box(QPoint(0, 0), about->size());
  // Centred on the window's frame, not on the screen.
  box.moveCenter(frameGeometry().center());
  about->move(box.topLeft());
  about->show();
}

// The same fields applySettings reads, taken back from the server and the actions, so saving and
// reapplying round-trips them.
WindowSettings TFormIWMain::CurrentSettings() const {
  WindowSettings s;
  s.Parameters = mStandaloneServer->FParams;
  s.DebugInfo = mStandaloneServer->FDebugLog;
  s.SSL = mStandaloneServer->FSSL;
  s.Browser = static_cast<int>(mStandaloneServer->FRunIn);
  s.RunInTray = Action("actnRunTray")->isChecked();
  s.RunMinimized = Action("actnRunMinimized")->isChecked();
  s.StartBrowser = startBrowser_;
  s.SpeedLimit = FBitsPerSec;
  return s;
}

void TFormIWMain::saveSettings() {
  try {
    CurrentSettings().write(settingsPath_);
  } catch (const std::exception& e) {
    showError(e.what());
  }
}

// The server starts before any switch launches a browser, so the start URL is served. Both browser
// switches may be given, and each launches.
void TFormIWMain::Start(const TIWServerClass& serverClass) {
  mStandaloneServer->Start(serverClass);
  if (findCmdLineSwitch(params_, msg::kLaunchBrowserSwitch)) launch(TIWRunIn::wbDefault, false);
  if (findCmdLineSwitch(params_, msg::kLaunchBrowserSSLSwitch)) launch(TIWRunIn::wbDefault, true);
  if (findCmdLineSwitch(params_, msg::kMinimizeSwitch)) showMinimized();
}

void TFormIWMain::Log(const std::string& text) {
  // Empty lines are dropped rather than shown as blank rows.
  if (text.empty()) return;
  logMemo_->appendPlainText(QString::fromStdString(text));
}

void TFormIWMain::updateSessionCount() {
  // The registry's own count: after Reset Sessions the busy sessions that stayed are
  // still shown.
  FSessionCount = mStandaloneServer->ActiveSessions();
  sessionsLabel_->setText(QString::number(FSessionCount));
}

void TFormIWMain::updateSentLabel() {
  // Cleared before the total is read, so bytes counted during this refresh post a new one instead
  // of being lost.
  sentUpdatePending_.store(false);
  sentLabel_->setText(QString::fromStdString(sentBytesText(mStandaloneServer->GetTotalBytes())));
}

void TFormIWMain::minimizeToTray() {
  // Only with an icon to come back through: without a notification area the window
  // stays on the task bar.
  if (FIconData != nullptr && QSystemTrayIcon::isSystemTrayAvailable()) hide();
}

void TFormIWMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Every minimise, by the user or by applySettings, goes to the tray when an icon is available.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) minimizeToTray();
}

void TFormIWMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show acts: a window started minimised goes to the tray, and the saved
  // StartBrowser choice opens the default browser once.
  if (shownOnce_) return;
  shownOnce_ = true;
  if (isMinimized()) minimizeToTray();
  if (startBrowser_) launch(TIWRunIn::wbDefault, false);
}

void TFormIWMain::closeEvent(QCloseEvent* event) {
  // Sessions are freed before the loop ends. The tray icon is removed so it does not outlive the
  // window, and quit() is needed because StandaloneWindow disables quitting on the last window
  // closed.
  TIWSessions::Instance().Clear();
  delete FIconData;
  FIconData = nullptr;
  event->accept();
  QCoreApplication::quit();
}

}  // namespace orv
