// The calculator page built from the fixture layout tests/testdata/app/full/PUMP.DLY,
// which uses every keyword at least once, checked item by item.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/Messages.h"
#include "app/WDiagramU.h"
#include "platform/TextMeasure.h"
#include "tests/app/PageTestSupport.h"

namespace orv {
namespace {

using test::ServerDir;

// The font colour an output takes once it no longer stands for the inputs; every output starts in
// it before any solve, and any input change puts it back, while the name labels keep the item's
// own colour.
constexpr TIWColor kGrey = 0x808080;

// Each test gets a fresh copy of the "full" fixture folder and a page built from it, so tests that
// change the page (Continue, async events, DoDestroy) cannot leak into one another.
class FullLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.copyFixture("full");
    // Written before buildPage so the program is on disk when the page is built;
    // FindsTheLayoutAndItsSolverProgram expects ORVName to be this lower-case spelling, while the
    // layout file stays "PUMP.DLY".
    dir_.writeBytes("pump.exe", "");  // the solver program, named in another letter case
    // After this the process's current directory is expected to be the fixture folder, with the
    // trailing slash that dir_.path() carries.
    page_ = test::buildPage(dir_);
  }

  // Expected widths come from the same TextMeasurer call at test time, not from fixed numbers, so
  // the checks hold whatever the machine's font metrics are.
  static int width(const std::string& s, const std::string& family, int size, unsigned style) {
    return TextMeasurer().GetWidth(s, family, size, style);
  }
  // Used for the name label's vertical centring check, where a label shorter than its row is moved
  // down by half the difference.
  static int height(const std::string& s, const std::string& family, int size, unsigned style) {
    return TextMeasurer().GetHeight(s, family, size, style);
  }

  // A temporary folder per test; the page's paths are all built from it.
  ServerDir dir_;
  std::unique_ptr<TORVServerForm> page_;
};

TEST_F(FullLayoutTest, FindsTheLayoutAndItsSolverProgram) {
  EXPECT_EQ(page_->MainDir, dir_.path());
  EXPECT_EQ(page_->DLYFile, dir_.path() + "PUMP.DLY");
  EXPECT_EQ(page_->ORVName, "pump.exe");
  EXPECT_EQ(page_->IMGDir, dir_.path() + "IMGS/");
  EXPECT_EQ(page_->DATADir, dir_.path() + "DATA/");
  // dir_.path() ends in "/", as the concatenations above show, so the slash is added to
  // current_path to match.
  EXPECT_EQ(std::filesystem::current_path().string() + "/", dir_.path());
  // The layout is kept as its 46 text lines; DoDestroy empties this list.
  EXPECT_EQ(page_->ORVDLayout.size(), 46u);
  EXPECT_EQ(page_->ORVDLayout[8],
            "Centrifugal pump, water at 20 \xC2\xB0"
            "C");  // Windows-1252 read
  // The status line stays hidden until a message shows it; the click tests below hide it again.
  EXPECT_FALSE(page_->Status->Visible());
  // The page keeps a bitmap from building; DoDestroy sets it back to null.
  ASSERT_NE(page_->SizeBitMap, nullptr);
}

TEST_F(FullLayoutTest, ListsHoldOneEntryPerItemLine) {
  EXPECT_EQ(page_->InputList.size(), 3u);  // two INPUT lines (one in lower case) and a DROPDOWN
  EXPECT_EQ(page_->OutputList.size(), 2u);
  EXPECT_EQ(page_->CheckBoxList.size(), 1u);
  EXPECT_EQ(page_->RadioGroupList.size(), 1u);
  // The two PLOT pictures are also reached through PlotList, which points at IMGList[1] and
  // IMGList[3], so they are counted in both lists.
  EXPECT_EQ(page_->IMGList.size(), 4u);  // IMG, PLOT, LINE, PLOT
  EXPECT_EQ(page_->BoxList.size(), 2u);  // RULE, BOX
  EXPECT_EQ(page_->LabelList.size(), 1u);
  EXPECT_EQ(page_->MemoList.size(), 2u);
  EXPECT_EQ(page_->PlotList.size(), 2u);
}

TEST_F(FullLayoutTest, HeaderShowsThePortAndTheNextThreeLines) {
  // The first header carries the port the page was built for; the other three are text from the
  // layout, and Header3 equals ORVDLayout[8] as checked above.
  EXPECT_EQ(page_->Header1->Caption(), "ORV Web Server Port 8001 Version 1.06");
  EXPECT_EQ(page_->Header2->Caption(), "Pump sizing");
  EXPECT_EQ(page_->Header3->Caption(),
            "Centrifugal pump, water at 20 \xC2\xB0"
            "C");
  EXPECT_EQ(page_->Header4->Caption(), "Enter the data, then press Calculate");
  // All four headers share one geometry: left 81, width 500, height 16, centred.
  for (TIWLabel* h : {page_->Header1, page_->Header2, page_->Header3, page_->Header4}) {
    EXPECT_EQ(h->Left(), 81);
    EXPECT_EQ(h->Width(), 500);
    EXPECT_EQ(h->Height(), 16);
    EXPECT_EQ(h->Alignment(), TAlignment::taCenter);
  }
}

