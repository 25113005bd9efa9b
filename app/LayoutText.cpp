/*
 * Turns the author's files into lines of UTF-8 text and finds them on disk. decodeTextFile picks
 * an encoding from the byte-order mark and splitLines cuts the result into lines.
 * readTextFileLines chains the two after checking that the path is a regular file, and
 * sharedTextFileLines puts that reader behind one process-wide cache. findAuthorFile resolves a
 * name written on Windows, falling back to a case-insensitive match in its folder, and
 * findCalculationFiles uses it to pick a directory's layout and solver pair.
 */
#include "app/LayoutText.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/AsciiText.h"
#include "platform/CodePage.h"
#include "platform/SharedFileCache.h"

namespace orv {

namespace detail {

// Copies UTF-8 text with every ill-formed sequence replaced by U+FFFD, the way the code
// page helpers count it, so later code never sees broken sequences.
std::string sanitizeUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t pos = 0;
  while (pos < in.size()) appendUtf8(out, utf8Decode(in, pos));
  return out;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts, while directories, devices
  // and missing paths give false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace detail

std::string decodeTextFile(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    return detail::sanitizeUtf8(bytes.substr(3));
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    return utf16ToUtf8(bytes.substr(2), false);
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    return utf16ToUtf8(bytes.substr(2), true);
  }
  // Text without a mark, including an empty file, falls through to Windows-1252.
  return cp1252ToUtf8(bytes);
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF is taken as one break so it yields no empty line; a lone CR or LF is one break each,
      // so "a\n\nb" gives "a", "", "b".
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // Text after the last break forms a final line; a break at the very end leaves start equal to
  // the size, so no empty line is added.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::optional<std::vector<std::string>> readTextFileLines(const std::string& path) {
  // A directory or device path is rejected before any open is tried.
  if (!detail::isRegularFile(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  // Decoding comes before splitting so that line ends are found in UTF-8, not among the byte pairs
  // of UTF-16 text.
  return splitLines(decodeTextFile(bytes));
}

std::optional<SharedLines> sharedTextFileLines(const std::string& path) {
  static SharedFileCache<std::vector<std::string>> shared;
  // The cache is initialised exactly once, even when several threads make the first call; the
  // loader returns nullptr for an unreadable file, which becomes nothing below.
  auto lines = shared.get(
      path, [](const std::string& file) -> std::shared_ptr<const std::vector<std::string>> {
        std::optional<std::vector<std::string>> read = readTextFileLines(file);
        if (!read) return nullptr;
        return std::make_shared<const std::vector<std::string>>(std::move(*read));
      });
  if (!lines) return std::nullopt;
  return SharedLines(std::move(lines));
}

std::optional<std::string> findAuthorFile(const std::string& dir, std::string_view name) {
  // An empty name is rejected first, because rel.front() needs at least one character.
  if (name.empty()) return std::nullopt;
  std::string rel(name);
  for (char& c : rel) {
    if (c == '\\') c = '/';
  }
  // dir is prefixed as given, so it must already end in '/'; a name starting with '/' is used as
  // an absolute path.
  std::string full = rel.front() == '/' ? rel : dir + rel;
  if (detail::isRegularFile(full)) return full;

  const auto slash = full.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : full.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? full : full.substr(slash + 1);
  if (leaf.empty()) return std::nullopt;
  // The deleter closes the directory on every return path.
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), &::closedir);
  if (!d) return std::nullopt;
  // Of several names that differ only in case, the first in byte order, so that every
  // look-up finds the same file whatever order the directory lists them in.
  std::optional<std::string> found;
  while (const dirent* e = ::readdir(d.get())) {
    // Among names that match ignoring case, the smallest in byte order wins: with "Pump.dly" and
    // "PUMP.DLY" present, "PUMP.DLY" is kept because 'U' sorts before 'u'. The regular-file test
    // runs only for a name that would win.
    if (equalsIgnoreCase(e->d_name, leaf) && (!found || e->d_name < *found)) {
      if (detail::isRegularFile(folder + e->d_name)) found = e->d_name;
    }
  }
  if (found) return folder + *found;
  return std::nullopt;
}

CalculationFiles findCalculationFiles(const std::string& dir) {
  std::vector<std::string> layouts;
  if (std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), &::closedir); d) {
    while (const dirent* entry = ::readdir(d.get())) {
      const std::string name = entry->d_name;
      // A listed name counts only if findAuthorFile resolves it to a regular file.
      if (endsWithIgnoreCase(name, ".DLY") && findAuthorFile(dir, name)) layouts.push_back(name);
    }
  }
  // The desktop's file system lists names in case-insensitive order; a Linux directory
  // lists them in no useful order, so the search sorts them the same way.
  std::sort(layouts.begin(), layouts.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = upperAscii(a);
    const std::string ub = upperAscii(b);
    // "a.dly" and "A.DLY" are equal in upper case, so byte order breaks the tie and "A.DLY" comes
    // first; "b.DLY" sorts after both.
    return ua != ub ? ua < ub : a < b;
  });
  CalculationFiles files;
  for (const std::string& name : layouts) {
    // rfind always finds the dot of ".DLY". solverName is set before the test, so when no solver
    // is found it keeps the last name tried.
    files.solverName = name.substr(0, name.rfind('.')) + ".EXE";
    if (std::optional<std::string> exe = findAuthorFile(dir, files.solverName)) {
      files.layoutName = name;
      // The guessed name is replaced by the name on disk: for "pump.DLY" beside "PUMP.exe" this
      // gives "PUMP.exe".
      files.solverName = exe->substr(exe->rfind('/') + 1);
      break;
    }
  }
  return files;
}

}  // namespace orv
