/*
 * Builds the reply for one request and encodes it into the request's block. Each body-setting call
 * records one body kind through chooseKind, which lets a body follow an empty or redirect reply
 * but refuses a switch to a different kind. Commit appends caching and P3P headers to mHeaders,
 * then copies status, headers, cookies and body into a ReplyPacket, so each further call appends
 * those headers again. ResetReplyType clears the chosen kind so another body can be chosen.
 */
#include "transport/THttpReply.h"

#include "transport/HttpDate.h"
#include "transport/HttpHook.h"
#include "transport/InErrors.h"
#include "transport/Messages.h"

namespace orv {

namespace {
constexpr std::string_view kDefaultP3P = "CP=\"NO P3P\"";
constexpr std::string_view kHtmlUtf8 = "text/html; charset=UTF-8";
}  // namespace

// The same kind chosen again passes, which is what lets WriteString append across several calls.
void THttpReply::chooseKind(ReplyKind kind) {
  // A reply without data so far (none, or "no data" such as a redirect) may still get
  // a body; any other body kind is final.
  if (mDataType != ReplyKind::None && mDataType != ReplyKind::NoData && mDataType != kind) {
    throw EInException(msg::kReplyTypeAlreadySet);
  }
  mDataType = kind;
}

void THttpReply::WriteString(std::string_view text) {
  chooseKind(ReplyKind::Inline);
  // The first WriteString creates the memory stream; later calls append to it.
  if (!mContentStream) mContentStream = std::make_unique<MemoryStream>();
  // A stream set by SendStream that is not a ByteSink cannot be appended to, so writing after it
  // throws.
  auto* sink = dynamic_cast<ByteSink*>(mContentStream.get());
  if (sink == nullptr) throw EInException(msg::kContentStreamExists);
  sink->write(text);
}

void THttpReply::SendStream(std::unique_ptr<ByteStream> stream) {
  chooseKind(ReplyKind::Inline);
  // chooseKind accepts Inline twice, so this check is what refuses a second stream or a stream
  // after WriteString.
  if (mContentStream) throw EInException(msg::kContentStreamExists);
  mContentStream = std::move(stream);
}

void THttpReply::SendRenderStream(std::string rendered) {
  SendStream(std::make_unique<MemoryStream>(std::move(rendered)));
}

void THttpReply::SendFile(const std::string& path, bool disableCacheControl, bool deleteAfter) {
  // chooseKind would accept File again, so this check makes a second SendFile throw rather than
  // replace the path.
  if (mDataType == ReplyKind::File) throw EInException(msg::kReplyTypeAlreadySet);
  chooseKind(ReplyKind::File);
  mFilePathname = path;
  mFileDelete = deleteAfter;
  mSendingFile = true;
  if (disableCacheControl) mCacheControlEnabled = false;
}

void THttpReply::SendCacheFile(const std::string& path) {
  if (mDataType == ReplyKind::CacheFile) throw EInException(msg::kReplyTypeAlreadySet);
  chooseKind(ReplyKind::CacheFile);
  mFilePathname = path;
  // A cache file is never deleted; Commit also ignores mFileDelete for CacheFile.
  mFileDelete = false;
  mSendingFile = true;
}

void THttpReply::SendRedirect(const std::string& url) {
  mCode = 302;
  addHeader("Location", url);
  mCookies.clear();
  // Only an empty reply becomes NoData; a body kind already chosen stays, and NoData still allows
  // a body later.
  if (mDataType == ReplyKind::None) mDataType = ReplyKind::NoData;
}

void THttpReply::SetCode(std::uint16_t code, const std::string& codeText) {
  mCode = code;
  mCodeText = codeText;
}

void THttpReply::ResetReplyType() {
  mDataType = ReplyKind::None;
  mContentStream.reset();
  mFilePathname.clear();
  mFileDelete = false;
  mSendingFile = false;
}

void THttpReply::addHeader(std::string_view name, std::string_view value) {
  std::string line(name);
  line += ':';
  line += value;
  mHeaders.push_back(std::move(line));
}

void THttpReply::Commit(std::span<std::uint8_t> block, const std::string& tempDir, double now) {
  if (mCacheControlEnabled) {
    // Dates are in days and mCacheTTL in minutes: the default 120 / 1440 gives about 0.083 days,
    // two hours after now.
    const double expiry = now + mCacheTTL / 1440.0;
    if (mAllowCaching) {
      if (mLastModified != 0) addHeader("Last-Modified", httpDate(mLastModified));
      addHeader("Expires", httpDate(expiry));
      addHeader("Cache-Control", "private");
    } else if (mCode == 304) {
      addHeader("Date", httpDate(now));
      addHeader("Expires", httpDate(expiry));
    } else {
      addHeader("Cache-Control", "no-cache");
      addHeader("Pragma", "no-cache");
    }
    // This appends a second Expires line after any computed one rather than replacing it.
    if (mExpires != 0) addHeader("Expires", httpDate(mExpires));
  }
  // The content type must equal the default HTML string exactly; another charset spelling gets no
  // X-UA-Compatible.
  if (mCode == 200 && mContentType == kHtmlUtf8 && !mIECompatibilityMode.empty()) {
    addHeader("X-UA-Compatible", mIECompatibilityMode);
  }
  addHeader("P3P", mP3P.empty() ? kDefaultP3P : std::string_view(mP3P));

  ReplyPacket packet;
  // The header lines travel as one text with CR LF between them: a line break inside
  // a value would come out as a header line of its own at the other end. Such a reply
  // is refused as a whole (a bare 500), like every header the transport writes.
  for (const std::string& line : mHeaders) {
    if (line.find_first_of("\r\n") != std::string::npos) {
      packet.kind = ReplyKind::NoData;
      packet.code = 500;
      encodeReplyPacket(block, packet, tempDir);
      return;
    }
  }
  packet.kind = mDataType;
  packet.code = mCode;
  packet.statusText = mCodeText;
  packet.contentType = mContentType;
  packet.authRealm = mAuthRealm;
  // Lines are joined with CR LF and no trailing separator: "A:1" and "B:2" become "A:1\r\nB:2".
  for (std::size_t i = 0; i < mHeaders.size(); ++i) {
    if (i > 0) packet.headers += "\r\n";
    packet.headers += mHeaders[i];
  }
  packet.cookies = mCookies;
  if (mDataType == ReplyKind::File || mDataType == ReplyKind::CacheFile) {
    packet.filePath = mFilePathname;
    // Deletion after sending applies only to File; a CacheFile packet always keeps its file.
    packet.fileDelete = mDataType == ReplyKind::File && mFileDelete;
  } else if (mDataType == ReplyKind::Inline && mContentStream) {
    // None and NoData replies, and Inline without a stream, carry no body.
    packet.body = mContentStream->readAll();
  }
  encodeReplyPacket(block, packet, tempDir);
}

void THttpReply::Commit(std::span<std::uint8_t> block) {
  Commit(block, packetTempDir(), nowLocalDateTime());
}

}  // namespace orv
