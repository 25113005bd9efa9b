#include "transport/HttpDate.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace orv {

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Day number of 1970-01-01 in the system's day count.
constexpr std::int64_t kUnixEpochDay = 25569;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Whole milliseconds since 1899-12-30 00:00 of a date-time, honouring the convention
// for negative values (the fraction counts forwards from the day).
std::int64_t dateTimeToMs(double dt) {
  const double day = std::trunc(dt);
  const double frac = std::fabs(dt - day);
  return static_cast<std::int64_t>(day) * 86400000 +
         static_cast<std::int64_t>(std::llround(frac * 86400000.0));
}

// Writes `value` as exactly `width` decimal digits (0 <= value < 10^width).
char* putDigits(char* out, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

char* putText(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

// A year as at least four digits ("%04d").
char* putYear(char* out, int year) {
  if (year >= 0 && year <= 9999) return putDigits(out, year, 4);
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%04d", year);
  for (int i = 0; i < n; ++i) *out++ = digits[i];
  return out;
}

// "DD<sep>Mon<sep>YYYY<beforeTime>HH:MM:SS" of a broken-down time. Dates are formatted
// for every answer and access log line: by hand, which costs a fraction of a formatted
// print.
char* putDateAndTime(char* out, const std::tm& tm, char dateSeparator, char beforeTime) {
  out = putDigits(out, tm.tm_mday, 2);
  *out++ = dateSeparator;
  out = putText(out, kMonthNames[tm.tm_mon]);
  *out++ = dateSeparator;
  out = putYear(out, tm.tm_year + 1900);
  *out++ = beforeTime;
  out = putDigits(out, tm.tm_hour, 2);
  *out++ = ':';
  out = putDigits(out, tm.tm_min, 2);
  *out++ = ':';
  return putDigits(out, tm.tm_sec, 2);
}

// The broken-down UTC time of seconds since 1970, by calendar arithmetic: gmtime_r
// takes the C library's process-wide time zone lock, and every answer and access log
// line needs a date, on many connection threads at once.
std::tm gmtTm(std::time_t seconds) {
  using namespace std::chrono;
  const sys_seconds at{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss time{at - day};
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_wday = static_cast<int>(weekday{day}.c_encoding());
  tm.tm_hour = static_cast<int>(time.hours().count());
  tm.tm_min = static_cast<int>(time.minutes().count());
  tm.tm_sec = static_cast<int>(time.seconds().count());
  return tm;
}

// The broken-down local time of seconds since 1970. localtime_r takes the same lock, and
// an answer asks for the local time of the same second several times: each thread
// keeps its last few conversions, together with the zone they were made in (tzset
// with another zone changes the C library's zone names and offset).
std::tm localTm(std::time_t seconds) {
  struct Entry {
    std::time_t seconds = 0;
    long zoneOffset = 0;
    const char* zoneNames[2] = {nullptr, nullptr};
    std::tm tm{};
  };
  thread_local std::array<Entry, 4> cache{};
  thread_local std::size_t next = 0;
  const long zoneOffset = ::timezone;
  const char* const names[2] = {::tzname[0], ::tzname[1]};
  for (const Entry& e : cache) {
    if (e.zoneNames[0] != nullptr && e.seconds == seconds && e.zoneOffset == zoneOffset &&
        e.zoneNames[0] == names[0] && e.zoneNames[1] == names[1])
      return e.tm;
  }
  Entry& e = cache[next++ % cache.size()];
  localtime_r(&seconds, &e.tm);
  // Read after the conversion, which sets the zone up on the first call.
  e.seconds = seconds;
  e.zoneOffset = ::timezone;
  e.zoneNames[0] = ::tzname[0];
  e.zoneNames[1] = ::tzname[1];
  return e.tm;
}

std::string formatGmt(std::time_t seconds, char dateSeparator) {
  const std::tm tm = gmtTm(seconds);
  char buffer[64];
  char* p = putText(buffer, kDayNames[tm.tm_wday]);
  p = putText(p, ", ");
  p = putDateAndTime(p, tm, dateSeparator, ' ');
  p = putText(p, " GMT");
  return std::string(buffer, p);
}

}  // namespace

double unixToLocalDateTime(std::time_t seconds) {
  const std::tm tm = localTm(seconds);
  const std::int64_t days = daysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                          static_cast<unsigned>(tm.tm_mday)) +
                            kUnixEpochDay;
  const double frac = (tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec) / 86400.0;
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

double nowLocalDateTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  return unixToLocalDateTime(seconds) + static_cast<double>(ms % 1000) / 86400000.0;
}

std::time_t localDateTimeToUnix(double localDateTime) {
  // The wall-clock reading as if it were UTC, then corrected by the zone's offset at
  // that moment (a second pass settles readings near a daylight-saving change). Not
  // mktime: it re-reads the zone settings on every call under a process-wide lock.
  const std::int64_t ms = dateTimeToMs(localDateTime);
  std::int64_t seconds = ms / 1000;
  if (ms % 1000 < 0) --seconds;
  const auto asUtc = static_cast<std::time_t>(seconds - kUnixEpochDay * 86400);
  std::time_t t = asUtc;
  for (int pass = 0; pass < 2; ++pass) t = asUtc - localTm(t).tm_gmtoff;
  return t;
}

std::string httpDate(double localDateTime) {
  return formatGmt(localDateTimeToUnix(localDateTime), ' ');
}

std::string httpDateFromUnix(std::time_t seconds) { return formatGmt(seconds, ' '); }

std::string logDateFromUnix(std::time_t seconds) {
  const std::tm tm = gmtTm(seconds);
  char buffer[64];
  char* p = putDateAndTime(buffer, tm, '/', ':');
  p = putText(p, " +0000");
  return std::string(buffer, p);
}

std::string cookieDate(double localDateTime) {
  return formatGmt(localDateTimeToUnix(localDateTime), '-');
}

std::string dateTimeToText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

double textToDateTime(const std::string& text) {
  double value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && *begin == ' ') ++begin;
  const auto result = std::from_chars(begin, end, value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

}  // namespace orv
