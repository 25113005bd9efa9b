/*
 * Finds resources compiled into the executable by name, in any ASCII letter case. It runs a binary
 * search over the generated table, so the table must hold upper-case names in ascending order.
 */
#include "framework/www/EmbeddedResources.h"

#include <algorithm>
#include <string>

#include "platform/AsciiText.h"

namespace orv {
namespace detail {
// Generated beside the byte arrays (EmbeddedTable.cpp in the build tree).
std::span<const EmbeddedResource> generatedEmbeddedResources();
}  // namespace detail

std::span<const EmbeddedResource> embeddedResources() {
  return detail::generatedEmbeddedResources();
}

const EmbeddedResource* findEmbeddedResource(std::string_view name) {
  const std::string upper = upperAscii(name);
  const auto table = embeddedResources();
  const auto it = std::lower_bound(table.begin(), table.end(), upper,
                                   [](const EmbeddedResource& r, const std::string& n) {
                                     return r.name < n;
                                   });
  // lower_bound stops at the first name not below the key, so anything but an equal name means the
  // resource is absent.
  if (it == table.end() || it->name != upper) return nullptr;
  return &*it;
}

}  // namespace orv