TEST_F(FullLayoutTest, InputBuildsEditNameLabelAndUnitsLabel) {
  // The record's -> reaches the layout item that every page of this layout shares; its . members
  // are this page's own controls, as PagesShareTheirLayoutItemsAndKeepTheirOwnControls shows.
  const InputRec& q = page_->InputList[0];
  EXPECT_EQ(q->VarName, "Q");
  EXPECT_EQ(q->Units, "m3/h");
  EXPECT_TRUE(q->ShowVarName);
  EXPECT_TRUE(q->ShowUnits);
  EXPECT_EQ(q->Lower, 0.0L);
  EXPECT_EQ(q->Upper, 1000.0L);
  // From the layout line "INPUT Q m3/h 1 1 25 0 1000" the name and units are shown, 25 is the
  // starting text and 0..1000 the allowed range.
  EXPECT_EQ(q->Format, (DecForm{DecStyle::FixedDecimal, 2}));
  EXPECT_EQ(q->W, 100);
  EXPECT_EQ(q->H, 24);
  EXPECT_EQ(q->SizeNo, 16);
  // Font number 0 gives Arial and style 1 gives bold, as the edit's WebFont below confirms.
  EXPECT_EQ(q->FontNo, 0);
  EXPECT_EQ(q->StyleNo, 1);
  EXPECT_TRUE(q->BoldOn);
  EXPECT_FALSE(q->ItalicOn);
  EXPECT_FALSE(q->UnderlineOn);
  // A plain INPUT builds an edit box; only DROPDOWN builds a combo box.
  EXPECT_EQ(q.aIWComboBox, nullptr);
  EXPECT_FALSE(q->DropDown.has_value());

  ASSERT_NE(q.aIWInput, nullptr);
  const TIWEdit& edit = *q.aIWInput;
  EXPECT_STREQ(edit.ClassName(), "TIWEdit");
  EXPECT_EQ(edit.Text(), "25");
  EXPECT_EQ(edit.Left(), 120);
  EXPECT_EQ(edit.Top(), 40 + 24);
  // The box is 10 pixels wider than the item's W of 100; its height is H itself.
  EXPECT_EQ(edit.Width(), 110);
  EXPECT_EQ(edit.Height(), 24);
  // Every built control starts hidden; only the headers and Continue are shown on the title
  // screen.
  EXPECT_FALSE(edit.Visible());
  EXPECT_EQ(edit.WebFont().FontName(), "Arial");
  EXPECT_EQ(edit.WebFont().Size(), 12);  // 16 pixels at 96 dpi
  EXPECT_EQ(edit.WebFont().Style(), unsigned{fsBold});
  EXPECT_EQ(edit.WebFont().Color(), 255);
  // Both handlers are attached; their effect (greying outputs, clearing the status) is tested in
  // EveryInputControlGreysOutputsOnChangeAndClearsStatusOnClick.
  EXPECT_TRUE(static_cast<bool>(edit.OnAsyncChange()));
  EXPECT_TRUE(static_cast<bool>(edit.OnAsyncClick()));

  ASSERT_NE(q.VarNameLabel, nullptr);
  const TIWRectangle& name = *q.VarNameLabel;
  EXPECT_STREQ(name.ClassName(), "TIWRectangle");
  EXPECT_EQ(name.Text(), "Q=");
  EXPECT_EQ(name.Alignment(), TAlignment::taRightJustify);
  // The label is sized to the measured text, so its left is the edit's left minus that width.
  const int nameWidth = width("Q=", "Arial", 12, fsBold);
  const int nameHeight = height("Q=", "Arial", 12, fsBold);
  EXPECT_EQ(name.Width(), nameWidth);
  EXPECT_EQ(name.Height(), nameHeight);
  EXPECT_EQ(name.Left() + name.Width(), edit.Left());  // ends exactly at the edit box
  // Centring uses integer division: a label 17 high in the 24-pixel row gets top 64 + 7 / 2 = 67;
  // one 24 or taller stays at 64.
  EXPECT_EQ(name.Top(), nameHeight < 24 ? 64 + (24 - nameHeight) / 2 : 64);
  EXPECT_FALSE(name.RenderSize());
  // Name and units labels sit at z-index 9000, the same layer as LABEL items.
  EXPECT_EQ(name.ZIndex(), 9000);
  EXPECT_EQ(name.Color(), clNone);
  EXPECT_FALSE(name.Visible());
  EXPECT_EQ(name.WebFont().FontName(), "Arial");
  EXPECT_EQ(name.WebFont().Size(), 12);
  EXPECT_EQ(name.WebFont().Style(), unsigned{fsBold});
  EXPECT_EQ(name.WebFont().Color(), 255);

  ASSERT_NE(q.UnitsLabel, nullptr);
  const TIWRectangle& units = *q.UnitsLabel;
  EXPECT_EQ(units.Text(), "[m3/h]");
  // The units label starts 3 pixels after the edit's right edge: 120 + 110 + 3 = 233.
  EXPECT_EQ(units.Left(), 120 + 110 + 3);
  EXPECT_EQ(units.Top(), 64);
  EXPECT_EQ(units.Width(), 40);  // 10 x 4 characters
  EXPECT_EQ(units.Height(), 24);
  EXPECT_EQ(units.Alignment(), TAlignment::taLeftJustify);
  EXPECT_EQ(units.ZIndex(), 9000);
  EXPECT_FALSE(units.RenderSize());
  EXPECT_EQ(units.Color(), clNone);
  EXPECT_EQ(units.WebFont().Color(), 255);
  EXPECT_FALSE(units.Visible());
}

