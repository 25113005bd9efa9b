/*
 * Tests conversion between three things: day numbers, counted from 1899-12-30 and read as local
 * time; Unix seconds; and the text dates written for HTTP headers, cookies and the access log. It
 * then tests the Set-Cookie value, the response header writer and the status texts.
 * TimeZoneFixture sets TZ and calls tzset before each case, starting in UTC and restoring the
 * earlier zone afterwards, so results do not depend on the machine's zone. Cases that need another
 * zone switch to it with useZone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "transport/HttpDate.h"
#include "transport/Messages.h"
#include "transport/ReplyPacket.h"
#include "transport/TInHTTPResponseInfo.h"

namespace orv {
namespace {

// Runs each case in a fixed time zone and restores the previous one.
class TimeZoneFixture : public ::testing::Test {
 protected:
  // setenv alone does not change the zone the C library uses; tzset makes it read TZ again.
  void useZone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  void SetUp() override {
    // hadZone_ tells an unset TZ from a set one, so TearDown can unset it again instead of leaving
    // a value behind.
    if (const char* old = std::getenv("TZ")) saved_ = old, hadZone_ = true;
    // "UTC0" is the POSIX form of a zone with zero offset, so day numbers and GMT agree unless a
    // case picks another zone.
    useZone("UTC0");
  }
  void TearDown() override {
    if (hadZone_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string saved_;
  bool hadZone_ = false;
};

// 2026-12-08 21:57:14 as a day number: 46364 days after 1899-12-30.
constexpr double kSample = 46364.0 + (21 * 3600 + 57 * 60 + 14) / 86400.0;

using HttpDateTest = TimeZoneFixture;

TEST_F(HttpDateTest, WritesHeaderAndCookieForms) {
  EXPECT_EQ(httpDate(kSample), "Tue, 08 Dec 2026 21:57:14 GMT");
  EXPECT_EQ(cookieDate(kSample), "Tue, 08-Dec-2026 21:57:14 GMT");
  EXPECT_EQ(httpDateFromUnix(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST_F(HttpDateTest, WritesTheAccessLogFormInUtcWhateverTheZone) {
  useZone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(logDateFromUnix(0), "01/Jan/1970:00:00:00 +0000");
  // kSample is read as CET local time, one hour ahead of UTC in December, so 21:57:14 local is
  // 20:57:14 in the UTC log form.
  EXPECT_EQ(logDateFromUnix(localDateTimeToUnix(kSample)), "08/Dec/2026:20:57:14 +0000");
}

TEST_F(HttpDateTest, WritesYearsBeyondFourDigitsAndBeforeYearOneInFull) {
  struct Case {
    std::time_t seconds;
    const char* header;
    const char* log;
  };
  // 253402300800 is one second past the end of 9999, giving the five-digit year 10000. The last
  // two cases go back through year 0000 to -001, written with the sign instead of being cut to
  // four digits.
  const Case cases[] = {
      {-62135596800, "Mon, 01 Jan 0001 00:00:00 GMT", "01/Jan/0001:00:00:00 +0000"},
      {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT", "31/Dec/9999:23:59:59 +0000"},
      {253402300800, "Sat, 01 Jan 10000 00:00:00 GMT", "01/Jan/10000:00:00:00 +0000"},
      {-62167219200, "Sat, 01 Jan 0000 00:00:00 GMT", "01/Jan/0000:00:00:00 +0000"},
      {-62198755200, "Fri, 01 Jan -001 00:00:00 GMT", "01/Jan/-001:00:00:00 +0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(httpDateFromUnix(c.seconds), c.header);
    EXPECT_EQ(logDateFromUnix(c.seconds), c.log);
  }
}

// A thread keeps its latest conversions: a change of the zone must still show at once.
TEST_F(HttpDateTest, TheSameSecondFollowsAChangeOfZone) {
  const std::time_t second = localDateTimeToUnix(kSample);  // in UTC
  EXPECT_DOUBLE_EQ(unixToLocalDateTime(second), kSample);
  useZone("CET-1CEST,M3.5.0,M10.5.0/3");
  // The same second converted again must reflect the new zone at once: in December, CET is one
  // hour, 1/24 of a day, ahead of UTC.
  EXPECT_NEAR(unixToLocalDateTime(second), kSample + 1.0 / 24, 1e-9);
  EXPECT_EQ(httpDate(kSample), "Tue, 08 Dec 2026 20:57:14 GMT");
  useZone("UTC0");
  EXPECT_DOUBLE_EQ(unixToLocalDateTime(second), kSample);
  EXPECT_EQ(httpDate(kSample), "Tue, 08 Dec 2026 21:57:14 GMT");
}

TEST_F(HttpDateTest, ConvertsLocalTimeToGmt) {
  useZone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(httpDate(kSample), "Tue, 08 Dec 2026 20:57:14 GMT");
  // Summer time: two hours ahead of GMT.
  const double july = 46212.0 + 12.0 / 24.0;  // 2026-07-09 12:00 local
  // Noon local in summer time is 10:00 GMT, while the December sample shifts by only one hour.
  EXPECT_EQ(httpDate(july), "Thu, 09 Jul 2026 10:00:00 GMT");
}

TEST_F(HttpDateTest, RoundTripsUnixSecondsAndDayNumbers) {
  // Zero, a recent second and one day before the epoch must each survive the trip to a day number
  // and back unchanged.
  for (std::time_t t : {std::time_t{0}, std::time_t{1700000000}, std::time_t{-86400}}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(localDateTimeToUnix(unixToLocalDateTime(t)), t);
  }
  // In UTC the epoch falls 25569 days after 1899-12-30, the origin of the day numbers.
  EXPECT_EQ(unixToLocalDateTime(0), 25569.0);
}

// Read backwards, -1.25 would be 1899-12-28 18:00. Instead, the integer part names the day and the
// fraction adds time after its midnight.
TEST_F(HttpDateTest, ReadsNegativeDayNumbersWithTheirFractionForwards) {
  // -1.25 is 1899-12-29 06:00.
  EXPECT_EQ(httpDate(-1.25), "Fri, 29 Dec 1899 06:00:00 GMT");
}

TEST_F(HttpDateTest, WritesDayNumbersAsShortestDecimalText) {
  for (double v : {0.0, -1.0, 46364.5, kSample}) {
    SCOPED_TRACE(v);
    // Writing and reading back must give exactly the same double, so the text must keep enough
    // digits for kSample's fraction.
    EXPECT_EQ(textToDateTime(dateTimeToText(v)), v);
  }
  EXPECT_EQ(dateTimeToText(-1), "-1");
  EXPECT_EQ(dateTimeToText(46364.5), "46364.5");
  EXPECT_EQ(textToDateTime("junk"), 0);
}

using SetCookieTest = TimeZoneFixture;

TEST_F(SetCookieTest, WritesPathDomainFlagsAndExpiry) {
  struct Case {
    const char* name;
    HttpCookie cookie;
    std::string expected;
  };
  const double now = kSample;
  // An expiry one day after now gives Max-Age=86400 plus an Expires date in the cookie form. An
  // expiry of -1 gives Expires at day -1 with no Max-Age. An expiry of 0 gives neither, and an
  // empty path drops Path.
  const std::vector<Case> cases = {
      {"session cookie",
       {"IW_ORVWS", "abc_1", "/", 0, "", false, false, ""},
       "IW_ORVWS=abc_1; Path=/"},
      {"all fields",
       {"a", "1", "/p", now + 1, "example.org", true, true, ""},
       "a=1; Path=/p; Domain=example.org; Secure; HttpOnly; Max-Age=86400; "
       "Expires=Wed, 09-Dec-2026 21:57:14 GMT"},
      {"delete",
       {"a", "", "/", -1, "", false, false, ""},
       "a=; Path=/; Expires=Fri, 29-Dec-1899 00:00:00 GMT"},
      {"empty path", {"a", "1", "", 0, "", false, false, ""}, "a=1"},
      {"same site",
       {"a", "1", "/", 0, "", true, false, "Lax"},
       "a=1; Path=/; HttpOnly; SameSite=Lax"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(setCookieValue(c.cookie, now), c.expected);
  }
  // A line break is not repaired here: the header writer refuses the whole answer.
  TInHTTPResponseInfo r;
  r.Cookies = {HttpCookie{"a", "1\r\nX: y", "", 0, "", false, false, ""}};
  // headerIsClean looks into cookie values, so the carriage return and line feed inside "1\r\nX:
  // y" mark the header unclean.
  EXPECT_FALSE(r.headerIsClean());
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

using ResponseHeaderTest = TimeZoneFixture;

TEST_F(ResponseHeaderTest, WritesHeaderLinesInTheirFixedOrder) {
  TInHTTPResponseInfo r;
  r.setCloseConnection(true);
  r.Server = "ORV";
  r.Location = "/next";
  r.LastModified = kSample;
  r.Expires = kSample + 1;
  r.CacheControl = "private";
  r.ContentText = "abc";
  r.setContentType("text/plain; charset=UTF-8");
  r.CustomHeaders = {{"X-One", "1"}, {"Connection", "keep-alive"}, {"X-One", "2"}};
  r.Cookies = {HttpCookie{"a", "1", "/", 0, "", false, false, ""}};
  // A repeated custom header keeps only its last value, as X-One shows. Date and Expires are
  // written in GMT from the day numbers given.
  EXPECT_EQ(r.buildHeader(kSample),
            "HTTP/1.1 200 OK\r\n"
            "Connection: keep-alive\r\n"  // set twice: first place, last value
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Length: 3\r\n"
            "Cache-control: private\r\n"
            "Date: Tue, 08 Dec 2026 21:57:14 GMT\r\n"
            "Expires: Wed, 09 Dec 2026 21:57:14 GMT\r\n"
            "X-One: 2\r\n"
            "Server: ORV\r\n"
            "Location: /next\r\n"
            "Last-Modified: Tue, 08 Dec 2026 21:57:14 GMT\r\n"
            "Set-Cookie: a=1; Path=/\r\n"
            "\r\n");
  // A response header can be built only once; a second call throws instead of writing it again.
  try {
    r.buildHeader(kSample);
    FAIL() << "written twice";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Header has already been written.");
  }
}

TEST_F(ResponseHeaderTest, CountsTheContentInItsCharset) {
  TInHTTPResponseInfo r;
  r.ContentText = "caf\xC3\xA9";  // 5 bytes in UTF-8, 4 in ISO-8859-1
  const std::string header = r.buildHeader(kSample);
  // With no content type set, the default names ISO-8859-1, and Content-Length counts the text
  // after conversion to that charset.
  EXPECT_NE(header.find("Content-Type: text/html; charset=ISO-8859-1\r\n"), std::string::npos);
  EXPECT_NE(header.find("Content-Length: 4\r\n"), std::string::npos);
}

TEST_F(ResponseHeaderTest, WritesAContentRange) {
  TInHTTPResponseInfo r;
  r.ContentRangeStart = 0;
  r.ContentRangeEnd = 99;
  r.ContentRangeInstanceLength = 1000;
  r.AcceptRanges = "bytes";
  const std::string header = r.buildHeader(kSample);
  EXPECT_NE(header.find("Content-Range: bytes 0-99/1000\r\nAccept-Ranges: bytes\r\n"),
            std::string::npos);
}

TEST(StatusTextTest, NamesEveryListedCode) {
  const std::vector<std::pair<int, std::string>> cases = {
      {100, "Continue"},
      {200, "OK"},
      {203, "Non-authoritative Information"},
      {302, "Moved Temporarily"},
      {304, "Not Modified"},
      {400, "Bad Request"},
      {405, "Method not allowed"},
      {411, "Length Required"},
      {413, "Request Entity Too Long"},
      {414, "Request-URI Too Long. 256 Chars max"},
      {417, "Expectation Failed"},
      {500, "Internal Server Error"},
      {504, "Gateway timeout"},
      {505, "HTTP version not supported"},
      {511, "Network Authentication Required"},
      {299, "Unknown Response Code"},
      {0, "Unknown Response Code"}};
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    // Codes outside the list, here 299 and 0, fall back to "Unknown Response Code" even when they
    // lie within a known range.
    EXPECT_EQ(msg::httpStatusText(code), text);
  }
}

}  // namespace
}  // namespace orv
