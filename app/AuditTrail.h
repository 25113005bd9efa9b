#pragma once
// The audit trail: one JSON line per solve, whichever door it came through (the page,
// a link, the JSON interface, a batch run), in "<AppName>-audit.log" beside the
// executable. A line says when, which run (its run id, printed on the report), who
// (the signed-in user, else the client address), from which session (a hash of its
// ID, never the ID), which calculation (SHA-256 of the layout file and of the solver
// program), every input as given, every output as shown or the error text, how long
// it took and whether the result cache answered.
//
// The lines form a chain: each carries "prev", the "sha256" of the line before it, and
// ends with "sha256", the digest of the line's own text up to that member. Editing a
// line breaks its own digest; removing one breaks the "prev" of the line after it.
// verifyAuditFile checks both. The first line of a file continues the chain of the
// file before it (after a log rotation), or starts from 64 zeros.
//
// AuditTrail::append may be called from any thread; lines are written whole, one
// write each, in the order of the chain. reopen (SIGHUP) opens the file anew after the
// operator's rotation renamed it, keeping the chain going.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

// Who asked for a solve, and through which door. The page and a link leave user,
// client and session empty: they are taken from the request's session when the line is
// written.
struct SolveOrigin {
  std::string entry = "page";  // "page", "link", "api" or "batch"
  std::string user;            // the signed-in user; empty without sign-in
  std::string client;          // the client address
  std::string session;         // the session ID (written hashed)
};

// One solve as the trail records it.
struct AuditRecord {
  std::string runId;
  SolveOrigin origin;
  std::string layoutSha256;
  std::string solverSha256;
  std::vector<std::pair<std::string, std::string>> inputs;   // name, text as given
  std::vector<std::pair<std::string, std::string>> outputs;  // name, text as shown
  std::string error;                                         // empty on success
  double seconds = 0;
  bool cacheHit = false;
};

// The chain's start in a file that continues no other.
inline constexpr std::string_view kAuditChainStart =
    "0000000000000000000000000000000000000000000000000000000000000000";

class AuditTrail {
 public:
  // Opens (or creates) the file for appending; the chain continues from the file's last
  // line. Throws std::runtime_error naming the file when it cannot be opened.
  explicit AuditTrail(std::string path);
  ~AuditTrail();
  AuditTrail(const AuditTrail&) = delete;
  AuditTrail& operator=(const AuditTrail&) = delete;

  // Writes the record's line. A failed write is one (rate-limited) line in the log; the
  // solve it records is not held up by it.
  void append(const AuditRecord& record);
  // Opens the file anew (it was renamed by a log rotation); the next line continues the
  // chain from the last line written.
  void reopen();
  const std::string& path() const { return path_; }

  // The process's trail, made on first use when the operator's [AUDIT] setting (or the
  // sign-in) asks for it; null when off or when the file cannot be opened (one log
  // line says why).
  static AuditTrail* process();
  // Reopens the process's trail, when it was made.
  static void reopenProcess();
  // Replaces the process's trail (tests and benchmarks; null switches it off).
  static void setProcess(std::unique_ptr<AuditTrail> trail);

 private:
  void openFile();  // with mutex_ held

  std::string path_;
  std::mutex mutex_;  // guards fd_ and last_; a leaf lock
  int fd_ = -1;
  std::string last_;  // the "sha256" of the last line written or found
};

// "<AppName>-audit.log" in the application path.
std::string auditLogPath();

// A new run id: the UTC time and 48 random bits, "20261214T012345Z-1a2b3c4d5e6f".
std::string newRunId();

// The line of `record` following the line whose digest is `prev`, without its line end.
std::string auditLine(const AuditRecord& record, std::string_view prev);
// The "sha256" of a well-formed line, or empty.
std::string auditLineDigest(std::string_view line);

struct AuditCheck {
  std::size_t lines = 0;       // lines checked (all of them when intact)
  std::size_t brokenLine = 0;  // 1-based; 0 when the chain is intact
  std::string problem;         // what is wrong with the broken line
  std::string first, last;     // the chain's "prev" at the start, the last "sha256"
};
// Checks every line of the file: well-formed, its own digest right, its "prev" the
// digest of the line before. Throws std::runtime_error when the file cannot be read.
AuditCheck verifyAuditFile(const std::string& path);

// The line of the run in the file, or none. Throws when the file cannot be read.
std::optional<std::string> findAuditLine(const std::string& path, std::string_view runId);

}  // namespace orv
