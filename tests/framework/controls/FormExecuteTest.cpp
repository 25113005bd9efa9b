// Executing a page's request (TIWForm::DoExecuteForm and ProcessParameters): posted
// values and their intake, repeated names, invisible and read-only controls, collected
// errors, submits to controls, callbacks, the window size, hidden fields, refresh marks
// and the form-id check.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/controls/FormEventSession.h"
#include "framework/controls/SilentAbort.h"
#include "framework/controls/TIWButton.h"
#include "framework/controls/TIWCheckBox.h"
#include "framework/controls/TIWComboBox.h"
#include "framework/controls/TIWEdit.h"
#include "framework/controls/TIWForm.h"
#include "framework/controls/TIWLabel.h"
#include "framework/controls/TIWRadioGroup.h"
#include "framework/controls/TIWRectangle.h"
#include "tests/framework/render/FixedRenderSession.h"

namespace orv {
namespace {

// A session that records what the page asks of it.
class RecordingSession : public testing::FixedRenderSession, public FormEventSession {
 public:
  // One record per PerformCallBack: the form's name, the callback name, and the form's parameters
  // as they stood when the page made the call.
  struct Call {
    std::string sender;
    std::string name;
    std::vector<std::string> params;
  };
  std::vector<Call> calls;
  // Runs inside PerformCallBack while processing is true, so a test can act as the callback's code
  // and see what the page sees during a callback.
  std::function<void()> onCallBack;
  // Reported through CallBackProcessing; it is true only while onCallBack runs, which is what the
  // combo box test observes through IsProcessingAsyncEvent.
  bool processing = false;
  // Stays -1 until SetFormSize is called; the window-size test resets width to -1 before each
  // request to tell whether that request recorded a size.
  int width = -1;
  int height = -1;
  // Off unless a test turns it on, so form ids go unchecked in every other test.
  bool checkFormIds = false;

  // Params() is read when the call happens, so the record holds the parameters the page left after
  // applying its own fields, not the ones the request posted.
  void PerformCallBack(TIWForm& sender, const std::string& name) override {
    calls.push_back({sender.Name(), name, sender.Params()});
    processing = true;
    if (onCallBack) onCallBack();
    processing = false;
  }
  bool CallBackProcessing() const override { return processing; }
  void SetFormSize(int w, int h) override {
    width = w;
    height = h;
  }
  bool CheckFormIds() const override { return checkFormIds; }
};

// An edit box whose value intake fails for one text.
class PickyEdit : public TIWEdit {
 public:
  // Throws before storing anything, so a rejected value leaves the earlier text in place and the
  // page's error collection can be checked per control.
  void SetValue(const std::string& value) override {
    if (value == "bad") throw std::runtime_error("'bad' is not a valid value");
    TIWEdit::SetValue(value);
  }
};

class FormExecuteTest : public ::testing::Test {
 protected:
  // Names are matched against posted field names without regard to case (EDIT1 finds Edit1), and
  // the combo box and radio group get three items each so indexes 1 and 2 are valid.
  FormExecuteTest() {
    page.setName("ORVServerForm");
    page.setWidth(1010);
    page.setHeight(690);
    edit1.setName("Edit1");
    edit2.setName("Edit2");
    box.setName("Box");
    button.setName("Solve");
    label.setName("Label1");
    combo.setName("Combo");
    combo.Items().assign({"a", "b", "c"});
    radio.setName("Radio");
    radio.Items().assign({"x", "y", "z"});
    output.setName("Out");
  }

