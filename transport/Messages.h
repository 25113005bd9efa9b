/*
 * Collects the fixed texts of the transport as string_view constants grouped by use, and maps HTTP
 * status codes to their status texts. Some constants are only parts of a longer message: a prefix
 * and a suffix or tail that the caller puts around a path, a version number or a reason.
 * Everything here is a compile-time constant, so the header holds no state. Changing any text
 * changes what users and logs see.
 */
#pragma once
// The texts of the transport layer that reach users, logs or the framework: error
// messages carried by exceptions and the status texts of HTTP responses. Tests compare
// these literal strings.
#include <string_view>

namespace orv::msg {

// Connection and line reading.
inline constexpr std::string_view kReadTimedOut = "Read timed out.";
inline constexpr std::string_view kWriteTimedOut = "Write timed out.";
// EInConnClosedGracefully carries this text and marks the peer as gone, so it ends a connection
// silently rather than reaching a user.
inline constexpr std::string_view kConnClosedGracefully = "The peer closed the connection.";
inline constexpr std::string_view kMaxLineLengthExceeded = "Max line length exceeded.";
inline constexpr std::string_view kHeadTooLarge = "Request head too large.";
// The text for more captured lines than Capture accepts, the second case that
// EInMaxLineLengthExceeded covers.
inline constexpr std::string_view kMaxCapturedLinesExceeded =
    "Maximum number of line allowed exceeded";
inline constexpr std::string_view kSchedulerThreadsExceeded =
    "The maximum number of threads for this scheduler is exceeded.";

// HTTP request loop.
inline constexpr std::string_view kErrorParsingCommand = "Error in parsing command.";
inline constexpr std::string_view kUnsupportedAuthScheme = "Unsupported authorization scheme.";
inline constexpr std::string_view kHeaderAlreadyWritten = "Header has already been written.";
inline constexpr std::string_view kHttpHookNotSet = "HTTP hook has not been set.";
inline constexpr std::string_view kUninitializedReply = "Uninitialized reply.";
inline constexpr std::string_view kInvalidContentLength = "Invalid Content-Length.";
inline constexpr std::string_view kInvalidChunkSize = "Invalid chunk size.";

// TLS context and connections.
inline constexpr std::string_view kSSLMethodError = "Error getting SSL method.";
inline constexpr std::string_view kSSLContextError = "Error creating SSL context.";
inline constexpr std::string_view kSSLRootCertError = "Could not load root certificate.";
inline constexpr std::string_view kSSLCertError = "Could not load certificate.";
inline constexpr std::string_view kSSLKeyError = "Could not load key, check password.";
inline constexpr std::string_view kSSLDHParamsError = "Could not load DH Parameters.";
inline constexpr std::string_view kSSLCipherError = "SetCipher failed.";
inline constexpr std::string_view kSSLConnectionError = "Error creating TLS connection.";
// Ends in ": " so the reason for the failed handshake can be appended directly; kSSLError is built
// the same way.
inline constexpr std::string_view kSSLHandshakeFailed = "TLS handshake failed: ";
inline constexpr std::string_view kSSLError = "TLS error: ";

// Packets.
inline constexpr std::string_view kNoStreamSignature = "No stream signature found.";
// Opens a message of the form: this prefix, the packet version, kStreamVersionMismatchTail, the
// stream version.
inline constexpr std::string_view kStreamVersionMismatch =
    "Stream version mismatch. Packet version: ";
inline constexpr std::string_view kStreamVersionMismatchTail = ", stream version: ";
// readPacketFrame throws this for a kind byte that is neither inline nor file, and
// decodeReplyPacket throws it for a reply kind out of range.
inline constexpr std::string_view kUnknownPacketType = "Unknown packet type.";
// decodeReplyPacket also throws this for a negative cookie count or body length.
inline constexpr std::string_view kPacketTruncated = "Packet data is incomplete.";
// writePacketFrame throws this when the block cannot hold the frame head, or when the path of the
// spill file does not fit.
inline constexpr std::string_view kPacketTooSmall = "Packet buffer is too small.";

// Reply object.
inline constexpr std::string_view kReplyTypeAlreadySet = "Reply type already set.";
inline constexpr std::string_view kContentStreamExists = "ContentStream already exists.";

// Temporary and cache files.
inline constexpr std::string_view kMakeTempFileNoPath = "MakeTempFile: No path was provided";
inline constexpr std::string_view kInvalidCacheFile = "Invalid cache file";
inline constexpr std::string_view kCacheFileCorrupted = "Cache file is corrupted";
// Together with kCannotOpenFileSuffix, wraps a path in quotes followed by a period.
inline constexpr std::string_view kCannotOpenFilePrefix = "Cannot open file \"";
inline constexpr std::string_view kCannotOpenFileSuffix = "\".";
// Has no suffix of its own: logStorageFailure closes the quote, then appends ": " and the reason.
inline constexpr std::string_view kCannotWriteFilePrefix = "Cannot write file \"";
// What a visitor sees when a file the server needed for the request could not be
// written (a full or read-only folder): no path, which is for the operator's log only.
inline constexpr std::string_view kCouldNotStoreData =
    "The server could not store its data. Please try again later.";

// Response bodies the transport makes itself.
inline constexpr std::string_view kStatusPageHead = "<HTML><BODY><B>";
// Together with kStatusPageHead, wraps a status message as a minimal HTML page; storageFailurePage
// puts the HTML-escaped text between the two.
inline constexpr std::string_view kStatusPageTail = "</B></BODY></HTML>";
inline constexpr std::string_view kDefaultContentType = "text/html";
// The default character set differs from the one used for authentication pages, which is utf-8.
inline constexpr std::string_view kDefaultCharSet = "ISO-8859-1";
inline constexpr std::string_view kAuthPageContentType = "text/html";
inline constexpr std::string_view kAuthPageCharSet = "utf-8";
// The same text that httpStatusText(100) returns.
inline constexpr std::string_view kContinueText = "Continue";

// The status text of an HTTP status code ("Unknown Response Code" for codes not listed).
inline constexpr std::string_view httpStatusText(int code) {
  // Being constexpr, the lookup also works at compile time. Any code not listed, such as 418 or 0,
  // gets the default text rather than an error.
  switch (code) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Moved Temporarily";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method not allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Request Entity Too Long";
    case 414:
      return "Request-URI Too Long. 256 Chars max";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 422:
      return "Unprocessable Content";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway timeout";
    case 505:
      return "HTTP version not supported";
    case 511:
      return "Network Authentication Required";
    default:
      return "Unknown Response Code";
  }
}

}  // namespace orv::msg
