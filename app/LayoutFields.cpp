/*
 * Reads the fields of one layout item line in order. Each typed reader takes its field through
 * text(), which counts it, so fieldNo_ names the field an error reports. Failed conversions become
 * runtime errors naming the line, keyword and field.
 */
#include "app/LayoutFields.h"

#include <stdexcept>

#include "app/LayoutText.h"
#include "app/Messages.h"
#include "app/WDiagramU.h"
#include "platform/AsciiText.h"

namespace orv {

std::string LayoutFields::text() {
  // Counted before reading, so the first field after the keyword is 1, also when it is empty.
  ++fieldNo_;
  return TORVServerForm::NextToken(rest_);
}

bool LayoutFields::flag() { return isFlagOn(text()); }

std::int32_t LayoutFields::wholeNumber(std::string_view fieldName) {
  const std::string field = text();
  try {
    return myStrtoInt(field);
  } catch (const ConvertError&) {
    // ConvertError becomes std::runtime_error, which ends the building of the page.
    throw std::runtime_error(
        msg::layoutNotWholeNumber(lineNo_, keyword_, fieldNo_, fieldName, field));
  }
}

std::string LayoutFields::fontName() {
  std::string name = text();
  std::erase_if(name, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    const bool kept = isAsciiLetter(c) || isAsciiDigit(c) || c == ' ' || c == '-' || c == '_' ||
                      c == '.' || c == ',' || u >= 0x80;
    return !kept;
  });
  return name;
}

long double LayoutFields::real() {
  bool ok = false;
  // `ok` is ignored, so a bound that is not a number is not refused here.
  return Str2Num(text(), ok);  // a bound that is not a number stays as Str2Num returns it
}

DecForm LayoutFields::format() {
  const std::string field = text();
  try {
    return doFormat(field);
  } catch (const ConvertError&) {
    throw std::runtime_error(msg::layoutBadFormat(lineNo_, keyword_, fieldNo_, field));
  }
}

}  // namespace orv
