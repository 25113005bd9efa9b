/*
 * Writes and checks a hash-chained audit log of solves, one JSON line per record. auditLine
 * serialises a record, hashes the text and splices the digest in as a final "sha256" member;
 * digestedPart undoes that splice so verifyAuditFile and the constructor can recompute and read
 * digests. An AuditTrail holds an O_APPEND descriptor and last_, the digest the next line's "prev"
 * carries, both under mutex_; the constructor seeds last_ from the file's last complete line. One
 * process-wide trail is made lazily under its own mutex and can be reopened or replaced.
 */
#include "app/AuditTrail.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "framework/server/TIWServerControllerBase.h"
#include "platform/ExePaths.h"
#include "platform/RandomBytes.h"
#include "platform/RateLimitedLog.h"
#include "platform/Sha256.h"

namespace orv {

namespace {

using ordered_json = nlohmann::ordered_json;

// The members a line ends with: `,"sha256":"` + 64 digits + `"}`.
constexpr std::string_view kDigestMember = ",\"sha256\":\"";
// The tail is 11 bytes of member text, 64 hex digits, then the closing quote and brace: 77 bytes
// in all.
constexpr std::size_t kDigestTail = kDigestMember.size() + 64 + 2;
// The last line of an existing file is looked for in its last MiB; a line is never
// longer (inputs and outputs are bounded by the request and the solver's line).
constexpr std::size_t kTailBytes = 1 << 20;

// Compact mode gives %Y%m%dT%H%M%SZ for run ids. Otherwise the result is ISO form with
// milliseconds: 678901234 ns gives ".678Z".
std::string utcNow(bool compact) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm utc{};
  ::gmtime_r(&now.tv_sec, &utc);
  char text[40];
  if (compact) {
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
  }
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(now.tv_nsec / 1000000 % 1000));
  return std::string(text) + millis;
}

bool isHexDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The line's text without its "sha256" member (the text its digest covers), or none
// when the line does not end with one.
std::optional<std::string> digestedPart(std::string_view line, std::string& digest) {
  // The line needs room for the tail plus at least two more bytes. The text before the member,
  // plus a restored "}", is exactly what auditLine hashed before splicing, so hashing the result
  // reproduces the digest.
  if (line.size() < kDigestTail + 2 || !line.ends_with("\"}")) return std::nullopt;
  const std::string_view tail = line.substr(line.size() - kDigestTail);
  if (!tail.starts_with(kDigestMember)) return std::nullopt;
  digest = std::string(tail.substr(kDigestMember.size(), 64));
  if (!isHexDigest(digest)) return std::nullopt;
  return std::string(line.substr(0, line.size() - kDigestTail)) + "}";
}

// The last complete line of the text (without its line end), or empty.
std::string_view lastLine(std::string_view text) {
  if (text.empty()) return {};
  // One trailing newline is dropped so that the line before it is returned, not an empty one. Text
  // with no newline at all counts as one line.
  if (text.back() == '\n') text.remove_suffix(1);
  const std::size_t start = text.rfind('\n');
  return start == std::string_view::npos ? text : text.substr(start + 1);
}

std::string readTail(const std::string& path, bool& endsWithNewline) {
  endsWithNewline = true;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  // Only the last kTailBytes are read: a 3 MiB file is read from 2 MiB on. A missing file gives
  // empty text and endsWithNewline true, so the chain starts fresh.
  const std::streamoff from = size > static_cast<std::streamoff>(kTailBytes)
                                  ? size - static_cast<std::streamoff>(kTailBytes)
                                  : 0;
  in.seekg(from);
  std::string text(static_cast<std::size_t>(size - from), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount shrinks the buffer if fewer bytes arrived than the size promised.
  text.resize(static_cast<std::size_t>(in.gcount()));
  endsWithNewline = text.empty() || text.back() == '\n';
  return text;
}

struct ProcessTrail {
  std::mutex mutex;  // guards made and trail; a leaf lock
  // made is set before the first attempt, so a trail that is switched off or failed to open is
  // neither retried nor logged again.
  bool made = false;
  std::unique_ptr<AuditTrail> trail;
};

ProcessTrail& processTrail() {
  static ProcessTrail p;
  return p;
}

}  // namespace

