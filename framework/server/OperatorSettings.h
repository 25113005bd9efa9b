#pragma once
// OperatorSettings: the settings an operator may change without rebuilding the
// program, read once at start from the extra sections of "port.ini" beside the
// executable. The "[PORTS]" keys keep their own reader in the controller; every other
// section and key is listed in one table (OperatorSettings.cpp), each with its type,
// its default (the member initialiser below) and its allowed range. The defaults of the
// transport's bounds and of the solver turns have their home in TransportLimits and
// SolverQueue::Limits: the members below take them from there.
//
// Reading never fails: an unknown section or key, or a value that is not of the key's
// type or lies outside its range, is one warning line for the log and keeps the
// default. The README lists every key with its default; a key added here is added
// there too.
//
// A value object: the controller reads it during start-up and keeps it frozen; request
// threads only read it afterwards.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/server/SolverQueue.h"
#include "framework/server/TIWSSLOptions.h"
#include "transport/TransportLimits.h"

namespace orv {

class IniFile;

// How visitors sign in: not at all, through a reverse proxy that signs them in and
// names the user in a header, or with HTTP Basic against the users file (TLS only).
enum class SignInMode { none, proxy, basic };

namespace detail {
// The transport's own defaults, made once.
inline const TransportLimits& transportDefaults() {
  static const TransportLimits defaults;
  return defaults;
}
// A default time of the transport in the seconds the operator writes.
inline int transportSeconds(std::chrono::milliseconds TransportLimits::*member) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(transportDefaults().*member).count());
}
}  // namespace detail

struct OperatorSettings {
  // [HTTP]
  // Several requests per connection (HTTP keep-alive). Off: one request per
  // connection, the framework's own default.
  bool keepAlive = false;
  // The host name visitors reach the server under (behind a proxy or a DNS alias):
  // redirects (to HTTPS, after a stop, in the start sequence) name it instead of the
  // request's "Host". Empty: the request's checked "Host".
  std::string publicHost;

  // [LIMITS]: what one peer, or many, may take of the server. Times in seconds.
  // Live connections (0: as many as descriptors allow); one more is closed unanswered.
  int maxConnections = 10000;
  // Live connections per client address (0: no limit). A browser opens about six at
  // once, so 64 leaves room for an office of ten busy browsers behind one address,
  // while one client can no longer hold the server's threads and descriptors. The
  // trusted proxies of [PROXY] are not counted: every visitor behind them shares
  // their address (their visitors are held to the per-address session bound instead).
  int maxConnectionsPerAddress = 64;
  // Stack of each connection thread, in bytes.
  int threadStackSize = static_cast<int>(detail::transportDefaults().threadStackSize);
  // Idle connection threads kept parked for the next connections, and how long the
  // others stay before they end.
  int parkedThreads = detail::transportDefaults().parkedThreads;
  int parkedThreadIdle = detail::transportSeconds(&TransportLimits::parkedThreadIdle);
  // A new connection reaches a connection thread once its first bytes arrive, or after
  // this many seconds without any (0: at once).
  int firstDataWait = detail::transportSeconds(&TransportLimits::firstDataWait);
  // The request head must arrive within HeadTimeout, extended while it keeps coming at
  // MinTransferRate up to HeadTimeoutMax, and hold at most MaxHeadSize bytes.
  int headTimeout = detail::transportSeconds(&TransportLimits::headTimeout);
  int headTimeoutMax = detail::transportSeconds(&TransportLimits::headTimeoutMax);
  int maxHeadSize = static_cast<int>(detail::transportDefaults().maxHeadSize);
  // Bodies and answers move at MinTransferRate bytes per second or faster, measured
  // over windows of TransferRateWindow seconds (0: no rate rule).
  int minTransferRate = static_cast<int>(detail::transportDefaults().minTransferRate);
  int transferRateWindow = detail::transportSeconds(&TransportLimits::transferRateWindow);
  // Largest request body (announced or chunked), in bytes.
  int maxBodySize = static_cast<int>(detail::transportDefaults().maxBodySize);
  // At a stop, requests being answered get this long to finish.
  int stopGracePeriod = detail::transportSeconds(&TransportLimits::stopGracePeriod);
  // [TLS] (the TLS port itself is [PORTS] SSLPort)
  // The password of an encrypted "key.pem".
  std::string certificatePassword;
  // What the plain port does while a TLS port is set: nsAccept serves it, nsBlock
  // keeps it closed, nsRedirect answers every request with a redirect to HTTPS.
  NonSSLRequestMode nonSSLRequest = NonSSLRequestMode::nsAccept;
  // Narrows the offered versions (TLSv12, TLSv13, comma-separated); empty: both.
  std::set<SSLVersion> sslVersions;
  // OpenSSL cipher list for TLS 1.2; empty: the listener's default list.
  std::string cipherList;
  // PEM file of Diffie-Hellman parameters (relative to the application path or
  // absolute); empty: no DHE ciphers.
  std::string dhParamsFile;

