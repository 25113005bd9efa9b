/*
 * Implements sign-in in three modes: none, a user named by a trusted proxy's header, or HTTP Basic
 * checked against a users file of name:hash lines holding libsodium Argon2id hashes. Authenticate
 * picks the mode; basic demands TLS, asks for credentials, counts failures per address with a
 * SessionStartLimiter and calls checkPassword. checkPassword rereads the users file when its stamp
 * changes, answers from a short-lived cache of keyed digests, and bounds how many hash checks run
 * at once. storeUser and hashPassword write the file that the server reads.
 */
#include "framework/server/SignIn.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/ExePaths.h"
#include "platform/FileBytes.h"
#include "platform/RandomBytes.h"
#include "platform/RateLimitedLog.h"
#include "platform/Sha256.h"
#include "transport/THttpReply.h"
#include "transport/THttpRequest.h"

namespace orv {

namespace {

void initSodium() {
  // sodium_init runs once, on first use, through a function-local static; every later call only
  // rechecks the saved result.
  static const int ready = ::sodium_init();
  if (ready < 0) throw std::runtime_error("The password library could not be initialised.");
}

void refuse(THttpReply& reply, std::uint16_t code, std::string_view text) {
  reply.SetCode(code);
  reply.mContentType = "text/plain; charset=UTF-8";
  reply.SendRenderStream(std::string(text));
}

// The realm goes into a quoted header value: quotes and backslashes are left out.
std::string realmText(std::string realm) {
  // Control characters are dropped too, so the realm cannot break the header line.
  std::erase_if(
      realm, [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
  return realm;
}

}  // namespace

std::string usersFilePath() {
  const ExePaths& p = exePaths();
  // The users file sits in the application's directory, named after the application with a
  // "-users" suffix.
  return p.appPath + p.appName + "-users";
}

std::string hashPassword(std::string_view password) {
  initSodium();
  char hash[crypto_pwhash_STRBYTES];
  // The produced string carries the algorithm, its parameters and the salt, so
  // crypto_pwhash_str_verify needs nothing else to check a password against it.
  if (::crypto_pwhash_str_alg(
          hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
          crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("The password could not be hashed (out of memory).");
  return hash;
}

bool validUserName(std::string_view name) {
  // A leading '#' would read as a comment line and a colon would split name from hash in the wrong
  // place; control characters and DEL are refused too.
  if (name.empty() || name.size() > kMaxUserName || name.front() == '#') return false;
  for (const char c : name)
    if (c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

void storeUser(const std::string& usersFile, const std::string& name, const std::string& hash) {
  if (!validUserName(name)) throw std::runtime_error(std::string(msg::kBadUserName));
  // The other users stay as they are; a file that exists but cannot be read is not
  // replaced (its users would be lost).
  std::string text;
  if (::access(usersFile.c_str(), F_OK) == 0) {
    const std::optional<std::string> old = readFileBytes(usersFile, kMaxUsersFile);
    if (!old)
      throw std::runtime_error("The users file " + usersFile +
                               " cannot be read: " + std::strerror(errno));
    std::istringstream in(*old);
    // Lines of the same name are dropped, so the line appended below replaces any earlier entry
    // for that user.
    for (std::string line; std::getline(in, line);)
      if (!line.starts_with(name + ":")) text += line + "\n";
  }
  text += name + ":" + hash + "\n";
  // Readable by its owner only, and replaced whole, so the server never reads half of it.
  if (const int error = writeFileAtomically(usersFile, text, 0600); error != 0)
    throw std::runtime_error("The users file " + usersFile +
                             " cannot be written: " + std::strerror(error));
}

// The key is random for each SignIn, so digests remembered by one instance mean nothing to
// another.
SignIn::SignIn(const OperatorSettings& s, std::string realm, std::string usersFile,
               SessionStartLimiter::Now now)
    : mode_(s.signInMode),
      userHeader_(s.signInUserHeader),
      realm_(realmText(std::move(realm))),
      usersFile_(std::move(usersFile)),
      maxFailures_(s.signInMaxFailures),
      failureWindow_(s.signInFailureWindow),
      failures_(now),
      now_(std::move(now)),
      key_(randomHex(32)),
      // An unknown user's password is checked against this, so that the time taken
      // tells no names.
      unknownUserHash_(mode_ == SignInMode::basic ? hashPassword(randomHex(16)) : std::string()) {}

SignIn* installSignIn(const OperatorSettings& settings, std::string realm) {
  // A static owner: each call destroys the previous SignIn before building the next, and null is
  // returned when sign-in is off.
  static std::unique_ptr<SignIn> installed;
  installed.reset();
  if (settings.signInMode != SignInMode::none)
    installed = std::make_unique<SignIn>(settings, std::move(realm), usersFilePath());
  return installed.get();
}

AuthPolicy SignIn::Policy() const {
  // Any mode other than none restricts every request.
  return mode_ == SignInMode::none ? AuthPolicy::apRestrictNone : AuthPolicy::apRestrictAll;
}

std::optional<std::string> SignIn::Authenticate(const THttpRequest& request,
                                                const std::string& clientIP,
                                                const std::string& user,
                                                const std::string& password, THttpReply& reply) {
  if (mode_ == SignInMode::proxy) {
    // The transport put the proxy's header here, and only a trusted proxy's.
    if (validUserName(request.mAuthUser)) return request.mAuthUser;
    LogRuntimeFailure("sign-in no user", "Sign-in refused: no user named by a trusted proxy for " +
                                             logField(clientIP) + " (" +
                                             logField(request.mPathInfo) + ")");
    refuse(reply, 403, msg::kSignInThroughProxy);
    return std::nullopt;
  }
  if (mode_ == SignInMode::basic) return basic(request, clientIP, user, password, reply);
  // With no sign-in an empty name is returned, which is not nullopt, so the request goes on.
  return std::string();
}

void SignIn::askForCredentials(THttpReply& reply) const {
  reply.mAuthRealm = realm_;
  reply.mContentType = "text/plain; charset=UTF-8";
  reply.SendRenderStream(std::string(msg::kSignInRequired));
}

std::optional<std::string> SignIn::basic(const THttpRequest& request, const std::string& clientIP,
                                         const std::string& user, const std::string& password,
                                         THttpReply& reply) {
  // Basic sign-in works only on a TLS connection; elsewhere the answer is 403 before any check is
  // made.
  if (request.GetServerVariableValue("TLS_CONNECTION") != "on") {
    refuse(reply, 403, msg::kSignInNeedsHttps);
    return std::nullopt;
  }
  // With no credentials at all, the reply carries the realm so the browser prompts, and no attempt
  // is spent.
  if (user.empty() && password.empty()) {
    askForCredentials(reply);
    return std::nullopt;
  }
  // Each wrong password takes one of the address's attempts; a right one gives its
  // attempt back.
  if (!failures_.admit(clientIP, maxFailures_, failureWindow_)) {
    LogRuntimeFailure("sign-in refused", "Sign-in refused: too many failed attempts from " +
                                             logField(clientIP) + " (user " + logField(user) + ")");
    // One attempt comes back every window / MaxFailures.
    const auto perAttempt =
        (failureWindow_.count() + std::max(maxFailures_, 1) - 1) / std::max(maxFailures_, 1);
    reply.addHeader("Retry-After", std::to_string(perAttempt));
    refuse(reply, 429, msg::kSignInTooManyFailures);
    return std::nullopt;
  }
  // A name that no users file can hold is a wrong one, checked like any other.
  switch (checkPassword(validUserName(user) ? user : std::string(), password)) {
    case Check::right:
      failures_.refund(clientIP, maxFailures_);
      return user;
    case Check::busy:
      // Busy means the server's own limit, not a wrong password, so the attempt is refunded.
      failures_.refund(clientIP, maxFailures_);
      LogRuntimeFailure("sign-in busy", "Sign-in: no password check free within " +
                                            std::to_string(kCheckWait.count()) + " s for " +
                                            logField(clientIP));
      reply.addHeader("Retry-After", "5");
      refuse(reply, 503, msg::kSignInBusy);
      return std::nullopt;
    case Check::wrong:
      break;
  }
  LogRuntimeFailure("sign-in failed",
                    "Sign-in failed: user " + logField(user) + " from " + logField(clientIP));
  // A wrong password asks again with the realm, so the browser can prompt for new credentials.
  askForCredentials(reply);
  return std::nullopt;
}

SignIn::Check SignIn::checkPassword(const std::string& user, const std::string& password) {
  // The digest binds the instance key, name and password with NUL separators, so the cache holds
  // no password and a name cannot be shifted into the password part.
  const std::string digest = sha256Hex(key_ + '\0' + user + '\0' + password);
  std::string hash;
  {
    std::lock_guard lock(mutex_);
    // Under the mutex the users file is reread if it changed, which also empties the cache.
    refreshUsers();
    const auto known = remembered_.find(digest);
    if (known != remembered_.end()) {
      // A cached right answer within its expiry skips the hash check; an expired one is erased and
      // checked anew.
      if (now_() < known->second) return Check::right;
      remembered_.erase(known);
    }
    const auto it = user.empty() ? users_.end() : users_.find(user);
    if (it != users_.end()) hash = it->second;
  }
  // Each check takes 64 MiB for a tenth of a second: a flood of attempts waits here,
  // for a while, and is then turned away instead of piling up.
  if (!checks_.try_acquire_for(kCheckWait)) return Check::busy;
  // An unknown user is verified against unknownUserHash_ so it takes as long as a known one, and
  // the !hash.empty() test makes it wrong whatever verify returns.
  const bool right = ::crypto_pwhash_str_verify((hash.empty() ? unknownUserHash_ : hash).c_str(),
                                                password.data(), password.size()) == 0 &&
                     !hash.empty();
  checks_.release();
  if (!right) return Check::wrong;
  std::lock_guard lock(mutex_);
  // The cache is cleared whole when it reaches kRemembered entries, bounding its memory.
  if (remembered_.size() >= kRemembered) remembered_.clear();
  remembered_[digest] = now_() + kRememberFor;
  return Check::right;
}

void SignIn::refreshUsers() {
  struct stat st {};
  std::tuple<std::int64_t, std::int64_t, std::int64_t> stamp{};
  // The stamp is modification time in nanoseconds, size and inode, so an in-place edit or a
  // replacement by a new file both force a reread; when stat fails the stamp stays zero, and
  // usersRead_ still makes the first call read.
  if (::stat(usersFile_.c_str(), &st) == 0)
    stamp = {std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
             std::int64_t{st.st_size}, static_cast<std::int64_t>(st.st_ino)};
  if (usersRead_ && stamp == usersStamp_) return;
  usersRead_ = true;
  usersStamp_ = stamp;
  // Both maps are emptied before reading, so a removed user or changed hash stops working at once,
  // and a failed read leaves nobody able to sign in.
  users_.clear();
  remembered_.clear();
  // When stat failed, st stays zeroed and no warning is written.
  if ((st.st_mode & 077) != 0)
    LogRuntimeFailure("users file mode", "Warning: " + usersFile_ +
                                             " can be read by others than its owner; its "
                                             "hashes can be guessed at offline (chmod 600 it)");
  const std::optional<std::string> text = readFileBytes(usersFile_, kMaxUsersFile);
  if (!text) {
    LogRuntimeFailure("users file", "Sign-in: " + usersFile_ +
                                        " cannot be read (or is larger than 4 MiB); nobody "
                                        "can sign in");
    return;
  }
  std::istringstream in(*text);
  std::size_t lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    // A trailing carriage return is dropped, so files with CRLF line ends read the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !validUserName(line.substr(0, colon))) {
      LogRuntimeFailure("users file line", "Warning: " + usersFile_ + " line " +
                                               std::to_string(lineNo) + " is not name:hash");
      continue;
    }
    // A later line for the same name overrides an earlier one; the hash is everything after the
    // first colon.
    users_[line.substr(0, colon)] = line.substr(colon + 1);
  }
}

}  // namespace orv
