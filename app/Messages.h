#pragma once
// Texts of the calculator page: the captions of its built-in controls, the status and
// header texts visitors read, and the errors that end the building of a page from a
// faulty layout file. Tests compare the literal strings.
#include <string>
#include <string_view>

namespace orv::msg {

// Built-in controls of the calculator page.
inline constexpr std::string_view kSaveCaption = "Save";
inline constexpr std::string_view kLoadCaption = "Load";
inline constexpr std::string_view kHelpCaption = "Help";
inline constexpr std::string_view kSolveCaption = "Solve";
inline constexpr std::string_view kContinueCaption = "Continue";
inline constexpr std::string_view kHeader1Caption = "header 1";
inline constexpr std::string_view kHeader2Caption = "header 2";
inline constexpr std::string_view kHeader3Caption = "header 3";
inline constexpr std::string_view kHeader4Caption = "header 4";
inline constexpr std::string_view kNoSelectionText = "-- No Selection --";
inline constexpr std::string_view kStatusFontFamily = "Sans-Serif, Helvetica, Arial";

// Log line at start: temporary set files of saves a killed server never finished.
inline constexpr std::string_view kLeftoverSetFilesRemoved =
    "Removed the temporary set files of saves that never completed: ";

// Status text when the server's directory holds no layout file with its solver program;
// the directory follows.
inline constexpr std::string_view kDlyNotFound =
    "The .DLY and/or .EXE files were not found in directory ";
// The same fault as the health check reports it (without the server's directory).
inline constexpr std::string_view kHealthNoCalculation =
    "the layout file (.DLY) with its solver program (.EXE) was not found";

// First header line: prefix + port in decimal + suffix.
inline constexpr std::string_view kHeaderPortPrefix = "ORV Web Server Port ";
inline constexpr std::string_view kHeaderVersionSuffix = " Version 1.06";

// ---- Errors that abort building a page from its layout file -------------------------
// Line numbers count from 1, as a text editor shows them; fields count from 1 after the
// keyword.

// "Layout file line 12 (INPUT), field 9 (left): \"12 \" is not a whole number."
std::string layoutNotWholeNumber(int lineNo, std::string_view keyword, int fieldNo,
                                 std::string_view fieldName, std::string_view text);
// "Layout file line 7 (DROPDOWN): the item needs 3 more lines, but the file ends after 1."
std::string layoutEndsEarly(int lineNo, std::string_view keyword, int needed, int found);
// "Layout file line 30 (CHECKBOX): the file ends before the line \"<>\" that closes the block."
std::string layoutBlockNotClosed(int lineNo, std::string_view keyword);
// "Layout file line 40 (RADIO): a radio group has 0 to 20 buttons, not 21."
std::string layoutRadioCount(int lineNo, int count);
// "Layout file line 9 (DROPDOWN): the item count must not be negative, not -1."
std::string layoutNegativeCount(int lineNo, std::string_view keyword, int count);
// "Layout file line 14 (IMG): " + the picture's own error text.
std::string layoutPicture(int lineNo, std::string_view keyword, std::string_view pictureError);
// "Layout file line 11 (INPUT), field 8 (display format): \"X3\" is not a display format."
std::string layoutBadFormat(int lineNo, std::string_view keyword, int fieldNo,
                            std::string_view text);
// "Layout file line 20 (MEMO): the text file notes.txt cannot be read."
std::string layoutMemoUnreadable(int lineNo, std::string_view fileName);
// "The layout file /srv/orv/pump.DLY is empty."
std::string layoutEmpty(std::string_view path);
// "The layout file /srv/orv/pump.DLY cannot be read."
std::string layoutUnreadable(std::string_view path);

// ---- Solve cycle --------------------------------------------------------------------
// Two blanks where the page has always had them.

inline constexpr std::string_view kCalculating = "Calculating...";
inline constexpr std::string_view kCalculatingPleaseWait = "Calculating...  Please wait.";
inline constexpr std::string_view kProgramDidNotRun =
    "Error: The program did not run.  Restart and try again.";
inline constexpr std::string_view kOutputFileNotFound =
    "Error: An output file from the ORV distributable program was not found.";
// Our own text: the solver was ended because the server stops.
inline constexpr std::string_view kServerStopping =
    "Error: The server is stopping; the calculation was not finished.";
// Our own texts of the solver's turns: the visitor cancelled the solve (waiting or
// running), or it found no turn (too many solves waiting, or none came in time).
inline constexpr std::string_view kCancelled = "Cancelled.";
inline constexpr std::string_view kSolverQueueFull =
    "Error: The server is busy: too many calculations are waiting. Please try again later.";
// Our own text: the solver's result or error line is longer than the page takes
// (kMaxFirstLineBytes).
inline constexpr std::string_view kSolverLineTooLong =
    "Error: The program's answer is longer than 1 MiB and was not read.";
inline constexpr std::string_view kSolverWaitTooLong =
    "Error: The server is busy: the calculation waited too long for its turn. Please try again "
    "later.";

// "Illegal input for " + name + " = " + the text as typed.
inline std::string illegalInput(std::string_view name, std::string_view text) {
  return "Illegal input for " + std::string(name) + " = " + std::string(text);
}
// A text input holding what would end its string in the solver input file.
inline std::string mustNotEndItsText(std::string_view name) {
  return "The value entered for " + std::string(name) +
         " must not contain an apostrophe (') or a line break";
}
// "The value entered for " + name + " must be greater than " + the printed bound.
inline std::string mustBeGreaterThan(std::string_view name, std::string_view bound) {
  return "The value entered for " + std::string(name) + " must be greater than " +
         std::string(bound);
}
// The alt text of a plot without a caption: "Plot " + its number from 1.
inline std::string plotAltText(int number) { return "Plot " + std::to_string(number); }
// What a screen reader adds to a numeric input's name: "From " + the printed lower
// bound + " to " + the printed upper bound.
inline std::string inputBounds(std::string_view lower, std::string_view upper) {
  return "From " + std::string(lower) + " to " + std::string(upper);
}
// "The value entered for " + name + " must be less than " + the printed bound.
inline std::string mustBeLessThan(std::string_view name, std::string_view bound) {
  return "The value entered for " + std::string(name) + " must be less than " + std::string(bound);
}
// "Error: " + the first line of the solver's error file.
inline std::string solverError(std::string_view firstLine) {
  return "Error: " + std::string(firstLine);
}
// "Error: The program did not finish within 300 seconds." with the limit in force.
inline std::string programDidNotFinish(std::string_view seconds) {
  return "Error: The program did not finish within " + std::string(seconds) + " seconds.";
}
// A file of the cycle that the file system refused to read.
inline std::string cycleFileNotRead(std::string_view path) {
  return "The file " + std::string(path) + " cannot be read.";
}

// ---- Inputs given by name (links, the machine interface, batch runs) ----------------

inline constexpr std::string_view kLinkCaption = "Link";
// What screen readers call the page's own fields.
inline constexpr std::string_view kLinkEditName = "Link to the current inputs";
inline constexpr std::string_view kSaveEditName = "Name of the input set to save";
inline constexpr std::string_view kLoadFilesBoxName = "Input set to load";
inline constexpr std::string_view kReportCaption = "Report";

// A name that is no input of the calculation.
inline std::string unknownInput(std::string_view name) {
  return "Unknown input " + std::string(name);
}

// ---- A session that is gone (our own texts) ------------------------------------------
// The visitor's next submit starts a new session and brings what the page showed.
inline constexpr std::string_view kSessionExpiredRestored =
    "Your session had expired; your inputs were restored.";
inline constexpr std::string_view kSessionLostRestored =
    "Your session had ended (the server may have been restarted); your inputs were restored.";
inline constexpr std::string_view kSessionExpiredNew =
    "Your session had expired; a new one was started.";
// Shown by the page itself shortly before its session ends, when inputs were changed.
inline constexpr std::string_view kSessionEndsSoon =
    "Your session ends soon for lack of activity. Your inputs stay on this page; Solve "
    "brings them into a new session.";
inline constexpr std::string_view kSessionLostNew =
    "Your session had ended (the server may have been restarted); a new one was started.";

// ---- Saved input sets ---------------------------------------------------------------

// The text the name field shows when the first click on Save opens it.
inline constexpr std::string_view kSaveEditPrompt = "FileName";

// A set whose first line names another layout file (no period at the end).
inline std::string setForOtherLayout(std::string_view setPath, std::string_view layoutPath) {
  return "File " + std::string(setPath) + " was written for file " + std::string(layoutPath) +
         " and cannot be read";
}
// A set line that does not belong to the page's items.
inline std::string errorReadingInput(std::string_view name) {
  return "Error reading input " + std::string(name) + ".  The loading has been terminated.";
}
inline std::string errorReadingDropdown(std::string_view name) {
  return "Error reading Dropdown " + std::string(name) + ". The loading has been terminated.";
}
inline std::string errorReadingRadioGroup(int n) {
  return "Error reading RadioGroup " + std::to_string(n) + ". The loading has been terminated.";
}
inline std::string errorReadingCheckBox(int n) {
  return "Error reading CheckBox " + std::to_string(n) + ". The loading has been terminated.";
}
// What a save or a load did, for the status box (our own texts: every action of the
// page says what happened). Names are the set's name as the list shows it.
inline constexpr std::string_view kSetNameEmpty =
    "Nothing saved: the name is empty. Type a name for the set and press Save again.";
inline constexpr std::string_view kSetFolderNotMade =
    "Nothing saved: the folder of the input sets cannot be made.";
inline constexpr std::string_view kSetFolderMissing =
    "Nothing loaded: the folder of the input sets is missing.";
inline constexpr std::string_view kNoSetsYet = "No input sets have been saved yet.";
inline constexpr std::string_view kNoSetSelected =
    "Nothing loaded: choose a set in the list, then press Load again.";
// "Saved the inputs as \"v1\"." and, when they apply, " The name \"v1.5 final\" was
// shortened to \"v1\"." (only the file-name part without its extension is kept) and
// " It replaces the set saved earlier under this name."
std::string setSaved(std::string_view entry, std::string_view typed, bool replaced);
// "Nothing saved: the name \"...\" cannot be used (it holds a control character or is
// longer than 255 characters)."
std::string setNameUnusable(std::string_view typed);
// "Nothing saved: Illegal input for Q = abc"
std::string setNotSavedIllegalInput(std::string_view name, std::string_view text);
// "Nothing saved: the disk of the server is full." or "Nothing saved: the set \"v1\"
// could not be written."
std::string setNotWritten(std::string_view entry, bool diskFull);
// "Loaded \"v1\"."
std::string setLoaded(std::string_view entry);

// A listed set that can no longer be opened (removed or unreadable since the listing).
inline std::string setUnreadable(std::string_view setPath) {
  return "File " + std::string(setPath) + " cannot be read";
}

}  // namespace orv::msg
