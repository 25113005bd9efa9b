#include "framework/server/TIWServerSession.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>

#include "framework/controls/TIWAppForm.h"
#include "framework/render/TIWCallBackResponse.h"
#include "framework/server/CurrentSession.h"
#include "framework/server/IWInit.h"
#include "framework/server/Messages.h"
#include "framework/server/ServerErrors.h"
#include "framework/server/ServerText.h"
#include "framework/server/SessionForm.h"
#include "framework/server/SignIn.h"
#include "framework/server/SolverQueue.h"
#include "framework/server/TBrowser.h"
#include "framework/server/THandlers.h"
#include "framework/server/TIWApplication.h"
#include "framework/server/TIWMimeTypes.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWSessions.h"
#include "framework/server/TURL.h"
#include "platform/RateLimitedLog.h"
#include "platform/TextEscaping.h"
#include "transport/HttpDate.h"

namespace orv {
namespace {

constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

int toInt(const std::string& text, int fallback) {
  int v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && p == text.data() + text.size() ? v : fallback;
}

// Script that measures the browser window: inner size, else the document element's
// client size, else the body's.
constexpr std::string_view kMeasureScript =
    "function IWWindowWidth(){return window.innerWidth||(document.documentElement&&"
    "document.documentElement.clientWidth)||(document.body&&document.body.clientWidth)||0;}\r\n"
    "function IWWindowHeight(){return window.innerHeight||(document.documentElement&&"
    "document.documentElement.clientHeight)||(document.body&&document.body.clientHeight)||0;}"
    "\r\n";

bool useCookies() {
  const TIWServerControllerBase* c = IWServerController();
  return c == nullptr || c->CookieOptions().UseCookies();
}

// Host and port of an origin or URL ("http://h:8001/x" -> "h", 8001, explicit); without
// a port in the text, the scheme's default and `explicitPort` false. False when the
// text names no host.
bool authorityOf(std::string_view url, std::string& host, int& port, bool& explicitPort) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  const bool https = equalsIgnoreCase(url.substr(0, scheme), "https");
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  const auto close = rest.rfind(']');
  const auto colon = rest.rfind(':');
  port = https ? 443 : 80;
  explicitPort = false;
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
    const std::string_view digits = rest.substr(colon + 1);
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (ec != std::errc() || p != digits.data() + digits.size()) return false;
    explicitPort = true;
    rest = rest.substr(0, colon);
  }
  host = lowerAscii(rest);
  return !host.empty();
}

}  // namespace

bool TIWServerSession::SentByAnotherSite() const {
  const std::string site = mRequest.GetRawHeaderValue("Sec-Fetch-Site");
  if (!site.empty())
    return !equalsIgnoreCase(site, "same-origin") && !equalsIgnoreCase(site, "none");
  std::string source = mRequest.GetRawHeaderValue("Origin");
  if (source.empty()) source = mRequest.mReferer;
  // Neither header: a client that is not a browser on another site's page (browsers
  // send Origin with every cross-site POST, and the session cookie is not sent along
  // with other cross-site requests).
  if (source.empty()) return false;
  std::string host, ownHost;
  int port = 0, ownPort = 0;
  bool explicitPort = false, ownExplicitPort = false;
  if (!authorityOf(source, host, port, explicitPort)) return true;  // "null" and the like
  const bool https = equalsIgnoreCase(mRequest.mHttpsHeader, "on");
  if (!authorityOf((https ? "https://" : "http://") + mRequest.GetRawHeaderValue("Host"), ownHost,
                   ownPort, ownExplicitPort))
    return true;
  // Ports are compared when either side names one; without any, the host decides (a
  // proxy that ends TLS in front of the server makes the schemes differ).
  return host != ownHost || (port != ownPort && (explicitPort || ownExplicitPort));
}

bool TIWServerSession::AnotherSiteMayAsk(const std::string& path) const {
  const bool getOrHead =
      mRequest.mHttpMethod == THttpMethod::hmGet || mRequest.mHttpMethod == THttpMethod::hmHead;
  if (!getOrHead) return false;
  const std::string mode = mRequest.GetRawHeaderValue("Sec-Fetch-Mode");
  const std::string dest = mRequest.GetRawHeaderValue("Sec-Fetch-Dest");
  if (!mode.empty() && !equalsIgnoreCase(mode, "navigate")) return false;
  if (!dest.empty() && !equalsIgnoreCase(dest, "document")) return false;
  for (const std::string& p : mParams) {
    if (startsWithIgnoreCase(p, "IW_Action")) return false;
  }
  for (const char* action : {"/$/Stop", "/$/SolverCancel", "/$/SolverProgress", "/$/callback",
                             "/$/upload", "/$/resize", "/$/StartCheck", "/$/call"}) {
    if (containsIgnoreCase(path, action)) return false;
  }
  const bool start =
      path == "/" || equalsIgnoreCase(path, "/$/Start") || equalsIgnoreCase(path, "/$/Start/");
  // The start takes its parameters (the inputs a link fills in); anywhere else they
  // would be control values for the visitor's page.
  return start || mParams.empty() || (mParams.size() == 1 && mParams.front().empty());
}

