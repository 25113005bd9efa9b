// How small layouts read: captions from the geometry (label left on the row, label right
// above, a check box's own, the author's CAPTION= field), groups from boxes with a bold
// label at their top (nested too), the reading order, and the items left without a
// caption for the log.
#include "app/LayoutReading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

using Label = LayoutSketch::Label;
using Frame = LayoutSketch::Frame;
using Item = LayoutSketch::Item;

// Builds a plain label by default; the two trailing fields stay zero in every label these tests
// build.
Label label(std::string text, LayoutBox box, bool bold = false) {
  return {std::move(text), box, bold, 0, 0};
}
// The units follow the caption after a comma in the accessible name (as in "Flow rate, m³/h"), and
// `line` is the number the uncaptioned log line quotes for the item.
Item input(std::string name, LayoutBox box, std::string units = {}, int line = 0) {
  Item item;
  item.kind = ReadingKind::Input;
  item.varName = std::move(name);
  item.units = std::move(units);
  item.box = box;
  item.line = line;
  return item;
}
Item of(ReadingKind kind, std::string name, LayoutBox box) {
  Item item = input(std::move(name), box);
  item.kind = kind;
  return item;
}

// The reading order in short: "{heading" opens a group, "}" closes it, "#" is a frame,
// labels stand as their text, items as their variable name.
std::string orderText(const LayoutReading& r) {
  std::string out;
  for (const LayoutReading::Step& step : r.order) {
    // Adds a space only between steps, so the text has no leading or trailing space to match
    // against.
    if (!out.empty()) out += ' ';
    // The index points into groups for Open, into sketch labels for Label and into sketch items
    // for Item; Close and Frame do not read it.
    const auto i = static_cast<std::size_t>(step.index);
    switch (step.kind) {
      case LayoutReading::Step::Open:
        out += "{" + r.groups[i].heading;
        break;
      case LayoutReading::Step::Close:
        out += "}";
        break;
      case LayoutReading::Step::Frame:
        out += "#";
        break;
      case LayoutReading::Step::Label:
        out += "'" + r.sketch.labels[i].text + "'";
        break;
      case LayoutReading::Step::Item:
        out += r.sketch.items[i].varName;
        break;
    }
  }
  return out;
}

// `names` follows the order of the sketch's items, and `uncaptioned` holds item indices in that
// order.
struct Case {
  const char* name;
  LayoutSketch sketch;
  std::vector<std::string> names;  // accessible name of each item
  std::string order;
  std::vector<int> uncaptioned;
};

TEST(LayoutReadingTest, CaptionsGroupsAndOrderOfSmallLayouts) {
  // The check box's own text is expected to win over the "Ignored" label, and the explicit caption
  // to win over geometry, with the units still appended.
  Item check = of(ReadingKind::CheckBox, "C", {10, 60, 200, 20});
  check.ownCaption = "Friction only";
  Item named = input("Q", {300, 300, 50, 22}, "m");
  named.explicitCaption = "Flow rate";
  // In "two inputs after one label", A (x 80) starts just right of "Size" (which ends at x 70), so
  // A takes the caption; B, listed first, falls back to "B" and is reported as index 0. The order
  // still runs by position: 'Size' A B.
  const std::vector<Case> cases = {
      {"caption left",
       {{label("Flow rate", {10, 10, 100, 18})}, {}, {input("Q", {120, 8, 60, 22}, "m³/h")}},
       {"Flow rate, m³/h"},
       "'Flow rate' Q",
       {}},
      {"caption above (a radio group under its label)",
       {{label("Motor class", {10, 10, 200, 18})},
        {},
        {of(ReadingKind::Radio, "R", {10, 30, 200, 24})}},
       {"Motor class"},
       "'Motor class' R",
       {}},
      {"no caption: the variable name stands in, the log names it",
       {{label("Far away", {400, 400, 100, 18})}, {}, {input("Q", {120, 8, 60, 22}, "m", 7)}},
       {"Q, m"},
       "Q 'Far away'",
       {0}},
      {"two inputs on one row, each with its label",
       {{label("Width", {10, 10, 60, 18}), label("Height", {140, 10, 60, 18})},
        {},
        {input("W", {80, 8, 50, 22}), input("H", {210, 8, 50, 22})}},
       {"Width", "Height"},
       "'Width' W 'Height' H",
       {}},
      {"two inputs on one row after one label: the second is not named by it",
       {{label("Size", {10, 10, 60, 18})},
        {},
        {input("B", {140, 8, 50, 22}), input("A", {80, 8, 50, 22})}},
       {"B", "Size"},
       "'Size' A B",
       {0}},
      {"a label reaching under its input still names it (mostly left of it)",
       {{label("Fluid", {14, 321, 120, 18})},
        {},
        {of(ReadingKind::DropDown, "Fluid$", {120, 318, 187, 21})}},
       {"Fluid"},
       "'Fluid' Fluid$",
       {}},
      {"nested boxes: groups within groups, headings are no captions",
       {{label("Inputs", {8, 4, 100, 20}, true), label("Pipe", {18, 44, 100, 20}, true),
         label("Length", {18, 70, 80, 18}), label("Flow", {8, 200, 80, 18})},
        {Frame{{10, 40, 380, 100}, "", "", 0, 0}, Frame{{0, 0, 400, 300}, "", "", 0, 1}},
        {input("L", {100, 68, 50, 22}, "m"), input("Q", {100, 198, 50, 22}),
         input("X", {30, 12 + 48, 40, 0})}},
       {"Length, m", "Flow", "X"},
       "{Inputs # 'Inputs' {Pipe # 'Pipe' X 'Length' L } 'Flow' Q }",
       {2}},
      {"a check box names itself; an author's caption wins over the geometry",
       {{label("Ignored", {200, 300, 90, 18})}, {}, {check, named}},
       {"Friction only", "Flow rate, m"},
       "C 'Ignored' Q",
       {}},
      {"a box's own text heads its group; pictures and plots need no caption",
       {{},
        {Frame{{0, 0, 300, 200}, "Results", "", 0, 0}},
        {of(ReadingKind::Plot, "P", {10, 10, 100, 100}),
         of(ReadingKind::Picture, "I", {150, 12, 50, 50})}},
       {"P", "I"},
       "{Results # P I }",
       {}},
  };
  // SCOPED_TRACE puts the case name on every failure inside this iteration.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutReading r = readLayout(c.sketch);
    // ASSERT stops this case before the loop asks accessibleName for an index that r.items lacks.
    ASSERT_EQ(c.names.size(), r.items.size());
    for (std::size_t i = 0; i < c.names.size(); ++i)
      EXPECT_EQ(c.names[i], r.accessibleName(static_cast<int>(i))) << "item " << i;
    EXPECT_EQ(c.order, orderText(r));
    EXPECT_EQ(c.uncaptioned, r.uncaptioned);
  }
}

