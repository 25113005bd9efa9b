#pragma once
// TIWServerSession: the request pipeline for requests that belong to a session. It
// finds the session ID (cookie, parameters or path), answers the session-less status
// queries, finds or creates the session, runs the start sequence (start page, start
// check page, form post, redirect) and the page requests (submits, callbacks, resize,
// uploads, content), sets the session cookie, and frees a terminated session at the
// end.
//
// It holds its session's lock from GetSession to the end of ExecuteSession and a
// shared reference to the session until it is destroyed, so the session cannot be
// freed under it. One per request, on the request's thread.
#include <memory>
#include <span>
#include <string>

#include "framework/server/TIWServer.h"

namespace orv {

class TIWApplication;
class TContentBase;

class TIWServerSession : public TIWServer {
 public:
  TIWServerSession(THttpRequest request, std::span<std::uint8_t> block);
  ~TIWServerSession() override;

 protected:
  void HandleException(const std::exception& error) override;
  void ExecuteSession(const std::string& path) override;
  std::string GetStartParams(bool force) override;

 private:
  // Whether another site's page made the browser send this request. The browser's fetch
  // metadata says so: "Sec-Fetch-Site" other than "same-origin" or "none" ("same-site"
  // included: another port or subdomain is another origin). Without it, an "Origin" (or
  // else "Referer") that names another host or port than "Host", for every method.
  bool SentByAnotherSite() const;
  // Whether such a request is one the server serves: a link followed in the top-level
  // window (GET or HEAD; "Sec-Fetch-Mode: navigate" and "Sec-Fetch-Dest: document" when
  // the browser sends them) to the start, or to a path without parameters, carrying no
  // action ("IW_Action"), stop, solver cancel, background or upload request. It is then
  // served as for a visitor without a session: it can start a session, never reach one.
  bool AnotherSiteMayAsk(const std::string& path) const;
  // Reads the session ID and track ID of the request (cookie, parameter or path).
  void GetSessionID(const std::string& path);
  // Finds and locks the session of mSessionID, or creates a new one (isNew).
  void GetSession(bool& isNew);
  void createSession();
  void runSessionRequest(bool isNew);
  void ExecuteForm();
  void CheckActiveFormSync();
  void ExecuteStartCheck();
  void ExecuteResize();
  void ExecuteUpload();
  void ExecuteSolverProgress(bool cancel);
  void ExecuteContent(const std::string& path);
  void SendSessionStart(const std::string& url);
  void SetSessionCookie();
  // "/$/Start": ends the session the request names, if any, and answers the start page
  // for a new one with the request's start parameters.
  void ExecuteExplicitStart();
  // Whether the request's parameters are a link's: start parameters, none of the
  // framework's own.
  bool IsLinkWithInputs() const;
  // Whether the request is a page submit (a post of the page's form to "/$/") or a
  // background request of a page, that a lost session's page may send.
  bool IsPageSubmit() const;
  bool IsPageCallBack() const;
  // The new session of a lost page submit: the main page, restored from the submitted
  // values by the controller's OnRestoreSession, then shown.
  void ExecuteRestore();
  // The answer to a background request of a lost page: the page submits itself in full,
  // so that every value it shows reaches the restore.
  void SendLostCallBackAnswer();
  // Creates the main page of a session that has none and makes it the active page.
  void CreateMainForm();
  // The end of every session request after GetSession: cookie, then unlock or free.
  void releaseSession();
  void sendXml(const std::string& xml);
  std::string paramValue(std::string_view name) const;

  std::shared_ptr<TIWApplication> mSession;  // shared with the registry
  bool mLocked = false;                      // this request holds mSession's lock
  std::string mSessionID;
  std::shared_ptr<TContentBase> mContentHandler;
  bool mAuthenticated = false;
  bool mRequestAuth = true;
  bool mRestart = false;
  bool mIsRootStart = false;
  bool mSessionIdFromParamOrPath = false;
  // The request names its session only in the URL while cookies are in use, and its
  // cookie names none: answered as for an unknown session (a link must not move a
  // browser into a session that some other browser started).
  bool mSessionIdNotOwned = false;
  // A page request whose session is gone: none, or why it is gone. A submit then runs in
  // a new session (ExecuteRestore); a background request gets SendLostCallBackAnswer.
  enum class LostSession { None, Expired, Unknown };
  LostSession mLost = LostSession::None;
};

}  // namespace orv
