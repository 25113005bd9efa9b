#include "framework/controls/TIWContainer.h"

#include <algorithm>
#include <stdexcept>

#include "framework/controls/ControlText.h"
#include "framework/controls/Messages.h"
#include "platform/AsciiText.h"

namespace orv {

TIWContainer::~TIWContainer() {
  activeControl_ = nullptr;
  tabList_.clear();
  components_.clear();
  while (!owned_.empty()) owned_.pop_back();  // the last created goes first
}

void TIWContainer::checkNewName(const std::string& name) const {
  if (!isIdentifier(name)) {
    throw std::invalid_argument(detail::formatMessage(messages::kInvalidComponentName, name));
  }
  if (FindComponent(name) != nullptr) {
    throw std::invalid_argument(detail::formatMessage(messages::kComponentNameExists, name));
  }
}

void TIWContainer::insertControl(std::unique_ptr<TIWCustomControl> control) {
  if (control->Name().empty()) {
    control->name_ = detail::shareText(UniqueComponentName(control->ClassName()));
  } else {
    checkNewName(control->Name());
  }
  TIWCustomControl* added = control.get();
  owned_.reserve(owned_.size() + 1);  // may throw: nothing changed yet
  components_.reserve(components_.size() + 1);
  if (!tabList_.empty()) tabList_.reserve(tabList_.size() + 1);
  owned_.push_back(std::move(control));  // cannot throw after reserve
  components_.push_back(added);
  added->parent_ = this;
  // Its TabOrder becomes its position in the component list, which lies at or beyond the
  // tab list's end: the control is appended to the tab list (to the list the component
  // list stands for while the tab order was never changed).
  if (!tabList_.empty()) tabList_.push_back(added);
}

const std::vector<TIWCustomControl*>& TIWContainer::TabList() const {
  return tabList_.empty() ? components_ : tabList_;
}

void TIWContainer::removeControl(TIWCustomControl& control) {
  auto owner = std::find_if(owned_.begin(), owned_.end(),
                            [&](const auto& p) { return p.get() == &control; });
  if (owner == owned_.end()) return;  // not one of ours
  std::erase(components_, &control);
  std::erase(tabList_, &control);
  if (activeControl_ == &control) activeControl_ = nullptr;
  for (TIWCustomControl* other : components_) other->componentRemoved(control);
  owned_.erase(owner);
}

TIWCustomControl* TIWContainer::FindComponent(std::string_view name) const {
  for (TIWCustomControl* control : components_)
    if (equalsIgnoreCase(control->Name(), name)) return control;
  return nullptr;
}

std::string TIWContainer::UniqueComponentName(std::string_view className) const {
  // One pass over the names: which of the numbers 1 to count + 1 follow the class name
  // (as std::to_string writes them, case of the class name ignored); the smallest free
  // one is among them.
  std::vector<bool> taken(components_.size() + 2, false);
  for (const TIWCustomControl* control : components_) {
    const std::string& name = control->Name();
    if (name.size() <= className.size() || name.size() - className.size() > 9 ||
        !equalsIgnoreCase(std::string_view(name).substr(0, className.size()), className))
      continue;
    const std::string_view digits = std::string_view(name).substr(className.size());
    if (digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
      continue;
    const std::size_t n = std::stoul(std::string(digits));
    if (n < taken.size()) taken[n] = true;
  }
  std::size_t n = 1;
  while (taken[n]) ++n;
  return std::string(className) + std::to_string(n);
}

void TIWContainer::renameComponent(TIWToolkitBaseControl& control, const std::string& newName) {
  if (equalsIgnoreCase(newName, control.Name())) {
    return;  // only the letter case changes, and the old name was valid
  }
  checkNewName(newName);
}

int TIWContainer::tabIndexOf(const TIWBaseHTMLControl& control) const {
  const std::vector<TIWCustomControl*>& tabList = TabList();
  for (std::size_t i = 0; i < tabList.size(); ++i) {
    if (static_cast<const TIWBaseHTMLControl*>(tabList[i]) == &control) return static_cast<int>(i);
  }
  return -1;
}

void TIWContainer::moveInTabList(TIWBaseHTMLControl& control, int index) {
  if (tabList_.empty()) tabList_ = components_;  // the tab order leaves the creation order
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