std::string auditLogPath() {
  const ExePaths& p = exePaths();
  return p.appPath + p.appName + "-audit.log";
}

std::string newRunId() { return utcNow(true) + "-" + randomHex(6); }

std::string auditLine(const AuditRecord& r, std::string_view prev) {
  ordered_json line;
  line["time"] = utcNow(false);
  line["runId"] = r.runId;
  line["entry"] = r.origin.entry;
  line["user"] = r.origin.user;
  line["client"] = r.origin.client;
  // The session's ID would let whoever reads the trail take the session over.
  line["session"] = r.origin.session.empty() ? std::string() : sha256Hex(r.origin.session);
  line["layoutSha256"] = r.layoutSha256;
  line["solverSha256"] = r.solverSha256;
  ordered_json inputs = ordered_json::object();
  for (const auto& [name, text] : r.inputs) inputs[name] = text;
  line["inputs"] = std::move(inputs);
  ordered_json outputs = ordered_json::object();
  for (const auto& [name, text] : r.outputs) outputs[name] = text;
  line["outputs"] = std::move(outputs);
  line["error"] = r.error.empty() ? ordered_json(nullptr) : ordered_json(r.error);
  // The value is cut to whole microseconds: 1.23456789 s becomes 1.234567.
  line["seconds"] = static_cast<double>(static_cast<std::int64_t>(r.seconds * 1e6)) / 1e6;
  line["cacheHit"] = r.cacheHit;
  line["prev"] = std::string(prev);
  // Texts from the layout or the solver in another encoding keep their place as U+FFFD
  // rather than failing the line.
  std::string text = line.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  const std::string digest = sha256Hex(text);
  // ordered_json keeps insertion order, so the dump ends with "prev" and then "}". That brace is
  // dropped, and the digest member is added with a new closing brace; digestedPart takes apart
  // exactly this shape.
  text.pop_back();
  text += kDigestMember;
  text += digest;
  text += "\"}";
  return text;
}

std::string auditLineDigest(std::string_view line) {
  std::string digest;
  return digestedPart(line, digest) ? digest : std::string();
}

AuditTrail::AuditTrail(std::string path) : path_(std::move(path)) {
  bool endsWithNewline = true;
  const std::string tail = readTail(path_, endsWithNewline);
  // Only complete lines count: a last line without its line end was cut short.
  std::string_view complete(tail);
  // A missing final newline means the last line was cut short. The view is cut back to the last
  // newline so that line's digest is not used; with no complete line, the chain starts from
  // kAuditChainStart.
  if (!endsWithNewline) {
    const std::size_t end = complete.rfind('\n');
    complete = end == std::string_view::npos ? std::string_view() : complete.substr(0, end + 1);
  }
  last_ = auditLineDigest(lastLine(complete));
  // A last line without a valid digest also restarts the chain from zeros.
  if (last_.empty()) last_ = std::string(kAuditChainStart);
  // openFile expects mutex_ to be held, even though no other thread can see the object yet.
  std::lock_guard lock(mutex_);
  openFile();
  if (fd_ < 0)
    throw std::runtime_error("The audit trail " + path_ +
                             " cannot be opened: " + std::strerror(errno));
  // A line cut short (the machine stopped while writing it) stays as it is; the next
  // line starts on a line of its own.
  if (!endsWithNewline) (void)!::write(fd_, "\n", 1);
}

AuditTrail::~AuditTrail() {
  if (fd_ >= 0) ::close(fd_);
}

void AuditTrail::openFile() {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
}

