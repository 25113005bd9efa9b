#include "framework/server/TIWServer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "framework/server/CurrentSession.h"
#include "framework/server/Messages.h"
#include "framework/server/ServerErrors.h"
#include "framework/server/ServerText.h"
#include "framework/server/SessionId.h"
#include "framework/server/SignIn.h"
#include "framework/server/TIWAppCache.h"
#include "framework/server/TIWExceptionRenderer.h"
#include "framework/server/TIWMimeTypes.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWServerInternalFiles.h"
#include "framework/server/TIWServerSession.h"
#include "framework/server/TIWSessions.h"
#include "framework/server/TURL.h"
#include "framework/server/ZStream.h"
#include "platform/AsciiText.h"
#include "platform/LogFile.h"
#include "platform/RateLimitedLog.h"
#include "platform/SharedPictures.h"
#include "platform/SwallowedError.h"
#include "platform/TextEscaping.h"
#include "platform/UrlCoding.h"
#include "transport/HttpDate.h"
#include "transport/HttpRequestHead.h"
#include "transport/InErrors.h"
#include "transport/TrustedProxies.h"

namespace orv {
namespace {

// A read-only stream over stored bytes that it keeps alive itself (through whatever
// object owns them).
class SharedBytesStream : public ByteStream {
 public:
  SharedBytesStream(std::shared_ptr<const void> storage, std::string_view bytes)
      : storage_(std::move(storage)), bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read(char* dest, std::size_t n) override {
    const std::size_t k = std::min(n, bytes_.size() - position_);
    std::copy_n(bytes_.data() + position_, k, dest);
    position_ += k;
    return k;
  }
  void rewind() override { position_ = 0; }

