/*
 * Converts an x87 extended value into its exact decimal digits and prints them in fixed or
 * scientific form. DecimalDigits::of splits the value into an integer significand and a power of
 * two, then multiplies a base-10^9 BigDecimal so that no floating-point rounding touches the
 * digits. The result is a truncated digit string plus the power of ten of its first digit. roundAt
 * then rounds that string at a chosen decimal place. fixedConversion and scientificConversion read
 * the rounded digits place by place through digitAt.
 */
#include "app/mylib/DecimalDigits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/mylib/Messages.h"
#include "app/mylib/myLib.h"

namespace orv::detail {

namespace {

constexpr std::uint32_t kLimbBase = 1000000000u;  // 10^9 per limb
constexpr std::uint64_t kPow5_13 = 1220703125u;   // the largest power of 5 below 2^32

// Unsigned big integer in base 10^9, least significant limb first.
class BigDecimal {
 public:
  // The do-while keeps one limb even for v = 0, so limbs_.back() always exists.
  explicit BigDecimal(std::uint64_t v) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(v % kLimbBase));
      v /= kLimbBase;
    } while (v != 0);
  }

  // Multiplies by m <= 2^32: limb * m + carry stays below 2^64.
  void multiply(std::uint64_t m) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t cur = limb * m + carry;
      limb = static_cast<std::uint32_t>(cur % kLimbBase);
      carry = cur / kLimbBase;
    }
    // The leftover carry can span more than one limb, so it is split at 10^9 until it is gone.
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kLimbBase));
      carry /= kLimbBase;
    }
  }

  void multiplyByPowerOf2(int n) {
    // Splits 2^n into 2^32 factors, the largest that multiply accepts. For example, n = 70 gives
    // two multiplications by 2^32 and one by 2^6.
    for (; n >= 32; n -= 32) multiply(std::uint64_t{1} << 32);
    if (n > 0) multiply(std::uint64_t{1} << n);
  }

  void multiplyByPowerOf5(int n) {
    for (; n >= 13; n -= 13) multiply(kPow5_13);
    if (n > 0) {
      std::uint64_t p = 1;
      while (n-- > 0) p *= 5;
      multiply(p);
    }
  }

  // Number of decimal digits and the first `count` of them (truncated).
  int digitCount() const {
    // For limbs {5, 12}, the top limb 12 gives 2 digits, so the count is 2 + 9 = 11.
    int topDigits = 0;
    for (std::uint32_t t = limbs_.back(); t != 0; t /= 10) ++topDigits;
    return topDigits + 9 * static_cast<int>(limbs_.size() - 1);
  }

  std::string leadingDigits(int count) const {
    std::string out;
    out.reserve(static_cast<std::size_t>(count) + 9);
    char buf[10];
    // Walks from the most significant limb and stops once enough digits are collected. Each limb
    // is expanded to nine digits with leading zeros.
    for (std::size_t i = limbs_.size(); i-- > 0 && static_cast<int>(out.size()) < count;) {
      std::uint32_t limb = limbs_[i];
      for (int k = 8; k >= 0; --k) {
        buf[k] = static_cast<char>('0' + limb % 10);
        limb /= 10;
      }
      int from = 0;
      // Only the top limb drops its leading zeros, and it keeps at least one digit.
      if (i == limbs_.size() - 1) {
        while (from < 8 && buf[from] == '0') ++from;
      }
      out.append(buf + from, buf + 9);
    }
    if (static_cast<int>(out.size()) > count) out.resize(static_cast<std::size_t>(count));
    return out;
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

std::string padLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string nonFiniteText(long double v) {
  if (std::isnan(v)) return std::string(msg::kNumberNaN);
  return std::string(v < 0 ? msg::kNumberMinusInfinity : msg::kNumberInfinity);
}

}  // namespace

DecimalDigits DecimalDigits::of(long double v) {
  DecimalDigits out;
  // The x87 extended format: 64-bit significand with an explicit integer bit, then
  // 15 exponent bits (bias 16383) and the sign.
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &v, sizeof v);
  std::uint64_t mantissa;
  std::memcpy(&mantissa, bytes, sizeof mantissa);
  std::uint16_t signExponent;
  std::memcpy(&signExponent, bytes + 8, sizeof signExponent);
  // A zero significand means zero, returned as an empty digit string.
  if (mantissa == 0) return out;
  const int biased = signExponent & 0x7fff;
  // Subtracting 63 turns the significand into an integer. Denormals (biased exponent 0) use an
  // exponent of 1.
  int binaryExponent = (biased == 0 ? 1 : biased) - 16383 - 63;
  // Dropping trailing zero bits keeps the big integer small. For 0.5 this leaves mantissa 1 and e
  // = -1, so n = 5, giving digits "5" with exponent_ -1.
  while ((mantissa & 1) == 0) {
    mantissa >>= 1;
    ++binaryExponent;
  }

  // |v| = mantissa * 2^e. For e < 0 that is mantissa * 5^-e * 10^e.
  BigDecimal n(mantissa);
  int decimalShift = 0;
  if (binaryExponent >= 0) {
    n.multiplyByPowerOf2(binaryExponent);
  } else {
    n.multiplyByPowerOf5(-binaryExponent);
    decimalShift = binaryExponent;
  }
  const int count = n.digitCount();
  out.digits_ = n.leadingDigits(kKept);
  while (!out.digits_.empty() && out.digits_.back() == '0') out.digits_.pop_back();
  out.exponent_ = count - 1 + decimalShift;
  return out;
}

