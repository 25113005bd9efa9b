#pragma once
// The grammar of an HTTP/1.1 request head and the framing of its body, as pure
// functions over the lines the request loop read (each without its line end: LF, or
// CR LF). They decide what is a request at all, so that this server and any proxy in
// front of it can never read one byte stream as two different sequences of requests:
//
//  - request line: method (a token), one blank, a target without blanks or control
//    characters, one blank, "HTTP/" digit "." digit; a major version other than 1 is
//    answered 505, anything else malformed 400;
//  - header lines: a token name directly followed by ":" (no blank before it), a value
//    without control characters other than TAB; a CR left inside a line (a CR not
//    followed by LF) is refused; the first header line may not start with a blank, a
//    later one that does continues the previous value (joined with one blank);
//  - framing: "Content-Length" values must be whole numbers and all equal;
//    "Transfer-Encoding" must be one line, exactly "chunked" (never together with a
//    length) or "identity" (the same as none);
//  - "Host": at most one line (exactly one from HTTP/1.1 on), a host name, an IPv4
//    address or a bracketed IPv6 address, and an optional port; no user part, path,
//    blank or anything else, since redirects and origin checks build on it.
//
// Every refusal is a status to answer (400 or 505) before the connection closes.
// Thread-safe, no state.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transport/TInHeaderList.h"

namespace orv {

struct HttpRequestLine {
  std::string method;
  std::string target;
  std::string version;
};

enum class BodyFraming { None, Length, Chunked };

struct HttpFraming {
  BodyFraming kind = BodyFraming::None;
  std::uint64_t length = 0;  // for BodyFraming::Length
};

// A request line; 0 when it follows the grammar, else the status to answer.
int parseRequestLine(std::string_view line, HttpRequestLine& out);

// Header lines (up to the empty line, which is not among them) into `headers`; 0 when
// every line follows the grammar, else 400.
int parseHeaderLines(const std::vector<std::string>& lines, TInHeaderList& headers);

// How the body of a request with these headers is delimited; 0, or 400 when the
// framing headers disagree or cannot be read.
int bodyFraming(const TInHeaderList& headers, HttpFraming& out);

// How the request's "Host" headers read: 0 when they follow the rule above (for the
// request's version), else 400. The value itself is hostHeaderIsValid's.
int checkHostHeader(const TInHeaderList& headers, bool http11);

// A "Host" value: host [":" port], the host a DNS name (letters, digits, "-", ".", "_"),
// an IPv4 address or "[" IPv6 "]", the port 1 to 5 digits up to 65535.
bool hostHeaderIsValid(std::string_view value);

// A chunk-size line: one to fifteen hexadecimal digits, then nothing or an extension
// starting with ";" (ignored; no control characters). False for anything else.
bool parseChunkSizeLine(std::string_view line, std::uint64_t& size);

// Whether the character may appear in a token (method, header name).
bool isTokenChar(char c);

// An "Authorization" value: true when its first word is "Basic" (any letter case); the
// rest is Base64 of "user:password", split at the first ":" (no ":" gives an empty
// password).
bool parseBasicAuthorization(std::string_view value, std::string& user, std::string& password);

}  // namespace orv