void AuditTrail::append(const AuditRecord& record) {
  std::lock_guard lock(mutex_);
  std::string line = auditLine(record, last_);
  // The line ends with 64 digits and a quote and brace, so the digest starts 66 bytes before the
  // end.
  const std::string digest = line.substr(line.size() - 66, 64);
  line += '\n';
  // A reopen that failed leaves fd_ at -1, so each append tries to open the file again.
  if (fd_ < 0) openFile();
  // O_APPEND and one write per line, made while the mutex is held, keep lines from different
  // threads whole and in chain order.
  const ssize_t written = fd_ < 0 ? -1 : ::write(fd_, line.data(), line.size());
  if (written != static_cast<ssize_t>(line.size())) {
    LogRuntimeFailure("audit trail write", "Error: the audit trail " + path_ +
                                               " did not take the line of run " + record.runId +
                                               ": " + std::strerror(errno));
    return;
  }
  // last_ moves on only after a full write, so a line that failed never becomes the next line's
  // "prev".
  last_ = digest;
}

void AuditTrail::reopen() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  // last_ is kept, so the first line of the new file continues the chain of the renamed one.
  openFile();
  if (fd_ < 0)
    LogRuntimeFailure("audit trail open", "Error: the audit trail " + path_ +
                                              " cannot be opened: " + std::strerror(errno));
}

AuditTrail* AuditTrail::process() {
  ProcessTrail& p = processTrail();
  std::lock_guard lock(p.mutex);
  if (!p.made) {
    p.made = true;
    const TIWServerControllerBase* controller = IWServerController();
    if (controller != nullptr && controller->Operator().auditOn()) {
      try {
        // The trail is built while p.mutex is held, so concurrent first callers wait and all get
        // the same trail or null.
        p.trail = std::make_unique<AuditTrail>(auditLogPath());
      } catch (const std::exception& e) {
        LogRuntimeFailure("audit trail open", std::string("Error: ") + e.what());
      }
    }
  }
  return p.trail.get();
}

void AuditTrail::reopenProcess() {
  ProcessTrail& p = processTrail();
  std::lock_guard lock(p.mutex);
  if (p.trail) p.trail->reopen();
}

void AuditTrail::setProcess(std::unique_ptr<AuditTrail> trail) {
  ProcessTrail& p = processTrail();
  std::lock_guard lock(p.mutex);
  p.made = true;
  p.trail = std::move(trail);
}

AuditCheck verifyAuditFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("The audit trail " + path + " cannot be read.");
  AuditCheck check;
  std::string line;
  std::string previous;
  auto broken = [&](std::string problem) {
    // brokenLine is the 1-based number of the current line, and the line count stops there too.
    check.brokenLine = check.lines;
    check.problem = std::move(problem);
    return check;
  };
  while (std::getline(in, line)) {
    ++check.lines;
    std::string digest;
    const std::optional<std::string> body = digestedPart(line, digest);
    if (!body) return broken("it does not end with its \"sha256\" member");
    ordered_json parsed = ordered_json::parse(*body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
      return broken("it is not a well-formed JSON object");
    for (const char* member : {"time", "runId", "prev"})
      if (!parsed.contains(member) || !parsed[member].is_string())
        return broken(std::string("its \"") + member + "\" member is missing");
    if (sha256Hex(*body) != digest) return broken("its text was changed after it was written");
    const std::string prev = parsed["prev"].get<std::string>();
    // The first line's prev is not checked against anything. It is reported as first, so a caller
    // can compare it with the last digest of the file before.
    if (check.lines == 1) {
      check.first = prev;
    } else if (prev != previous) {
      return broken(
          "it does not follow the line before it (a line was changed, removed or "
          "put in between)");
    }
    previous = digest;
  }
  // An empty file leaves first and last empty and lines at 0.
  check.last = previous;
  return check;
}

std::optional<std::string> findAuditLine(const std::string& path, std::string_view runId) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("The audit trail " + path + " cannot be read.");
  const std::string needle = "\"runId\":\"" + std::string(runId) + "\"";
  std::string line;
  while (std::getline(in, line)) {
    // The substring test skips most lines without parsing them. A candidate is then confirmed by
    // parsing it and comparing its runId member exactly, and the first such line is returned.
    if (line.find(needle) == std::string::npos) continue;
    const ordered_json parsed = ordered_json::parse(line, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object() && parsed.value("runId", "") == runId)
      return line;
  }
  return std::nullopt;
}

}  // namespace orv
