#pragma once
// Small text helpers shared by the server side: letter case without locale, base 36
// (track IDs), percent-encoding as UTF-8. ASCII letter case only: every name compared
// without case here (paths, headers, parameter names, resource names) is ASCII by
// construction, and UTF-8 bytes above 127 must pass through unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AsciiText.h"

// Escaping (markup, script, URL, JSON) has its one home in the transport layer.
#include "platform/TextEscaping.h"

namespace orv::detail {

// Position of needle in haystack ignoring case, or npos.

// Base 36 with the digits "0123456789abcdefghijklmnopqrstuvwxyz".
std::string toBase36(std::uint64_t value);
// Reads base 36 in any letter case; nullopt for an empty text, another character or
// a value beyond 64 bits.
std::optional<std::uint64_t> fromBase36(std::string_view text);

// Replaces every occurrence of from (non-empty) by to.
std::string replaceAll(std::string s, std::string_view from, std::string_view to);

// The extension of a file name or path (with the dot), or empty.
std::string extractFileExt(std::string_view name);

// Seconds since 1970 (UTC) of an HTTP date ("Tue, 08 Dec 2026 21:57:14 GMT", the
// "Tuesday, 08-Dec-26 ..." form and the asctime form); nullopt when it is none.
std::optional<std::int64_t> parseHttpDate(std::string_view text);

}  // namespace orv::detail
