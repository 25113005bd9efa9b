/*
 * Builds the error page and its companion texts. RenderHTML picks the kind with KindOf, chooses
 * the message and whether the detail report is shown, loads the template and fills its
 * placeholders. DetailReport, WithoutPaths and LogLine give the report, the message with server
 * paths hidden, and the log line. Details are shown under the security option for a failed check,
 * under showErrorDetails for other errors, and never for the two session errors.
 */
#include "framework/server/TIWExceptionRenderer.h"

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "framework/render/TIWColor.h"
#include "framework/server/Messages.h"
#include "framework/server/ServerErrors.h"
#include "framework/server/ServerText.h"
#include "framework/server/TIWApplication.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWServerInternalFiles.h"
#include "framework/server/TIWSessions.h"
#include "framework/server/TURL.h"
#include "platform/RateLimitedLog.h"
#include "transport/HttpDate.h"
#include "transport/THttpRequest.h"

namespace orv {
namespace {

// Demangled through the C++ ABI. When demangling fails the raw typeid name is returned, and the
// unique_ptr frees the allocated buffer with std::free.
std::string className(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

// Reads the whole file as bytes; the caller has already checked that it is a regular file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// For 1 minute, "%d" becomes "1" and "%s" becomes empty; for 20 minutes they become "20" and "s".
std::string timeoutText(int minutes) {
  std::string text(msg::kSessionTimeoutFmt);
  text = detail::replaceAll(text, "%d", std::to_string(minutes));
  return detail::replaceAll(text, "%s", minutes == 1 ? "" : "s");
}

bool detailsForVisitors() {
  const TIWServerControllerBase* c = IWServerController();
  return c != nullptr && c->Operator().showErrorDetails;
}

std::string colour(std::uint32_t rrggbb) { return ColorToRGBString(detail::rgbToColor(rrggbb)); }

}  // namespace

// The checks run in this order and the first match wins; any other exception is "ERROR".
std::string TIWExceptionRenderer::KindOf(const std::exception& error) {
  if (dynamic_cast<const ESecurityError*>(&error)) return "SECURITYCHECK";
  if (dynamic_cast<const EExpiredSession*>(&error)) return "SESSIONTIMEOUT";
  if (dynamic_cast<const EInvalidAppID*>(&error)) return "SESSIONINVALID";
  return "ERROR";
}

std::string TIWExceptionRenderer::DetailReport(const std::exception& error,
                                               const THttpRequest& request,
                                               const TIWApplication* session) {
  const std::string rule(120, '-');
  const std::string crlf = "\r\n";
  std::string r;
  r += rule + crlf;
  r += "Exception class: " + className(error) + crlf;
  r += "Exception message: " + std::string(error.what()) + crlf;
  r += "Exception time: " + httpDate(nowLocalDateTime()) + crlf;
  // Application and session details only when the operator asks for them: the Host
  // header is the client's to choose and proves nothing about where it sits.
  if (detailsForVisitors()) {
    r += rule + crlf;
    if (const TIWServerControllerBase* c = IWServerController()) {
      r += "Application name: " + c->AppName() + crlf;
      r += "Application version: " + c->Version() + crlf;
      r += "Application started: " + httpDate(c->StartDateTime()) + crlf;
      r += "Active sessions: " + std::to_string(TIWSessions::Instance().GetCount()) + crlf;
    }
    if (session != nullptr) {
      r += "Session ID: " + session->AppID() + crlf;
      r += "Session IP: " + session->IP() + crlf;
      r += "Session created: " + httpDate(session->CreationTime()) + crlf;
      r += "Session last access: " + httpDate(session->GetLastAccess()) + crlf;
      r += "Session timeout: " + std::to_string(session->GetSessionTimeOut()) + " minutes" + crlf;
    }
  }
  r += rule + crlf;
  r += "Request method: " + std::string(httpMethodText(request.mHttpMethod)) + crlf;
  r += "Request path: " + request.mPathInfo + crlf;
  r += "User agent: " + request.mUserAgent + crlf;
  r += "Client IP: " + request.mRemoteAddr + crlf;
  r += rule + crlf;
  r += "Stack trace: not recorded" + crlf;
  return r;
}

std::string TIWExceptionRenderer::RenderHTML(const std::exception& error,
                                             const THttpRequest* request,
                                             const TIWApplication* session) {
  const TIWServerControllerBase* c = IWServerController();
  // The bare message still goes out as an HTML page: escaped, and without paths.
  if (c == nullptr || request == nullptr) return escapeHtmlText(WithoutPaths(error.what()));
  try {
    const std::string kind = KindOf(error);
    std::string specific;
    std::string content = error.what();
    bool details = false;
    std::string appID;
    std::string runParams;
    // A failed security check keeps its message only with the security option, and other errors
    // lose their paths unless details are on. A timeout or an unknown session keeps its message
    // unchanged.
    if (kind == "SECURITYCHECK") {
      specific = msg::kSecurityCheckFailed;
      details = c->SecurityOptions().ShowSecurityErrorDetails();
      if (!details) content = msg::kErrorDetailsDisabled;
    } else if (const auto* expired = dynamic_cast<const EExpiredSession*>(&error)) {
      specific = timeoutText(expired->timeoutMinutes());
      appID = expired->appID();
      runParams = expired->runParams();
    } else if (const auto* invalid = dynamic_cast<const EInvalidAppID*>(&error)) {
      specific = msg::kSessionIdInvalid;
      appID = invalid->appID();
    } else {
      specific = msg::kRestartPossible;
      details = detailsForVisitors();
      if (!details) content = WithoutPaths(content);
    }
    // The expired-session error's own start parameters win over the session's.
    if (runParams.empty() && session != nullptr) runParams = detail::formatStartParams(session->RunParams());
    if (!runParams.empty()) runParams = "/" + runParams;

    std::string page;
    // For "SESSIONTIMEOUT" the file is TemplateDir + "IWSESSIONTIMEOUT.html". When TemplateDir is
    // empty or that path is not a regular file (ec absorbs filesystem errors), the embedded
    // "IW_GFX_SESSIONTIMEOUT" is used instead.
    const std::string templateFile = c->TemplateDir() + "IW" + kind + ".html";
    std::error_code ec;
    if (!c->TemplateDir().empty() && std::filesystem::is_regular_file(templateFile, ec))
      page = readFile(templateFile);
    else
      page = TIWServerInternalFiles::Instance().ResourceAsString("IW_GFX_" + kind);

    // URLBase "/app/" with script name "/run" gives "/app/run/", and with both empty the result is
    // "/". Dropping URLBase's trailing slash first avoids a doubled slash.
    std::string address = c->URLBase();
    if (!address.empty() && address.back() == '/') address.pop_back();
    address += request->mScriptName;
    if (address.empty() || address.back() != '/') address += '/';

    // Every text value is HTML-escaped before insertion. The colours are fixed RGB values, and
    // both detail fields stay empty when details are off.
    const std::pair<std::string_view, std::string> fields[] = {
        {"{%APPID%}", escapeHtmlText(appID)},
        {"{%RUNPARAMS%}", escapeHtmlText(runParams)},
        {"{%CONTENT%}", escapeHtmlText(content)},
        {"{%APPADDRESS%}", escapeHtmlText(address)},
        {"{%APPNAME%}", escapeHtmlText(c->AppName())},
        {"{%EXCEPTIONSPECIFIC%}", escapeHtmlText(specific)},
        {"{%FROMCOLOR%}", colour(0x224B09)},
        {"{%TOCOLOR%}", colour(0xA9DB80)},
        {"{%HEADERTEXTCOLOR%}", colour(0xFFFFFF)},
        {"{%BODYBACKCOLOR%}", colour(0xF9F9F9)},
        {"{%BODYTEXTCOLOR%}", colour(0x000000)},
        {"{%ERRORDETAILS_TITLE%}", details ? std::string(msg::kErrorDetailsTitle) : std::string()},
        {"{%ERRORDETAILS_CONTENT%}",
         details ? escapeHtmlText(DetailReport(error, *request, session)) : std::string()},
    };
    for (const auto& [name, value] : fields) page = detail::replaceAll(page, name, value);
    // The line ends are removed after substitution, so the report's CR LF pairs and any line end
    // in the message are removed too.
    page = detail::replaceAll(page, "\r", "");
    page = detail::replaceAll(page, "\n", "");
    return page;
  } catch (const std::exception&) {
    return escapeHtmlText(WithoutPaths(error.what()));
  }
}

std::string TIWExceptionRenderer::WithoutPaths(const std::string& message) {
  // A word (between blanks and quotes) that starts like an absolute path ("/srv/...",
  // "\\share", "C:\\...") names a file or folder of the server: it is replaced as a
  // whole. Other words with a "/" (a user agent's "curl/7.88", a date) stay.
  auto isPath = [](std::string_view w) {
    if (w.empty()) return false;
    if (w.front() == '/' || w.front() == '\\') return true;
    // w[0] | 0x20 folds an ASCII capital to lower case, so "C:\" and "c:/" both count as drive
    // paths.
    return w.size() >= 3 && ((w[0] | 0x20) >= 'a' && (w[0] | 0x20) <= 'z') && w[1] == ':' &&
           (w[2] == '/' || w[2] == '\\');
  };
  std::string out;
  std::size_t i = 0;
  while (i < message.size()) {
    // Only a blank, a tab and the two quotes end a word, so a path after another character, as in
    // "(/srv/x)", stays as it is.
    const std::size_t end = message.find_first_of(" \t\"'", i);
    // Each separator is copied unchanged, and two separators in a row give an empty word that
    // stays empty. Example: "open '/srv/a.db' failed" becomes "open '" + kPathHidden + "' failed".
    const std::size_t stop = end == std::string::npos ? message.size() : end;
    const std::string_view word(message.data() + i, stop - i);
    out += isPath(word) ? std::string(msg::kPathHidden) : std::string(word);
    if (end == std::string::npos) break;
    out += message[end];
    i = end + 1;
  }
  return out;
}

std::string TIWExceptionRenderer::LogLine(const std::exception& error, const THttpRequest& request,
                                          const TIWApplication* session) {
  // The message may quote what the visitor sent (a user agent, a path): every field
  // is cut to a bound, so that no request adds more than about a kilobyte to the log.
  std::string line = "Error page " + KindOf(error) + ": " + logField(error.what()) + " (path " +
                     logField(request.mPathInfo) + ", client " + logField(request.mRemoteAddr);
  // The session part is added only when there is a session; the closing parenthesis ends the line
  // either way.
  if (session != nullptr) line += ", session " + logField(session->AppID());
  line += ")";
  return line;
}

}  // namespace orv
