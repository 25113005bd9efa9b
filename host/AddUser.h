#pragma once
// "-ADDUSER=name": adds a user to the users file of the built-in sign-in ([AUTH]
// Mode=basic), or gives an existing user a new password. The password is read from the
// terminal without echo (twice, to catch a typing error), or as one line from standard
// input when that is no terminal (scripts).
#include <string>
#include <vector>

namespace orv {

bool HasAddUserSwitch(const std::vector<std::string>& params);

// 0 when the user was stored, 1 otherwise (the reason on standard error).
int RunAddUser(const std::vector<std::string>& params);

}  // namespace orv
