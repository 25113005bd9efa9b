#pragma once
// The exceptions of the transport. Each carries exactly the text a user or the log
// sees. Socket errors remember whether the peer simply went away (reset, abort, shut
// down, closed): those end a connection silently.
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/RateLimitedLog.h"
#include "platform/TextEscaping.h"
#include "transport/Messages.h"

namespace orv {

// Base of every transport error.
class EInException : public std::runtime_error {
 public:
  explicit EInException(std::string_view message) : std::runtime_error(std::string(message)) {}
};

// A socket call failed. `peerGone` is true for resets, aborts and shut-down sockets.
class EInSocketError : public EInException {
 public:
  EInSocketError(std::string_view message, int errorCode, bool peerGone)
      : EInException(message), errorCode_(errorCode), peerGone_(peerGone) {}
  int errorCode() const noexcept { return errorCode_; }
  bool peerGone() const noexcept { return peerGone_; }

 private:
  int errorCode_;
  bool peerGone_;
};

// The peer closed its side while more bytes were expected.
class EInConnClosedGracefully : public EInSocketError {
 public:
  EInConnClosedGracefully() : EInSocketError(msg::kConnClosedGracefully, 0, true) {}
};

// No byte arrived within the read time-out (or could be sent within the write time-out).
class EInReadTimeout : public EInException {
 public:
  using EInException::EInException;
};

// A line longer than the handler's limit, or more lines than `Capture` accepts.
class EInMaxLineLengthExceeded : public EInException {
 public:
  using EInException::EInException;
};

// A packet that cannot be read (signature, version, kind, truncation).
class EInPacketError : public EInException {
 public:
  using EInException::EInException;
};

// A file that a visitor's request needed could not be written (a full or read-only
// folder: the cache folder, a session's folder, the set folder, a solve's files). Its
// text is the visitor's, without a path (kCouldNotStoreData); the operator learns the
// file and the reason from the one log line storageFailure writes.
class EStorageFailure : public EInException {
 public:
  EStorageFailure() : EInException(msg::kCouldNotStoreData) {}
};

// The operator's line of a failed write: "Cannot write file "<path>": <reason>", at
// most one a second (a full disk fails every request).
inline void logStorageFailure(const std::string& path, int errorCode) {
  LogRuntimeFailure("storage", std::string(msg::kCannotWriteFilePrefix) + path + "\": " +
                                   (errorCode != 0 ? std::strerror(errorCode) : "write failed"));
}

// The body of the transport's 503 answer to a request that met a failed write.
inline std::string storageFailurePage(const EStorageFailure& e) {
  return std::string(msg::kStatusPageHead) + escapeHtmlText(e.what()) +
         std::string(msg::kStatusPageTail);
}

// Logs the failed write and returns the exception for the visitor, which the caller
// throws.
inline EStorageFailure storageFailure(const std::string& path, int errorCode) {
  logStorageFailure(path, errorCode);
  return EStorageFailure();
}

}  // namespace orv
