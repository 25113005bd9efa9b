#pragma once
// The service's systemd unit: its text, and installing or removing the file.
//
// The unit runs the executable with no arguments as a notify service (it reports
// READY=1 itself) in its own folder, restarts it after a failure, and starts it with
// the system (multi-user.target). It is hardened without changing what the server may
// do: no new privileges, a private /tmp (where its cache directory lives), the system
// and the home folders read-only except the server's own folder, which it writes
// (input sets, solver files, plots, the log). The account is root unless the operator
// names one.
//
// Units live in /etc/systemd/system; ORVWS_UNIT_DIR names another folder (tests, or a
// staging tree).
#include <optional>
#include <string>

namespace orv {

struct ServiceUnitSettings {
  std::string description;          // Description=
  std::string program;              // ExecStart=, the full path, no arguments
  std::string workingDirectory;     // WorkingDirectory= and ReadWritePaths=
  std::optional<std::string> user;  // User=, when given
};

// The unit's text. Raises (with the message the installer shows) when a value cannot
// be written into a unit: a control character in a path, or a user name that is no
// account name.
std::string serviceUnitText(const ServiceUnitSettings& settings);

// Raises (with the message the installer shows) unless `user` names an account in the
// system's user database; systemd could not start a unit that runs as no account.
void requireUserAccount(const std::string& user);

// The folder units are installed into, with a trailing "/".
std::string serviceUnitDir();

// Writes the unit "<dir><name>.service" complete or not at all; never replaces an
// existing file. Raises with the system's error text ("File exists", ...).
void installServiceUnit(const std::string& name, const std::string& text);

// Removes "<dir><name>.service". Raises with the system's error text ("No such file or
// directory", ...).
void removeServiceUnit(const std::string& name);

// When systemd runs this machine, asks it to read its units again (systemctl
// daemon-reload); says nothing otherwise. A reload that fails leaves a warning line.
void reloadServiceManager();

}  // namespace orv
