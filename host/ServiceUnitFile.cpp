#include "host/ServiceUnitFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "host/Messages.h"
#include "host/OperatorLine.h"
#include "platform/AsciiText.h"
#include "platform/FileBytes.h"
#include "platform/Process.h"

namespace orv {
namespace {

std::string withValue(std::string_view format, const std::string& value) {
  std::string text(format);
  text.replace(text.find("%s"), 2, value);
  return text;
}

[[noreturn]] void raiseErrno(int error) { throw std::runtime_error(std::strerror(error)); }

// A path for a unit setting: no control characters (a line break would start another
// setting), "%" doubled (systemd expands "%" specifiers in these values).
std::string unitPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw std::runtime_error(withValue(msg::kPathNotInUnit, "\"" + path + "\""));
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// A path as one word of a command line or a list: quoted when it holds blanks,
// quotes or backslashes (escaped inside the quotes), "$" doubled for ExecStart's
// variable expansion.
std::string unitWord(const std::string& path, bool command) {
  const std::string plain = unitPath(path);
  std::string body;
  bool quote = false;
  for (char c : plain) {
    if (c == ' ' || c == '"' || c == '\\' || c == '\'') quote = true;
    if (c == '"' || c == '\\') body += '\\';
    body += c;
    if (command && c == '$') body += '$';
  }
  return quote ? "\"" + body + "\"" : body;
}

// An account name as systemd accepts it for User= (a portable user name).
bool validUserName(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = isAsciiLetter(c) || c == '_';
    const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!(letter || (i > 0 && other))) return false;
  }
  return true;
}

std::string unitFile(const std::string& name) { return serviceUnitDir() + name + ".service"; }

}  // namespace

std::string serviceUnitText(const ServiceUnitSettings& s) {
  std::string description;
  for (char c : s.description) {
    description += (c == '\n' || c == '\r') ? ' ' : c;
    if (c == '%') description += '%';
  }
  if (s.user && !validUserName(*s.user))
    throw std::runtime_error(withValue(msg::kInvalidUserName, *s.user));

  std::string text;
  text += "[Unit]\n";
  text += "Description=" + description + "\n";
  text += "\n[Service]\n";
  text += "Type=notify\n";
  text += "ExecStart=" + unitWord(s.program, true) + "\n";
  text += "WorkingDirectory=" + unitPath(s.workingDirectory) + "\n";
  text += "Restart=on-failure\n";
  text += "NoNewPrivileges=yes\n";
  text += "PrivateTmp=yes\n";
  text += "ProtectSystem=full\n";
  text += "ProtectHome=read-only\n";
  text += "ReadWritePaths=" + unitWord(s.workingDirectory, false) + "\n";
  if (s.user) text += "User=" + *s.user + "\n";
  text += "\n[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}

void requireUserAccount(const std::string& user) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  int error;
  while ((error = ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found)) ==
             ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (found != nullptr) return;
  // Not found is a result, not an error: some systems report it as ENOENT and the like.
  if (error == 0 || error == ENOENT || error == ESRCH || error == EBADF || error == EPERM)
    throw std::runtime_error(withValue(msg::kNoSuchUser, user));
  raiseErrno(error);
}

std::string serviceUnitDir() {
  const char* dir = std::getenv("ORVWS_UNIT_DIR");
  std::string d = (dir != nullptr && *dir != '\0') ? dir : "/etc/systemd/system";
  if (d.back() != '/') d += '/';
  return d;
}

void installServiceUnit(const std::string& name, const std::string& text) {
  // Written under a temporary name and then linked to its own: a unit file there is
  // never replaced, and the unit appears complete or not at all.
  if (const int error =
          writeFileAtomically(unitFile(name), text, 0644, FilePlacement::KeepExisting);
      error != 0)
    raiseErrno(error);
}

void removeServiceUnit(const std::string& name) {
  if (::unlink(unitFile(name).c_str()) != 0) raiseErrno(errno);
}

void reloadServiceManager() {
  if (sd_booted() <= 0) return;
  const ProcessResult r =
      runProcessAndWait("systemctl daemon-reload", "/", std::chrono::seconds(60));
  if (r.outcome != ProcessOutcome::Finished || r.exitCode != 0)
    operatorLine(LinePriority::Warning, "systemctl daemon-reload failed; run it by hand");
}

}  // namespace orv
