/*
 * Keeps a tag's attributes in two parallel vectors, lines_ and raw_. Every mutator grows or
 * shrinks both together, so index i in one matches index i in the other. Look-ups go through
 * indexOfName, which compares the name part ignoring case and returns the first match; value and
 * setValue build on it.
 */
#include "framework/render/TIWTagParamsStringList.h"

#include "framework/render/MarkupText.h"

namespace orv {

namespace {

// Everything before the first "=", or the whole line for a bare name.
std::string_view namePart(std::string_view line) {
  const std::size_t eq = line.find('=');
  return eq == std::string_view::npos ? line : line.substr(0, eq);
}

// "Title=Hello" becomes "title=Hello": only the name is lower-cased, and the value keeps its case.
std::string normalised(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return lowerAscii(line);
  std::string out = lowerAscii(line.substr(0, eq));
  out.append(line.substr(eq));
  return out;
}

}  // namespace

void TIWTagParamsStringList::add(std::string_view line, bool raw) {
  lines_.push_back(normalised(line));
  raw_.push_back(raw);
}

// Acts on the first matching line only, so later duplicates stay. An empty value erases just that
// line, unlike remove, which erases all of them.
void TIWTagParamsStringList::setValue(std::string_view name, std::string_view value, bool raw) {
  const int index = indexOfName(name);
  if (value.empty()) {
    if (index >= 0) {
      lines_.erase(lines_.begin() + index);
      raw_.erase(raw_.begin() + index);
    }
    return;
  }
  std::string line = lowerAscii(name);
  line += '=';
  line.append(value);
  if (index >= 0) {
    lines_[static_cast<std::size_t>(index)] = std::move(line);
    raw_[static_cast<std::size_t>(index)] = raw;
  } else {
    lines_.push_back(std::move(line));
    raw_.push_back(raw);
  }
}

void TIWTagParamsStringList::remove(std::string_view name) {
  // Walks backwards so that erasing a line does not shift the indices still to be visited.
  for (std::size_t i = lines_.size(); i-- > 0;) {
    if (equalsIgnoreCase(namePart(lines_[i]), name)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      raw_.erase(raw_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

int TIWTagParamsStringList::indexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (equalsIgnoreCase(namePart(lines_[i]), name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TIWTagParamsStringList::value(std::string_view name) const {
  const int index = indexOfName(name);
  if (index < 0) return {};
  const std::string& line = lines_[static_cast<std::size_t>(index)];
  const std::size_t eq = line.find('=');
  // A bare-name line gives an empty value, just like an absent one; contains tells the two apart.
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

}  // namespace orv