TIWServerSession::TIWServerSession(THttpRequest request, std::span<std::uint8_t> block)
    : TIWServer(std::move(request), block) {}

TIWServerSession::~TIWServerSession() {
  // Every path releases the lock in releaseSession; this only guards against a path
  // that did not reach it, so a session is never left locked for ever.
  if (mSession && mLocked) mSession->Unlock();
  if (currentSession() == mSession.get()) setCurrentSession(nullptr);
}

std::string TIWServerSession::paramValue(std::string_view name) const {
  for (const std::string& p : mParams) {
    const auto eq = p.find('=');
    if (equalsIgnoreCase(std::string_view(p).substr(0, eq), name))
      return eq == std::string::npos ? std::string() : p.substr(eq + 1);
  }
  return {};
}

std::string TIWServerSession::GetStartParams(bool force) {
  const TIWServerControllerBase* c = IWServerController();
  if (!force && (c == nullptr || !c->ShowStartParams())) return {};
  if (mSession) return detail::formatStartParams(mSession->RunParams());
  return detail::formatStartParams(mParams);
}

void TIWServerSession::HandleException(const std::exception& error) {
  TIWServer::HandleException(error);
  const bool lostSession = dynamic_cast<const EInvalidAppID*>(&error) != nullptr ||
                           dynamic_cast<const EExpiredSession*>(&error) != nullptr;
  if (lostSession && useCookies()) {
    HttpCookie gone;
    gone.name = mCookieName;
    gone.path = mCookiePath;
    gone.expires = -1;
    mReply.addCookie(std::move(gone));
  }
}

void TIWServerSession::sendXml(const std::string& xml) {
  mReply.mContentType = "text/xml; charset=UTF-8";
  mReply.SendRenderStream(std::string(kXmlHead) + xml);
}

void TIWServerSession::GetSessionID(const std::string& path) {
  mTrackID = -1;
  mSessionID.clear();
  mSessionIdFromParamOrPath = false;
  mSessionIdNotOwned = false;
  const TIWServerControllerBase* c = IWServerController();
  std::string value;
  if (path == "/$/call") {
    value = mRequest.mQuery;
  } else {
    if (useCookies()) value = mRequest.GetCookieValue(mCookieName);
    if (value.empty()) {
      value = paramValue("IW_SessionID_");
      mSessionIdFromParamOrPath = !value.empty();
    }
    if (value.empty() && c != nullptr && c->AllowMultipleSessionsPerUser()) {
      const auto marker = path.find("/$");
      if (marker != std::string::npos && marker > 0) {
        const std::string front = path.substr(0, marker);
        value = front.substr(front.find_last_of('/') + 1);
        mSessionIdFromParamOrPath = !value.empty();
      }
    }
    if (mSessionIdFromParamOrPath) {
      if (const auto t = detail::fromBase36(paramValue("IW_TrackID_")))
        mTrackID = static_cast<std::int64_t>(*t);
      // With cookies every browser of a session holds its cookie from the session's
      // first answer on: an ID only in the URL comes from a link, not from the browser
      // that started the session.
      mSessionIdNotOwned = useCookies();
    }
  }
  const auto sep = value.find('_');
  mSessionID = value.substr(0, sep);
  if (sep != std::string::npos) {
    if (const auto t = detail::fromBase36(value.substr(sep + 1)))
      mTrackID = static_cast<std::int64_t>(*t);
  }
}

