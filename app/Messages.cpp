/*
 * Builds the message texts that need numbers or names spliced in: the errors that stop a page from
 * being built out of a faulty layout file, and the status lines for saving and loading input sets.
 * Every layout error starts with the same "Layout file line N (KEYWORD)" prefix made by
 * linePrefix. Quoted parts go through quoted. Each function only joins strings; nothing is
 * checked, trimmed or escaped, so numbers and names show up exactly as passed in.
 */
#include "app/Messages.h"

namespace orv::msg {

namespace {

std::string linePrefix(int lineNo, std::string_view keyword) {
  std::string s = "Layout file line " + std::to_string(lineNo);
  if (!keyword.empty()) {
    s += " (";
    s += keyword;
    s += ")";
  }
  return s;
}

// Adds double quotes around the text without escaping, so a quote mark inside the text is shown as
// it is.
std::string quoted(std::string_view text) {
  std::string s = "\"";
  s += text;
  s += "\"";
  return s;
}

}  // namespace

std::string layoutNotWholeNumber(int lineNo, std::string_view keyword, int fieldNo,
                                 std::string_view fieldName, std::string_view text) {
  return linePrefix(lineNo, keyword) + ", field " + std::to_string(fieldNo) + " (" +
         std::string(fieldName) + "): " + quoted(text) + " is not a whole number.";
}

std::string layoutEndsEarly(int lineNo, std::string_view keyword, int needed, int found) {
  // needed and found are printed as given; nothing here compares them.
  return linePrefix(lineNo, keyword) + ": the item needs " + std::to_string(needed) +
         " more lines, but the file ends after " + std::to_string(found) + ".";
}

std::string layoutBlockNotClosed(int lineNo, std::string_view keyword) {
  return linePrefix(lineNo, keyword) +
         ": the file ends before the line \"<>\" that closes the block.";
}

// The keyword is always RADIO here, so callers pass only the line and the count.
std::string layoutRadioCount(int lineNo, int count) {
  return linePrefix(lineNo, "RADIO") + ": a radio group has 0 to 20 buttons, not " +
         std::to_string(count) + ".";
}

std::string layoutNegativeCount(int lineNo, std::string_view keyword, int count) {
  return linePrefix(lineNo, keyword) + ": the item count must not be negative, not " +
         std::to_string(count) + ".";
}

// pictureError is appended unchanged, so its own punctuation ends the sentence.
std::string layoutPicture(int lineNo, std::string_view keyword, std::string_view pictureError) {
  return linePrefix(lineNo, keyword) + ": " + std::string(pictureError);
}

std::string layoutBadFormat(int lineNo, std::string_view keyword, int fieldNo,
                            std::string_view text) {
  return linePrefix(lineNo, keyword) + ", field " + std::to_string(fieldNo) +
         " (display format): " + quoted(text) + " is not a display format.";
}

std::string layoutMemoUnreadable(int lineNo, std::string_view fileName) {
  return linePrefix(lineNo, "MEMO") + ": the text file " + std::string(fileName) +
         " cannot be read.";
}

std::string layoutEmpty(std::string_view path) {
  return "The layout file " + std::string(path) + " is empty.";
}

std::string layoutUnreadable(std::string_view path) {
  return "The layout file " + std::string(path) + " cannot be read.";
}

}  // namespace orv::msg

namespace orv::msg {

std::string setSaved(std::string_view entry, std::string_view typed, bool replaced) {
  std::string s = "Saved the inputs as " + quoted(entry) + ".";
  // The shortening sentence appears only when the typed name differs from the stored entry: typed
  // "v1.5 final" with entry "v1" adds it, and replaced adds the last sentence after it.
  if (typed != entry)
    s += " The name " + quoted(typed) + " was shortened to " + quoted(entry) + ".";
  if (replaced) s += " It replaces the set saved earlier under this name.";
  return s;
}

std::string setNameUnusable(std::string_view typed) {
  return "Nothing saved: the name " + quoted(typed) +
         " cannot be used (it holds a control character or is longer than 255 characters).";
}

std::string setNotSavedIllegalInput(std::string_view name, std::string_view text) {
  // Reuses illegalInput, so after the prefix the wording matches the message shown when solving.
  return "Nothing saved: " + illegalInput(name, text);
}

std::string setNotWritten(std::string_view entry, bool diskFull) {
  // A full disk takes precedence, and that message leaves out the set's name.
  if (diskFull) return "Nothing saved: the disk of the server is full.";
  return "Nothing saved: the set " + quoted(entry) + " could not be written.";
}

std::string setLoaded(std::string_view entry) { return "Loaded " + quoted(entry) + "."; }

}  // namespace orv::msg
