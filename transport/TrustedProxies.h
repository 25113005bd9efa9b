#pragma once
// The addresses of reverse proxies the operator trusts to report the client's address
// (the last entry of "X-Forwarded-For") and the scheme ("X-Forwarded-Proto"). Only a
// connection whose peer address matches one of them may do so; every other connection
// is taken at its socket's word, whatever its headers claim.
//
// Entries are IPv4 or IPv6 addresses, each optionally with a prefix length
// ("10.0.0.0/8", "fd00::/8"); an IPv4 peer reached over an IPv6 socket
// ("::ffff:10.1.2.3") matches the IPv4 entries. A value object: filled once before the
// listener starts and only read by the connection threads afterwards.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class TrustedProxies {
 public:
  TrustedProxies() = default;
  // Reads a list separated by commas, semicolons or blanks. An entry that is not an
  // address (or has a prefix length out of range) is left out and named in `rejected`.
  static TrustedProxies parse(std::string_view list, std::vector<std::string>* rejected = nullptr);

  bool empty() const { return entries_.empty(); }
  // Whether the peer address (as the socket reports it) is one of the trusted proxies.
  bool contains(std::string_view address) const;

 private:
  struct Entry {
    std::array<std::uint8_t, 16> bytes{};  // IPv4 entries as IPv4-mapped IPv6
    int prefixBits = 128;
  };
  std::vector<Entry> entries_;
};

// The last address of an "X-Forwarded-For" value (the one the trusted proxy added),
// trimmed; empty when it is not an IPv4 or IPv6 address.
std::string lastForwardedAddress(std::string_view forwardedFor);

}  // namespace orv
