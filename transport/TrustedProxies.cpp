/*
 * Parses trusted-proxy lists into 16-byte address entries with prefix lengths and matches peer
 * addresses against them bit by bit. IPv4 is stored as IPv4-mapped IPv6, so an IPv4 entry's prefix
 * is shifted by 96 bits and matches plain and mapped peers alike. Also extracts the last
 * X-Forwarded-For address.
 */
#include "transport/TrustedProxies.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <optional>

#include "platform/UrlCoding.h"

namespace orv {

namespace {

// An address as 16 bytes, IPv4 written as IPv4-mapped IPv6 (::ffff:a.b.c.d).
std::optional<std::array<std::uint8_t, 16>> addressBytes(std::string_view text) {
  // Strips brackets so "[::1]" parses.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string s(text);
  std::array<std::uint8_t, 16> bytes{};
  in_addr v4{};
  if (::inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    bytes[10] = 0xff;
    bytes[11] = 0xff;
    std::memcpy(bytes.data() + 12, &v4, 4);
    return bytes;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    std::memcpy(bytes.data(), &v6, 16);
    return bytes;
  }
  return std::nullopt;
}

// Text without a colon counts as IPv4 and limits the prefix to 32 bits; anything else allows up to
// 128.
bool isIpv4(std::string_view text) { return text.find(':') == std::string_view::npos; }

}  // namespace

TrustedProxies TrustedProxies::parse(std::string_view list, std::vector<std::string>* rejected) {
  TrustedProxies result;
  while (!list.empty()) {
    const auto sep = list.find_first_of(",; \t");
    const std::string_view item = list.substr(0, sep);
    // Consecutive separators yield empty items, which are skipped.
    list = sep == std::string_view::npos ? std::string_view() : list.substr(sep + 1);
    if (item.empty()) continue;
    const auto slash = item.find('/');
    const std::string_view address = item.substr(0, slash);
    const auto bytes = addressBytes(address);
    int bits = isIpv4(address) ? 32 : 128;
    bool ok = bytes.has_value();
    if (ok && slash != std::string_view::npos) {
      const std::string_view prefix = item.substr(slash + 1);
      int parsed = -1;
      const auto r = std::from_chars(prefix.data(), prefix.data() + prefix.size(), parsed);
      ok = r.ec == std::errc() && r.ptr == prefix.data() + prefix.size() && parsed >= 0 &&
           parsed <= bits;
      bits = parsed;
    }
    if (!ok) {
      if (rejected != nullptr) rejected->emplace_back(item);
      continue;
    }
    Entry e;
    e.bytes = *bytes;
    e.prefixBits = isIpv4(address) ? 96 + bits : bits;
    result.entries_.push_back(e);
  }
  return result;
}

bool TrustedProxies::contains(std::string_view address) const {
  if (entries_.empty()) return false;
  const auto peer = addressBytes(address);
  if (!peer) return false;
  for (const Entry& e : entries_) {
    int bits = e.prefixBits;
    std::size_t i = 0;
    bool match = true;
    // Whole bytes are compared first, then the leftover bits under a mask; e.g. an IPv4 /20 is 116
    // bits: 14 whole bytes, then mask 0xf0 on the fifteenth.
    for (; bits >= 8 && match; bits -= 8, ++i) match = (*peer)[i] == e.bytes[i];
    if (match && bits > 0) {
      const auto mask = static_cast<std::uint8_t>(0xff << (8 - bits));
      match = ((*peer)[i] & mask) == (e.bytes[i] & mask);
    }
    if (match) return true;
  }
  return false;
}

std::string lastForwardedAddress(std::string_view forwardedFor) {
  const auto comma = forwardedFor.rfind(',');
  const std::string_view last =
      trimText(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
  // A value with no comma is taken whole; brackets are kept in the returned text.
  return addressBytes(last) ? std::string(last) : std::string();
}

}  // namespace orv
