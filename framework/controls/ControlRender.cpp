/*
 * Turns a control's properties into pieces of its rendered output. The style helpers return CSS
 * declarations that each end in "; ", so callers can join them into one style text. The
 * add*Property helpers all go through addStringProperty, which adds a child tag with the
 * lowercased name and the HTML-escaped value. addStyleProperty splits a CSS text into one
 * attribute tag per declaration, all under a single style tag.
 */
#include "framework/controls/ControlRender.h"

#include "framework/render/MarkupText.h"
#include "framework/render/TIWXMLTag.h"

namespace orv::detail {

// Any value that is neither right nor center, including left, falls through to "text-align: left;
// ".
std::string textAlignStyle(TAlignment alignment) {
  switch (alignment) {
    case TAlignment::taRightJustify:
      return "text-align: right; ";
    case TAlignment::taCenter:
      return "text-align: center; ";
    case TAlignment::taLeftJustify:
      break;
  }
  return "text-align: left; ";
}

std::string verticalAlignStyle(TIWVerticalAlign align) {
  switch (align) {
    case TIWVerticalAlign::vaMiddle:
      return "vertical-align: middle; ";
    case TIWVerticalAlign::vaTop:
      return "vertical-align: top; ";
    case TIWVerticalAlign::vaBottom:
      return "vertical-align: bottom; ";
    case TIWVerticalAlign::vaBaseline:
      return "vertical-align: baseline; ";
  }
  // A value outside the four enumerators writes no declaration at all.
  return {};
}

std::string backgroundStyle(TIWColor color) {
  // clNone means no background, so no declaration is written instead of a colour.
  if (color == clNone) return {};
  return "background-color: " + ColorToRGBString(color) + "; ";
}

std::string sizeStyle(int width, int height) {
  return "width: " + std::to_string(width) + "px; height: " + std::to_string(height) + "px; ";
}

std::string cursorStyle(TIWCursor cursor) {
  // This start value covers any value outside the listed enumerators. crAuto returns empty so that
  // no cursor declaration is written. crHandPoint and crPointer both give "pointer; ".
  const char* text = "default; ";
  switch (cursor) {
    case TIWCursor::crAuto:
      return {};
    case TIWCursor::crCrossHair:
      text = "crosshair; ";
      break;
    case TIWCursor::crDefault:
      text = "default; ";
      break;
    case TIWCursor::crPointer:
      text = "pointer; ";
      break;
    case TIWCursor::crMove:
      text = "move; ";
      break;
    case TIWCursor::crEResize:
      text = "e-resize; ";
      break;
    case TIWCursor::crNEResize:
      text = "ne-resize; ";
      break;
    case TIWCursor::crNWResize:
      text = "nw-resize; ";
      break;
    case TIWCursor::crNResize:
      text = "n-resize; ";
      break;
    case TIWCursor::crSEResize:
      text = "se-resize; ";
      break;
    case TIWCursor::crSWResize:
      text = "sw-resize; ";
      break;
    case TIWCursor::crSResize:
      text = "s-resize; ";
      break;
    case TIWCursor::crWResize:
      text = "w-resize; ";
      break;
    case TIWCursor::crText:
      text = "text; ";
      break;
    case TIWCursor::crWait:
      text = "wait; ";
      break;
    case TIWCursor::crHandPoint:
      text = "pointer; ";
      break;
    case TIWCursor::crHelp:
      text = "help; ";
      break;
  }
  return std::string("cursor: ") + text;
}

void addStringProperty(TIWXMLTag& control, std::string_view name, std::string_view value,
                       bool skipEmpty) {
  // With skipEmpty an empty value adds no tag at all. Without it, a tag holding empty text is
  // added.
  if (skipEmpty && value.empty()) return;
  // For example, name "Visible" with value true adds a child tag "visible" holding the text
  // "true".
  control.Contents().AddTag(lowerAscii(name)).Contents().AddText(TextToHTML(value, true));
}

void addBoolProperty(TIWXMLTag& control, std::string_view name, bool value) {
  addStringProperty(control, name, value ? "true" : "false");
}

void addIntegerProperty(TIWXMLTag& control, std::string_view name, long long value) {
  addStringProperty(control, name, std::to_string(value));
}

void addColorProperty(TIWXMLTag& control, std::string_view name, TIWColor color) {
  addStringProperty(control, name, ColorToRGBString(color));
}

void addPixelProperty(TIWXMLTag& control, std::string_view name, int pixels) {
  addStringProperty(control, name, std::to_string(pixels) + "px");
}

void addStyleProperty(TIWXMLTag& control, std::string_view styleText) {
  TIWXMLTag* style = nullptr;
  std::size_t start = 0;
  // The <= lets a last declaration without a trailing ';' be read. For "a:b;", the second pass
  // finds an empty entry and ends with start at 5.
  while (start <= styleText.size()) {
    std::size_t end = styleText.find(';', start);
    if (end == std::string_view::npos) end = styleText.size();
    const std::string_view entry = trimText(styleText.substr(start, end - start));
    start = end + 1;
    // Empty entries, as between ";;", are skipped.
    if (entry.empty()) continue;
    const std::size_t colon = entry.find(':');
    const std::string_view name = trimText(entry.substr(0, colon));
    // An entry without a colon keeps the whole entry as its name, with an empty value.
    const std::string_view value =
        colon == std::string_view::npos ? std::string_view() : trimText(entry.substr(colon + 1));
    // An entry like ": red" has no name and is dropped. For "color: red;; width:10px", this gives
    // two attributes: color=red and width=10px.
    if (name.empty()) continue;
    // The style tag is created only when the first named declaration appears, so a text without
    // any named declaration adds nothing.
    if (style == nullptr) style = &control.Contents().AddTag("style");
    TIWXMLTag& attribute = style->Contents().AddTag("attribute");
    attribute.AddStringParam("name", name);
    attribute.Contents().AddText(TextToHTML(value));
  }
}

}  // namespace orv::detail
