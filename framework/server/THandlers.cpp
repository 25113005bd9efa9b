/*
 * Keeps the process's content handlers, keyed by lowercased path, folder, document name or "*"
 * plus an extension. FindMatch turns a request path into candidate keys from most to least
 * specific and answers the first that is registered. A handler runs through DoExecute, which
 * answers 404 for a missing file when the handler needs one. mutex_ guards the map for all readers
 * and writers.
 */
#include "framework/server/THandlers.h"

#include <filesystem>
#include <stdexcept>

#include "framework/server/Messages.h"
#include "framework/server/ServerText.h"
#include "framework/server/TIWServerControllerBase.h"
#include "transport/ByteStream.h"
#include "transport/THttpReply.h"

namespace orv {

// A missing ".../index.iwp" answers false with the reply untouched, so this handler did not answer
// the request; any other missing file gets an empty 404 HTML reply.
bool TContentBase::DoExecute(THttpRequest& request, THttpReply& reply,
                             const std::string& pathName, TIWApplication* session,
                             const std::vector<std::string>& params) {
  std::error_code ec;
  if (mFileMustExist && !std::filesystem::is_regular_file(pathName, ec)) {
    if (pathName.ends_with("/index.iwp")) return false;
    reply.ResetReplyType();
    reply.SetCode(404);
    reply.mContentType = "text/html";
    reply.SendRenderStream({});
    return true;
  }
  return Execute(request, reply, pathName, session, params);
}

// Sends the file unchanged as UTF-8 HTML; the session and parameters are not used.
bool TContentIWP::Execute(THttpRequest& /*request*/, THttpReply& reply,
                          const std::string& pathName, TIWApplication* /*session*/,
                          const std::vector<std::string>& /*params*/) {
  reply.mContentType = "text/html; charset=UTF-8";
  reply.SendStream(std::make_unique<FileStream>(pathName));
  return true;
}

// Built once on first use; the language makes that first construction safe across threads.
THandlers& THandlers::Instance() {
  static THandlers handlers;
  return handlers;
}

// ".iwp" files have a handler from the start; Clear() removes it too.
THandlers::THandlers() { addKey("*.iwp", std::make_shared<TContentIWP>()); }

void THandlers::addKey(std::string key, std::shared_ptr<TContentBase> handler) {
  std::lock_guard hold(mutex_);
  // Keys are lowercased, as FindMatch lowercases the path, so lookups ignore case.
  handlers_[lowerAscii(key)] = std::move(handler);
}

// A path must start and end with "/": "/docs/" with "a.html" gives the key "/docs/a.html", "/"
// alone is accepted, and "/docs" throws.
void THandlers::Add(const std::string& path, const std::string& document,
                    std::shared_ptr<TContentBase> handler) {
  if (path.empty() && document.empty())
    throw std::invalid_argument(std::string(msg::kPathAndDocumentEmpty));
  if (!path.empty()) {
    if (path.front() != '/') throw std::invalid_argument(std::string(msg::kPathMustStartWithSlash));
    if (path.size() > 1 && path.back() != '/')
      throw std::invalid_argument(std::string(msg::kPathMustEndWithSlash));
  }
  TIWServerControllerBase::CheckLockGlobal("Handlers.Add");
  addKey(path + document, std::move(handler));
}

void THandlers::AddStartHandler(const std::string& path, const std::string& document,
                                std::shared_ptr<TContentBase> handler) {
  // A null handler gets no flag but is still passed on to Add.
  if (handler) handler->mCanStartSession = true;
  Add(path, document, std::move(handler));
}

void THandlers::AddForExtension(const std::string& extension,
                                std::shared_ptr<TContentBase> handler) {
  std::string ext = extension;
  // "pdf" and ".pdf" both give the key "*.pdf".
  if (!ext.empty() && ext.front() != '.') ext.insert(ext.begin(), '.');
  addKey("*" + ext, std::move(handler));
}

void THandlers::Clear() {
  std::lock_guard hold(mutex_);
  handlers_.clear();
}

std::shared_ptr<TContentBase> THandlers::FindMatch(std::string_view path) const {
  std::lock_guard hold(mutex_);
  // The root and the internal "/$/" paths never reach a handler.
  if (handlers_.empty() || path == "/" || path.starts_with("/$/")) return nullptr;
  const std::string p = lowerAscii(path);
  std::vector<std::string> keys;
  std::string folder;
  if (p.ends_with('/')) {
    keys.push_back(p);
    folder = p;
  } else {
    const auto slash = p.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
    const std::string ext = detail::extractFileExt(file);
    // For "/docs/report.pdf" the keys are the whole path, the folder's "*" plus extension key,
    // "/docs/", "report.pdf", the bare "*" plus extension key, and then "/" from the loop below.
    keys.push_back(p);
    if (!ext.empty()) keys.push_back(folder + "*" + ext);
    keys.push_back(folder);
    keys.push_back(file);
    if (!ext.empty()) keys.push_back("*" + ext);
  }
  // Then each enclosing folder in turn.
  std::string f = folder;
  // Climbs one folder per step: "/a/b/" adds "/a/" and then "/".
  while (f.size() > 1) {
    f.pop_back();
    const auto slash = f.find_last_of('/');
    if (slash == std::string::npos) break;
    f = f.substr(0, slash + 1);
    keys.push_back(f);
  }
  // The first registered key wins, so a named document beats its folder and the folder beats a
  // bare extension key.
  for (const std::string& key : keys) {
    const auto it = handlers_.find(key);
    if (it != handlers_.end()) return it->second;
  }
  return nullptr;
}

}  // namespace orv
