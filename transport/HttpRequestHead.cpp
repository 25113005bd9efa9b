/*
 * Checks a request head in the order the request loop reads it. parseRequestLine splits and checks
 * the first line. parseHeaderLines checks each header line and adds it to a TInHeaderList.
 * bodyFraming and checkHostHeader then read that filled list to decide how the body is delimited
 * and whether the Host header is acceptable. Each check returns 0 or the status to answer, so the
 * caller can stop at the first non-zero result. parseChunkSizeLine serves chunked bodies and
 * parseBasicAuthorization the Authorization header; no function keeps state between calls.
 */
#include "transport/HttpRequestHead.h"

#include <charconv>

#include "platform/UrlCoding.h"

namespace orv {

namespace {

constexpr int kBadRequest = 400;
constexpr int kVersionNotSupported = 505;

// An empty text is no token, so an empty method, or a header line that starts with ":", is
// refused.
bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isTokenChar(c)) return false;
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Control characters other than TAB (and DEL) may not appear in a field value.
bool isCleanValue(std::string_view text) {
  // Bytes from 0x80 up pass, since only unsigned values below 0x20 (other than TAB) and 0x7F are
  // refused.
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool isTokenChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c)) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

int parseRequestLine(std::string_view line, HttpRequestLine& out) {
  // The target is everything between the first and the last blank, so extra blanks end up inside
  // it and the loop below refuses them: "GET  / HTTP/1.1" gives the target " /", which fails.
  const auto first = line.find(' ');
  const auto last = line.rfind(' ');
  // first == last means there is only one blank, which leaves no room for both a target and a
  // version.
  if (first == std::string_view::npos || first == last) return kBadRequest;
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, last - first - 1);
  const std::string_view version = line.substr(last + 1);
  if (!isToken(method) || target.empty()) return kBadRequest;
  for (char c : target) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return kBadRequest;  // blanks and control characters
  }
  // The version must be exactly eight characters, "HTTP/" digit "." digit. So "HTTP/10.0" is 400,
  // a well-formed "HTTP/2.0" reaches the next test and gets 505, and "HTTP/1.9" is accepted.
  if (version.size() != 8 || !version.starts_with("HTTP/") || !isDigit(version[5]) ||
      version[6] != '.' || !isDigit(version[7]))
    return kBadRequest;
  if (version[5] != '1') return kVersionNotSupported;
  // out is written only on success, so a refused line leaves it unchanged.
  out.method = std::string(method);
  out.target = std::string(target);
  out.version = std::string(version);
  return 0;
}

int parseHeaderLines(const std::vector<std::string>& lines, TInHeaderList& headers) {
  bool first = true;
  for (const std::string& line : lines) {
    // A CR anywhere is refused, since only the line end was stripped before these lines arrived
    // here.
    if (line.find('\r') != std::string::npos) return kBadRequest;
    // An empty line is not folded and has no colon, so it is refused below.
    if (!line.empty() && isBlank(line.front())) {
      // A folded line continues the previous value; right after the request line
      // there is nothing to continue.
      if (first || !isCleanValue(line)) return kBadRequest;
      headers.addLine(line);
      continue;
    }
    // Once a named line has been seen, later lines starting with a blank count as continuations.
    // Lines already added stay in headers even if a later line is refused.
    first = false;
    const auto colon = line.find(':');
    // The name is everything before the first colon and must be a token, so "Host :" fails on the
    // blank; the value may itself contain further colons.
    if (colon == std::string::npos || !isToken(std::string_view(line).substr(0, colon)) ||
        !isCleanValue(std::string_view(line).substr(colon + 1)))
      return kBadRequest;
    headers.addLine(line);
  }
  return 0;
}

