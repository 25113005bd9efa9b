/*
 * Checks a page's document type text. An empty text or the default one counts as HTML5;
 * docTypeFault returns the message for a text that lacks the "<!DOCTYPE" start or the closing '>',
 * or an empty string when there is no fault.
 */
#include "framework/render/DocType.h"

#include "framework/render/Messages.h"
#include "platform/AsciiText.h"

namespace orv {

bool isHtml5DocType(std::string_view docType) {
  return docType.empty() || equalsIgnoreCase(docType, kDefaultDocType);
}

std::string docTypeFault(std::string_view docType, bool ignoreCase) {
  // An empty document type is never a fault.
  if (docType.empty()) return {};
  constexpr std::string_view start = "<!DOCTYPE";
  if (!(ignoreCase ? startsWithIgnoreCase(docType, start) : docType.starts_with(start)))
    return std::string(messages::kDocTypeMustStart);
  // The closing '>' is checked the same way whatever ignoreCase says.
  if (!docType.ends_with('>')) return std::string(messages::kDocTypeMustEnd);
  return {};
}

}  // namespace orv
