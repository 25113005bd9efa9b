#pragma once
// The text rules of the author's files (the layout file and the memo texts it names):
// how their bytes become lines, how flag fields read, and how a file
// name written on Windows is found on a case-sensitive file system.
//
// Plain functions without state; safe from any thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Bytes of a text file -> UTF-8: a UTF-8 byte-order mark selects UTF-8 (invalid
// sequences become U+FFFD), "FF FE" UTF-16 little endian, "FE FF" UTF-16 big endian;
// anything else is Windows-1252. The byte-order mark itself is dropped.
std::string decodeTextFile(std::string_view bytes);

// Splits text into lines ending at CR LF, LF or CR. A line end at the very end of the
// text does not start another line, so "" gives no line and "a\r\n" one line.
std::vector<std::string> splitLines(std::string_view text);

// Reads a whole text file into lines (decodeTextFile, then splitLines); nothing when it
// cannot be opened or read.
std::optional<std::vector<std::string>> readTextFileLines(const std::string& path);

// Lines of a text file that every page reading the same file shares: immutable, read
// once while the file is unchanged (size, modification time) and some page holds
// them. Reads like a list of strings; assigning another list replaces the reference.
class SharedLines {
 public:
  SharedLines() = default;
  explicit SharedLines(std::shared_ptr<const std::vector<std::string>> lines)
      : lines_(std::move(lines)) {}
  std::size_t size() const { return lines_ ? lines_->size() : 0; }
  bool empty() const { return size() == 0; }
  const std::string& operator[](std::size_t i) const { return (*lines_)[i]; }
  void clear() { lines_.reset(); }
  // The shared lines themselves (none for an empty list), for a list that keeps them.
  const std::shared_ptr<const std::vector<std::string>>& shared() const { return lines_; }

 private:
  std::shared_ptr<const std::vector<std::string>> lines_;
};

// readTextFileLines for files that many pages read alike (the layout): the lines of an
// unchanged file are shared. Nothing when the file cannot be read.
std::optional<SharedLines> sharedTextFileLines(const std::string& path);

// A flag field is on when it is exactly "1".
inline bool isFlagOn(std::string_view field) { return field == "1"; }

// Finds a file the author named relative to dir (or absolute): the exact name first,
// then a name in the same directory that differs only in ASCII letter case (authors copy
// their files from Windows). "\" in the name separates folders as "/" does. Returns
// the full path of an existing regular file, or nothing.
std::optional<std::string> findAuthorFile(const std::string& dir, std::string_view name);

// The calculation that lies in a directory: the first "*.DLY" layout file (names in
// ASCII case-insensitive order) whose ".EXE" solver program of the same base name is
// there too (either found as findAuthorFile finds it). File names as they lie on disk,
// without the directory. When there is none, layoutName is empty and solverName is
// the solver name of the last layout file looked at (empty without any).
struct CalculationFiles {
  std::string layoutName;
  std::string solverName;
  bool found() const { return !layoutName.empty(); }
};
CalculationFiles findCalculationFiles(const std::string& dir);

}  // namespace orv
