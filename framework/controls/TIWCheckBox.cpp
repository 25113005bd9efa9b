/*
 * Holds the check box's state and events: setters invalidate only on a real change, and setChecked
 * also raises OnChange. A value posted by the browser goes through SetValueReportingChange, which
 * raises nothing; ValueChanged raises OnChange separately.
 */
#include "framework/controls/TIWCheckBox.h"

#include "framework/controls/ControlText.h"

namespace orv {

using detail::assignIfDifferent;

TIWCheckBox::TIWCheckBox() {
  initBounds(0, 0, 121, 21);
  setCanReceiveFocus(true);
  setWebCursor(TIWCursor::crDefault);
  setDoRefreshControl(false);
}

void TIWCheckBox::setCaption(const std::string& caption) {
  if (assignIfDifferent(caption_, caption)) Invalidate();
}

void TIWCheckBox::setChecked(bool checked) {
  if (!assignIfDifferent(checked_, checked)) return;
  Invalidate();
  if (OnChange) OnChange(*this);
}

void TIWCheckBox::setStyle(TIWCheckBoxStyle style) {
  if (assignIfDifferent(style_, style)) Invalidate();
}

std::vector<std::string> TIWCheckBox::GetInputControlNames() const {
  return {HTMLName() + "_CHECKBOX"};
}

bool TIWCheckBox::IsForThisControl(std::string_view name) const {
  return name == HTMLName() + "_CHECKBOX";
}

void TIWCheckBox::SetValue(const std::string& value) { SetValueReportingChange(value); }

bool TIWCheckBox::SetValueReportingChange(const std::string& value) {
  // Any case of on checks the box, as when the drawn style's hidden field posts On. Off or any
  // other text, empty included, unchecks it.
  const bool changed = assignIfDifferent(checked_, equalsIgnoreCase(value, "on"));
  setDoRefreshControl(false);  // the browser shows this state already
  return changed;
}

void TIWCheckBox::ValueChanged() {
  if (OnChange) OnChange(*this);
}

void TIWCheckBox::DoSubmit() {
  if (OnClick) OnClick(*this);
}

}  // namespace orv