// Three frames give three groups. "Inner" lies inside the 400x300 frame, so its parent is group 0.
// The frame at y 400 carries its own caption "Named", so no label heads it.
TEST(LayoutReadingTest, GroupsNestByContainment) {
  LayoutSketch s{{label("Outer", {8, 4, 100, 20}, true), label("Inner", {18, 44, 100, 20}, true),
                  label("plain", {30, 250, 50, 18})},
                 {Frame{{0, 0, 400, 300}, "", "", 0, 0}, Frame{{10, 40, 380, 100}, "", "", 0, 1},
                  Frame{{0, 400, 100, 100}, "", "Named", 0, 2}},
                 {}};
  const LayoutReading r = readLayout(s);
  ASSERT_EQ(3u, r.groups.size());
  EXPECT_EQ("Outer", r.groups[0].heading);
  EXPECT_EQ(-1, r.groups[0].parent);
  EXPECT_EQ(0, r.groups[0].headingLabel);
  EXPECT_EQ("Inner", r.groups[1].heading);
  EXPECT_EQ(0, r.groups[1].parent);
  EXPECT_EQ("Named", r.groups[2].heading);  // the author's caption
  // A headingLabel of -1 marks a heading taken from the frame's text rather than from a label.
  EXPECT_EQ(-1, r.groups[2].headingLabel);
}

// The Picture item has no variable name and is left out of the line; Q and v appear in item order
// with their source lines.
TEST(LayoutReadingTest, LogLineNamesTheItemsWithoutCaption) {
  LayoutSketch s{
      {}, {}, {input("Q", {1, 1, 5, 5}, "", 12), of(ReadingKind::Picture, "", {50, 1, 5, 5})}};
  s.items.push_back(of(ReadingKind::Output, "v", {100, 1, 5, 5}));
  s.items.back().line = 14;
  const LayoutReading r = readLayout(s);
  EXPECT_EQ(
      "Layout items without a caption (named by their variable): line 12 INPUT Q; line 14 "
      "OUTPUT v;",
      uncaptionedLogLine(r));
  // An empty sketch leaves nothing to report, and the line is then the empty string.
  EXPECT_EQ("", uncaptionedLogLine(readLayout({})));
}

// The second argument is the item's own field count. A CAPTION= inside those first three fields
// does not count. After them, the key matches in any letter case, may follow other extra fields,
// and an empty value gives "" rather than nullopt.
TEST(LayoutReadingTest, ExplicitCaptionFieldComesAfterTheItemsOwnFields) {
  EXPECT_EQ(std::nullopt, explicitCaptionField("a\tb\tCAPTION=x", 3));  // an own field
  EXPECT_EQ("Flow rate", explicitCaptionField("a\tb\tc\tcaption=Flow rate", 3));
  EXPECT_EQ("", explicitCaptionField("a\tb\tc\textra\tCaption=", 3));
  EXPECT_EQ(std::nullopt, explicitCaptionField("a\tb\tc\tnote", 3));
  EXPECT_EQ(16, itemFieldCount("INPUT"));
  EXPECT_EQ(0, itemFieldCount("LABEL"));
}

// Equal sketches share one reading object. Moving an item by one pixel makes the sketch differ, so
// it gets a new reading while `a` still holds the old one.
TEST(LayoutReadingTest, PagesOfOneLayoutShareOneReading) {
  LayoutSketch s{{label("Flow rate", {10, 10, 100, 18})}, {}, {input("Q", {120, 8, 60, 22})}};
  auto a = sharedLayoutReading(s);
  auto b = sharedLayoutReading(s);
  EXPECT_EQ(a.get(), b.get());
  s.items[0].box.left = 121;
  EXPECT_NE(a.get(), sharedLayoutReading(s).get());
}

}  // namespace
}  // namespace orv
