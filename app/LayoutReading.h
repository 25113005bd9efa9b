#pragma once
// How a layout reads: for every input, drop-down, check box, radio group, output,
// picture and plot of a diagram, its caption (the label on its row to its left, or the
// label right above it; a check box's own caption; or the caption the author named with
// a "CAPTION=" field after the item's own fields), its units, its group (the innermost
// BOX around it, named by the bold label at the box's top) and the order in which a
// reader meets the items: group by group, top to bottom, left to right.
//
// The calculator page describes its built layout as a LayoutSketch (positions as placed)
// and reads it with readLayout. Pages built from the same layout share one reading
// (sharedLayoutReading): it is immutable once made.
//
// Plain data and functions; sharedLayoutReading may be called from any thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// A rectangle as placed on the page, in pixels.
struct LayoutBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  long long right() const { return static_cast<long long>(left) + width; }
  long long bottom() const { return static_cast<long long>(top) + height; }
  bool operator==(const LayoutBox&) const = default;
};

// The kinds of item a reading places.
enum class ReadingKind { Input, DropDown, CheckBox, Radio, Output, Picture, Plot, Memo, Rule };

// Whether an item of that kind is something a visitor reads or sets by its caption (a
// missing caption is worth a line in the log).
bool needsCaption(ReadingKind kind);

// What the page built from its layout, in file order.
struct LayoutSketch {
  struct Label {
    std::string text;
    LayoutBox box;
    bool bold = false;
    int line = 0;       // counted from 1
    int listIndex = 0;  // the page's LabelList
    bool operator==(const Label&) const = default;
  };
  struct Frame {  // a BOX line
    LayoutBox box;
    std::string text;             // the box's own text
    std::string explicitCaption;  // from a "CAPTION=" field, else empty
    int line = 0;
    int listIndex = 0;  // the page's BoxList
    bool operator==(const Frame&) const = default;
  };
  struct Item {
    ReadingKind kind = ReadingKind::Input;
    std::string varName;          // inputs and outputs
    std::string units;            // inputs and outputs
    std::string ownCaption;       // a check box's caption
    std::string explicitCaption;  // from a "CAPTION=" field, else empty
    LayoutBox box;
    int line = 0;
    // Where the page keeps it: InputList (Input, DropDown), CheckBoxList, RadioGroupList,
    // OutputList, IMGList (Picture), PlotList, MemoList or BoxList (Rule).
    int listIndex = 0;
    bool operator==(const Item&) const = default;
  };
  std::vector<Label> labels;
  std::vector<Frame> frames;
  std::vector<Item> items;
  bool operator==(const LayoutSketch&) const = default;
};

// The caption an author names on an item line: the text after "CAPTION=" (key compared
// without regard to case) of the first such field among the fields after the item's own
// `ownFields` fields of `rest` (the line after its keyword); none without one.
std::optional<std::string> explicitCaptionField(std::string_view rest, int ownFields);
// How many fields the item line of that keyword (upper case) reads; 0 for a keyword
// whose line takes no caption.
int itemFieldCount(std::string_view keyword);

// What a reader is told of one item: its caption (empty: none found), its units (trimmed;
// empty: none) and both as its accessible name (see LayoutReading::accessibleName).
struct ItemLabel {
  std::string caption;
  std::string units;
  std::string name;
  bool operator==(const ItemLabel&) const = default;

  // The caption, then the units, each only when there is one: "Flow rate, m³/h",
  // "Sum of loss coefficients K", "m".
  std::string captionAndUnits() const;
};

struct LayoutReading {
  LayoutSketch sketch;  // what was read
  struct ItemReading {
    std::string caption;    // empty: none found
    int captionLabel = -1;  // index into the sketch's labels, or -1
    int group = -1;         // index into groups, or -1 (not inside a box)
  };
  struct Group {
    std::string heading;    // empty: the box has no heading
    int headingLabel = -1;  // index into the sketch's labels, or -1
    int parent = -1;        // the group around this one, or -1
  };
  // One step of the reading order.
  struct Step {
    enum Kind { Open, Close, Item, Label, Frame } kind;
    int index;  // Open/Close/Frame: the group (= frame) index; Item; Label (a label
                // that is neither a caption nor a heading)
    bool operator==(const Step&) const = default;
  };
  std::vector<ItemReading> items;  // one per sketch item
  std::vector<Group> groups;       // one per sketch frame
  // Every item, frame and label once, in reading order: a group opens, its frame, its
  // heading label, its members (each item preceded by its caption label), then it
  // closes.
  std::vector<Step> order;
  // Items that need a caption and got none (sketch item indices, file order).
  std::vector<int> uncaptioned;

  // The caption, then the units, as a reader hears them: "Flow rate, m³/h". Without a
  // caption the variable name stands for it.
  std::string accessibleName(int item) const;

  // The sketch item the page keeps at `listIndex` of its list for that kind (Input and
  // DropDown share the page's InputList), or -1.
  int itemAt(ReadingKind kind, int listIndex) const;
  // The label of that item; all empty when the reading has none.
  ItemLabel labelOf(ReadingKind kind, int listIndex) const;
};

LayoutReading readLayout(LayoutSketch sketch);

// The one line the log gets for a layout whose items lack captions (empty when none).
std::string uncaptionedLogLine(const LayoutReading& reading);

// The reading of a sketch, shared by every page that describes its layout alike: made
// once while some page holds it (the first page logs the items without caption).
std::shared_ptr<const LayoutReading> sharedLayoutReading(LayoutSketch sketch);

}  // namespace orv
