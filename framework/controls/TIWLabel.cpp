/*
 * Setters of a text label, each marking the control only when the value really changes. The
 * constructor gives 121 by 21 bounds, no tab order and AutoSize on, which through the overridden
 * setAutoSize turns RenderSize off.
 */
#include "framework/controls/TIWLabel.h"

#include "framework/controls/ControlText.h"

namespace orv {

using detail::assignIfDifferent;

TIWLabel::TIWLabel() : caption_(detail::shareText({})) {
  initBounds(0, 0, 121, 21);
  setHasTabOrder(false);
  setAutoSize(true);
  setDoRefreshControl(false);
}

void TIWLabel::setCaption(const std::string& caption) {
  if (assignIfDifferent(caption_, caption)) Invalidate();
}
void TIWLabel::setAlignment(TAlignment alignment) {
  if (assignIfDifferent(alignment_, alignment)) Invalidate();
}
// RenderSize is kept the opposite of AutoSize on every call, also when AutoSize does not change.
void TIWLabel::setAutoSize(bool autoSize) {
  TIWCustomControl::setAutoSize(autoSize);
  setRenderSize(!autoSize);
}
void TIWLabel::setRawText(bool value) {
  if (assignIfDifferent(rawText_, value)) Invalidate();
}
void TIWLabel::setNoWrap(bool value) {
  if (assignIfDifferent(noWrap_, value)) Invalidate();
}
void TIWLabel::setConvertSpaces(bool value) {
  if (assignIfDifferent(convertSpaces_, value)) Invalidate();
}
void TIWLabel::setForControl(TIWCustomControl* control) {
  if (assignIfDifferent(forControl_, control)) Invalidate();
}
void TIWLabel::setBGColor(TIWColor color) {
  if (assignIfDifferent(bgColor_, color)) Invalidate();
}

// Drops the forControl_ link when the named control leaves the container, so the label keeps no
// pointer to it.
void TIWLabel::componentRemoved(TIWCustomControl& component) {
  if (forControl_ == &component) forControl_ = nullptr;
}

}  // namespace orv
