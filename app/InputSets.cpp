// Saved input sets: visitors keep the state of the page's inputs under a name in
// DATADir (shared by every session) and bring it back later. A set is a Windows-1252
// text file with CR LF line ends and TAB-separated fields:
//
//   line 1             the layout file's full path (symbolic links resolved)
//   one per INPUT      VarName TAB text   (string items: 'text')
//   one per DROPDOWN   "//Dropdown " TAB VarName TAB ItemIndex
//   one per RADIO      "//RadioGroup" TAB n TAB ItemIndex   (n from 1)
//   one per CHECKBOX   "//CheckBox" TAB n TAB TRUE|FALSE    (n from 1)
//   last               "//end"
//
// A set is written under a temporary name and renamed into place once complete, so no
// reader, crash or rejected input ever leaves a half-written set under a visitor's name.
#include "app/InputSets.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/AnsiTextFile.h"
#include "app/LayoutText.h"
#include "app/Messages.h"
#include "app/WDiagramU.h"
#include "app/mylib/myLib.h"
#include "framework/render/MarkupText.h"
#include "platform/AsciiText.h"
#include "platform/CodePage.h"
#include "platform/LeftoverFiles.h"
#include "platform/RateLimitedLog.h"

namespace orv {

namespace {

constexpr std::string_view kSetExtension = ".OWS";
constexpr std::size_t kMaxSetNameLength = kShortStringMax;

}  // namespace

namespace detail {

std::string_view inputSetNamePart(std::string_view typed) {
  const std::size_t separator = typed.find_last_of("/\\");
  return separator == std::string_view::npos ? typed : typed.substr(separator + 1);
}

std::optional<std::string> inputSetFileName(std::string_view typed) {
  std::string name(inputSetNamePart(typed));
  if (name.empty()) return std::nullopt;
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7F'; })) {
    return std::nullopt;
  }
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  name += kSetExtension;
  if (utf8Length(name) > kMaxSetNameLength) return std::nullopt;
  return name;
}

std::optional<std::string> inputSetEntry(std::string_view fileName) {
  // Only names ending in ".OWS" exactly, and the entry is everything before that final
  // ".OWS": cutting at an earlier ".OWS" would list "a.OWS.ows" as "a", and loading
  // "a" would then open another set.
  if (!fileName.ends_with(kSetExtension)) return std::nullopt;
  return std::string(fileName.substr(0, fileName.size() - kSetExtension.size()));
}

}  // namespace detail

namespace {

// Prefix of the temporary name a set is written under: hidden, and never a name the
// list of sets shows.
constexpr std::string_view kTemporaryPrefix = ".orv-set-";

bool isDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ensureDirectory(const std::string& path) {
  if (isDirectory(path)) return true;
  if (path.empty()) return false;
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && isDirectory(path));
}


// A typed text as one field of a set line: a TAB inside it would start another field.
std::string asField(std::string text) {
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

// The layout file as a set names it in line 1: its full path with symbolic links
// resolved. Several servers may serve one calculation from folders of their own that
// link its layout file and share one DATA folder; the resolved path is the same for all
// of them, so a set saved through one loads through every other. A layout that is no
// link (the usual case) keeps its path as it is.
std::string layoutFileOfSets(const std::string& dlyFile) {
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(dlyFile.c_str(), nullptr), &::free);
  return resolved ? std::string(resolved.get()) : dlyFile;
}