void TIWServerSession::ExecuteSession(const std::string& path) {
  mAuthenticated = false;
  mRequestAuth = true;
  mContentHandler.reset();
  mRestart = false;

  GetSessionID(path);
  // Another site's page may make the browser send a request here with the visitor's
  // cookie. Only a plain link is served, and as for a visitor without a session (it may
  // start one); anything else is refused before it can reach, start or end a session.
  if (SentByAnotherSite()) {
    if (!AnotherSiteMayAsk(path)) throw ECrossSiteRequest(msg::kCrossSiteRequest);
    mSessionID.clear();
    mTrackID = -1;
    mSessionIdFromParamOrPath = false;
    mSessionIdNotOwned = false;
  }
  const bool restoresPages =
      IWServerController() != nullptr && IWServerController()->OnRestoreSession;
  if (mSessionID.empty()) {
    // A page whose cookie is gone (a server of another port answers in its place, as
    // behind a proxy whose instance died) is a lost page too.
    if (endsWithIgnoreCase(path, "/$/callback") && restoresPages) {
      mLost = LostSession::Unknown;
      SendLostCallBackAnswer();
      return;
    }
    if (endsWithIgnoreCase(path, "/$/callback"))
      throw EIWServerError(msg::kSessionTerminated);
    if (endsWithIgnoreCase(path, "/$/StartCheck") && useCookies())
      throw EIWServerError(msg::kCookiesDisabled);
  }

  // A link with inputs ("/?Q=45&solve=1") opened in a browser that has a session of
  // this server: the session's page would show its own inputs and the link's would be
  // lost. The link starts a new session like the explicit start (a page of the old
  // session still open gets its inputs back with its next submit).
  if (path == "/" && !mSessionID.empty() && mRequest.mHttpMethod == THttpMethod::hmGet &&
      IsLinkWithInputs()) {
    ExecuteExplicitStart();
    return;
  }
  if (equalsIgnoreCase(path, "/$/Start") || equalsIgnoreCase(path, "/$/Start/")) {
    ExecuteExplicitStart();
    return;
  }

  const TIWServerControllerBase* c = IWServerController();
  mUrlPath = path;
  if (c != nullptr && !c->URLBase().empty() && startsWithIgnoreCase(mUrlPath, c->URLBase()))
    mUrlPath.erase(0, c->URLBase().size() - 1);
  if (!mSessionID.empty()) {
    const auto at = mUrlPath.find(mSessionID);
    if (at != std::string::npos) mUrlPath.erase(0, at + mSessionID.size());
    if (mUrlPath.empty()) mUrlPath = "/";
    if (c != nullptr && c->AllowMultipleSessionsPerUser()) {
      mBaseURL += mSessionID + "/";
      mCookiePath += mSessionID + "/";
    }
  }

  if (endsWithIgnoreCase(mUrlPath, "/$/QueryStatus")) {
    const int status = mSessionID.empty() ? -1 : TIWSessions::Instance().QueryStatus(mSessionID);
    sendXml("<status>" + std::to_string(status) + "</status>");
    return;
  }
  if (endsWithIgnoreCase(mUrlPath, "/$/KeepAlive")) {
    if (!mSessionID.empty()) TIWSessions::Instance().MarkAccess(mSessionID);
    sendXml("<response>OK</response>");
    return;
  }
  // The page's view of its solve, asked while the solving request holds the session.
  if (endsWithIgnoreCase(mUrlPath, "/$/SolverProgress")) {
    ExecuteSolverProgress(false);
    return;
  }
  if (endsWithIgnoreCase(mUrlPath, "/$/SolverCancel")) {
    ExecuteSolverProgress(mRequest.mHttpMethod == THttpMethod::hmPost);
    return;
  }

  mContentHandler = THandlers::Instance().FindMatch(mUrlPath);
  if (mSessionID.empty() && !mContentHandler && TIWMimeTypes::Instance().IsStaticFile(mUrlPath)) {
    SendNotFound();
    return;
  }

  bool isNew = false;
  GetSession(isNew);
  if (!mSession && mLost != LostSession::None) {
    SendLostCallBackAnswer();
    return;
  }
  try {
    runSessionRequest(isNew);
  } catch (...) {
    releaseSession();
    throw;
  }
  releaseSession();
}

