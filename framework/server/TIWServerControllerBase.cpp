/*
 * Runs the process's single server controller. The constructor reserves a cache folder named by
 * ProcessID under the temp directory, starts the session purge thread and, as its last step,
 * registers itself in gController. finishConstruction then applies stored settings, lets the port
 * ini override them, builds the solver queue, fills defaults, runs OnConfig and freezes the
 * configuration, sets up sign-in, and turns the reserved folder into the cache directory before
 * clearing folders left by killed runs. Most setters refuse changes once frozen through CheckLock.
 * The destructor undoes this in reverse: sessions, purge thread, cache files, cache folder, then
 * the registration.
 */
#include "framework/server/TIWServerControllerBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "framework/render/DocType.h"
#include "framework/server/CurrentSession.h"
#include "framework/server/IniFile.h"
#include "framework/server/Messages.h"
#include "framework/server/ServerText.h"
#include "framework/server/SignIn.h"
#include "framework/server/TIWAppCache.h"
#include "framework/server/TIWSessions.h"
#include "framework/server/TSessionTimeoutThread.h"
#include "platform/AsciiText.h"
#include "platform/ExePaths.h"
#include "platform/LeftoverFiles.h"
#include "platform/LogFile.h"
#include "transport/HttpHook.h"

namespace orv {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// Days from 1899-12-30 to 1970-01-01, and from 0001-01-01 (day 1) to 1899-12-30.
constexpr std::int64_t kUnixEpochDays = 25569;
constexpr std::int64_t kTimeStampDateDelta = 693594;

// The live controller (not owned: whoever built it with New<T>() owns it).
std::atomic<TIWServerControllerBase*> gController{nullptr};

// Holds the factory stored by SetServerControllerClass and returned by GetServerControllerClass.
struct ClassRegistry {
  std::mutex mutex;  // guards factory; a leaf lock
  TIWServerControllerBase::ServerControllerClass factory;
};

// Function-local static, built on first use, so the registry exists even when a factory is
// registered during other static initialisation.
ClassRegistry& classRegistry() {
  static ClassRegistry r;
  return r;
}

// The last start stamp handed out in this process: two controllers built within one
// millisecond still get two ProcessIDs, so two runs in a row never share a cache
// directory.
std::mutex gStampMutex;  // guards gLastStampMs; a leaf lock
std::int64_t gLastStampMs = 0;

// Reads the real-time clock, adds the local zone's UTC offset (tm_gmtoff) so the count follows
// local wall time, then shifts the origin from 1970 to 1899-12-30. In a zone with offset 0, Unix
// time 0 gives 25569 * 86400000 = 2209161600000.
std::int64_t localMillisecondsSince18991230() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  const std::time_t secs = ts.tv_sec;
  ::localtime_r(&secs, &tm);
  const std::int64_t localMs = (static_cast<std::int64_t>(ts.tv_sec) + tm.tm_gmtoff) * 1000 +
                               ts.tv_nsec / 1000000;
  return localMs + kUnixEpochDays * kMsPerDay;
}

// Prepends one digit per step, so the most significant digit ends up first; the do-while makes 0
// give "0". For example, 255 gives "FF".
std::string toUpperHex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return out;
}

// Case-insensitive ordering that keeps serverVariables_ sorted, so lower_bound can find
// duplicates.
bool lessNoCase(const std::string& a, const std::string& b) { return compareIgnoreCase(a, b) < 0; }