  // [API]
  // The machine interface under "/api/v1/" (model, solve, plots, OpenAPI document).
  bool apiEnabled = true;
  // Origins (scheme://host[:port], blank-separated, or "*") whose pages may call the
  // machine interface from a browser; empty: none (no CORS headers are sent).
  std::string apiAllowOrigins;
  // How long a solve's plot pictures stay fetchable, in seconds.
  int apiPlotKeepSeconds = 600;

  // [BATCH]
  // Cases solved at once by a batch run without "-JOBS="; 0: one per processor core.
  int batchJobs = 0;

  // [PROXY]
  // Addresses (or address/prefix ranges) of reverse proxies in front of the server,
  // separated by commas: only a connection from one of them may name the client's
  // address ("X-Forwarded-For", its last entry) and the scheme ("X-Forwarded-Proto").
  // Empty: every client address is the connection's peer.
  std::string trustedProxies;

  // [AUTH]
  // How visitors sign in (none, proxy, basic).
  SignInMode signInMode = SignInMode::none;
  // proxy: the request header that names the signed-in user; believed only from the
  // trusted proxies of [PROXY] TrustedProxies, dropped from anyone else.
  std::string signInUserHeader = "X-Remote-User";
  // basic: the realm the browser shows; empty: the application's name.
  std::string signInRealm;
  // basic: wrong passwords one client address may try within SignInFailureWindow
  // seconds; beyond that its attempts are refused unchecked until the window has passed.
  int signInMaxFailures = 5;
  int signInFailureWindow = 300;

  // [AUDIT]
  // One line per solve in "<AppName>-audit.log" beside the executable: -1 (the
  // default, written "auto") when sign-in is on, 1 always, 0 never.
  int auditEnabled = -1;
  bool auditOn() const {
    return auditEnabled < 0 ? signInMode != SignInMode::none : auditEnabled == 1;
  }

  // [ERRORS]
  // Error pages show the detail report (application, session, request) to the
  // visitor. Off: visitors see the message without server paths; the details always
  // go to the log.
  bool showErrorDetails = false;

  // [SESSIONS]
  // Live sessions at most; a new visitor beyond them gets the busy error page and no
  // session. 0: no cap. A session of the demo page costs about 200 KB, so the default
  // keeps a flood of start sequences near 1 GB.
  int maxSessions = 5000;
  // How long a request waits for its session while another request of the same
  // session runs (a solve), in seconds; then it gets the busy error page and the
  // session is left as it is. 0: see sessionWait().
  int sessionWaitSeconds = 0;
  // A session without a request for this many minutes ends (its page's inputs come
  // back with the visitor's next submit into a new session).
  int sessionTimeoutMinutes = 10;

  // New sessions per client address (the forwarded client behind a trusted proxy): a
  // burst of NewSessionsPerAddress at once, then as many again over each
  // NewSessionsWindow seconds; beyond that a new visitor from that address gets the busy
  // page (0: no bound). 300 at once lets an office of a few hundred visitors behind one
  // NAT open the page together, and one new page every ten minutes each after that; one
  // client opening sessions as fast as it can holds only about 300 (a session that never
  // comes back lives a minute), against MaxSessions 5000 for everybody.
  int newSessionsPerAddress = 300;
  int newSessionsWindow = 600;
  // The bound in force: NewSessionsPerAddress, but at most a quarter of MaxSessions (at
  // least 1), so that one address holds about half of MaxSessions at most even when its
  // sessions live the whole time-out.
  int sessionStartsPerAddress() const {
    if (newSessionsPerAddress <= 0 || maxSessions <= 0) return newSessionsPerAddress;
    return std::max(1, std::min(newSessionsPerAddress, maxSessions / 4));
  }

