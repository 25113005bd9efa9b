/*
 * Makes the files that pages serve from a cache folder. Each file is its content followed by a
 * trailer of content type, cache type, URL, content size and a marker text, and its path goes on
 * the list of whoever deletes it by cache type: the controller for application files, the session,
 * or one of its pages; one-time files go on no list. Streams, byte buffers, resources and copied
 * files all take the same path: owningSession, a file in the session's folder, hrefFor, then
 * registerFile. KeepOnlyFormCacheFiles and ClearCache delete listed files and keep listed only
 * those that could not be removed.
 */
#include "framework/server/TIWAppCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "framework/controls/TIWAppForm.h"
#include "framework/server/CurrentSession.h"
#include "framework/server/Messages.h"
#include "framework/server/TIWApplication.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWServerInternalFiles.h"
#include "platform/ExePaths.h"
#include "platform/FileBytes.h"
#include "platform/SwallowedError.h"
#include "transport/InErrors.h"
#include "transport/MakeTempFile.h"
#include "transport/TReadCacheFileStream.h"

namespace orv {
namespace {

// Least significant byte first: 7 is written as the bytes 07 00 00 00.
void putInt32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putInt64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 4-byte length, then the text itself.
void putText(std::string& out, std::string_view text) {
  putInt32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  // The errno of the failed write goes into the error.
  if (!writeAllBytes(fd, bytes)) throw storageFailure(path, errno);
}

// The session a cache file belongs to, with the checks of every cache operation.
TIWApplication& owningSession(CacheOwner owner, TCacheType cacheType) {
  // An owner needs a session or a page.
  if (owner.session == nullptr && owner.form == nullptr)
    throw std::runtime_error(std::string(msg::kCacheOwnerMissing));
  TIWApplication* session = owner.session;
  if (session == nullptr) {
    // A page belongs to the session of the request that is working on it.
    TIWApplication* current = currentSession();
    // A page alone finds its session only when the current request's session owns that page;
    // otherwise the call throws below.
    if (current != nullptr && current->OwnsForm(*owner.form)) session = current;
  }
  if (session == nullptr) throw std::runtime_error(std::string(msg::kCacheSessionMissing));
  // Page files go on the page's own list, so the page is required.
  if (cacheType == TCacheType::ctForm && owner.form == nullptr)
    throw std::runtime_error(std::string(msg::kCacheFormMissing));
  return *session;
}

// Lists an existing file with the owner that deletes it.
void registerFile(CacheOwner owner, TIWApplication& session, TCacheType cacheType,
                  const std::string& path) {
  // The file must exist before it is listed, so callers create it first.
  if (::access(path.c_str(), F_OK) != 0)
    throw std::runtime_error("File \"" + path + "\" does not exist.");
  switch (cacheType) {
    case TCacheType::ctOneTime:
      break;
    case TCacheType::ctApp:
      // Without a controller an application file goes on no list.
      if (TIWServerControllerBase* c = IWServerController()) c->AddCacheFile(path);
      break;
    case TCacheType::ctSession:
      session.CacheFiles().push_back(path);
      break;
    case TCacheType::ctForm:
      session.FormCacheFiles(*owner.form).push_back(path);
      break;
  }
}

std::string fileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a session's cache files live: its own folder, which only requests carrying its
// session ID are served from (see TIWServer's "/$/temp/").
std::string directoryFor(const TIWApplication& session) {
  // An empty UserCacheDir falls back to the common cache folder.
  return session.UserCacheDir().empty() ? TIWAppCache::CacheDir() : session.UserCacheDir();
}

// The URL of a cache file: the session's internal base + "temp/" + the file name
// without its ".tmp".
std::string hrefFor(const TIWApplication& session, const std::string& path) {
  std::string name = fileNameOf(path);
  // The last four characters are dropped: ".../xyz.tmp" is served as the internal base +
  // "temp/xyz".
  if (name.size() >= 4) name.erase(name.size() - 4);
  return session.InternalUrlBase() + "temp/" + name;
}

}  // namespace

// --- TCacheStream -----------------------------------------------------------------

TCacheStream::TCacheStream(std::string fileName, std::string href, std::string contentType,
                           TCacheType cacheType)
    : mHref(std::move(href)),
      mContentType(std::move(contentType)),
      mCacheType(cacheType),
      mFilename(std::move(fileName)) {
  // An existing file is truncated; the file is readable and writable by its owner only.
  fd_ = ::open(mFilename.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) throw storageFailure(mFilename, errno);
}

TCacheStream::~TCacheStream() {
  // A stream whose Close already ran has nothing left to do.
  if (fd_ < 0) return;
  try {
    Close();
  } catch (...) {
    // A cache file that cannot be completed is removed rather than left half-written.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(mFilename.c_str());
  }
}

void TCacheStream::Write(std::string_view bytes) {
  if (fd_ < 0) throw storageFailure(mFilename, EBADF);
  writeAll(fd_, bytes, mFilename);
  // Counts content bytes only; the trailer records this count.
  size_ += bytes.size();
}

void TCacheStream::Close() {
  if (fd_ < 0) return;
  std::string trailer;
  // The trailer order is the one a reader parses back: content type, one cache-type byte, URL,
  // 8-byte size, then the length-prefixed "IWCACHE".
  putText(trailer, mContentType);
  trailer += static_cast<char>(mCacheType);
  putText(trailer, mHref);
  putInt64(trailer, size_);
  putText(trailer, "IWCACHE");
  writeAll(fd_, trailer, mFilename);
  const int fd = fd_;
  // fd_ is cleared before close, so a close that fails is not tried again by the destructor.
  fd_ = -1;
  if (::close(fd) != 0) throw storageFailure(mFilename, errno);
}

// --- TIWAppCache ------------------------------------------------------------------

std::string TIWAppCache::CacheDir() {
  // The controller's cache folder when it names one, else the executable's temporary folder.
  if (TIWServerControllerBase* c = IWServerController(); c != nullptr && !c->CacheDir().empty())
    return c->CacheDir();
  return exePaths().tempDir;
}

std::string TIWAppCache::SessionCacheDir(const std::string& sessionID) {
  std::string dir = CacheDir();
  // A cache folder "/var/tmp" and session "abc" give "/var/tmp/user/abc/".
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "user/" + sessionID + "/";
}

std::string TIWAppCache::NewTempFileName(const std::string& extension) {
  return MakeTempFile(CacheDir(), kTempFilePrefix, extension);
}

std::unique_ptr<TCacheStream> TIWAppCache::NewCacheStream(CacheOwner owner,
                                                          const std::string& contentType,
                                                          std::string& href,
                                                          TCacheType cacheType) {
  TIWApplication& session = owningSession(owner, cacheType);
  const std::string path = MakeTempFile(directoryFor(session), kTempFilePrefix);
  // href is an out parameter, set before the stream exists.
  href = hrefFor(session, path);
  auto stream = std::make_unique<TCacheStream>(path, href, contentType, cacheType);
  // Comes after the stream's constructor, which created the file registerFile requires.
  registerFile(owner, session, cacheType, path);
  return stream;
}

std::unique_ptr<TCacheStream> TIWAppCache::NewAppCacheStream(CacheOwner owner,
                                                             const std::string& contentType,
                                                             std::string& href) {
  return NewCacheStream(owner, contentType, href, TCacheType::ctApp);
}

std::unique_ptr<TCacheStream> TIWAppCache::NewSessionCacheStream(CacheOwner owner,
                                                                 const std::string& contentType,
                                                                 std::string& href) {
  return NewCacheStream(owner, contentType, href, TCacheType::ctSession);
}

std::unique_ptr<TCacheStream> TIWAppCache::NewFormCacheStream(CacheOwner owner,
                                                              const std::string& contentType,
                                                              std::string& href) {
  return NewCacheStream(owner, contentType, href, TCacheType::ctForm);
}

std::string TIWAppCache::StreamToCacheFile(CacheOwner owner, std::string_view bytes,
                                           TCacheType cacheType, const std::string& contentType,
                                           const std::string& fileName) {
  TIWApplication& session = owningSession(owner, cacheType);
  std::string path;
  if (fileName.empty()) {
    // Without a name a fresh temporary file in the session's folder is taken.
    path = MakeTempFile(directoryFor(session), kTempFilePrefix);
  } else {
    // Only the name part counts, and the served path always ends in ".tmp": a name
    // given by page code can neither leave the session's folder nor become unreachable.
    path = directoryFor(session) + fileNameOf(fileName) + ".tmp";
  }
  const std::string href = hrefFor(session, path);
  {
    // The block closes the stream, trailer written, before the file is listed.
    TCacheStream stream(path, href, contentType, cacheType);
    stream.Write(bytes);
    stream.Close();
  }
  registerFile(owner, session, cacheType, path);
  return href;
}

std::string TIWAppCache::AddFileToCache(CacheOwner owner, const std::string& path,
                                        TCacheType cacheType, const std::string& contentType) {
  TIWApplication& session = owningSession(owner, cacheType);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw std::runtime_error("Can't add file \"" + path +
                             "\" to cache. The file does not exist.");
  const std::string dir = directoryFor(session);
  // A plain prefix test on the text of the path.
  const bool inside = path.starts_with(dir);
  std::string target = inside ? path : dir + fileNameOf(path) + ".tmp";
  if (inside && !target.ends_with(".tmp")) target += ".tmp";

  // A copy from outside with that name already in the folder is reused when its trailer can be
  // read.
  if (!inside && ::access(target.c_str(), F_OK) == 0) {
    // Copied before: reuse that copy with the URL stored in it.
    try {
      TReadCacheFileStream existing(target);
      registerFile(owner, session, cacheType, target);
      return existing.href();
    } catch (const std::exception&) {
      // Not a readable cache file: make it again below.
    }
  }

  // The whole source is read into memory before writing.
  std::string content;
  {
    FileStream in(path);
    content = in.readAll();
  }
  const std::string href = hrefFor(session, target);
  {
    // Written under ".part" and renamed, so the target name never shows a half-written file.
    const std::string writing = target + ".part";
    {
      TCacheStream stream(writing, href, contentType, cacheType);
      stream.Write(content);
      stream.Close();
    }
    std::filesystem::rename(writing, target, ec);
    if (ec) {
      ::unlink(writing.c_str());
      throw std::runtime_error("Cannot create file \"" + target + "\".");
    }
  }
  // A file inside the folder without ".tmp", such as "pic.png", is copied to "pic.png.tmp" and the
  // original removed; its URL ends in "temp/pic.png".
  if (inside && target != path) ::unlink(path.c_str());
  registerFile(owner, session, cacheType, target);
  return href;
}

std::string TIWAppCache::ResourceToCacheFile(CacheOwner owner, const std::string& resourceName,
                                             TCacheType cacheType,
                                             const std::string& contentType) {
  const std::string bytes = TIWServerInternalFiles::Instance().ResourceAsString(resourceName);
  return StreamToCacheFile(owner, bytes, cacheType, contentType);
}

void TIWAppCache::KeepOnlyFormCacheFiles(TIWApplication& session, const TIWAppForm& form,
                                         const std::vector<std::string>& shown) noexcept {
  try {
    std::vector<std::string>& files = session.FormCacheFiles(form);
    // A file whose URL is among the shown ones stays; any other is deleted, and it stays listed
    // only when deleting fails for a reason other than its absence.
    std::erase_if(files, [&](const std::string& path) {
      if (std::find(shown.begin(), shown.end(), hrefFor(session, path)) != shown.end())
        return false;
      return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    });
  } catch (...) {
    // Files not released now go with the page.
    logSwallowedError("cache file release");
  }
}

// Files already gone count as removed; the answer is how many stay listed.
std::size_t TIWAppCache::ClearCache(std::vector<std::string>& list) noexcept {
  std::vector<std::string> remaining;
  for (std::string& name : list) {
    if (::unlink(name.c_str()) == 0 || errno == ENOENT) continue;
    remaining.push_back(std::move(name));
  }
  list = std::move(remaining);
  return list.size();
}

}  // namespace orv