// Answers "<solver state=\"none\"/>", or the state of the visitor's solve with the
// text its lock layer shows: <solver state="waiting" ahead="2">Waiting for the solver
// (2 ahead)</solver>, <solver state="running" seconds="12">Solving... 12 s</solver>.
// Only the visitor whose solve it is may see or cancel it: the session cookie and the
// page's own session ID ("IW_SessionID_") must name the same session, and the request
// must come from the address that started it (when the server checks that); anyone
// else learns nothing ("none"), not even whether the session exists. Takes no session
// lock and waits for nothing.
void TIWServerSession::ExecuteSolverProgress(bool cancel) {
  const TIWServerControllerBase* c = IWServerController();
  bool own = c != nullptr && !mSessionID.empty() && paramValue("IW_SessionID_") == mSessionID &&
             !(useCookies() && mSessionIdFromParamOrPath);
  if (own && c->SecurityOptions().CheckSameIP())
    own = TIWSessions::Instance().IPOf(mSessionID) == mClientIP;
  SolverQueue::Progress progress;
  if (own) {
    if (cancel) c->solverQueue().cancel(mSessionID);
    progress = c->solverQueue().progressOf(mSessionID);
  }
  switch (progress.state) {
    case SolverQueue::Progress::State::Waiting:
      sendXml("<solver state=\"waiting\" ahead=\"" + std::to_string(progress.ahead) + "\">" +
              escapeHtmlText(msg::solverWaiting(progress.ahead)) + "</solver>");
      return;
    case SolverQueue::Progress::State::Running: {
      const long long seconds =
          std::chrono::duration_cast<std::chrono::seconds>(progress.running).count();
      sendXml("<solver state=\"running\" seconds=\"" + std::to_string(seconds) + "\">" +
              escapeHtmlText(msg::solverRunning(seconds)) + "</solver>");
      return;
    }
    case SolverQueue::Progress::State::None:
      break;
  }
  sendXml("<solver state=\"none\"/>");
}

void TIWServerSession::GetSession(bool& isNew) {
  isNew = false;
  TIWServerControllerBase* c = IWServerController();
  TIWSessions& registry = TIWSessions::Instance();
  std::vector<std::string> inheritedParams;
  if (!mSessionID.empty()) {
    bool expired = false;
    TIWSessions::ExpiredInfo info;
    const std::chrono::milliseconds wait =
        c != nullptr ? c->Operator().sessionWait() : std::chrono::milliseconds(0);
    if (!mSessionIdNotOwned)
      mSession = registry.LookupAndLock(mSessionID, expired, static_cast<int>(wait.count()), &info);
    if (info.busy) {
      // Another request of this session kept it for the whole wait (a solver that
      // hangs): this request gives up and leaves the session to that one.
      LogRuntimeFailure("session busy", std::string(msg::kLogSessionBusy) +
                                            std::to_string(wait.count() / 1000) + " s");
      throw EServerBusy(msg::kSessionBusy);
    }
    if (mSession) {
      mLocked = true;
      setCurrentSession(mSession.get());
      std::string_view failure;
      if (c != nullptr && c->SecurityOptions().CheckSameIP() && mClientIP != mSession->IP())
        failure = msg::kDifferentIP;
      else if (c != nullptr && c->AuthActive() && mUsername != mSession->AuthUser())
        failure = msg::kDifferentUser;
      else if (c != nullptr && c->SecurityOptions().CheckSameUA() &&
               mRequest.mUserAgent != mSession->Browser().UserAgent())
        failure = msg::kDifferentUA;
      if (!failure.empty()) {
        // The session is ended: whoever sent this request holds its cookie.
        registry.RemoveHeld(mSession);
        setCurrentSession(nullptr);
        mSession->Unlock();
        mLocked = false;
        mSession.reset();
        throw ESecurityError(failure);
      }
      if (mSession->GetSessionTimeOut() == 1 && c != nullptr)
        mSession->SetSessionTimeOut(c->SessionTimeout());
      mTrackID = mSession->TrackID();
      mSession->Initialize(mRequest, mReply);
      return;
    }
    const bool mayStart = (mContentHandler && mContentHandler->mCanStartSession) ||
                          (c != nullptr && c->RestartExpiredSession());
    // A page whose session is gone keeps what the visitor entered: its submit starts a
    // new session of its own (never the one the request named), and its background
    // requests ask it to submit.
    if (!mayStart && c != nullptr && c->OnRestoreSession) {
      if (IsPageCallBack()) {
        mLost = expired ? LostSession::Expired : LostSession::Unknown;
        return;
      }
      if (IsPageSubmit()) {
        mLost = expired ? LostSession::Expired : LostSession::Unknown;
        createSession();
        isNew = true;
        return;
      }
    }
    if (!mayStart) {
      if (expired)
        throw EExpiredSession(msg::kSessionExpired, mSessionID, info.timeoutMinutes,
                              detail::formatStartParams(info.runParams));
      throw EInvalidAppID(msg::kSessionIdInvalid, mSessionID);
    }
    if (c != nullptr && c->RestartExpiredSession()) {
      mRestart = true;
      if (expired) inheritedParams = registry.GetExpiredRunParams(mSessionID, true);
    }
  } else if (c != nullptr && c->OnRestoreSession && IsPageSubmit()) {
    mLost = LostSession::Unknown;
  }
  createSession();
  isNew = true;
  if (mRestart) {
    if (!inheritedParams.empty()) mSession->SetRunParams(std::move(inheritedParams));
    if (c != nullptr) {
      try {
        c->DoSessionRestarted(*mSession);
      } catch (...) {
        mSession->Unlock();
        mLocked = false;
        throw;
      }
    }
  }
}

