/*
 * Parses the text parts of an HTTP request into values: Version into two numbers, a Content-Type
 * value into its charset and the rest, the method name into THTTPCommandType, RawHeaders into the
 * standard header fields, and parameter and Cookie texts into lists. parseVersion and
 * fillStandardHeaders read only the request's own fields, so they must run after Version and
 * RawHeaders are set.
 */
#include "transport/TInHTTPRequestInfo.h"

#include <algorithm>
#include <charconv>

#include "platform/UrlCoding.h"

namespace orv {

namespace {

// Strict: the whole text must be digits forming a value that fits an int, so "12a", "", "-3" and
// an out-of-range value all give -1, the one failure mark.
int parseNumber(std::string_view text) {
  int value = -1;
  if (text.empty()) return -1;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < 0) return -1;
  return value;
}

}  // namespace

// Skips the first segment (the media type) and returns the first parameter named charset in any
// letter case, with enclosing quotes removed: "text/html; Charset=\"utf-8\"" gives utf-8. A
// parameter without "=" is passed over.
std::string charsetParameter(const std::string& contentType) {
  std::string_view rest(contentType);
  auto semi = rest.find(';');
  while (semi != std::string_view::npos) {
    rest.remove_prefix(semi + 1);
    const auto next = rest.find(';');
    std::string_view param = trimText(rest.substr(0, next));
    const auto eq = param.find('=');
    if (eq != std::string_view::npos &&
        equalsIgnoreCase(trimText(param.substr(0, eq)), "charset")) {
      std::string_view value = trimText(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
    semi = next;
  }
  return {};
}

// Rejoins the segments with "; ", dropping charset parameters and empty segments, but never the
// first segment: "text/plain;charset=x;; q=1" gives "text/plain; q=1".
std::string withoutCharset(const std::string& contentType) {
  std::string result;
  std::string_view rest(contentType);
  bool first = true;
  for (;;) {
    const auto semi = rest.find(';');
    const std::string_view part = trimText(rest.substr(0, semi));
    const auto eq = part.find('=');
    const bool isCharset = !first && eq != std::string_view::npos &&
                           equalsIgnoreCase(trimText(part.substr(0, eq)), "charset");
    if (!isCharset && !(part.empty() && !first)) {
      if (!first) result += "; ";
      result += part;
    }
    first = false;
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return result;
}

THTTPCommandType TInHTTPRequestInfo::commandTypeOf(const std::string& command) {
  const std::string c = upperAscii(command);
  if (c == "HEAD") return THTTPCommandType::hcHEAD;
  if (c == "GET") return THTTPCommandType::hcGET;
  if (c == "POST") return THTTPCommandType::hcPOST;
  if (c == "DELETE") return THTTPCommandType::hcDELETE;
  if (c == "PUT") return THTTPCommandType::hcPUT;
  if (c == "TRACE") return THTTPCommandType::hcTRACE;
  if (c == "OPTIONS") return THTTPCommandType::hcOPTION;
  return THTTPCommandType::hcUnknown;
}

void TInHTTPRequestInfo::parseVersion() {
  // Both are reset first, so a Version with no "/" leaves both at -1.
  VersionMajor = VersionMinor = -1;
  std::string_view v(Version);
  const auto slash = v.find('/');
  if (slash == std::string_view::npos) return;
  v.remove_prefix(slash + 1);
  const auto dot = v.find('.');
  // Without a dot only the major part is read: "HTTP/2" gives 2 and -1, which atLeastHttp11 still
  // counts as 1.1 or later, while "HTTP/1" does not.
  if (dot == std::string_view::npos) {
    VersionMajor = parseNumber(v);
    return;
  }
  VersionMajor = parseNumber(v.substr(0, dot));
  VersionMinor = parseNumber(v.substr(dot + 1));
}

void TInHTTPRequestInfo::fillStandardHeaders() {
  Accept = RawHeaders.Values("Accept");
  AcceptCharSet = RawHeaders.Values("Accept-Charset");
  AcceptEncoding = RawHeaders.Values("Accept-Encoding");
  AcceptLanguage = RawHeaders.Values("Accept-Language");
  Host = RawHeaders.Values("Host");
  From = RawHeaders.Values("From");
  Referer = RawHeaders.Values("Referer");
  UserAgent = RawHeaders.Values("User-Agent");
  Ranges = RawHeaders.Values("Range");
  MethodOverride = RawHeaders.Values("X-HTTP-Method-Override");
  Connection = RawHeaders.Values("Connection");
  ContentType = RawHeaders.Values("Content-Type");
  ContentEncoding = RawHeaders.Values("Content-Encoding");
  ContentLanguage = RawHeaders.Values("Content-Language");
  TransferEncoding = RawHeaders.Values("Transfer-Encoding");
  CharSet = charsetParameter(ContentType);
  // After this call CharSet is never empty.
  if (CharSet.empty()) CharSet = "UTF-8";
  ContentLength = -1;
  HasContentLength = false;
  // Only an all-digit value sets the length; a present header reading "12abc" or "-1" leaves
  // ContentLength at -1 and HasContentLength false, as with no header.
  if (RawHeaders.has("Content-Length")) {
    const std::string value = RawHeaders.Values("Content-Length");
    std::int64_t n = -1;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
    if (!value.empty() && r.ec == std::errc() && r.ptr == value.data() + value.size() && n >= 0) {
      ContentLength = n;
      HasContentLength = true;
    }
  }
}

// First match, compared case-sensitively; an absent cookie and an empty one both give an empty
// string.
std::string TInHTTPRequestInfo::cookieValue(const std::string& name) const {
  for (const auto& [n, v] : Cookies) {
    if (n == name) return v;
  }
  return {};
}

std::vector<std::string> decodeParams(const std::string& text, const std::string& charset) {
  std::vector<std::string> lines;
  std::string_view rest(text);
  // An empty piece, as between "&&" or before a leading "&", still adds an empty line: "a=1&&b=2"
  // gives three lines.
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view raw = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Plain ASCII without escapes (the framework's own fields, most values) reads as
    // itself in every charset: no decoding pass, one copy.
    if (std::all_of(raw.begin(), raw.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x80 && c != '%' && c != '+';
        })) {
      lines.emplace_back(raw);
      continue;
    }
    // Plus signs become blanks before URL decoding, so an encoded "%2B" still decodes to a literal
    // plus.
    std::string piece(raw);
    for (char& c : piece) {
      if (c == '+') c = ' ';
    }
    lines.push_back(urlDecode(piece, charset));
  }
  return lines;
}

// Appends to `out` without clearing it. Pieces are trimmed only on the left, so trailing blanks
// stay in values; empty pieces are skipped, and a piece splits at its first "=": "t=a=b" gives t
// and a=b, "b" gives b and an empty value.
void parseCookies(const std::string& header,
                  std::vector<std::pair<std::string, std::string>>& out) {
  std::string_view rest(header);
  for (;;) {
    const auto semi = rest.find(';');
    const std::string_view piece = trimLeftText(rest.substr(0, semi));
    if (!piece.empty()) {
      const auto eq = piece.find('=');
      if (eq == std::string_view::npos) {
        out.emplace_back(std::string(piece), std::string());
      } else {
        out.emplace_back(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
      }
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
}

}  // namespace orv
