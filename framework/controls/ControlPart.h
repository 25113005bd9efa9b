#pragma once
// Parts of a control that few controls change (raw attribute lines, style options, a
// border): the control holds none until the first access that may change the part, and
// reads as having the part's defaults until then. A page holds many controls and every
// visitor has a page of their own, so an untouched part costs its slot in the control's
// block of rare parts (ControlExtras), not the part.
#include <memory>

#include "framework/controls/ControlExtras.h"
#include "framework/controls/TIWToolkitBaseControl.h"

namespace orv::detail {

// The part in `slot`, made when there is none: `init` gives it its start values first,
// then every change of the part marks `owner`. The part lives in the owner, so the
// handler never outlives it.
template <class Part, class Init>
Part& controlPart(std::unique_ptr<Part>& slot, TIWToolkitBaseControl& owner, Init init) {
  if (!slot) {
    auto part = std::make_unique<Part>();
    init(*part);
    part->OnChange = [&owner](auto&&...) { owner.Invalidate(); };
    slot = std::move(part);
  }
  return *slot;
}

template <class Part>
Part& controlPart(std::unique_ptr<Part>& slot, TIWToolkitBaseControl& owner) {
  return controlPart(slot, owner, [](Part&) {});
}

// The part, or `defaults` while the control has none.
template <class Part>
const Part& controlPartOr(const std::unique_ptr<Part>& slot, const Part& defaults) {
  return slot ? *slot : defaults;
}

// The part in that slot of a control's block, or `defaults` while the control has no
// block or no such part.
template <class Part>
const Part& controlPartOr(const ControlExtras* extras, std::unique_ptr<Part> ControlExtras::*slot,
                          const Part& defaults) {
  return extras != nullptr ? controlPartOr(extras->*slot, defaults) : defaults;
}

}  // namespace orv::detail
