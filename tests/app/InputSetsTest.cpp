// Saved input sets for real: pages built in temporary server directories save their
// inputs into DATA/ and load them back; the file format byte for byte, the set names,
// the list of sets, every message of the loading, the beeps, and the sound behaviour
// (a set written under a temporary name, an index outside a list).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/InputSets.h"
#include "app/WDiagramU.h"
#include "app/mylib/myLib.h"
#include "platform/Beep.h"
#include "platform/TextEscaping.h"
#include "tests/app/SolveTestSupport.h"

namespace orv {
namespace {

using test::buildIn;
using test::checkBoxItem;
using test::dropDownItem;
using test::exists;
using test::filesIn;
using test::inputItem;
using test::Items;
using test::outputItem;
using test::radioItem;
using test::readFile;
using test::ServerDir;
using test::writeCalculation;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Colour that a load gives the outputs. Each test first paints an output in another colour, so
// this value shows whether the load turned the outputs grey.
constexpr TIWColor kGrey = 0x808080;

// A page with two inputs, a drop-down, a radio group, two check boxes and an output.
class InputSetsTest : public ::testing::Test {
 public:  // the table of cases below reaches the page through the fixture
  // Every test starts from a fresh calculation and a page built for it. Which input, combo box,
  // radio group or check box each accessor below reaches depends on the order of items added here.
  void SetUp() override {
    Items items;
    // T1 starts at "25" and Fluid$ at "Water". Mat$ has three entries and starts at index 0, so
    // index 3 is the first one out of range. The radio group has two options.
    items.add(inputItem("T1", "25"))
        .add(inputItem("Fluid$", "Water"))
        .add(dropDownItem("Mat$", 0, {"Steel//k=45", "Copper//k=398", "Iron"}))
        .add(radioItem({"A", "B"}, {{"X=1"}, {"X=2"}}))
        .add(checkBoxItem("C1", {"c=1"}))
        .add(checkBoxItem("C2", {"d=1"}))
        .add(outputItem("Q"));
    // The returned folder ends with a separator, since dly_ and data_ are built by plain
    // concatenation.
    mainDir_ = writeCalculation(dir_, items.lines());
    page_ = buildIn(mainDir_);
    dly_ = mainDir_ + "CALC.DLY";
    data_ = mainDir_ + "DATA/";
  }

  // T1 and Fluid$ sit at positions 0 and 1 of InputList, and the drop-down at position 2 (as a
  // combo box). So the order of items in SetUp decides these indexes.
  TIWEdit& t1() { return *page_->InputList[0].aIWInput; }
  TIWEdit& fluid() { return *page_->InputList[1].aIWInput; }
  TIWComboBox& mat() { return *page_->InputList[2].aIWComboBox; }
  TIWRadioGroup& radio() { return *page_->RadioGroupList[0].aIWRadio; }
  TIWCheckBox& c1() { return *page_->CheckBoxList[0]; }
  TIWCheckBox& c2() { return *page_->CheckBoxList[1]; }

  // Both clicks of Save with that name.
  void save(const std::string& name) {
    // The first click only opens the name field; the second click writes. Skipping the first click
    // when the field is already open lets a helper run after a failed save that left the field
    // open.
    if (!page_->SaveEdit->Visible()) page_->SaveButtonClick(*page_->SaveButton);
    page_->SaveEdit->setText(name);
    page_->SaveButtonClick(*page_->SaveButton);
  }
  // Both clicks of Load with that entry chosen.
  void load(const std::string& entry) {
    // As with save, the first click only lists the sets. The ASSERT returns from this helper
    // alone, so a missing entry fails the test without a second click.
    if (!page_->LoadFilesBox->Visible()) page_->LoadButtonClick(*page_->LoadButton);
    const int index = page_->LoadFilesBox->Items().indexOf(entry);
    // indexOf gives -1 when the entry is not listed; loading then would test the no-selection path
    // instead.
    ASSERT_GE(index, 0) << entry;
    page_->LoadFilesBox->setItemIndex(index);
    page_->LoadButtonClick(*page_->LoadButton);
  }
  // What the status box shows, as the visitor reads it.
  std::string statusText() const {
    // The status box holds HTML-escaped text. Unescaping compares what the visitor reads. A hidden
    // box reads as empty, so a stale message never matches.
    return page_->Status->Visible() ? unescapeHtmlText(page_->Status->Text()) : std::string();
  }
  // A set written by hand: line 1 is this page's layout file.
  void writeSet(const std::string& name, const std::string& bytes) const {
    // The set goes straight into DATA/, bypassing Save, so tests can feed lines that Save would
    // never write.
    dir_.writeBytes("DATA/" + name, bytes);
  }
  std::string set(std::initializer_list<std::string> lines) const {
    std::string bytes = dly_ + "\r\n";
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
  }