 private:
  std::shared_ptr<const void> storage_;
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// Whole seconds of a local date-time (days since 1899-12-30).
std::int64_t unixSecondsOf(double localDateTime) {
  return static_cast<std::int64_t>(localDateTimeToUnix(localDateTime));
}

// Asks the controller's sign-in who the request's user is: true with `user` (and the
// request's AuthUser) the signed-in user and the password gone, false with the reply
// prepared.
bool signedIn(TIWServerControllerBase& c, THttpRequest& request, const std::string& clientIP,
              std::string& user, std::string& password, THttpReply& reply) {
  auto* signIn = dynamic_cast<SignIn*>(c.Auther());
  if (signIn == nullptr) return true;
  std::optional<std::string> signedInUser =
      signIn->Authenticate(request, clientIP, user, password, reply);
  if (!signedInUser) return false;
  user = *signedInUser;
  password.clear();
  request.mAuthUser = std::move(*signedInUser);
  request.mAuthPass.clear();
  return true;
}

}  // namespace

void HttpExecute(std::uint8_t* block, std::size_t size) {
  const std::span<std::uint8_t> span(block, size);
  THttpRequest request = THttpRequest::fromPacket(span);
  TIWServerSession server(std::move(request), span);
  server.Execute();
}

TIWServer::TIWServer(THttpRequest request, std::span<std::uint8_t> block)
    : mRequest(std::move(request)), block_(block) {}

std::string TIWServer::GetUrlPath() const {
  const TIWServerControllerBase* c = IWServerController();
  return detail::urlPathFromPathInfo(mRequest.mPathInfo, c != nullptr ? c->URLBase() : "");
}

void TIWServer::Execute() {
  TIWServerControllerBase* c = IWServerController();
  mBaseURL = (c != nullptr ? c->URLBase() : std::string()) + mRequest.mScriptName;
  if (mBaseURL.empty() || mBaseURL.back() != '/') mBaseURL += '/';
  mCookiePath = mBaseURL.substr(0, mBaseURL.size() - 1);
  if (mCookiePath.empty() || mCookiePath.front() != '/') mCookiePath.insert(0, "/");
  if (mCookiePath.back() != '/') mCookiePath += '/';
  mCookieName = "IW_" + (c != nullptr ? c->AppName() + c->CookieOptions().CookieNameSuffix()
                                      : std::string());

  mClientIP = !mRequest.mForwardedFor.empty()  ? mRequest.mForwardedFor
              : !mRequest.mHttpClientIP.empty() ? mRequest.mHttpClientIP
                                                : mRequest.mRemoteAddr;
  if (!mRequest.mAuthUser.empty() || !mRequest.mAuthPass.empty()) {
    mUsername = mRequest.mAuthUser;
    mPassword = mRequest.mAuthPass;
  } else {
    const std::string& auth = !mRequest.mAuthorization.empty() ? mRequest.mAuthorization
                                                                : mRequest.mAuthorizationHeader;
    std::string user, password;
    if (parseBasicAuthorization(auth, user, password)) {
      mUsername = std::move(user);
      mPassword = std::move(password);
    }
  }
  mParams = mRequest.GetParams();

  try {
    // The operator's routes answer on any port, never redirected: a load balancer
    // checks the plain port too. A request that came over TLS is never redirected,
    // whatever port its Host names (a forwarded port would otherwise send the browser
    // round in circles).
    if (ExecuteOperatorRoute(GetUrlPath())) {
    } else if (c != nullptr && c->SSLOptions().NonSSLRequest() == NonSSLRequestMode::nsRedirect &&
        mRequest.mServerPort != c->SSLOptions().Port() &&
        !equalsIgnoreCase(mRequest.mHttpsHeader, "on")) {
      mReply.SendRedirect(httpsRedirectUrl(*c));
    } else if (c != nullptr && c->AuthActive() &&
               !signedIn(*c, mRequest, mClientIP, mUsername, mPassword, mReply)) {
      // The reply asks for credentials, or says why the request is refused.
    } else {
      if (c != nullptr) c->DoBeforeDispatch(mRequest, mReply);
      try {
        mFullUrlPath = GetUrlPath();
        ExecuteUrl(mFullUrlPath);
      } catch (...) {
        if (c != nullptr) c->DoAfterDispatch(mRequest, mReply);
        throw;
      }
      if (c != nullptr) c->DoAfterDispatch(mRequest, mReply);
    }
  } catch (const EAbort&) {
    // A silent abort: the reply prepared so far goes out as it is.
  } catch (const std::exception& e) {
    HandleException(e);
  }
  setCurrentSession(nullptr);
  commitReply();
}

std::string TIWServer::httpsRedirectUrl(const TIWServerControllerBase& c) const {
  // The same resource over HTTPS: path and query as requested (the path encoded again
  // for the Location header), the host the operator names or the checked "Host".
  std::string url = "https://" + c.PublicHost(mRequest.mHost) + c.RedirectPortString(true);
  const std::string path = escapeUrlPath(mRequest.mPathInfo);
  url += path.starts_with('/') ? path : "/" + path;
  if (!mRequest.mQuery.empty()) url += "?" + mRequest.mQuery;
  return url;
}

void TIWServer::commitReply() {
  TIWServerControllerBase* c = IWServerController();
  if (mCacheIt) mReply.mAllowCaching = true;
  if (c != nullptr) mReply.mIECompatibilityMode = c->IECompatibilityMode();
  if (mReply.mDataType == ReplyKind::None) {
    // Every answer must carry something; a request that produced nothing is empty.
    mReply.mDataType = ReplyKind::NoData;
  }
  try {
    mReply.Commit(block_);
  } catch (const std::exception& e) {
    if (c != nullptr) c->DoLogException(nullptr, e);
    throw;
  }
}

void TIWServer::HandleException(const std::exception& error) {
  bool handled = false;
  if (TIWServerControllerBase* c = IWServerController()) {
    if (c->ExceptionLogger().Enabled()) {
      try {
        c->DoLogException(currentSession(), error);
      } catch (...) {
        logSwallowedError("exception logger");
      }
    }
    try {
      c->DoException(currentSession(), error, handled);
    } catch (...) {
      logSwallowedError("exception handler");
    }
  }
  if (!handled) SendException(error);
}

void TIWServer::SendException(const std::exception& error) {
  // A visitor can call up error pages at will: one line per second at most.
  LogRuntimeFailure("error page", TIWExceptionRenderer::LogLine(error, mRequest, currentSession()));
  const std::string page =
      TIWExceptionRenderer::RenderHTML(error, &mRequest, currentSession());
  mReply = THttpReply();
  // A busy server, or one whose folder is full, says so in its status, so that a proxy
  // or a monitor can tell a passing condition from a fault; a request refused for coming
  // from another site's page is forbidden.
  int code = 500;
  if (dynamic_cast<const EServerBusy*>(&error) != nullptr ||
      dynamic_cast<const EStorageFailure*>(&error) != nullptr)
    code = 503;
  if (dynamic_cast<const ECrossSiteRequest*>(&error) != nullptr) code = 403;
  mReply.SetCode(static_cast<std::uint16_t>(code));
  mReply.mContentType = "text/html; charset=UTF-8";
  mReply.SendRenderStream(page);
  mCacheIt = false;
}

void TIWServer::ExecuteSession(const std::string& /*path*/) { SendNotFound(); }

void TIWServer::SendNotFound() {
  mReply.ResetReplyType();
  mReply.SetCode(404);
  mReply.mContentType = "text/html";
  mReply.SendRenderStream(std::string(msg::kNotFoundBody));
  mCacheIt = false;
}

bool TIWServer::ExecuteOperatorRoute(const std::string& path) {
  const TIWServerControllerBase* c = IWServerController();
  if (equalsIgnoreCase(path, "/$/health")) {
    const std::string problems = c != nullptr ? c->Health().problems()
                                              : std::string(msg::kHealthNotListening);
    mReply.SetCode(problems.empty() ? 200 : 503);
    mReply.mContentType = "text/plain; charset=UTF-8";
    mReply.SendRenderStream(problems.empty() ? std::string(msg::kHealthOk) : problems);
    return true;
  }
  if (equalsIgnoreCase(path, "/$/metrics")) {
    if (c == nullptr || !metricsReaderAllowed(*c)) {
      mReply.SetCode(403);
      mReply.mContentType = "text/plain; charset=UTF-8";
      mReply.SendRenderStream(std::string(msg::kMetricsForbidden));
      return true;
    }
    mReply.mContentType = "text/plain; version=0.0.4";
    // Gauges kept by their owners are read at this moment.
    metrics().solveQueueLength.set(static_cast<std::int64_t>(c->solverQueue().queueLength()));
    mReply.SendRenderStream(c->Metrics().text(TIWSessions::Instance().GetCount()));
    return true;
  }
  return false;
}

bool TIWServer::metricsReaderAllowed(const TIWServerControllerBase& c) const {
  // The client as the server variables give it: behind a trusted proxy the forwarded
  // address, so that a proxy on this machine does not hand its loopback address to
  // every visitor. A request through a trusted proxy that names no client is refused.
  const OperatorSettings& op = c.Operator();
  const std::string& client =
      !mRequest.mForwardedFor.empty() ? mRequest.mForwardedFor : mRequest.mRemoteAddr;
  if (mRequest.mForwardedFor.empty() &&
      TrustedProxies::parse(op.trustedProxies).contains(mRequest.mRemoteAddr))
    return false;
  return TrustedProxies::parse(op.metricsAllowFrom).contains(client);
}

std::int64_t TIWServer::ifModifiedSince() const {
  if (mRequest.mIfModifiedSince.empty()) return -1;
  const auto t = detail::parseHttpDate(mRequest.mIfModifiedSince);
  return t ? *t : -1;
}

std::string TIWServer::requestSessionID() const {
  std::string value = mRequest.GetCookieValue(mCookieName);
  if (value.empty()) {
    for (const std::string& p : mParams) {
      if (startsWithIgnoreCase(p, "IW_SessionID_=")) {
        value = p.substr(14);
        break;
      }
    }
  }
  value = value.substr(0, value.find('_'));
  // Only the letters of session IDs: the value names a folder.
  const bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char ch) {
    return kEncode64Alphabet.find(ch) != std::string_view::npos;
  });
  return plain ? value : std::string();
}

