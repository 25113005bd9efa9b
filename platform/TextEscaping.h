#pragma once
// The one escaping module: every writer that puts text into markup, script, a URL,
// JSON, the metrics text or the access log goes through the function for that context. It
// lives in the platform layer so that every layer above (the transport's own error pages,
// the page renderer, the controls, the calculator page) takes its text rules from here;
// the framework's named escaping functions (TextToHTML and its kin) are built on it.
//
// Text is UTF-8; every character replaced is ASCII except the line separators U+2028
// and U+2029 in script strings. Pure functions: safe from any thread.
#include <string>
#include <string_view>

namespace orv {

// The entity of a character that markup must not carry as itself ("&amp;", "&lt;",
// "&gt;", "&quot;", "&#39;"), or nullptr for every other character.
const char* htmlEntityOf(char c);

// Text between tags: & < > " ' become entities; nothing else changes.
std::string escapeHtmlText(std::string_view text);

// The text that escapeHtmlText wrote: the five entities it writes become their
// characters again; everything else (other entities included) stays as it is. For
// readers of the page's own escaped texts (status box, outputs) that hand them on as
// plain text (JSON, CSV).
std::string unescapeHtmlText(std::string_view markup);

// An attribute value between double or single quotes: as HTML text, and CR, LF and TAB
// as character references so the value arrives unchanged.
std::string escapeHtmlAttribute(std::string_view text);
// An attribute value between double quotes, as the tag writer puts every value: as
// escapeHtmlAttribute except that the apostrophe stays (it cannot end the value), so the
// quoted strings of an event handler keep their form.
std::string escapeDoubleQuotedAttribute(std::string_view text);

// The inside of a quoted script string, safe both in a script element and in an event
// attribute: backslash and both quotes are escaped, "<", ">" and "&" become \x3C,
// \x3E and \x26 (so neither "</script>" nor an entity can appear), control characters
// become \n, \r, \t or \xNN, and U+2028/U+2029 become \u2028/\u2029 (they end a line in
// older script engines).
std::string escapeScriptString(std::string_view text);
// escapeScriptString between double quotes.
std::string quotedScriptString(std::string_view text);

// A URL component (a path segment, a query name or value, a file name parameter):
// letters, digits and "-_.~" stay, every other UTF-8 byte becomes "%XX" (upper case).
std::string escapeUrlComponent(std::string_view text);
// A decoded URL path: each segment as escapeUrlComponent writes it, except that "$"
// stays as well; the "/" between segments stay. Nothing of the path (a CR, an LF, a
// "?", a "#", a blank) can then leave it in a Location header.
std::string escapeUrlPath(std::string_view path);

// The inside of a JSON string: quote, backslash and control characters escaped, and
// "<", ">" and "&" as \u003C, \u003E, \u0026 so the JSON may sit inside markup.
std::string escapeJsonString(std::string_view text);

// A CSS string between single quotes (a font family name): backslash and apostrophe
// are escaped with a backslash, and every control character, "<", ">", "&" and the
// double quote become a hexadecimal escape ("\\3C "), so the string can neither end
// early nor close the style element or attribute it sits in.
std::string quotedCssString(std::string_view text);

// Style rules for a style element: "<" becomes the CSS escape "\3C " (valid wherever a
// "<" can stand in a rule, and "<" has no other use in CSS), so no "</style>" in a font
// name, a class name or a value can close the element. Everything else stays.
std::string escapeStyleText(std::string_view text);

// A help text (labelValue false) or a quoted label value (true) of the metrics
// exposition format: backslash and line feed become \\ and \n, and in a label value the
// double quote becomes \".
std::string escapeMetricsText(std::string_view text, bool labelValue);

// A field of an access log line (request line, referer, user agent, user): the double
// quote and backslash become \" and \\, every control byte, DEL and every byte from
// 0x80 up becomes \xHH (upper case), so a field can neither end its quotes nor its
// line, whatever bytes a visitor sent. A field written without quotes (`bare`: the
// user) has its blanks as \x20 too, so it stays one field.
std::string escapeLogField(std::string_view text, bool bare = false);

}  // namespace orv
