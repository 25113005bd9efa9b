/*
 * Keeps the lines behind a shared pointer to a const vector and copies them on write. lines()
 * reads the vector, or a static empty one when the pointer is null. Each change checks its
 * indices, gets a writable vector from edit(), then reports through changed(), which calls
 * OnChange when it is set. own_ marks a vector that a list made itself; a vector taken through
 * assignShared is never written. Empty input stores no vector at all.
 */
#include "framework/controls/StringList.h"
#include "platform/AsciiText.h"

#include <stdexcept>
#include <utility>

namespace orv {

namespace {

// insert passes size() + 1 as the limit so that index size() appends; the other callers pass
// size().
void checkIndex(std::size_t index, std::size_t limit) {
  if (index >= limit)
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

StringList::StringList(std::vector<std::string> lines) {
  if (!lines.empty()) {
    lines_ = std::make_shared<std::vector<std::string>>(std::move(lines));
    own_ = true;
  }
}

// Shares the source's vector, so the next edit() on either list copies it first. This list keeps
// its own OnChange and reports Reset even when the lines were equal.
StringList& StringList::operator=(const StringList& other) {
  if (&other == this) return *this;
  lines_ = other.lines_;
  own_ = other.own_;
  changed({StringListChange::Kind::Reset});
  return *this;
}

const std::vector<std::string>& StringList::lines() const {
  static const std::vector<std::string> kNone;
  return lines_ ? *lines_ : kNone;
}

std::vector<std::string>& StringList::edit() {
  // Copies when the vector was taken through assignShared or another list holds it too. After b =
  // a the use count is 2, so a.add copies and b keeps the old lines. A null pointer gets a new
  // empty vector.
  if (!own_ || lines_.use_count() != 1) {
    lines_ = lines_ ? std::make_shared<std::vector<std::string>>(*lines_)
                    : std::make_shared<std::vector<std::string>>();
    own_ = true;
  }
  // Made non-const by a list (above or in the constructor) and held by this list alone.
  return const_cast<std::vector<std::string>&>(*lines_);
}

void StringList::add(std::string line) {
  std::vector<std::string>& lines = edit();
  lines.push_back(std::move(line));
  changed({StringListChange::Kind::Inserted, lines.size() - 1});
}

void StringList::insert(std::size_t index, std::string line) {
  checkIndex(index, size() + 1);
  std::vector<std::string>& lines = edit();
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
  changed({StringListChange::Kind::Inserted, index});
}

void StringList::remove(std::size_t index) {
  checkIndex(index, size());
  std::vector<std::string>& lines = edit();
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
  changed({StringListChange::Kind::Deleted, index});
}

void StringList::exchange(std::size_t a, std::size_t b) {
  checkIndex(a, size());
  checkIndex(b, size());
  if (a == b) return;
  std::vector<std::string>& lines = edit();
  std::swap(lines[a], lines[b]);
  changed({StringListChange::Kind::Exchanged, a, b});
}

void StringList::set(std::size_t index, std::string line) {
  checkIndex(index, size());
  // Compared before edit() so that an unchanged text neither copies shared lines nor raises
  // Changed.
  if (lines()[index] == line) return;
  edit()[index] = std::move(line);
  changed({StringListChange::Kind::Changed, index});
}

void StringList::clear() {
  if (empty()) return;
  // The vector is dropped, not emptied, so lists sharing it keep their lines.
  lines_.reset();
  own_ = false;
  changed({StringListChange::Kind::Reset});
}

void StringList::assign(std::vector<std::string> lines) {
  if (lines.empty()) {
    lines_.reset();
    own_ = false;
  } else {
    lines_ = std::make_shared<std::vector<std::string>>(std::move(lines));
    own_ = true;
  }
  changed({StringListChange::Kind::Reset});
}

void StringList::assignShared(std::shared_ptr<const std::vector<std::string>> lines) {
  lines_ = std::move(lines);
  own_ = false;
  changed({StringListChange::Kind::Reset});
}

std::string StringList::text() const {
  std::string joined;
  for (const std::string& line : lines()) {
    joined += line;
    joined += "\r\n";
  }
  return joined;
}

void StringList::setText(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // For example, a CR LF b LF gives a and b: the final LF ends b without starting a line. a LF CR
  // b gives a, an empty line and b, since only CR followed by LF is one line end. Empty text
  // assigns no lines.
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  assign(std::move(lines));
}

int StringList::indexOf(std::string_view line) const {
  const std::vector<std::string>& all = lines();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == line) return static_cast<int>(i);
  }
  return -1;
}

std::string StringList::nameOf(const std::string& line) {
  const std::size_t eq = line.find('=');
  return eq == std::string::npos ? line : line.substr(0, eq);
}

std::string StringList::valueOf(const std::string& line) {
  const std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// Lines without = never match by name, though nameOf treats the whole line as a name.
int StringList::indexOfName(std::string_view name) const {
  const std::vector<std::string>& all = lines();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::size_t eq = all[i].find('=');
    if (eq != std::string::npos && equalsIgnoreCase(std::string_view(all[i]).substr(0, eq), name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string StringList::value(std::string_view name) const {
  const int i = indexOfName(name);
  return i < 0 ? std::string() : valueOf(lines()[static_cast<std::size_t>(i)]);
}

void StringList::changed(StringListChange change) {
  if (OnChange) OnChange(change);
}

}  // namespace orv
