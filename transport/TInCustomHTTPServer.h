#pragma once
// The HTTP/1.1 layer on the TCP server: on each connection thread it reads requests
// (request line, header lines, body), fills a TInHTTPRequestInfo, hands it to the
// command handlers and writes the TInHTTPResponseInfo they fill.
//
// Limits that keep a peer from holding a thread or memory (Limits, see TransportLimits):
// the request head (request line and header lines) must arrive within the head time-out,
// which grows only while bytes keep coming, and hold at most maxHeadSize bytes; bodies
// and answers must move at the minimum transfer rate. A line longer than 32768 bytes,
// more than MaximumHeaderLineCount header lines, a head too large or a peer too slow end
// the connection without an answer; a body announced (or, chunked, growing) past
// Limits.maxBodySize is answered with 413 before it is read, and the connection closed.
//
// Every answer written (the handlers', and the transport's own 400, 411, 413, 417 ...)
// is counted into Metrics and, with a RequestLog, leaves one access log line; a
// connection closed without an answer leaves none.
//
// Threads: the request loop and the handlers run on the connection's thread; settings
// are read there and must be set while the server is inactive.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "transport/AccessLog.h"
#include "transport/THsmStream.h"
#include "transport/TInCustomTCPServer.h"
#include "transport/TInHTTPRequestInfo.h"
#include "transport/TInHTTPResponseInfo.h"

namespace orv {

class TInCustomHTTPServer : public TInCustomTCPServer {
 public:
  explicit TInCustomHTTPServer(std::string name = "TInCustomHTTPServer");
  ~TInCustomHTTPServer() override;

  bool KeepAlive = false;
  bool ParseParams = true;
  int MaximumHeaderLineCount = 1024;
  std::string ServerSoftware;

  // Handlers (used when DoCommandGet / DoCommandOther are not overridden).
  using CommandHandler =
      std::function<void(TInContext&, TInHTTPRequestInfo&, TInHTTPResponseInfo&)>;
  CommandHandler OnCommandGet;
  CommandHandler OnCommandOther;
  // Where every answered request leaves its line (none: no access log). Not owned: its
  // owner keeps it alive while the server runs. Set while the server is inactive.
  AccessLog* RequestLog = nullptr;

  // Told about an error raised by a handler (after the 500 response has been prepared).
  std::function<void(TInContext&, const std::exception&)> OnCommandError;

 protected:
  bool DoExecute(TInContext& context) override;

  // HEAD, GET and POST.
  virtual void DoCommandGet(TInContext& context, TInHTTPRequestInfo& request,
                            TInHTTPResponseInfo& response);
  // Every other method.
  virtual void DoCommandOther(TInContext& context, TInHTTPRequestInfo& request,
                              TInHTTPResponseInfo& response);
  // The stream a body is read into (in memory here).
  virtual std::unique_ptr<THsmStream> CreatePostStream(TInContext& context,
                                                       const TInHeaderList& headers);
  // False blocks the request (answered by DoHeadersBlocked, then closed).
  virtual bool DoHeadersAvailable(TInContext& context, const std::string& uri,
                                  const TInHeaderList& headers);
  virtual void DoHeadersBlocked(TInContext& context, const std::string& uri,
                                const TInHeaderList& headers, int& code, std::string& text,
                                std::string& content);
  // The client address the access log names: the connection's peer here.
  virtual std::string clientAddress(const TInHTTPRequestInfo& request) const;
  // Whether an "Expect" value can be met (exactly "100-continue", any letter case).
  virtual bool DoHeaderExpectations(TInContext& context, const std::string& expect);

 private:
  // The steps of DoExecute. Each but the last answers its request itself when it finds a
  // fault (or finds no request) and then returns false: the connection ends.
  // The request line and header lines, the method, the target and whether the connection
  // stays open; the host an absolute target names goes to `hostFromTarget`.
  bool readHead(TInContext& context, TInHTTPRequestInfo& request, TInHTTPResponseInfo& response,
                std::string& hostFromTarget);
  // Blocked headers, the host, an "Expect" line.
  bool checkHead(TInContext& context, TInHTTPRequestInfo& request, TInHTTPResponseInfo& response,
                 const std::string& hostFromTarget);
  // The body, the parameters, the cookies and the credentials.
  bool readContent(TInContext& context, TInHTTPRequestInfo& request, TInHTTPResponseInfo& response);
  // The handler of the method; a handler's failure becomes a 500 answer.
  void dispatch(TInContext& context, TInHTTPRequestInfo& request, TInHTTPResponseInfo& response);
  enum class BodyResult { Ok, Answered };
  BodyResult readBody(TInContext& context, TInHTTPRequestInfo& request,
                      TInHTTPResponseInfo& response);
  void writeResponse(TInIOHandler& io, TInHTTPRequestInfo& request, TInHTTPResponseInfo& response);
  // Counts and logs an answer that has been written (or cut off after `sent` bytes, of
  // which `headerBytes` were its header).
  void noteAnswered(const TInHTTPRequestInfo& request, const TInHTTPResponseInfo& response,
                    std::uint64_t sent, std::uint64_t headerBytes);
  bool answerAndClose(TInIOHandler& io, TInHTTPRequestInfo& request, TInHTTPResponseInfo& response,
                      int code);
};

// Splits a request target into URI and query (at the first "?") and decodes the path
// into Document; an absolute target ("http://host:port/path") gives its host.
void parseRequestTarget(const std::string& target, std::string& uri, std::string& query,
                        std::string& document, std::string& hostFromTarget);

}  // namespace orv
