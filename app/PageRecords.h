#pragma once
// The records with which the calculator page remembers the items of its layout file:
// one InputRec per INPUT or DROPDOWN line, one OutputRec per OUTPUT line, one
// PlotInfoRec per PLOT line and one RadioGroupRec per RADIO line.
//
// A record is in two parts. What the layout line says (names, bounds, formats, fonts,
// item lines, solver-input blocks) is an immutable item that every page built from the
// same layout holds alike: one process-wide shared copy per distinct item (see
// shareItem), read through the record's "->". The record itself holds the links to the
// page's own controls: non-owning pointers, since the page owns every control it creates
// and keeps them alive as long as the records. Records are used only by the thread that
// holds the page's session.
//
// Short strings: VarName and Units hold at most 255 characters (kShortStringMax);
// longer text is cut, never inside a character.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/mylib/myLib.h"

namespace orv {

class TIWEdit;
class TIWRectangle;
class TIWComboBox;
class TIWImage;
class TIWRadioGroup;

// Buttons a radio group holds at most (the size of its doWhenChecked array).
inline constexpr int kMaxRadioButtons = 20;

// The first 255 characters of a text (short strings of the records).
std::string shortString(std::string_view text);

// A rectangle: Left, Top, Right, Bottom.
struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  bool operator==(const TRect&) const = default;
};

// What one INPUT or DROPDOWN line says. Fields marked for one kind hold no defined value
// for the other kind and are never read for it.
struct InputItem {
  std::int32_t VarNo = 0;  // not used
  std::string VarName;     // short string
  long double Value = 0;   // not used
  long double Lower = 0;   // INPUT: lower bound
  long double Upper = 0;   // INPUT: upper bound
  std::string Units;       // short string
  DecForm Format;          // INPUT: display format of the value
  TRect theRect;           // not used
  bool BoldOn = false;
  bool ItalicOn = false;
  bool UnderlineOn = false;
  bool ShowVarName = false;
  bool ShowUnits = false;
  std::int32_t SizeNo = 0;
  std::int32_t FontNo = 0;
  std::int32_t StyleNo = 0;
  std::int32_t W = 0;          // INPUT: width field; DROPDOWN: widest item text in pixels
  std::int32_t H = 0;          // INPUT: height field + 4; DROPDOWN: height field
  std::int32_t FontColor = 0;  // not used
  std::optional<std::vector<std::string>> DropDown;  // DROPDOWN: the raw item lines
  std::vector<std::string> Shown;  // DROPDOWN: what the list shows of each item line

  bool operator==(const InputItem&) const = default;
};

// One INPUT or DROPDOWN line of a page: its item and its controls.
struct InputRec {
  std::shared_ptr<const InputItem> item;  // never null once the page is built
  TIWEdit* aIWInput = nullptr;            // INPUT: the edit box
  TIWRectangle* VarNameLabel = nullptr;   // the name label, when shown
  TIWRectangle* UnitsLabel = nullptr;     // INPUT: the units label, when shown
  TIWComboBox* aIWComboBox = nullptr;     // DROPDOWN: the combo box

  const InputItem* operator->() const { return item.get(); }
};

// Whether an input item holds text rather than a number: its name ends in "$" or its
// display format is the string style. Such items are written in apostrophes and checked
// only for what would end them (inputTextProblem).
bool isStringInput(const InputItem& item);

// The check a numeric input's text must pass before it is written for the solver: the
// message the visitor reads when the text is not a number ("Illegal input for ...") or
// lies below or above the item's bounds (the bound printed in the item's own format), or
// none when it passes. A value equal to a bound passes. The solve cycle, links, the
// machine interface and batch runs all ask this one function.
std::optional<std::string> numericInputProblem(const InputItem& item, const std::string& text);

// The check every input's text must pass before it is written for the solver: a text
// input is written between apostrophes on a line of its own, so it may hold neither an
// apostrophe nor a line break (the solver's file has no escape for them: either would
// end the string, and what follows would be read as the solver's own statements); a
// numeric input must pass numericInputProblem. The solve cycle, links, the machine
// interface and batch runs all ask this one function.
std::optional<std::string> inputTextProblem(const InputItem& item, const std::string& text);

// What one OUTPUT line says.
struct OutputItem {
  std::int32_t VarNo = 0;  // not used
  std::string VarName;     // short string
  std::string Units;       // short string
  DecForm Format;          // display format of the result
  TRect theRect;           // not used
  bool BoldOn = false;
  bool ItalicOn = false;
  bool UnderlineOn = false;
  bool ShowVarName = false;
  bool ShowUnits = false;
  std::int32_t SizeNo = 0;
  std::int32_t FontNo = 0;
  std::int32_t StyleNo = 0;
  std::int32_t W = 0;          // pixel width of the text with its units (units shown only)
  std::int32_t H = 0;          // not used
  std::int32_t FontColor = 0;  // the line's text colour, given back when a result shows

  bool operator==(const OutputItem&) const = default;
};

// One OUTPUT line of a page: its item and its controls.
struct OutputRec {
  std::shared_ptr<const OutputItem> item;  // never null once the page is built
  TIWRectangle* aIWOutput = nullptr;       // the output field
  TIWRectangle* VarNameLabel = nullptr;    // the name label, when shown

  const OutputItem* operator->() const { return item.get(); }
};

// One PLOT line.
struct PlotInfoRec {
  std::string FN;                 // IMGDir + the picture's file name
  std::int32_t PlotWindowNo = 0;  // the solver's plot window number
  std::int32_t Width = 0;         // pixel size of the picture when the page was built
  std::int32_t Height = 0;
  TIWImage* theImage = nullptr;
};

// The name of a plot in answers and reports: its picture's file name without folder and
// extension ("PUMPPLOT1").
std::string plotName(const PlotInfoRec& plot);

// What one RADIO line says: its buttons' captions and blocks of solver-input lines.
struct RadioGroupItem {
  std::int32_t NButtons = 0;  // 0 to kMaxRadioButtons
  // Entry i - 1 holds the lines of button i's block; entries from NButtons on are empty.
  std::array<std::vector<std::string>, kMaxRadioButtons> doWhenChecked;
  std::vector<std::string> Captions;  // the buttons' captions

  bool operator==(const RadioGroupItem&) const = default;

  // The block of the button with that 0-based index (a group's ItemIndex), or none when
  // the index names no button of this group.
  const std::vector<std::string>* blockOfItem(int itemIndex) const {
    if (itemIndex < 0 || itemIndex >= NButtons || itemIndex >= kMaxRadioButtons) return nullptr;
    return &doWhenChecked[static_cast<std::size_t>(itemIndex)];
  }
};

// One RADIO line of a page: its item and its group.
struct RadioGroupRec {
  std::shared_ptr<const RadioGroupItem> item;  // never null once the page is built
  TIWRadioGroup* aIWRadio = nullptr;

  const RadioGroupItem* operator->() const { return item.get(); }
};

// The process-wide shared copy of an item: the one another page of the same layout
// already holds when there is one (see SharedValues).
std::shared_ptr<const InputItem> shareItem(InputItem item);
std::shared_ptr<const OutputItem> shareItem(OutputItem item);
std::shared_ptr<const RadioGroupItem> shareItem(RadioGroupItem item);

// Lines of a shared item, held through the item (a control's item list takes them
// without a copy of its own).
template <class Item>
std::shared_ptr<const std::vector<std::string>> sharedLines(
    const std::shared_ptr<const Item>& item, const std::vector<std::string> Item::*lines) {
  return {item, &(item.get()->*lines)};
}

}  // namespace orv