int bodyFraming(const TInHeaderList& headers, HttpFraming& out) {
  // Reset first, so a request with no framing headers reads as BodyFraming::None with length 0.
  out = HttpFraming();
  const std::vector<std::string> lengths = headers.allValues("Content-Length");
  const std::vector<std::string> encodings = headers.allValues("Transfer-Encoding");
  if (!encodings.empty()) {
    // Exactly one line with exactly one coding: a list, an unknown coding or "chunked"
    // that is not the whole value could be read differently by a proxy in front of the
    // server. "identity" is no coding at all: the length (if any) delimits the body.
    if (encodings.size() != 1) return kBadRequest;
    // The value is trimmed and compared in any letter case, so " Chunked " counts as chunked,
    // while "gzip, chunked" is refused as an unknown coding.
    const std::string_view coding = trimText(encodings.front());
    if (equalsIgnoreCase(coding, "chunked")) {
      if (!lengths.empty()) return kBadRequest;
      out.kind = BodyFraming::Chunked;
      return 0;
    }
    // Only "identity" gets past here; any Content-Length lines then decide the framing as if no
    // Transfer-Encoding had been sent.
    if (!equalsIgnoreCase(coding, "identity")) return kBadRequest;
  }
  for (const std::string& value : lengths) {
    std::uint64_t n = 0;
    // At most 18 digits keeps the value below 10^18, so from_chars below cannot overflow a
    // uint64_t and needs no error check.
    if (value.empty() || value.size() > 18) return kBadRequest;
    for (char c : value)
      if (!isDigit(c)) return kBadRequest;
    std::from_chars(value.data(), value.data() + value.size(), n);
    // Repeated lines must agree: "10" and "010" both read as 10 and pass, while "10" and "11" give
    // 400.
    if (out.kind == BodyFraming::Length && n != out.length) return kBadRequest;
    out.kind = BodyFraming::Length;
    out.length = n;
  }
  return 0;
}

bool hostHeaderIsValid(std::string_view value) {
  std::string_view host = value;
  std::string_view port;
  // In the bracketed form, close < 3 requires at least two characters inside, so "[::]" passes
  // while "[:]" and "[]" fail; only hexadecimal digits, ":" and "." may appear inside.
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos || close < 3) return false;
    for (char c : host.substr(1, close - 1)) {
      const bool hex = isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex && c != ':' && c != '.') return false;
    }
    // After "]" comes either nothing or ":" followed by a non-empty port.
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
  } else {
    // The value is split at the first colon. Any further colon lands in the port and fails its
    // digit test, so an unbracketed IPv6 address is refused.
    const auto colon = host.find(':');
    if (colon != std::string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
      if (port.empty()) return false;
    }
    // 253 characters is the longest host name accepted, and a name may not start with "." or "-";
    // an empty value fails here.
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
      return false;
    for (char c : host) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (!letter && !isDigit(c) && c != '-' && c != '.' && c != '_') return false;
    }
  }
  if (!port.empty()) {
    // Five digits at most keep number below 100000, so it cannot overflow before the 65535 test;
    // "65536" fails, while "0" and "00080" pass.
    if (port.size() > 5) return false;
    unsigned number = 0;
    for (char c : port) {
      if (!isDigit(c)) return false;
      number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number > 65535) return false;
  }
  return true;
}

int checkHostHeader(const TInHeaderList& headers, bool http11) {
  const std::vector<std::string> hosts = headers.allValues("Host");
  // Two Host lines are refused even when their values are equal.
  if (hosts.size() > 1) return kBadRequest;
  // A missing Host is refused only when http11 is true.
  if (hosts.empty()) return http11 ? kBadRequest : 0;
  return hostHeaderIsValid(trimText(hosts.front())) ? 0 : kBadRequest;
}

bool parseChunkSizeLine(std::string_view line, std::uint64_t& size) {
  const auto semi = line.find(';');
  // Without ";" the whole line is taken as the digits, since substr with npos takes the rest.
  const std::string_view digits = line.substr(0, semi);
  // Fifteen hexadecimal digits are at most 60 bits, so the value always fits a uint64_t.
  if (digits.empty() || digits.size() > 15) return false;
  // Only the extension part is scanned for control characters here; from_chars checks the digits.
  for (char c : line.substr(digits.size())) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
  }
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
  // from_chars must consume every digit, so "1a" gives 26 while "1a " and "0x1a" fail; it takes no
  // sign or leading blank.
  return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

bool parseBasicAuthorization(std::string_view value, std::string& user, std::string& password) {
  const std::string_view auth = trimText(value);
  const auto blank = auth.find(' ');
  // With no blank, substr(0, npos) is the whole value, so a bare "Basic" still matches, with empty
  // credentials.
  if (!equalsIgnoreCase(auth.substr(0, blank), "Basic")) return false;
  const std::string_view credentials =
      blank == std::string_view::npos ? std::string_view() : trimText(auth.substr(blank + 1));
  const std::string decoded = base64Decode(credentials);
  // Split at the first colon, so a password may contain colons: "u:p:q" gives user "u" and
  // password "p:q".
  const auto colon = decoded.find(':');
  user = decoded.substr(0, colon);
  password = colon == std::string::npos ? std::string() : decoded.substr(colon + 1);
  return true;
}

}  // namespace orv
