#pragma once
// The demo server as an operator runs it, for the benchmarks that load it over
// loopback: a copy of ORVWS and the demo calculation (its solver program included)
// staged into a temporary folder of its own the way scripts/stage-demo.sh does, with a
// "port.ini" that puts it on a free loopback port (plus the lines a benchmark adds),
// started with "-SERVE" and waited for until it answers. stop() ends it with SIGTERM as
// an operator does (SIGKILL after 10 s); the destructor stops it and removes the folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/TempFolder.h"
#include "tests/framework/server/HttpTestClient.h"
#include "tests/host/HostTestSupport.h"

extern char** environ;

namespace orv::bench {

class StagedDemo {
 public:
  explicit StagedDemo(const std::string& extraIni = {}) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(ORV_SOURCE_DIR) / "examples/pump", dir_, fs::copy_options::recursive);
    fs::copy_file(std::string(ORV_BINARY_DIR) + "/bin/ORVWS", dir_ + "ORVWS");
    fs::copy_file(std::string(ORV_BINARY_DIR) + "/bin/orv_solver", dir_ + "PUMP.EXE");
    fs::create_directory(dir_ + "tmp");
    port_ = test::freePort();
    // All the load comes from 127.0.0.1: the bounds per client address, which keep one
    // client from shutting others out, are lifted (a benchmark's own lines win).
    std::string bounds;
    if (extraIni.find("[LIMITS]") == std::string::npos)
      bounds += "[LIMITS]\r\nMaxConnectionsPerAddress=0\r\n";
    if (extraIni.find("[SESSIONS]") == std::string::npos)
      bounds += "[SESSIONS]\r\nNewSessionsPerAddress=0\r\n";
    std::ofstream(dir_ + "port.ini") << "[PORTS]\r\nPort=" << port_ << "\r\n"
                                     << extraIni << bounds;

    const std::string exe = dir_ + "ORVWS";
    std::vector<std::string> args{exe, "-SERVE"};
    std::vector<char*> av;
    for (auto& a : args) av.push_back(a.data());
    av.push_back(nullptr);
    std::vector<std::string> env{"TMPDIR=" + dir_ + "tmp"};
    for (char** e = environ; *e != nullptr; ++e)
      if (!std::string(*e).starts_with("TMPDIR=")) env.emplace_back(*e);
    std::vector<char*> ev;
    for (auto& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, av.data(), ev.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);

    // Up within 10 s.
    for (int i = 0; i < 1000 && pid_ > 0 && !up_; ++i) {
      try {
        test::HttpRequestSpec spec;
        spec.target = "/$/ping";
        up_ = test::httpRequest(port_, spec).body == "Pong";
      } catch (const std::exception&) {
      }
      if (!up_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~StagedDemo() {
    stop();
  }
  StagedDemo(const StagedDemo&) = delete;
  StagedDemo& operator=(const StagedDemo&) = delete;

  // Whether the server answered after its start.
  bool up() const { return up_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

  // Stops the server with SIGTERM: whether it ended by itself within 10 s (else it was
  // killed), and how long that took.
  bool stop(double* seconds = nullptr) {
    if (pid_ <= 0) return stopped_;
    const auto stopAt = std::chrono::steady_clock::now();
    ::kill(pid_, SIGTERM);
    int status = 0;
    stopped_ = false;
    while (std::chrono::steady_clock::now() - stopAt < std::chrono::seconds(10)) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        stopped_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (seconds != nullptr)
      *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopAt).count();
    if (!stopped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return stopped_;
  }

 private:
  test::TempFolder folder_{"orv-demo"};
  std::string dir_ = folder_.dir();
  int port_ = 0;
  pid_t pid_ = -1;
  bool up_ = false;
  bool stopped_ = false;
};

}  // namespace orv::bench
