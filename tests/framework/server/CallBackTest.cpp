// Asynchronous callbacks of a session: the callback registry, the response document of
// "/$/callback" (partial render, re-submit script, unknown callbacks, errors), and the
// edge cases of stale pages, disabled controls and freed pages.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/controls/TIWAppForm.h"
#include "framework/controls/TIWButton.h"
#include "framework/controls/TIWEdit.h"
#include "framework/controls/TIWRectangle.h"
#include "framework/server/CurrentSession.h"
#include "framework/server/TIWServerControllerBase.h"
#include "tests/framework/server/SessionTestSupport.h"

namespace orv::test {
namespace {

// The XML declaration that every callback answer starts with. rfind(kXmlHead, 0) == 0 tests that a
// document begins with it.
constexpr char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// A small page: an input with asynchronous change and click handlers and an output.
class CalcPage : public TIWAppForm {
 public:
  // The in-class initializers of edit and out run before this body, so both controls exist when
  // they are named and their handlers set. The change handler records the count, the parameters it
  // got and the edit's text at that moment, then runs onChange if a test set one.
  explicit CalcPage(const std::string& name) {
    setName(name);
    edit.setName("Edit1");
    out.setName("Out");
    edit.setOnAsyncChange([this](TIWCustomControl&, const StringList& params) {
      ++changes;
      seenParams = params.lines();
      seenText = edit.Text();
      if (onChange) onChange();
    });
    edit.setOnAsyncClick([this](TIWCustomControl&, const StringList&) { ++clicks; });
  }
  const char* ClassName() const override { return "TCalcPage"; }

  // addNew is called in declaration order, so the edit is added to the page before the output
  // rectangle.
  TIWEdit& edit = addNew<TIWEdit>();
  TIWRectangle& out = addNew<TIWRectangle>();
  int changes = 0;
  int clicks = 0;
  std::string seenText;
  std::vector<std::string> seenParams;
  // Optional extra work for the change handler; tests use it to change the output, switch pages or
  // throw.
  std::function<void()> onChange;
};

class CallBackTest : public ::testing::Test {
 protected:
  // The app path and the settings hook are in place before the controller is created. The session
  // is then made from registry and creating, and CurrentSessionScope binds it for the calls that
  // follow.
  void SetUp() override {
    setAppPathForTesting(dir.path());
    ProbeController::storedSettings = [](ProbeController& c) { c.SetAppName("ORVWS_8001"); };
    controller = TIWServerControllerBase::New<ProbeController>();
    session = newSession(registry, creating);
    bind = std::make_unique<CurrentSessionScope>(session.get());
  }
  // Undoes SetUp in reverse order: unbind, unlock and drop the session, free the registry, drop
  // the controller, and clear the settings hook so the next test starts without it.
  void TearDown() override {
    bind.reset();
    if (session) session->Unlock();
    session.reset();
    registry.FreeAll();
    controller.reset();
    ProbeController::storedSettings = nullptr;
  }

  // The session takes ownership of the page. The returned reference stays usable until the page is
  // removed and freed, as in ACallbackOfAFreedPageIsNotRun.
  CalcPage& addPage(const std::string& name) {
    auto page = std::make_unique<CalcPage>(name);
    CalcPage& p = *page;
    session->AddForm(std::move(page));
    return p;
  }
  // A full page request: executes the parameters and renders the page (which registers
  // the callbacks); returns the document.
  std::string submit(const std::vector<std::string>& params) {
    THttpRequest request;
    THttpReply reply;
    session->Initialize(request, reply);
    // ProcessForm writes the whole page into the reply; a reply without a content stream yields an
    // empty string.
    session->ProcessForm(reply, params);
    return reply.mContentStream ? reply.mContentStream->readAll() : std::string();
  }
  // An asynchronous request; returns the response document.
  std::string callback(const std::vector<std::string>& params) {
    THttpRequest request;
    THttpReply reply;
    session->Initialize(request, reply);
    session->ProcessCallBack(reply, params);
    // Every callback answer, including errors and unknown names, is expected as UTF-8 XML.
    EXPECT_EQ(reply.mContentType, "text/xml; charset=UTF-8");
    return reply.mContentStream ? reply.mContentStream->readAll() : std::string();
  }