std::string TIWServer::GetStartParams(bool force) {
  const TIWServerControllerBase* c = IWServerController();
  if (!force && (c == nullptr || !c->ShowStartParams())) return {};
  return detail::formatStartParams(mParams);
}

void TIWServer::ExecuteUrl(const std::string& path) {
  TIWServerControllerBase* c = IWServerController();
  if (c != nullptr) {
    bool handled = false;
    c->DoExecuteRequest(path, mRequest, handled, mReply);
    if (handled) return;
  }
  const std::string contentPath = c != nullptr ? c->ContentPath() : std::string();

  if (equalsIgnoreCase(path, "/favicon.ico")) {
    std::error_code ec;
    if (!contentPath.empty() && std::filesystem::is_regular_file(contentPath + "favicon.ico", ec)) {
      DoSendFile(contentPath + "favicon.ico", true, "image/x-ico", SendKind::Static);
      return;
    }
    try {
      const InternalFileView v = TIWServerInternalFiles::Instance().ResourceAsStream("IW_FAVICON");
      mReply.mContentType = "image/x-ico";
      mReply.mLastModified = c != nullptr ? c->StartDateTime() : 0;
      mReply.SendStream(std::make_unique<SharedBytesStream>(v.storage, v.bytes));
      mCacheIt = true;
    } catch (const EInvalidResource&) {
      SendNotFound();
    }
    return;
  }
  if (startsWithIgnoreCase(path, "/$/temp/")) {
    // A cache file is served only from the folder of the session whose ID the request
    // carries: a visitor who knows (or guesses) another visitor's picture URL gets 404.
    const std::string id = requestSessionID();
    const std::string rest = path.substr(8);
    if (id.empty() || rest.find('/') != std::string::npos) {
      SendNotFound();
      return;
    }
    std::string file;
    try {
      file = TURL::UrlPathToFilePath(TIWAppCache::SessionCacheDir(id), rest + ".tmp");
    } catch (const EIWServerError&) {
      SendNotFound();
      return;
    }
    DoSendFile(file, true, {}, SendKind::Cache);
    return;
  }
  if (startsWithIgnoreCase(path, "/$/shared/")) return SendPublicPicture(path.substr(10));
  if (startsWithIgnoreCase(path, "/$/js/")) return SendInternalFile("JS", path.substr(6));
  if (startsWithIgnoreCase(path, "/$/javascript/"))
    return SendInternalFile("JS", path.substr(14));
  if (startsWithIgnoreCase(path, "/$/gfx/")) return SendInternalFile("GFX", path.substr(7));
  if (startsWithIgnoreCase(path, "/$/css/")) return SendInternalFile("CSS", path.substr(7));
  if (startsWithIgnoreCase(path, "/$/files/")) {
    // The path arrived decoded: it is encoded again, so nothing of it (a CR, an LF, a
    // "?") can leave the Location header's path.
    const std::string target = mBaseURL + escapeUrlPath(std::string_view(path).substr(3));
    mReply.SendRedirect(target);
    return;
  }
  if (startsWithIgnoreCase(path, "/$/filesnc/")) {
    const std::string file = TURL::UrlPathToFilePath(contentPath + "Files/", path.substr(11));
    DoSendFile(file, true, TIWMimeTypes::Instance().GetAsString(detail::extractFileExt(file)),
               SendKind::NotCached);
    return;
  }
  if (equalsIgnoreCase(path, "/$/blank") || equalsIgnoreCase(path, "/$/blank_")) {
    if (!mRequest.mIfModifiedSince.empty()) {
      mReply.SetCode(304);
      mReply.mDataType = ReplyKind::NoData;
      return;
    }
    mReply.mLastModified = c != nullptr ? c->StartDateTime() : 0;
    mReply.SendRenderStream(std::string(msg::kBlankPage));
    mCacheIt = true;
    return;
  }
  if (equalsIgnoreCase(path, "/$/ping")) {
    mReply.mContentType = "text/plain; charset=UTF-8";
    mReply.SendRenderStream(std::string(msg::kPong));
    return;
  }
  std::string staticType;
  if (TIWMimeTypes::Instance().IsStaticFile(path, staticType)) {
    const auto marker = path.find("/$/");
    const std::string rel = marker == std::string::npos ? path : path.substr(marker + 3);
    const std::string file = TURL::UrlPathToFilePath(contentPath, rel);
    DoSendFile(file, true, staticType, SendKind::Static);
    return;
  }
  ExecuteSession(path);
}

