/*
 * Keeps the process-wide table of embedded files, keyed by the upper-cased resource name. Add and
 * AddBytes fill rows from the compiled-in resources, and RegisterReadableVariants adds each
 * script's "_DBG" twin under the same URL path. ResourceAsStream searches the rows under the read
 * lock and, when no row matches, asks the OnResourceNeeded handler with the lock released.
 * PreCompress swaps in new gzip buffers, so a view taken earlier still holds its old bytes.
 * ContentTag caches one digest per stored buffer.
 */
#include "framework/server/TIWServerInternalFiles.h"

#include "framework/server/Messages.h"
#include "framework/server/ServerErrors.h"
#include "framework/server/ServerText.h"
#include "framework/server/ZStream.h"
#include "framework/www/EmbeddedResources.h"
#include "platform/AsciiText.h"
#include "platform/Sha256.h"

#include <utility>
#include <vector>

namespace orv {

// A function-local static, so it is built on the first call and every later call gets the same
// object.
TIWServerInternalFiles& TIWServerInternalFiles::Instance() {
  static TIWServerInternalFiles table;
  return table;
}

void TIWServerInternalFiles::Add(std::string_view resourceName, std::string_view urlPath) {
  const EmbeddedResource* r = findEmbeddedResource(resourceName);
  if (r == nullptr)
    throw EInvalidResource(std::string(msg::kCannotFindInternalFile) + std::string(resourceName));
  // The embedded bytes are copied into a string owned by the row.
  AddBytes(resourceName, urlPath,
           std::string(reinterpret_cast<const char*>(r->bytes.data()), r->bytes.size()));
}

void TIWServerInternalFiles::AddBytes(std::string_view resourceName, std::string_view urlPath,
                                      std::string bytes) {
  TInternalFile row;
  row.mFileName = std::string(urlPath);
  // A replaced row always starts uncompressed, so a later PreCompress gzips it again.
  row.mIsCompressed = false;
  row.mResource = std::make_shared<const std::string>(std::move(bytes));
  // The row is built before the lock is taken, so the write lock covers only the map assignment.
  WriteLock hold(lock_);
  files_[upperAscii(resourceName)] = std::move(row);
}

void TIWServerInternalFiles::RegisterFrameworkFiles() {
  static constexpr std::pair<const char*, const char*> kFiles[] = {
      {"IW_FAVICON", "FAVICON.ICO"},
      {"IW_GFX_SECURITYCHECK", "SecurityCheckError.html"},
      {"IW_GFX_ERROR", "Error.html"},
      {"IW_GFX_SESSIONTIMEOUT", "SessionTimeout.html"},
      {"IW_GFX_SESSIONINVALID", "SessionInvalid.html"},
      {"IW_JS_IWBASE", "/js/IWBase.js"},
      {"IW_JS_IWLIB", "/js/IWLib.js"},
      {"IW_JS_IWEXPLORER", "/js/IWExplorer.js"},
      {"IW_JS_IWGECKO", "/js/IWGecko.js"},
      {"IW_JS_IWBACKINTERCEPT", "/js/IWBackIntercept.js"},
      {"IW_CSS_IWNOTIFY", "/css/IWNotify.css"},
      {"IW_CSS_IWNARROW", "/css/IWNarrow.css"},
      {"IW_GFX_Tp", "/gfx/Tp.gif"},
      {"IW_GFX_loading", "/gfx/loading.gif"},
      {"IW_GFX_ComboBoxDownArrow", "/gfx/ComboBoxDownArrow.gif"},
      {"IW_GFX_CoolCheckBox_False", "gfx/CoolCheckBox_False.gif"},
      {"IW_GFX_CoolCheckBox_True", "gfx/CoolCheckBox_True.gif"},
      {"IW_JS_IWSPLITTER", "/js/IWSplitter.js"},
      {"IW_JS_TABCONTROL", "/js/tabcontrol.js"},
  };
  // The first missing resource throws, and the rows added before it stay in the table.
  for (const auto& [name, path] : kFiles) Add(name, path);
}

void TIWServerInternalFiles::RegisterReadableVariants() {
  std::vector<std::pair<std::string, std::string>> scripts;
  {
    ReadLock hold(lock_);
    for (const auto& [name, row] : files_) {
      // Keys are already upper case, so the plain ends_with test is enough. For example,
      // "IW_JS_IWBASE" is added only when "IW_JS_IWBASE_DBG" is embedded.
      if (startsWithIgnoreCase(name, "IW_JS_") && !name.ends_with("_DBG") &&
          findEmbeddedResource(name + "_DBG") != nullptr)
        scripts.emplace_back(name + "_DBG", row.mFileName);
    }
  }
  for (const auto& [name, path] : scripts) Add(name, path);
}

// The caller must hold lock_. Table rows are always reported as cacheable.
bool TIWServerInternalFiles::lookup(const std::string& upperName, InternalFileView& out) {
  const auto it = files_.find(upperName);
  if (it == files_.end()) return false;
  out.storage = it->second.mResource;
  // The view points into the shared buffer, which stays alive as long as storage does.
  out.bytes = *out.storage;
  out.compressed = it->second.mIsCompressed;
  out.cacheable = true;
  return true;
}

InternalFileView TIWServerInternalFiles::ResourceAsStream(std::string_view name) {
  const std::string upperName = upperAscii(name);
  InternalFileView view;
  ResourceNeeded handler;
  {
    ReadLock hold(lock_);
    if (useUncompressedFiles_ && startsWithIgnoreCase(upperName, "IW_JS_") &&
        lookup(upperName + "_DBG", view))
      return view;
    if (lookup(upperName, view)) return view;
    // The handler is copied so that it can still be called after the lock is released.
    handler = onResourceNeeded_;
  }
  // The handler runs outside the lock: it may be slow, and it may register files.
  if (handler) {
    std::shared_ptr<const std::string> bytes;
    bool cacheable = true;
    // The handler receives the name as the caller spelled it. It counts as a hit only when it
    // returns true and also supplies bytes.
    if (handler(std::string(name), bytes, cacheable) && bytes) {
      view.storage = bytes;
      view.bytes = *bytes;
      view.cacheable = cacheable;
      view.compressed = false;
      return view;
    }
  }
  std::string text(msg::kResourceNotFoundFmt);
  text.replace(text.find("%s"), 2, std::string(name));
  throw EInvalidResource(text);
}

std::string TIWServerInternalFiles::ResourceAsString(std::string_view name) {
  const InternalFileView v = ResourceAsStream(name);
  // A caller of ResourceAsString always gets the plain text, even for a gzip row.
  if (v.compressed) return detail::zDecompress(v.bytes);
  return std::string(v.bytes);
}

std::string TIWServerInternalFiles::ResourceNameFor(std::string_view kind, std::string_view file) {
  std::string name(file);
  const std::string ext = detail::extractFileExt(name);
  name.erase(name.size() - ext.size());
  if (const auto cut = name.find("__"); cut != std::string::npos) name.erase(cut);
  // For example, "IWBase__1a2b.js" becomes "IWBase__1a2b", then "IWBase", then "IW_JS_IWBase". The
  // case is left as given, because look-ups upper-case it.
  name = detail::replaceAll(name, "/", "_");
  return "IW_" + std::string(kind) + "_" + name;
}

std::string TIWServerInternalFiles::ContentTag(std::string_view name) {
  InternalFileView view;
  try {
    view = ResourceAsStream(name);
  } catch (const EInvalidResource&) {
    return {};
  }
  if (!view.cacheable || !view.storage) return {};
  const std::string upperName = upperAscii(name);
  {
    ReadLock hold(lock_);
    const auto it = tags_.find(upperName);
    // A cached tag is reused only while the row still holds the very buffer it was computed from.
    // A new buffer from Add or PreCompress makes it stale.
    if (it != tags_.end() && it->second.first == view.storage) return it->second.second;
  }
  // The hash covers the bytes as stored, which are gzip data for a compressed row. Two threads may
  // both compute it, but they store the same value.
  std::string tag = sha256Hex(view.bytes).substr(0, 16);
  WriteLock hold(lock_);
  tags_[upperName] = {view.storage, tag};
  return tag;
}

bool TIWServerInternalFiles::ResourceExists(std::string_view name) {
  try {
    // This may call the OnResourceNeeded handler just to answer the question.
    ResourceAsStream(name);
    return true;
  } catch (const EInvalidResource&) {
    return false;
  }
}

void TIWServerInternalFiles::PreCompress() {
  WriteLock hold(lock_);
  for (auto& [name, row] : files_) {
    if (row.mIsCompressed) continue;
    if (!startsWithIgnoreCase(name, "IW_JS_") && !startsWithIgnoreCase(name, "IW_CSS_")) continue;
    // The new buffer replaces the pointer rather than the contents, so views already handed out
    // still hold the old bytes.
    if (!detail::isGzip(*row.mResource))
      row.mResource = std::make_shared<const std::string>(
          detail::zCompress(*row.mResource, detail::ZWrapper::Gzip, 9));
    row.mIsCompressed = true;
  }
}

void TIWServerInternalFiles::SetUseUncompressedFiles(bool on) {
  WriteLock hold(lock_);
  useUncompressedFiles_ = on;
}

void TIWServerInternalFiles::SetPreCompressFiles(bool on) {
  WriteLock hold(lock_);
  preCompressFiles_ = on;
}

bool TIWServerInternalFiles::PreCompressFiles() {
  ReadLock hold(lock_);
  return preCompressFiles_;
}

void TIWServerInternalFiles::SetOnResourceNeeded(ResourceNeeded handler) {
  WriteLock hold(lock_);
  onResourceNeeded_ = std::move(handler);
}

bool TIWServerInternalFiles::Find(std::string_view name, TInternalFile& out) {
  ReadLock hold(lock_);
  const auto it = files_.find(upperAscii(name));
  if (it == files_.end()) return false;
  // The copy shares the row's byte buffer.
  out = it->second;
  return true;
}

}  // namespace orv
