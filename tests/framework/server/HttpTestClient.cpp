/*
 * Builds HTTP/1.1 requests by hand, sends each on a fresh loopback connection and parses the raw
 * answer into an HttpReply of status, headers and body. rawExchange and httpRequest read until the
 * server closes or a deadline passes; timedGet instead stops once the head plus Content-Length
 * bytes are in, and logs each arrival. TestBrowser feeds every request through request(), which
 * adds its user agent and Cookie header and then folds the reply's Set-Cookie values back into its
 * map. The sequence it drives (start page, start check, form post, redirect target) comes from
 * scraping the bodies with the small string helpers at the end.
 */
#include "tests/framework/server/HttpTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/AsciiText.h"

namespace orv::test {
namespace {

// Owns one descriptor and closes it on destruction unless release() handed it on; copying is
// deleted so only one owner can close it.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Undoes the escapes of a quoted script string: "\xHH" becomes that byte, "\n" and "\r" become
// line ends, and any other escaped character stands for itself, as in "\/" giving "/". A lone
// trailing backslash is copied as is.
std::string unescapeJs(const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      if (n == 'x' && i + 2 < s.size()) {
        r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else if (n == 'n') {
        r += '\n';
      } else if (n == 'r') {
        r += '\r';
      } else {
        r += n;
      }
    } else {
      r += s[i];
    }
  }
  return r;
}

// Returns the text after the first `open` up to the next `close` found after it, or "" when either
// one is missing.
std::string between(const std::string& body, const std::string& open, const std::string& close) {
  const auto a = body.find(open);
  if (a == std::string::npos) return {};
  const auto b = body.find(close, a + open.size());
  if (b == std::string::npos) return {};
  return body.substr(a + open.size(), b - a - open.size());
}

// "&amp;" is replaced last, so "&amp;lt;" becomes "&lt;" and not "<". Moving pos past each
// replacement keeps the inserted text from being scanned again.
std::string htmlUnescape(std::string s) {
  const std::pair<const char*, const char*> map[] = {
      {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [from, to] : map) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
      s.replace(pos, std::strlen(from), to);
      pos += std::strlen(to);
    }
  }
  return s;
}

}  // namespace

// Returns the first matching header in the order received, ignoring letter case.
std::string HttpReply::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (equalsIgnoreCase(n, name)) return v;
  return {};
}

bool HttpReply::hasHeader(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (equalsIgnoreCase(n, name)) return true;
  return false;
}

// Collects every value of a repeated header such as Set-Cookie, in the order received.
std::vector<std::string> HttpReply::all(const std::string& name) const {
  std::vector<std::string> r;
  for (const auto& [n, v] : headers)
    if (equalsIgnoreCase(n, name)) r.push_back(v);
  return r;
}

