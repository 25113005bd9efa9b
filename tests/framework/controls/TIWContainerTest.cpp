// Ownership, run-time naming, the component list and the tab list of a container.
#include "framework/controls/TIWContainer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/controls/TIWButton.h"
#include "framework/controls/TIWEdit.h"
#include "framework/controls/TIWImage.h"
#include "framework/controls/TIWLabel.h"
#include "framework/controls/TIWRectangle.h"
#include "platform/AsciiText.h"

namespace orv {
namespace {

// Collects each control's Name() in the given order, so a whole component list or tab list can be
// checked with one vector comparison.
std::vector<std::string> names(const std::vector<TIWCustomControl*>& controls) {
  std::vector<std::string> result;
  for (const TIWCustomControl* c : controls) result.push_back(c->Name());
  return result;
}

// Each addNew names the control after its class plus the lowest number not yet used for that
// class. Three rectangles get 1, 2 and 3, and the first edit starts again at 1 because rectangle
// numbers do not count for it.
TEST(TIWContainerTest, RunTimeControlsAreNamedAfterTheirClassWithTheSmallestFreeNumber) {
  TIWContainer page;
  EXPECT_EQ(page.addNew<TIWRectangle>().Name(), "TIWRectangle1");
  EXPECT_EQ(page.addNew<TIWRectangle>().Name(), "TIWRectangle2");
  EXPECT_EQ(page.addNew<TIWRectangle>().Name(), "TIWRectangle3");
  EXPECT_EQ(page.addNew<TIWEdit>().Name(), "TIWEdit1");  // numbers count per class name
}

TEST(TIWContainerTest, RunTimeNamingSkipsTakenNumbers) {
  TIWContainer page;
  TIWRectangle& first = page.addNew<TIWRectangle>();  // TIWRectangle1
  page.addNew<TIWLabel>().setName("TIWRectangle2");   // another component holds the name
  page.addNew<TIWButton>().setName("tiwrectangle4");  // names compare without case
  page.addNew<TIWButton>().setName("TIWRectangle03");  // not the name of number 3
  page.addNew<TIWButton>().setName("TIWRectangle3x");
  // Numbers 1 and 2 are held, and 4 is held when case is ignored. "TIWRectangle03" and
  // "TIWRectangle3x" are not exactly the prefix plus 3, so 3 is the smallest free number; the next
  // call skips 4 and gets 5.
  EXPECT_EQ(page.addNew<TIWRectangle>().Name(), "TIWRectangle3");
  EXPECT_EQ(page.addNew<TIWRectangle>().Name(), "TIWRectangle5");
  first.setName("Status");  // frees number 1
  // With 1 released by the rename, the search starts from 1 again instead of continuing after 5.
  EXPECT_EQ(page.addNew<TIWRectangle>().Name(), "TIWRectangle1");
  // Numbers 1 to 5 are all held now, so the proposed name is 6.
  EXPECT_EQ(page.UniqueComponentName("TIWRectangle"), "TIWRectangle6");
}

// The HTML name is Name() upper-cased, inside a container or not. The input names use it, and
// IsForThisControl matches only that exact upper-case string, so neither the original spelling nor
// a prefix of it counts.
TEST(TIWContainerTest, HtmlNameIsTheUpperCasedName) {
  TIWContainer page;
  TIWEdit& edit = page.addNew<TIWEdit>();
  edit.setName("Edit1");
  EXPECT_EQ(edit.HTMLName(), "EDIT1");
  EXPECT_EQ(edit.GetInputControlNames(), std::vector<std::string>{"EDIT1"});
  EXPECT_TRUE(edit.IsForThisControl("EDIT1"));
  EXPECT_FALSE(edit.IsForThisControl("Edit1"));
  EXPECT_FALSE(edit.IsForThisControl("EDIT"));
  TIWEdit loose;  // outside any container
  loose.setName("saveEdit");
  EXPECT_EQ(loose.HTMLName(), "SAVEEDIT");
}

class PrefixedContainer : public TIWContainer {
 public:
  // Returns a fixed suffix so the tests can see where a container's prefix lands in its children's
  // HTML names.
  std::string ContainerPrefix() const override { return "_REGION1"; }
};

TEST(TIWContainerTest, ContainerPrefixFollowsTheName) {
  PrefixedContainer region;
  TIWButton& button = region.addNew<TIWButton>();
  button.setName("Ok");
  // The name is upper-cased first and the prefix is appended unchanged: "Ok" becomes "OK" and then
  // "OK_REGION1".
  EXPECT_EQ(button.HTMLName(), "OK_REGION1");
}

TEST(TIWContainerTest, NamesMustBeIdentifiersUniqueInTheContainer) {
  TIWContainer page;
  TIWEdit& edit = page.addNew<TIWEdit>();
  edit.setName("SaveEdit");
  TIWButton& button = page.addNew<TIWButton>();
  struct Case {
    const char* name;
    const char* message;
  };
  // Each case must throw invalid_argument with exactly this text. The first clashes with
  // "SaveEdit" only when case is ignored; the others fail the identifier check: empty, leading
  // digit, space, markup characters.
  const Case cases[] = {
      {"saveedit", "A component named saveedit already exists."},
      {"", "'' is not a valid component name."},
      {"1abc", "'1abc' is not a valid component name."},
      {"a b", "'a b' is not a valid component name."},
      {"x\"><script>", "'x\"><script>' is not a valid component name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      button.setName(c.name);
      FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // A rejected name leaves the control's previous run-time name in place.
    EXPECT_EQ(button.Name(), "TIWButton1");
  }
  edit.setName("SAVEEDIT");  // a change of case only
  // Renaming a control to a case variant of its own name is not a clash, and lookup still finds it
  // in any case.
  EXPECT_EQ(page.FindComponent("saveedit"), &edit);
  button.setName("SaveButton");
  EXPECT_EQ(page.FindComponent("SAVEBUTTON"), &button);
  // After the rename the old name no longer resolves, and number 1 is free again for the next
  // button.
  EXPECT_EQ(page.FindComponent("TIWButton1"), nullptr);
  EXPECT_EQ(page.UniqueComponentName("TIWButton"), "TIWButton1");
}

TEST(TIWContainerTest, EveryNameIsFoundInAnyCaseAfterAddsRenamesAndRemovals) {
  TIWContainer page;
  // Names whose order differs between upper and lower case ('_' lies between them).
  const std::vector<std::string> given = {"b_", "B1", "a", "Z", "_z", "zz", "Ab", "aB_2", "y"};
  // Keeps each control pointer so every lookup can be checked by identity after later renames and
  // removals.
  std::vector<TIWCustomControl*> added;
  for (const std::string& name : given) {
    TIWEdit& edit = page.addNew<TIWEdit>();
    edit.setName(name);
    added.push_back(&edit);
  }
  // These five are named TIWRectangle1 to TIWRectangle5.
  for (int i = 0; i < 5; ++i) added.push_back(&page.addNew<TIWRectangle>());
  // Each control must be found by its exact, upper-cased and lower-cased name.
  auto expectAllFound = [&] {
    for (TIWCustomControl* control : added) {
      SCOPED_TRACE(control->Name());
      EXPECT_EQ(page.FindComponent(control->Name()), control);
      EXPECT_EQ(page.FindComponent(upperAscii(control->Name())), control);
      EXPECT_EQ(page.FindComponent(lowerAscii(control->Name())), control);
    }
  };
  expectAllFound();
  // Near misses must all fail: a prefix ("b" of "b_"), a longer name, an empty name, and a
  // rectangle number beyond the five added.
  for (const char* missing : {"", "b", "B_1", "zzz", "_", "TIWRectangle6"})
    EXPECT_EQ(page.FindComponent(missing), nullptr) << missing;

  added[2]->setName("zzz");  // "a" moves from the front to the back
  added[3]->setName("z");    // only the letter case changes
  // The old name "a" stops resolving once its control takes "zzz".
  EXPECT_EQ(page.FindComponent("a"), nullptr);
  // "ZZZ" clashes with the "zzz" just taken when case is ignored, so the rename is refused and
  // "b_" stays.
  EXPECT_THROW(added[0]->setName("ZZZ"), std::invalid_argument);
  EXPECT_EQ(added[0]->Name(), "b_");
  // Index 4 is the "_z" edit. Its pointer is dropped from the list too, because removal destroys
  // the control.
  page.removeControl(*added[4]);
  added.erase(added.begin() + 4);
  expectAllFound();
  EXPECT_EQ(page.FindComponent("_z"), nullptr);
  // Rectangles 1 to 5 still hold their names, so the next one is 6.
  EXPECT_EQ(page.addNew<TIWRectangle>().Name(), "TIWRectangle6");
}

// Components() keeps the order of addNew, and each child has the page as both parent and owner.
// FindComponent ignores case and returns null for an unknown name.
TEST(TIWContainerTest, ComponentListKeepsInsertionOrderAndParents) {
  TIWContainer page;
  TIWLabel& header = page.addNew<TIWLabel>();
  TIWButton& solve = page.addNew<TIWButton>();
  TIWEdit& edit = page.addNew<TIWEdit>();
  EXPECT_EQ(names(page.Components()),
            (std::vector<std::string>{"TIWLabel1", "TIWButton1", "TIWEdit1"}));
  EXPECT_EQ(page.ComponentCount(), 3u);
  for (TIWCustomControl* c : page.Components()) {
    EXPECT_EQ(c->Parent(), &page);
    EXPECT_EQ(c->Owner(), &page);
  }
  EXPECT_EQ(page.FindComponent("tiwlabel1"), &header);
  EXPECT_EQ(page.FindComponent("TIWButton1"), &solve);
  EXPECT_EQ(page.FindComponent("TIWEdit1"), &edit);
  EXPECT_EQ(page.FindComponent("nothing"), nullptr);
}

// Every control enters the tab list in the order it was added, but TabOrder reports its index only
// for controls that take part. The label keeps -1 while still occupying slot 1, so the edit
// reports 2.
TEST(TIWContainerTest, ControlsAddedAtRunTimeGoToTheEndOfTheTabList) {
  TIWContainer page;
  TIWButton& a = page.addNew<TIWButton>();
  TIWLabel& label = page.addNew<TIWLabel>();
  TIWEdit& b = page.addNew<TIWEdit>();
  EXPECT_EQ(a.TabOrder(), 0);
  EXPECT_EQ(label.TabOrder(), -1);  // no tab order, whatever its place in the list
  EXPECT_EQ(b.TabOrder(), 2);
  EXPECT_EQ(names(page.TabList()),
            (std::vector<std::string>{"TIWButton1", "TIWLabel1", "TIWEdit1"}));
}

TEST(TIWContainerTest, SettingTabOrderMovesTheControlInTheTabList) {
  struct Case {
    const char* label;
    int moveThirdTo;
    std::vector<std::string> order;
  };
  // Four buttons A to D start with tab orders 0 to 3, and C is moved. Any negative value, or a
  // value past the last index, puts it last, the same as 3.
  const Case cases[] = {
      {"to the front", 0, {"C", "A", "B", "D"}},
      {"to the middle", 1, {"A", "C", "B", "D"}},
      {"to its own place", 2, {"A", "B", "C", "D"}},
      {"to the last place", 3, {"A", "B", "D", "C"}},
      {"-1 appends", -1, {"A", "B", "D", "C"}},
      {"other negatives append", -7, {"A", "B", "D", "C"}},
      {"beyond the end appends", 99, {"A", "B", "D", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TIWContainer page;
    for (const char* n : {"A", "B", "C", "D"}) page.addNew<TIWButton>().setName(n);
    TIWCustomControl& third = *page.FindComponent("C");
    third.setTabOrder(c.moveThirdTo);
    EXPECT_EQ(names(page.TabList()), c.order);
    // After a move every control's TabOrder is renumbered to its new position; for example, moving
    // C to 0 gives C 0, A 1, B 2, D 3.
    for (std::size_t i = 0; i < c.order.size(); ++i)
      EXPECT_EQ(page.FindComponent(c.order[i])->TabOrder(), int(i));
    // Moving a control in the tab list never changes the order of the component list.
    EXPECT_EQ(names(page.Components()), (std::vector<std::string>{"A", "B", "C", "D"}));
  }
}

TEST(TIWContainerTest, DesignTimeTabOrdersAsThePageSetsThem) {
  // The calculator page's buttons and edits get tab orders 0..6 one by one, in an order
  // that differs from their creation order.
  TIWContainer page;
  TIWButton& continueButton = page.addNew<TIWButton>();
  TIWButton& save = page.addNew<TIWButton>();
  TIWEdit& saveEdit = page.addNew<TIWEdit>();
  // Trace: the tab list starts as continue, save, saveEdit. Moving save to 0 gives save, continue,
  // saveEdit; moving saveEdit to 1 gives save, saveEdit, continue; continue is already at 2, so
  // each control ends with the value set.
  save.setTabOrder(0);
  saveEdit.setTabOrder(1);
  continueButton.setTabOrder(2);
  EXPECT_EQ(save.TabOrder(), 0);
  EXPECT_EQ(saveEdit.TabOrder(), 1);
  EXPECT_EQ(continueButton.TabOrder(), 2);
}

TEST(TIWContainerTest, ImageIsInTheTabOrderOnlyWithAClickHandler) {
  TIWContainer page;
  page.addNew<TIWButton>();
  TIWImage& image = page.addNew<TIWImage>();
  // Without a click handler the image has no tab order. Assigning one gives it index 1 after the
  // button, and clearing it returns it to -1.
  EXPECT_EQ(image.TabOrder(), -1);
  image.setOnClick([](TIWCustomControl&) {});
  EXPECT_EQ(image.TabOrder(), 1);
  image.setOnClick(nullptr);
  EXPECT_EQ(image.TabOrder(), -1);
}

TEST(TIWContainerTest, RemovingAControlDestroysItAndDropsEveryLink) {
  TIWContainer page;
  TIWEdit& edit = page.addNew<TIWEdit>();
  TIWLabel& label = page.addNew<TIWLabel>();
  TIWButton& button = page.addNew<TIWButton>();
  // Links the label to the edit and makes the edit active, so the removal has both references to
  // clear.
  label.setForControl(&edit);
  edit.SetFocus();
  EXPECT_EQ(page.ActiveControl(), &edit);
  // Removal clears the active control and the label's link, drops the name from lookup, and
  // renumbers tab orders, moving the button from 2 to 1.
  page.removeControl(edit);
  EXPECT_EQ(page.ActiveControl(), nullptr);
  EXPECT_EQ(label.ForControl(), nullptr);
  EXPECT_EQ(page.FindComponent("TIWEdit1"), nullptr);
  EXPECT_EQ(names(page.Components()), (std::vector<std::string>{"TIWLabel1", "TIWButton1"}));
  EXPECT_EQ(button.TabOrder(), 1);
  EXPECT_EQ(page.addNew<TIWEdit>().Name(), "TIWEdit1");  // the name is free again
  TIWButton stranger;
  // A control that belongs elsewhere is ignored; the count stays at 3: label, button and the new
  // edit.
  page.removeControl(stranger);  // not ours: nothing happens
  EXPECT_EQ(page.ComponentCount(), 3u);
}

// Counts destructions in the order they happen.
class CountingButton : public TIWButton {
 public:
  // Holds a reference to the log, so the log must outlive the button. The destructor appends this
  // button's tag.
  CountingButton(std::vector<std::string>& log, std::string tag)
      : log_(log), tag_(std::move(tag)) {}
  ~CountingButton() override { log_.push_back(tag_); }

 private:
  std::vector<std::string>& log_;
  std::string tag_;
};

// The container destroys its children in reverse order of creation.
TEST(TIWContainerTest, DestroysItsControlsLastCreatedFirst) {
  std::vector<std::string> log;
  {
    TIWContainer page;
    page.addNew<CountingButton>(log, "first");
    page.addNew<CountingButton>(log, "second");
    page.addNew<CountingButton>(log, "third");
  }
  EXPECT_EQ(log, (std::vector<std::string>{"third", "second", "first"}));
}

TEST(TIWContainerTest, SetFocusNeedsAControlThatCanReceiveFocus) {
  TIWContainer page;
  // A rectangle cannot receive focus by default, so SetFocus throws runtime_error and leaves
  // ActiveControl unset.
  TIWRectangle& status = page.addNew<TIWRectangle>();
  try {
    status.SetFocus();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Control cannot receive focus");
  }
  EXPECT_EQ(page.ActiveControl(), nullptr);
  TIWEdit& edit = page.addNew<TIWEdit>();
  edit.SetFocus();
  EXPECT_EQ(page.ActiveControl(), &edit);
  // Once allowed, the rectangle takes focus and replaces the edit as the active control.
  status.setCanReceiveFocus(true);
  status.SetFocus();
  EXPECT_EQ(page.ActiveControl(), &status);
  TIWEdit loose;
  EXPECT_NO_THROW(loose.SetFocus());  // no page to focus it on
}

}  // namespace
}  // namespace orv
