/*
 * Holds a control's toolkit state: name, bounds, enabled and visible flags, and hint. The rarely
 * used parts live in an extras block made on first need. A rename goes through the owning
 * container before the name changes, and changes the browser must see call the virtual Invalidate.
 */
#include "framework/controls/TIWToolkitBaseControl.h"

#include "framework/controls/ControlExtras.h"
#include "framework/controls/ControlText.h"
#include "framework/controls/TIWContainer.h"

namespace orv {

TIWToolkitBaseControl::TIWToolkitBaseControl() : name_(detail::shareText({})) {}

TIWToolkitBaseControl::~TIWToolkitBaseControl() = default;

ControlExtras& TIWToolkitBaseControl::extras() {
  // The block is made on the first call and kept for the control's life.
  if (!extras_) extras_ = std::make_unique<ControlExtras>();
  return *extras_;
}

void TIWToolkitBaseControl::setName(const std::string& name) {
  // An unchanged name returns before the container is asked, so renaming to the same name never
  // throws.
  if (name == *name_) return;
  // The container checks and records the new name first; if it throws, name_ keeps the old name.
  if (parent_ != nullptr) parent_->renameComponent(*this, name);  // validates, may throw
  // A new shared copy replaces the pointer, so holders of the old copy keep the old text.
  name_ = detail::shareText(name);
}

void TIWToolkitBaseControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void TIWToolkitBaseControl::initBounds(int left, int top, int width, int height) {
  // The qualified call skips any override of SetBounds, so a constructor sets its start bounds
  // without a derived control reacting.
  TIWToolkitBaseControl::SetBounds(left, top, width, height);
}

void TIWToolkitBaseControl::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Invalidate();
}

// A change of visibility does not call Invalidate.
void TIWToolkitBaseControl::setVisible(bool visible) { visible_ = visible; }

const std::string& TIWToolkitBaseControl::Hint() const {
  static const std::string kNone;
  return extras_ && extras_->hint ? *extras_->hint : kNone;
}

// An empty hint frees the stored string, a new one is stored in place, or a string is made, and
// the extras block is made if needed.
void TIWToolkitBaseControl::setHint(const std::string& hint) {
  if (hint == Hint()) return;
  if (hint.empty())
    extras_->hint.reset();  // the hint differed, so the block is there
  else if (extras().hint)
    *extras_->hint = hint;
  else
    extras_->hint = std::make_unique<std::string>(hint);
  Invalidate();
}

void TIWToolkitBaseControl::setShowHint(bool show) {
  if (show == showHint_) return;
  showHint_ = show;
  Invalidate();
}

}  // namespace orv
