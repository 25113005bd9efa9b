/*
 * Implements the escaping functions that put text into markup and script. TextToHTML and
 * TextToJSStringLiteral work on single bytes, so multi-byte UTF-8 passes through them unchanged.
 * TextToHTMLStringLiteral decodes whole code points, so every non-ASCII character becomes a
 * numeric reference.
 */
#include "framework/render/MarkupText.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/TextEscaping.h"

namespace orv {

namespace {

// The only characters TextToHTMLStringLiteral copies as they stand; anything else, the space
// included, is written as a numeric reference.
bool isLiteralSafe(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ',' ||
         c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string TextToHTML(std::string_view text, bool convertEOLs, bool convertSpaces,
                       bool asyncCallback) {
  std::string out;
  // Only a capacity guess of one eighth extra for entities; the result may still grow past it.
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    // The entity lookup runs first, so a character it maps is never treated as a line end or a
    // space.
    if (const char* entity = htmlEntityOf(c)) {
      out += entity;
    } else if (c == '\n' && convertEOLs) {
      out += "<br>";
    } else if (c == '\r' && convertEOLs) {
      // dropped
    } else if (c == ' ' && convertSpaces) {
      // "a b" becomes "a&amp;nbsp;b"; decoding the XML reply yields "&nbsp;", which the browser
      // then shows as a non-breaking space.
      out += asyncCallback ? "&amp;nbsp;" : "&nbsp;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string TextToJSStringLiteral(std::string_view text) {
  // CR is dropped, as the framework always did; everything else is the script rule.
  std::string withoutCR(text);
  // Removed before escaping, so no CR reaches escapeScriptString.
  std::erase(withoutCR, '\r');
  return escapeScriptString(withoutCR);
}

std::string TextToHTMLStringLiteral(std::string_view text, bool convertEOLs) {
  std::string out;
  out.reserve(text.size() * 2);
  std::size_t pos = 0;
  while (pos < text.size()) {
    // utf8Decode moves pos past the decoded sequence; otherwise the loop could not end.
    const char32_t c = utf8Decode(text, pos);
    if (isLiteralSafe(c)) {
      out += static_cast<char>(c);
    } else if (convertEOLs && c == U'\n') {
      out += "<br>";
    } else if (convertEOLs && c == U'\r') {
      // dropped
    } else {
      out += "&#";
      // "é" (U+00E9) becomes "&#233;", and a space becomes "&#32;".
      out += std::to_string(static_cast<std::uint32_t>(c));
      out += ';';
    }
  }
  return out;
}

}  // namespace orv
