/*
 * Each setter stores its value and calls Invalidate only when the value differs, so setting the
 * current value does not mark the control for refresh. Tab order is not stored here; it is read
 * from and moved in the parent's tab list.
 */
#include "framework/controls/TIWBaseHTMLControl.h"

#include "framework/controls/ControlPart.h"
#include "framework/controls/TIWContainer.h"

namespace orv {

// The font is a member: it reports its changes to this control, which outlives it.
TIWBaseHTMLControl::TIWBaseHTMLControl() : font_(this) {}

StringList& TIWBaseHTMLControl::ExtraTagParams() {
  return detail::controlPart(extras().extraTagParams, *this);
}

const StringList& TIWBaseHTMLControl::ExtraTagParams() const {
  static const StringList kNone;
  // With no extras, the static empty kNone is returned instead.
  return detail::controlPartOr(extrasOrNull(), &ControlExtras::extraTagParams, kNone);
}

void TIWBaseHTMLControl::setEditable(bool editable) {
  if (editable == editable_) return;
  editable_ = editable;
  Invalidate();
}

void TIWBaseHTMLControl::setNonEditableAsLabel(bool value) {
  if (value == nonEditableAsLabel_) return;
  nonEditableAsLabel_ = value;
  Invalidate();
}

int TIWBaseHTMLControl::TabOrder() const {
  if (!HasTabOrder() || Parent() == nullptr) return -1;
  return Parent()->tabIndexOf(*this);
}

void TIWBaseHTMLControl::setTabOrder(int tabOrder) {
  // Without a parent the call does nothing.
  if (Parent() != nullptr) Parent()->moveInTabList(*this, tabOrder);
}

void TIWBaseHTMLControl::setHasTabOrder(bool value) {
  if (value == hasTabOrder_) return;
  hasTabOrder_ = value;
  Invalidate();
}

void TIWBaseHTMLControl::setColor(TIWColor color) {
  if (color == color_) return;
  color_ = color;
  Invalidate();
}

}  // namespace orv
