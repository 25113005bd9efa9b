// New TLS connections per second against a loopback server: each of N threads opens a
// connection, completes the handshake, sends one small GET with "Connection: close",
// reads the answer to its end and closes, over and over for the given time. With
// --resume each thread offers the session of its previous connection (resumption
// instead of a full handshake). Driven by bench/tls_handshake.sh.
//
//   bench_tls_handshake_load --port N --connections C --seconds S [--resume]
//
// Prints one line: "connections=C seconds=S completed=K failed=F rate=R resumed=P%".
// Without arguments it only prints its usage.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Totals {
  std::atomic<long> completed{0};
  std::atomic<long> failed{0};
  std::atomic<long> resumed{0};
};

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval tv{5, 0};  // every wait of the client is bounded
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One connection: handshake, request, whole answer. True when an answer arrived.
bool oneExchange(SSL_CTX* ctx, int port, SSL_SESSION*& session, bool resume, bool& wasResumed) {
  const int fd = connectTo(port);
  if (fd < 0) return false;
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  SSL_set_tlsext_host_name(ssl, "localhost");
  if (resume && session != nullptr) SSL_set_session(ssl, session);
  bool ok = false;
  if (SSL_connect(ssl) == 1) {
    static const char kRequest[] = "GET /index.html HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    if (SSL_write(ssl, kRequest, sizeof kRequest - 1) > 0) {
      char buffer[4096];
      std::string head;
      int n;
      while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
        if (head.size() < 12) head.append(buffer, std::min<std::size_t>(n, 12 - head.size()));
      }
      ok = head == "HTTP/1.1 200";
    }
    wasResumed = SSL_session_reused(ssl) == 1;
    if (resume) {
      if (session != nullptr) SSL_SESSION_free(session);
      session = SSL_get1_session(ssl);
    }
  }
  SSL_shutdown(ssl);
  SSL_free(ssl);
  ::close(fd);
  ERR_clear_error();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0, connections = 0, seconds = 0;
  bool resume = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--resume") == 0) resume = true;
    if (i + 1 >= argc) continue;
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--connections") == 0) connections = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  }
  if (port <= 0 || connections <= 0 || connections > 1024 || seconds <= 0 || seconds > 600) {
    std::puts("usage: bench_tls_handshake_load --port N --connections C (1-1024) --seconds S (1-600)"
              " [--resume] (see bench/tls_handshake.sh)");
    return 0;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT);
  Totals totals;
  std::atomic<bool> stop{false};
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&] {
      SSL_SESSION* session = nullptr;
      while (!stop.load(std::memory_order_relaxed)) {
        bool wasResumed = false;
        if (oneExchange(ctx, port, session, resume, wasResumed)) {
          ++totals.completed;
          if (wasResumed) ++totals.resumed;
        } else {
          ++totals.failed;
        }
      }
      if (session != nullptr) SSL_SESSION_free(session);
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const long done = totals.completed.load();
  std::printf("connections=%d seconds=%.1f completed=%ld failed=%ld rate=%.1f resumed=%.0f%%\n",
              connections, elapsed, done, totals.failed.load(), done / elapsed,
              done > 0 ? 100.0 * totals.resumed.load() / done : 0.0);
  SSL_CTX_free(ctx);
  return 0;
}
