/*
 * Implements the control layer's text helpers: process-wide shared texts, strict whole-number
 * parsing and one-placeholder message formatting.
 */
#include "framework/controls/ControlText.h"

#include <charconv>
#include <functional>

#include "platform/SharedValues.h"

namespace orv::detail {

SharedText shareText(const std::string& text) {
  static SharedValues<std::string, std::hash<std::string>> texts;
  // Every empty text gets this one copy, made on the first call, without a lookup in the shared
  // set.
  static const SharedText kEmpty = texts.share({});
  return text.empty() ? kEmpty : texts.share(text);
}

bool assignIfDifferent(SharedText& field, const std::string& value) {
  // A field that holds no text yet is always replaced, even by an empty value.
  if (field && *field == value) return false;
  field = shareText(value);
  return true;
}

std::optional<int> parseWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  text.remove_prefix(i);
  // std::from_chars takes no '+', so it is dropped here. "+-5" is refused, and " +42" gives 42.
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
  // Only the first "%s" is replaced. Without one, the pattern comes back unchanged.
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

}  // namespace orv::detail