TEST_F(FullLayoutTest, LowerCaseInputWithEmptyUnitsBuildsNoUnitsLabel) {
  const InputRec& h = page_->InputList[1];
  EXPECT_EQ(h->VarName, "H$");
  EXPECT_TRUE(h->Units.empty());
  // Empty units mean no units label is built, so code touching UnitsLabel must allow null.
  EXPECT_EQ(h.UnitsLabel, nullptr);
  EXPECT_EQ(h->Format.Style, DecStyle::StrVar);
  EXPECT_EQ(h.aIWInput->Text(), "water");
  EXPECT_EQ(h.aIWInput->Width(), 90);
  // Size 90 by 21 comes from this line, not from the first input's 110 by 24.
  EXPECT_EQ(h.aIWInput->Height(), 21);
  EXPECT_EQ(h.aIWInput->WebFont().FontName(), "Times New Roman");
  EXPECT_EQ(h.aIWInput->WebFont().Size(), 10);  // 13 pixels: 9.75 points
  EXPECT_EQ(h.aIWInput->WebFont().Style(), unsigned{fsItalic | fsUnderline});  // style 6
  EXPECT_TRUE(h->ItalicOn);
  EXPECT_TRUE(h->UnderlineOn);
  EXPECT_FALSE(h->BoldOn);
  ASSERT_NE(h.VarNameLabel, nullptr);
  EXPECT_EQ(h.VarNameLabel->Text(), "H$=");
}

TEST_F(FullLayoutTest, DropDownShowsDisplayPartsAndKeepsWholeLines) {
  const InputRec& m = page_->InputList[2];
  // A drop-down gets neither an edit nor a units label; code that reads an input's control must
  // check aIWInput and aIWComboBox both.
  EXPECT_EQ(m.aIWInput, nullptr);
  EXPECT_EQ(m.UnitsLabel, nullptr);
  ASSERT_NE(m.aIWComboBox, nullptr);
  ASSERT_TRUE(m->DropDown.has_value());
  // The item keeps each line whole, the part after "//" included, while the combo shows only the
  // part before it.
  EXPECT_EQ(*m->DropDown, (std::vector<std::string>{"Steel//k=45", "Copper//k=398", "LABEL"}));
  const TIWComboBox& combo = *m.aIWComboBox;
  EXPECT_STREQ(combo.ClassName(), "TIWComboBox");
  // "Steel//k=45" is shown as "Steel"; "LABEL", having no "//", is shown whole.
  EXPECT_EQ(combo.Items().lines(), (std::vector<std::string>{"Steel", "Copper", "LABEL"}));
  // The second entry, "Copper", starts selected.
  EXPECT_EQ(combo.ItemIndex(), 1);
  EXPECT_EQ(combo.Left(), 120);
  EXPECT_EQ(combo.Top(), 104);
  EXPECT_EQ(combo.Height(), 21);
  EXPECT_TRUE(combo.RenderSize());
  // W is the widest shown entry measured in Arial 11, and the combo adds 24 pixels to it; the
  // status width still uses the 90 the line gave, not this measured width.
  const int widest = std::max({width("Steel", "Arial", 11, 0), width("Copper", "Arial", 11, 0),
                               width("LABEL", "Arial", 11, 0)});
  EXPECT_EQ(m->W, widest);
  EXPECT_EQ(combo.Width(), widest + 24);
  EXPECT_EQ(m->H, 16);
  EXPECT_EQ(combo.WebFont().Size(), 11);  // 15 pixels: 11.25 points
  EXPECT_EQ(combo.WebFont().Color(), 0);  // the list text is black ...
  ASSERT_NE(m.VarNameLabel, nullptr);
  EXPECT_EQ(m.VarNameLabel->WebFont().Color(), 255);  // ... the name label keeps the line's red
  EXPECT_EQ(m.VarNameLabel->Text(), "Mat$=");
  // The name label sits 2 pixels below the combo's top of 104 and takes the combo's height of 21.
  EXPECT_EQ(m.VarNameLabel->Top(), 106);
  EXPECT_EQ(m.VarNameLabel->Height(), 21);
  // As with inputs, the label ends exactly at the control's left edge.
  EXPECT_EQ(m.VarNameLabel->Left(), 120 - m.VarNameLabel->Width());
  EXPECT_FALSE(combo.Visible());
  EXPECT_TRUE(static_cast<bool>(combo.OnAsyncChange()));
  EXPECT_TRUE(static_cast<bool>(combo.OnAsyncClick()));
}

