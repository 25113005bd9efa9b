#include "framework/render/TIWMarkupLanguageElement.h"

#include "platform/ScopeGuard.h"

namespace orv {

void TIWMarkupLanguageElement::Render(std::string& out) {
  if (parentElement_ != nullptr && !parentElement_->rendering_) {
    // Reached from outside the tree: the tree renders from its top, and this element is
    // written normally when the walk reaches it.
    ValueScope<bool> scope(rendering_, true);
    parentElement_->Render(out);
    return;
  }
  ValueScope<bool> scope(rendering_, true);
  RenderElement(out);
}

std::string TIWMarkupLanguageElement::Render() {
  std::string out = "\r\n";
  Render(out);
  return out;
}

}  // namespace orv
