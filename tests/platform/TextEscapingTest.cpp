/*
 * Tests the escaping function for each output context: HTML text and attribute, script string, URL
 * component, CSS string, JSON string and access log field. One test runs each text of kAttacks
 * through every function and checks that the characters able to end or break that context are gone
 * or escaped. A second test compares exact outputs. A third checks that unescapeHtmlText reverses
 * escapeHtmlText and leaves other entities alone.
 */
#include "platform/TextEscaping.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

// Texts a visitor or the solver may send, each meant to leave the context it lands in.
const std::string kAttacks[] = {
    "<img src=x onerror=alert(1)>",
    "\"><script>alert(1)</script>",
    "</script><script>alert(1)</script>",
    "'-alert(1)-'",
    "a\xE2\x80\xA8"
    "b\xE2\x80\xA9"
    "c",
    "&lt;b&gt;&#39;",
    "line\r\nbreak\t\x01",
};

TEST(TextEscapingTest, NothingOfAnAttackSurvivesInItsContext) {
  for (const std::string& text : kAttacks) {
    SCOPED_TRACE(text);
    for (const std::string& html : {escapeHtmlText(text), escapeHtmlAttribute(text)}) {
      // Both HTML forms must write the four markup and quote characters as entities.
      EXPECT_EQ(html.find_first_of("<>\"'"), std::string::npos) << html;
      // Every "&" starts an entity the escaping wrote.
      for (auto at = html.find('&'); at != std::string::npos; at = html.find('&', at + 1))
        EXPECT_NE(html.find(';', at), std::string::npos) << html;
    }
    // Attribute escaping also turns carriage return, line feed and tab into entities, as the exact
    // attribute case "&#13;&#10;&#9;" shows.
    EXPECT_EQ(escapeHtmlAttribute(text).find_first_of("\r\n\t"), std::string::npos);
    const std::string script = escapeScriptString(text);
    EXPECT_EQ(script.find_first_of("<>&\r\n\x01"), std::string::npos) << script;
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA9"), std::string::npos);
    // A quote may remain in the script string only directly after a backslash.
    for (auto at = script.find_first_of("'\""); at != std::string::npos;
         at = script.find_first_of("'\"", at + 1))
      EXPECT_TRUE(at > 0 && script[at - 1] == '\\') << script;
    // A URL component keeps only unreserved characters and percent signs, so every other byte
    // becomes a %XX triple.
    const std::string url = escapeUrlComponent(text);
    EXPECT_EQ(url.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                    "0123456789-_.~%"),
              std::string::npos)
        << url;
    // A CSS string: no markup character, no line end; every quote escaped.
    const std::string css = quotedCssString(text);
    // quotedCssString wraps its result in single quotes, so the first and last characters are cut
    // off before the inside is checked.
    const std::string cssInside = css.substr(1, css.size() - 2);
    EXPECT_EQ(cssInside.find_first_of("<>&\"\r\n\x01"), std::string::npos) << css;
    for (auto at = cssInside.find('\''); at != std::string::npos; at = cssInside.find('\'', at + 1))
      EXPECT_TRUE(at > 0 && cssInside[at - 1] == '\\') << css;
    const std::string json = escapeJsonString(text);
    EXPECT_EQ(json.find_first_of("<>&\r\n\x01"), std::string::npos) << json;
    // An access log field: no byte outside printable ASCII, every quote escaped.
    for (bool bare : {false, true}) {
      // Both the quoted and the bare form are checked. The bare form must also escape the space,
      // so the field cannot split at a blank.
      const std::string field = escapeLogField(text, bare);
      for (char c : field)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F && !(bare && c == ' ')) << field;
      for (auto at = field.find('"'); at != std::string::npos; at = field.find('"', at + 1))
        EXPECT_TRUE(at > 0 && field[at - 1] == '\\') << field;
    }
  }
}

TEST(TextEscapingTest, WritesEachContextsForm) {
  struct Case {
    const char* name;
    std::string got;
    std::string expected;
  };
  // Each case pairs an actual output with its exact expected text. For example, the script form
  // writes "<" as \x3C and ">" as \x3E. The CSS form writes "<" as \3C followed by a space, which
  // ends the hex escape.
  const Case cases[] = {
      {"text", escapeHtmlText("a<b>&\"'\r\n"), "a&lt;b&gt;&amp;&quot;&#39;\r\n"},
      {"attribute", escapeHtmlAttribute("a\"'\r\n\tb"), "a&quot;&#39;&#13;&#10;&#9;b"},
      {"script", escapeScriptString("</script>\\'\"&\n\r\t\x7F"),
       "\\x3C/script\\x3E\\\\\\'\\\"\\x26\\n\\r\\t\\x7F"},
      {"script line separators", escapeScriptString("\xE2\x80\xA8\xE2\x80\xA9"), "\\u2028\\u2029"},
      {"quoted script", quotedScriptString("a\"b"), "\"a\\\"b\""},
      {"url", escapeUrlComponent("a b/\r\n%\xC3\xA4~"), "a%20b%2F%0D%0A%25%C3%A4~"},
      {"json", escapeJsonString("\"\\\b\f\n\r\t<\x01"), "\\\"\\\\\\b\\f\\n\\r\\t\\u003C\\u0001"},
      {"non-ASCII stays", escapeHtmlText("\xC3\xA4\xE2\x82\xAC"), "\xC3\xA4\xE2\x82\xAC"},
      {"log field", escapeLogField("GET /\"a\\b\" \r\n\t\x7F\x1B[0m"),
       "GET /\\\"a\\\\b\\\" \\x0D\\x0A\\x09\\x7F\\x1B[0m"},
      {"log field non-ASCII", escapeLogField("\xC3\xA4\xFF"), "\\xC3\\xA4\\xFF"},
      {"bare log field", escapeLogField("a b\"", true), "a\\x20b\\\""},
      {"css string", quotedCssString("It's a\\b<\n"), "'It\\'s a\\\\b\\3C \\A '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(TextEscapingTest, UnescapingGivesBackWhatHtmlTextEscapingWrote) {
  const char* texts[] = {"", "plain", "Illegal input for Q = <img src=x onerror=alert(1)>",
                         "\"><script>alert(1)</script>", "'-alert(1)-'", "a & b &amp; c",
                         "Water 20 \xC2\xB0" "C", "&#10; &nbsp; stay"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Every text, even one already holding "&amp;", must come back unchanged, so the unescaping
    // must reverse exactly what escapeHtmlText wrote.
    EXPECT_EQ(unescapeHtmlText(escapeHtmlText(text)), text);
  }
  // Other entities are not this module's writing and stay as they are.
  EXPECT_EQ(unescapeHtmlText("&nbsp;&#10;&amp"), "&nbsp;&#10;&amp");
}

}  // namespace
}  // namespace orv