TEST_F(FullLayoutTest, OutputsStartGreyAndStackByLine) {
  const OutputRec& p = page_->OutputList[0];
  EXPECT_EQ(p->VarName, "P");
  EXPECT_EQ(p->Units, "kW");
  EXPECT_EQ(p->Format, (DecForm{DecStyle::FixedDecimal, 2}));
  // The layout's colour is kept on the item and used for the name label; the value itself starts
  // in grey.
  EXPECT_EQ(p->FontColor, 32768);
  ASSERT_NE(p.aIWOutput, nullptr);
  const TIWRectangle& out = *p.aIWOutput;
  // Before any solve the output shows only a space and its bracketed units.
  EXPECT_EQ(out.Text(), " [kW]");
  EXPECT_EQ(out.WebFont().Color(), kGrey);
  EXPECT_EQ(out.ZIndex(), 30018);  // line index 17 + 1
  EXPECT_EQ(out.Color(), clNone);
  EXPECT_FALSE(out.RenderSize());
  EXPECT_FALSE(out.Visible());
  ASSERT_NE(p.VarNameLabel, nullptr);
  const int labelWidth = width("P=", "Arial", 12, 0);
  // Unlike inputs, an output's name label starts at the item's left, and the value follows it with
  // a 3-pixel gap.
  EXPECT_EQ(p.VarNameLabel->Left(), 120);
  EXPECT_EQ(p.VarNameLabel->Width(), labelWidth);
  EXPECT_EQ(p.VarNameLabel->Height(), 20);
  EXPECT_EQ(p.VarNameLabel->Top(), 164);
  EXPECT_EQ(p.VarNameLabel->ZIndex(), 30018);
  EXPECT_EQ(p.VarNameLabel->WebFont().Color(), 32768);
  EXPECT_EQ(out.Left(), 120 + labelWidth + 3);
  EXPECT_EQ(out.Width(), 80);
  // W is the measured width of the shown text; the status width counts the output's left plus this
  // W.
  EXPECT_EQ(p->W, width(" [kW]", "Arial", 12, 0));

  const OutputRec& eff = page_->OutputList[1];
  EXPECT_EQ(eff.aIWOutput->Text(), "0.0");  // units not shown
  // With units hidden and no name shown, W is 0 and no name label is built.
  EXPECT_EQ(eff->W, 0);
  EXPECT_EQ(eff.VarNameLabel, nullptr);
  // The next layout line gives the next z-index: 30000 + 18 + 1.
  EXPECT_EQ(eff.aIWOutput->ZIndex(), 30019);
  EXPECT_EQ(eff.aIWOutput->Left(), 400);
  EXPECT_EQ(eff.aIWOutput->WebFont().FontName(), "Arial");
  EXPECT_EQ(eff.aIWOutput->WebFont().Size(), 10);
  EXPECT_EQ(eff.aIWOutput->WebFont().Style(), unsigned{fsUnderline});
  EXPECT_EQ(eff->Format.Style, DecStyle::Auto);
}

TEST_F(FullLayoutTest, LabelKeepsItsSpaces) {
  const TIWRectangle& label = *page_->LabelList[0];
  // Label text keeps its leading and trailing spaces as written in the layout.
  EXPECT_EQ(label.Text(), "  Flow rate  ");
  EXPECT_EQ(label.Left(), 10);
  EXPECT_EQ(label.Top(), 64);
  EXPECT_EQ(label.Width(), 100);
  EXPECT_EQ(label.Height(), 20);
  EXPECT_EQ(label.ZIndex(), 9000);
  EXPECT_EQ(label.Alignment(), TAlignment::taLeftJustify);
  EXPECT_FALSE(label.RenderSize());
  EXPECT_EQ(label.WebFont().FontName(), "Arial");  // font number 1
  EXPECT_EQ(label.WebFont().Size(), 10);
  EXPECT_EQ(label.WebFont().Color(), 8388608);
  EXPECT_FALSE(label.Visible());
}

TEST_F(FullLayoutTest, MemoReadsItsFileOrStaysEmptyAtItsDefaults) {
  const TIWMemo& memo = *page_->MemoList[0];
  EXPECT_STREQ(memo.ClassName(), "TIWMemo");
  // The memo's file is read in Windows-1252 like the layout, and its empty line is kept as an
  // entry.
  EXPECT_EQ(memo.Lines().lines(), (std::vector<std::string>{"Pump notes",
                                                            "Water at 20 \xC2\xB0"
                                                            "C",
                                                            "", "Last line"}));
  // The memo is read-only on the page.
  EXPECT_FALSE(memo.Editable());
  EXPECT_EQ(memo.Left(), 450);
  EXPECT_EQ(memo.Top(), 224);
  EXPECT_EQ(memo.Width(), 200);
  EXPECT_EQ(memo.Height(), 100);
  EXPECT_EQ(memo.WebFont().FontName(), "Courier New");
  EXPECT_EQ(memo.WebFont().Size(), 10);
  EXPECT_EQ(memo.WebFont().Style(), unsigned{fsBold});
  EXPECT_EQ(memo.WebFont().Color(), 128);
  EXPECT_FALSE(memo.Visible());

  // A MEMO whose file is missing still builds a memo, empty, at 0,0 with size 121 by 121.
  const TIWMemo& missing = *page_->MemoList[1];
  EXPECT_TRUE(missing.Lines().empty());
  EXPECT_EQ(missing.Left(), 0);
  EXPECT_EQ(missing.Top(), 0);
  EXPECT_EQ(missing.Width(), 121);
  EXPECT_EQ(missing.Height(), 121);
  EXPECT_FALSE(missing.Visible());
}