  ServerDir dir_;
  std::string mainDir_;
  std::string dly_;
  std::string data_;
  std::unique_ptr<TORVServerForm> page_;
};

TEST_F(InputSetsTest, SaveWritesTheSetByteForByteAndLoadBringsItBack) {
  // The text is saved as typed, "1,500", not as a converted number.
  t1().setText("1,500");
  // Fluid$ holds UTF-8 é (bytes C3 A9). The file gets the single byte E9, and loading turns it
  // back into C3 A9.
  fluid().setText("Hot \xC3\xA9 water");
  mat().setItemIndex(2);
  radio().setItemIndex(1);
  c1().setChecked(true);

  // The field opens prefilled with "FileName", and DATA/ does not exist yet.
  page_->SaveButtonClick(*page_->SaveButton);
  EXPECT_TRUE(page_->SaveEdit->Visible());
  EXPECT_EQ(page_->SaveEdit->Text(), "FileName");
  EXPECT_FALSE(exists(data_));  // the first click writes nothing
  page_->SaveEdit->setText("mine");
  page_->SaveButtonClick(*page_->SaveButton);

  EXPECT_FALSE(page_->SaveEdit->Visible());
  // Format: the layout path, then one line per input with its name and value, Fluid$ quoted in
  // apostrophes. Then "//Dropdown " with a trailing space, the name and the index. Then the radio
  // group's number and index, and each check box's number with TRUE or FALSE. "//end" closes the
  // set.
  const std::string expected = dly_ +
                               "\r\n"
                               "T1\t1,500\r\n"
                               "Fluid$\t'Hot \xE9 water'\r\n"
                               "//Dropdown \tMat$\t2\r\n"
                               "//RadioGroup\t1\t1\r\n"
                               "//CheckBox\t1\tTRUE\r\n"
                               "//CheckBox\t2\tFALSE\r\n"
                               "//end\r\n";
  EXPECT_EQ(readFile(data_ + "mine.OWS"), expected);
  // The save leaves exactly one file behind, under the final name.
  EXPECT_THAT(filesIn(data_), ElementsAre("mine.OWS"));  // no temporary file left

  // Another state, then the set again.
  t1().setText("7");
  fluid().setText("x");
  mat().setItemIndex(0);
  radio().setItemIndex(0);
  c1().setChecked(false);
  c2().setChecked(true);
  // A non-grey output shows whether loading greyed it.
  page_->OutputList[0].aIWOutput->WebFont().setColor(0x0000FF);
  // A successful load must not beep.
  const auto beeps = beepCount();

  load("mine");

  EXPECT_EQ(beepCount(), beeps);
  EXPECT_FALSE(page_->LoadFilesBox->Visible());
  EXPECT_EQ(statusText(), "Loaded \"mine\".");
  EXPECT_EQ(t1().Text(), "1,500");
  EXPECT_EQ(fluid().Text(), "Hot \xC3\xA9 water");
  EXPECT_EQ(mat().ItemIndex(), 2);
  EXPECT_EQ(radio().ItemIndex(), 1);
  EXPECT_TRUE(c1().Checked());
  EXPECT_FALSE(c2().Checked());
  // The loaded inputs invalidate the old result, so the output goes grey.
  EXPECT_EQ(page_->OutputList[0].aIWOutput->WebFont().Color(), kGrey);

  // Saved again, the same bytes.
  save("again");
  // Saving the loaded state reproduces the same bytes, so a save and load round trip loses
  // nothing, not even the é.
  EXPECT_EQ(readFile(data_ + "again.OWS"), expected);
}

TEST_F(InputSetsTest, NameTakesOnlyItsFileNamePartWithTheSetExtension) {
  struct Case {
    const char* typed;
    const char* file;
  };
  const Case cases[] = {
      {"..\\x.txt", "x.OWS"},
      {"../x.txt", "x.OWS"},
      {"a.b", "a.OWS"},
      {"plain", "plain.OWS"},
      {"C:\\data\\set.old.txt", "set.old.OWS"},
      {"sub/dir\\deep/y", "y.OWS"},
      {"caf\xC3\xA9", "caf\xC3\xA9.OWS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case starts with no DATA/, so the one file listed is the one this case wrote.
    std::filesystem::remove_all(data_);
    save(c.typed);
    EXPECT_THAT(filesIn(data_), ElementsAre(c.file));
    EXPECT_FALSE(page_->SaveEdit->Visible());
    // Names like "..\\x.txt" must not put anything beside the layout.
    EXPECT_THAT(filesIn(mainDir_), ElementsAre("CALC.DLY", "CALC.EXE"));  // nothing outside
  }
}

TEST_F(InputSetsTest, NameWithoutFileNamePartBeepsAndKeepsTheFieldOpen) {
  // "" and "a\tb" leave nothing usable, and so do the names with nothing after their last
  // separator. Each beeps once and writes nothing.
  for (const char* typed : {"", "dir/", "..\\", "a\tb"}) {
    SCOPED_TRACE(typed);
    // Beeps are counted the same way before and after, so the difference is the beeps of this
    // save.
    const auto beeps = beepCount(25);
    save(typed);
    EXPECT_EQ(beepCount(25), beeps + 1);
    EXPECT_TRUE(page_->SaveEdit->Visible());
    EXPECT_THAT(filesIn(data_), IsEmpty());
  }
}

TEST_F(InputSetsTest, DataFolderThatCannotBeMadeBeeps) {
  // A plain file named DATA blocks creating the folder. The save beeps and leaves that file's
  // bytes unchanged.
  dir_.writeBytes("DATA", "a file where the folder belongs");
  const auto beeps = beepCount(25);
  save("x");
  EXPECT_EQ(beepCount(25), beeps + 1);
  EXPECT_TRUE(page_->SaveEdit->Visible());
  EXPECT_EQ(readFile(mainDir_ + "DATA"), "a file where the folder belongs");
}

TEST_F(InputSetsTest, RejectedNumberEndsTheSaveAndLeavesTheEarlierSetAlone) {
  save("keep");
  const std::string earlier = readFile(data_ + "keep.OWS");
  ASSERT_FALSE(earlier.empty());

  // "12 apples" is not a number, so the save stops at T1.
  t1().setText("12 apples");
  const auto beeps = beepCount(25);
  save("keep");

  EXPECT_EQ(beepCount(25), beeps + 1);
  // Focus goes to the rejected input so the visitor can correct it.
  EXPECT_EQ(page_->ActiveControl(), &t1());
  EXPECT_TRUE(page_->SaveEdit->Visible());
  EXPECT_EQ(readFile(data_ + "keep.OWS"), earlier);
  // The new save began a file but removed it on failure, and the old keep.OWS is untouched.
  EXPECT_THAT(filesIn(data_), ElementsAre("keep.OWS"));  // the unfinished file is gone
}

TEST_F(InputSetsTest, ApostropheInAStringIsSavedAndLoadedWithABeep) {
  fluid().setText("It's");
  save("q");
  // The saved line shows the string between apostrophes, with its own apostrophe written raw
  // inside.
  EXPECT_THAT(readFile(data_ + "q.OWS"), ::testing::HasSubstr("\r\nFluid$\t'It's'\r\n"));
  fluid().setText("other");
  const auto beeps = beepCount(25);
  load("q");
  // On load, the raw inner apostrophe cannot be told apart from the quoting ones, and the beep
  // reports this.
  EXPECT_EQ(fluid().Text(), "Its");  // three apostrophes removed
  EXPECT_EQ(beepCount(25), beeps + 1);
}

TEST_F(InputSetsTest, TabOrLineBreakTypedIntoAFieldStaysInItsField) {
  // Tab becomes one space, CRLF two spaces and LF one space. So "a\tb\r\n//end\nc" is saved as "a
  // b  //end c", and the text cannot end the set early.
  fluid().setText("a\tb\r\n//end\nc");
  save("t");
  EXPECT_THAT(readFile(data_ + "t.OWS"), ::testing::HasSubstr("\r\nFluid$\t'a b  //end c'\r\n"));
  fluid().setText("other");
  load("t");
  EXPECT_EQ(fluid().Text(), "a b  //end c");
  EXPECT_EQ(statusText(), "Loaded \"t\".");
}

TEST_F(InputSetsTest, OnlyFalseUnchecksABox) {
  struct Case {
    const char* field;
    bool checked;
  };
  // Only "FALSE" in any letter case unchecks. "0", the empty field and " FALSE" with a leading
  // space all check the box.
  const Case cases[] = {{"FALSE", false}, {"false", false}, {"False", false}, {"TRUE", true},
                        {"yes", true},    {"0", true},      {"", true},       {" FALSE", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The box starts in the opposite state, so each case proves the load set it.
    c1().setChecked(!c.checked);
    writeSet("b.OWS",
             set({"T1\t25", "Fluid$\t'Water'", "//Dropdown \tMat$\t0", "//RadioGroup\t1\t0",
                  std::string("//CheckBox\t1\t") + c.field, "//CheckBox\t2\tFALSE", "//end"}));
    load("b");
    EXPECT_EQ(c1().Checked(), c.checked);
    EXPECT_EQ(statusText(), "Loaded \"b\".");
  }
}

TEST_F(InputSetsTest, LinesThatDoNotMatchThePageEndTheLoadingWithTheirMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string status;
    const char* t1;  // T1's text afterwards
    bool greyed;     // the outputs turned grey
  };
  // Loading stops at the first line that does not fit. In OtherInputName nothing was taken, so the
  // outputs keep their colour. In the other cases at least T1 was loaded first, and the outputs
  // turned grey.
  const std::vector<Case> cases = {
      {"OtherInputName",
       {"Temp\t1", "Fluid$\t'Oil'"},
       "Error reading input T1.  The loading has been terminated.",
       "25",
       false},
      {"MissingInputLine",
       {"T1\t1"},
       "Error reading input Fluid$.  The loading has been terminated.",
       "1",
       true},
      {"DropdownLine",
       {"T1\t1", "Fluid$\t'Oil'", "//Combo\tMat$\t1"},
       "Error reading Dropdown Mat$. The loading has been terminated.",
       "1",
       true},
      {"RadioLine",
       {"T1\t2", "Fluid$\t'Oil'", "//Dropdown \tMat$\t1", "//Radio\t1\t1"},
       "Error reading RadioGroup 1. The loading has been terminated.",
       "2",
       true},
      {"SecondCheckBox",
       {"T1\t3", "Fluid$\t'Oil'", "//Dropdown \tMat$\t1", "//RadioGroup\t1\t1",
        "//CheckBox\t1\tTRUE", "//end"},
       "Error reading CheckBox 2. The loading has been terminated.",
       "3",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t1().setText("25");
    // The output is repainted before every case, since an earlier case may have greyed it.
    page_->OutputList[0].aIWOutput->WebFont().setColor(0x0000FF);
    std::string bytes = dly_ + "\r\n";
    for (const std::string& line : c.lines) bytes += line + "\r\n";
    writeSet("m.OWS", bytes);
    load("m");
    EXPECT_EQ(page_->Status->Text(), c.status);
    EXPECT_TRUE(page_->Status->Visible());
    EXPECT_EQ(t1().Text(), c.t1);  // values before the mismatch stay
    EXPECT_EQ(page_->OutputList[0].aIWOutput->WebFont().Color(), c.greyed ? kGrey : 0x0000FF);
  }
}

TEST_F(InputSetsTest, SetOfAnotherLayoutChangesNothing) {
  writeSet("old.OWS", "C:\\calc\\pump.DLY\r\nT1\t99\r\n//end\r\n");
  page_->OutputList[0].aIWOutput->WebFont().setColor(0x0000FF);
  load("old");
  EXPECT_EQ(page_->Status->Text(), "File " + data_ +
                                       "old.OWS was written for file "
                                       "C:\\calc\\pump.DLY and cannot be read");
  EXPECT_TRUE(page_->Status->Visible());
  EXPECT_EQ(t1().Text(), "25");
  EXPECT_EQ(page_->OutputList[0].aIWOutput->WebFont().Color(), 0x0000FF);

  // The comparison is exact: another letter case is another layout.
  std::string upper = dly_;
  // The last eight characters of dly_ are "CALC.DLY". Writing "calc.DLY" there makes a path that
  // differs only in letter case, and it must still be refused.
  upper.replace(upper.size() - 8, 8, "calc.DLY");
  writeSet("case.OWS", upper + "\r\nT1\t99\r\n");
  load("case");
  EXPECT_EQ(t1().Text(), "25");
}

// Servers of one calculation in folders of their own, each linking the layout and the
// solver and sharing one DATA folder: a set saved through one loads through the other.
// Line 1 names the layout file itself, not the link a server found it through.
TEST_F(InputSetsTest, SetSavedThroughOneLinkedFolderLoadsThroughAnother) {
  std::vector<std::unique_ptr<TORVServerForm>> pages;
  // Each server folder gets links to the layout, the solver and the one shared DATA folder.
  for (const std::string sub : {"one/", "two/"}) {
    const std::string folder = mainDir_ + sub;
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(dly_, folder + "CALC.DLY");
    std::filesystem::create_symlink(mainDir_ + "CALC.EXE", folder + "CALC.EXE");
    // The folder already exists on the second pass; create_directory then returns false instead of
    // throwing.
    std::filesystem::create_directory(data_);
    std::filesystem::create_directory_symlink(data_, folder + "DATA");
    pages.push_back(buildIn(folder));
  }
  pages[0]->InputList[0].aIWInput->setText("31");
  pages[0]->SaveButtonClick(*pages[0]->SaveButton);
  pages[0]->SaveEdit->setText("shared");
  pages[0]->SaveButtonClick(*pages[0]->SaveButton);
  const std::string saved = readFile(data_ + "shared.OWS");
  EXPECT_EQ(saved.substr(0, saved.find('\r')), std::filesystem::canonical(dly_).string());

  TORVServerForm& other = *pages[1];
  other.LoadButtonClick(*other.LoadButton);
  other.LoadFilesBox->setItemIndex(other.LoadFilesBox->Items().indexOf("shared"));
  other.LoadButtonClick(*other.LoadButton);
  EXPECT_EQ(unescapeHtmlText(other.Status->Text()), "Loaded \"shared\".");
  EXPECT_TRUE(other.Status->Visible());
  EXPECT_EQ(other.InputList[0].aIWInput->Text(), "31");
}

TEST_F(InputSetsTest, IndexesOutsideTheirListsLeaveNoInvalidChoice) {
  struct Case {
    const char* dropdown;
    const char* radio;
    int wantDropdown;
    int wantRadio;
  };
  // Mat$ has three entries and the radio group two. An index outside the drop-down's list leaves
  // it at -1 (no choice); one outside the radio group's list selects option 0. Index 3 and index 2
  // are each the first one past the end.
  const Case cases[] = {{"1", "1", 1, 1},
                        {"3", "2", -1, 0},
                        {"-1", "-1", -1, 0},
                        {"99", "20", -1, 0},
                        {"0", "0", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropdown);
    mat().setItemIndex(1);
    radio().setItemIndex(1);
    writeSet("i.OWS",
             set({"T1\t25", "Fluid$\t'Water'", std::string("//Dropdown \tMat$\t") + c.dropdown,
                  std::string("//RadioGroup\t1\t") + c.radio, "//CheckBox\t1\tFALSE",
                  "//CheckBox\t2\tFALSE", "//end"}));
    load("i");
    EXPECT_EQ(mat().ItemIndex(), c.wantDropdown);
    EXPECT_EQ(radio().ItemIndex(), c.wantRadio);
  }
}

TEST_F(InputSetsTest, NumberFieldThatIsNotAWholeNumberEndsTheHandlerWithTheConversionError) {
  // "second" is not a whole number. The conversion error escapes the handler after T1 is already
  // set to 5.
  writeSet("n.OWS", set({"T1\t5", "Fluid$\t'Water'", "//Dropdown \tMat$\tsecond"}));
  page_->OutputList[0].aIWOutput->WebFont().setColor(0x0000FF);
  if (!page_->LoadFilesBox->Visible()) page_->LoadButtonClick(*page_->LoadButton);
  page_->LoadFilesBox->setItemIndex(page_->LoadFilesBox->Items().indexOf("n"));
  EXPECT_THROW(page_->LoadButtonClick(*page_->LoadButton), ConvertError);
  EXPECT_EQ(t1().Text(), "5");
  // The outputs turned grey when T1 was read, before the failing line.
  EXPECT_EQ(page_->OutputList[0].aIWOutput->WebFont().Color(), kGrey);
}

TEST_F(InputSetsTest, DropdownNameIsNotComparedAndItsKeywordIsTrimmed) {
  // The keyword is matched after trimming and in any letter case. The drop-down name and the radio
  // group's number 7 are not checked against the page.
  writeSet("d.OWS", set({"T1\t25", "Fluid$\t'Water'", " //dropdown  \tSomething else\t2",
                         "//radiogroup\t7\t1", "//checkbox\t1\tTRUE", "//CheckBox\t2\tTRUE"}));
  load("d");
  EXPECT_EQ(statusText(), "Loaded \"d\".");
  EXPECT_EQ(mat().ItemIndex(), 2);
  EXPECT_EQ(radio().ItemIndex(), 1);
  // The second check box is read from the line after the first. There is no "//end" line, and the
  // load still succeeds.
  EXPECT_TRUE(c2().Checked());  // "//end" is never read
}

TEST_F(InputSetsTest, ListShowsOnlyUpperCaseSetNames) {
  // Only an exact upper-case ".OWS" suffix is listed. "old.ows", "notes.txt" and the folder
  // "folder.OWS" are left out, and "old" appears once.
  writeSet("old.ows", set({}));
  writeSet("old.OWS", set({}));
  writeSet("B.OWS", set({}));
  writeSet("a.OWS", set({}));
  // Not "two": the name before an earlier ".OWS" would open another set when loaded.
  writeSet("two.OWS.ows", set({}));
  writeSet("notes.txt", "x");
  std::filesystem::create_directories(data_ + "folder.OWS");
  page_->LoadButtonClick(*page_->LoadButton);
  EXPECT_TRUE(page_->LoadFilesBox->Visible());
  // The order puts "a" before "B", which plain byte order would not.
  EXPECT_THAT(page_->LoadFilesBox->Items().lines(), ElementsAre("a", "B", "old"));
  // No entry is chosen after listing, so a second click without a choice takes the no-selection
  // path.
  EXPECT_EQ(page_->LoadFilesBox->ItemIndex(), -1);
}

TEST_F(InputSetsTest, FirstLoadClickWithoutSetsBeepsAndShowsTheEmptyList) {
  // The folder exists but is empty: the listing succeeds, and only the empty list beeps.
  std::filesystem::create_directories(data_);
  const auto beeps = beepCount(25);
  page_->LoadButtonClick(*page_->LoadButton);
  EXPECT_TRUE(page_->LoadFilesBox->Visible());
  EXPECT_TRUE(page_->LoadFilesBox->Items().empty());
  EXPECT_EQ(beepCount(25), beeps + 1);
}

TEST_F(InputSetsTest, MissingDataFolderBeepsAndKeepsTheListsEntries) {
  writeSet("s.OWS", set({}));
  page_->LoadButtonClick(*page_->LoadButton);  // lists "s"
  // Clicking Save hides the list but keeps its entries.
  page_->SaveButtonClick(*page_->SaveButton);  // closes the list
  ASSERT_FALSE(page_->LoadFilesBox->Visible());
  // With the folder gone, the next listing fails.
  std::filesystem::remove_all(data_);

  const auto beeps = beepCount(25);
  page_->LoadButtonClick(*page_->LoadButton);
  EXPECT_TRUE(page_->LoadFilesBox->Visible());
  // The old entry stays on screen even though its file no longer exists.
  EXPECT_THAT(page_->LoadFilesBox->Items().lines(), ElementsAre("s"));
  // Listing failed (one beep); the list is not empty, so no second beep.
  EXPECT_EQ(beepCount(25), beeps + 1);

  // The second click with an entry chosen beeps too and leaves the list open.
  page_->LoadFilesBox->setItemIndex(0);
  // Loading needs the folder, so the chosen entry cannot be read either.
  page_->LoadButtonClick(*page_->LoadButton);
  EXPECT_EQ(beepCount(25), beeps + 2);
  EXPECT_TRUE(page_->LoadFilesBox->Visible());
  EXPECT_EQ(statusText(), "Nothing loaded: the folder of the input sets is missing.");
}

TEST_F(InputSetsTest, LoadWithNothingSelectedChangesNothingAndSaysSo) {
  writeSet("s.OWS", set({"T1\t99"}));
  page_->LoadButtonClick(*page_->LoadButton);
  // The list opens with nothing chosen, as ListShowsOnlyUpperCaseSetNames shows.
  ASSERT_EQ(page_->LoadFilesBox->ItemIndex(), -1);
  const auto beeps = beepCount();
  page_->LoadButtonClick(*page_->LoadButton);
  EXPECT_TRUE(page_->LoadFilesBox->Visible());
  EXPECT_EQ(statusText(), "Nothing loaded: choose a set in the list, then press Load again.");
  EXPECT_EQ(t1().Text(), "25");
  // A missing choice is a hint, not an error, so there is no beep.
  EXPECT_EQ(beepCount(), beeps);
}

TEST_F(InputSetsTest, SetRemovedSinceTheListingIsReported) {
  writeSet("gone.OWS", set({}));
  page_->LoadButtonClick(*page_->LoadButton);
  page_->LoadFilesBox->setItemIndex(0);
  // The file goes away after listing, so the entry is still shown and chosen.
  std::filesystem::remove(data_ + "gone.OWS");
  const auto beeps = beepCount(25);
  page_->LoadButtonClick(*page_->LoadButton);
  // The message gives the full path of the missing file.
  EXPECT_EQ(page_->Status->Text(), "File " + data_ + "gone.OWS cannot be read");
  EXPECT_EQ(beepCount(25), beeps + 1);
  EXPECT_EQ(t1().Text(), "25");
}

TEST_F(InputSetsTest, EachButtonClosesTheOthersCompanion) {
  // Only one of the two companions, the name field or the list, is open at a time. The name field
  // comes back with "FileName" again.
  page_->SaveButtonClick(*page_->SaveButton);
  EXPECT_TRUE(page_->SaveEdit->Visible());
  page_->LoadButtonClick(*page_->LoadButton);
  EXPECT_FALSE(page_->SaveEdit->Visible());
  EXPECT_TRUE(page_->LoadFilesBox->Visible());
  page_->SaveButtonClick(*page_->SaveButton);
  EXPECT_FALSE(page_->LoadFilesBox->Visible());
  EXPECT_TRUE(page_->SaveEdit->Visible());
  EXPECT_EQ(page_->SaveEdit->Text(), "FileName");
}

// A small file system of its own at DATA/, filled up: a save finds the disk full. Needs
// the right to mount (the tests run as root); without it, unmounted() says why.
class FullDisk {
 public:
  // If the mount fails, mounted_ stays false and why_ holds the reason. The destructor then
  // unmounts nothing.
  explicit FullDisk(const std::string& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    // A 64 KiB tmpfs over DATA/. Nosuid and nodev keep it a plain data folder.
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
      why_ = std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    // Filled to the last byte: every write after this one fails with ENOSPC.
    std::ofstream fill(folder_ + "filler", std::ios::binary);
    const std::string block(4096, 'x');
    // 64 blocks of 4096 bytes is 256 KiB, four times the size of the file system, so writing fails
    // before the loop ends. A failed write or flush marks the stream bad, and the loop condition
    // then stops.
    for (int i = 0; i < 64 && fill.write(block.data(), block.size()); ++i) fill.flush();
  }
  ~FullDisk() {
    // A detached unmount succeeds even if a file in the folder is still open.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  const std::string& unmounted() const { return why_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

// Every way a save or a load can end, and what the status box then says (the beeps of
// the design stay where they were). Each case starts from the same page; "before" puts
// the folder of sets into its state, "act" clicks.
TEST_F(InputSetsTest, EverySaveAndLoadSaysWhatHappened) {
  // before prepares DATA/ or the page, act clicks, and the rest is checked afterwards: the status
  // text, how many beeps act added, and the files left in DATA/.
  struct Case {
    const char* name;
    std::function<void(InputSetsTest&)> before;
    std::function<void(InputSetsTest&)> act;
    std::string status;
    int beeps;
    std::vector<std::string> setsAfter;
  };
  const auto none = [](InputSetsTest&) {};
  // Both "no sets yet" cases end in "No input sets have been saved yet." but beep a different
  // number of times. A missing folder beeps for the failed listing and again for the empty list;
  // an empty folder beeps only for the empty list.
  const Case cases[] = {
      {"saved",
       none,
       [](InputSetsTest& t) { t.save("mine"); },
       "Saved the inputs as \"mine\".",
       0,
       {"mine.OWS"}},
      {"shortened to its file-name part",
       none,
       [](InputSetsTest& t) { t.save("v1.5 final"); },
       "Saved the inputs as \"v1\". The name \"v1.5 final\" was shortened to \"v1\".",
       0,
       {"v1.OWS"}},
      {"folders dropped",
       none,
       [](InputSetsTest& t) { t.save("a/b\\c"); },
       "Saved the inputs as \"c\". The name \"a/b\\c\" was shortened to \"c\".",
       0,
       {"c.OWS"}},
      {"replaced a set of the same name",
       [](InputSetsTest& t) { t.writeSet("mine.OWS", t.set({"T1\t1"})); },
       [](InputSetsTest& t) { t.save("mine"); },
       "Saved the inputs as \"mine\". It replaces the set saved earlier under this name.",
       0,
       {"mine.OWS"}},
      {"empty name",
       none,
       [](InputSetsTest& t) { t.save(""); },
       "Nothing saved: the name is empty. Type a name for the set and press Save again.",
       1,
       {}},
      {"name of folders only",
       none,
       [](InputSetsTest& t) { t.save("dir/"); },
       "Nothing saved: the name is empty. Type a name for the set and press Save again.",
       1,
       {}},
      {"name with a control character",
       none,
       [](InputSetsTest& t) { t.save("a\tb"); },
       "Nothing saved: the name \"a\tb\" cannot be used (it holds a control character or is "
       "longer than 255 characters).",
       1,
       {}},
      {"illegal input",
       none,
       [](InputSetsTest& t) {
         t.t1().setText("12 apples");
         t.save("mine");
       },
       "Nothing saved: Illegal input for T1 = 12 apples",
       1,
       {}},
      {"folder of sets cannot be made",
       [](InputSetsTest& t) { t.dir_.writeBytes("DATA", "a file where the folder belongs"); },
       [](InputSetsTest& t) { t.save("mine"); },
       "Nothing saved: the folder of the input sets cannot be made.",
       1,
       {}},
      {"loaded",
       [](InputSetsTest& t) { t.save("mine"); },
       [](InputSetsTest& t) { t.load("mine"); },
       "Loaded \"mine\".",
       0,
       {"mine.OWS"}},
      {"markup in a name stays text",
       [](InputSetsTest& t) { t.save("<b>x"); },
       [](InputSetsTest& t) { t.load("<b>x"); },
       "Loaded \"<b>x\".",
       0,
       {"<b>x.OWS"}},
      {"none selected",
       [](InputSetsTest& t) { t.save("mine"); },
       [](InputSetsTest& t) {
         t.page_->LoadButtonClick(*t.page_->LoadButton);
         t.page_->LoadButtonClick(*t.page_->LoadButton);
       },
       "Nothing loaded: choose a set in the list, then press Load again.",
       0,
       {"mine.OWS"}},
      {"no sets yet",
       none,
       [](InputSetsTest& t) { t.page_->LoadButtonClick(*t.page_->LoadButton); },
       "No input sets have been saved yet.",
       2,
       {}},
      {"no sets in the folder",
       [](InputSetsTest& t) { std::filesystem::create_directories(t.data_); },
       [](InputSetsTest& t) { t.page_->LoadButtonClick(*t.page_->LoadButton); },
       "No input sets have been saved yet.",
       1,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without DATA/ and with a new page, so no list, name field or status carries
    // over from the previous case.
    std::filesystem::remove_all(mainDir_ + "DATA");
    page_ = buildIn(mainDir_);
    c.before(*this);
    // before may beep itself (a save in before beeps on failure), so counting starts after it.
    const auto beeps = beepCount(25);
    c.act(*this);
    EXPECT_EQ(statusText(), c.status);
    EXPECT_EQ(beepCount(25), beeps + c.beeps);
    EXPECT_EQ(filesIn(data_), c.setsAfter);
    // The message goes into the page escaped: the name a visitor typed is never markup.
    EXPECT_EQ(page_->Status->Text().find('<'), std::string::npos) << page_->Status->Text();
  }

  // The disk is full: nothing is saved, nothing is left behind, and the visitor is told.
  std::filesystem::remove_all(mainDir_ + "DATA");
  // Built before mounting, so the page starts the same way as in the cases above.
  page_ = buildIn(mainDir_);
  const FullDisk full(data_);
  // The cases above have already run and been checked. Only the full-disk part is skipped when
  // tmpfs cannot be mounted.
  if (!full.unmounted().empty()) GTEST_SKIP() << full.unmounted();
  const auto beeps = beepCount(25);
  save("mine");
  EXPECT_EQ(statusText(), "Nothing saved: the disk of the server is full.");
  EXPECT_EQ(beepCount(25), beeps + 1);
  EXPECT_TRUE(page_->SaveEdit->Visible());  // the name stays for another try
  // Only the filler is left: the save removed its unfinished file.
  EXPECT_THAT(filesIn(data_), ElementsAre("filler"));
}

TEST(InputSetNamesTest, FileNameRule) {
  struct Case {
    const char* typed;
    const char* file;  // nullptr: refused
  };
  // Only the last extension is replaced: "x.tar.gz" becomes "x.tar.OWS". ".hidden" keeps just
  // ".OWS", since all of it counts as extension. A name made only of folders, or holding a control
  // character, is refused.
  const Case cases[] = {
      {"..\\x.txt", "x.OWS"}, {"../x.txt", "x.OWS"},     {"a.b", "a.OWS"},
      {"a", "a.OWS"},         {"x.tar.gz", "x.tar.OWS"}, {".hidden", ".OWS"},
      {"a.", "a.OWS"},        {"a.OWS", "a.OWS"},        {"", nullptr},
      {"d/", nullptr},        {"d\\", nullptr},          {"a\x01", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::optional<std::string> file = detail::inputSetFileName(c.typed);
    if (c.file == nullptr) {
      EXPECT_FALSE(file.has_value());
    } else {
      EXPECT_EQ(file.value_or("<none>"), c.file);
    }
  }
  // 251 characters plus ".OWS" is 255, the longest accepted file name. 252 characters would give
  // 256, and the name is refused.
  EXPECT_EQ(detail::inputSetFileName(std::string(251, 'a')).value_or(""),
            std::string(251, 'a') + ".OWS");
  EXPECT_FALSE(detail::inputSetFileName(std::string(252, 'a')).has_value());
}

TEST(InputSetNamesTest, ListingEntryRule) {
  struct Case {
    const char* file;
    const char* entry;  // nullptr: not listed
  };
  // The entry is the file name without its final ".OWS" in upper case. "a.OWS.OWS" lists as
  // "a.OWS", and ".OWS" lists as the empty name. "OWS" alone has no such suffix and is not listed.
  const Case cases[] = {{"old.OWS", "old"},     {"old.ows", nullptr},
                        {"old.Ows", nullptr},   {"a.OWS.ows", nullptr},
                        {"a.OWS.OWS", "a.OWS"}, {"x.OWSa", nullptr},
                        {".OWS", ""},           {"OWS", nullptr},
                        {"a b.OWS", "a b"},     {"a.OWS.b.OWS", "a.OWS.b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::optional<std::string> entry = detail::inputSetEntry(c.file);
    if (c.entry == nullptr) {
      EXPECT_FALSE(entry.has_value());
    } else {
      EXPECT_EQ(entry.value_or("<none>"), c.entry);
    }
  }
}

}  // namespace
}  // namespace orv
