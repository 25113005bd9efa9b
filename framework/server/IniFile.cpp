/*
 * Holds an INI file as sections_, a list of Sections, each with its Lines in file order. A
 * header-less first section holds the text before any header. parse builds this structure and
 * keeps each line's raw text. Readers go through findSection and findLine, which return the first
 * match ignoring case. Writers change or insert entries with raw cleared, so text() rebuilds those
 * from key and value through encodeValue and writes every other line from raw. load reads the
 * whole file before parsing; save writes text() with the old file's permission bits.
 */
#include "framework/server/IniFile.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/AsciiText.h"
#include "platform/FileBytes.h"

namespace orv {

namespace {

// Only space and tab count as blanks; other whitespace stays part of names and values.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Removes one pair only when both ends hold the same quote character. A lone quote or mismatched
// quotes, such as 'a", stay.
std::string unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return std::string(v);
}

// Accepts an optional sign and then "$" or "0x" for hexadecimal, e.g. "-$1F" gives -31. A plain
// "0x" fails, because the prefix needs a digit after it.
std::optional<int> parseInteger(std::string_view s) {
  s = trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  long long value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = (c | 0x20) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Stopping at INT_MAX + 1 keeps the long long from overflowing and still lets "-2147483648"
    // through.
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // After negation, +2147483648 is rejected here while -2147483648 passes.
  if (value > INT_MAX || value < INT_MIN) return std::nullopt;
  return static_cast<int>(value);
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

void checkSectionName(std::string_view section) {
  const std::string_view t = trim(section);
  if (t.empty() || hasLineBreak(section) || section.find(']') != std::string_view::npos) {
    throw std::runtime_error("Invalid INI section name \"" + std::string(section) + "\"");
  }
}

// A key starting with "[" or ";" would be read back by parse as a header or a non-entry, and an
// "=" would split it at the wrong place.
void checkKey(std::string_view key) {
  const std::string_view t = trim(key);
  if (t.empty() || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
      t.front() == '[' || t.front() == ';') {
    throw std::runtime_error("Invalid INI key \"" + std::string(key) + "\"");
  }
}

// The text to write after "=" so that reading gives back exactly `value`.
std::string encodeValue(std::string_view value) {
  // " a" is written as "\" a\"", which trim and unquote read back as " a". "\"x\"" is written as
  // "\"\"x\"\"", and reading strips only the outer pair.
  const bool blankEnds = !value.empty() && (isBlank(value.front()) || isBlank(value.back()));
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  if (blankEnds || quoted) return "\"" + std::string(value) + "\"";
  return std::string(value);
}

[[noreturn]] void throwErrno(const char* what, const std::string& path, int err) {
  throw std::runtime_error(std::string(what) + " \"" + path + "\": " + std::strerror(err));
}

}  // namespace

IniFile IniFile::load(const std::string& path) {
  // Only a missing file (ENOENT) gives an empty IniFile; any other open error throws.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return IniFile();
    throwErrno("Cannot read", path, errno);
  }
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // An interrupted read is retried. On a real error the descriptor is closed before throwing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throwErrno("Cannot read", path, err);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse(text);
}

IniFile IniFile::parse(std::string_view text) {
  IniFile ini;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Always present after parse, so back() below has a section to receive the lines before the
  // first header.
  ini.sections_.push_back(Section{});  // lines before the first header
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size()) {
      // CR LF is consumed as one break so it does not yield an empty line. At the end of text the
      // loop simply stops, so "a\r\nb\n" gives the two lines "a" and "b".
      pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    }

    const std::string_view t = trim(raw);
    // A header needs a "]". Text after it is ignored for the name but kept in rawHeader, so "[
    // Main ] x" gets the name "Main".
    if (!t.empty() && t.front() == '[') {
      const std::size_t close = t.find(']');
      if (close != std::string_view::npos) {
        Section s;
        s.name = std::string(trim(t.substr(1, close - 1)));
        s.hasHeader = true;
        s.rawHeader = std::string(raw);
        ini.sections_.push_back(std::move(s));
        continue;
      }
    }
    Line line;
    line.raw = std::string(raw);
    const std::size_t eq = t.find('=');
    // Comments, "[" lines without "]", lines without "=" and lines with an empty key stay
    // non-entries, which text() writes back from raw unchanged.
    if (!t.empty() && t.front() != ';' && t.front() != '[' && eq != std::string_view::npos) {
      const std::string_view key = trim(t.substr(0, eq));
      if (!key.empty()) {
        line.isEntry = true;
        line.key = std::string(key);
        line.value = unquote(trim(t.substr(eq + 1)));
      }
    }
    ini.sections_.back().lines.push_back(std::move(line));
  }
  return ini;
}

// The header-less first section is never returned, because hasHeader is false for it.
const IniFile::Section* IniFile::findSection(std::string_view name) const {
  const std::string_view wanted = trim(name);
  for (const Section& s : sections_) {
    if (s.hasHeader && equalsIgnoreCase(s.name, wanted)) return &s;
  }
  return nullptr;
}

IniFile::Section* IniFile::findSection(std::string_view name) {
  return const_cast<Section*>(static_cast<const IniFile*>(this)->findSection(name));
}

const IniFile::Line* IniFile::findLine(const Section& section, std::string_view key) {
  const std::string_view wanted = trim(key);
  for (const Line& l : section.lines) {
    if (l.isEntry && equalsIgnoreCase(l.key, wanted)) return &l;
  }
  return nullptr;
}

