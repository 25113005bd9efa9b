/*
 * Keeps a session's callbacks in one vector ordered by name without regard to case. slot finds, by
 * binary search, where a name is or would go, and Register, Unregister and Find each compare the
 * entry there to decide whether the name is present.
 */
#include "framework/server/TIWCallBacks.h"

#include <algorithm>

#include "framework/controls/ControlText.h"
#include "framework/server/ServerText.h"
#include "platform/AsciiText.h"

namespace orv {

namespace {

// Serves as the "less than" test for lower_bound.
bool nameBefore(const TIWCallback& callback, std::string_view name) {
  return compareIgnoreCase(*callback.Name, name) < 0;
}

}  // namespace

std::vector<TIWCallback>::iterator TIWCallBacks::slot(std::string_view name) {
  return std::lower_bound(callbacks_.begin(), callbacks_.end(), name, nameBefore);
}

std::vector<TIWCallback>::const_iterator TIWCallBacks::slot(std::string_view name) const {
  return std::lower_bound(callbacks_.begin(), callbacks_.end(), name, nameBefore);
}

void TIWCallBacks::Register(TIWApplication* session, const std::string& name, Function function,
                            const TIWForm* page) {
  auto it = slot(name);
  // slot gives the first entry not before the name, so only an equal name there means it is
  // registered. Rebinding keeps the stored spelling: registering "main.X" after "Main.x" still
  // lists "Main.x".
  if (it == callbacks_.end() || !equalsIgnoreCase(*it->Name, name)) {
    callbacks_.insert(it, TIWCallback{session, page, detail::shareText(name), std::move(function)});
  } else {
    it->Session = session;
    it->Page = page;
    it->CallBackFunction = std::move(function);
  }
}

void TIWCallBacks::Unregister(std::string_view name) {
  auto it = slot(name);
  if (it != callbacks_.end() && equalsIgnoreCase(*it->Name, name)) callbacks_.erase(it);
}

const TIWCallback* TIWCallBacks::Find(std::string_view name) const {
  auto it = slot(name);
  return it != callbacks_.end() && equalsIgnoreCase(*it->Name, name) ? &*it : nullptr;
}

std::vector<std::string> TIWCallBacks::Names() const {
  std::vector<std::string> names;
  names.reserve(callbacks_.size());
  for (const TIWCallback& callback : callbacks_) names.push_back(*callback.Name);
  return names;
}

// With page "Main", "Btn.DoOnClick" becomes "Main.Btn.DoOnClick", while "main.Btn.DoOnClick" comes
// back as it is.
std::string QualifiedCallBackName(std::string_view pageName, std::string_view name) {
  if (pageName.empty()) return std::string(name);
  const std::string prefix = std::string(pageName) + ".";
  if (startsWithIgnoreCase(name, prefix)) return std::string(name);
  return prefix + std::string(name);
}

}  // namespace orv
