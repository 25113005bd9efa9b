#pragma once
// SignIn: the authenticator of the operator's [AUTH] settings.
//
// Mode proxy: a reverse proxy in front signs the visitor in and names the user in a
// header ([AUTH] UserHeader). The transport passes that header on only from the
// addresses of [PROXY] TrustedProxies (as the request's user); from anyone else it is
// dropped, so a request that did not come through the proxy has no user and is refused.
//
// Mode basic: HTTP Basic against the users file ("<AppName>-users" beside the
// executable: one "name:hash" line per user, the hash an Argon2id string), over the TLS
// listener only (a password never travels in clear; plain requests are refused). A
// right password is remembered for a while (a digest of name and password under a key
// of this process), so that the pages, scripts and pictures of a visit do not each pay
// for an Argon2id check; the memory is emptied when the users file changes. Wrong
// passwords are counted per client address: beyond [AUTH] MaxFailures within
// FailureWindow seconds that address's attempts are refused (429) without being
// checked. Each failure is one line in the log.
//
// Threads: request threads call Authenticate at once; one mutex, a leaf lock, guards
// the users and the remembered passwords; at most kConcurrentChecks Argon2id checks
// (64 MiB each) run at a time.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <tuple>

#include "framework/server/Authenticator.h"
#include "framework/server/Messages.h"
#include "framework/server/OperatorSettings.h"
#include "framework/server/SessionStartLimiter.h"

namespace orv {

// "<AppName>-users" in the application path.
std::string usersFilePath();

// An Argon2id hash string of the password (libsodium's interactive limits).
std::string hashPassword(std::string_view password);
// Whether a user name may stand in the users file (and be a signed-in user): 1 to
// kMaxUserName bytes, no ":", no control characters, not beginning with "#" (a comment
// line of the file).
inline constexpr std::size_t kMaxUserName = 64;
bool validUserName(std::string_view name);
// The users file is read up to this size.
inline constexpr std::size_t kMaxUsersFile = 4 << 20;
// Writes (or replaces) the user's line in the users file, which is created readable by
// its owner only. Throws std::runtime_error with the reason.
void storeUser(const std::string& usersFile, const std::string& name, const std::string& hash);

class SignIn;
// Makes the process's sign-in for the operator's [AUTH] settings (replacing an earlier
// one) and returns it; null with Mode=none. It lives until the next call or the end of
// the process, so the controller that holds it as its Auther never outlives it.
SignIn* installSignIn(const OperatorSettings& settings, std::string realm);

class THttpRequest;
class THttpReply;

class SignIn : public Authenticator {
 public:
  static constexpr std::ptrdiff_t kConcurrentChecks = 2;
  static constexpr std::size_t kRemembered = 4096;
  static constexpr std::chrono::minutes kRememberFor{10};
  static constexpr std::chrono::seconds kCheckWait{10};

  SignIn(const OperatorSettings& settings, std::string realm, std::string usersFile,
         SessionStartLimiter::Now now = &SessionStartLimiter::Clock::now);

  AuthPolicy Policy() const override;
  // The signed-in user of the request, or none: then `reply` asks for credentials or
  // says why the request is refused, and the request goes no further. `clientIP` is
  // the client as the dispatch takes it; `user` and `password` the request's HTTP Basic
  // credentials, empty when it sent none.
  std::optional<std::string> Authenticate(const THttpRequest& request, const std::string& clientIP,
                                          const std::string& user, const std::string& password,
                                          THttpReply& reply);

 private:
  std::optional<std::string> basic(const THttpRequest& request, const std::string& clientIP,
                                   const std::string& user, const std::string& password,
                                   THttpReply& reply);
  enum class Check { right, wrong, busy };
  // Whether the password is the user's (remembered, or checked with Argon2id); busy when
  // no check was free within kCheckWait. An empty user is nobody's.
  Check checkPassword(const std::string& user, const std::string& password);
  // Reads the users file again when it changed (with mutex_ held).
  void refreshUsers();
  void askForCredentials(THttpReply& reply) const;

  const SignInMode mode_;
  const std::string userHeader_;
  const std::string realm_;
  const std::string usersFile_;
  const int maxFailures_;
  const std::chrono::seconds failureWindow_;
  SessionStartLimiter failures_;
  SessionStartLimiter::Now now_;
  std::counting_semaphore<kConcurrentChecks> checks_{kConcurrentChecks};
  std::string key_;  // random, for the digests of remembered passwords
  const std::string unknownUserHash_;

  std::mutex mutex_;                          // guards everything below; a leaf lock
  std::map<std::string, std::string> users_;  // name -> hash
  // The users file as last read: modification time (ns), size, inode.
  bool usersRead_ = false;
  std::tuple<std::int64_t, std::int64_t, std::int64_t> usersStamp_{};
  std::map<std::string, SessionStartLimiter::Clock::time_point> remembered_;
};

}  // namespace orv