TEST_F(FullLayoutTest, PicturesTakeTheirSizeAndStackingOrder) {
  const TIWImage& img = *page_->IMGList[0];
  EXPECT_STREQ(img.ClassName(), "TIWImage");
  EXPECT_EQ(img.Left(), 10);
  EXPECT_EQ(img.Top(), 224);
  EXPECT_EQ(img.Width(), 40);
  EXPECT_EQ(img.Height(), 30);
  // IMG pictures lie at z-index 0, under the LINE at 9000 and the plots at 9002 and 9004.
  EXPECT_EQ(img.ZIndex(), 0);
  EXPECT_EQ(img.OutputType(), TIWImageOutput::ioGIF);
  EXPECT_FALSE(img.Visible());

  const TIWImage& line = *page_->IMGList[2];
  EXPECT_EQ(line.ZIndex(), 9000);
  EXPECT_EQ(line.Width(), 3);
  EXPECT_EQ(line.Height(), 60);
  EXPECT_EQ(line.OutputType(), TIWImageOutput::ioGIF);

  // PLOT lines as the second and fourth picture lines.
  const PlotInfoRec& plot1 = page_->PlotList[0];
  // The plot record points at the very image object in IMGList, so moving or freeing one affects
  // the other.
  EXPECT_EQ(plot1.theImage, page_->IMGList[1]);
  EXPECT_EQ(plot1.theImage->ZIndex(), 9002);
  EXPECT_EQ(plot1.PlotWindowNo, 1);
  // The plot's file is looked for under the IMGS folder, with the name in lower case.
  EXPECT_EQ(plot1.FN, dir_.path() + "IMGS/plot1.gif");
  EXPECT_EQ(plot1.Width, 100);
  EXPECT_EQ(plot1.Height, 80);
  EXPECT_EQ(plot1.theImage->Left(), 250);
  EXPECT_EQ(plot1.theImage->Top(), 224);

  const PlotInfoRec& plot2 = page_->PlotList[1];
  EXPECT_EQ(plot2.theImage, page_->IMGList[3]);
  EXPECT_EQ(plot2.theImage->ZIndex(), 9004);
  EXPECT_EQ(plot2.PlotWindowNo, 2);
  EXPECT_EQ(plot2.FN, dir_.path() + "IMGS/plot2.gif");  // written PLOT2.GIF in the layout
  EXPECT_EQ(plot2.Width, 60);
  EXPECT_EQ(plot2.Height, 50);
}

TEST_F(FullLayoutTest, RuleAndBox) {
  const TIWRectangle& rule = *page_->BoxList[0];
  EXPECT_EQ(rule.Left(), 10);
  EXPECT_EQ(rule.Top(), 324);
  EXPECT_EQ(rule.Width(), 200);
  EXPECT_EQ(rule.Height(), 2);
  EXPECT_EQ(rule.ZIndex(), 9027);  // line index 26 + 1 + 9000
  // A RULE is a filled rectangle with no text; its z-index follows its line, unlike the BOX at 0.
  EXPECT_EQ(rule.Color(), 0);
  EXPECT_EQ(rule.Text(), "");

  const TIWRectangle& box = *page_->BoxList[1];
  EXPECT_EQ(box.Left(), 5);
  EXPECT_EQ(box.Top(), 59);
  EXPECT_EQ(box.Width(), 690);
  EXPECT_EQ(box.Height(), 150);
  // The box is filled, has a 1-pixel border and shows its text as a caption, behind the items at
  // 9000 and above.
  EXPECT_EQ(box.Color(), 15790320);
  EXPECT_EQ(box.BorderOptions().Color(), 0);
  EXPECT_EQ(box.BorderOptions().Width(), 1);
  EXPECT_EQ(box.Text(), "Section A");
  EXPECT_EQ(box.ZIndex(), 0);
}

TEST_F(FullLayoutTest, CheckBoxKeepsItsBlockInExtraTagParams) {
  const TIWCheckBox& box = *page_->CheckBoxList[0];
  EXPECT_STREQ(box.ClassName(), "TIWCheckBox");
  EXPECT_EQ(box.Caption(), "Insulated");
  EXPECT_EQ(box.Left(), 120);
  EXPECT_EQ(box.Top(), 354);
  EXPECT_EQ(box.Width(), 150);
  EXPECT_EQ(box.Height(), 20);
  EXPECT_EQ(box.WebFont().Size(), 10);
  EXPECT_EQ(box.WebFont().FontName(), "Arial");
  EXPECT_EQ(box.WebFont().Style(), unsigned{fsBold | fsItalic});  // style 3
  EXPECT_EQ(box.WebFont().Color(), 0);
  // The check box's block is kept as its raw lines, the "--" line included.
  EXPECT_EQ(box.ExtraTagParams().lines(), (std::vector<std::string>{"Ins=1", "--", "Ins=0"}));
  // It starts unchecked, in the normal style.
  EXPECT_FALSE(box.Checked());
  EXPECT_EQ(box.Style(), TIWCheckBoxStyle::stNormal);
  EXPECT_EQ(box.ZIndex(), 0);
  EXPECT_FALSE(box.Visible());
  EXPECT_TRUE(static_cast<bool>(box.OnAsyncChange()));
  EXPECT_TRUE(static_cast<bool>(box.OnAsyncClick()));
}