char DecimalDigits::digitAt(int power) const {
  // exponent_ is the power of ten of digits_[0], so the index counts down from it. Places outside
  // the known digits read as '0'.
  const long index = static_cast<long>(exponent_) - power;
  if (index < 0 || index >= static_cast<long>(digits_.size())) return '0';
  return digits_[static_cast<std::size_t>(index)];
}

void DecimalDigits::roundAt(int lowestPower) {
  if (digits_.empty()) return;
  // keep counts the digits at or above lowestPower. For "1995" with exponent 0 and lowestPower -2,
  // keep is 3; the dropped '5' rounds up to "2", that is 2.00.
  const long keep = static_cast<long>(exponent_) - lowestPower + 1;
  if (keep >= static_cast<long>(digits_.size())) return;  // nothing known is dropped
  // The value lies below the half-unit place, so it rounds to zero.
  if (keep < 0) {
    digits_.clear();
    exponent_ = 0;
    return;
  }
  const bool up = digits_[static_cast<std::size_t>(keep)] >= '5';
  digits_.resize(static_cast<std::size_t>(keep));
  if (up) {
    // Half away from zero on the magnitude: add one at the last kept place.
    std::size_t i = digits_.size();
    while (i > 0 && digits_[i - 1] == '9') --i;
    if (i == 0) {
      digits_ = "1";  // 9.99 -> 10.0, or nothing kept -> one unit at lowestPower
      ++exponent_;
    } else {
      ++digits_[i - 1];
      digits_.resize(i);
    }
  }
  while (!digits_.empty() && digits_.back() == '0') digits_.pop_back();
  // An empty digit string always carries exponent 0, matching the zero that of() returns.
  if (digits_.empty()) exponent_ = 0;
}

std::string fixedConversion(long double v, int decimals) {
  if (!std::isfinite(v)) return nonFiniteText(v);
  decimals = std::clamp(decimals, 0, kMaxFixedDecimals);
  DecimalDigits d = DecimalDigits::of(v);
  if (!d.isZero()) {
    // Values with too many places for the fixed layout are printed in scientific form instead.
    if (d.exponent() < -35 || d.exponent() > 35 || std::fabs(v) > 0x1p119L) {
      return scientificConversion(v, 21);
    }
    // Only the first 18 significant digits count; later places print as "0".
    d.roundAt(std::max(-decimals, d.exponent() - 17));
  }
  std::string text;
  if (v < 0) text += '-';
  // The integer part starts at the highest power present, or at the units place, so fractions
  // print a leading "0".
  const int top = d.isZero() ? 0 : std::max(d.exponent(), 0);
  for (int p = top; p >= 0; --p) text += d.digitAt(p);
  if (decimals > 0) {
    text += '.';
    for (int p = -1; p >= -decimals; --p) text += d.digitAt(p);
  }
  return padLeft(std::move(text), 21);
}

std::string scientificConversion(long double v, int width) {
  if (!std::isfinite(v)) return nonFiniteText(v);
  // Printed texts are short strings.
  width = std::clamp(width, 10, static_cast<int>(kShortStringMax));
  // Sign, lead digit, point, 'E', exponent sign and four exponent digits take nine characters. A
  // width of 21 therefore gives 12 decimals, which fills the width exactly.
  const int decimals = std::min(width - 9, 17);
  DecimalDigits d = DecimalDigits::of(v);
  if (!d.isZero()) d.roundAt(d.exponent() - decimals);
  // Read after rounding, because carrying 9.99 up to 10.0 raises the exponent.
  const int exponent = d.isZero() ? 0 : d.exponent();

  std::string text;
  text += v < 0 ? '-' : ' ';
  text += d.digitAt(exponent);
  text += '.';
  for (int p = exponent - 1; p >= exponent - decimals; --p) text += d.digitAt(p);
  text += 'E';
  text += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  char buf[5];
  // Writes the exponent as four digits with leading zeros. For example, 0.5 at width 10 prints "
  // 5.0E-0001".
  for (int k = 3, m = magnitude; k >= 0; --k, m /= 10) buf[k] = static_cast<char>('0' + m % 10);
  text.append(buf, 4);
  return padLeft(std::move(text), static_cast<std::size_t>(width));
}

}  // namespace orv::detail