bool TIWServer::DoSendFile(const std::string& file, bool mustExist,
                           const std::string& contentType, SendKind kind) {
  if (file.find('#') != std::string::npos) {
    SendNotFound();
    return true;
  }
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (!mustExist) return false;
    SendNotFound();
    return true;
  }
  const std::int64_t since = ifModifiedSince();
  if (since >= 0 && since == static_cast<std::int64_t>(st.st_mtime)) {
    mReply.SetCode(304);
    mReply.mDataType = ReplyKind::NoData;
    return true;
  }
  if (kind == SendKind::Cache) {
    mReply.SendCacheFile(file);
  } else {
    if (contentType.empty()) throw EIWServerError(msg::kContentTypeEmpty);
    mReply.mContentType = contentType;
    mReply.SendFile(file);
  }
  if (kind != SendKind::NotCached) {
    mReply.mLastModified = unixToLocalDateTime(st.st_mtime);
    mCacheIt = true;
  }
  return true;
}

void TIWServer::SendPublicPicture(const std::string& name) {
  // Only names some live page shows are found; nothing here reads a file.
  const std::shared_ptr<const PublicPicture> picture = findPublicPicture(name);
  if (!picture) {
    SendNotFound();
    return;
  }
  // The name is the content's digest: what is under it never changes, so any browser or
  // cache on the way may keep it for good, and a browser that asks again gets 304.
  const std::string etag = "\"" + picture->name + "\"";
  mReply.mCacheControlEnabled = false;
  mReply.addHeader("Cache-Control", "public, max-age=31536000, immutable");
  mReply.addHeader("ETag", etag);
  if (mRequest.GetRawHeaderValue("If-None-Match") == etag) {
    mReply.SetCode(304);
    mReply.mDataType = ReplyKind::NoData;
    return;
  }
  mReply.mContentType = picture->contentType;
  const std::string_view bytes(reinterpret_cast<const char*>(picture->bytes.data()),
                               picture->bytes.size());
  // The stream shares the entry, so the bytes outlive a page that lets go meanwhile.
  mReply.SendStream(std::make_unique<SharedBytesStream>(picture, bytes));
}