void TIWServerSession::createSession() {
  TIWServerControllerBase* c = IWServerController();
  // One client address opens only so many sessions in a while (the client the transport
  // vouches for: the peer, or the forwarded client of a trusted proxy).
  const int perAddress = c != nullptr ? c->Operator().sessionStartsPerAddress() : 0;
  if (c != nullptr &&
      !c->SessionStarts().admit(mClientIP, perAddress,
                                std::chrono::seconds(c->Operator().newSessionsWindow))) {
    LogRuntimeFailure("new sessions per address",
                      std::string(msg::kLogTooManyNewSessions) + logField(mClientIP) +
                          " refused at NewSessionsPerAddress=" + std::to_string(perAddress));
    throw EServerBusy(msg::kTooManySessions);
  }
  try {
    mSession = TIWApplication::Create(TIWSessions::Instance(),
                                      TBrowser::CreateBrowser(mRequest.mUserAgent), mRequest,
                                      mReply, mRequest.mScriptName, mPassword, mUsername, mClientIP);
  } catch (const EServerBusy&) {
    if (c != nullptr) c->SessionStarts().refund(mClientIP, perAddress);
    LogRuntimeFailure("too many sessions",
                      std::string(msg::kLogTooManySessions) +
                          (c != nullptr ? std::to_string(c->Operator().maxSessions) : std::string()));
    throw;
  } catch (...) {
    if (c != nullptr) c->SessionStarts().refund(mClientIP, perAddress);
    throw;
  }
  mLocked = true;
  if (c != nullptr) c->Metrics().sessionsCreated.add();
  try {
    // A browser that never comes back is purged after one minute; its first
    // follow-up request gives it the controller's time-out.
    mSession->SetSessionTimeOut(1);
    setCurrentSession(mSession.get());
    if (c != nullptr) c->DoNewSession(*mSession);
  } catch (...) {
    mSession->Unlock();
    mLocked = false;
    throw;
  }
  mTrackID = mSession->TrackID();
  mIsRootStart = mUrlPath == "/";
}

void TIWServerSession::ExecuteExplicitStart() {
  if (!mSessionID.empty()) {
    if (useCookies()) {
      HttpCookie gone;
      gone.name = mCookieName;
      gone.path = mCookiePath;
      gone.expires = -1;
      mReply.addCookie(std::move(gone));
    }
    TIWSessions::Instance().Terminate(mSessionID);
  }
  SendSessionStart(mBaseURL + GetStartParams(false));
}

bool TIWServerSession::IsLinkWithInputs() const {
  // The start sequence's own requests carry the framework's parameters; a link does not.
  for (const std::string& p : mParams)
    if (startsWithIgnoreCase(p, "IW_")) return false;
  return !detail::formatStartParams(mParams).empty();
}

bool TIWServerSession::IsPageSubmit() const {
  return mRequest.mHttpMethod == THttpMethod::hmPost && mUrlPath == "/$/" &&
         !paramValue("IW_FormName").empty();
}

bool TIWServerSession::IsPageCallBack() const { return equalsIgnoreCase(mUrlPath, "/$/callback"); }

void TIWServerSession::ExecuteRestore() {
  TIWServerControllerBase* c = IWServerController();
  // The posted fields are the lost page's values, not start parameters of this session.
  mSession->SetRunParams({});
  // A visitor who is at the page: the session gets the full time-out at once, not the
  // minute of a start sequence that may never be followed.
  if (c != nullptr) mSession->SetSessionTimeOut(c->SessionTimeout());
  CreateMainForm();
  const bool expired = mLost == LostSession::Expired;
  mSession->ProcessFormWith(mReply, mParams,
                            [&](TIWAppForm& page, const std::vector<std::string>& params) {
                              if (c != nullptr)
                                c->DoRestoreSession(*mSession, page, params, expired);
                            });
}

