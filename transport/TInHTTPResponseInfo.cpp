/*
 * Turns the response fields into a status line and header block and sends it with the body.
 * buildHeader refuses headers containing line breaks, fills in defaults (401 for a realm, content
 * type, Content-Length, Date), lays out the lines and sets HeaderHasBeenWritten, after which a
 * second call throws. WriteHeader sends that block; WriteContent sends it first when needed, then
 * the body. Text bodies pass through encodeContentText in CharSet both when their length is
 * counted and when written, so Content-Length matches the bytes sent.
 */
#include "transport/TInHTTPResponseInfo.h"

#include <cmath>

#include "platform/UrlCoding.h"
#include "transport/HttpDate.h"
#include "transport/HttpRequestHead.h"
#include "transport/InErrors.h"
#include "transport/Messages.h"
#include "transport/TInHTTPRequestInfo.h"
#include "transport/TInIOHandler.h"

namespace orv {

namespace {

// A CR or LF in a header would end the line early and let the text after it write
// header lines (a cookie, a redirect) of its own.
bool hasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Header lines in order; a name set twice keeps its first place and its last value.
void setLine(std::vector<std::pair<std::string, std::string>>& lines, const std::string& name,
             const std::string& value) {
  for (auto& line : lines) {
    if (equalsIgnoreCase(line.first, name)) {
      line.second = value;
      return;
    }
  }
  lines.emplace_back(name, value);
}

void removeLine(std::vector<std::pair<std::string, std::string>>& lines, std::string_view name) {
  // Drops every line of that name in any letter case.
  std::erase_if(lines, [&](const auto& line) { return equalsIgnoreCase(line.first, name); });
}

}  // namespace

std::string encodeContentText(const std::string& text, const std::string& charset) {
  // An empty charset means UTF-8.
  return utf8ToCharset(text, charset.empty() ? std::string_view("UTF-8") : charset);
}

// An expires of 0 makes a session cookie with neither Max-Age nor Expires; otherwise Max-Age is
// the whole seconds from now until expires (3600 seconds ahead gives Max-Age=3600), left out once
// that time has passed, while Expires is still written.
std::string setCookieValue(const HttpCookie& cookie, double now) {
  std::string v = cookie.name + "=" + cookie.value;
  if (!cookie.path.empty()) v += "; Path=" + cookie.path;
  if (!cookie.domain.empty()) v += "; Domain=" + cookie.domain;
  if (cookie.secure) v += "; Secure";
  if (cookie.httpOnly) v += "; HttpOnly";
  if (!cookie.sameSite.empty()) v += "; SameSite=" + cookie.sameSite;
  if (cookie.expires != 0) {
    const double seconds = std::floor(
        static_cast<double>(localDateTimeToUnix(cookie.expires) - localDateTimeToUnix(now)));
    if (seconds >= 0) v += "; Max-Age=" + std::to_string(static_cast<long long>(seconds));
    v += "; Expires=" + cookieDate(cookie.expires);
  }
  return v;
}

// Starting at 200 fills ResponseText from the outset.
TInHTTPResponseInfo::TInHTTPResponseInfo() { setResponseNo(200); }

void TInHTTPResponseInfo::setResponseNo(int code) {
  // Also replaces ResponseText, so a custom reason text must be set after the code.
  responseNo_ = code;
  ResponseText = std::string(msg::httpStatusText(code));
}

void TInHTTPResponseInfo::setContentType(const std::string& value) {
  // A charset in the value replaces CharSet, otherwise CharSet keeps its value: "text/html;
  // charset=ISO-8859-1" gives ContentType text/html and CharSet ISO-8859-1.
  const std::string charset = charsetParameter(value);
  if (!charset.empty()) CharSet = charset;
  ContentType = withoutCharset(value);
}

void TInHTTPResponseInfo::setCloseConnection(bool close) {
  closeConnection_ = close;
  Connection = close ? "close" : "keep-alive";
}

// Appends one entry per LF-ended line, a trailing CR dropped and blank lines skipped; a line
// without ":" goes to CustomMarkers, others split at the first colon, so "X-A: b:c" gives X-A and
// b:c. Names are not checked here but later by headerIsClean.
void TInHTTPResponseInfo::setCustomHeadersText(const std::string& text) {
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (trimText(line).empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      CustomMarkers.emplace_back(trimText(line));
      continue;
    }
    CustomHeaders.emplace_back(std::string(trimText(line.substr(0, colon))),
                               std::string(trimText(line.substr(colon + 1))));
  }
}