void TIWServer::SendInternalFile(const std::string& kind, const std::string& file) {
  // "IWCommon__1a2b.js" under "/$/js/" asks for IW_JS_IWCommon: the part from "__" is
  // the version tag (a digest of the content, or the process start), so old URLs still
  // resolve.
  const std::string ext = detail::extractFileExt(file);
  const std::string resource = TIWServerInternalFiles::ResourceNameFor(kind, file);
  // Asked for under the digest of what it holds now: the content behind the address
  // never changes, so any browser or cache may keep it for good.
  if (const auto cut = file.find("__"); cut != std::string::npos) {
    const std::string tag = file.substr(cut + 2, file.size() - ext.size() - cut - 2);
    if (!tag.empty() && tag == TIWServerInternalFiles::Instance().ContentTag(resource)) {
      mReply.mCacheControlEnabled = false;
      mReply.addHeader("Cache-Control", "public, max-age=31536000, immutable");
    }
  }

  const TIWServerControllerBase* c = IWServerController();
  const double start = c != nullptr ? c->StartDateTime() : 0;
  const std::int64_t since = ifModifiedSince();
  if (since >= 0 && c != nullptr && since == unixSecondsOf(start)) {
    mReply.SetCode(304);
    mReply.mDataType = ReplyKind::NoData;
    return;
  }
  InternalFileView v;
  try {
    v = TIWServerInternalFiles::Instance().ResourceAsStream(resource);
  } catch (const EInvalidResource&) {
    SendNotFound();
    return;
  }
  mReply.mContentType = TIWMimeTypes::Instance().GetAsString(ext);
  if (v.compressed && !mRequest.AcceptsGZip()) {
    // Stored compressed, but this client cannot read gzip: it gets the plain bytes.
    auto plain = std::make_shared<const std::string>(detail::zDecompress(v.bytes));
    mReply.SendStream(std::make_unique<SharedBytesStream>(plain, *plain));
  } else {
    if (v.compressed) {
      mReply.addHeader("Content-Encoding", "gzip");
      mReply.addHeader("Vary", "Accept-Encoding");
    }
    mReply.SendStream(std::make_unique<SharedBytesStream>(v.storage, v.bytes));
  }
  if (v.cacheable) {
    mReply.mLastModified = start;
    mCacheIt = true;
  } else {
    mReply.mLastModified = nowLocalDateTime();
    mCacheIt = false;
  }
}

}  // namespace orv
