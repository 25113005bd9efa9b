/*
 * Checks TrustedProxies and lastForwardedAddress. parse reads a list of addresses and CIDR ranges
 * separated by commas, semicolons or blanks, with bracketed IPv6 accepted. contains tests a single
 * peer address against that list, and lastForwardedAddress picks the final entry of a forwarded
 * header.
 */
#include "transport/TrustedProxies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

TEST(TrustedProxiesTest, MatchesAddressesAndRanges) {
  const TrustedProxies proxies = TrustedProxies::parse("10.0.0.1, 192.168.8.0/22; fd00::/8 [::1]");
  struct Case {
    const char* peer;
    bool trusted;
  };
  const Case cases[] = {
      {"10.0.0.1", true},
      {"10.0.0.2", false},
      {"192.168.8.0", true},
      {"192.168.11.255", true},
      {"192.168.12.0", false},
      {"::ffff:10.0.0.1", true},  // IPv4 over an IPv6 socket
      {"fd12:3456::1", true},
      {"fe80::1", false},
      {"::1", true},
      {"127.0.0.1", false},
      {"", false},
      {"not an address", false},
      {"10.0.0.1/32", false},  // a peer is an address, never a range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer);
    EXPECT_EQ(proxies.contains(c.peer), c.trusted);
  }
  EXPECT_FALSE(TrustedProxies().contains("127.0.0.1"));
  EXPECT_TRUE(TrustedProxies::parse("0.0.0.0/0").contains("8.8.8.8"));
  EXPECT_FALSE(TrustedProxies::parse("0.0.0.0/0").contains("2001:db8::1"));
}

TEST(TrustedProxiesTest, NamesEntriesThatAreNoAddresses) {
  std::vector<std::string> rejected;
  const TrustedProxies proxies =
      TrustedProxies::parse("10.0.0.1, proxy.local, 10.0.0.0/33, ::1/129, 1.2.3.4/x", &rejected);
  // Rejected entries keep their order and text; a prefix beyond 32 or 128 bits or a non-numeric
  // one counts as no address, and the valid entries still load.
  EXPECT_EQ(rejected,
            (std::vector<std::string>{"proxy.local", "10.0.0.0/33", "::1/129", "1.2.3.4/x"}));
  EXPECT_TRUE(proxies.contains("10.0.0.1"));
}

TEST(TrustedProxiesTest, TakesTheLastForwardedAddress) {
  // A last entry that is no address, or is empty after a trailing comma, yields an empty string
  // instead of an earlier entry.
  const std::pair<std::string, std::string> cases[] = {
      {"1.2.3.4", "1.2.3.4"},           {"6.6.6.6, 1.2.3.4", "1.2.3.4"},  // the first entries are
                                                                          // the client's to write
      {" 2001:db8::7 ", "2001:db8::7"}, {"1.2.3.4, evil", ""},           {"", ""}, {"1.2.3.4,", ""},
  };
  for (const auto& [header, expected] : cases) {
    SCOPED_TRACE(header);
    EXPECT_EQ(lastForwardedAddress(header), expected);
  }
}

}  // namespace
}  // namespace orv