// Removes the temporary file of a save that did not complete.
class TemporaryFileRemover {
 public:
  explicit TemporaryFileRemover(std::string path) : path_(std::move(path)) {}
  TemporaryFileRemover(const TemporaryFileRemover&) = delete;
  TemporaryFileRemover& operator=(const TemporaryFileRemover&) = delete;
  ~TemporaryFileRemover() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // The file now lives under its final name.
  void release() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

std::size_t removeLeftoverSetFiles(const std::string& dataDir) {
  return removeStaleFiles(dataDir, kTemporaryPrefix, std::chrono::minutes(1));
}

void TORVServerForm::SaveButtonClick(TIWCustomControl& /*Sender*/) {
  LoadFilesBox->Hide();
  if (!SaveEdit->Visible()) {
    SaveEdit->setText(std::string(msg::kSaveEditPrompt));
    SaveEdit->Show();
    return;
  }

  // Every way out says what happened in the status box; the beeps stay where they
  // always were, for whoever sits at the server.
  if (!ensureDirectory(DATADir)) {
    LogRuntimeFailure("input set folder", "Input sets: the folder " + DATADir +
                                              " cannot be made: " + std::strerror(errno));
    ShowStatus(std::string(msg::kSetFolderNotMade));
    Beep();
    return;
  }
  const std::string typed = SaveEdit->Text();
  const std::optional<std::string> name = detail::inputSetFileName(typed);
  if (!name) {
    ShowStatus(detail::inputSetNamePart(typed).empty() ? std::string(msg::kSetNameEmpty)
                                                       : msg::setNameUnusable(typed));
    Beep();  // the name field stays open for another name
    return;
  }
  const std::string path = DATADir + *name;
  const std::string entry = name->substr(0, name->size() - kSetExtension.size());

  std::optional<AnsiTextFile> file = AnsiTextFile::createTemporary(DATADir, kTemporaryPrefix);
  if (!file) {
    const int error = errno;
    LogRuntimeFailure("input set write", "Input sets: no file can be made in " + DATADir + ": " +
                                             std::strerror(error));
    ShowStatus(msg::setNotWritten(entry, error == ENOSPC || error == EDQUOT));
    Beep();
    return;
  }
  TemporaryFileRemover remover(file->path());

  file->writeLine(layoutFileOfSets(DLYFile));
  for (const InputRec& rec : InputList) {
    if (rec.aIWInput == nullptr) continue;
    const std::string text = asField(rec.aIWInput->Text());
    if (isStringInput(*rec.item)) {
      file->writeLine(rec->VarName + "\t'" + text + "'");
      continue;
    }
    bool ok = false;
    Str2Num(text, ok);
    if (!ok) {
      // The save ends here; a set saved earlier under this name stays as it was.
      if (rec.aIWInput->CanReceiveFocus()) rec.aIWInput->SetFocus();
      ShowRefusal(msg::setNotSavedIllegalInput(rec->VarName, rec.aIWInput->Text()));
      Beep();
      return;
    }
    file->writeLine(rec->VarName + "\t" + text);
  }
  for (const InputRec& rec : InputList) {
    if (rec.aIWComboBox == nullptr) continue;
    file->writeLine("//Dropdown \t" + rec->VarName + "\t" +
                    std::to_string(rec.aIWComboBox->ItemIndex()));
  }
  int n = 0;
  for (const RadioGroupRec& group : RadioGroupList) {
    file->writeLine("//RadioGroup\t" + std::to_string(++n) + "\t" +
                    std::to_string(group.aIWRadio->ItemIndex()));
  }
  n = 0;
  for (const TIWCheckBox* box : CheckBoxList) {
    file->writeLine("//CheckBox\t" + std::to_string(++n) + "\t" +
                    (box->Checked() ? "TRUE" : "FALSE"));
  }
  file->writeLine("//end");

  // A later save under the same name replaces this one whole (the later one wins), and
  // the visitor is told that it did: sets are shared by every visitor.
  const bool replaces = isRegularFile(path);
  int error = 0;
  if (!file->close(true)) {
    error = file->error();
  } else if (::rename(file->path().c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    LogRuntimeFailure("input set write",
                      "Input sets: " + path + " cannot be written: " + std::strerror(error));
    ShowStatus(msg::setNotWritten(entry, error == ENOSPC || error == EDQUOT));
    Beep();
    return;
  }
  remover.release();
  SaveEdit->Hide();
  ShowStatus(msg::setSaved(entry, typed, replaces));
}

void TORVServerForm::LoadButtonClick(TIWCustomControl& /*Sender*/) {
  SaveEdit->Hide();
  if (!LoadFilesBox->Visible()) {
    FillLoadFilesBox();
    LoadFilesBox->Show();
    if (LoadFilesBox->Items().empty()) {
      ShowStatus(std::string(msg::kNoSetsYet));
      Beep();
    }
    return;
  }

  const int index = LoadFilesBox->ItemIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= LoadFilesBox->Items().size()) {
    ShowStatus(std::string(LoadFilesBox->Items().empty() ? msg::kNoSetsYet : msg::kNoSetSelected));
    return;
  }
  const std::string entry = LoadFilesBox->Items()[static_cast<std::size_t>(index)];
  const std::string path = DATADir + entry + std::string(".OWS");
  if (!isDirectory(DATADir)) {
    ShowStatus(std::string(msg::kSetFolderMissing));
    Beep();
    return;
  }
  LoadFilesBox->Hide();

  const std::optional<std::string> text = readAnsiTextFile(path);
  if (!text) {
    // Removed or made unreadable since the list was filled.
    ShowStatus(msg::setUnreadable(path));
    Beep();
    return;
  }
  const std::vector<std::string> lines = splitLines(*text);
  std::size_t next = 0;
  // Past the last line every read gives an empty line, which no item line matches.
  auto readLine = [&]() { return next < lines.size() ? lines[next++] : std::string(); };

  const std::string writtenFor = readLine();
  if (writtenFor != DLYFile && writtenFor != layoutFileOfSets(DLYFile)) {
    ShowStatus(msg::setForOtherLayout(path, writtenFor));
    return;
  }

  // Once a value has been applied the shown results no longer belong to the inputs,
  // also when the loading ends early.
  bool applied = false;
  auto stop = [&](const std::string& message) {
    ShowStatus(message);
    if (applied) GrayOut();
  };
  try {
    for (const InputRec& rec : InputList) {
      if (rec.aIWInput == nullptr) continue;
      std::string line = readLine();
      if (NextToken(line) != rec->VarName) return stop(msg::errorReadingInput(rec->VarName));
      std::string value = NextToken(line);
      if (isStringInput(*rec.item)) RemoveQuotes(value);
      rec.aIWInput->setText(value);
      applied = true;
    }
    for (const InputRec& rec : InputList) {
      if (rec.aIWComboBox == nullptr) continue;
      std::string line = readLine();
      if (upperAscii(trimmedCopy(NextToken(line))) != "//DROPDOWN") {
        return stop(msg::errorReadingDropdown(rec->VarName));
      }
      NextToken(line);  // the name, not compared
      const std::int32_t item = myStrtoInt(NextToken(line));
      // An entry the list does not have leaves it without a selection.
      const bool known =
          item >= 0 && static_cast<std::size_t>(item) < rec.aIWComboBox->Items().size();
      rec.aIWComboBox->setItemIndex(known ? item : -1);
      applied = true;
    }
    int n = 0;
    for (const RadioGroupRec& group : RadioGroupList) {
      ++n;
      std::string line = readLine();
      if (upperAscii(NextToken(line)) != "//RADIOGROUP")
        return stop(msg::errorReadingRadioGroup(n));
      (void)myStrtoInt(NextToken(line));  // the group is chosen by position
      const std::int32_t item = myStrtoInt(NextToken(line));
      // A button the group does not have gives its first button.
      const bool known = item >= 0 && item < group->NButtons &&
                         static_cast<std::size_t>(item) < group.aIWRadio->Items().size();
      group.aIWRadio->setItemIndex(known ? item : 0);
      applied = true;
    }
    n = 0;
    for (TIWCheckBox* box : CheckBoxList) {
      ++n;
      std::string line = readLine();
      if (upperAscii(NextToken(line)) != "//CHECKBOX") return stop(msg::errorReadingCheckBox(n));
      (void)myStrtoInt(NextToken(line));
      box->setChecked(upperAscii(NextToken(line)) != "FALSE");
      applied = true;
    }
  } catch (...) {
    // A number field that is not a whole number ends the loading with the conversion
    // error, which the framework reports.
    if (applied) GrayOut();
    throw;
  }
  GrayOut();
  ShowStatus(msg::setLoaded(entry));
}

void TORVServerForm::FillLoadFilesBox() {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(DATADir.empty() ? nullptr : ::opendir(DATADir.c_str()),
                                          &::closedir);
  if (!dir) {
    // No folder yet is the usual state of a calculation without sets; anything else is
    // a fault of the server's folders.
    const int error = DATADir.empty() ? ENOENT : errno;
    if (error != ENOENT) {
      LogRuntimeFailure("input set folder", "Input sets: the folder " + DATADir +
                                                " cannot be listed: " + std::strerror(error));
    }
    Beep();  // the list keeps what it showed before
    return;
  }
  std::vector<std::string> entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    std::optional<std::string> shown = detail::inputSetEntry(name);
    if (shown && isRegularFile(DATADir + name)) entries.push_back(std::move(*shown));
  }
  // A Windows directory lists names in case-insensitive order; a Linux one in no useful
  // order, so the list is sorted the same way.
  std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = upperAscii(a);
    const std::string ub = upperAscii(b);
    return ua != ub ? ua < ub : a < b;
  });
  LoadFilesBox->Items().assign(std::move(entries));
}

}  // namespace orv
