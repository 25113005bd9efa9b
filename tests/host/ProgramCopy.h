#pragma once
// A copy of the built ORVWS in a temporary folder of its own (so its log file, port.ini
// and cache are the test's), started as a user or as systemd would start it.
#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/framework/server/HttpTestClient.h"
#include "tests/framework/server/ServerTestSupport.h"

namespace orv::test {

class ProgramCopy {
 public:
  ProgramCopy();
  ~ProgramCopy();  // kills and reaps a copy still running
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  struct Launch {
    std::vector<std::string> params{};
    // Added to the environment. The variables systemd gives a service (INVOCATION_ID,
    // NOTIFY_SOCKET, JOURNAL_STREAM, WATCHDOG_USEC, WATCHDOG_PID) are never inherited
    // from the test's own environment, so a test run by a systemd service starts the
    // copy by hand unless it sets them here.
    std::vector<std::pair<std::string, std::string>> env{};
    std::string tmpDir{};  // TMPDIR; empty: the copy's "tmp/" folder
    // Standard error goes to this file (empty: dir() + "stderr"); standard output is
    // discarded.
    std::string stderrFile{};
  };

  // Starts the copy; returns its process id.
  pid_t start(const Launch& launch);
  // Waits at most `bound` for the started copy to end: its exit status (128 + signal
  // when a signal ended it), or nothing while it still runs.
  std::optional<int> waitExit(std::chrono::milliseconds bound);
  // start() and waitExit() with a bound of 30 s.
  int run(const Launch& launch);
  // Puts the demo calculation beside the copy as scripts/stage-demo.sh does: the pump
  // layout, its solver program (the built orv_solver as PUMP.EXE), equations, memo
  // text, pictures, and an empty DATA/.
  void stageDemo();
  // Puts the built window module beside the copy (without it "-GUI" cannot show the
  // window; nothing else needs it).
  void addWindowModule();

  const std::string& dir() const { return dir_.path(); }
  const std::string& exe() const { return exe_; }
  std::string log() const { return dir() + "ORVWS.log"; }
  std::string tmp() const { return dir() + "tmp/"; }
  std::string stderrText() const { return readFile(stderrFile_); }
  pid_t pid() const { return pid_; }
  // The processor time (user and system) the copy used, once waitExit saw it end: a
  // measure of its work that a loaded machine does not stretch.
  std::chrono::microseconds cpuTime() const { return cpuTime_; }

 private:
  TempDir dir_;
  std::string exe_;
  std::string stderrFile_;
  pid_t pid_ = -1;
  std::chrono::microseconds cpuTime_{0};
};

// A "port.ini" that puts the copy on `port`, with a MaxConnections every machine
// allows (so the log holds only what the test causes).
std::string portIni(int port);

// A port that was free a moment ago on all local addresses.
int freeTcpPort();

// Whether a TCP connection to 127.0.0.1:port is accepted.
bool portAnswers(int port);

// A test of the real program serving the demo from a copy of its own: the demo staged
// and a free port chosen before each test; serve() starts the copy, and it is stopped
// after the test (SIGTERM, then at most 30 s).
class ServedDemoTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the copy with "-SERVE" and "port.ini" = portIni(port_) + `ini`, and waits (at
  // most 30 s) until it answers and has logged its listener (the log then holds only
  // what the test causes).
  // With sslPort_ set, the TLS listener too (the certificate files must lie beside the
  // copy).
  void serve(const std::string& ini = {});
  // The copy's "ORVWS.log", or "" while there is none.
  std::string logText() const;
  // A solve through the JSON interface: `inputs` is the JSON object of named inputs.
  static HttpRequestSpec solveSpec(const std::string& inputs);
  HttpReply solve(const std::string& inputs) const;

  ProgramCopy copy_;
  int port_ = 0;
  int sslPort_ = 0;
};

}  // namespace orv::test
