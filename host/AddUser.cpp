/*
 * Implements -ADDUSER=name: it checks the name, reads a password, hashes it and stores it in the
 * users file. On a terminal the password is typed twice with echo off; otherwise one line of
 * standard input is taken. Every failure becomes one line on standard error and status 1.
 */
#include "host/AddUser.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "framework/server/SignIn.h"
#include "host/CommandLine.h"

namespace orv {

namespace {

// Longest password read: far beyond any passphrase, and a bound on what is hashed.
constexpr std::size_t kMaxPassword = 1024;

// Switches the terminal's echo off while it lives.
class NoEcho {
 public:
  NoEcho() {
    // When standard input is no terminal or cannot be queried, nothing is changed and the
    // destructor restores nothing.
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards any input typed before the prompt.
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~NoEcho() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// One line of standard input, at most kMaxPassword + 1 bytes of it (longer is refused
// by the caller); none at the end of the input.
std::optional<std::string> readLine() {
  std::string line;
  bool any = false;
  for (int c; (c = std::getchar()) != EOF;) {
    any = true;
    if (c == '\n') break;
    // At most kMaxPassword + 1 bytes are kept, so an over-long line still shows as too long by its
    // size while the rest of it is drained.
    if (line.size() <= kMaxPassword) line += static_cast<char>(c);
  }
  if (!any) return std::nullopt;
  // A CRLF line ending leaves its carriage return out of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> askPassword(const std::string& user) {
  if (::isatty(STDIN_FILENO) != 1) return readLine();
  std::optional<std::string> first, second;
  {
    const NoEcho quiet;
    std::fprintf(stderr, "Password for %s: ", user.c_str());
    first = readLine();
    std::fprintf(stderr, "\nThe same again: ");
    second = readLine();
    std::fprintf(stderr, "\n");
  }
  // Two reads at end of input compare equal and give no value, which the caller reports as no
  // password given.
  if (first != second) throw std::runtime_error("The two passwords differ; nothing was stored.");
  return first;
}

}  // namespace

bool HasAddUserSwitch(const std::vector<std::string>& params) {
  return cmdLineSwitchValue(params, "ADDUSER").has_value();
}

int RunAddUser(const std::vector<std::string>& params) {
  const std::string user = cmdLineSwitchValue(params, "ADDUSER").value_or("");
  try {
    if (!validUserName(user)) throw std::runtime_error(std::string(msg::kBadUserName));
    const std::optional<std::string> password = askPassword(user);
    if (!password || password->empty()) throw std::runtime_error("No password was given.");
    if (password->size() > kMaxPassword) throw std::runtime_error("The password is too long.");
    const std::string file = usersFilePath();
    storeUser(file, user, hashPassword(*password));
    std::printf("User %s stored in %s.\n", user.c_str(), file.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace orv