void TIWServerSession::SendLostCallBackAnswer() {
  // No session is made here: the full submit that this asks for makes one and carries
  // every value of the page, where a background request carries only the changed ones.
  TIWCallBackResponse answer;
  // A click that waited for this request (leaving an edit box for Solve raises the box's
  // change request first), or the submit that went in the background, is the submit;
  // otherwise one without an action; a submit for a control locks the page until the
  // new one has loaded, as any full submit does. Requests still queued go with the page.
  answer.AddJavaScriptToExecuteAsCDATA(
      "GSubmitting=false;var p=IW.pendingSubmit||IW.backgroundSubmit;IW.pendingSubmit=null;"
      "IW.backgroundSubmit=null;eventQueue=[];if(p&&GActivateLock)ActivateLock();"
      "SubmitClick(p?p.objname:\"\",p?p.param:\"\",false);");
  mReply.mContentType = "text/xml; charset=UTF-8";
  mReply.SendRenderStream(answer.StreamResponse());
}

void TIWServerSession::runSessionRequest(bool isNew) {
  if (isNew && mLost != LostSession::None) {
    ExecuteRestore();
    return;
  }
  if (isNew) {
    SendSessionStart(mSession->SessionInternalUrlBase() + "StartCheck" + GetStartParams(false));
    return;
  }
  const std::string& p = mUrlPath;
  if (equalsIgnoreCase(p, "/$/Stop") || equalsIgnoreCase(p, "/$/Stop/")) {
    const std::string url = paramValue("url");
    if (url.empty()) {
      mSession->Terminate(std::string());
    } else {
      // Only a path on this server: a link to "/$/Stop?url=..." must not send the
      // visitor to any host its author chose. Anything else goes to the start page.
      const bool localPath = url.size() >= 1 && url[0] == '/' &&
                             (url.size() == 1 || (url[1] != '/' && url[1] != '\\')) &&
                             std::none_of(url.begin(), url.end(), [](char ch) {
                               return static_cast<unsigned char>(ch) < 0x20 || ch == '\\' ||
                                      ch == '\x7F';
                             });
      mSession->TerminateAndRedirect(localPath ? url : mBaseURL);
    }
  } else if (equalsIgnoreCase(p, "/$/StartCheck")) {
    ExecuteStartCheck();
    return;
  } else if (equalsIgnoreCase(p, "/$/callback")) {
    // Executes the page and answers with the callback response document.
    mSession->ProcessCallBack(mReply, mParams);
  } else if (p == "/$/" || startsWithIgnoreCase(p, "/$/call")) {
    ExecuteForm();
  } else if (equalsIgnoreCase(p, "/$/resize")) {
    ExecuteResize();
  } else if (startsWithIgnoreCase(p, "/$/upload")) {
    ExecuteUpload();
  } else if (p.starts_with("/$/")) {
    ExecuteContent(p.substr(3));
  } else {
    ExecuteContent(p);
  }
  if (mSession->Terminated() && mSession->HasRenderOverride()) mSession->SendRenderOverride(mReply);
}

void TIWServerSession::CreateMainForm() {
  TIWServerControllerBase* c = IWServerController();
  std::unique_ptr<TIWAppForm> form;
  if (c != nullptr) c->DoGetMainForm(*mSession, form);
  if (!form) {
    const MainFormClass factory = GetMainFormClass();
    if (!factory) throw EIWServerError(msg::kMainFormNotDefined);
    form = factory(*mSession);
    if (!form) throw EIWServerError(msg::kMainFormNotDefined);
  }
  TIWAppForm& page = mSession->AddAndCreateForm(std::move(form));
  mSession->SetActiveForm(page);
}

void TIWServerSession::ExecuteForm() {
  if (mSession->GetActiveForm() == nullptr) {
    CreateMainForm();
  } else {
    CheckActiveFormSync();
  }
  if (!(mSession->Terminated() && mSession->HasRenderOverride()))
    mSession->ProcessForm(mReply, mParams);
}

void TIWServerSession::CheckActiveFormSync() {
  TIWServerControllerBase* c = IWServerController();
  TIWAppForm* active = mSession->GetActiveForm();
  if (c == nullptr || !c->OnBackButton || active == nullptr) return;
  const std::string formName = paramValue("IW_FormName");
  const auto submitted = detail::fromBase36(paramValue("IW_TrackID_"));
  const bool trackDiffers = submitted && *submitted != mSession->TrackID();
  const bool nameDiffers = !formName.empty() && !equalsIgnoreCase(formName, active->Name());
  if (!trackDiffers && !nameDiffers) return;
  BackButtonResyncInfo info;
  info.formName = formName;
  info.submittedTrackID = submitted.value_or(0);
  info.currentTrackID = mSession->TrackID();
  c->DoBackButton(info);
  // Unless the handler re-rendered otherwise, the submit runs against the active page.
}

