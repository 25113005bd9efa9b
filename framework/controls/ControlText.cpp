#include "framework/controls/ControlText.h"

#include <charconv>
#include <functional>

#include "platform/SharedValues.h"

namespace orv::detail {

namespace {
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

SharedText shareText(const std::string& text) {
  static SharedValues<std::string, std::hash<std::string>> texts;
  static const SharedText kEmpty = texts.share({});
  return text.empty() ? kEmpty : texts.share(text);
}

bool assignIfDifferent(SharedText& field, const std::string& value) {
  if (field && *field == value) return false;
  field = shareText(value);
  return true;
}

bool isValidIdentifier(std::string_view name) {
  if (name.empty() || !(isAsciiLetter(name[0]) || name[0] == '_')) return false;
  for (char c : name) {
    if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '_')) return false;
  }
  return true;
}

std::optional<int> parseWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  text.remove_prefix(i);
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string formatMessage(std::string_view pattern, std::string_view argument) {
  std::string text(pattern);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

}  // namespace orv::detail