// Tests for a prefix that includes "=", so asking for "S" does not match "SID=abc".
std::optional<std::string> HttpReply::setCookie(const std::string& name) const {
  for (const std::string& v : all("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v;
  return std::nullopt;
}

HttpReply parseHttpReply(const std::string& raw) {
  HttpReply r;
  // Without the blank line that ends the head, the reply stays invalid and empty.
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return r;
  std::size_t pos = raw.find("\r\n");
  r.statusLine = raw.substr(0, pos);
  // The three-digit code sits at offset 9: "HTTP/1.1 200 OK" gives 200.
  if (r.statusLine.size() >= 12) r.code = std::atoi(r.statusLine.substr(9, 3).c_str());
  pos += 2;
  while (pos < end) {
    const auto eol = raw.find("\r\n", pos);
    const std::string line = raw.substr(pos, eol - pos);
    const auto colon = line.find(':');
    // Lines without a colon are skipped; the spaces that lead a value are trimmed, but trailing
    // ones are kept.
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      r.headers.emplace_back(line.substr(0, colon), value);
    }
    pos = eol + 2;
  }
  r.body = raw.substr(end + 4);
  r.valid = true;
  return r;
}

namespace {

// A connection to the loopback address at `port`, from `sourceIP` when given.
int connectLoopback(int port, const std::string& sourceIP) {
  // SOCK_CLOEXEC keeps the socket out of any child process; `owner` closes it if bind or connect
  // throws.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  Fd owner(fd);
  if (!sourceIP.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, sourceIP.c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
      throw std::runtime_error("bind to " + sourceIP + " failed: " + std::strerror(errno));
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error(std::string("connect failed: ") + std::strerror(errno));
  return owner.release();
}

// MSG_NOSIGNAL turns a write to a closed peer into an error return rather than SIGPIPE. The loop
// stops at the first send that returns zero or less, so the caller sees that only as a short or
// missing answer.
void sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string rawExchange(int port, const std::string& bytes, const std::string& sourceIP) {
  Fd fd(connectLoopback(port, sourceIP));
  sendAll(fd.get(), bytes);
  std::string out;
  // The 20 s limit covers all reads together, so each poll waits only for the time left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[65536];
    const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

HttpReply httpRequest(int port, const HttpRequestSpec& spec) {
  std::string req = spec.method + " " + spec.target + " HTTP/1.1\r\nHost: " + spec.host + "\r\n";
  bool hasLength = false;
  bool hasConnection = false;
  for (const auto& [n, v] : spec.headers) {
    req += n + ": " + v + "\r\n";
    if (equalsIgnoreCase(n, "Content-Length")) hasLength = true;
    if (equalsIgnoreCase(n, "Connection")) hasConnection = true;
  }
  // A length is added only for a non-empty body the caller gave no Content-Length for.
  if (!spec.body.empty() && !hasLength)
    req += "Content-Length: " + std::to_string(spec.body.size()) + "\r\n";
  // The answer is read until the connection closes: say so to a server (or a proxy)
  // that would keep it open.
  if (!hasConnection) req += "Connection: close\r\n";
  req += "\r\n" + spec.body;
  return parseHttpReply(rawExchange(port, req, spec.sourceIP));
}

TimedReply timedGet(int port, const std::string& target,
                    const std::function<void(std::size_t received)>& onArrival) {
  using Clock = std::chrono::steady_clock;
  Fd fd(connectLoopback(port, {}));
  TimedReply out;
  const auto start = Clock::now();
  sendAll(fd.get(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: " +
                        std::string(kChromeUA) + "\r\n\r\n");
  std::string raw;
  // A reply without Content-Length gives strtoull("") = 0, so the answer ends with the head.
  std::optional<std::size_t> total;  // head and body, once the head is in
  const auto deadline = start + std::chrono::seconds(30);
  // With a 100-byte head, headBytes is 104 and Content-Length 500 makes total 604; reading stops
  // at 604 without waiting for the server to close.
  while (!total || raw.size() < *total) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd.get(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[65536];
    const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<std::size_t>(n));
    out.arrivals.emplace_back(Clock::now() - start, raw.size());
    if (!total) {
      const auto end = raw.find("\r\n\r\n");
      if (end != std::string::npos) {
        out.headBytes = end + 4;
        const HttpReply head = parseHttpReply(raw.substr(0, end + 4));
        total = out.headBytes + static_cast<std::size_t>(std::strtoull(
                                    head.header("Content-Length").c_str(), nullptr, 10));
      }
    }
    if (onArrival) onArrival(raw.size());
  }
  out.reply = parseHttpReply(raw);
  // False after a timeout, an early close, or when no head ever arrived.
  out.complete = total && raw.size() == *total;
  return out;
}

TestBrowser::TestBrowser(int port, std::string ua, std::string source)
    : userAgent(std::move(ua)), sourceIP(std::move(source)), port_(port) {}

// The spec is taken by value, so the headers added here stay out of the caller's copy.
HttpReply TestBrowser::request(HttpRequestSpec spec) {
  spec.sourceIP = sourceIP;
  spec.host = host;
  if (!userAgent.empty()) spec.headers.emplace_back("User-Agent", userAgent);
  if (!cookies.empty()) {
    std::string c;
    // The map keeps names in order, so cookies b=2 and a=1 are sent as "a=1; b=2".
    for (const auto& [n, v] : cookies) {
      if (!c.empty()) c += "; ";
      c += n + "=" + v;
    }
    spec.headers.emplace_back("Cookie", c);
  }
  HttpReply r = httpRequest(port_, spec);
  applyCookies(r);
  return r;
}

HttpReply TestBrowser::get(const std::string& target,
                           std::vector<std::pair<std::string, std::string>> headers) {
  HttpRequestSpec spec;
  spec.target = target;
  spec.headers = std::move(headers);
  return request(std::move(spec));
}

HttpReply TestBrowser::post(const std::string& target, const std::string& formBody,
                            std::vector<std::pair<std::string, std::string>> headers) {
  HttpRequestSpec spec;
  spec.method = "POST";
  spec.target = target;
  spec.headers = std::move(headers);
  spec.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  // The explicit length stops httpRequest from adding a second one.
  spec.headers.emplace_back("Content-Length", std::to_string(formBody.size()));
  spec.body = formBody;
  return request(std::move(spec));
}

// "S=abc; Path=/" gives name "S" and value "abc"; a header without ";" keeps the value up to its
// end.
void TestBrowser::applyCookies(const HttpReply& reply) {
  for (const std::string& v : reply.all("Set-Cookie")) {
    const auto eq = v.find('=');
    const auto semi = v.find(';');
    const std::string name = v.substr(0, eq);
    const std::string value =
        v.substr(eq + 1, semi == std::string::npos ? std::string::npos : semi - eq - 1);
    // A cookie set with an empty value and no Max-Age (an expiry in the past) is gone.
    if (value.empty() && v.find("Max-Age=") == std::string::npos)
      cookies.erase(name);
    else
      cookies[name] = value;
  }
}

// Each step scrapes the address of the next from the body of the reply before it; when one finds
// nothing, that reply is returned, so the caller gets the last page reached.
HttpReply TestBrowser::startSession(const std::string& query) {
  const HttpReply start = get("/" + query);
  const std::string check = startPageTarget(start.body);
  if (check.empty()) return start;
  // A target that already has a query, as in "/x?a=1", takes "&" before the added parameters.
  const std::string sep = check.find('?') == std::string::npos ? "?" : "&";
  const HttpReply checkPage = get(check + sep + "IW_AjaxID=1&IW_width=1024&IW_height=768");
  const std::string action = startCheckAction(checkPage.body);
  if (action.empty()) return checkPage;
  // The start check page posts its hidden fields with the measured window size.
  const auto between = [](const std::string& body, const std::string& field) {
    const std::string open = "name=\"" + field + "\" value=\"";
    const auto a = body.find(open);
    if (a == std::string::npos) return std::string();
    const auto b = body.find('"', a + open.size());
    return body.substr(a + open.size(), b - a - open.size());
  };
  const HttpReply redirect =
      post(action,
           "IW_width=1024&IW_height=768&IW_SessionID_=" + between(checkPage.body, "IW_SessionID_") +
               "&IW_TrackID_=" + between(checkPage.body, "IW_TrackID_"));
  const std::string page = redirectTarget(redirect.body);
  if (page.empty()) return redirect;
  return get(page);
}

std::string startPageTarget(const std::string& body) {
  return htmlUnescape(between(body, "data-iw-start=\"", "\""));
}

std::string startCheckAction(const std::string& body) {
  return htmlUnescape(between(body, "method=\"post\" action=\"", "\""));
}

std::string redirectTarget(const std::string& body) {
  return unescapeJs(between(body, "window.location.replace(\"", "\");"));
}

std::vector<std::string> imageSources(const std::string& html) {
  std::vector<std::string> found;
  for (std::size_t at = html.find("<img src=\""); at != std::string::npos;
       at = html.find("<img src=\"", at + 1)) {
    // 10 is the length of `<img src="`; only that exact spelling is found.
    const std::size_t start = at + 10;
    found.push_back(html.substr(start, html.find('"', start) - start));
  }
  return found;
}

}  // namespace orv::test
