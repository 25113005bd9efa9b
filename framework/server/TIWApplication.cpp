/*
 * Runs one visitor session from start to end. Create builds it, InitApplication checks the browser
 * and copies the request data, and SetSessionID gives it an ID, enters it in the registry and sets
 * its URLs and cache folder. For each request, Initialize binds the request and reply. ProcessForm
 * then runs the active page and either sends a queued document (a redirect or a termination page)
 * or renders the page. FForms owns the pages. FActiveForms is a stack of page addresses whose top
 * is the active page, and formCacheFiles_ keeps each page's cache file names, so freeing a page
 * must also clear both. The destructor runs the end hooks, frees the pages and deletes the cache
 * files.
 */
#include "framework/server/TIWApplication.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "framework/controls/TIWAppForm.h"
#include "framework/server/ApplicationPageSession.h"
#include "framework/server/CurrentSession.h"
#include "framework/server/Messages.h"
#include "framework/server/ServerErrors.h"
#include "framework/server/ServerText.h"
#include "framework/server/TBrowser.h"
#include "framework/server/TIWAppCache.h"
#include "framework/server/TIWMimeTypes.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWServerInternalFiles.h"
#include "framework/server/TIWSessions.h"
#include "framework/server/TIWUserSessionBase.h"
#include "platform/ExePaths.h"
#include "platform/SwallowedError.h"
#include "transport/ByteStream.h"
#include "transport/THttpReply.h"
#include "transport/THttpRequest.h"

