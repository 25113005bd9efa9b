#include "framework/controls/TIWContainer.h"

#include <algorithm>
#include <stdexcept>

#include "framework/controls/ControlText.h"
#include "framework/controls/Messages.h"
#include "platform/AsciiText.h"

namespace orv {

TIWContainer::~TIWContainer() {
  activeControl_ = nullptr;
  byName_.clear();
  tabList_.clear();
  components_.clear();
  while (!owned_.empty()) owned_.pop_back();  // the last created goes first
}

std::vector<TIWCustomControl*>::const_iterator TIWContainer::nameSlot(std::string_view name) const {
  return std::lower_bound(byName_.begin(), byName_.end(), name,
                          [](const TIWCustomControl* control, std::string_view key) {
                            return compareIgnoreCase(control->Name(), key) < 0;
                          });
}

void TIWContainer::checkNewName(const std::string& name) const {
  if (!detail::isValidIdentifier(name)) {
    throw std::invalid_argument(detail::formatMessage(messages::kInvalidComponentName, name));
  }
  if (FindComponent(name) != nullptr) {
    throw std::invalid_argument(detail::formatMessage(messages::kComponentNameExists, name));
  }
}

void TIWContainer::insertControl(std::unique_ptr<TIWCustomControl> control) {
  if (control->Name().empty()) {
    control->name_ = TIWToolkitBaseControl::shareName(UniqueComponentName(control->ClassName()));
  } else {
    checkNewName(control->Name());
  }
  TIWCustomControl* added = control.get();
  owned_.reserve(owned_.size() + 1);
  components_.reserve(components_.size() + 1);
  tabList_.reserve(tabList_.size() + 1);
  byName_.insert(nameSlot(added->Name()), added);  // may throw: nothing changed yet
  owned_.push_back(std::move(control));           // cannot throw after reserve
  components_.push_back(added);
  added->parent_ = this;
  // Its TabOrder becomes its position in the component list, which lies at or beyond the
  // tab list's end: the control is appended to the tab list.
  tabList_.push_back(added);
}

void TIWContainer::removeControl(TIWCustomControl& control) {
  auto owner = std::find_if(owned_.begin(), owned_.end(),
                            [&](const auto& p) { return p.get() == &control; });
  if (owner == owned_.end()) return;  // not one of ours
  std::erase(components_, &control);
  std::erase(tabList_, &control);
  std::erase(byName_, &control);
  if (activeControl_ == &control) activeControl_ = nullptr;
  for (TIWCustomControl* other : components_) other->componentRemoved(control);
  owned_.erase(owner);
}

TIWCustomControl* TIWContainer::FindComponent(std::string_view name) const {
  const auto found = nameSlot(name);
  return found != byName_.end() && equalsIgnoreCase((*found)->Name(), name) ? *found : nullptr;
}

std::string TIWContainer::UniqueComponentName(std::string_view className) const {
  for (unsigned n = 1;; ++n) {
    std::string name = std::string(className) + std::to_string(n);
    if (FindComponent(name) == nullptr) return name;
  }
}

void TIWContainer::renameComponent(TIWToolkitBaseControl& control, const std::string& newName) {
  const auto old = nameSlot(control.Name());
  if (old == byName_.end() || static_cast<TIWToolkitBaseControl*>(*old) != &control) return;
  if (equalsIgnoreCase(newName, control.Name())) {
    return;  // only the letter case changes: same place, and the old name was valid
  }
  checkNewName(newName);
  TIWCustomControl* renamed = *old;
  byName_.erase(old);
  // The control takes its new name right after this returns: placed by the new name.
  byName_.insert(nameSlot(newName), renamed);
}

int TIWContainer::tabIndexOf(const TIWBaseHTMLControl& control) const {
  for (std::size_t i = 0; i < tabList_.size(); ++i) {
    if (static_cast<const TIWBaseHTMLControl*>(tabList_[i]) == &control) return static_cast<int>(i);
  }
  return -1;
}

void TIWContainer::moveInTabList(TIWBaseHTMLControl& control, int index) {
  auto current = std::find_if(tabList_.begin(), tabList_.end(), [&](TIWCustomControl* c) {
    return static_cast<TIWBaseHTMLControl*>(c) == &control;
  });
  if (current == tabList_.end()) return;
  TIWCustomControl* moved = *current;
  tabList_.erase(current);
  if (index < 0 || static_cast<std::size_t>(index) >= tabList_.size()) {
    tabList_.push_back(moved);
  } else {
    tabList_.insert(tabList_.begin() + index, moved);
  }
}

}  // namespace orv