TEST_F(FullLayoutTest, RadioGroupKeepsCaptionsAndOneBlockPerButton) {
  const RadioGroupRec& rec = page_->RadioGroupList[0];
  EXPECT_EQ(rec->NButtons, 2);
  ASSERT_NE(rec.aIWRadio, nullptr);
  const TIWRadioGroup& group = *rec.aIWRadio;
  EXPECT_STREQ(group.ClassName(), "TIWRadioGroup");
  EXPECT_EQ(group.Items().lines(), (std::vector<std::string>{"Open", "Closed"}));
  // Only the first NButtons entries hold blocks; any further entries in doWhenChecked are empty.
  EXPECT_EQ(rec->doWhenChecked[0], (std::vector<std::string>{"V=1"}));
  EXPECT_EQ(rec->doWhenChecked[1], (std::vector<std::string>{"V=0"}));
  for (std::size_t i = 2; i < rec->doWhenChecked.size(); ++i) {
    EXPECT_TRUE(rec->doWhenChecked[i].empty());
  }
  // blockOfItem returns null for any index outside 0..NButtons-1: 1 gives {"V=0"}, while 2 and -1
  // give null.
  ASSERT_NE(rec->blockOfItem(1), nullptr);
  EXPECT_EQ(*rec->blockOfItem(1), (std::vector<std::string>{"V=0"}));
  EXPECT_EQ(rec->blockOfItem(2), nullptr);
  EXPECT_EQ(rec->blockOfItem(-1), nullptr);
  EXPECT_EQ(group.Layout(), TIWRadioGroupLayout::glHorizontal);  // two columns
  // The first button starts selected.
  EXPECT_EQ(group.ItemIndex(), 0);
  // The radio group shares the 30000 z-index range of the outputs.
  EXPECT_EQ(group.ZIndex(), 30000);
  EXPECT_EQ(group.Left(), 300);
  EXPECT_EQ(group.Top(), 354);
  EXPECT_EQ(group.WebFont().Style(), unsigned{fsItalic});  // style 2
  EXPECT_EQ(group.WebFont().Color(), 255);
  EXPECT_FALSE(group.Visible());
}

// Every visitor's page of a layout holds the same items (one copy in the process) and
// controls of its own; an item that another layout states alike is that same copy, one
// that differs in any field is not.
TEST_F(FullLayoutTest, PagesShareTheirLayoutItemsAndKeepTheirOwnControls) {
  const std::unique_ptr<TORVServerForm> second = test::buildPage(dir_);
  ASSERT_EQ(second->InputList.size(), page_->InputList.size());
  for (std::size_t i = 0; i < page_->InputList.size(); ++i) {
    // Comparing .item compares the shared layout items by address: equal means one copy in the
    // process.
    EXPECT_EQ(second->InputList[i].item, page_->InputList[i].item) << i;
    // The page's own control is the edit or, for the drop-down, the combo box; each page must have
    // its own.
    const TIWCustomControl* mine =
        page_->InputList[i].aIWInput ? static_cast<TIWCustomControl*>(page_->InputList[i].aIWInput)
                                     : page_->InputList[i].aIWComboBox;
    const TIWCustomControl* theirs =
        second->InputList[i].aIWInput
            ? static_cast<TIWCustomControl*>(second->InputList[i].aIWInput)
            : second->InputList[i].aIWComboBox;
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, theirs) << i;
  }
  ASSERT_EQ(second->OutputList.size(), page_->OutputList.size());
  for (std::size_t i = 0; i < page_->OutputList.size(); ++i) {
    EXPECT_EQ(second->OutputList[i].item, page_->OutputList[i].item) << i;
    EXPECT_NE(second->OutputList[i].aIWOutput, page_->OutputList[i].aIWOutput) << i;
  }
  EXPECT_EQ(second->RadioGroupList[0].item, page_->RadioGroupList[0].item);
  EXPECT_NE(second->RadioGroupList[0].aIWRadio, page_->RadioGroupList[0].aIWRadio);
  // The lists of the drop-down and the radio group read the shared lines; a page that
  // changes its own list changes a copy.
  TIWComboBox& combo = *page_->InputList[2].aIWComboBox;
  // Equal addresses show that both combo boxes read one shared vector of lines.
  EXPECT_EQ(&combo.Items().lines(), &second->InputList[2].aIWComboBox->Items().lines());
  EXPECT_EQ(&page_->RadioGroupList[0].aIWRadio->Items().lines(),
            &second->RadioGroupList[0].aIWRadio->Items().lines());
  // A copy taken before the change, to compare against after it.
  const std::vector<std::string> shown = combo.Items().lines();
  // Adding to this page's list must copy the lines first; the other page and the shared item's
  // Shown keep the old three entries.
  combo.Items().add("Mine");
  EXPECT_EQ(second->InputList[2].aIWComboBox->Items().lines(), shown);
  EXPECT_EQ(page_->InputList[2]->Shown, shown);

  // The same layout with the first input's upper bound raised, in another folder.
  ServerDir other;
  other.copyFixture("full");
  other.writeBytes("pump.exe", "");
  std::string layout = other.readFixture("full/PUMP.DLY");
  // The whole line is matched so that only the upper bound changes, from 1000 to 1001.
  const std::string line = "INPUT\tQ\tm3/h\t1\t1\t25\t0\t1000\t";
  const std::size_t at = layout.find(line);
  // Stops the test if the fixture no longer holds this exact line.
  ASSERT_NE(at, std::string::npos);
  layout.replace(at, line.size(), "INPUT\tQ\tm3/h\t1\t1\t25\t0\t1001\t");
  other.writeBytes("PUMP.DLY", layout);
  const std::unique_ptr<TORVServerForm> changed = test::buildPage(other);
  ASSERT_EQ(changed->InputList.size(), page_->InputList.size());
  EXPECT_EQ(changed->InputList[0]->Upper, 1001);
  EXPECT_EQ(page_->InputList[0]->Upper, 1000);
  // Only the item that differs is a new copy; items stated alike in the other folder are still the
  // shared ones.
  EXPECT_NE(changed->InputList[0].item, page_->InputList[0].item);
  EXPECT_EQ(changed->InputList[1].item, page_->InputList[1].item);
  EXPECT_EQ(changed->OutputList[0].item, page_->OutputList[0].item);
}

