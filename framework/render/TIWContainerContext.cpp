/*
 * Keeps a container's component contexts in the order they are added and indexes them by
 * upper-cased HTML name, so a lookup ignores letter case.
 */
#include "framework/render/TIWContainerContext.h"

#include "framework/render/IIWHTML40Component.h"
#include "framework/render/MarkupText.h"

namespace orv {

TIWCompContext& TIWContainerContext::AddComponent(std::unique_ptr<TIWCompContext> context) {
  std::string key;
  if (context->Component() != nullptr) key = upperAscii(context->Component()->get_HTMLName());
  if (!key.empty()) {
    // For a duplicate name, such as "Edit1" after "EDIT1", the context already stored is returned.
    // The new one is destroyed with its unique_ptr.
    if (auto it = byName_.find(key); it != byName_.end()) return *it->second;
  }
  // One upload control switches the form to multipart, and nothing here switches it back.
  if (context->Component() != nullptr && context->Component()->get_IsUploadControl())
    FormEncoding = TIWFormEncoding::feMultiPart;
  contexts_.push_back(std::move(context));
  TIWCompContext& added = *contexts_.back();
  // A context with an empty or missing name is still kept in order, but Find cannot reach it.
  if (!key.empty()) byName_.emplace(std::move(key), &added);
  return added;
}

TIWCompContext* TIWContainerContext::Find(std::string_view htmlName) const {
  auto it = byName_.find(upperAscii(htmlName));
  return it == byName_.end() ? nullptr : it->second;
}

TIWMarkupLanguageTag* TIWContainerContext::TagByName(std::string_view htmlName) const {
  TIWCompContext* context = Find(htmlName);
  return context == nullptr ? nullptr : context->MarkupLanguageTag();
}

}  // namespace orv
