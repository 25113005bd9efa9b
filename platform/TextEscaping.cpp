/*
 * Escapes text for each context a page writes into: HTML text and attributes, JavaScript and JSON
 * strings, CSS strings and style blocks, URL components and paths, metrics text and log fields.
 * Each function walks the input byte by byte and emits either the byte or an escape. The HTML
 * functions share htmlEntityOf's five entities, and the script and JSON escapers share
 * lineSeparatorAt. Bytes of multi-byte UTF-8 pass through unchanged except in escapeUrlComponent
 * and escapeLogField, which hex-escape them.
 */
#include "platform/TextEscaping.h"

namespace orv {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Upper-case digits with the given prefix: ("\\x", 0x3C) appends "\x3C".
void appendHexByte(std::string& out, const char* prefix, unsigned char c) {
  out += prefix;
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// The length of U+2028 or U+2029 starting at text[i] (3), else 0.
std::size_t lineSeparatorAt(std::string_view text, std::size_t i) {
  // i + 2 is checked against the size before the two following bytes are read. E2 80 A8 is the
  // UTF-8 of U+2028 and E2 80 A9 that of U+2029.
  return static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size() &&
                 static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text[i + 2]) == 0xA9)
             ? 3
             : 0;
}

}  // namespace

const char* htmlEntityOf(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

std::string escapeHtmlText(std::string_view text) {
  std::string out;
  // An extra eighth is reserved as room for entities; longer output just grows the string.
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (const char* entity = htmlEntityOf(c))
      out += entity;
    else
      out += c;
  }
  return out;
}

std::string unescapeHtmlText(std::string_view markup) {
  // Exactly the characters escapeHtmlText replaces, with the entities htmlEntityOf gives.
  static constexpr char kEscaped[] = {'&', '<', '>', '"', '\''};
  std::string out;
  out.reserve(markup.size());
  for (std::size_t i = 0; i < markup.size();) {
    bool replaced = false;
    if (markup[i] == '&') {
      for (const char c : kEscaped) {
        const std::string_view entity = htmlEntityOf(c);
        // substr clamps at the end of the input, so "&am" at the very end matches nothing and is
        // copied as written. The scan is a single pass: "&amp;lt;" becomes "&lt;", not "<".
        if (markup.substr(i, entity.size()) == entity) {
          out += c;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += markup[i++];
  }
  return out;
}

namespace {

std::string escapeAttribute(std::string_view text, bool apostrophe) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    // This check must come before htmlEntityOf. In a double-quoted value an apostrophe is
    // harmless, so it stays literal instead of becoming "&#39;".
    if (c == '\'' && !apostrophe)
      out += c;
    else if (const char* entity = htmlEntityOf(c))
      out += entity;
    else if (c == '\n')
      out += "&#10;";
    else if (c == '\r')
      out += "&#13;";
    else if (c == '\t')
      out += "&#9;";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string escapeHtmlAttribute(std::string_view text) { return escapeAttribute(text, true); }

std::string escapeDoubleQuotedAttribute(std::string_view text) {
  return escapeAttribute(text, false);
}

std::string escapeScriptString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (const std::size_t n = lineSeparatorAt(text, i)) {
      // Adding n - 1 here plus the loop's own ++i skips all three bytes of the separator.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += n - 1;
      continue;
    }
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      // These come out as \x3C, \x3E and \x26, so the string never contains "</script>" or other
      // markup inside an inline script.
      case '<':
      case '>':
      case '&':
        appendHexByte(out, "\\x", static_cast<unsigned char>(c));
        break;
      default:
        // The remaining control bytes and DEL become \xNN, for example a byte of 0x01 becomes
        // "\x01".
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
          appendHexByte(out, "\\x", static_cast<unsigned char>(c));
        else
          out += c;
    }
  }
  return out;
}

std::string quotedScriptString(std::string_view text) {
  return "\"" + escapeScriptString(text) + "\"";
}

std::string escapeUrlComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Only letters, digits and "-_.~" pass through. Everything else becomes %XX byte by byte: a
    // space becomes "%20" and "é" (C3 A9) becomes "%C3%A9".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      appendHexByte(out, "%", c);
    }
  }
  return out;
}

std::string quotedCssString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "'";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&' || c == '"') {
      out += '\\';
      // CSS hex escapes drop the leading zero: '\n' becomes "\A " and '<' becomes "\3C ". The
      // space that follows ends the escape, so a hex digit right after it is not read as part of
      // the escape.
      if (c >= 0x10) out += kHex[c >> 4];
      out += kHex[c & 0xF];
      out += ' ';
    } else {
      out += ch;
    }
  }
  out += '\'';
  return out;
}

std::string escapeUrlPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (;;) {
    const auto slash = path.find('/');
    // With no slash left, npos takes the whole rest of the path as the last segment.
    const std::string_view segment = path.substr(0, slash);
    for (std::size_t from = 0; from < segment.size();) {
      const auto dollar = segment.find('$', from);
      // When no '$' remains, dollar - from is huge and substr clamps it to the end of the segment.
      // Each '$' is kept literally: "a b/$x" becomes "a%20b/$x".
      out += escapeUrlComponent(segment.substr(from, dollar - from));
      if (dollar == std::string_view::npos) break;
      out += '$';
      from = dollar + 1;
    }
    if (slash == std::string_view::npos) break;
    out += '/';
    // A trailing slash leaves an empty path, so "a/" gives "a/" and the next pass adds nothing.
    path.remove_prefix(slash + 1);
  }
  return out;
}

std::string escapeJsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (const std::size_t n = lineSeparatorAt(text, i)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += n - 1;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&')
          appendHexByte(out, "\\u00", c);
        else
          out += static_cast<char>(c);
    }
  }
  return out;
}

std::string escapeStyleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only '<' is escaped, as "\3C ", which is enough to keep "</style>" out of a style block.
    if (c == '<')
      out += "\\3C ";
    else
      out += c;
  }
  return out;
}

std::string escapeMetricsText(std::string_view text, bool labelValue) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // When labelValue is true, '"' is escaped as well; otherwise only backslash and newline are.
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '"' && labelValue)
      out += "\\\"";
    else
      out += c;
  }
  return out;
}

std::string escapeLogField(std::string_view text, bool bare) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b >= 0x7F || (bare && c == ' ')) {
      appendHexByte(out, "\\x", b);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace orv
