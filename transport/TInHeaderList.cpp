/*
 * Keeps a header block as an ordered list of name/value pairs, either parsed from raw lines by
 * addLine or added as given by add, and looks them up by name with case ignored.
 */
#include "transport/TInHeaderList.h"

#include "platform/UrlCoding.h"

namespace orv {

void TInHeaderList::addLine(std::string_view line) {
  // A line starting with a space or tab continues the previous header: "X: a" then " b" gives the
  // value "a b". With no earlier line, it is parsed as a new header instead.
  if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines_.empty()) {
    const std::string_view more = trimText(line);
    std::string& value = lines_.back().second;
    if (!more.empty()) {
      if (!value.empty()) value += ' ';
      value += more;
    }
    return;
  }
  const auto colon = line.find(':');
  // A line without a colon is kept as a name with an empty value.
  if (colon == std::string_view::npos) {
    lines_.emplace_back(std::string(trimText(line)), std::string());
    return;
  }
  lines_.emplace_back(std::string(trimText(line.substr(0, colon))),
                      std::string(trimText(line.substr(colon + 1))));
}

void TInHeaderList::add(std::string name, std::string value) {
  lines_.emplace_back(std::move(name), std::move(value));
}

// The first match wins, so an absent name and an empty value both give an empty string.
std::string TInHeaderList::Values(std::string_view name) const {
  for (const auto& [n, v] : lines_) {
    if (equalsIgnoreCase(n, name)) return v;
  }
  return {};
}

bool TInHeaderList::has(std::string_view name) const {
  for (const auto& line : lines_) {
    if (equalsIgnoreCase(line.first, name)) return true;
  }
  return false;
}

std::vector<std::string> TInHeaderList::allValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : lines_) {
    if (equalsIgnoreCase(n, name)) values.push_back(v);
  }
  return values;
}

}  // namespace orv