namespace orv {
namespace {

// Runs one step of a session's destruction; whatever it raises leaves one line in the
// log and goes no further, because the session goes away in any case and the next
// steps must still run.
template <class F>
void quietly(F&& step) noexcept {
  try {
    step();
  } catch (...) {
    logSwallowedError("session end");
  }
}

// The name part of a "name=value" entry is everything before the first '=', so "a=b=c" gives "a",
// and an entry without '=' is all name.
std::string nameValueName(const std::string& entry) {
  const auto eq = entry.find('=');
  return eq == std::string::npos ? entry : entry.substr(0, eq);
}

// Everything after the first '=': "a=b=c" gives "b=c", and "flag" gives an empty value, the same
// result as "flag=".
std::string nameValueValue(const std::string& entry) {
  const auto eq = entry.find('=');
  return eq == std::string::npos ? std::string() : entry.substr(eq + 1);
}

}  // namespace

// Builds a document that holds only a script sending the browser to url; with replace it uses
// location.replace, so the current page does not stay in the browser's history.
std::string HtmlRedirect(const std::string& url, bool replace) {
  // The URL goes through escapeScriptString before it is put between the double quotes of the
  // script literal.
  const std::string target = escapeScriptString(url);
  std::string script = replace ? "window.location.replace(\"" + target + "\");"
                               : "window.location.href = \"" + target + "\";";
  return "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<script>" + script +
         "</script>\r\n</head></html>";
}

// --- Creation ---------------------------------------------------------------------

TIWApplication::TIWApplication(Key, TIWSessions& registry, std::unique_ptr<TBrowser> browser)
    : registry_(registry), mBrowser(std::move(browser)) {
  // Without a given browser, a default one for an empty user agent stands in until InitApplication
  // sees the real request.
  if (!mBrowser) mBrowser = TBrowser::CreateBrowser("");
  // The registry's clock counts in days (MarkAccess multiplies by 86400 to get seconds), and every
  // access time is stored relative to this creation time.
  mCreationTime = registry_.Now();
  FSessionTimeStamp = mCreationTime;
}

std::shared_ptr<TIWApplication> TIWApplication::Create(
    TIWSessions& registry, std::unique_ptr<TBrowser> browser, THttpRequest& request,
    THttpReply& reply, const std::string& urlBase, const std::string& authPassword,
    const std::string& authUser, const std::string& clientIP) {
  // Key is passed so construction goes through Create, which needs the shared_ptr for the
  // registry.
  auto session = std::make_shared<TIWApplication>(Key{}, registry, std::move(browser));
  session->InitApplication(request, reply, urlBase, authPassword, authUser, clientIP);
  // A session that InitApplication left terminated is returned without an ID and never enters the
  // registry.
  if (!session->mTerminated) {
    // -1 means no fixed page size: SetActiveForm resizes pages only after SetFormSize has set both
    // values to zero or more.
    session->FFormHeight = session->FFormWidth = -1;
    const TIWServerControllerBase* c = IWServerController();
    if (c != nullptr) {
      session->FMasterTemplate = c->MasterTemplate();
      // The timeout is in minutes; IsExpired divides it by 1440 to compare it with days.
      session->FSessionTimeOut.store(c->SessionTimeout());
    }
    session->SetSessionID(session);
  }
  return session;
}

// Sets the URL bases, binds the request, settles the browser and, while the session is not
// terminated, records the visitor's data.
void TIWApplication::InitApplication(THttpRequest& request, THttpReply& reply,
                                     const std::string& urlBase, const std::string& authPassword,
                                     const std::string& authUser, const std::string& clientIP) {
  TIWServerControllerBase* c = IWServerController();
  mAppUrlBase = urlBase;
  // A URL base set on the controller overrides the one taken from the request.
  if (c != nullptr && !c->URLBase().empty()) mAppUrlBase = c->URLBase();
  // The base always ends with '/': "" becomes "/" and "/app" becomes "/app/", which gives the
  // internal base "/app/$/".
  if (mAppUrlBase.empty() || mAppUrlBase.back() != '/') mAppUrlBase += '/';
  mInternalUrlBase = mAppUrlBase + "$/";
  // The request must be bound before DoBrowserCheck, because that hook receives the session with
  // its current request.
  Initialize(request, reply);
  if (c != nullptr) c->DoBrowserCheck(*this, mBrowser);
  if (!mBrowser) mBrowser = TBrowser::CreateBrowser(request.mUserAgent);
  // An unsupported browser raises here, so Create fails before any ID is given or any registry
  // entry is made.
  if (!mBrowser->IsSupported())
    throw EUnknownBrowserException(std::string(msg::kUnknownBrowser) + request.mUserAgent);
  if (!mTerminated) {
    MarkAccess();
    FAuthPassword = authPassword;
    FAuthUser = authUser;
    FIP = clientIP;
    FReferringURL = request.mReferer;
    FRunParams = request.GetParams();
  }
}

// The controller may choose the ID; an empty one is generated while the registry lock is held. On
// success the session lock is still held when this returns. On any failure it is released and
// FAppID is cleared before the exception leaves.
void TIWApplication::SetSessionID(std::shared_ptr<TIWApplication> self) {
  TIWServerControllerBase* c = IWServerController();
  std::string id;
  if (c != nullptr) c->DoGetSessionID(*this, id);
  // The session lock first: nobody else can see this session yet, so it never waits,
  // and the order stays "session, then registry" as for every request.
  FLock.lock();
  {
    WriteLock hold(registry_.FLock);
    if (id.empty()) id = registry_.generateSessionIDLocked();
    FAppID = id;
    try {
      // Entering the session in the registry raises EServerBusy when the registry refuses it. That
      // is passed on unchanged, and any other failure is wrapped in EIWServerError.
      registry_.addLocked(self);
    } catch (const EServerBusy&) {
      FLock.unlock();
      FAppID.clear();
      throw;  // the visitor sees the busy page, not an internal failure
    } catch (const std::exception& e) {
      FLock.unlock();
      FAppID.clear();
      throw EIWServerError(std::string(msg::kAddSessionFailed) + e.what());
    }
  }
  // The create hook runs after the registry lock is released but while the session lock is still
  // held.
  if (registry_.FOnCreateSession) registry_.FOnCreateSession(*this);
  setUrlBasesForID();
  createUserCacheDir();
}

// With ID "X" and app base "/app/": when several sessions per user are allowed, the internal base
// is "/app/X/$/" and the session base is "/app/X/". Otherwise they are "/app/$/" and "/app/".
void TIWApplication::setUrlBasesForID() {
  const TIWServerControllerBase* c = IWServerController();
  if (c != nullptr && c->AllowMultipleSessionsPerUser())
    mSessionInternalUrlBase = mAppUrlBase + FAppID + "/$/";
  else
    mSessionInternalUrlBase = mInternalUrlBase;
  mSessionUrlBase = detail::replaceAll(mSessionInternalUrlBase, "/$", "");
  FTaggedSessionName = FAppID;
}

void TIWApplication::createUserCacheDir() {
  const TIWServerControllerBase* c = IWServerController();
  // Without a controller or a controller cache directory, no per-session folder or URL is set up.
  if (c == nullptr || c->CacheDir().empty()) return;
  mUserCacheDir = TIWAppCache::SessionCacheDir(FAppID);
  // For example "/app/$/" + AppName + "/X/"; files in the session folder are reached under this
  // URL.
  mUserCacheUrlBase = mInternalUrlBase + c->AppName() + "/" + FAppID + "/";
  std::error_code ec;
  // A failure to create the folder is ignored through the error code rather than raised.
  std::filesystem::create_directories(mUserCacheDir, ec);
}

// Gives the session a fresh ID and keeps the same object in the registry under the new key. If the
// session is not in the registry, only FAppID changes.
void TIWApplication::ResetApplicationID() {
  const std::string oldID = FAppID;
  const std::string oldCacheDir = mUserCacheDir;
  std::string newID;
  {
    WriteLock hold(registry_.FLock);
    newID = registry_.generateSessionIDLocked();
    auto it = registry_.FSessions.find(oldID);
    if (it != registry_.FSessions.end()) {
      auto self = it->second;
      registry_.FSessions.erase(it);
      FAppID = newID;
      registry_.FSessions.emplace(newID, std::move(self));
    } else {
      FAppID = newID;
    }
  }
  // The old session folder goes with every cache file in it. ClearCache later counts names whose
  // files are already gone as removed.
  if (!oldCacheDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(oldCacheDir, ec);
  }
  setUrlBasesForID();
  createUserCacheDir();
  std::string url = GetApplicationURL();
  if (FRequest != nullptr) url += FRequest->mPathInfo;
  // A callback tells the page script about the new ID; a full request instead sets mRemoveCookie,
  // so the old cookie is dropped.
  if (FIsCallBack) {
    AddCallBackScript("IW.Session.resetId(" + quotedScriptString(FAppID) + ");");
  } else {
    mRemoveCookie = true;
  }
  // The URL is already absolute, so no base is prepended; replace keeps the old URL out of the
  // browser history.
  GoToURL(url, true, false);
}

// --- Destruction ------------------------------------------------------------------

TIWApplication::~TIWApplication() {
  // Page and data-module code that runs now finds this session as the thread's one.
  CurrentSessionScope bind(this);
  // Only a session that received an ID reaches the controller's close hook; one that failed in
  // Create skips it.
  if (!FAppID.empty()) {
    quietly([&] {
      if (TIWServerControllerBase* c = IWServerController()) c->DoCloseSession(*this);
    });
  }
  quietly([&] {
    if (registry_.FOnDestroySession) registry_.FOnDestroySession(*this);
  });
  // The data module's destroy handler runs before the module is freed; each is a separate step, so
  // a failure in one still lets the other run.
  quietly([&] {
    if (FData) FData->DoDestroy();
  });
  quietly([&] { FData.reset(); });
  // Pages go in reverse creation order, each after its destroy handler.
  FActiveForms.clear();
  FReleasedForms.clear();
  FLastForm = nullptr;
  while (!FForms.empty()) {
    std::unique_ptr<TIWAppForm> form = std::move(FForms.back());
    FForms.pop_back();
    destroyForm(std::move(form));
  }
  mRenderOverride.reset();
  // Session-level cache files go first, then the lists of any pages that still have one.
  TIWAppCache::ClearCache(mCacheFiles);
  for (auto& [form, files] : formCacheFiles_) TIWAppCache::ClearCache(files);
  if (!mUserCacheDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(mUserCacheDir, ec);
  }
}

// DoDestroy runs first, then the page's cache files are deleted and its list entry is dropped, and
// only then is the page freed. The list is keyed by the page's address, so an entry left behind
// would pass to a later page at the same address.
void TIWApplication::destroyForm(std::unique_ptr<TIWAppForm> form) noexcept {
  if (!form) return;
  quietly([&] { form->DoDestroy(); });
  for (auto it = formCacheFiles_.begin(); it != formCacheFiles_.end(); ++it) {
    if (it->first == form.get()) {
      TIWAppCache::ClearCache(it->second);
      formCacheFiles_.erase(it);
      break;
    }
  }
  quietly([&] { form.reset(); });
}

// --- Time-out ---------------------------------------------------------------------

void TIWApplication::MarkAccess() {
  // Seconds since creation, stored as an int: 1.5 days later gives 129600. The value is capped at
  // 2e9, and a clock behind the creation time gives 0.
  const double seconds = (registry_.Now() - mCreationTime) * 86400.0;
  mLastAccess.store(seconds > 0 ? static_cast<int>(std::min(seconds, 2.0e9)) : 0);
}

double TIWApplication::GetLastAccess() const {
  // Turns the stored seconds back into days on the registry's clock.
  return mCreationTime + mLastAccess.load() / 86400.0;
}

bool TIWApplication::IsExpired(double now) const {
  // With a 20-minute timeout, the session expires once 20/1440 days (about 0.0139) or more have
  // passed since the last access.
  return now - GetLastAccess() >= FSessionTimeOut.load() / 1440.0;
}

// --- Requests ---------------------------------------------------------------------

void TIWApplication::Initialize(THttpRequest& request, THttpReply& reply) {
  // These addresses are valid only while this request is being served.
  FRequest = &request;
  FResponse = &reply;
  FMappedURL.clear();
  FIsCallBack = false;
  mIsRedirect = false;
  mSkipExecuteForm = false;
  mSkipGenerateForm = false;
  mRemoveCookie = false;
  callBackScripts_.clear();
  FCallBackResponse.Initialize();
}

std::vector<std::string> TIWApplication::TakeCallBackScripts() {
  std::vector<std::string> scripts;
  // The swap hands each queued script over once and leaves the queue empty.
  scripts.swap(callBackScripts_);
  return scripts;
}

// Returns the first run parameter whose name matches, ignoring case. A missing name and an empty
// value both give an empty string.
std::string TIWApplication::RunParamValue(std::string_view name) const {
  for (const std::string& p : FRunParams)
    if (equalsIgnoreCase(nameValueName(p), name)) return nameValueValue(p);
  return {};
}

const std::string& TIWApplication::ApplicationPath() const {
  // Looked up once, on first use, and kept afterwards.
  if (FApplicationPath.empty()) FApplicationPath = exePaths().appPath;
  return FApplicationPath;
}

void TIWApplication::SetData(std::unique_ptr<TIWUserSessionBase> data) {
  // The old data's destroy handler runs before it is replaced; passing the same object skips that
  // handler.
  if (FData && FData.get() != data.get()) {
    quietly([&] { FData->DoDestroy(); });
  }
  FData = std::move(data);
}

void TIWApplication::SetFormSize(int width, int height) {
  FFormWidth = width;
  FFormHeight = height;
}

// --- Forms ------------------------------------------------------------------------

TIWAppForm& TIWApplication::AddForm(std::unique_ptr<TIWAppForm> form) {
  // A null page raises, and nothing is added.
  if (!form) throw std::invalid_argument("AddForm: no form");
  TIWAppForm& added = *form;
  FForms.push_back(std::move(form));
  // The reference stays valid while FForms owns the page, since the page lives in its own
  // allocation.
  FLastForm = &added;
  return added;
}

TIWAppForm& TIWApplication::AddAndCreateForm(std::unique_ptr<TIWAppForm> form) {
  TIWAppForm& added = AddForm(std::move(form));
  try {
    // If the page's creation handler raises, the page is removed from every list, its cache files
    // are deleted and it is freed, and then the exception goes on. Unlike FreeForm, DoDestroy is
    // never called for such a page.
    added.DoCreate();
  } catch (...) {
    if (FLastForm == &added) FLastForm = nullptr;
    std::erase(FActiveForms, &added);
    for (auto it = FForms.begin(); it != FForms.end(); ++it) {
      if (it->get() == &added) {
        std::unique_ptr<TIWAppForm> failed = std::move(*it);
        FForms.erase(it);
        for (auto f = formCacheFiles_.begin(); f != formCacheFiles_.end(); ++f) {
          if (f->first == failed.get()) {
            TIWAppCache::ClearCache(f->second);
            formCacheFiles_.erase(f);
            break;
          }
        }
        break;  // `failed` releases the page and the controls it built
      }
    }
    throw;
  }
  return added;
}

bool TIWApplication::OwnsForm(const TIWAppForm& form) const {
  // Matches by address, not by name.
  for (const auto& f : FForms)
    if (f.get() == &form) return true;
  return false;
}

// Takes the page off the active stack (which may show the page below it), off the released list
// and out of FLastForm, then destroys it. A page not in FForms is only unlinked.
void TIWApplication::FreeForm(TIWAppForm& form) {
  RemoveForm(form);
  std::erase(FReleasedForms, &form);
  if (FLastForm == &form) FLastForm = nullptr;
  for (auto it = FForms.begin(); it != FForms.end(); ++it) {
    if (it->get() == &form) {
      std::unique_ptr<TIWAppForm> owned = std::move(*it);
      FForms.erase(it);
      destroyForm(std::move(owned));
      return;
    }
  }
}

TIWAppForm* TIWApplication::GetActiveForm() const {
  return FActiveForms.empty() ? nullptr : FActiveForms.back();
}

void TIWApplication::SetActiveForm(TIWAppForm& form) {
  // A page is pushed only when it is not already on top. It can therefore appear more than once
  // lower in the stack, and RemoveForm removes every occurrence.
  if (FActiveForms.empty() || FActiveForms.back() != &form) FActiveForms.push_back(&form);
  // With no mapped URL, ExecuteActiveForm sets the form action to the session's internal base.
  FMappedURL.clear();
  if (auto* page = dynamic_cast<SessionForm*>(&form)) page->FormShown();
  // The stored size is applied only when both values are zero or more; the initial -1 leaves pages
  // unchanged.
  if (FFormWidth >= 0 && FFormHeight >= 0) {
    form.setWidth(FFormWidth);
    form.setHeight(FFormHeight);
  }
}

// FormShown runs only for the page that ends up on top, and only when the top changed. For
// example, with the stack [A, B, A], removing A leaves [B], and B is shown.
void TIWApplication::RemoveForm(TIWAppForm& form) {
  TIWAppForm* const before = GetActiveForm();
  std::erase(FActiveForms, &form);
  TIWAppForm* const after = GetActiveForm();
  if (after != nullptr && after != before)
    if (auto* page = dynamic_cast<SessionForm*>(after)) page->FormShown();
}

void TIWApplication::ReleaseForm(TIWAppForm& form) {
  // Asking again for a page that is already waiting has no effect; the page is freed by
  // freeReleasedForms after the page code has run.
  for (TIWAppForm* f : FReleasedForms)
    if (f == &form) return;
  FReleasedForms.push_back(&form);
}

void TIWApplication::freeReleasedForms() {
  std::vector<TIWAppForm*> released;
  // FreeForm erases from FReleasedForms, so the swap lets this loop walk a copy. Pages released
  // while these are freed wait for the next call.
  released.swap(FReleasedForms);
  for (TIWAppForm* f : released) FreeForm(*f);
}

TIWAppForm* TIWApplication::FindFormByName(std::string_view name) const {
  // Finds the first page in creation order whose name matches, ignoring case; the class name
  // lookup below works the same way.
  for (const auto& f : FForms)
    if (equalsIgnoreCase(f->Name(), name)) return f.get();
  return nullptr;
}

TIWAppForm* TIWApplication::FindFormByClassName(std::string_view className) const {
  for (const auto& f : FForms)
    if (equalsIgnoreCase(f->ClassName(), className)) return f.get();
  return nullptr;
}

TIWAppForm* TIWApplication::GetForm(std::size_t index) const {
  // An index past the end gives null rather than raising.
  return index < FForms.size() ? FForms[index].get() : nullptr;
}

std::vector<std::string>& TIWApplication::FormCacheFiles(const TIWAppForm& form) {
  // A page without a list gets an empty one on first use, so this never fails for an unknown page.
  for (auto& [f, files] : formCacheFiles_)
    if (f == &form) return files;
  formCacheFiles_.emplace_back(&form, std::vector<std::string>{});
  return formCacheFiles_.back().second;
}

// --- Page execution ---------------------------------------------------------------

std::string TIWApplication::TakeInitProc() {
  std::string code;
  // Hands the queued script over once and empties it.
  code.swap(mInitProc);
  return code;
}

void TIWApplication::ProcessForm(THttpReply& reply, const std::vector<std::string>& params) {
  ExecuteActiveForm(params);
  // A queued document takes precedence over page rendering. Rendering is also skipped when a file
  // is being sent, when generation was turned off, or when the reply already has a kind.
  if (SendRenderOverride(reply)) return;
  if (mSkipGenerateForm || reply.mSendingFile || reply.mDataType != ReplyKind::None) return;
  GenerateActiveForm(reply);
}

void TIWApplication::ProcessFormWith(THttpReply& reply, const std::vector<std::string>& params,
                                     const PageAction& action) {
  ExecuteActiveForm(params, &action);
  if (SendRenderOverride(reply)) return;
  if (mSkipGenerateForm || reply.mSendingFile || reply.mDataType != ReplyKind::None) return;
  GenerateActiveForm(reply);
}

// Returns false only when the page code raised. With mSkipExecuteForm set, it returns true at
// once, and the track ID and form action stay unchanged.
bool TIWApplication::ExecuteActiveForm(std::vector<std::string> params, const PageAction* action) {
  mSkipGenerateForm = false;
  mIsRedirect = false;
  if (mSkipExecuteForm) return true;

  bool ok = true;
  TIWAppForm* active = GetActiveForm();
  if (active != nullptr) {
    // Values submitted by a page that is no longer the active one are stale.
    for (const std::string& p : params) {
      // The first IW_FormName entry decides: if it names another page, every submitted value is
      // dropped. Without such an entry, all values are kept.
      if (equalsIgnoreCase(nameValueName(p), "IW_FormName")) {
        if (!equalsIgnoreCase(nameValueValue(p), active->Name())) params.clear();
        break;
      }
    }
  }
  try {
    if (active != nullptr && action != nullptr) {
      // A given action runs with the page bound to a page session for the time of the call,
      // instead of the page's own execute routine.
      ApplicationPageSession pageSession(*this, *active, IWServerController());
      TIWForm::SessionBinding binding(*active, pageSession);
      (*action)(*active, params);
    } else if (active != nullptr) {
      if (auto* page = dynamic_cast<SessionForm*>(active))
        page->ExecuteForm(*this, params);
      else
        ExecutePage(*active, params);
    }
    freeReleasedForms();
  } catch (const std::exception& e) {
    ok = false;
    // Released pages are freed on the error path too, before the error is handled.
    quietly([&] { freeReleasedForms(); });
    HandleExecuteFormError(e);
  }

  const bool replyChosen = FResponse != nullptr && FResponse->mDataType != ReplyKind::None;
  // After a run that chose no reply and no redirect, having no active page ends the session.
  // Otherwise the track ID advances and the next submit targets the mapped URL or the session's
  // internal base.
  if (!mTerminated && !replyChosen && !mIsRedirect) {
    if (GetActiveForm() == nullptr) {
      mTerminated = true;
    } else {
      ++FTrackID;
      FFormAction = FMappedURL.empty() ? mSessionInternalUrlBase : FMappedURL;
    }
  }
  return ok;
}

void TIWApplication::GenerateActiveForm(THttpReply& reply) {
  TIWAppForm* form = GetActiveForm();
  if (form == nullptr) return;
  TIWServerControllerBase* c = IWServerController();
  if (c != nullptr) {
    TIWAppForm* replacement = nullptr;
    c->DoBeforeRender(*this, *form, replacement);
    // The controller may choose another page to render, but only a page owned by this session is
    // accepted.
    if (replacement != nullptr && OwnsForm(*replacement)) form = replacement;
  }
  if (auto* page = dynamic_cast<SessionForm*>(form))
    page->GenerateForm(*this, reply);
  else
    GeneratePage(*form, reply);
  // The after-render hook receives the page that was actually rendered.
  if (c != nullptr) c->DoAfterRender(*this, *form);
}

// Handlers are tried in order: the session's own handler, then the controller's logger (if
// enabled) and exception hook, and last a message shown on the page. The first handler that sets
// handled stops the chain.
void TIWApplication::HandleExecuteFormError(const std::exception& error) {
  bool handled = false;
  if (OnExecuteFormError) OnExecuteFormError(*this, error, handled);
  if (handled) return;
  TIWServerControllerBase* c = IWServerController();
  if (c != nullptr) {
    if (c->ExceptionLogger().Enabled()) quietly([&] { c->DoLogException(this, error); });
    quietly([&] { c->DoException(this, error, handled); });
    if (handled) return;
  }
  ShowMessage(error.what(), c != nullptr ? c->ExceptionDisplayMode() : ShowMessageType::smAlert,
              "IWException.html");
}

void TIWApplication::ShowMessage(const std::string& text, ShowMessageType /*kind*/,
                                 const std::string& /*templateName*/) {
  // Every display mode this program can reach shows the message on the page itself:
  // the in-page dialog (UseAjaxNotify, the default) or the browser's alert box. The
  // window-opening modes would need a page without an active form, which a session
  // of this program never renders.
  const TIWServerControllerBase* c = IWServerController();
  // Without a controller, the in-page dialog is used.
  const bool ajaxNotify = c == nullptr || c->UseAjaxNotify();
  const std::string code =
      ajaxNotify ? "IWShowMessage(" + quotedScriptString(text) + ", " + quotedScriptString("") + ", " +
                       quotedScriptString("") + ", " + quotedScriptString("OK") + ");"
                 : "window.alert(" + quotedScriptString(text) + ");";
  // The script joins the active page's start-up code; with no active page, it waits in the
  // session's own code until TakeInitProc collects it.
  TIWAppForm* active = GetActiveForm();
  if (auto* page = dynamic_cast<SessionForm*>(active))
    page->AddToInitProc(code);
  else if (active != nullptr)
    active->AddToInitProc(code);
  else
    AddToInitProc(code);
}

// --- Termination and redirection --------------------------------------------------

void TIWApplication::Terminate(const std::string& message) {
  mTerminated = true;
  const std::string document = "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n</head><body>" +
                               (message.empty() ? std::string(msg::kSessionTerminatedDefault)
                                                : message) +
                               "</body></html>";
  // A callback cannot replace the page directly, so the document is stored as a one-time cache
  // file and the browser is sent to it.
  if (FIsCallBack) {
    const std::string href = TIWAppCache::StreamToCacheFile(
        CacheOwner::Session(*this), document, TCacheType::ctOneTime, "text/html; charset=UTF-8");
    AddCallBackScript("window.location.href = " + quotedScriptString(href) + ";");
  } else {
    SetRenderOverride(document);
  }
}

void TIWApplication::TerminateAndRedirect(const std::string& url) {
  // In a full request, the redirect document from GoToURL overwrites the termination document,
  // because SetRenderOverride keeps only the last one.
  Terminate();
  GoToURL(url);
}

void TIWApplication::GoToURL(const std::string& url, bool replace, bool prependBase) {
  std::string target = url;
  // A URL that contains "://" or "/$/" is used as given. For other URLs, a static file is placed
  // under the app base and anything else under the session base: "/page" with base "/app/X/"
  // becomes "/app/X/page".
  if (prependBase && target.find("://") == std::string::npos &&
      target.find("/$/") == std::string::npos) {
    const std::string& base =
        TIWMimeTypes::Instance().IsStaticFile(target) ? mAppUrlBase : mSessionUrlBase;
    std::string rest = target;
    if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    target = base + rest;
  }
  if (FIsCallBack) {
    AddCallBackScript(replace ? "window.location.replace(" + quotedScriptString(target) + ");"
                              : "window.location.href = " + quotedScriptString(target) + ";");
  } else {
    SetRenderOverride(HtmlRedirect(target, replace));
  }
  // Marking the redirect keeps ExecuteActiveForm from advancing the track ID or terminating a
  // session that has no active page.
  mIsRedirect = true;
}

void TIWApplication::SetRenderOverride(std::string document) {
  mRenderOverride = std::move(document);
}

bool TIWApplication::SendRenderOverride(THttpReply& reply) {
  if (!mRenderOverride) return false;
  // The queued document is consumed, so it is sent once only.
  std::string document = std::move(*mRenderOverride);
  mRenderOverride.reset();
  reply.ResetReplyType();
  reply.mContentType = "text/html; charset=UTF-8";
  reply.SendRenderStream(std::move(document));
  return true;
}

// --- Downloads --------------------------------------------------------------------

void TIWApplication::SendFile(const std::string& path, bool attachment,
                              const std::string& fileName, const std::string& contentType) {
  // Without a given name, the last part of the path is used.
  const std::string name = fileName.empty() ? std::filesystem::path(path).filename().string()
                                            : fileName;
  // During a callback, the file becomes a one-time cache file and the browser fetches it. The
  // attachment flag is not used on this path.
  if (FIsCallBack) {
    std::string type = contentType.empty()
                           ? TIWMimeTypes::Instance().GetAsString(detail::extractFileExt(name))
                           : contentType;
    const std::string href =
        TIWAppCache::AddFileToCache(CacheOwner::Session(*this), path, TCacheType::ctOneTime, type);
    AddCallBackScript("window.location.href = " + quotedScriptString(href) + ";");
    mSkipGenerateForm = true;
    return;
  }
  sendDownload(nullptr, path, attachment, name, contentType);
}

void TIWApplication::SendStream(std::string bytes, bool attachment, const std::string& fileName,
                                const std::string& contentType) {
  if (FIsCallBack) {
    std::string type = contentType.empty()
                           ? TIWMimeTypes::Instance().GetAsString(detail::extractFileExt(fileName))
                           : contentType;
    const std::string href = TIWAppCache::StreamToCacheFile(CacheOwner::Session(*this), bytes,
                                                            TCacheType::ctOneTime, type);
    AddCallBackScript("window.location.href = " + quotedScriptString(href) + ";");
    mSkipGenerateForm = true;
    return;
  }
  sendDownload(std::make_unique<MemoryStream>(std::move(bytes)), {}, attachment, fileName,
               contentType);
}

void TIWApplication::sendDownload(std::unique_ptr<ByteStream> content, const std::string& path,
                                  bool attachment, const std::string& fileName,
                                  std::string contentType) {
  // A download needs the reply of the current request.
  if (FResponse == nullptr) throw std::logic_error("SendFile outside a request");
  THttpReply& reply = *FResponse;
  if (contentType.empty())
    contentType = TIWMimeTypes::Instance().GetAsString(detail::extractFileExt(fileName));
  // The plain name goes between double quotes in a header line: quotes and line ends
  // in it would end the value or the header.
  std::string plain;
  for (char ch : fileName)
    if (ch != '"' && ch != '\r' && ch != '\n') plain += ch;
  std::string disposition;
  // For Android browsers the file is always sent as an attachment and as application/octet-stream,
  // with the extension in capitals: "report.pdf" becomes "report.PDF".
  if (mBrowser->IsAndroid()) {
    const std::string ext = detail::extractFileExt(plain);
    disposition = "attachment; filename=\"" + plain.substr(0, plain.size() - ext.size()) +
                  upperAscii(ext) + "\"";
    contentType = "application/octet-stream";
  } else {
    // The filename* parameter carries the full name, percent-escaped as UTF-8, next to the plain
    // quoted name.
    disposition = std::string(attachment ? "attachment" : "inline") + "; filename=\"" + plain +
                  "\"; filename*=UTF-8''" + escapeUrlComponent(fileName);
  }
  if (contentType.empty()) contentType = "application/unknown";
  // A charset is added to any type that lacks one, binary types included: "image/png" becomes
  // "image/png; charset=UTF-8".
  if (findIgnoreCase(contentType, "charset") == std::string::npos)
    contentType += "; charset=UTF-8";
  reply.mContentType = contentType;
  reply.mExpires = registry_.Now() - 1;  // already expired: never served from a cache
  reply.addHeader("Content-Disposition", disposition);
  if (content)
    reply.SendStream(std::move(content));
  else
    reply.SendFile(path);
  // Both flags make ProcessForm skip page rendering for this reply.
  reply.mSendingFile = true;
  mSkipGenerateForm = true;
}

// --- URLs -------------------------------------------------------------------------

std::string TIWApplication::GetInternalFileURL(const std::string& name) const {
  // Backslashes become slashes and leading slashes are dropped, so "\js\x.js" and "js/x.js" give
  // the same URL.
  std::string n = detail::replaceAll(name, "\\", "/");
  while (!n.empty() && n.front() == '/') n.erase(0, 1);
  // The file's name carries a digest of its content ("js/IWBase__1a2b.js"): a browser
  // keeps it for good and asks again only when the server brings another content.
  // Without one (a file the table does not hold), a script's name carries the start of
  // the process instead.
  const std::size_t dot = n.rfind('.');
  const std::size_t slash = n.find('/');
  // A tag is looked up only when there is a folder and the last dot comes after the first slash.
  // The folder name goes to the resource lookup in capitals.
  if (dot != std::string::npos && slash != std::string::npos && slash < dot) {
    std::string tag =
        TIWServerInternalFiles::Instance().ContentTag(TIWServerInternalFiles::ResourceNameFor(
            upperAscii(n.substr(0, slash)), n.substr(slash + 1)));
    if (tag.empty() && endsWithIgnoreCase(n, ".js")) {
      const TIWServerControllerBase* c = IWServerController();
      tag = c != nullptr ? c->StartUID() : std::string();
    }
    // The tag is inserted before the last dot, so the extension stays at the end.
    if (!tag.empty()) n = n.substr(0, dot) + "__" + tag + n.substr(dot);
  }
  return mInternalUrlBase + n;
}

std::string TIWApplication::GetExternalFileURL(const std::string& name) const {
  // An absolute URL is returned unchanged; any other name is placed under the app base.
  if (name.find("://") != std::string::npos) return name;
  std::string n = detail::replaceAll(name, "\\", "/");
  while (!n.empty() && n.front() == '/') n.erase(0, 1);
  return mAppUrlBase + n;
}

std::string TIWApplication::GetApplicationURL() const {
  const TIWServerControllerBase* c = IWServerController();
  // HTTPS is assumed only when the request's HTTPS header is "on", ignoring case. Without a
  // request, the result is just the scheme and the controller's port string.
  const bool https = FRequest != nullptr && equalsIgnoreCase(FRequest->mHttpsHeader, "on");
  std::string url = https ? "https://" : "http://";
  if (FRequest != nullptr) url += c != nullptr ? c->PublicHost(FRequest->mHost) : FRequest->mHost;
  if (c != nullptr) url += c->RedirectPortString(https);
  if (FRequest != nullptr) url += FRequest->mScriptName;
  return url;
}

}  // namespace orv
