// Fuzz target: the grammar of a request head and the framing of its body.
//
// The input is cut into lines the way the request loop reads them (at LF, one CR
// before it dropped, bytes above 127 read as "?"): the first line is the request
// line, the lines up to the first empty one the header lines; what follows stands for
// the bytes after the head and feeds the chunk-size reader line by line. Checks,
// besides the sanitizers' own:
//  - an accepted head holds only what the grammar allows: a token method, a target
//    without blanks or control characters, "HTTP/1.x", token header names, values
//    without CR, LF or NUL;
//  - two readings never disagree: an accepted head written out again (request line,
//    "Name: value" lines) parses to the same request line, the same header list and
//    the same body framing; a refused head stays refused when read once more.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "transport/HttpRequestHead.h"
#include "transport/TInHeaderList.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> readLines(std::string_view bytes, std::size_t& consumed) {
  std::vector<std::string> lines;
  consumed = 0;
  while (consumed < bytes.size()) {
    const auto lf = bytes.find('\n', consumed);
    if (lf == std::string_view::npos) break;
    std::string line(bytes.substr(consumed, lf - consumed));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char& c : line)
      if (static_cast<unsigned char>(c) > 127) c = '?';
    consumed = lf + 1;
    const bool end = line.empty() && !lines.empty();
    if (!end) lines.push_back(std::move(line));
    if (end) break;
  }
  return lines;
}

struct Reading {
  int status = 0;
  orv::HttpRequestLine line;
  orv::TInHeaderList headers;
  orv::HttpFraming framing;
  int framingStatus = 0;
};

Reading read(const std::vector<std::string>& lines) {
  Reading r;
  r.status = orv::parseRequestLine(lines.front(), r.line);
  if (r.status != 0) return r;
  const std::vector<std::string> headerLines(lines.begin() + 1, lines.end());
  r.status = orv::parseHeaderLines(headerLines, r.headers);
  if (r.status != 0) return r;
  r.framingStatus = orv::bodyFraming(r.headers, r.framing);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t consumed = 0;
  const std::vector<std::string> lines = readLines(bytes, consumed);
  if (lines.empty()) return 0;

  const Reading first = read(lines);
  const Reading again = read(lines);
  check(first.status == again.status && first.framingStatus == again.framingStatus);
  if (first.status != 0) {
    check(first.status == 400 || first.status == 505);
    return 0;
  }

  check(orv::isTokenChar(first.line.method.front()));
  for (char c : first.line.method) check(orv::isTokenChar(c));
  for (char c : first.line.target) check(static_cast<unsigned char>(c) > 0x20 && c != 0x7F);
  check(first.line.version.starts_with("HTTP/1."));
  for (const auto& [name, value] : first.headers.lines()) {
    check(!name.empty());
    for (char c : name) check(orv::isTokenChar(c));
    check(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
  }

  // Written out again and read once more: the same request.
  std::string written = first.line.method + " " + first.line.target + " " + first.line.version;
  std::vector<std::string> rewritten{written};
  for (const auto& [name, value] : first.headers.lines()) rewritten.push_back(name + ": " + value);
  const Reading second = read(rewritten);
  check(second.status == 0);
  check(second.line.method == first.line.method && second.line.target == first.line.target &&
        second.line.version == first.line.version);
  check(second.headers.lines() == first.headers.lines());
  check(second.framingStatus == first.framingStatus);
  check(second.framing.kind == first.framing.kind && second.framing.length == first.framing.length);

  // The bytes after the head, read as chunk-size lines when the body is chunked.
  if (first.framingStatus == 0 && first.framing.kind == orv::BodyFraming::Chunked) {
    std::string_view rest = bytes.substr(consumed);
    for (int i = 0; i < 64 && !rest.empty(); ++i) {
      const auto lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::uint64_t chunk = 0;
      if (orv::parseChunkSizeLine(line, chunk)) {
        check(chunk < (std::uint64_t{1} << 60));
        check(!line.empty() && line.front() != ' ' && line.front() != '+' && line.front() != '-');
      }
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
  }
  return 0;
}
