/*
 * Table-driven tests of the text escapers used when pages are written: TextToHTML for element
 * text, TextToJSStringLiteral for text inside quoted script strings, and TextToHTMLStringLiteral
 * for numeric character references. ASCII-only case and trim helpers are checked as well. Each
 * table row runs under SCOPED_TRACE, so a failure names its row.
 */
#include "framework/render/MarkupText.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

// One row: input text, the three TextToHTML switches in call order, and the exact expected output.
struct HtmlCase {
  const char* name;
  std::string text;
  bool convertEOLs;
  bool convertSpaces;
  bool asyncCallback;
  std::string expected;
};

TEST(TextToHTMLTest, EscapesTheTable) {
  // Line-end conversion turns CR LF and a lone LF each into one <br> and drops a lone CR, so
  // a\r\nb\nc\rd becomes a<br>b<br>cd. In an async callback each &nbsp; has its & escaped once
  // more, giving &amp;nbsp;.
  const HtmlCase cases[] = {
      {"markup", "<b>", false, false, false, "&lt;b&gt;"},
      {"ampersand", "a&b", false, false, false, "a&amp;b"},
      {"quotes", "\"x\" 'y'", false, false, false, "&quot;x&quot; &#39;y&#39;"},
      {"line ends kept", "a\r\nb\nc\rd", false, false, false, "a\r\nb\nc\rd"},
      {"line ends converted", "a\r\nb\nc\rd", true, false, false, "a<br>b<br>cd"},
      {"spaces kept", "a b", false, false, false, "a b"},
      {"spaces converted", "a b  c", false, true, false, "a&nbsp;b&nbsp;&nbsp;c"},
      {"spaces in a callback", "a b", false, true, true, "a&amp;nbsp;b"},
      {"callback without conversion", "a b", false, false, true, "a b"},
      {"non-ASCII stays", "\xC3\xA4 \xE2\x82\xAC", false, false, false, "\xC3\xA4 \xE2\x82\xAC"},
      {"empty", "", true, true, false, ""},
      {"everything", "<a href='x'>\n", true, true, false, "&lt;a&nbsp;href=&#39;x&#39;&gt;<br>"},
  };
  for (const HtmlCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, TextToHTML(c.text, c.convertEOLs, c.convertSpaces, c.asyncCallback));
  }
}

TEST(TextToJSStringLiteralTest, EscapesTheTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"a\nb", "a\\nb"},
      {"a\r\nb", "a\\nb"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"it's", "it\\'s"},
      {"<script>", "\\x3Cscript\\x3E"},
      {"C:\\dir", "C:\\\\dir"},
      {"a&b", "a\\x26b"},
      {"</script><script>alert(1)</script>",
       "\\x3C/script\\x3E\\x3Cscript\\x3Ealert(1)\\x3C/script\\x3E"},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},
      {"\xC3\xBC", "\xC3\xBC"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(expected, TextToJSStringLiteral(text));
  }
}

TEST(TextToHTMLStringLiteralTest, KeepsOnlyTheSafeSetAndWritesCodesForTheRest) {
  // Only letters, digits and , - . _ stay; everything else becomes a decimal reference to its
  // UTF-8 code point, so two-byte ä is one &#228; and a stray 0xFF byte gives &#65533;.
  const std::pair<std::string, std::string> cases[] = {
      {"a b", "a&#32;b"},
      {"Az09,-._", "Az09,-._"},
      {"a=b&c", "a&#61;b&#38;c"},
      {"\"'<>", "&#34;&#39;&#60;&#62;"},
      {"\xC3\xA4", "&#228;"},             // one character, not two bytes
      {"\xE2\x82\xAC", "&#8364;"},        // the euro sign
      {"\xF0\x9F\x98\x80", "&#128512;"},  // outside the basic plane: its code point
      {"\xFF", "&#65533;"},               // not UTF-8: the replacement character
      {"a\r\nb", "a&#13;&#10;b"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(expected, TextToHTMLStringLiteral(text));
  }
}

TEST(TextToHTMLStringLiteralTest, VariantTurnsLineFeedsIntoBreaksAndDropsCarriageReturns) {
  // With the flag, LF becomes <br> and CR is dropped, while a space is still written as &#32;.
  EXPECT_EQ("a<br>b<br>c", TextToHTMLStringLiteral("a\r\nb\nc", true));
  EXPECT_EQ("a&#32;b", TextToHTMLStringLiteral("a b", true));
}

TEST(MarkupTextTest, CaseHelpersWorkOnAsciiOnly) {
  EXPECT_EQ("edit1", lowerAscii("EDIT1"));
  // Only ASCII letters change case; the UTF-8 bytes of ä pass through unchanged.
  EXPECT_EQ("EDIT1\xC3\xA4", upperAscii("edit1\xC3\xA4"));
  EXPECT_TRUE(equalsIgnoreCase("<!DOCTYPE html>", "<!doctype HTML>"));
  EXPECT_TRUE(startsWithIgnoreCase("/JS/IWBase.js", "/js/"));
  EXPECT_TRUE(endsWithIgnoreCase("script.JS", ".js"));
  EXPECT_FALSE(startsWithIgnoreCase("/j", "/js/"));
  EXPECT_EQ("a b", trimText(" \t a b \r\n"));
}

}  // namespace
}  // namespace orv
