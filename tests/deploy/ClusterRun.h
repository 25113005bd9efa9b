#pragma once
// Several instances of the demo behind HAProxy on loopback, as an operator tries them
// out: the demo staged into a temporary folder of its own (scripts/stage-demo.sh), then
// scripts/run-cluster.sh N started on free loopback ports with its run folder beside
// it. The run knows the instances' ports and process ids and the proxy's, as the script
// prints them; destroying it stops the script as Ctrl-C does (SIGINT), which stops the
// instances and the proxy, and removes the temporary folder.
//
// Used by the cluster tests and the cluster benchmark; one thread owns a run.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {

class ClusterRun {
 public:
  struct Instance {
    int port = 0;
    pid_t pid = -1;
    std::string folder;  // the instance's folder (made by deploy/make-instance.sh)
  };

  // Why the proxy cannot run here (it is not installed), or nothing.
  static std::optional<std::string> proxyMissing();

  // Stages the demo from this build and starts `instances` instances and the proxy.
  // `portIni`: operator settings the calculation's "port.ini" carries to every instance.
  // Raises with the script's output when it does not report its address within 60 s.
  explicit ClusterRun(int instances, const std::string& portIni = {});
  ~ClusterRun();
  ClusterRun(const ClusterRun&) = delete;
  ClusterRun& operator=(const ClusterRun&) = delete;

  int proxyPort() const { return proxyPort_; }
  pid_t proxyPid() const { return proxyPid_; }
  const std::vector<Instance>& instances() const { return instances_; }
  // The instance whose proxy cookie value ("orvws<port>") this is, or nullptr.
  const Instance* instanceOfCookie(const std::string& value) const;
  const std::string& calculation() const { return calc_; }  // the staged demo; DATA/ is shared
  const std::string& runDir() const { return run_; }         // haproxy.cfg, haproxy.log
  // The proxy's request log: one line per request, with the visitor's address and the
  // instance that answered.
  std::string proxyLog() const;

 private:
  void stop();  // stops the script (and with it everything) and removes the folder

  std::string dir_;
  std::string calc_;
  std::string run_;
  pid_t script_ = -1;
  int proxyPort_ = 0;
  pid_t proxyPid_ = -1;
  std::vector<Instance> instances_;
};

// The processor time (user and system) a running process has used so far; with
// `children`, also that of the child processes it has waited for (a server's solvers).
std::chrono::microseconds processCpuTime(pid_t pid, bool children = false);

}  // namespace orv::test
