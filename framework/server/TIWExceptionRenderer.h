#pragma once
// TIWExceptionRenderer: turns an error that reached request dispatch into the
// framework's own error page. Four kinds: a failed security check ("SECURITYCHECK"),
// an expired session ("SESSIONTIMEOUT"), an unknown session ("SESSIONINVALID") and any
// other error ("ERROR"). The page comes from the template "IW" + kind + ".html" in the
// controller's TemplateDir when there is one, else from the embedded template
// "IW_GFX_" + kind; its placeholders are filled in and every CR and LF is removed.
//
// Stateless; any request thread may call it. The session passed in (if any) is the
// one of the failed request, held by that thread.
#include <exception>
#include <string>

namespace orv {

class THttpRequest;
class TIWApplication;

class TIWExceptionRenderer {
 public:
  // The error page for the error. session: the request's session, or nullptr. If
  // rendering fails, or there is no controller or request, the page is the bare
  // message of the error.
  static std::string RenderHTML(const std::exception& error, const THttpRequest* request,
                                const TIWApplication* session);

  // The page kind of an error ("SECURITYCHECK", "SESSIONTIMEOUT", "SESSIONINVALID",
  // "ERROR").
  static std::string KindOf(const std::exception& error);
  // The detail report: the error, then application and session information (only
  // when the operator setting "[ERRORS] ShowDetails" is on, whatever the request's Host
  // says), the request and the stack trace, each block after a line of 120 "-". Lines
  // end with CR LF. Visitors see it only with that setting; the log gets LogLine.
  //
  // A deliberate departure from showing the details to requests addressed to
  // "localhost": the Host header is chosen by the client.
  static std::string DetailReport(const std::exception& error, const THttpRequest& request,
                                  const TIWApplication* session);
  // The message as visitors see it without details: every word that starts like an
  // absolute server path ("/...", "\\...", "C:\\...") replaced by "[path]".
  static std::string WithoutPaths(const std::string& message);
  // One line for the log: kind, message, request path, client and session, each cut
  // to kLogFieldBytes (a visitor chooses the path and, through its user agent, the
  // message) and without line ends.
  static std::string LogLine(const std::exception& error, const THttpRequest& request,
                             const TIWApplication* session);
};

}  // namespace orv