  TempDir dir;
  std::unique_ptr<TIWServerControllerBase> controller;
  TIWSessions registry;
  CreatingRequest creating;
  std::shared_ptr<TIWApplication> session;
  std::unique_ptr<CurrentSessionScope> bind;
};

// Rendering registers each assigned async event under the page name, the upper-cased control name
// and the handler method. The page script hooks the control, and only the two events CalcPage
// assigns appear.
TEST_F(CallBackTest, ARenderRegistersOneQualifiedCallbackPerAssignedEvent) {
  CalcPage& page = addPage("Main");
  session->SetActiveForm(page);
  const std::string document = submit({});
  EXPECT_NE(document.find("EDIT1IWCL.HookDefaultHandlers("), std::string::npos);
  EXPECT_EQ(session->CallBacks().Names(),
            (std::vector<std::string>{"Main.EDIT1.DoOnAsyncChange", "Main.EDIT1.DoOnAsyncClick"}));
}

// Values are applied before the handler runs, so the handler already reads 75. The handler gets
// only the control's value and the callback name, not IW_FormName, IW_FormClass or IW_Action. The
// answer carries the form element and the changed OUT, but not the edit.
TEST_F(CallBackTest, ACallbackRunsTheHandlerAndUpdatesOnlyWhatChanged) {
  CalcPage& page = addPage("Main");
  session->SetActiveForm(page);
  submit({});
  page.onChange = [&] { page.out.setText("3.50"); };
  const std::string xml = callback({"IW_FormName=Main", "IW_FormClass=TCalcPage", "EDIT1=75",
                                    "IW_Action=EDIT1", "callback=EDIT1.DoOnAsyncChange"});
  EXPECT_EQ(page.changes, 1);
  EXPECT_EQ(page.seenText, "75");
  EXPECT_EQ(page.edit.Text(), "75");
  EXPECT_EQ(page.seenParams,
            (std::vector<std::string>{"EDIT1=75", "callback=EDIT1.DoOnAsyncChange"}));
  EXPECT_EQ(xml.rfind(kXmlHead, 0), 0u);
  EXPECT_NE(xml.find("<control id=\"Main\" type=\"IWFORM\"></control>"), std::string::npos);
  EXPECT_NE(xml.find("<control id=\"OUT\" type=\"IWRECTANGLE\">"), std::string::npos);
  EXPECT_NE(xml.find("3.50"), std::string::npos);
  // The value the visitor typed is not echoed back.
  EXPECT_EQ(xml.find("id=\"EDIT1\""), std::string::npos);
  EXPECT_NE(xml.find("<submit>/$/</submit>"), std::string::npos);
}

// The request names EDIT1.DoOnAsyncClick without the page, yet the registered
// Main.EDIT1.DoOnAsyncClick runs, and the unknown x and y are ignored. The expected text fixes the
// five elements and their CRLF separators.
TEST_F(CallBackTest, ACallbackThatChangesNothingStillAnswersAllFiveElementsAndThePage) {
  CalcPage& page = addPage("Main");
  session->SetActiveForm(page);
  submit({});
  EXPECT_EQ(
      callback({"IW_FormName=Main", "callback=EDIT1.DoOnAsyncClick", "x=1", "y=2"}),
      std::string(kXmlHead) +
          "<response>\r\n<update>\r\n<control id=\"Main\" type=\"IWFORM\"></control></update>\r\n"
          "<execute></execute>\r\n<rewrite></rewrite>\r\n<submit>/$/</submit>\r\n"
          "<trackid></trackid></response>");
  EXPECT_EQ(page.clicks, 1);
}

// IW_FormName names a page that is not active, so the posted EDIT1 value is dropped and the change
// handler does not run.
TEST_F(CallBackTest, AStalePageNameAppliesNothingAndRunsNoCallback) {
  CalcPage& page = addPage("Main");
  session->SetActiveForm(page);
  submit({});
  page.edit.setText("before");
  const std::string xml = callback(
      {"IW_FormName=OldPage", "EDIT1=stale", "IW_Action=EDIT1", "callback=EDIT1.DoOnAsyncChange"});
  EXPECT_EQ(page.edit.Text(), "before");
  EXPECT_EQ(page.changes, 0);
  // The active page answers as usual.
  EXPECT_NE(xml.find("<control id=\"Main\" type=\"IWFORM\">"), std::string::npos);
}

// The missing name is written into a script string inside CDATA. A name containing markup is left
// out of the message, and a double quote is escaped with a backslash so it cannot end the string.
TEST_F(CallBackTest, AnUnknownCallbackTellsTheBrowserToLogIt) {
  CalcPage& page = addPage("Main");
  session->SetActiveForm(page);
  submit({});
  struct Case {
    const char* name;
    std::string callback;
    std::string literal;
  };
  const std::vector<Case> cases = {
      {"plain name", "NOSUCH.DoOnAsyncClick",
       "<literal><![CDATA[logMessage(\"Callback method not found: "
       "NOSUCH.DoOnAsyncClick\")]]></literal>"},
      {"unsafe name left out", "<script>alert(1)</script>",
       "<literal><![CDATA[logMessage(\"Callback method not found\")]]></literal>"},
      {"quotes cannot end the string", "a\"b",
       "<literal><![CDATA[logMessage(\"Callback method not found: a\\\"b\")]]></literal>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = callback({"callback=" + c.callback});
    EXPECT_NE(xml.find(c.literal), std::string::npos) << xml;
    EXPECT_NE(xml.find("type=\"IWFORM\""), std::string::npos);
  }
}

// When the handler makes another page active, the update element stays empty even though OUT
// changed. Instead, a literal script submits the whole form to /$/, so the browser loads the new
// page.
TEST_F(CallBackTest, ShowingAnotherPageAnswersTheResubmitScriptAndNoUpdates) {
  CalcPage& first = addPage("Main");
  CalcPage& second = addPage("Second");
  session->SetActiveForm(first);
  submit({});
  first.onChange = [&] {
    first.out.setText("changed on the old page");
    session->SetActiveForm(second);
  };
  const std::string xml =
      callback({"IW_FormName=Main", "EDIT1=1", "callback=EDIT1.DoOnAsyncChange"});
  EXPECT_EQ(first.changes, 1);
  EXPECT_NE(xml.find("<update></update>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<literal><![CDATA[var w=topmost(), d=w.document, p=w.location.protocol + "
                     "\"//\" + w.location.host + \"/$/\";\r\nw.GSubmitting = false;\r\n"
                     "w.ValidClick = true;\r\nd.SubmitForm.action=p;\r\nd.SubmitForm.submit();\r\n"
                     "]]></literal>"),
            std::string::npos)
      << xml;
}

// The exception's message becomes an IWShowMessage call in the answer instead of failing the
// request.
TEST_F(CallBackTest, ErrorsOfTheCallbackReachTheVisitorAsAnInPageMessage) {
  CalcPage& page = addPage("Main");
  session->SetActiveForm(page);
  submit({});
  page.onChange = [] { throw std::runtime_error("Value out of range"); };
  const std::string xml = callback({"IW_FormName=Main", "callback=EDIT1.DoOnAsyncChange"});
  EXPECT_NE(xml.find("IWShowMessage(\"Value out of range\", \"\", \"\", \"OK\");"),
            std::string::npos)
      << xml;
}

// The control is disabled after the render, and neither of its registered handlers runs for either
// callback.
TEST_F(CallBackTest, TheHandlersOfADisabledControlAreNotCalled) {
  CalcPage& page = addPage("Main");
  session->SetActiveForm(page);
  submit({});
  page.edit.setEnabled(false);
  callback({"callback=EDIT1.DoOnAsyncChange"});
  callback({"callback=EDIT1.DoOnAsyncClick"});
  EXPECT_EQ(page.changes, 0);
  EXPECT_EQ(page.clicks, 0);
}

// After Main is removed and freed and Second is rendered, the full name Main.EDIT1.DoOnAsyncChange
// is unknown. Second has a control of the same name, but it is not called in its place.
TEST_F(CallBackTest, ACallbackOfAFreedPageIsNotRun) {
  CalcPage& first = addPage("Main");
  CalcPage& second = addPage("Second");
  session->SetActiveForm(first);
  submit({});  // registers Main.EDIT1.*
  session->SetActiveForm(second);
  session->RemoveForm(first);
  session->FreeForm(first);
  submit({});
  const std::string xml = callback({"callback=Main.EDIT1.DoOnAsyncChange"});
  EXPECT_NE(xml.find("Callback method not found: Main.EDIT1.DoOnAsyncChange"), std::string::npos);
  EXPECT_EQ(second.changes, 0);
}

// Registration names compare without case. 'custom' replaces the handler of 'Custom' but keeps the
// first spelling, so CUSTOM runs b, not a, and UnregisterCallBack('CUSTOM') empties the list.
// Registered outside a request, 'Custom' stays unqualified although a page was passed.
TEST_F(CallBackTest, RegisteringAgainRebindsAndNamesAreQualifiedOnlyWhileAPageIsBusy) {
  CalcPage& page = addPage("Main");
  session->SetActiveForm(page);
  int a = 0;
  int b = 0;
  session->RegisterCallBack(
      "Custom", [&](const std::vector<std::string>&) { ++a; }, &page);
  session->RegisterCallBack("custom", [&](const std::vector<std::string>&) { ++b; });
  EXPECT_EQ(session->CallBacks().Names(), (std::vector<std::string>{"Custom"}));
  callback({"callback=CUSTOM"});
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  session->UnregisterCallBack("CUSTOM");
  EXPECT_TRUE(session->CallBacks().empty());
  // A name that already starts with the page name, in any case, stays as it is. Otherwise the page
  // name and a dot go in front, and an empty page name adds nothing.
  EXPECT_EQ(QualifiedCallBackName("Main", "main.X"), "main.X");
  EXPECT_EQ(QualifiedCallBackName("Main", "X"), "Main.X");
  EXPECT_EQ(QualifiedCallBackName("", "X"), "X");
}

// The unknown-name message of one callback must not reappear in the answer to the next.
TEST_F(CallBackTest, TheResponseIsEmptiedForEveryRequest) {
  CalcPage& page = addPage("Main");
  session->SetActiveForm(page);
  submit({});
  callback({"callback=NOSUCH"});
  const std::string xml = callback({"callback=EDIT1.DoOnAsyncClick"});
  EXPECT_EQ(xml.find("NOSUCH"), std::string::npos);
}

// A button that submits in the background: the page's script sends its click as a
// callback that runs OnClick, the answer updates what changed (a hidden status box
// rendered for the purpose is shown), and a posted form still submits in full.
TEST_F(CallBackTest, AButtonThatSubmitsInTheBackgroundRunsOnClickThroughItsCallback) {
  CalcPage& page = addPage("Main");
  TIWButton& go = page.addNew<TIWButton>();
  go.setName("Go");
  // With this flag the render writes a SubmitInBackground call for the button instead of
  // SubmitClickConfirm, and registers a DoOnAsyncSubmit callback for it.
  go.setSubmitsInBackground(true);
  int clicks = 0;
  go.OnClick = [&](TIWCustomControl&) {
    ++clicks;
    page.out.setText("solved " + std::to_string(clicks));
    page.out.Show();
  };
  page.out.setVisible(false);
  page.out.setRenderWhenHidden(true);
  session->SetActiveForm(page);
  const std::string document = submit({});
  EXPECT_NE(document.find("return SubmitInBackground('GO','', true, '');"), std::string::npos);
  EXPECT_EQ(document.find("SubmitClickConfirm('GO'"), std::string::npos);
  // The hidden box is in the document, hidden, so that an update can show it.
  const std::size_t box = document.find("id=\"OUT\"");
  ASSERT_NE(box, std::string::npos);
  // rfind from the box's position searches backwards, so the hidden style must come before the id
  // in the text.
  EXPECT_NE(document.rfind("visibility: hidden;", box), std::string::npos);
  EXPECT_EQ(session->CallBacks().Names(),
            (std::vector<std::string>{"Main.EDIT1.DoOnAsyncChange", "Main.EDIT1.DoOnAsyncClick",
                                      "Main.GO.DoOnAsyncSubmit"}));

  // All values travel with the click, as with a full submit.
  const std::string xml = callback({"IW_FormName=Main", "IW_FormClass=TCalcPage", "EDIT1=75",
                                    "IW_Action=GO", "callback=GO.DoOnAsyncSubmit"});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(page.edit.Text(), "75");
  EXPECT_EQ(xml.rfind(kXmlHead, 0), 0u);
  EXPECT_NE(xml.find("<control id=\"OUT\" type=\"IWRECTANGLE\">"), std::string::npos);
  EXPECT_NE(xml.find("solved 1"), std::string::npos);
  // Show() in the handler appears in the answer as the visibility attribute set to inherit.
  EXPECT_NE(xml.find("<attribute name=\"visibility\">inherit</attribute>"), std::string::npos);

  // A disabled button runs nothing, as its full submit would not.
  go.setEnabled(false);
  callback({"IW_FormName=Main", "callback=GO.DoOnAsyncSubmit"});
  EXPECT_EQ(clicks, 1);
  go.setEnabled(true);

  // The form posted in full runs the same handler and answers a whole page.
  const std::string page2 = submit({"IW_FormName=Main", "IW_Action=GO", "EDIT1=80"});
  // The full post with IW_Action=GO and a new EDIT1 value runs OnClick a second time. The answer
  // is an HTML page, not callback XML.
  EXPECT_EQ(clicks, 2);
  EXPECT_NE(page2.find("solved 2"), std::string::npos);
  EXPECT_NE(page2.find("<html"), std::string::npos);
}

}  // namespace
}  // namespace orv::test
