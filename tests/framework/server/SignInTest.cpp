// The sign-in's decisions, with a clock of the test's own: who a request is signed in
// as, what a refused one is answered, how wrong passwords from one address are slowed,
// and that a changed users file counts at once.
#include "framework/server/SignIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/TempFolder.h"
#include "transport/THttpReply.h"
#include "transport/THttpRequest.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

struct Answer {
  std::optional<std::string> user;
  THttpReply reply;
  std::string header(std::string_view name) const {
    const std::string prefix = std::string(name) + ":";
    for (const std::string& h : reply.mHeaders)
      if (h.starts_with(prefix)) return h.substr(prefix.size());
    return {};
  }
};

class SignInTest : public ::testing::Test {
 protected:
  SignInTest() { settings_.signInFailureWindow = 60; }

  SignIn make(SignInMode mode, int maxFailures) {
    settings_.signInMode = mode;
    settings_.signInMaxFailures = maxFailures;
    return SignIn(settings_, "Calc", users_, [this] { return now_; });
  }
  Answer basic(SignIn& s, const std::string& user, const std::string& password,
               const std::string& client = "10.0.0.1", bool tls = true) {
    THttpRequest request;
    if (tls) request.mServerVariables.push_back("TLS_CONNECTION=on");
    Answer a;
    a.user = s.Authenticate(request, client, user, password, a.reply);
    return a;
  }

  test::TempFolder dir_{"orv-signin"};
  const std::string users_ = dir_.file("users");
  OperatorSettings settings_;
  SessionStartLimiter::Clock::time_point now_{};
};

TEST_F(SignInTest, BasicTakesTheRightPasswordOverTlsAndRereadsTheUsersFile) {
  storeUser(users_, "alice", hashPassword("first"));
  SignIn s = make(SignInMode::basic, 5);

  EXPECT_EQ(basic(s, "alice", "first").user, "alice");
  EXPECT_EQ(basic(s, "alice", "first").user, "alice");  // remembered this time

  // Wrong and unknown are asked again, with the realm; no credentials the same.
  for (const auto& [user, password] : {std::pair{"alice", "First"}, std::pair{"bob", "first"},
                                       std::pair{"", ""}, std::pair{"al\nice", "first"}}) {
    const Answer a = basic(s, user, password);
    EXPECT_FALSE(a.user) << user;
    EXPECT_EQ(a.reply.mAuthRealm, "Calc") << user;
  }
  // Not over this server's TLS: refused, whatever the password.
  const Answer plain = basic(s, "alice", "first", "10.0.0.1", false);
  EXPECT_FALSE(plain.user);
  EXPECT_EQ(plain.reply.mCode, 403);
  EXPECT_TRUE(plain.reply.mAuthRealm.empty());

  // A new password counts at once; the old one, though remembered, no longer does.
  storeUser(users_, "alice", hashPassword("second"));
  EXPECT_FALSE(basic(s, "alice", "first").user);
  EXPECT_EQ(basic(s, "alice", "second").user, "alice");
}

TEST_F(SignInTest, WrongPasswordsFromOneAddressAreRefusedUncheckedUntilTheyRefill) {
  storeUser(users_, "alice", hashPassword("pw"));
  SignIn s = make(SignInMode::basic, 2);

  // Right passwords take nothing from the address.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(basic(s, "alice", "pw").user, "alice");
  EXPECT_FALSE(basic(s, "alice", "x").user);
  EXPECT_FALSE(basic(s, "alice", "y").user);
  const Answer limited = basic(s, "alice", "pw");
  EXPECT_FALSE(limited.user);
  EXPECT_EQ(limited.reply.mCode, 429);
  EXPECT_EQ(limited.header("Retry-After"), "30");  // 60 s / 2 attempts
  // Another address is not held up.
  EXPECT_EQ(basic(s, "alice", "pw", "10.0.0.2").user, "alice");
  // One attempt comes back after window / MaxFailures.
  now_ += 29s;
  EXPECT_EQ(basic(s, "alice", "pw").reply.mCode, 429);
  now_ += 1s;
  EXPECT_EQ(basic(s, "alice", "pw").user, "alice");
}

TEST_F(SignInTest, ProxyModeTakesOnlyTheUserTheTransportPassedOn) {
  SignIn s = make(SignInMode::proxy, 5);
  for (const auto& [user, expected] :
       {std::pair<std::string, std::optional<std::string>>{"alice", "alice"},
        {"", std::nullopt},
        {"ev\x01l", std::nullopt},
        {std::string(65, 'x'), std::nullopt}}) {
    THttpRequest request;
    request.mAuthUser = user;
    THttpReply reply;
    // The Basic credentials a visitor sends name nobody in this mode.
    EXPECT_EQ(s.Authenticate(request, "10.0.0.1", "mallory", "pw", reply), expected);
    if (!expected) {
      EXPECT_EQ(reply.mCode, 403);
    }
  }
}

}  // namespace
}  // namespace orv
