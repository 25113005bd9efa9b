#include "transport/THTTPServerIn.h"

#include <unistd.h>

#include <charconv>
#include <memory>
#include <span>
#include <vector>

#include "platform/RateLimitedLog.h"
#include "platform/UrlCoding.h"
#include "transport/HttpHook.h"
#include "transport/InErrors.h"
#include "transport/Messages.h"
#include "transport/PacketFrame.h"
#include "transport/ReplyPacket.h"
#include "transport/TInServerIOHandlerSSLOpenSSL.h"
#include "transport/TReadCacheFileStream.h"

namespace orv {

namespace {

// Splits a Host value into its host and port parts ("[::1]:8080" keeps its brackets).
void splitHost(const std::string& host, std::string& name, std::string& port) {
  std::size_t colon;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    colon = close == std::string::npos ? std::string::npos : host.find(':', close);
  } else {
    colon = host.find(':');
  }
  name = host.substr(0, colon);
  port = colon == std::string::npos ? std::string() : host.substr(colon + 1);
}

// A proxy adds its own "X-Forwarded-For" or "X-Forwarded-Proto" line after the ones
// the client sent (several lines of one header read as one list, in order): only the
// last line is the trusted proxy's word.
std::string lastHeaderLine(const TInHeaderList& headers, std::string_view name) {
  std::vector<std::string> lines = headers.allValues(name);
  return lines.empty() ? std::string() : std::move(lines.back());
}

}  // namespace

std::string THTTPServerIn::forwardedClientOf(const TInHTTPRequestInfo& request,
                                             const TrustedProxies& proxies) {
  if (!proxies.contains(request.RemoteIP)) return {};
  return lastForwardedAddress(lastHeaderLine(request.RawHeaders, "X-Forwarded-For"));
}

std::string THTTPServerIn::clientAddress(const TInHTTPRequestInfo& request) const {
  std::string forwarded = forwardedClientOf(request, Proxies);
  return forwarded.empty() ? request.RemoteIP : forwarded;
}

std::vector<TInSocketHandle> bindingsFor(const std::string& boundIP, int port) {
  std::vector<TInSocketHandle> bindings;
  std::string_view rest(boundIP);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view ip = trimText(rest.substr(0, comma));
    if (!ip.empty()) bindings.push_back(TInSocketHandle{std::string(ip), port});
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  if (bindings.empty()) bindings.push_back(TInSocketHandle{"0.0.0.0", port});
  return bindings;
}

THTTPServerIn::THTTPServerIn(const std::string& boundIP, int port, bool httpKeepAlive)
    : TInCustomHTTPServer("THTTPServerIn") {
  DefaultPort = port;
  Bindings = bindingsFor(boundIP, port);
  // A queue of 15 pending connections overflows as soon as a burst arrives faster than
  // the listener accepts (several browsers loading pages at once; a listener that does
  // not get its high priority without privileges), and every connection dropped there
  // costs its client a retry one to three seconds later.
  ListenQueue = kListenQueue;
  KeepAlive = httpKeepAlive;
}

THTTPServerIn::~THTTPServerIn() { SetActive(false); }

void THTTPServerIn::InitHTTPS(TInSSLOptions options) {
  auto handler = std::make_unique<TInServerIOHandlerSSLOpenSSL>(std::move(options));
  handler->Init();
  ssl_ = std::move(handler);
}

void THTTPServerIn::ReloadHTTPS() {
  if (ssl_) ssl_->Reload();
}

std::unique_ptr<TInIOHandler> THTTPServerIn::makeIOHandler(Socket socket) {
  if (ssl_) return ssl_->makeIOHandler(std::move(socket));
  return TInCustomHTTPServer::makeIOHandler(std::move(socket));
}

std::unique_ptr<THsmStream> THTTPServerIn::CreatePostStream(TInContext&, const TInHeaderList&) {
  return std::make_unique<THsmStream>(packetTempDir());
}

int portOfHost(const std::string& host) {
  std::string name, port;
  splitHost(host, name, port);
  int parsed = -1;
  const auto r = std::from_chars(port.data(), port.data() + port.size(), parsed);
  if (port.empty() || r.ec != std::errc() || r.ptr != port.data() + port.size() || parsed < 0 ||
      parsed > 65535) {
    return -1;
  }
  return parsed;
}

