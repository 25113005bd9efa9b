#pragma once
// Small text helpers of the control layer.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AsciiText.h"

namespace orv::detail {

// A whole number as the browser writes one: optional leading blanks, an optional sign,
// decimal digits, nothing after them; none when the text is not such a number or lies
// outside the 32-bit range.
std::optional<int> parseWholeNumber(std::string_view text);
// Stores `value` when it differs; tells whether it did (setters then mark the control).
template <class T>
bool assignIfDifferent(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

// A text that the controls of every visitor's page of a layout hold alike (names,
// captions, label texts, the names of their callbacks): one process-wide shared copy per
// distinct text, never changed in place; a control that changes its text takes the
// shared copy of the new one.
using SharedText = std::shared_ptr<const std::string>;
SharedText shareText(const std::string& text);
// Takes the shared copy of `value` when it differs from the text held; tells whether it
// did (setters then mark the control).
bool assignIfDifferent(SharedText& field, const std::string& value);

// printf-style "%s" replacement for message templates holding one "%s".
std::string formatMessage(std::string_view pattern, std::string_view argument);

}  // namespace orv::detail