  // Executes the page with the parameters, as the session does for one request.
  void execute(std::vector<std::string> params) {
    // The binding is a local, so the page is tied to the recording session only for this one
    // request.
    TIWForm::SessionBinding binding(page, session);
    // Replaces the parameters rather than adding to them, so nothing from an earlier request in
    // the same test is seen again.
    page.Params() = std::move(params);
    page.ExecuteForm();
  }
  // The message of the error an execution raises ("" when none).
  std::string executeError(std::vector<std::string> params) {
    // Only std::exception is caught, and the tests compare its message text; an execution that
    // raises nothing yields the empty string.
    try {
      execute(std::move(params));
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  // Members are built in declaration order, so page must come before the control references, whose
  // initializers call page.addNew.
  RecordingSession session;
  TIWForm page;
  // Each control is created and held by the page; the references stay valid for the life of the
  // fixture.
  TIWEdit& edit1 = page.addNew<TIWEdit>();
  TIWEdit& edit2 = page.addNew<TIWEdit>();
  TIWCheckBox& box = page.addNew<TIWCheckBox>();
  TIWButton& button = page.addNew<TIWButton>();
  TIWLabel& label = page.addNew<TIWLabel>();
  TIWComboBox& combo = page.addNew<TIWComboBox>();
  TIWRadioGroup& radio = page.addNew<TIWRadioGroup>();
  TIWRectangle& output = page.addNew<TIWRectangle>();
};

// The checkbox posts as BOX_CHECKBOX and the radio group as RADIO_INPUT, and all of them must be
// applied before OnClick runs, because the handler reads both edit texts.
TEST_F(FormExecuteTest, PostedValuesReachTheirControlsBeforeTheSubmitHandlerRuns) {
  std::string seen;
  button.OnClick = [&](TIWCustomControl&) { seen = edit1.Text() + "|" + edit2.Text(); };
  execute({"IW_FormName=ORVServerForm", "IW_FormClass=TORVServerForm", "EDIT1=60", "EDIT2=a b",
           "BOX_CHECKBOX=on", "COMBO=2", "RADIO_INPUT=1", "IW_Action=SOLVE", "IW_ActionParam="});
  EXPECT_EQ(seen, "60|a b");
  EXPECT_TRUE(box.Checked());
  EXPECT_EQ(combo.ItemIndex(), 2);
  EXPECT_EQ(radio.ItemIndex(), 1);
}

TEST_F(FormExecuteTest, RepeatedNamesArriveJoinedWithCommasInOrder) {
  // All four EDIT1 entries count whatever their case, and the empty one keeps its place, giving
  // "a,b,,c"; EDIT2's single value is untouched.
  execute({"EDIT1=a", "EDIT2=x", "edit1=b", "EDIT1=", "EDIT1=c", "IW_Action=SOLVE"});
  EXPECT_EQ(edit1.Text(), "a,b,,c");
  EXPECT_EQ(edit2.Text(), "x");
  // The combo box reads the text up to the first comma (a multiple-choice post).
  execute({"COMBO=2", "COMBO=2", "IW_Action=SOLVE"});
  EXPECT_EQ(combo.ItemIndex(), 2);
}

TEST_F(FormExecuteTest, InvisibleAndReadOnlyControlsKeepTheirValues) {
  edit1.setText("shown before");
  edit1.setVisible(false);
  edit2.setText("read only");
  edit2.setEditable(false);
  // Both posted values are dropped: the invisible control and the non-editable one keep the text
  // set before the request.
  execute({"EDIT1=posted", "EDIT2=posted", "IW_Action=SOLVE"});
  EXPECT_EQ(edit1.Text(), "shown before");
  EXPECT_EQ(edit2.Text(), "read only");
}

TEST_F(FormExecuteTest, WithoutActionOrParameterNothingIsApplied) {
  bool clicked = false;
  button.OnClick = [&](TIWCustomControl&) { clicked = true; };
  // With IW_Action and IW_ActionParam both empty, posted values are not even applied.
  execute({"EDIT1=posted", "IW_Action=", "IW_ActionParam="});
  EXPECT_EQ(edit1.Text(), "");
  EXPECT_FALSE(clicked);
  // An action parameter alone applies the values but submits to nobody.
  execute({"EDIT1=posted", "IW_Action=", "IW_ActionParam=default"});
  EXPECT_EQ(edit1.Text(), "posted");
  EXPECT_FALSE(clicked);
}

// IW_Action is matched without regard to case ("out" finds Out), and the error names the control
// by its own Name. Labels and rectangles are found but cannot be submitted to. The button case
// expects no error.
TEST_F(FormExecuteTest, SubmitErrorsNameTheControl) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"unknown control", {"IW_Action=NOSUCH"}, "Cannot find submit component."},
      {"label cannot submit",
       {"IW_Action=LABEL1"},
       "Submit control (Label1) does not have a handler."},
      {"rectangle cannot submit",
       {"IW_Action=out"},
       "Submit control (Out) does not have a handler."},
      {"button", {"IW_Action=solve"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(executeError(c.params), c.error);
  }
}

TEST_F(FormExecuteTest, ADisabledControlIsNotSubmittedTo) {
  int clicks = 0;
  std::string param;
  button.OnClick = [&](TIWCustomControl& sender) {
    ++clicks;
    // SubmitParam holds the IW_ActionParam of the request that clicked, so it stays "p1" when the
    // disabled button is skipped on the second request.
    param = static_cast<TIWButton&>(sender).SubmitParam();
  };
  execute({"IW_Action=SOLVE", "IW_ActionParam=p1"});
  button.setEnabled(false);
  execute({"IW_Action=SOLVE", "IW_ActionParam=p2"});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(param, "p1");
}

TEST_F(FormExecuteTest, ASilentAbortInAHandlerIsSwallowed) {
  // SilentAbort ends the handler without reaching the caller; any other exception comes out with
  // its own message.
  button.OnClick = [](TIWCustomControl&) { throw SilentAbort(); };
  EXPECT_EQ(executeError({"IW_Action=SOLVE"}), "");
  button.OnClick = [](TIWCustomControl&) { throw std::runtime_error("handler failed"); };
  EXPECT_EQ(executeError({"IW_Action=SOLVE"}), "handler failed");
}

TEST_F(FormExecuteTest, ErrorsOfValueIntakeAreCollectedAndTheOtherValuesApplied) {
  PickyEdit& picky1 = page.addNew<PickyEdit>();
  picky1.setName("Picky1");
  PickyEdit& picky2 = page.addNew<PickyEdit>();
  picky2.setName("Picky2");
  box.OnChange = [](TIWCustomControl&) { throw std::runtime_error("change failed"); };

  // One error gives the singular heading "exception", and each error is a line of two spaces, the
  // control's Name, a colon and the message, ended by CR LF.
  EXPECT_EQ(executeError({"PICKY1=bad", "EDIT1=kept", "IW_Action=SOLVE"}),
            "The following exception occured\r\n  Picky1: 'bad' is not a valid value\r\n");
  EXPECT_EQ(edit1.Text(), "kept");

  // Box's OnChange error comes last although BOX_CHECKBOX was posted between the two picky values:
  // change notifications run after every value is in. The plural heading is used for three errors,
  // and the values that did not fail are still applied.
  EXPECT_EQ(executeError(
                {"PICKY1=bad", "BOX_CHECKBOX=on", "PICKY2=bad", "EDIT2=also", "IW_Action=SOLVE"}),
            "The following exceptions occured\r\n"
            "  Picky1: 'bad' is not a valid value\r\n"
            "  Picky2: 'bad' is not a valid value\r\n"
            "  Box: change failed\r\n");
  EXPECT_TRUE(box.Checked());
  EXPECT_EQ(edit2.Text(), "also");
}

TEST_F(FormExecuteTest, ChangeNotificationsRunAfterEveryValueIsIn) {
  std::string seenByOnChange;
  box.OnChange = [&](TIWCustomControl&) { seenByOnChange = edit1.Text(); };
  // BOX_CHECKBOX is posted before EDIT1, yet OnChange already sees "later".
  execute({"BOX_CHECKBOX=on", "EDIT1=later", "IW_Action=SOLVE"});
  EXPECT_EQ(seenByOnChange, "later");
  // An unchanged value notifies nobody.
  seenByOnChange = "none";
  // The box is already checked and the upper-case ON still reads as checked, so nothing changes
  // and OnChange does not run.
  execute({"BOX_CHECKBOX=ON", "IW_Action=SOLVE"});
  EXPECT_EQ(seenByOnChange, "none");
}

TEST_F(FormExecuteTest, ACallbackRunsAfterTheValuesWithTheRemainingParameters) {
  std::string seen;
  session.onCallBack = [&] { seen = edit1.Text(); };
  // The callback sees "75,76", so values are applied before it runs. In the parameters it
  // receives, the IW_ fields are gone and the two EDIT1 entries are one joined entry in the place
  // of the first, followed by callback and x.
  execute({"EDIT1=75", "EDIT1=76", "IW_FormName=ORVServerForm", "IW_Action=EDIT1", "IW_width=800",
           "IW_height=600", "callback=EDIT1.DoOnAsyncChange", "x=3"});
  ASSERT_EQ(session.calls.size(), 1u);
  EXPECT_EQ(session.calls[0].sender, "ORVServerForm");
  EXPECT_EQ(session.calls[0].name, "EDIT1.DoOnAsyncChange");
  EXPECT_EQ(seen, "75,76");
  EXPECT_EQ(session.calls[0].params,
            (std::vector<std::string>{"EDIT1=75,76", "callback=EDIT1.DoOnAsyncChange", "x=3"}));
}

TEST_F(FormExecuteTest, ACallbackWithoutControlFieldsChangesNoValue) {
  edit1.setText("unchanged");
  // No field here names a control, so nothing is applied, but the callback named by the callback
  // field still runs.
  execute({"callback=EDIT1.DoOnAsyncClick", "x=1", "y=2", "IW_AjaxID=17"});
  EXPECT_EQ(edit1.Text(), "unchanged");
  ASSERT_EQ(session.calls.size(), 1u);
  EXPECT_EQ(session.calls[0].name, "EDIT1.DoOnAsyncClick");
}

TEST_F(FormExecuteTest, TheWindowSizeResizesThePageWhenBothArePosted) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    int width, height;
    bool recorded;
  };
  // The cases share one page and run in order: "wide" is no number, so the width stays at 800 from
  // the first case while the height becomes 500 and a size is still recorded; a lone width changes
  // nothing and records nothing.
  const std::vector<Case> cases = {
      {"both", {"IW_width=800", "IW_height=600"}, 800, 600, true},
      {"width not a number", {"IW_width=wide", "IW_height=500"}, 800, 500, true},
      {"only one", {"IW_width=300"}, 800, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.width = -1;
    execute(c.params);
    EXPECT_EQ(page.Width(), c.width);
    EXPECT_EQ(page.Height(), c.height);
    EXPECT_EQ(session.width != -1, c.recorded);
  }
}

TEST_F(FormExecuteTest, HiddenFieldsTakeTheirPostedValues) {
  page.HiddenFields().add("Mode=old");
  page.HiddenFields().add("Other=kept");
  // Only the hidden field whose name was posted takes the new value; the others keep theirs.
  execute({"Mode=new", "IW_Action=SOLVE"});
  EXPECT_EQ(page.HiddenFields().value("Mode"), "new");
  EXPECT_EQ(page.HiddenFields().value("Other"), "kept");
}

TEST_F(FormExecuteTest, RefreshMarksAreClearedAndValuesFromTheBrowserLeaveNone) {
  output.setText("changed before");
  ASSERT_TRUE(output.DoRefreshControl());
  // The mark set by setText before the request is cleared by executing, and the value edit1 takes
  // from the browser sets no mark of its own.
  execute({"EDIT1=typed", "callback=EDIT1.DoOnAsyncChange"});
  EXPECT_FALSE(output.DoRefreshControl());
  EXPECT_FALSE(edit1.DoRefreshControl());
  // A change made by the callback is marked.
  session.onCallBack = [&] { output.setText("by the callback"); };
  execute({"EDIT1=again", "callback=EDIT1.DoOnAsyncChange"});
  // Changes made while the callback runs are marked, so output is marked while edit1, changed only
  // by the posted value, is not.
  EXPECT_TRUE(output.DoRefreshControl());
  EXPECT_FALSE(edit1.DoRefreshControl());
}

TEST_F(FormExecuteTest, FieldNamesFindTheirControlsWithoutRegardToCase) {
  // The lookup is reset before finding, and again after the rename, so each lookup sees the
  // current names.
  page.ResetComponentLookup();
  EXPECT_EQ(page.FindComponentByHTMLName("edit1"), &edit1);
  EXPECT_EQ(page.FindComponentByHTMLName("BOX"), &box);
  EXPECT_EQ(page.FindComponentByHTMLName("box_checkbox"), &box);
  EXPECT_EQ(page.FindComponentByHTMLName("RADIO_INPUT"), &radio);
  EXPECT_EQ(page.FindComponentByHTMLName("nosuch"), nullptr);
  // Only whole names match: neither a prefix nor a longer name finds Edit1.
  EXPECT_EQ(page.FindComponentByHTMLName("edit"), nullptr);
  EXPECT_EQ(page.FindComponentByHTMLName("edit12"), nullptr);
  // Page code renames a control between requests: the next request finds it (and the
  // other field names it takes) under the new name only.
  box.setName("Agree");
  page.ResetComponentLookup();
  EXPECT_EQ(page.FindComponentByHTMLName("AGREE"), &box);
  EXPECT_EQ(page.FindComponentByHTMLName("agree_checkbox"), &box);
  EXPECT_EQ(page.FindComponentByHTMLName("BOX"), nullptr);
  EXPECT_EQ(page.FindComponentByHTMLName("box_checkbox"), nullptr);
}

TEST_F(FormExecuteTest, TheFormIdIsCheckedOnlyWithHandlerOptionAndASecondExecution) {
  page.setFormId("F123");
  int asked = 0;
  bool lastValid = false;
  page.OnCheckFormId = [&](TIWForm&, bool& valid) {
    ++asked;
    lastValid = valid;
  };
  // This first execution is not checked: the option is off, and the handler is not asked.
  execute({"IW_FormID_=wrong"});  // the option is off
  session.checkFormIds = true;
  execute({"IW_FormID_=F123"});
  // Only the second execution was checked, with the right id, and the handler was told it was
  // valid.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(lastValid);
  // The id comparison respects case, so "f123" is rejected; the handler is asked first and sees
  // valid as false.
  EXPECT_EQ(executeError({"IW_FormID_=f123"}), "Invalid form Id");
  EXPECT_FALSE(lastValid);
  EXPECT_EQ(executeError({"EDIT1=x"}), "Invalid form Id");  // no id posted
  // The handler may accept the request after all.
  page.OnCheckFormId = [](TIWForm&, bool& valid) { valid = true; };
  EXPECT_EQ(executeError({"IW_FormID_=other"}), "");
  // Without a handler nothing is checked.
  page.OnCheckFormId = nullptr;
  EXPECT_EQ(executeError({"IW_FormID_=other"}), "");
}

// Even with the option on and a handler set, the first execution after showing passes a wrong id;
// the second does not.
TEST_F(FormExecuteTest, TheFirstExecutionAfterShowingIsNotChecked) {
  page.setFormId("F123");
  session.checkFormIds = true;
  page.OnCheckFormId = [](TIWForm&, bool&) {};
  EXPECT_EQ(executeError({"IW_FormID_=wrong"}), "");
  EXPECT_EQ(executeError({"IW_FormID_=wrong"}), "Invalid form Id");
}

TEST_F(FormExecuteTest, TheComboBoxRunsOnChangeOnlyWhileACallbackRuns) {
  int changes = 0;
  combo.OnChange = [&](TIWCustomControl&) { ++changes; };
  // Before any request no callback is running, so the page reports no async event.
  EXPECT_FALSE(page.IsProcessingAsyncEvent());
  session.onCallBack = [&] {
    EXPECT_TRUE(page.IsProcessingAsyncEvent());
    combo.setItemIndex(1);
  };
  execute({"callback=COMBO.DoOnAsyncChange"});
  EXPECT_EQ(changes, 1);
  // Outside a callback, changing the index does not run OnChange.
  combo.setItemIndex(2);  // outside a request
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace orv
