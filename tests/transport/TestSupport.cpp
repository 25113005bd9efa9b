/*
 * Implements the blocking raw-socket client, HTTP response parsing, and the small file, port and
 * /proc helpers used by the transport tests. RawClient owns one descriptor, which is -1 when
 * unconnected or closed. Each of its reads polls against a deadline fixed when the call starts, so
 * a stalled server ends the read instead of hanging it. waitForClose keeps the bytes it drains in
 * pending_, and the next readUntil or readAll starts from them, so calling it first loses no data.
 * parseResponse splits the text these reads return into an HttpResponse, whose lookups ignore
 * letter case.
 */
#include "tests/transport/TestSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orv::test {

namespace {

// Lower-casing through unsigned char keeps std::tolower defined for bytes above 127. Strings of
// different length never match, so "Host" matches "host" but not "Host ".
bool iequals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Skips every name starting with a dot, which drops "." and "..". A directory that cannot be
// opened counts as 0.
std::size_t countEntries(const char* dir) {
  std::size_t n = 0;
  DIR* d = ::opendir(dir);
  if (d == nullptr) return 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  ::closedir(d);
  return n;
}

}  // namespace

// A failed bind or connect closes the socket and leaves fd_ at -1, which connected() reports;
// nothing is thrown. Binding before connecting fixes the source address the server sees, while
// sin_port 0 lets the kernel pick the local port.
RawClient::RawClient(int port, const std::string& ip, const std::string& from) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!from.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawClient::~RawClient() { close(); }

// The self-check keeps a self-move from closing the descriptor it would keep. The source is left
// at -1, so its destructor closes nothing.
RawClient& RawClient::operator=(RawClient&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Safe to call twice: the second call finds fd_ at -1 and does nothing.
void RawClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// This is a half-close: the peer reads EOF, while this side can still read the answer.
void RawClient::shutdownWrite() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// Loops because send may accept fewer bytes than asked. EINTR is retried, and any other error or a
// zero return gives false. MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that
// would end the test process.
bool RawClient::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// TCP_NODELAY turns off Nagle coalescing, so each one-byte send can leave as its own segment and
// the server sees the input split.
bool RawClient::sendByteByByte(const std::string& bytes) {
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  for (char c : bytes) {
    if (::send(fd_, &c, 1, MSG_NOSIGNAL) != 1) return false;
  }
  return true;
}

// The remaining time is recomputed on each pass from a deadline fixed at entry, so many small
// arrivals cannot stretch the wait. An empty marker never matches, so the loop runs until EOF,
// error or time-out; readAll relies on this. The result may lack the marker or run past it.
std::string RawClient::readUntil(const std::string& marker, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  // Starts from the bytes waitForClose drained earlier. The clear() puts the moved-from string
  // back into a known empty state.
  std::string data = std::move(pending_);
  pending_.clear();
  char buffer[65536];
  while (marker.empty() || data.find(marker) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    // Both a poll time-out (0) and a poll failure end the read with what has been collected.
    if (ready <= 0) break;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // Zero means EOF and a negative value an error; both end the read.
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

std::string RawClient::readAll(std::chrono::milliseconds timeout) { return readUntil("", timeout); }

// Drains data until recv returns 0 or an error, so a reset also counts as closed. Each chunk is
// kept in pending_ for the next read. The result is false only when the deadline passes or poll
// fails while the connection is still open.
bool RawClient::waitForClose(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

// Scans in arrival order, so among repeated headers the first wins. An absent header gives "", the
// same as an empty value; hasHeader tells the two apart.
std::string HttpResponse::header(const std::string& name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return {};
}

bool HttpResponse::hasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (iequals(h.first, name)) return true;
  }
  return false;
}

std::vector<std::string> HttpResponse::headerNames() const {
  std::vector<std::string> names;
  for (const auto& h : headers) names.push_back(h.first);
  return names;
}

// Gives every value of a repeated header, in arrival order.
std::vector<std::string> HttpResponse::all(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) values.push_back(v);
  }
  return values;
}

// Without the blank line that ends the head, the result has valid false and all fields empty. For
// example, "HTTP/1.1 200 OK\r\nA: 1\r\n\r\nhi" gives statusLine "HTTP/1.1 200 OK", headers
// {("A","1")} and body "hi". The body is kept raw, so chunked framing or a second pipelined
// response stays in it.
HttpResponse parseResponse(const std::string& raw) {
  HttpResponse r;
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return r;
  std::istringstream head(raw.substr(0, end));
  std::string line;
  std::getline(head, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  r.statusLine = line;
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Splits at the first ": ", so a value may itself contain colons. A line without that
    // separator becomes a name with an empty value.
    const auto colon = line.find(": ");
    if (colon == std::string::npos) {
      r.headers.emplace_back(line, "");
    } else {
      r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
  }
  r.body = raw.substr(end + 4);
  r.valid = true;
  return r;
}

// Throws only when the connection fails. The read ends at the server's close or after the default
// 20 seconds, so the request should make the server close.
std::string exchange(int port, const std::string& request) {
  RawClient client(port);
  if (!client.connected()) throw std::runtime_error("cannot connect");
  client.send(request);
  return client.readAll();
}

std::vector<std::string> TempDir::files() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// /proc/self/task has one entry per thread of this process.
std::size_t processThreadCount() { return countEntries("/proc/self/task"); }
std::size_t processFdCount() {
  // The directory stream itself holds one descriptor while counting.
  return countEntries("/proc/self/fd") - 1;
}

// Binding to port 0 makes the kernel choose an unused port, which getsockname reads back. The
// socket is closed before returning, so another socket may take the port before the caller binds
// it.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// True for any path that stat resolves, whether a file or a directory.
bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace orv::test