THttpRequest THTTPServerIn::requestForPacket(const TInHTTPRequestInfo& request, int localPort,
                                             const TrustedProxies& proxies,
                                             const std::string& userHeader) {
  THttpRequest q;
  const TInHeaderList& h = request.RawHeaders;
  q.mUserAgent = request.UserAgent;
  q.mReferer = request.Referer;
  std::string hostName, hostPort;
  splitHost(request.Host, hostName, hostPort);
  q.mHost = hostName;
  q.mAuthorization = h.Values("Authorization");
  q.mPathInfo = request.Document;
  q.mRemoteAddr = request.RemoteIP;
  const int port = portOfHost(request.Host);
  q.mServerPort = port >= 0 ? port : localPort;
  q.mQuery = request.QueryParams;
  q.mHttpMethod = httpMethodFromText(request.Command);
  q.mIfModifiedSince = h.Values("If-Modified-Since");
  const bool viaTrustedProxy = proxies.contains(request.RemoteIP);
  q.mForwardedFor = forwardedClientOf(request, proxies);
  q.mAuthorizationHeader = h.Values("Authorization");
  q.mAcceptLanguage = h.Values("Accept-Language");
  const bool https =
      request.OverTLS ||
      (viaTrustedProxy &&
       equalsIgnoreCase(trimText(lastHeaderLine(h, "X-Forwarded-Proto")), "https"));
  if (https) q.mHttpsHeader = "on";
  // The signing-in proxy's word on who the visitor is becomes the request's user; from
  // anyone else the header is dropped here, before anything of the framework or the
  // application can read it.
  if (viaTrustedProxy && !userHeader.empty())
    q.mAuthUser = std::string(trimText(lastHeaderLine(h, userHeader)));
  for (const auto& [name, value] : h.lines()) {
    if (!userHeader.empty() && !viaTrustedProxy && equalsIgnoreCase(name, userHeader)) continue;
    q.mRawHeaders.push_back(name + "=" + value);
  }
  for (const auto& [name, value] : request.Cookies) q.mCookieFields.push_back(name + "=" + value);
  q.mQueryFields = request.Params;
  q.mHasContent = request.ContentLength > 0;
  // The request line's method as sent (the packet's method field knows only GET, PUT,
  // POST and HEAD), the body's content type, and a body that is not a form (a JSON
  // document, say): form bodies arrive decoded as content fields instead. A body beyond
  // kMaxRawBodyInPacket is not passed on; its receiver sees none.
  q.mServerVariables.push_back("REQUEST_METHOD=" + request.Command);
  if (request.OverTLS) q.mServerVariables.push_back("TLS_CONNECTION=on");
  if (!request.ContentType.empty()) q.mServerVariables.push_back("CONTENT_TYPE=" + request.ContentType);
  if (request.PostStream && request.PostStream->size() > 0 &&
      request.PostStream->size() <= kMaxRawBodyInPacket) {
    q.mServerVariables.push_back("REQUEST_BODY=" + request.PostStream->readAll());
  }
  return q;
}

void THTTPServerIn::dispatch(TInIOHandler& io, TInHTTPRequestInfo& request,
                             TInHTTPResponseInfo& response) {
  // The upload list stays empty: no control of this application uploads files. The
  // connection's own port is looked up only when the Host header names none.
  if (ListensForTLS || IsHTTPS()) request.OverTLS = true;
  const THttpRequest packetRequest = requestForPacket(
      request, portOfHost(request.Host) >= 0 ? 0 : io.localAddress().port, Proxies, UserHeader);
  // A fresh block per request; its bytes past the packet are never read.
  auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(kPacketBlockSize);
  const std::span<std::uint8_t> block(storage.get(), kPacketBlockSize);
  packetRequest.toPacket(block, packetTempDir());
  const std::string requestSpill = packetSpillPath(block);
  try {
    callHttpHook(block.data(), block.size());
  } catch (...) {
    if (!requestSpill.empty()) ::unlink(requestSpill.c_str());
    throw;
  }
  // The framework removes the request's spill file when it reads it; a hook that never
  // read it must not leave it behind.
  if (!requestSpill.empty()) ::unlink(requestSpill.c_str());

  ReplyPacket reply = decodeReplyPacket(block);
  if (reply.kind == ReplyKind::None) throw EInException(msg::kUninitializedReply);
  if (reply.code != 0) response.setResponseNo(reply.code);
  if (!reply.statusText.empty()) response.ResponseText = reply.statusText;
  response.CharSet.clear();
  response.setContentType(reply.contentType);
  if (!reply.authRealm.empty()) response.AuthRealm = reply.authRealm;
  response.setCustomHeadersText(reply.headers);
  response.Cookies = std::move(reply.cookies);
  switch (reply.kind) {
    case ReplyKind::File:
      response.ContentStream = std::make_unique<FileStream>(reply.filePath, reply.fileDelete);
      break;
    case ReplyKind::Inline:
      response.ContentStream = std::make_unique<MemoryStream>(std::move(reply.body));
      break;
    case ReplyKind::CacheFile: {
      auto cache = std::make_unique<TReadCacheFileStream>(reply.filePath);
      response.CharSet.clear();
      response.setContentType(cache->contentType());
      response.ContentStream = std::move(cache);
      break;
    }
    case ReplyKind::NoData:
    case ReplyKind::None:
      break;
  }
  callHttpCompressHook(request, response);
}

void THTTPServerIn::DoCommandGet(TInContext& context, TInHTTPRequestInfo& request,
                                 TInHTTPResponseInfo& response) {
  try {
    dispatch(context.Connection().IOHandler(), request, response);
  } catch (const EInSocketError&) {
    throw;
  } catch (const EStorageFailure& e) {
    // A full or read-only folder (the file and the reason are logged already): the
    // visitor gets a page that says so, as a passing failure, and no path.
    const bool close = response.CloseConnection();
    const std::string server = response.Server;
    response = TInHTTPResponseInfo();
    response.setCloseConnection(close);
    response.Server = server;
    response.setResponseNo(503);
    response.ContentText = storageFailurePage(e);
  } catch (const std::exception& e) {
    LogRuntimeFailure("handler", Name + ": a request failed in the framework: " + e.what());
    // Nothing of a half-applied reply survives: status line and length only.
    const bool close = response.CloseConnection();
    const std::string server = response.Server;
    response = TInHTTPResponseInfo();
    response.setCloseConnection(close);
    response.Server = server;
    response.setResponseNo(400);
    response.ResponseText = e.what();
  }
}

void THTTPServerIn::DoCommandOther(TInContext& context, TInHTTPRequestInfo& request,
                                   TInHTTPResponseInfo& response) {
  DoCommandGet(context, request, response);
}

}  // namespace orv