TEST_F(FullLayoutTest, ButtonLinesPlaceTheButtonsAndTheirCompanions) {
  EXPECT_TRUE(page_->HasCalcButton);
  EXPECT_TRUE(page_->HasSaveButton);
  EXPECT_TRUE(page_->HasLoadButton);
  // No HELPBUTTON line, yet the help button still exists with its design values, kept hidden after
  // Continue.
  EXPECT_FALSE(page_->HasHelpButton);

  const TIWButton& solve = *page_->SolveButton;
  EXPECT_EQ(solve.Caption(), "Calculate");
  EXPECT_EQ(solve.Left(), 20);
  EXPECT_EQ(solve.Top(), 444);
  EXPECT_EQ(solve.Width(), 90);
  EXPECT_EQ(solve.Height(), 25);

  EXPECT_EQ(page_->SaveButton->Caption(), "Save set");
  // The save edit starts 1 pixel after the save button: 254 + 75 + 1 = 330.
  EXPECT_EQ(page_->SaveEdit->Left(), 254 + 75 + 1);
  EXPECT_EQ(page_->SaveEdit->Top(), 464);
  EXPECT_EQ(page_->SaveEdit->Height(), 25);
  EXPECT_EQ(page_->SaveEdit->Width(), 107);
  // Likewise the load list follows the load button: 454 + 75 + 1 = 530.
  EXPECT_EQ(page_->LoadFilesBox->Left(), 454 + 75 + 1);
  EXPECT_EQ(page_->LoadFilesBox->Width(), 123);
  EXPECT_EQ(page_->LoadFilesBox->Top(), 464);
  // Both stay hidden until shown; a click on any input hides them again.
  EXPECT_FALSE(page_->SaveEdit->Visible());
  EXPECT_FALSE(page_->LoadFilesBox->Visible());

  // The help button keeps its design.
  EXPECT_EQ(page_->HelpButton->Left(), 152);
  EXPECT_EQ(page_->HelpButton->Caption(), "Help");
}

TEST_F(FullLayoutTest, StatusSpansTheCountedControlsPlusOnePixel) {
  const OutputRec& p = page_->OutputList[0];
  // Right edges of every control the width counts; the first output is counted twice, once as
  // placed and once by its shown text.
  const std::vector<int> rightEdges = {
      230,                         // INPUT Q
      233 + 40,                    // its units label
      300 + 90,                    // INPUT H$
      120 + 90 + 10,               // DROPDOWN at the width the line gave
      120 + 80,                    // OUTPUT P as placed
      p.aIWOutput->Left() + p->W,  // OUTPUT P's text with units
      400 + 60,                    // OUTPUT Eff
      10 + 100,                    // LABEL
      450 + 200,                   // MEMO
      121,                         // MEMO without its file
      10 + 40,
      250 + 100,
      5 + 3,
      360 + 60,  // IMG, PLOT, LINE, PLOT
      10 + 200,
      5 + 690,  // RULE, BOX
      120 + 150,
      300 + 200,  // CHECKBOX, RADIO
      20 + 90,
      254 + 75,
      454 + 75,  // CALCBUTTON, SAVEBUTTON, LOADBUTTON
  };
  // Of the fixed values the box's 5 + 690 = 695 is the largest, and the status width is one more,
  // so 696 unless the output's text edge reaches further.
  const int maxX = *std::max_element(rightEdges.begin(), rightEdges.end());
  EXPECT_EQ(page_->MaxX(), maxX);
  EXPECT_EQ(page_->Status->Width(), maxX + 1);
}

TEST_F(FullLayoutTest, TitleScreenShowsOnlyHeadersAndContinue) {
  // Components lists every control on the page, built ones included; Name() labels any failure.
  for (TIWCustomControl* c : page_->Components()) {
    const bool titleControl = c == page_->Header1 || c == page_->Header2 || c == page_->Header3 ||
                              c == page_->Header4 || c == page_->IWContinueB;
    EXPECT_EQ(c->Visible(), titleControl) << c->Name();
  }
}

TEST_F(FullLayoutTest, ContinueShowsTheDiagramAndTheRequestedButtons) {
  // Submit runs the Continue button's click handler.
  page_->IWContinueB->Submit("");  // the Continue button's click
  for (TIWCustomControl* c : page_->Components()) {
    const bool hidden = c == page_->Header1 || c == page_->Header2 || c == page_->Header3 ||
                        c == page_->Header4 || c == page_->IWContinueB || c == page_->HelpButton ||
                        c == page_->Status || c == page_->SaveEdit || c == page_->LoadFilesBox ||
                        c == page_->ReportButton;  // shown from the first successful solve on
    EXPECT_EQ(c->Visible(), !hidden) << c->Name();
  }
}

