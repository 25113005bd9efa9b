// Fuzz target: the form-body and cookie parsing of a request, and their trip through
// the request packet to the framework.
//
// The input is split at its first NUL byte: the part before is a form body (or query
// text), the part after a "Cookie" header value. Checks, besides the sanitizers' own:
//  - every decoded parameter is valid UTF-8 and there are never more parameters than
//    "&"-separated pieces;
//  - no cookie name or value holds ";" (the separator), and no name starts with a blank;
//  - the parameters and cookies read back from the request packet are exactly the ones
//    written into it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/UrlCoding.h"
#include "transport/HttpHook.h"
#include "transport/PacketFrame.h"
#include "transport/THTTPServerIn.h"
#include "transport/THttpRequest.h"
#include "transport/TInHTTPRequestInfo.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string form = input.substr(0, nul);
  const std::string cookie = nul == std::string::npos ? std::string() : input.substr(nul + 1);

  orv::TInHTTPRequestInfo request;
  for (const char* charset : {"UTF-8", "windows-1252"}) {
    const std::vector<std::string> params = orv::decodeParams(form, charset);
    check(params.size() <= static_cast<std::size_t>(std::count(form.begin(), form.end(), '&')) + 1);
    for (const std::string& p : params) check(orv::sanitizeUtf8(p) == p);
    request.Params = params;
  }
  orv::parseCookies(cookie, request.Cookies);
  for (const auto& [name, value] : request.Cookies) {
    check(name.find(';') == std::string::npos && value.find(';') == std::string::npos);
    check(name.empty() || (name.front() != ' ' && name.front() != '\t'));
  }

  const orv::THttpRequest written = orv::THTTPServerIn::requestForPacket(request, 8001);
  auto storage = std::make_unique<std::uint8_t[]>(orv::kPacketBlockSize);
  const std::span<std::uint8_t> block(storage.get(), orv::kPacketBlockSize);
  written.toPacket(block, orv::packetTempDir());
  const orv::THttpRequest read = orv::THttpRequest::fromPacket(block);
  check(read.mQueryFields == written.mQueryFields);
  check(read.mCookieFields == written.mCookieFields);
  return 0;
}
