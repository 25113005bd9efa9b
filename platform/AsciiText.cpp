/*
 * Compares, searches, converts case and trims text using ASCII rules only. lowerChar and upperChar
 * change only 'A'–'Z' and 'a'–'z'. The prefix, suffix and search functions all reduce to
 * equalsIgnoreCase on slices of equal length.
 */
#include "platform/AsciiText.h"

#include <cstdint>

namespace orv {

namespace {

char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerChar(a[i]) != lowerChar(b[i])) return false;
  }
  return true;
}

int compareIgnoreCase(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    // The unsigned cast orders bytes above 127 after every ASCII byte, not before them as a signed
    // char would. For example, "abc" against "ABD" stops at 'c' < 'd' and gives -1.
    const auto x = static_cast<unsigned char>(lowerChar(a[i]));
    const auto y = static_cast<unsigned char>(lowerChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When the common part is equal, the shorter text comes first: "ab" against "AbC" gives -1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

std::size_t findIgnoreCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return std::string_view::npos;
  // An empty part matches at position 0 of any text, including an empty text.
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (equalsIgnoreCase(text.substr(i, part.size()), part)) return i;
  }
  return std::string_view::npos;
}

bool containsIgnoreCase(std::string_view text, std::string_view part) {
  return findIgnoreCase(text, part) != std::string_view::npos;
}

std::string upperAscii(std::string_view text) {
  std::string r(text);
  for (char& c : r) c = upperChar(c);
  return r;
}

std::string lowerAscii(std::string_view text) {
  std::string r(text);
  for (char& c : r) c = lowerChar(c);
  return r;
}

std::string_view trimLeftText(std::string_view text) {
  while (!text.empty() && static_cast<std::uint8_t>(text.front()) <= 0x20) text.remove_prefix(1);
  return text;
}

std::string_view trimRightText(std::string_view text) {
  while (!text.empty() && static_cast<std::uint8_t>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

std::string_view trimText(std::string_view text) { return trimRightText(trimLeftText(text)); }

bool isIdentifier(std::string_view name) {
  if (name.empty() || isAsciiDigit(name[0])) return false;
  for (char c : name)
    if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '_')) return false;
  return true;
}

std::string withTrailingSlash(std::string path) {
  // A path that already ends in "/" comes back unchanged: "a/" stays "a/", while "a" becomes "a/".
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace orv