bool IniFile::sectionExists(std::string_view section) const {
  return findSection(section) != nullptr;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
  return value(section, key).has_value();
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
  const Section* s = findSection(section);
  if (s == nullptr) return std::nullopt;
  const Line* l = findLine(*s, key);
  if (l == nullptr) return std::nullopt;
  return l->value;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& defaultValue) const {
  return value(section, key).value_or(defaultValue);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const auto v = value(section, key);
  if (!v) return defaultValue;
  return parseInteger(*v).value_or(defaultValue);
}

// Integers are tried first, so "2" is true and "0x0" is false. Only after that are the words
// "true" and "false" checked.
bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
  const auto v = value(section, key);
  if (!v) return defaultValue;
  if (const auto n = parseInteger(*v)) return *n != 0;
  if (equalsIgnoreCase(trim(*v), "true")) return true;
  if (equalsIgnoreCase(trim(*v), "false")) return false;
  return defaultValue;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  std::vector<std::string> result;
  const Section* s = findSection(section);
  if (s == nullptr) return result;
  for (const Line& l : s->lines) {
    if (!l.isEntry) continue;
    bool seen = false;
    // Duplicates are detected ignoring case, and the first spelling in file order is kept.
    for (const std::string& k : result) seen = seen || equalsIgnoreCase(k, l.key);
    if (!seen) result.push_back(l.key);
  }
  return result;
}

std::vector<std::string> IniFile::sectionNames() const {
  std::vector<std::string> result;
  for (const Section& s : sections_) {
    if (!s.hasHeader) continue;
    bool seen = false;
    for (const std::string& n : result) seen = seen || equalsIgnoreCase(n, s.name);
    if (!seen) result.push_back(s.name);
  }
  return result;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  checkSectionName(section);
  checkKey(key);
  if (hasLineBreak(value)) {
    throw std::runtime_error("INI value of \"" + std::string(key) +
                                "\" cannot hold a line break");
  }
  Section* s = findSection(section);
  if (s == nullptr) {
    // Keep a blank line between the earlier content and the new section.
    Section& last = sections_.empty() ? sections_.emplace_back() : sections_.back();
    if (last.hasHeader || !last.lines.empty()) {
      // An empty Line has no key and empty raw, so text() writes it as a blank line. It is added
      // only when the earlier content does not already end in one.
      const bool endsBlank = !last.lines.empty() && !last.lines.back().isEntry &&
                             trim(last.lines.back().raw).empty();
      if (!endsBlank) last.lines.push_back(Line{});
    }
    Section created;
    created.name = std::string(trim(section));
    created.hasHeader = true;
    s = &sections_.emplace_back(std::move(created));
  }
  for (Line& l : s->lines) {
    // Only the first match is updated. Clearing raw makes text() re-encode the entry, keeping the
    // key spelling already in the file.
    if (l.isEntry && equalsIgnoreCase(l.key, trim(key))) {
      l.value = std::string(value);
      l.raw.clear();
      return;
    }
  }
  Line line;
  line.isEntry = true;
  line.key = std::string(trim(key));
  line.value = std::string(value);
  // After the section's last entry, before trailing blank lines and comments.
  auto at = s->lines.end();
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    if (it->isEntry) at = it + 1;
  }
  // at is still end either when the last entry is the final line, where the loop below stops at
  // once, or when there are no entries. In that case the new entry goes after any comments but
  // before the trailing blank lines.
  if (at == s->lines.end()) {
    // No entries yet: insert before the trailing blank lines.
    at = s->lines.end();
    while (at != s->lines.begin() && !(at - 1)->isEntry && trim((at - 1)->raw).empty()) --at;
  }
  s->lines.insert(at, std::move(line));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseKey(std::string_view section, std::string_view key) {
  Section* s = findSection(section);
  if (s == nullptr) return;
  // Removes every matching entry; comments and other non-entry lines stay.
  std::erase_if(s->lines, [&](const Line& l) { return l.isEntry && equalsIgnoreCase(l.key, trim(key)); });
}

void IniFile::eraseSection(std::string_view section) {
  const std::string_view wanted = trim(section);
  // The header-less first section never matches, so its lines survive.
  std::erase_if(sections_,
                [&](const Section& s) { return s.hasHeader && equalsIgnoreCase(s.name, wanted); });
}

std::string IniFile::text() const {
  std::string out;
  for (const Section& s : sections_) {
    if (s.hasHeader) {
      // A parsed header is written as read, spacing and trailing text included; a new section
      // becomes "[name]".
      out += s.rawHeader.empty() ? "[" + s.name + "]" : s.rawHeader;
      out += "\r\n";
    }
    for (const Line& l : s.lines) {
      // An entry that still has raw was read and never changed, so it is written exactly as read.
      out += (l.isEntry && l.raw.empty()) ? l.key + "=" + encodeValue(l.value) : l.raw;
      out += "\r\n";
    }
  }
  return out;
}

void IniFile::save(const std::string& path) const {
  // The new file takes the old one's permissions, or the usual ones for a new file.
  struct stat st {};
  // Keeps the permission bits of the existing file. If stat fails, for example because the file
  // does not exist yet, 0644 is used. A non-zero result is reported through strerror as an errno
  // value.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  if (const int err = writeFileAtomically(path, text(), mode); err != 0)
    throwErrno("Cannot write", path, err);
}

}  // namespace orv