  // [SOLVER]
  // A solver program still running after this many seconds is stopped with every
  // process it started, and the visitor is told so.
  int solverTimeLimitSeconds = kDefaultSolverTimeLimitSeconds;
  // Solver programs running at once; further solves wait for a turn in arrival order.
  // 0: one per processor core.
  int solverMaxConcurrent = 0;
  // Solves waiting for a turn at once; one more is turned away at once ("busy").
  int solverMaxWaiting = static_cast<int>(SolverQueue::Limits{}.maxWaiting);
  // How long a solve waits for its turn before it is turned away, in seconds. 0: the
  // solver time limit (a visitor waits at most as long again as a solver may run).
  int solverMaxWaitSeconds = 0;
  // The solver may answer the same inputs differently from run to run (random numbers,
  // the clock, data it fetches): no answer of it is kept for a later solve.
  bool solverNonDeterministic = false;

  // [CACHE]
  // A solve of inputs answered before is answered from the result cache, without
  // running the solver again (the answers live in the cache folder's "results/").
  bool cacheEnabled = true;
  // The answers kept take at most this many bytes on disk; the least recently used go
  // first.
  std::int64_t cacheMaxBytes = std::int64_t{64} << 20;
  // The calculation's files whose change empties the cache: patterns of the files in
  // the calculation folder that count, patterns of files and folders that never count,
  // and more folders whose every file counts (comma-separated lists).
  std::vector<std::string> cacheWatchFiles{"*"};
  std::vector<std::string> cacheIgnoreFiles;
  std::vector<std::string> cacheExtraFolders;
  // Files and folders looked at at most; a calculation with more is never cached.
  int cacheMaxWatchedFiles = 10000;
  // Walk the folders at every solve instead of following the kernel's change
  // notification.
  bool cacheScanEverySolve = false;

  // [METRICS]
  // Client addresses or ranges that may read "/$/metrics" (others get 403); the list
  // replaces the default, loopback only. Empty: nobody.
  std::string metricsAllowFrom = "127.0.0.0/8, ::1";

  // [LOG]
  // One line per answered request in "<AppName>-access.log" beside the executable.
  bool accessLog = true;
  // Lines waiting for the access log's writer at most; more are dropped and counted.
  int accessLogQueue = 10000;

  // The turns in force (solverMaxConcurrent, or one per core).
  int solverTurns() const;
  // The longest wait for a turn in force (solverMaxWaitSeconds, or its default).
  std::chrono::milliseconds solverMaxWait() const {
    return std::chrono::seconds(solverMaxWaitSeconds > 0 ? solverMaxWaitSeconds
                                                         : solverTimeLimitSeconds);
  }
  // The wait for a busy session in force (sessionWaitSeconds, or its default). The
  // default outlasts the longest a solve can hold its session: its wait for a turn,
  // then a solver that runs to the limit, plus 30 s; so a request behind a solve still
  // gets its turn.
  std::chrono::milliseconds sessionWait() const {
    if (sessionWaitSeconds > 0) return std::chrono::seconds(sessionWaitSeconds);
    return solverMaxWait() + std::chrono::seconds(solverTimeLimitSeconds + 30);
  }
};

// Reads every known section of the INI text into `settings` (members not named in the
// file keep their values). Each problem is handed to `warn` as one line of text.
void readOperatorSettings(const IniFile& ini, OperatorSettings& settings,
                          const std::function<void(const std::string&)>& warn);

// "[SECTION] Key=default" for every key, in table order: the README's list and the
// tests compare against it.
std::vector<std::string> describeOperatorSettings();

}  // namespace orv