// The start page names its target in its body ("data-iw-start", and with cookies off
// the session's IDs in "data-iw-session"), so that its script can follow the start
// sequence by itself: an answer that is an address is gone to; an answer that is
// another start page (the explicit start answers "/" with one) is followed to its own
// target; any other answer (the start check page, an error page) becomes the document.
// A page written into the document never gets a load event, so a start page must not
// be written. The number of start pages followed is bounded.
void TIWServerSession::SendSessionStart(const std::string& url) {
  std::string session;
  if (!useCookies() && mSession) {
    session = "&IW_SessionID_=" + mSession->AppID() +
              "&IW_TrackID_=" + detail::toBase36(mSession->TrackID());
  }
  const std::string page =
      "<!DOCTYPE HTML>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title></title>\r\n"
      "<script type=\"text/javascript\">\r\n" +
      std::string(kMeasureScript) +
      "function IWStart(){\r\n"
      "var b=document.body,u=b.getAttribute(\"data-iw-start\"),e=b.getAttribute(\"data-iw-session\")||\"\";\r\n"
      "for(var n=0;;n++){\r\n"
      "var x=new XMLHttpRequest();\r\n"
      "x.open(\"GET\",u+(u.indexOf(\"?\")<0?\"?\":\"&\")+\"IW_AjaxID=\"+new Date().getTime()+"
      "\"&IW_width=\"+IWWindowWidth()+\"&IW_height=\"+IWWindowHeight()+e,false);\r\n"
      "x.send(null);\r\n"
      "var t=x.responseText;\r\n"
      "if(x.status==200&&t.charAt(0)!=\"<\"){window.location.replace(t);return;}\r\n"
      "var d=x.status==200&&n<8?new DOMParser().parseFromString(t,\"text/html\").body:null;\r\n"
      "if(!d||!d.hasAttribute(\"data-iw-start\")){document.open();document.write(t);document.close();return;}\r\n"
      "u=d.getAttribute(\"data-iw-start\");e=d.getAttribute(\"data-iw-session\")||\"\";\r\n"
      "}\r\n"
      "}\r\n"
      "</script>\r\n</head>\r\n<body onload=\"IWStart()\" data-iw-start=\"" +
      escapeHtmlAttribute(url) + "\"" +
      (session.empty() ? std::string() : " data-iw-session=\"" + escapeHtmlAttribute(session) + "\"") +
      "></body>\r\n</html>\r\n";
  mReply.mContentType = "text/html; charset=UTF-8";
  mReply.SendRenderStream(page);
}

void TIWServerSession::ExecuteStartCheck() {
  const int width = toInt(paramValue("IW_width"), -1);
  const int height = toInt(paramValue("IW_height"), -1);
  if (width >= 0 && height >= 0) mSession->SetFormSize(width, height);
  const std::string action = mBaseURL + GetStartParams(false);
  const std::string page =
      "<!DOCTYPE HTML>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title></title>\r\n"
      "</head>\r\n<body>\r\n"
      "<form name=\"IWStartForm\" method=\"post\" action=\"" + escapeHtmlAttribute(action) + "\">\r\n"
      "<input type=\"hidden\" name=\"IW_width\" value=\"" + std::to_string(std::max(width, 0)) + "\">\r\n"
      "<input type=\"hidden\" name=\"IW_height\" value=\"" + std::to_string(std::max(height, 0)) + "\">\r\n"
      "<input type=\"hidden\" name=\"IW_SessionID_\" value=\"" + escapeHtmlAttribute(mSession->AppID()) + "\">\r\n"
      "<input type=\"hidden\" name=\"IW_TrackID_\" value=\"" + detail::toBase36(mSession->TrackID()) + "\">\r\n"
      "</form>\r\n"
      "<script type=\"text/javascript\">\r\n" +
      std::string(kMeasureScript) +
      "var f=document.forms[\"IWStartForm\"];\r\n"
      "f.elements[\"IW_width\"].value=IWWindowWidth();\r\n"
      "f.elements[\"IW_height\"].value=IWWindowHeight();\r\n"
      "f.submit();\r\n"
      "</script>\r\n</body>\r\n</html>\r\n";
  mReply.mContentType = "text/html; charset=UTF-8";
  mReply.SendRenderStream(page);
}