TEST_F(FullLayoutTest, AnInputChangeGreysEveryOutput) {
  // Each output first takes its own colour, so the grey after the change can only come from the
  // change.
  for (OutputRec& rec : page_->OutputList) rec.aIWOutput->WebFont().setColor(rec->FontColor);
  // A change event on the first input alone must grey all outputs.
  page_->InputList[0].aIWInput->DoAsyncEvent(TIWAsyncEventType::aeChange, StringList{});
  for (const OutputRec& rec : page_->OutputList) {
    EXPECT_EQ(rec.aIWOutput->WebFont().Color(), kGrey);
    // Only the value is greyed; name labels keep the item's colour.
    if (rec.VarNameLabel) {
      EXPECT_EQ(rec.VarNameLabel->WebFont().Color(), rec->FontColor);
    }
  }
  page_->GrayOut();  // greying twice leaves them grey
  for (const OutputRec& rec : page_->OutputList) {
    EXPECT_EQ(rec.aIWOutput->WebFont().Color(), kGrey);
  }
}

TEST_F(FullLayoutTest, EveryInputControlGreysOutputsOnChangeAndClearsStatusOnClick) {
  std::vector<TIWCustomControl*> inputs = {
      page_->InputList[0].aIWInput, page_->InputList[1].aIWInput, page_->InputList[2].aIWComboBox,
      page_->CheckBoxList[0], page_->RadioGroupList[0].aIWRadio};
  for (TIWCustomControl* input : inputs) {
    SCOPED_TRACE(input->Name());
    // Any non-grey colour shows that this control's change handler greys the output.
    page_->OutputList[0].aIWOutput->WebFont().setColor(123);
    input->DoAsyncEvent(TIWAsyncEventType::aeChange, StringList{});
    EXPECT_EQ(page_->OutputList[0].aIWOutput->WebFont().Color(), kGrey);

    // The status, save edit and load list are made visible so the click must hide them all and
    // clear the text.
    page_->Status->setText("Illegal input for Q = x");
    page_->Status->Show();
    page_->SaveEdit->Show();
    page_->LoadFilesBox->Show();
    input->DoAsyncEvent(TIWAsyncEventType::aeClick, StringList{});
    EXPECT_FALSE(page_->Status->Visible());
    EXPECT_EQ(page_->Status->Text(), "");
    EXPECT_FALSE(page_->SaveEdit->Visible());
    EXPECT_FALSE(page_->LoadFilesBox->Visible());
  }
}

TEST_F(FullLayoutTest, DestroyReleasesTheBuiltItemsOnce) {
  const std::size_t builtIn = 15;  // the design's twelve, the link and report row
  EXPECT_GT(page_->ComponentCount(), builtIn);
  // DoDestroy frees the controls built from the layout and empties every list, leaving the
  // design's built-in controls.
  page_->DoDestroy();
  EXPECT_EQ(page_->ComponentCount(), builtIn);
  EXPECT_TRUE(page_->InputList.empty());
  EXPECT_TRUE(page_->OutputList.empty());
  EXPECT_TRUE(page_->CheckBoxList.empty());
  EXPECT_TRUE(page_->RadioGroupList.empty());
  EXPECT_TRUE(page_->IMGList.empty());
  EXPECT_TRUE(page_->BoxList.empty());
  EXPECT_TRUE(page_->LabelList.empty());
  EXPECT_TRUE(page_->MemoList.empty());
  EXPECT_TRUE(page_->PlotList.empty());
  EXPECT_TRUE(page_->ORVDLayout.empty());
  // The bitmap is released along with the lists.
  EXPECT_EQ(page_->SizeBitMap, nullptr);
  page_->DoDestroy();  // a second call does nothing
  EXPECT_EQ(page_->ComponentCount(), builtIn);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The demo calculation's layout builds, and its status bar spans its diagram.
TEST(DemoLayoutTest, PumpDemoBuilds) {
  test::ServerDir dir;
  // ORV_SOURCE_DIR is a compile definition pointing at the source tree; the demo is copied so the
  // test writes only into its own folder.
  std::filesystem::copy(std::string(ORV_SOURCE_DIR) + "/examples/pump", dir.path(),
                        std::filesystem::copy_options::recursive);
  // The demo's solver program has to be present before the page is built; here it is written in
  // upper case.
  dir.writeBytes("PUMP.EXE", "");
  auto page = test::buildPage(dir);
  EXPECT_EQ(page->DLYFile, dir.path() + "PUMP.DLY");
  EXPECT_FALSE(page->Status->Visible());
  EXPECT_FALSE(page->InputList.empty());
  EXPECT_FALSE(page->OutputList.empty());
  // Width is MaxX + 1, so more than 1 means the demo's diagram has a right edge past 0.
  EXPECT_GT(page->Status->Width(), 1);
  // Calls the Continue handler directly instead of through Submit; either way the Solve button
  // becomes visible.
  page->IWContinueBClick(*page->IWContinueB);
  EXPECT_TRUE(page->SolveButton->Visible());
}

}  // namespace
}  // namespace orv
