#pragma once
// An ordered list of text lines, the shape of the framework's item lists (combo box
// entries, radio captions, memo lines, raw attribute lines, event parameters).
//
// Lines of the form name=value can be read by name (the name compared without regard
// to ASCII case). Every change is reported through OnChange with what happened, so an
// owning control can keep its selection on the same entry and mark itself for refresh.
// Copying copies the lines only, never the OnChange of the source.
// Used by the thread that holds the page's session.
//
// A copy shares the lines of its source until either changes them, and a list can take
// lines that many pages read alike (a memo's text file) without copying them
// (assignShared): shared lines are never changed, a change works on a copy of its own.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct StringListChange {
  enum class Kind {
    Inserted,   // a line was inserted at `index` (appending included)
    Deleted,    // the line at `index` was deleted
    Exchanged,  // the lines at `index` and `other` swapped places
    Changed,    // the line at `index` got a new text
    Reset,      // the whole list was replaced or cleared
  };
  Kind kind;
  std::size_t index = 0;
  std::size_t other = 0;
};

class StringList {
 public:
  StringList() = default;
  StringList(std::initializer_list<std::string> lines)
      : StringList(std::vector<std::string>(lines)) {}
  explicit StringList(std::vector<std::string> lines);
  StringList(const StringList& other) : lines_(other.lines_), own_(other.own_) {}
  StringList& operator=(const StringList& other);

  std::size_t size() const { return lines().size(); }
  bool empty() const { return lines().empty(); }
  const std::string& operator[](std::size_t i) const { return lines().at(i); }
  const std::vector<std::string>& lines() const;
  auto begin() const { return lines().begin(); }
  auto end() const { return lines().end(); }

  void add(std::string line);
  void insert(std::size_t index, std::string line);  // index <= size()
  void remove(std::size_t index);                    // index < size()
  void exchange(std::size_t a, std::size_t b);
  void set(std::size_t index, std::string line);
  void clear();
  void assign(std::vector<std::string> lines);
  // Takes lines that others hold too; none reads as an empty list.
  void assignShared(std::shared_ptr<const std::vector<std::string>> lines);

  // Lines joined, each followed by CR LF.
  std::string text() const;
  // Replaces the lines with those of `text`, split at CR LF, LF or CR; a final line
  // end does not start another line.
  void setText(std::string_view text);

  // Index of the first line equal to `line`, or -1.
  int indexOf(std::string_view line) const;

  // name=value lines: the name part (the whole line when it holds no "="), the value
  // after the first "=", the index of the first line with that name (or -1) and the
  // value of the first line with that name (empty when none).
  static std::string nameOf(const std::string& line);
  // The name part as a view into `line` (valid while `line` is), for comparisons.
  static std::string_view nameViewOf(std::string_view line) {
    return line.substr(0, line.find('='));
  }
  static std::string valueOf(const std::string& line);
  int indexOfName(std::string_view name) const;
  std::string value(std::string_view name) const;

  std::function<void(const StringListChange&)> OnChange;

 private:
  void changed(StringListChange change);
  // The lines to change: this list's own, copied first when someone else holds them.
  std::vector<std::string>& edit();

  std::shared_ptr<const std::vector<std::string>> lines_;  // none: no lines
  // lines_ was made by a list (not taken through assignShared): while no other list
  // holds it, it is this list's own to change.
  bool own_ = false;
};

}  // namespace orv
