#pragma once
// The escaping functions used whenever a value is put into markup or into script, and
// the style pieces the controls share. Pure functions: safe from any thread.
//
// Text is UTF-8. Every character these functions replace is ASCII, so multi-byte
// sequences pass through unchanged, except in TextToHTMLStringLiteral, which writes
// every character outside its short safe set as a numeric character reference of the
// character's code point.
#include <string>
#include <string_view>

// Letter case and trimming (tag and attribute names, HTML names): one home for all layers.
#include "platform/AsciiText.h"

namespace orv {

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", '"' -> "&quot;", "'" -> "&#39;".
// convertEOLs: LF -> "<br>", CR dropped (otherwise both stay).
// convertSpaces: a space -> "&nbsp;", or "&amp;nbsp;" when `asyncCallback` is set: the
// text then travels inside an XML reply and is decoded once more by the browser.
std::string TextToHTML(std::string_view text, bool convertEOLs = false, bool convertSpaces = false,
                       bool asyncCallback = false);

// For text inside a quoted script string, in a script element or an event attribute:
// CR dropped, then escapeScriptString (TextEscaping.h). No "<", ">", "&", quote, line end, U+2028
// or U+2029 of the text can end the string, the attribute or the script element. (Writing
// "&" as "&amp;" and "<" as "\<" would keep "</script>" alive inside a script element
// and put "&amp;" into the string's value there.)
std::string TextToJSStringLiteral(std::string_view text);

// For attribute values such as hidden-field values: ASCII letters, digits, ",", "-",
// "." and "_" stay; every other character becomes "&#" + its code + ";". With
// convertEOLs, LF becomes "<br>" and CR is dropped instead.
std::string TextToHTMLStringLiteral(std::string_view text, bool convertEOLs = false);

}  // namespace orv
