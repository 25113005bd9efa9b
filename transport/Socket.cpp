/*
 * Implements the descriptor owner's reset and the socket helpers: binding an IPv4 or IPv6 TCP
 * socket, setting the listen options, accepting a connection with its peer's address, and reading
 * the address of either end. Each helper builds a sockaddr_storage and turns it into a
 * SocketAddress through fromSockaddr. Every errno failure that raises goes through
 * throwSocketError, which marks resets, aborts and unreachable peers as peerGone.
 */
#include "transport/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "transport/InErrors.h"

namespace orv {

// Closes the descriptor held so far before taking the new one; reset() with no argument only
// closes and leaves the owner invalid.
void Socket::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool isPeerGoneError(int errorCode) {
  return errorCode == ECONNRESET || errorCode == ECONNABORTED || errorCode == EPIPE ||
         errorCode == ESHUTDOWN || errorCode == ENOTCONN || errorCode == ETIMEDOUT ||
         errorCode == EHOSTUNREACH || errorCode == ENETUNREACH;
}

void throwSocketError(int errorCode) {
  throw EInSocketError(std::strerror(errorCode), errorCode, isPeerGoneError(errorCode));
}

namespace {

// A family other than IPv4 or IPv6 yields an empty ip and port 0, because the text buffer starts
// zeroed.
SocketAddress fromSockaddr(const sockaddr_storage& ss) {
  SocketAddress a;
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    a.port = ntohs(in->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    a.port = ntohs(in6->sin6_port);
  }
  a.ip = text;
  return a;
}

}  // namespace

Socket bindTcpSocket(const std::string& ip, int port, bool reuse) {
  // An empty ip holds no ":" and so takes the IPv4 branch, where it becomes 0.0.0.0.
  const bool v6 = ip.find(':') != std::string::npos;
  sockaddr_storage ss{};
  socklen_t len;
  if (v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET6, ip.c_str(), &in6->sin6_addr) != 1) throwSocketError(EINVAL);
    len = sizeof(sockaddr_in6);
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&ss);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<std::uint16_t>(port));
    const std::string addr = ip.empty() ? "0.0.0.0" : ip;
    if (::inet_pton(AF_INET, addr.c_str(), &in->sin_addr) != 1) throwSocketError(EINVAL);
    len = sizeof(sockaddr_in);
  }
  // Checked after the address: a bad address raises EINVAL first, and either error raises before
  // any descriptor exists.
  if (port < 0 || port > 65535) throwSocketError(EINVAL);
  // From here a throw destroys s, which closes the descriptor again.
  Socket s(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) throwSocketError(errno);
  const int one = 1;
  if (reuse) ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // An IPv6 socket takes only IPv6 connections, so an IPv4 binding at the same port does not
  // collide with it.
  if (v6) ::setsockopt(s.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&ss), len) != 0) throwSocketError(errno);
  return s;
}

void listenOn(const Socket& socket, int backlog, std::chrono::milliseconds acceptWait,
              std::chrono::milliseconds firstDataWait) {
  if (firstDataWait.count() > 0) {
    // Rounds up to whole seconds and caps at an hour: 1500 ms gives (1500 + 999) / 1000 = 2.
    const int secs = static_cast<int>(std::min<long long>((firstDataWait.count() + 999) / 1000, 3600));
    if (::setsockopt(socket.fd(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &secs, sizeof secs) != 0)
      throwSocketError(errno);
  }
  if (::listen(socket.fd(), backlog) != 0) throwSocketError(errno);
  // A negative wait becomes 0, and a zero timeval makes the receive timeout unlimited; 2500 ms
  // gives 2 s and 500000 µs.
  const auto ms = std::max<long long>(acceptWait.count(), 0);
  timeval wait{};
  wait.tv_sec = static_cast<time_t>(ms / 1000);
  wait.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
  if (::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
    throwSocketError(errno);
}

int acceptConnection(int listenFd, SocketAddress& peer) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&ss), &len,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
  // On failure peer keeps its old value.
  if (fd >= 0) peer = fromSockaddr(ss);
  return fd;
}

SocketAddress localAddressOf(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // A failed lookup gives an empty ip with port 0, as does the peer lookup below.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  return fromSockaddr(ss);
}

SocketAddress peerAddressOf(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  return fromSockaddr(ss);
}

}  // namespace orv
