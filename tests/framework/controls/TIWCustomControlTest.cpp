// The common control: asynchronous event dispatch, submit settings, the parts few controls
// have, and TIWControl's value hand-over to a collecting container.
#include "framework/controls/TIWCustomControl.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "framework/controls/TIWButton.h"
#include "framework/controls/TIWContainer.h"
#include "framework/controls/TIWControl.h"
#include "framework/controls/TIWEdit.h"
#include "framework/controls/TIWRectangle.h"

namespace orv {
namespace {

// The handler receives the control itself and the very same parameter list object. While it runs,
// GetAsyncParam looks names up ignoring case ("X" finds "x=12"), the int form parses the value or
// returns the default, and a missing name gives an empty string.
TEST(TIWCustomControlTest, AsyncDispatcherRunsTheAssignedHandlerWithItsParameters) {
  TIWEdit edit;
  const StringList params({"x=12", "y=7", "which=1", "modifiers=SHIFT_MASK,"});
  int calls = 0;
  edit.setOnAsyncClick([&](TIWCustomControl& sender, const StringList& eventParams) {
    ++calls;
    EXPECT_EQ(&sender, &edit);
    EXPECT_EQ(&eventParams, &params);
    EXPECT_EQ(sender.GetAsyncParam("X"), "12");
    EXPECT_EQ(sender.GetAsyncParam("y", -1), 7);
    EXPECT_EQ(sender.GetAsyncParam("modifiers", -1), -1);  // not a number: the default
    EXPECT_EQ(sender.GetAsyncParam("missing"), "");
  });
  edit.DoAsyncEvent(TIWAsyncEventType::aeClick, params);
  EXPECT_EQ(calls, 1);
  // The parameters are set only for the handler's run and reset afterwards, so later lookups give
  // "".
  EXPECT_EQ(edit.AsyncParams(), nullptr);  // only while the handler runs
  EXPECT_EQ(edit.GetAsyncParam("x"), "");
  edit.DoAsyncEvent(TIWAsyncEventType::aeChange, params);  // no handler: nothing
  EXPECT_EQ(calls, 1);
}

TEST(TIWCustomControlTest, AsyncHandlersOfADisabledControlDoNotRun) {
  TIWEdit edit;
  int calls = 0;
  edit.setOnAsyncChange([&](TIWCustomControl&, const StringList&) { ++calls; });
  // A disabled control skips its async handlers entirely; enabling it again lets the same handler
  // run.
  edit.setEnabled(false);
  edit.DoAsyncEvent(TIWAsyncEventType::aeChange, StringList());
  EXPECT_EQ(calls, 0);
  edit.setEnabled(true);
  edit.DoAsyncEvent(TIWAsyncEventType::aeChange, StringList());
  EXPECT_EQ(calls, 1);
}

TEST(TIWCustomControlTest, ParametersAreRestoredWhenAHandlerThrows) {
  TIWEdit edit;
  edit.setOnAsyncExit(
      [](TIWCustomControl&, const StringList&) { throw std::runtime_error("boom"); });
  // When the handler throws, the exception still reaches the caller and the parameter pointer is
  // reset to null.
  EXPECT_THROW(edit.DoAsyncEvent(TIWAsyncEventType::aeExit, StringList({"a=1"})),
               std::runtime_error);
  EXPECT_EQ(edit.AsyncParams(), nullptr);
}

// Sets, fires and clears one event kind at a time, so every other slot must be empty while that
// kind is set.
TEST(TIWCustomControlTest, EachEventKindHasItsOwnSlot) {
  TIWButton button;
  for (int e = 0; e < kAsyncEventTypeCount; ++e) {
    const auto type = static_cast<TIWAsyncEventType>(e);
    int hits = 0;
    button.setAsyncEventHandler(type, [&](TIWCustomControl&, const StringList&) { ++hits; });
    button.DoAsyncEvent(type, StringList());
    EXPECT_EQ(hits, 1) << "event " << e;
    for (int other = 0; other < kAsyncEventTypeCount; ++other) {
      if (other != e) {
        EXPECT_FALSE(button.AsyncEventHandler(static_cast<TIWAsyncEventType>(other)));
      }
    }
    button.setAsyncEventHandler(type, nullptr);
    EXPECT_FALSE(button.AsyncEventHandler(type));
  }
}

// Pairs each named setter and getter with its event kind through member pointers.
TEST(TIWCustomControlTest, NamedEventsAreTheSlotsOfTheirKinds) {
  using Setter = void (TIWCustomControl::*)(AsyncEvent);
  using Getter = const AsyncEvent& (TIWCustomControl::*)() const;
  struct Case {
    Setter set;
    Getter get;
    TIWAsyncEventType type;
  };
  using C = TIWCustomControl;
  using T = TIWAsyncEventType;
  const Case cases[] = {
      {&C::setOnAsyncClick, &C::OnAsyncClick, T::aeClick},
      {&C::setOnAsyncDoubleClick, &C::OnAsyncDoubleClick, T::aeDoubleClick},
      {&C::setOnAsyncChange, &C::OnAsyncChange, T::aeChange},
      {&C::setOnAsyncEnter, &C::OnAsyncEnter, T::aeEnter},
      {&C::setOnAsyncExit, &C::OnAsyncExit, T::aeExit},
      {&C::setOnAsyncKeyDown, &C::OnAsyncKeyDown, T::aeKeyDown},
      {&C::setOnAsyncKeyUp, &C::OnAsyncKeyUp, T::aeKeyUp},
      {&C::setOnAsyncKeyPress, &C::OnAsyncKeyPress, T::aeKeyPress},
      {&C::setOnAsyncMouseDown, &C::OnAsyncMouseDown, T::aeMouseDown},
      {&C::setOnAsyncMouseMove, &C::OnAsyncMouseMove, T::aeMouseMove},
      {&C::setOnAsyncMouseOver, &C::OnAsyncMouseOver, T::aeMouseOver},
      {&C::setOnAsyncMouseOut, &C::OnAsyncMouseOut, T::aeMouseOut},
      {&C::setOnAsyncMouseUp, &C::OnAsyncMouseUp, T::aeMouseUp},
      {&C::setOnAsyncSelect, &C::OnAsyncSelect, T::aeSelect},
      {&C::setOnAsyncLoad, &C::OnAsyncLoad, T::aeLoad},
      {&C::setOnAsyncUnLoad, &C::OnAsyncUnLoad, T::aeUnLoad},
  };
  // One case per event kind, so no kind is left without a named accessor.
  ASSERT_EQ(std::size(cases), static_cast<std::size_t>(kAsyncEventTypeCount));
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    TIWButton button;
    EXPECT_FALSE((button.*c.get)());
    int first = 0, second = 0;
    (button.*c.set)([&](TIWCustomControl&, const StringList&) { ++first; });
    // The named getter returns a reference to the same slot that AsyncEventHandler gives for that
    // kind.
    EXPECT_EQ(&(button.*c.get)(), &button.AsyncEventHandler(c.type));
    // A new handler replaces the old one; an empty one removes it.
    (button.*c.set)([&](TIWCustomControl&, const StringList&) { ++second; });
    button.DoAsyncEvent(c.type, StringList());
    // Only the replacing handler runs.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    (button.*c.set)(nullptr);
    EXPECT_FALSE((button.*c.get)());
    button.DoAsyncEvent(c.type, StringList());
    EXPECT_EQ(second, 1);
  }
}

// The parts few controls have share one block: each keeps its own value whatever the
// others do, a handler can change the others while it runs, and a control that never
// had them (or has let them go) answers the defaults.
TEST(TIWCustomControlTest, RarePartsKeepTheirValuesSideBySide) {
  // A rectangle that never set any rare part reports the defaults: empty strings, no extra
  // parameters, the default border width, render size on and no click handler.
  TIWRectangle fresh;
  EXPECT_EQ(fresh.Hint(), "");
  EXPECT_TRUE(fresh.ExtraTagParams().empty());
  EXPECT_EQ(fresh.BorderOptions().Width(), TIWBorderOptions().Width());
  EXPECT_TRUE(fresh.StyleRenderOptions().RenderSize());
  EXPECT_FALSE(fresh.OnAsyncClick());
  EXPECT_EQ(fresh.Css(), "");

  TIWRectangle box;
  box.setHint("press to clear");
  box.ExtraTagParams().add("data-x=\"1\"");
  box.BorderOptions().setWidth(3);
  box.setRenderSize(false);
  int clicks = 0;
  box.setOnAsyncClick([&](TIWCustomControl& sender, const StringList&) {
    ++clicks;
    sender.setHint("");  // the block stays while the handler runs
    static_cast<TIWRectangle&>(sender).BorderOptions().setWidth(5);
    // The parameters passed to DoAsyncEvent are readable inside the handler.
    EXPECT_EQ(sender.GetAsyncParam("x"), "1");
  });
  box.setCss("frame");
  box.setConfirmation("Sure?");

  EXPECT_EQ(box.Hint(), "press to clear");
  EXPECT_EQ(box.ExtraTagParams().lines(), std::vector<std::string>{"data-x=\"1\""});
  EXPECT_EQ(box.BorderOptions().Width(), 3);
  EXPECT_FALSE(box.StyleRenderOptions().RenderSize());
  box.DoAsyncEvent(TIWAsyncEventType::aeClick, StringList({"x=1"}));
  EXPECT_EQ(clicks, 1);
  // Both changes made inside the handler are visible after it returns.
  EXPECT_EQ(box.Hint(), "");
  EXPECT_EQ(box.BorderOptions().Width(), 5);
  EXPECT_EQ(box.AsyncParams(), nullptr);

  // Clearing the handler and the CSS class does not drop the other rare parts; the confirmation,
  // the extra parameter and the render size setting stay.
  box.setOnAsyncClick(nullptr);
  box.setCss("");
  EXPECT_FALSE(box.OnAsyncClick());
  EXPECT_EQ(box.Css(), "");
  EXPECT_EQ(box.Confirmation(), "Sure?");
  EXPECT_EQ(box.ExtraTagParams().size(), 1u);
  EXPECT_FALSE(box.StyleRenderOptions().RenderSize());
}

TEST(TIWCustomControlTest, LockOnAsyncEventsIsASetOfEventBits) {
  TIWButton button;
  button.setLockOnAsyncEvents(asyncEventBit(TIWAsyncEventType::aeClick) |
                              asyncEventBit(TIWAsyncEventType::aeUnLoad));
  // One bit per event kind: 0x8001 is bit 0 for click and bit 15 for unload.
  EXPECT_EQ(button.LockOnAsyncEvents(), 0x8001u);
}

TEST(TIWCustomControlTest, SubmitOnAsyncEventFollowsInputUntilSet) {
  TIWEdit edit;
  TIWButton button;
  // An edit defaults to true and a button to false; an explicit setting overrides either default.
  EXPECT_TRUE(edit.SubmitOnAsyncEvent());
  EXPECT_FALSE(button.SubmitOnAsyncEvent());
  edit.setSubmitOnAsyncEvent(false);
  button.setSubmitOnAsyncEvent(true);
  EXPECT_FALSE(edit.SubmitOnAsyncEvent());
  EXPECT_TRUE(button.SubmitOnAsyncEvent());
}

// Claims child values and records the last one as "name=value", so the hand-over can be checked.
class CollectingContainer : public TIWContainer {
 public:
  bool CollectsChildValues() const override { return true; }
  void SetChildValue(TIWControl& child, const std::string& value) override {
    received = child.Name() + "=" + value;
  }
  std::string received;
};

// A minimal concrete input control; its class name yields run-time names such as PlainInput1.
class PlainInput : public TIWControl {
 public:
  const char* ClassName() const override { return "PlainInput"; }
  bool SupportsInput() const override { return true; }
};

TEST(TIWCustomControlTest, TIWControlHandsValuesToACollectingContainerAndMarksItself) {
  CollectingContainer region;
  PlainInput& input = region.addNew<PlainInput>();
  // SetValue reaches the collecting container as "PlainInput1=42" and marks the control for
  // refresh.
  input.SetValue("42");
  EXPECT_EQ(region.received, "PlainInput1=42");
  EXPECT_TRUE(input.DoRefreshControl());
  // Submit stores the parameter that GetSubmitParam returns.
  input.Submit("p");
  EXPECT_EQ(input.GetSubmitParam(), "p");

  TIWContainer page;  // collects nothing
  PlainInput& other = page.addNew<PlainInput>();
  other.SetValue("1");
  // With a container that does not collect, SetValue still marks the control for refresh.
  EXPECT_TRUE(other.DoRefreshControl());
}

}  // namespace
}  // namespace orv
