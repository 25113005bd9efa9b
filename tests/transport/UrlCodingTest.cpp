/*
 * Pins the behaviour of the URL and header helpers: urlDecode and decodeParams, which turn percent
 * sequences into UTF-8 read in the request's charset, plus parseCookies and the folded and
 * repeated headers of TInHeaderList. It also checks how TInHTTPRequestInfo reads the version,
 * Content-Length and charset, how TInHTTPResponseInfo splits the content type, and covers
 * utf8ToCharset and base64. Each table-driven test runs its cases under SCOPED_TRACE so that a
 * failure names its case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UrlCoding.h"
#include "transport/TInHTTPRequestInfo.h"
#include "transport/TInHTTPResponseInfo.h"
#include "transport/TInHeaderList.h"

namespace orv {
namespace {

// charset names the encoding the decoded bytes are read in; expected is the UTF-8 result.
struct DecodeCase {
  const char* name;
  std::string input;
  std::string charset;
  std::string expected;
};

TEST(UrlDecodeTest, DecodesPercentSequencesInTheTargetCharset) {
  // %u takes four hex digits as one UTF-16 unit, so D83D then DE00 join into U+1F600 (four UTF-8
  // bytes), while a high surrogate with no partner becomes U+FFFD. A malformed sequence loses only
  // its percent sign, and a plus sign stays literal here.
  const std::vector<DecodeCase> cases = {
      {"plain", "/a/b.html", "UTF-8", "/a/b.html"},
      {"blank", "/a%20b", "UTF-8", "/a b"},
      {"upper and lower hex", "%4a%4A", "UTF-8", "JJ"},
      {"utf-8 bytes", "%C3%A9t%C3%A9", "UTF-8", "\xC3\xA9t\xC3\xA9"},
      {"%u unit", "%u00E9", "UTF-8", "\xC3\xA9"},
      {"%u surrogate pair", "%uD83D%uDE00", "UTF-8", "\xF0\x9F\x98\x80"},
      {"lone surrogate", "%uD83Dx", "UTF-8", "\xEF\xBF\xBDx"},
      {"invalid sequence drops the percent", "%zz1", "UTF-8", "zz1"},
      {"percent at the end", "abc%", "UTF-8", "abc"},
      {"one hex digit", "a%4", "UTF-8", "a4"},
      {"plus stays in paths", "a+b", "UTF-8", "a+b"},
      {"latin-1 byte", "%E9", "ISO-8859-1", "\xC3\xA9"},
      {"windows-1252 euro", "%80", "windows-1252", "\xE2\x82\xAC"},
      {"invalid utf-8 becomes U+FFFD", "%FF", "UTF-8", "\xEF\xBF\xBD"},
      {"nul byte kept", "a%00b", "UTF-8", std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(urlDecode(c.input, c.charset), c.expected);
  }
}

TEST(DecodeParamsTest, SplitsAtAmpersandsAndDecodesEachPiece) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> expected;
  };
  // Unlike urlDecode, decodeParams turns '+' into a blank and splits before decoding, so an
  // encoded ampersand stays inside its piece. Empty pieces in the middle or at the start are kept,
  // but a trailing ampersand adds none.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"two", "x=1+2&y=%41", {"x=1 2", "y=A"}},
      {"empty piece", "a=1&&b=2", {"a=1", "", "b=2"}},
      {"leading ampersand", "&a", {"", "a"}},
      {"trailing ampersand adds nothing", "a=1&", {"a=1"}},
      {"encoded plus", "a=%2B", {"a=+"}},
      {"encoded ampersand stays inside", "a=%26b", {"a=&b"}},
      {"no equals", "flag", {"flag"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeParams(c.input, "UTF-8"), c.expected);
  }
}

// Pieces of plain ASCII are taken as they are; any other byte still goes through the
// charset's decoding and the UTF-8 check.
TEST(DecodeParamsTest, DecodesBytesBeyondAsciiInTheRequestsCharset) {
  struct Case {
    const char* name;
    std::string charset;
    std::string input;
    std::vector<std::string> expected;
  };
  // A raw Latin-1 byte E9 comes out as the UTF-8 bytes C3 A9, and FF is no valid UTF-8 byte, so it
  // becomes EF BF BD (U+FFFD).
  const std::vector<Case> cases = {
      {"plain ASCII", "UTF-8", "IW_width=1280&a=b", {"IW_width=1280", "a=b"}},
      {"plain ASCII, Latin-1", "ISO-8859-1", "a=b", {"a=b"}},
      {"raw UTF-8 kept", "UTF-8", "a=caf\xC3\xA9&b=1", {"a=caf\xC3\xA9", "b=1"}},
      {"invalid byte replaced", "UTF-8", "a=\xFF", {"a=\xEF\xBF\xBD"}},
      {"raw Latin-1 byte", "ISO-8859-1", "a=\xE9", {"a=\xC3\xA9"}},
      {"control character kept",
       "UTF-8",
       "a=\x01"
       "b",
       {"a=\x01"
        "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeParams(c.input, c.charset), c.expected);
  }
}

TEST(ParseCookiesTest, SplitsAtSemicolonsAndTrimsTheLeft) {
  std::vector<std::pair<std::string, std::string>> cookies;
  // The empty piece between the two semicolons yields no cookie, a value is split off at the first
  // '=' only, and a name with no '=' gets an empty value.
  parseCookies("a=1; b=2;;  c=x=y; flag", cookies);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "1"}, {"b", "2"}, {"c", "x=y"}, {"flag", ""}};
  EXPECT_EQ(cookies, expected);
}

TEST(HeaderListTest, ReadsNamesValuesAndContinuationLines) {
  TInHeaderList h;
  // Values are trimmed on both sides, and lines starting with a tab or blank fold into the
  // previous header, joined by single blanks. The seven lines give a count of five, since the two
  // Host lines count separately.
  for (const char* line : {"Host:  example  ", "X-Long: first", "\tsecond", "  third",
                           "host: other", "NoColon", "Empty:"}) {
    h.addLine(line);
  }
  EXPECT_EQ(h.Values("HOST"), "example");  // the first line wins
  EXPECT_EQ(h.Values("x-long"), "first second third");
  EXPECT_EQ(h.allValues("Host"), (std::vector<std::string>{"example", "other"}));
  EXPECT_TRUE(h.has("Empty"));
  EXPECT_EQ(h.Values("Empty"), "");
  EXPECT_EQ(h.Values("Missing"), "");
  EXPECT_EQ(h.count(), 5u);
}

TEST(RequestInfoTest, ReadsVersionNumbers) {
  struct Case {
    std::string version;
    int major, minor;
  };
  // A number that is absent or unreadable leaves -1, HTTP/2 with no dot still gives major 2, and
  // the text 1.-1 ends with the same -1 minor as a missing one.
  for (const auto& c : std::vector<Case>{{"HTTP/1.1", 1, 1},
                                         {"HTTP/1.0", 1, 0},
                                         {"HTTP/2", 2, -1},
                                         {"HTTP/x.y", -1, -1},
                                         {"junk", -1, -1},
                                         {"HTTP/1.-1", 1, -1}}) {
    SCOPED_TRACE(c.version);
    TInHTTPRequestInfo r;
    r.Version = c.version;
    r.parseVersion();
    EXPECT_EQ(r.VersionMajor, c.major);
    EXPECT_EQ(r.VersionMinor, c.minor);
  }
}

TEST(RequestInfoTest, ReadsContentLengthOnlyAsAWholeNumber) {
  struct Case {
    const char* value;
    std::int64_t length;
    bool has;
  };
  // A negative value, trailing text, an empty value or one too large for 64 bits all leave
  // ContentLength at -1 and HasContentLength false.
  for (const auto& c : std::vector<Case>{{"0", 0, true},
                                         {"42", 42, true},
                                         {"-1", -1, false},
                                         {"12abc", -1, false},
                                         {"", -1, false},
                                         {"99999999999999999999999", -1, false}}) {
    SCOPED_TRACE(c.value);
    TInHTTPRequestInfo r;
    r.RawHeaders.addLine(std::string("Content-Length: ") + c.value);
    r.fillStandardHeaders();
    EXPECT_EQ(r.ContentLength, c.length);
    EXPECT_EQ(r.HasContentLength, c.has);
  }
}

TEST(RequestInfoTest, TakesTheCharsetFromTheContentType) {
  TInHTTPRequestInfo r;
  // Quotes around the charset value are removed; with no Content-Type at all the charset falls
  // back to UTF-8.
  r.RawHeaders.addLine("Content-Type: text/plain; charset=\"ISO-8859-1\"");
  r.fillStandardHeaders();
  EXPECT_EQ(r.CharSet, "ISO-8859-1");
  TInHTTPRequestInfo none;
  none.fillStandardHeaders();
  EXPECT_EQ(none.CharSet, "UTF-8");
}

TEST(ResponseInfoTest, SplitsTheCharsetOffTheContentType) {
  TInHTTPResponseInfo r;
  // CharSet is cleared before the second call, so that check shows only that a bare type sets no
  // charset, not that an old one is erased.
  r.setContentType("text/html; charset=UTF-8");
  EXPECT_EQ(r.ContentType, "text/html");
  EXPECT_EQ(r.CharSet, "UTF-8");
  r.CharSet.clear();
  r.setContentType("image/png");
  EXPECT_EQ(r.ContentType, "image/png");
  EXPECT_EQ(r.CharSet, "");
}

TEST(CharsetTest, EncodesContentTextInTheNamedCharset) {
  // A character the target charset lacks becomes '?', as the euro sign does in ISO-8859-1, while
  // windows-1252 maps it to byte 80; a lowercase utf-8 name is accepted too.
  EXPECT_EQ(utf8ToCharset("caf\xC3\xA9 \xE2\x82\xAC", "ISO-8859-1"), "caf\xE9 ?");
  EXPECT_EQ(utf8ToCharset("\xE2\x82\xAC", "windows-1252"), "\x80");
  EXPECT_EQ(utf8ToCharset("\xE2\x82\xAC", "utf-8"), "\xE2\x82\xAC");
}

TEST(Base64Test, RoundTripsAndSkipsForeignCharacters) {
  for (const std::string s : {"", "a", "ab", "abc", "user:pass word", "\xFF\x00\x10"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(base64Decode(base64Encode(s)), s);
  }
  // The decoder skips characters outside the base64 alphabet, such as this newline.
  EXPECT_EQ(base64Decode("dXNl\ncjpwdw=="), "user:pw");
}

}  // namespace
}  // namespace orv
