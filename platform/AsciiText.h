#pragma once
// ASCII letter case and trimming: the one home of these small text rules for every
// layer. Only ASCII letters change case: every name compared without case (paths,
// headers, parameters, layout keywords, file extensions) is ASCII by construction, and
// UTF-8 bytes above 127 pass through unchanged. Pure functions, thread-safe.
#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

bool equalsIgnoreCase(std::string_view a, std::string_view b);
// Orders as the lower-cased texts would order (byte by byte): negative when `a` comes
// first, zero when equalsIgnoreCase, positive otherwise.
int compareIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool endsWithIgnoreCase(std::string_view text, std::string_view suffix);
bool containsIgnoreCase(std::string_view text, std::string_view part);
// Position of `part` in `text` ignoring case, or npos.
std::size_t findIgnoreCase(std::string_view text, std::string_view part);
std::string upperAscii(std::string_view text);
std::string lowerAscii(std::string_view text);
// Without control characters and blanks (every byte up to 0x20) at both ends / the
// left / the right.
std::string_view trimText(std::string_view text);
std::string_view trimLeftText(std::string_view text);
std::string_view trimRightText(std::string_view text);
// trimText as a string of its own.
inline std::string trimmedCopy(std::string_view text) { return std::string(trimText(text)); }

constexpr bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// A name of the design's rules: a letter or "_", then letters, digits and "_" (ASCII).
bool isIdentifier(std::string_view name);
// A folder path with one "/" at its end (an empty path becomes "/").
std::string withTrailingSlash(std::string path);

}  // namespace orv
