/*
 * Implements the text helpers without a locale: base 36 conversion both ways, string replacement,
 * file extension lookup, and HTTP date parsing with strptime and timegm.
 */
#include "framework/server/ServerText.h"

#include <ctime>

namespace orv::detail {
namespace {
char low(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr std::string_view kBase36 = "0123456789abcdefghijklmnopqrstuvwxyz";
}  // namespace

std::string toBase36(std::uint64_t value) {
  std::string r;
  // A do-while, so zero still yields "0"; digits are prepended, least significant first, e.g. 71
  // gives 71 % 36 = 35 ('z'), then 1, so "1z".
  do {
    r.insert(r.begin(), kBase36[value % 36]);
    value /= 36;
  } while (value != 0);
  return r;
}

std::optional<std::uint64_t> fromBase36(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    const auto d = kBase36.find(low(c));
    if (d == std::string_view::npos) return std::nullopt;
    // The overflow test comes before the multiply: v * 36 + d fits in 64 bits only when v <=
    // (UINT64_MAX - d) / 36.
    if (v > (UINT64_MAX - d) / 36) return std::nullopt;
    v = v * 36 + d;
  }
  return v;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Skipping past the inserted text means a `to` that contains `from` is not replaced again,
    // which would loop without end.
    pos += to.size();
  }
  return s;
}

std::string extractFileExt(std::string_view name) {
  const auto dot = name.find_last_of('.');
  const auto sep = name.find_last_of("/\\");
  // A dot before the last slash or backslash belongs to a directory name, e.g. "a.b/c" gives empty
  // while "a/c.tar.gz" gives ".gz".
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return {};
  return std::string(name.substr(dot));
}

std::optional<std::int64_t> parseHttpDate(std::string_view text) {
  static constexpr const char* kFormats[] = {
      "%a, %d %b %Y %H:%M:%S",  // Tue, 08 Dec 2026 21:57:14 GMT
      "%A, %d-%b-%y %H:%M:%S",  // Tuesday, 08-Dec-26 21:57:14 GMT
      "%a, %d-%b-%Y %H:%M:%S",  // Tue, 08-Dec-2026 21:57:14 GMT (cookie form)
      "%a %b %d %H:%M:%S %Y",   // Tue Dec  8 21:57:14 2026
  };
  const std::string s(text);
  for (const char* format : kFormats) {
    std::tm tm{};
    const char* end = ::strptime(s.c_str(), format, &tm);
    if (end == nullptr) continue;
    while (*end == ' ') ++end;
    // Only spaces and an optional GMT or UTC may follow the parsed part, or the next format is
    // tried; timegm then reads the fields as UTC.
    if (*end != '\0' && std::string_view(end) != "GMT" && std::string_view(end) != "UTC") continue;
    return static_cast<std::int64_t>(::timegm(&tm));
  }
  return std::nullopt;
}

}  // namespace orv::detail