bool TInHTTPResponseInfo::headerIsClean() const {
  if (hasLineBreak(ResponseText) || hasLineBreak(ContentType) || hasLineBreak(CharSet))
    return false;
  for (const std::string* field :
       {&Connection, &ContentVersion, &ContentDisposition, &ContentEncoding, &ContentLanguage,
        &CacheControl, &ETag, &Pragma, &TransferEncoding, &ContentRangeUnits, &AcceptPatch,
        &AcceptRanges, &Server, &Location, &AuthRealm}) {
    if (hasLineBreak(*field)) return false;
  }
  for (const auto& [name, value] : CustomHeaders) {
    // A custom name is written as it stands before ": ", so it must be non-empty and made only of
    // token characters.
    if (name.empty() || hasLineBreak(value)) return false;
    for (char c : name)
      if (!isTokenChar(c)) return false;
  }
  for (const auto& cookie : Cookies) {
    if (hasLineBreak(cookie.name) || hasLineBreak(cookie.value) || hasLineBreak(cookie.path) ||
        hasLineBreak(cookie.domain) || hasLineBreak(cookie.sameSite))
      return false;
  }
  return true;
}

std::string TInHTTPResponseInfo::buildHeader(double now) {
  if (HeaderHasBeenWritten) throw EInException(msg::kHeaderAlreadyWritten);
  if (!headerIsClean()) {
    // Refused, never repaired: whatever put a line break into a header is answered
    // with a bare 500, and nothing of the prepared answer goes out.
    const bool close = CloseConnection();
    *this = TInHTTPResponseInfo();
    setCloseConnection(close);
    setResponseNo(500);
  }
  // A realm turns any status into 401 and, when there is no content, supplies a small status page.
  if (!AuthRealm.empty()) {
    setResponseNo(401);
    if (!hasContent()) {
      ContentText = std::string(msg::kStatusPageHead) + std::to_string(ResponseNo()) + " " +
                    ResponseText + std::string(msg::kStatusPageTail);
      ContentType = std::string(msg::kAuthPageContentType);
      CharSet = std::string(msg::kAuthPageCharSet);
    }
  }
  if (hasContent() && ContentType.empty()) {
    ContentType = std::string(msg::kDefaultContentType);
    CharSet = std::string(msg::kDefaultCharSet);
  }
  // Counted only when no length was set and no transfer encoding other than identity is used: text
  // is measured after encoding ("é" in UTF-8 counts 2 bytes), else a stream's size, else 0.
  if (ContentLength == -1 &&
      (TransferEncoding.empty() || equalsIgnoreCase(TransferEncoding, "identity"))) {
    if (!ContentText.empty()) {
      ContentLength = static_cast<std::int64_t>(encodeContentText(ContentText, CharSet).size());
    } else if (ContentStream) {
      ContentLength = static_cast<std::int64_t>(ContentStream->size());
    } else {
      ContentLength = 0;
    }
  }
  // A Date of 0 means unset and takes the time of this call.
  if (Date == 0) Date = now;

  std::vector<std::pair<std::string, std::string>> lines;
  // Standard lines come in fixed order; a custom header of the same name replaces that value in
  // its place through setLine instead of adding a second line.
  auto setIf = [&](const char* name, const std::string& value) {
    if (!value.empty()) setLine(lines, name, value);
  };
  setIf("Connection", Connection);
  setIf("Content-Version", ContentVersion);
  setIf("Content-Disposition", ContentDisposition);
  setIf("Content-Encoding", ContentEncoding);
  setIf("Content-Language", ContentLanguage);
  if (!ContentType.empty()) {
    setLine(lines, "Content-Type",
            CharSet.empty() ? ContentType : ContentType + "; charset=" + CharSet);
  }
  if (ContentLength >= 0) setLine(lines, "Content-Length", std::to_string(ContentLength));
  setIf("Cache-control", CacheControl);
  if (Date != 0) setLine(lines, "Date", httpDate(Date));
  setIf("ETag", ETag);
  if (Expires != 0) setLine(lines, "Expires", httpDate(Expires));
  setIf("Pragma", Pragma);
  setIf("Transfer-Encoding", TransferEncoding);
  for (const auto& [name, value] : CustomHeaders) setLine(lines, name, value);
  // Any one of the three makes the line: start 0, end 499, length 1000 give "bytes 0-499/1000"; a
  // missing start or end gives "*" for the range, a missing length "*" after the slash.
  if (ContentRangeStart >= 0 || ContentRangeEnd >= 0 || ContentRangeInstanceLength >= 0) {
    std::string range = (ContentRangeUnits.empty() ? "bytes" : ContentRangeUnits) + " ";
    range += (ContentRangeStart >= 0 && ContentRangeEnd >= 0)
                 ? std::to_string(ContentRangeStart) + "-" + std::to_string(ContentRangeEnd)
                 : std::string("*");
    range += "/";
    range += ContentRangeInstanceLength >= 0 ? std::to_string(ContentRangeInstanceLength) : "*";
    setLine(lines, "Content-Range", range);
  }
  setIf("Accept-Patch", AcceptPatch);
  setIf("Accept-Ranges", AcceptRanges);
  setIf("Server", Server);
  setIf("Location", Location);
  if (LastModified != 0) setLine(lines, "Last-Modified", httpDate(LastModified));
  if (!AuthRealm.empty()) setLine(lines, "WWW-Authenticate", "Basic realm=\"" + AuthRealm + "\"");
  // A 304 carries neither Content-Type nor Content-Length, even ones set through CustomHeaders.
  if (ResponseNo() == 304) {
    removeLine(lines, "Content-Type");
    removeLine(lines, "Content-Length");
  }

  std::string block = "HTTP/1.1 " + std::to_string(ResponseNo()) + " " + ResponseText + "\r\n";
  // RawHeaders is rebuilt to match the lines sent, without the Set-Cookie lines.
  RawHeaders = TInHeaderList();
  for (const auto& [name, value] : lines) {
    RawHeaders.add(name, value);
    block += name;
    block += ": ";
    block += value;
    block += "\r\n";
  }
  // Cookies bypass setLine, so each gets its own Set-Cookie line.
  for (const auto& cookie : Cookies) {
    block += "Set-Cookie: ";
    block += setCookieValue(cookie, now);
    block += "\r\n";
  }
  block += "\r\n";
  HeaderHasBeenWritten = true;
  return block;
}

