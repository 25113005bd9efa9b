#include "transport/TInCustomHTTPServer.h"

#include <charconv>
#include <limits>

#include "platform/RateLimitedLog.h"
#include "platform/SwallowedError.h"
#include "platform/TextEscaping.h"
#include "platform/UrlCoding.h"
#include "transport/HttpHook.h"
#include "transport/HttpRequestHead.h"
#include "transport/InErrors.h"
#include "transport/Messages.h"

namespace orv {

void parseRequestTarget(const std::string& target, std::string& uri, std::string& query,
                        std::string& document, std::string& hostFromTarget) {
  const auto q = target.find('?');
  uri = target.substr(0, q);
  query = q == std::string::npos ? std::string() : target.substr(q + 1);
  hostFromTarget.clear();
  if (uri == "*") {
    document = "*";
    return;
  }
  std::string_view path(uri);
  const auto scheme = path.find("://");
  if (scheme != std::string_view::npos && path.find('/') > scheme) {
    path.remove_prefix(scheme + 3);
    const auto slash = path.find('/');
    hostFromTarget = std::string(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
  }
  const auto hash = path.find('#');
  document = urlDecode(path.substr(0, hash));
}

TInCustomHTTPServer::TInCustomHTTPServer(std::string name) : TInCustomTCPServer(std::move(name)) {}

TInCustomHTTPServer::~TInCustomHTTPServer() { SetActive(false); }

void TInCustomHTTPServer::DoCommandGet(TInContext& context, TInHTTPRequestInfo& request,
                                       TInHTTPResponseInfo& response) {
  if (OnCommandGet) OnCommandGet(context, request, response);
}

void TInCustomHTTPServer::DoCommandOther(TInContext& context, TInHTTPRequestInfo& request,
                                         TInHTTPResponseInfo& response) {
  if (OnCommandOther) OnCommandOther(context, request, response);
}

std::unique_ptr<THsmStream> TInCustomHTTPServer::CreatePostStream(TInContext&,
                                                                  const TInHeaderList&) {
  return std::make_unique<THsmStream>(packetTempDir(), std::numeric_limits<std::size_t>::max());
}

bool TInCustomHTTPServer::DoHeadersAvailable(TInContext&, const std::string&,
                                             const TInHeaderList&) {
  return true;
}

void TInCustomHTTPServer::DoHeadersBlocked(TInContext&, const std::string&, const TInHeaderList&,
                                           int& code, std::string& text, std::string& content) {
  code = 403;
  text.clear();
  content.clear();
}

std::string TInCustomHTTPServer::clientAddress(const TInHTTPRequestInfo& request) const {
  return request.RemoteIP;
}

bool TInCustomHTTPServer::DoHeaderExpectations(TInContext&, const std::string& expect) {
  return equalsIgnoreCase(expect, "100-continue");
}

void TInCustomHTTPServer::writeResponse(TInIOHandler& io, TInHTTPRequestInfo& request,
                                        TInHTTPResponseInfo& response) {
  // The answer must leave at the minimum rate, counted from now (a handler may have
  // worked for a long time since the head arrived).
  io.limitRate(Limits.minTransferRate, Limits.transferRateWindow);
  const std::uint64_t sentBefore = io.bytesSent();
  // A header a handler wrote before was sent before this count began.
  const bool headerHere = !response.HeaderHasBeenWritten;
  const auto headerBytes = [&] { return headerHere ? response.HeaderBytes : 0; };
  // The header and a small content leave in one piece; a large content streams after.
  io.WriteBufferOpen();
  try {
    if (headerHere) response.WriteHeader(io);
    if (response.hasContent() && request.CommandType != THTTPCommandType::hcHEAD) {
      response.WriteContent(io);
    }
    io.WriteBufferClose();
  } catch (...) {
    io.WriteBufferCancel();
    // An answer cut off by its peer counts with what it sent.
    noteAnswered(request, response, io.bytesSent() - sentBefore, headerBytes());
    throw;
  }
  noteAnswered(request, response, io.bytesSent() - sentBefore, headerBytes());
  response.ContentText.clear();
  response.ContentStream.reset();
}

void TInCustomHTTPServer::noteAnswered(const TInHTTPRequestInfo& request,
                                       const TInHTTPResponseInfo& response, std::uint64_t sent,
                                       std::uint64_t headerBytes) {
  if (Metrics) {
    Metrics->countResponse(response.ResponseNo());
    Metrics->bytesSent.add(sent);
  }
  if (!RequestLog) return;
  AccessLogEntry entry;
  entry.client = clientAddress(request);
  entry.user = request.AuthUsername;
  entry.received = request.ReceivedTime;
  entry.requestLine = request.RawHTTPCommand;
  entry.status = response.ResponseNo();
  entry.bodyBytes = sent > headerBytes ? sent - headerBytes : 0;
  entry.referer = request.Referer;
  entry.userAgent = request.UserAgent;
  entry.taken = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - request.ReceivedAt);
  RequestLog->append(formatAccessLogLine(entry));
}

bool TInCustomHTTPServer::answerAndClose(TInIOHandler& io, TInHTTPRequestInfo& request,
                                         TInHTTPResponseInfo& response, int code) {
  response.setResponseNo(code);
  response.setCloseConnection(true);
  writeResponse(io, request, response);
  return false;
}

TInCustomHTTPServer::BodyResult TInCustomHTTPServer::readBody(TInContext& context,
                                                              TInHTTPRequestInfo& request,
                                                              TInHTTPResponseInfo& response) {
  TInIOHandler& io = context.Connection().IOHandler();
  HttpFraming framing;
  if (bodyFraming(request.RawHeaders, framing) != 0) {
    // Two lengths, an unsupported coding, or a length with chunks: a proxy in front
    // might delimit this body differently, so it is not read at all (header only).
    answerAndClose(io, request, response, 400);
    return BodyResult::Answered;
  }
  if (framing.kind == BodyFraming::Length) {
    if (framing.length > Limits.maxBodySize) {
      answerAndClose(io, request, response, 413);
      return BodyResult::Answered;
    }
    request.PostStream = CreatePostStream(context, request.RawHeaders);
    if (framing.length > 0) io.ReadStream(*request.PostStream, framing.length);
    return BodyResult::Ok;
  }
  if (framing.kind == BodyFraming::None) {
    // GET and HEAD never carry a body: bytes after their head are the next request.
    // Any other method with bytes waiting and no length: 411, after a second look
    // 1 ms later.
    const bool mayCarryBody = request.CommandType != THTTPCommandType::hcGET &&
                              request.CommandType != THTTPCommandType::hcHEAD;
    if (mayCarryBody && (io.CheckForDataOnSource(0) || io.CheckForDataOnSource(1))) {
      answerAndClose(io, request, response, 411);
      return BodyResult::Answered;
    }
    return BodyResult::Ok;
  }
  request.PostStream = CreatePostStream(context, request.RawHeaders);
  std::uint64_t total = 0;
  for (;;) {
    std::uint64_t size = 0;
    if (!parseChunkSizeLine(io.ReadLn(), size)) {
      response.ContentText = std::string(msg::kInvalidChunkSize);
      answerAndClose(io, request, response, 400);
      return BodyResult::Answered;
    }
    if (size == 0) break;
    if (size > Limits.maxBodySize || total + size > Limits.maxBodySize) {
      answerAndClose(io, request, response, 413);
      return BodyResult::Answered;
    }
    io.ReadStream(*request.PostStream, size);
    total += size;
    io.ReadLn();  // the line ending after the chunk's bytes
  }
  std::vector<std::string> trailer;
  io.Capture(trailer, Limits.maxHeadSize);
  // The decoded length stands in for the missing Content-Length from here on.
  request.ContentLength = static_cast<std::int64_t>(total);
  return BodyResult::Ok;
}

// One request on a connection, in four steps: its head is read (request line, header
// lines, method and target), the head is checked (blocked headers, host, expectations),
// its body and what it carries are read (body, parameters, cookies, credentials), and it
// is dispatched to its handler; then the answer leaves. A step that has answered the
// request itself, or found no request at all, ends the connection (false).
bool TInCustomHTTPServer::DoExecute(TInContext& context) {
  TInIOHandler& io = context.Connection().IOHandler();
  TInHTTPRequestInfo request;
  TInHTTPResponseInfo response;
  std::string hostFromTarget;
  if (!readHead(context, request, response, hostFromTarget)) return false;
  if (!checkHead(context, request, response, hostFromTarget)) return false;
  if (!readContent(context, request, response)) return false;
  dispatch(context, request, response);

  // Answer.
  writeResponse(io, request, response);

  // Next request on the same connection, or the end.
  return !response.CloseConnection();
}

bool TInCustomHTTPServer::readHead(TInContext& context, TInHTTPRequestInfo& request,
                                   TInHTTPResponseInfo& response, std::string& hostFromTarget) {
  TInIOHandler& io = context.Connection().IOHandler();
  io.MaxCapturedLines = MaximumHeaderLineCount;
  // Waiting for a request: a stopping server closes such a connection at once.
  context.setAnswering(false);
  io.limitHead(Limits.headTimeout, Limits.headTimeoutMax, Limits.minTransferRate);

  // Request line.
  const std::uint64_t headStart = io.lineBytesRead();
  std::string line;
  try {
    line = io.ReadLn();
  } catch (const EInReadTimeout&) {
    // Not one byte of a request in the head time-out: a connection opened in advance
    // (browsers do) or kept alive and no longer used. Closed quietly; a peer that did
    // send part of a head is a slow sender and is reported.
    if (io.InputBufferIsEmpty()) return false;
    throw;
  }
  const auto lastBlank = line.rfind(' ');
  if (lastBlank == std::string::npos) throw EInException(msg::kErrorParsingCommand);

  // Version after the last blank; method and target before it.
  request.ReceivedTime = std::chrono::system_clock::now();
  request.ReceivedAt = std::chrono::steady_clock::now();
  request.RemoteIP = io.peerAddress().ip;
  response.Server = std::string(trimText(ServerSoftware));
  request.RawHTTPCommand = line;
  request.Version = line.substr(lastBlank + 1);
  request.parseVersion();
  const std::string methodAndTarget = line.substr(0, lastBlank);

  // Header lines.
  std::vector<std::string> headerLines;
  const std::uint64_t lineBytes = io.lineBytesRead() - headStart;
  if (lineBytes >= Limits.maxHeadSize) throw EInMaxLineLengthExceeded(msg::kHeadTooLarge);
  io.Capture(headerLines, Limits.maxHeadSize - static_cast<std::size_t>(lineBytes));
  HttpRequestLine requestLine;
  int headStatus = parseRequestLine(line, requestLine);
  if (headStatus == 0) headStatus = parseHeaderLines(headerLines, request.RawHeaders);
  request.fillStandardHeaders();
  // The head is in: the body and the answer must keep moving at the minimum rate, and a
  // stopping server lets this request finish within its grace period.
  io.limitRate(Limits.minTransferRate, Limits.transferRateWindow);
  context.setAnswering(true);
  if (headStatus != 0) return answerAndClose(io, request, response, headStatus);

  // One request per connection unless keep-alive is on and the client wants it.
  bool close = true;
  if (KeepAlive) {
    close = request.atLeastHttp11() ? equalsIgnoreCase(request.Connection, "close")
                                    : !equalsIgnoreCase(request.Connection, "keep-alive");
  }
  // A stopping server answers this request and closes: a next one would find no thread.
  if (Stopping()) close = true;
  response.setCloseConnection(close);

  // Method.
  const auto firstBlank = methodAndTarget.find(' ');
  request.Command = upperAscii(methodAndTarget.substr(0, firstBlank));
  if (!trimText(request.MethodOverride).empty()) {
    request.Command = upperAscii(trimText(request.MethodOverride));
  }
  request.CommandType = TInHTTPRequestInfo::commandTypeOf(request.Command);

  // Target.
  const std::string target = firstBlank == std::string::npos
                                 ? std::string()
                                 : std::string(trimText(methodAndTarget.substr(firstBlank + 1)));
  parseRequestTarget(target, request.URI, request.QueryParams, request.Document, hostFromTarget);
  if (request.Host.empty() && !hostFromTarget.empty()) request.Host = hostFromTarget;
  return true;
}

bool TInCustomHTTPServer::checkHead(TInContext& context, TInHTTPRequestInfo& request,
                                    TInHTTPResponseInfo& response,
                                    const std::string& hostFromTarget) {
  TInIOHandler& io = context.Connection().IOHandler();
  if (!DoHeadersAvailable(context, request.URI, request.RawHeaders)) {
    int code = 403;
    std::string text, content;
    DoHeadersBlocked(context, request.URI, request.RawHeaders, code, text, content);
    response.setResponseNo(code);
    if (!text.empty()) response.ResponseText = text;
    response.ContentText = content;
    response.setCloseConnection(true);
    writeResponse(io, request, response);
    return false;
  }
  // One "Host", one host name (taken from an absolute target when the head names
  // none): the address redirects and origin checks are built from (header only).
  if (checkHostHeader(request.RawHeaders, request.atLeastHttp11() && hostFromTarget.empty()) != 0 ||
      (!request.Host.empty() && !hostHeaderIsValid(trimText(request.Host)))) {
    return answerAndClose(io, request, response, 400);
  }
  const std::string expect = request.RawHeaders.Values("Expect");
  if (!expect.empty() && io.InputBufferIsEmpty() && !io.CheckForDataOnSource(0)) {
    if (DoHeaderExpectations(context, expect)) {
      if (containsIgnoreCase(expect, "100-continue")) {
        io.Write(request.Version + " 100 " + std::string(msg::kContinueText) + "\r\n\r\n");
      }
    } else {
      return answerAndClose(io, request, response, 417);
    }
  }
  return true;
}

bool TInCustomHTTPServer::readContent(TInContext& context, TInHTTPRequestInfo& request,
                                      TInHTTPResponseInfo& response) {
  TInIOHandler& io = context.Connection().IOHandler();
  // Body. One too large for memory goes to a file; a folder that takes none (full,
  // read-only) is the visitor's 503 (the path is logged already), and the rest of the
  // body stays unread, so the connection closes.
  try {
    if (readBody(context, request, response) == BodyResult::Answered) return false;
  } catch (const EStorageFailure& e) {
    response.ContentText = storageFailurePage(e);
    return answerAndClose(io, request, response, 503);
  }

  // Parameters.
  const bool isForm = equalsIgnoreCase(
      trimText(std::string_view(request.ContentType).substr(0, request.ContentType.find(';'))),
      "application/x-www-form-urlencoded");
  if (request.PostStream && request.PostStream->size() > 0 && isForm) {
    request.FormParams = request.PostStream->readAll();
    request.PostStream.reset();
  }
  if (!request.FormParams.empty() && !request.QueryParams.empty()) {
    request.UnparsedParams = request.FormParams + "&" + request.QueryParams;
  } else if (!request.FormParams.empty()) {
    request.UnparsedParams = request.FormParams;
  } else {
    request.UnparsedParams = request.QueryParams;
  }
  if (ParseParams) {
    request.Params =
        decodeParams(isForm ? request.UnparsedParams : request.QueryParams, request.CharSet);
  }

  // Cookies.
  for (const auto& value : request.RawHeaders.allValues("Cookie"))
    parseCookies(value, request.Cookies);

  // Authorization.
  const std::string authorization = request.RawHeaders.Values("Authorization");
  if (!authorization.empty()) {
    if (!parseBasicAuthorization(authorization, request.AuthUsername, request.AuthPassword)) {
      response.ContentText = std::string(msg::kUnsupportedAuthScheme);
      return answerAndClose(io, request, response, 400);
    }
    request.AuthExists = true;
  }
  return true;
}

void TInCustomHTTPServer::dispatch(TInContext& context, TInHTTPRequestInfo& request,
                                   TInHTTPResponseInfo& response) {
  try {
    switch (request.CommandType) {
      case THTTPCommandType::hcHEAD:
      case THTTPCommandType::hcGET:
      case THTTPCommandType::hcPOST:
        DoCommandGet(context, request, response);
        break;
      default:
        DoCommandOther(context, request, response);
        break;
    }
  } catch (const EInSocketError&) {
    throw;
  } catch (const std::exception& e) {
    LogRuntimeFailure("handler", Name + ": a request handler failed: " + e.what());
    response.ContentStream.reset();
    response.ContentType.clear();
    response.CharSet.clear();
    response.ContentLength = -1;
    response.setResponseNo(500);
    // The message goes into an HTML page: escaped, so it can never carry markup.
    response.ContentText = escapeHtmlText(e.what());
    if (OnCommandError) {
      try {
        OnCommandError(context, e);
      } catch (...) {
        logSwallowedError("request error hook");
      }
    }
  }
}

}  // namespace orv
