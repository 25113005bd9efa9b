/*
 * Constructor and setters of a rectangle. It starts at 200 by 100 with RenderSize on, set without
 * marking, and each setter marks it only when the value really changes. The border block is made
 * only on the first access that may change it.
 */
#include "framework/controls/TIWRectangle.h"

#include "framework/controls/ControlPart.h"
#include "framework/controls/ControlText.h"

namespace orv {

using detail::assignIfDifferent;

TIWRectangle::TIWRectangle() : text_(detail::shareText({})) {
  initBounds(0, 0, 200, 100);
  setRenderSize(true);
  setDoRefreshControl(false);
}

void TIWRectangle::setText(const std::string& text) {
  if (assignIfDifferent(text_, text)) Invalidate();
}
void TIWRectangle::setAlignment(TAlignment alignment) {
  if (assignIfDifferent(alignment_, alignment)) Invalidate();
}
void TIWRectangle::setVAlign(TIWVerticalAlign align) {
  if (assignIfDifferent(vAlign_, align)) Invalidate();
}

// Few rectangles have a border: it is made by the first access that may change it.
TIWBorderOptions& TIWRectangle::BorderOptions() {
  return detail::controlPart(extras().borderOptions, *this);
}

// Reading the border through a const rectangle never makes the block; a shared default stands in
// when there is none.
const TIWBorderOptions& TIWRectangle::BorderOptions() const {
  static const TIWBorderOptions kNone;
  return detail::controlPartOr(extrasOrNull(), &ControlExtras::borderOptions, kNone);
}

}  // namespace orv