void TInHTTPResponseInfo::WriteHeader(TInIOHandler& io) {
  const std::string block = buildHeader(nowLocalDateTime());
  HeaderBytes = block.size();
  // With the caller's buffer already open the header joins it and goes out with what follows;
  // otherwise it is buffered here, sent on close, and the buffer is cancelled before a write error
  // is passed on.
  const bool ownBuffer = !io.WriteBufferIsOpen();
  if (ownBuffer) io.WriteBufferOpen();
  try {
    io.Write(block);
    if (ownBuffer) io.WriteBufferClose();
  } catch (...) {
    if (ownBuffer) io.WriteBufferCancel();
    throw;
  }
}

void TInHTTPResponseInfo::WriteContent(TInIOHandler& io) {
  // After the header: the text, else the stream, else a status page written by WriteLn.
  if (!HeaderHasBeenWritten) WriteHeader(io);
  if (!ContentText.empty()) {
    io.Write(encodeContentText(ContentText, CharSet));
  } else if (ContentStream) {
    io.Write(*ContentStream);
  } else {
    io.WriteLn(std::string(msg::kStatusPageHead) + std::to_string(ResponseNo()) + " " +
               ResponseText + std::string(msg::kStatusPageTail));
  }
  // The body is dropped once written, releasing the stream.
  ContentText.clear();
  ContentStream.reset();
}

}  // namespace orv