// Passes one byte less than the buffer, so the zeroed last byte still ends the string when the
// name is truncated. Gives an empty name when gethostname fails.
std::string computerName() {
  char buf[257] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return std::string(buf);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

namespace detail {

// Negative input is clamped to 0. The base-36 text is left-padded with '0' to at least ten
// characters, so text of eight characters gets two leading zeros.
std::string processIDFromMilliseconds(std::int64_t msSince18991230) {
  std::string id = detail::toBase36(static_cast<std::uint64_t>(std::max<std::int64_t>(msSince18991230, 0)));
  if (id.size() < 10) id.insert(0, 10 - id.size(), '0');
  return id;
}

// Moves the day count to a base of 0001-01-01 by adding 693594 and drops the milliseconds, then
// prints whole seconds in upper-case hex. Since the time of day is already whole seconds, the +500
// rounding never changes the result. For ms = 0: 693594 * 86400 = 59926521600 seconds.
std::string startUIDFromMilliseconds(std::int64_t msSince18991230) {
  const std::int64_t ms = std::max<std::int64_t>(msSince18991230, 0);
  const std::int64_t date = ms / kMsPerDay + kTimeStampDateDelta;
  const std::int64_t timeOfDay = (ms % kMsPerDay) / 1000 * 1000;  // milliseconds cut to 0
  const std::int64_t total = date * kMsPerDay + timeOfDay;
  return toUpperHex(static_cast<std::uint64_t>((total + 500) / 1000));
}

}  // namespace detail

// --- Construction and destruction -------------------------------------------------

TIWServerControllerBase::TIWServerControllerBase(ConstructionKey) {
  const ExePaths& paths = exePaths();
  // Default content path, replaced by SetContentPath.
  contentPath_ = paths.appPath + "wwwroot/";

  compression_.attach(this, "Compression");
  mobileOptions_.attach(this, "MobileOptions");
  proxyPortRedirection_.attach(this, "ProxyPortRedirection");
  cookieOptions_.attach(this, nullptr);
  sslOptions_.attach(this, nullptr);
  searchEngineOptions_.attach(this, nullptr);
  javaScriptOptions_.attach(this, nullptr);
  securityOptions_.attach(this, nullptr);
  backButtonOptions_.attach(this, nullptr);
  exceptionLogger_.attach(this, nullptr);

  // Starts in case-insensitive sorted order, which AddServerVariable's binary search relies on.
  serverVariables_ = {"APP_POOL_ID", "SERVER_ADDR", "SERVER_NAME", "SERVER_PORT",
                      "SERVER_SOFTWARE"};

  // The start time. ProcessID names this run's cache folder, so it must not be the name
  // of a folder that is already there (another run started in the same millisecond).
  const std::int64_t now = localMillisecondsSince18991230();
  // Fractional days since 1899-12-30 with the milliseconds cut off: now = 25569 days + 43200500 ms
  // gives 25569.5.
  startDateTime_ = static_cast<double>(now - now % 1000) / static_cast<double>(kMsPerDay);
  startUID_ = detail::startUIDFromMilliseconds(now);
  {
    std::lock_guard lock(gStampMutex);
    // Starts at the clock, but at least one above the last stamp handed out in this process.
    std::int64_t stamp = std::max(now, gLastStampMs + 1);
    // mkdir either makes the folder or finds the name taken, in one step: two processes
    // can never both get the same name. Any other failure is left to the cache
    // directory step, which reports a folder it cannot make.
    for (;;) {
      // Each pass tries the name for the current stamp and moves on by one millisecond while the
      // name is taken. The loop ends with reservedDir_ set only when mkdir succeeded.
      const std::string dir = paths.tempDir + detail::processIDFromMilliseconds(stamp);
      if (::mkdir(dir.c_str(), 0700) == 0) {
        reservedDir_ = dir + "/";
        break;
      }
      // On any failure other than an existing name, reservedDir_ stays empty and ProcessID still
      // comes from the last stamp tried.
      if (errno != EEXIST) break;
      ++stamp;
    }
    // Recorded even when mkdir failed, so the next controller in this process starts above it.
    gLastStampMs = stamp;
    processID_ = detail::processIDFromMilliseconds(stamp);
  }
  // The session purge thread ("IW Session Timeout Thread", every 60000 ms); the session
  // registry it walks is emptied first in the destructor.
  sessionTimeoutThread_ = std::make_unique<TSessionTimeoutThread>(TIWSessions::Instance());

  // Last: nothing after this may throw, or the reference would outlive the object.
  TIWServerControllerBase* expected = nullptr;
  // Only one controller can be registered: if gController already holds another, the exchange
  // fails and construction throws.
  if (!gController.compare_exchange_strong(expected, this)) {
    throw std::runtime_error(std::string(msg::kControllerExists));
  }
}

TIWServerControllerBase::~TIWServerControllerBase() {
  // Teardown order: the session registry goes first (every session is destroyed, which
  // frees its user session and cache files; a session still serving a request is
  // waited for), then the purge thread is stopped (set its stop event and join).
  TIWSessions::Instance().FreeAll();
  releaseReservedDir();  // construction failed before the cache directory step
  sessionTimeoutThread_.reset();
  // Deletes the files listed by AddCacheFile before their folder goes.
  ClearCacheFiles();
  // Stops request temp files from pointing into the folder that is removed next.
  if (!cacheDir_.empty() && packetTempDir() == cacheDir_) setPacketTempDir("");
  std::error_code ec;
  // Uses the error_code overload, so a failed removal is ignored instead of throwing from the
  // destructor.
  if (!cacheDir_.empty()) std::filesystem::remove_all(cacheDir_, ec);
  TIWServerControllerBase* self = this;
  // Unregisters only if this object is still the registered controller.
  gController.compare_exchange_strong(self, nullptr);
}

// Order matters. loadPortIni must come after ApplyStoredSettings so the ini can override them. The
// solver queue reads operatorSettings_, so it must follow loadPortIni. createCommon freezes the
// configuration. ensureCacheDir adopts the reserved folder when the cache directory is that same
// path: the default tempDir + ProcessID + "/" equals reservedDir_. Otherwise releaseReservedDir
// removes the unused reserved folder if it is empty.
void TIWServerControllerBase::finishConstruction() {
  ApplyStoredSettings();
  loadPortIni();
  solverQueue_ = std::make_unique<SolverQueue>(
      SolverQueue::Limits{operatorSettings_.solverTurns(),
                          static_cast<std::size_t>(operatorSettings_.solverMaxWaiting),
                          operatorSettings_.solverMaxWait()});
  createCommon();
  if (operatorSettings_.signInMode != SignInMode::none)
    auther_ = installSignIn(operatorSettings_, operatorSettings_.signInRealm.empty()
                                                   ? appName_
                                                   : operatorSettings_.signInRealm);
  ensureCacheDir(cacheDir_);
  releaseReservedDir();
  // The cache folder is final now: marked as this run's, so that a later start can tell
  // it was left behind by a run that was killed.
  markFolderAsThisRun(cacheDir_);
  removeLeftoverCacheDirs();
}

void TIWServerControllerBase::removeLeftoverCacheDirs() const {
  // Every run's cache folder is <parent>/<ProcessID>/ and carries the run's mark; a run
  // that was killed could not remove its own, so the next start does.
  const std::string suffix = processID_ + "/";
  // Works only when the cache folder is named by ProcessID. For "/tmp/x/<ProcessID>/", the parent
  // scanned is "/tmp/x/".
  if (!cacheDir_.ends_with(suffix)) return;
  const std::string parent = cacheDir_.substr(0, cacheDir_.size() - suffix.size());
  // Logs only when at least one folder was removed.
  if (const std::size_t removed = removeFoldersOfEndedRuns(parent); removed > 0)
    LogFileAppend(std::string(msg::kLeftoverCacheDirsRemoved) + std::to_string(removed) + " in " +
                      quoted(parent),
                  "log");
}

void TIWServerControllerBase::releaseReservedDir() {
  // Clears the field even when removal fails, so later calls (finishConstruction, then the
  // destructor) do nothing.
  if (reservedDir_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(reservedDir_, ec);  // only while empty
  reservedDir_.clear();
}

// First copies the current build choices into operatorSettings_, so they are the starting values
// readOperatorSettings works on. If the file is missing, it returns with just those values.
// Otherwise the ports are read, with 0 for a missing key, and the resulting operator settings are
// pushed back into the controller and SSL options.
void TIWServerControllerBase::loadPortIni() {
  const std::string path = exePaths().appPath + std::string(msg::kPortIniFile);
  // The build-time choices are the defaults the operator may change.
  operatorSettings_.keepAlive = httpKeepAlive_;
  operatorSettings_.certificatePassword = sslOptions_.CertificatePassword();
  operatorSettings_.nonSSLRequest = sslOptions_.NonSSLRequest();
  operatorSettings_.sslVersions = sslOptions_.SSLVersions();
  operatorSettings_.cipherList = sslOptions_.CipherList();
  operatorSettings_.dhParamsFile = sslOptions_.DHParamsFile();
  operatorSettings_.sessionTimeoutMinutes = SessionTimeout();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  const IniFile ini = IniFile::load(path);
  const std::string section(msg::kPortIniSection);
  SetPort(ini.readInteger(section, msg::kPortIniPortKey, 0));
  sslOptions_.SetPort(ini.readInteger(section, msg::kPortIniSSLPortKey, 0));
  readOperatorSettings(ini, operatorSettings_,
                       [](const std::string& line) { LogFileAppend(line, "log"); });
  httpKeepAlive_ = operatorSettings_.keepAlive;
  sslOptions_.SetCertificatePassword(operatorSettings_.certificatePassword);
  sslOptions_.SetNonSSLRequest(operatorSettings_.nonSSLRequest);
  sslOptions_.SetSSLVersions(operatorSettings_.sslVersions);
  sslOptions_.SetCipherList(operatorSettings_.cipherList);
  std::string dhFile = operatorSettings_.dhParamsFile;
  // A relative DH params file is resolved against the application path, so "dh.pem" becomes
  // appPath + "dh.pem".
  if (!dhFile.empty() && dhFile.front() != '/') dhFile = exePaths().appPath + dhFile;
  sslOptions_.SetDHParamsFile(dhFile);
  SetSessionTimeout(operatorSettings_.sessionTimeoutMinutes);
}

// Defaults are filled before DoConfig so OnConfig sees them and may change them. The cache folder
// default is applied only if OnConfig set none.
void TIWServerControllerBase::createCommon() {
  const ExePaths& paths = exePaths();
  if (description_.empty()) description_ = std::string(msg::kDefaultDescription);
  if (displayName_.empty()) displayName_ = description_;
  machineName_ = computerName();
  // ComInitialization: Linux threads need no COM set-up.
  if (appName_.empty()) appName_ = std::string(msg::kDefaultAppName);
  if (templateDir_.empty()) templateDir_ = paths.appPath + "Templates/";
  DoConfig();
  // Runs before the freeze, so SetCacheDir's CheckLock still passes.
  if (cacheDir_.empty()) SetCacheDir("");
  // Temporary files of requests (packets and bodies too large for memory, uploads)
  // go to the cache directory from now on.
  setPacketTempDir(cacheDir_);
  // After this, every setter that calls CheckLock throws. The release store publishes the settings
  // written above to threads that read the flag with acquire.
  frozen_.store(true, std::memory_order_release);
}

// Throws if the folder can neither be found nor made. A folder that already existed is never
// recorded in createdCacheDir_, so SetCacheDir never removes it later.
void TIWServerControllerBase::ensureCacheDir(const std::string& dir) {
  std::error_code ec;
  bool created = false;
  if (!reservedDir_.empty() && dir == reservedDir_) {
    // The folder reserved for ProcessID becomes the cache directory: this run made it.
    created = true;
    // Clearing reservedDir_ hands the folder over, so releaseReservedDir will not remove it.
    reservedDir_.clear();
  } else {
    if (std::filesystem::is_directory(dir, ec)) return;
    created = std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
      throw std::runtime_error(std::string(msg::kUnableToCreateCacheDir) + " " + quoted(dir) +
                               ".");
    }
  }
  if (created) {
    createdCacheDir_ = dir;
    if (log_ == LogMode::loFile) {
      LogFileAppend(std::string(msg::kCacheDirCreated) + " " + quoted(dir), "log");
    }
  }
}

// --- Registration, locking, helpers ----------------------------------------------

void TIWServerControllerBase::SetServerControllerClass(ServerControllerClass factory) {
  auto& r = classRegistry();
  std::lock_guard lock(r.mutex);
  r.factory = std::move(factory);
}

TIWServerControllerBase::ServerControllerClass TIWServerControllerBase::GetServerControllerClass() {
  auto& r = classRegistry();
  std::lock_guard lock(r.mutex);
  return r.factory;
}

void TIWServerControllerBase::CheckLock(const std::string& name) const {
  // The message is the property name followed by kIsLockedSuffix.
  if (Frozen()) throw std::runtime_error(name + std::string(msg::kIsLockedSuffix));
}

void TIWServerControllerBase::CheckLockGlobal(const std::string& name) {
  // Does nothing when no controller is registered.
  if (const TIWServerControllerBase* c = IWServerController()) c->CheckLock(name);
}

// Uses the proxy's ports when proxy port redirection is active, else the controller's own. Default
// or unset ports give an empty string: https on 443 gives "", and https on 8443 gives ":8443".
std::string TIWServerControllerBase::RedirectPortString(bool https) const {
  int port;
  if (proxyPortRedirection_.Active()) {
    port = https ? proxyPortRedirection_.HttpsPort() : proxyPortRedirection_.HttpPort();
  } else {
    port = https ? sslOptions_.Port() : Port();
  }
  if (port <= 0 || (https && port == 443) || (!https && port == 80)) return {};
  return ":" + std::to_string(port);
}

std::string TIWServerControllerBase::PublicHost(const std::string& requestHost) const {
  // The operator's configured public host wins over the host the request named.
  return operatorSettings_.publicHost.empty() ? requestHost : operatorSettings_.publicHost;
}

bool TIWServerControllerBase::AuthActive() const {
  // False with no sign-in installed, or with one whose policy restricts nothing.
  return auther_ != nullptr && auther_->Policy() != AuthPolicy::apRestrictNone;
}

std::string TIWServerControllerBase::GetVersion() const { return std::string(msg::kServerVersion); }

// Needs a current session, else throws. Creates a one-time cache stream owned by the session,
// closes it at once, and returns the href it was given.
std::string TIWServerControllerBase::NewCacheFile(const std::string& contentType) {
  TIWApplication* session = currentSession();
  if (session == nullptr) throw std::runtime_error(std::string(msg::kSessionNotStarted));
  std::string href;
  TIWAppCache::NewCacheStream(CacheOwner::Session(*session), contentType, href,
                              TCacheType::ctOneTime)
      ->Close();
  return href;
}

TIWServerControllerBase* IWServerController() {
  return gController.load(std::memory_order_acquire);
}

// --- Setters with checks and effects ----------------------------------------------

void TIWServerControllerBase::SetTheme(const std::string& v) {
  // The lock is checked only when a style sheet is set. Setting a theme always clears the style
  // sheet, since the two are exclusive.
  if (!styleSheet_.empty()) CheckLock("StyleSheet");
  theme_ = v;
  styleSheet_.clear();
}

void TIWServerControllerBase::SetShowLoadingAnimation(bool v) {
  CheckLock("ShowLoadingAnimation");
  showLoadingAnimation_ = v;
}

void TIWServerControllerBase::SetAppName(const std::string& v) {
  CheckLock("AppName");
  // The trimmed name must be non-empty and pass isIdentifier, or the setter throws and keeps the
  // old name.
  const std::string name = trimmedCopy(v);
  if (name.empty()) throw std::runtime_error(std::string(msg::kAppNameEmpty));
  if (!isIdentifier(name)) throw std::runtime_error(std::string(msg::kAppNameInvalid));
  appName_ = name;
}

void TIWServerControllerBase::SetBoundIP(const std::string& v) {
  CheckLock("BoundIP");
  boundIP_ = v;
}

void TIWServerControllerBase::SetAllowMultipleSessionsPerUser(bool v) {
  CheckLock("AllowMultipleSessionsPerUser");
  // Turning multiple sessions per user off is refused unless cookies are in use.
  if (!v && !cookieOptions_.UseCookies()) {
    throw std::runtime_error(std::string(msg::kUseCookiesRequired));
  }
  allowMultipleSessionsPerUser_ = v;
}

// The value is trimmed, empty means the temp directory, and a relative path is placed under the
// temp directory. The ProcessID folder is always appended, so "cache" becomes tempDir + "cache/" +
// ProcessID + "/", which removeLeftoverCacheDirs depends on. If ensureCacheDir throws, cacheDir_
// is unchanged but createdCacheDir_ has already been cleared.
void TIWServerControllerBase::SetCacheDir(const std::string& v) {
  CheckLock("CacheDir");
  const std::string& temp = exePaths().tempDir;
  std::string dir = trimmedCopy(v);
  if (dir.empty()) dir = temp;
  dir = withTrailingSlash(dir);
  if (dir.front() != '/') dir = temp + dir;
  if (!dir.ends_with("/" + processID_ + "/")) dir += processID_ + "/";
  if (dir == cacheDir_) return;

  const std::string previousCreated = createdCacheDir_;
  createdCacheDir_.clear();
  ensureCacheDir(dir);
  cacheDir_ = dir;
  // A directory this controller made for an earlier value and that is still empty
  // would otherwise stay behind.
  if (!previousCreated.empty() && previousCreated != dir) {
    std::error_code ec;
    std::filesystem::remove(previousCreated, ec);
  }
}

void TIWServerControllerBase::SetCompression(const TIWCompressionOptions& v) {
  CheckLock("Compression");
  compression_.Assign(v);
}

// Empty means appPath + "wwwroot/", and a relative path is placed under the application path.
void TIWServerControllerBase::SetContentPath(const std::string& v) {
  CheckLock("ContentPath");
  const std::string& appPath = exePaths().appPath;
  std::string path = trimmedCopy(v);
  if (path.empty()) path = appPath + "wwwroot/";
  if (path.front() != '/') path = appPath + path;
  contentPath_ = withTrailingSlash(path);
}

void TIWServerControllerBase::SetHTMLHeaders(std::vector<std::string> v) {
  CheckLock("HTMLHeaders");
  htmlHeaders_ = std::move(v);
}

// Not subject to the freeze; stored atomically so readers on other threads see a whole value.
void TIWServerControllerBase::SetPort(int v) {
  detail::checkPortValue(v);
  port_.store(v, std::memory_order_relaxed);
}

void TIWServerControllerBase::SetSessionTimeout(int v) {
  // Accepts 0 to 65535 minutes (loadPortIni passes sessionTimeoutMinutes) and throws outside that
  // range. Not subject to the freeze.
  if (v < 0 || v > 65535) throw std::runtime_error(std::string(msg::kInvalidSessionTimeout));
  sessionTimeout_.store(v, std::memory_order_relaxed);
}

// Same path rules as SetContentPath, with "Templates/" as default; not subject to the freeze.
void TIWServerControllerBase::SetTemplateDir(const std::string& v) {
  const std::string& appPath = exePaths().appPath;
  std::string dir = trimmedCopy(v);
  if (dir.empty()) dir = appPath + "Templates/";
  if (dir.front() != '/') dir = appPath + dir;
  templateDir_ = withTrailingSlash(dir);
}

void TIWServerControllerBase::SetStyleSheet(const std::string& v) {
  CheckLock("StyleSheet");
  styleSheet_ = v;
  // A non-empty style sheet replaces the theme, mirroring SetTheme.
  if (!v.empty()) theme_.clear();
}

void TIWServerControllerBase::SetURLBase(const std::string& v) {
  CheckLock("URLBase");
  std::string base = trimmedCopy(v);
  // "app" becomes "/app/"; an empty base stays empty.
  if (!base.empty()) {
    if (base.front() != '/') base.insert(0, "/");
    if (base.back() != '/') base += '/';
  }
  urlBase_ = base;
}

void TIWServerControllerBase::SetDocType(const std::string& v) {
  CheckLock("DocType");
  const std::string docType = trimmedCopy(v);
  // docTypeFault returns the text of what is wrong; non-empty text is thrown as the error.
  if (std::string fault = docTypeFault(docType, false); !fault.empty())
    throw std::runtime_error(fault);
  docType_ = docType;
}

std::vector<std::string> TIWServerControllerBase::CacheFiles() const {
  // Returns a copy, so callers can use it without holding cacheFilesMutex_.
  std::lock_guard lock(cacheFilesMutex_);
  return cacheFiles_;
}

void TIWServerControllerBase::AddCacheFile(const std::string& fileName) {
  std::lock_guard lock(cacheFilesMutex_);
  cacheFiles_.push_back(fileName);
}

std::size_t TIWServerControllerBase::ClearCacheFiles() {
  std::lock_guard lock(cacheFilesMutex_);
  // Keeps only the names whose removal reported an error. The returned count is how many of those
  // remain listed.
  std::erase_if(cacheFiles_, [](const std::string& name) {
    std::error_code ec;
    std::filesystem::remove(name, ec);
    return !ec;  // deleted, or already gone
  });
  return cacheFiles_.size();
}

void TIWServerControllerBase::SetServerVariables(const std::vector<std::string>& v) {
  // Rebuilds through AddServerVariable, so the list ends sorted and free of case-insensitive
  // duplicates: "server_name" after "SERVER_NAME" is dropped.
  serverVariables_.clear();
  for (const std::string& name : v) AddServerVariable(name);
}

void TIWServerControllerBase::AddServerVariable(const std::string& name) {
  const auto at =
      std::lower_bound(serverVariables_.begin(), serverVariables_.end(), name, lessNoCase);
  // lower_bound gives the first entry not less than name. If name is not less than it either, the
  // two are equal ignoring case.
  if (at != serverVariables_.end() && !lessNoCase(name, *at)) return;  // duplicate
  serverVariables_.insert(at, name);
}

void TIWServerControllerBase::SetMobileOptions(const TIWMobileOptions& v) {
  CheckLock("MobileOptions");
  mobileOptions_.Assign(v);
}

void TIWServerControllerBase::SetProxyPortRedirection(const TIWProxyPortRedirection& v) {
  CheckLock("ProxyPortRedirection");
  proxyPortRedirection_.Assign(v);
}

void TIWServerControllerBase::SetRestartExpiredSession(bool v) {
  CheckLock("RestartExpiredSession");
  restartExpiredSession_ = v;
}

void TIWServerControllerBase::SetUseAjaxNotify(bool v) {
  CheckLock("UseAjaxNotify");
  useAjaxNotify_ = v;
}

// --- Event dispatch ------------------------------------------------------------------

void TIWServerControllerBase::DoConfig() {
  // Each Do* method calls its handler only when one is assigned. With none, out-parameters such as
  // handled, id, form, browser or replacement are left as the caller passed them.
  if (OnConfig) OnConfig(*this);
}
void TIWServerControllerBase::DoNewSession(TIWApplication& session) {
  if (OnNewSession) OnNewSession(session);
}
void TIWServerControllerBase::DoCloseSession(TIWApplication& session) {
  if (OnCloseSession) OnCloseSession(session);
}
void TIWServerControllerBase::DoSessionRestarted(TIWApplication& session) {
  if (OnSessionRestarted) OnSessionRestarted(session);
}

void TIWServerControllerBase::DoRestoreSession(TIWApplication& session, TIWAppForm& page,
                                               const std::vector<std::string>& params,
                                               bool expired) {
  if (OnRestoreSession) OnRestoreSession(session, page, params, expired);
}

void TIWServerControllerBase::DoGetSessionID(TIWApplication& session, std::string& id) {
  if (OnGetSessionID) OnGetSessionID(session, id);
}
void TIWServerControllerBase::DoGetMainForm(TIWApplication& session,
                                            std::unique_ptr<TIWAppForm>& form) {
  if (OnGetMainForm) OnGetMainForm(session, form);
}
void TIWServerControllerBase::DoBrowserCheck(TIWApplication& session,
                                             std::unique_ptr<TBrowser>& browser) {
  if (OnBrowserCheck) OnBrowserCheck(session, browser);
}
void TIWServerControllerBase::DoBeforeDispatch(THttpRequest& request, THttpReply& reply) {
  if (OnBeforeDispatch) OnBeforeDispatch(request, reply);
}
void TIWServerControllerBase::DoAfterDispatch(THttpRequest& request, THttpReply& reply) {
  if (OnAfterDispatch) OnAfterDispatch(request, reply);
}
void TIWServerControllerBase::DoExecuteRequest(const std::string& path, THttpRequest& request,
                                               bool& handled, THttpReply& reply) {
  // Without a handler, handled keeps the caller's value, so the request goes on to normal routing
  // only if the caller passed false.
  if (OnExecuteRequest) OnExecuteRequest(path, request, handled, reply);
}
void TIWServerControllerBase::DoException(TIWApplication* session, const std::exception& error,
                                          bool& handled) {
  // Without a handler, handled is not changed and the caller's default decides.
  if (OnException) OnException(session, error, handled);
}
void TIWServerControllerBase::DoLogException(TIWApplication* session,
                                             const std::exception& error) {
  if (OnLogException) OnLogException(session, error);
}
void TIWServerControllerBase::DoBackButton(BackButtonResyncInfo& info) {
  if (OnBackButton) OnBackButton(info);
}
void TIWServerControllerBase::DoBeforeRender(TIWApplication& session, TIWAppForm& form,
                                             TIWAppForm*& replacement) {
  if (OnBeforeRender) OnBeforeRender(session, form, replacement);
}
void TIWServerControllerBase::DoAfterRender(TIWApplication& session, TIWAppForm& form) {
  if (OnAfterRender) OnAfterRender(session, form);
}
void TIWServerControllerBase::DoUserTag(const std::string& tag, std::string& value) {
  if (OnUserTag) OnUserTag(tag, value);
}
void TIWServerControllerBase::DoSessionTag(TIWApplication& session, const std::string& tag,
                                           std::string& value) {
  if (OnSessionTag) OnSessionTag(session, tag, value);
}
void TIWServerControllerBase::DoParseParameter(std::string& parameter, bool& valid,
                                               int position) {
  if (OnParseParameter) OnParseParameter(parameter, valid, position);
}

}  // namespace orv
