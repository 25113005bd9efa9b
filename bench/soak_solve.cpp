// Soak test of the real server with the demo calculation: a copy of ORVWS and the demo
// (its solver program included) staged into a folder of its own, started as an
// operator starts it ("-SERVE"), and 64 visitors on loopback that each open the
// calculator and then press Solve in a loop, loading the page's pictures after every
// solve as a browser does. Every 10 s the server's resident memory, threads and open
// descriptors are sampled from /proc; at the end the server is stopped with SIGTERM.
//
//   build/bin/bench_soak                 10 minutes (the full soak)
//   build/bin/bench_soak --seconds 60    the short run CI can afford
//   options: --visitors N (64), --seconds S (600), --interval S (10)
//
// Output: one line per sample, then a summary with the start, middle and end samples
// and the solves per second. Exit status 1 when a request failed or the server did
// not stop cleanly.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/framework/server/HttpTestClient.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Options {
  int visitors = 64;
  int seconds = 600;
  int interval = 10;
};

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

struct Sample {
  double at = 0;  // seconds since the load began
  long rssKB = 0;
  long threads = 0;
  long fds = 0;
  long solves = 0;
};

Sample sampleOf(pid_t pid) {
  Sample s;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) s.rssKB = std::atol(line.c_str() + 6);
    if (line.starts_with("Threads:")) s.threads = std::atol(line.c_str() + 8);
  }
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    ++s.fds;
  return s;
}

struct Counters {
  std::atomic<long> solves{0};
  std::atomic<long> failures{0};
};

// One visitor: opens the calculator, then solves until the end, loading the pictures.
void visitor(int port, std::chrono::steady_clock::time_point end, Counters& counters) {
  using orv::test::TestBrowser;
  try {
    TestBrowser b(port);
    if (b.startSession().code != 200 || b.cookies.empty()) {
      ++counters.failures;
      return;
    }
    const std::string cookie = b.cookies.begin()->second;
    const std::string form =
        "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_ActionParam=&IW_SessionID_=" +
        cookie.substr(0, cookie.find('_'));
    int track = 2;
    std::string action = "IWCONTINUEB";
    while (std::chrono::steady_clock::now() < end) {
      const auto reply =
          b.post("/$/", form + "&IW_Action=" + action + "&IW_TrackID_=" + std::to_string(track++));
      if (reply.code != 200) {
        ++counters.failures;
        continue;
      }
      for (const std::string& src : orv::test::imageSources(reply.body))
        if (b.get(src).code != 200) ++counters.failures;
      if (action == "SOLVEBUTTON") ++counters.solves;
      action = "SOLVEBUTTON";
    }
  } catch (const std::exception&) {
    ++counters.failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (key == "--visitors") o.visitors = value;
    if (key == "--seconds") o.seconds = value;
    if (key == "--interval") o.interval = value;
  }

  // Stage the demo the way scripts/stage-demo.sh does, into a folder of its own.
  char tmpl[] = "/tmp/orv-soak-XXXXXX";
  const std::string dir = std::string(::mkdtemp(tmpl)) + "/";
  const fs::path demo = fs::path(ORV_SOURCE_DIR) / "examples/pump";
  fs::copy(demo, dir, fs::copy_options::recursive);
  fs::copy_file(std::string(ORV_BINARY_DIR) + "/bin/ORVWS", dir + "ORVWS");
  fs::copy_file(std::string(ORV_BINARY_DIR) + "/bin/orv_solver", dir + "PUMP.EXE");
  fs::create_directory(dir + "tmp");
  const int port = freePort();
  std::ofstream(dir + "port.ini") << "[PORTS]\r\nPort=" << port << "\r\n";

  const std::string exe = dir + "ORVWS";
  std::vector<std::string> args{exe, "-SERVE"};
  std::vector<char*> av;
  for (auto& a : args) av.push_back(a.data());
  av.push_back(nullptr);
  std::vector<std::string> env{"TMPDIR=" + dir + "tmp"};
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string(*e).starts_with("TMPDIR=")) env.emplace_back(*e);
  std::vector<char*> ev;
  for (auto& e : env) ev.push_back(e.data());
  ev.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, av.data(), ev.data()) != 0) {
    std::fprintf(stderr, "soak: cannot start %s\n", exe.c_str());
    return 1;
  }
  posix_spawn_file_actions_destroy(&actions);

  // Up within 10 s.
  bool up = false;
  for (int i = 0; i < 1000 && !up; ++i) {
    try {
      orv::test::HttpRequestSpec spec;
      spec.target = "/$/ping";
      up = orv::test::httpRequest(port, spec).body == "Pong";
    } catch (const std::exception&) {
    }
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!up) {
    std::fprintf(stderr, "soak: the server did not answer\n");
    ::kill(pid, SIGKILL);
    return 1;
  }

  std::printf("soak: %d visitors, %d s, server pid %d, port %d\n", o.visitors, o.seconds, pid,
              port);
  std::printf("%8s %10s %8s %6s %8s\n", "t_s", "rss_KB", "threads", "fds", "solves");
  Counters counters;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(o.seconds);
  std::vector<std::thread> visitors;
  std::vector<Sample> samples;
  auto take = [&] {
    Sample s = sampleOf(pid);
    s.at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.solves = counters.solves.load();
    samples.push_back(s);
    std::printf("%8.0f %10ld %8ld %6ld %8ld\n", s.at, s.rssKB, s.threads, s.fds, s.solves);
    std::fflush(stdout);
  };
  take();
  for (int i = 0; i < o.visitors; ++i)
    visitors.emplace_back(visitor, port, end, std::ref(counters));
  for (auto next = start + std::chrono::seconds(o.interval); next <= end;
       next += std::chrono::seconds(o.interval)) {
    std::this_thread::sleep_until(next);
    take();
  }
  for (auto& t : visitors) t.join();
  take();  // after the load

  // Stop as an operator does, bounded.
  const auto stopAt = std::chrono::steady_clock::now();
  ::kill(pid, SIGTERM);
  int status = 0;
  bool stopped = false;
  while (std::chrono::steady_clock::now() - stopAt < std::chrono::seconds(10)) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      stopped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double stopSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - stopAt).count();
  if (!stopped) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }

  const Sample& first = samples.front();
  const Sample& middle = samples[samples.size() / 2];
  const Sample& last = samples[samples.size() - 2];  // the last sample under load
  std::printf("\nsummary (start / middle / end under load / after the load):\n");
  std::printf("  rss_KB   %ld / %ld / %ld / %ld\n", first.rssKB, middle.rssKB, last.rssKB,
              samples.back().rssKB);
  std::printf("  threads  %ld / %ld / %ld / %ld\n", first.threads, middle.threads, last.threads,
              samples.back().threads);
  std::printf("  fds      %ld / %ld / %ld / %ld\n", first.fds, middle.fds, last.fds,
              samples.back().fds);
  std::printf("  solves %ld (%.1f/s), failures %ld, stop %.2f s (%s)\n", counters.solves.load(),
              static_cast<double>(counters.solves.load()) / o.seconds, counters.failures.load(),
              stopSeconds, stopped ? "clean" : "killed");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return counters.failures.load() == 0 && stopped ? 0 : 1;
}