void TIWServerSession::ExecuteResize() {
  TIWAppForm* form = mSession->GetActiveForm();
  const int width = toInt(paramValue("IW_width"), form != nullptr ? form->Width() : -1);
  const int height = toInt(paramValue("IW_height"), form != nullptr ? form->Height() : -1);
  if (form != nullptr) {
    form->setWidth(width);
    form->setHeight(height);
  }
  mSession->SetFormSize(width, height);
  const std::string script =
      mSession->TrackID() > 1 ? "<script type=\"text/javascript\">IWTop().GSubmitting=false;</script>"
                              : "";
  mReply.mContentType = "text/html; charset=UTF-8";
  mReply.SendRenderStream("<html><head>" + script + "</head><body></body></html>");
}

void TIWServerSession::ExecuteUpload() {
  std::string answer;
  try {
    TIWAppForm* form = mSession->GetActiveForm();
    if (auto* page = dynamic_cast<SessionForm*>(form)) page->ExecuteForm(*mSession, mParams);
    answer = "{\"success\":true}";
  } catch (const std::exception& e) {
    LogRuntimeFailure("upload", std::string("Error: an upload failed: ") + e.what());
    answer = "{\"error\":\"" + escapeJsonString(e.what()) + "\"}";
  }
  mReply.mContentType = "application/json; charset=UTF-8";
  mReply.SendRenderStream(answer);
}

void TIWServerSession::ExecuteContent(const std::string& path) {
  const TIWServerControllerBase* c = IWServerController();
  const std::string contentPath = c != nullptr ? c->ContentPath() : std::string();
  std::string p = path;
  if (p.empty() || p.back() == '/') p += "index.iwp";
  std::string file = TURL::UrlPathToFilePath(contentPath, p);
  const std::string relative = p.starts_with('/') ? p : "/" + p;
  if (auto handler = THandlers::Instance().FindMatch(relative)) {
    if (handler->DoExecute(mRequest, mReply, file, mSession.get(), mParams)) return;
  }
  if (file.ends_with("/index.iwp")) file.replace(file.size() - 4, 4, "html");
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) {
    DoSendFile(file, true, TIWMimeTypes::Instance().GetAsString(detail::extractFileExt(file)),
               SendKind::Static);
    return;
  }
  if (path == "/" || (!mSessionID.empty() && path == "/" + mSessionID + "/")) {
    mReply.mContentType = "text/html; charset=UTF-8";
    mReply.SendRenderStream(HtmlRedirect(mBaseURL + "$/" + GetStartParams(false), true));
    return;
  }
  SendNotFound();
}

void TIWServerSession::SetSessionCookie() {
  if (!useCookies() || !mSession) return;
  if (mReply.mCode == 404 || mReply.mCode == 302) return;
  const TIWServerControllerBase* c = IWServerController();
  HttpCookie cookie;
  cookie.name = mCookieName;
  cookie.path = mCookiePath;
  mSession->SetCookiePath(mCookiePath);
  if (mSession->Terminated() || mSession->RemoveCookie()) {
    cookie.expires = -1;
  } else {
    cookie.value = mSession->AppID() + "_" + detail::toBase36(mSession->TrackID());
    // The page's scripts never read the cookie; over TLS it never travels in the clear.
    // Strict: no request another site starts carries it, not even a followed link. The
    // server serves such a link as for a new visitor anyway (SentByAnotherSite), so
    // nothing is lost, and a browser without fetch metadata whose Referer is withheld
    // cannot be led into the session by another site either.
    cookie.httpOnly = true;
    cookie.sameSite = "Strict";
    cookie.secure = equalsIgnoreCase(mRequest.mHttpsHeader, "on");
    if (c != nullptr) {
      cookie.secure = cookie.secure || c->CookieOptions().Secure();
      if (!c->CookieOptions().SessionCookies())
        cookie.expires = nowLocalDateTime() + mSession->GetSessionTimeOut() / 1440.0 + 1;
    }
  }
  mReply.addCookie(std::move(cookie));
}

void TIWServerSession::releaseSession() {
  if (!mSession) return;
  SetSessionCookie();
  if (mSession->Terminated()) {
    // Out of the registry first, so that a request of the same session waiting for
    // the lock finds no session instead of a terminated one.
    TIWSessions::Instance().RemoveHeld(mSession);
    mSession->Unlock();
    mLocked = false;
    setCurrentSession(nullptr);
    mSession.reset();  // the last reference: the session is destroyed here
  } else {
    mSession->MarkAccess();
    mSession->Unlock();
    mLocked = false;
  }
}

}  // namespace orv
