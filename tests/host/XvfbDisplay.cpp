/*
 * Starts an Xvfb server for the tests and points DISPLAY at it while the object lives. The
 * constructor spawns Xvfb with a pipe's write end passed as -displayfd. It then reads the display
 * number from the read end until a newline arrives or 20 seconds pass, saves any earlier DISPLAY
 * and sets the new one. The destructor restores or unsets DISPLAY, then terminates and reaps the
 * server.
 */
#include "tests/host/XvfbDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace orv::test {

XvfbDisplay::XvfbDisplay() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Xvfb writes the display number it chose to the descriptor given with -displayfd.
  std::vector<std::string> args{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                "-screen",   "0",          "1024x768x24",
                                "-nolisten", "tcp",        "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    throw std::runtime_error("Xvfb cannot be started (install the xvfb package)");
  }
  std::string number;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The deadline is fixed once, and each poll waits only for the time left, so the whole wait
  // stays within 20 seconds however many bytes arrive.
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c = 0;
    if (::read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  ::close(fds[0]);
  // A timeout, a poll error or end of file before a newline all end here; the half-started server
  // is killed and reaped so no child is left running.
  if (number.empty() || number.back() != '\n') {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not come up");
  }
  number.pop_back();
  name_ = ":" + number;
  if (const char* d = std::getenv("DISPLAY")) {
    hadPrevious_ = true;
    previous_ = d;
  }
  ::setenv("DISPLAY", name_.c_str(), 1);
}

XvfbDisplay::~XvfbDisplay() {
  if (hadPrevious_) {
    ::setenv("DISPLAY", previous_.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace orv::test
