// The calculator page's links and report: the start parameters of a link fill the
// inputs after Continue (checked exactly as a solve checks them), the Link button shows
// and copies the link of the current inputs, and the Report button opens the printable
// report of the last successful solve. A visitor who uses none of this sees the page as
// it always was, apart from the two buttons and the link box.
#include <algorithm>
#include <optional>

#include "app/CaseInputs.h"
#include "app/Messages.h"
#include "app/WDiagramU.h"
#include "app/mylib/myLib.h"
#include "framework/render/MarkupText.h"
#include "framework/server/CurrentSession.h"
#include "framework/server/ServerText.h"
#include "framework/server/TIWAppCache.h"
#include "framework/server/TIWApplication.h"
#include "framework/server/TURL.h"
#include "platform/TextEscaping.h"
#include "platform/UrlCoding.h"

namespace orv {

namespace {

// The start parameter that asks for a solve once the inputs are filled.
constexpr std::string_view kSolveParameter = "solve";
// Framework parameters of the start sequence, never an input.
constexpr std::string_view kFrameworkPrefix = "IW_";
constexpr int kRowGap = 9;   // between the lowest button and the row
constexpr int kItemGap = 4;  // between the row and an item it had to move below

struct Box {
  int left, top, right, bottom;
  bool meets(const Box& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

Box boxOf(const TIWToolkitBaseControl& c) {
  return {c.Left(), c.Top(), c.Left() + c.Width(), c.Top() + c.Height()};
}

}  // namespace

void TORVServerForm::SolveAndRecord(TIWCustomControl& Sender) {
  SolveButtonClick(Sender);
  // A cycle that showed its results leaves the status box hidden and empty.
  if (!Status->Visible() && Status->Text().empty()) {
    LastSolve = std::make_unique<SolveRecord>(recordSolve(*this));
    // A page that has never shown a result has nothing to report.
    ReportButton->Show();
  }
}

std::string TORVServerForm::LinkQuery() const {
  std::string query;
  for (const NamedInput& in : currentNamedInputs(*this)) {
    if (!query.empty()) query += '&';
    query += escapeUrlComponent(in.name) + "=" + escapeUrlComponent(in.text);
  }
  return query;
}

void TORVServerForm::placeLinkRow() {
  // Beside the buttons the layout placed: under the lowest of them, at its left edge
  // (under the diagram at its left edge when it has none), then further down until the
  // row covers no item of the layout.
  const TIWButton* anchor = nullptr;
  for (const TIWButton* b : {SolveButton, SaveButton, LoadButton}) {
    const bool placed = (b == SolveButton && HasCalcButton) || (b == SaveButton && HasSaveButton) ||
                        (b == LoadButton && HasLoadButton);
    if (placed && (anchor == nullptr || b->Top() + b->Height() > anchor->Top() + anchor->Height())) {
      anchor = b;
    }
  }
  const int left = anchor != nullptr ? anchor->Left() : 6;
  int top = anchor != nullptr ? anchor->Top() + anchor->Height() + kRowGap
                              : Status->Top() + Status->Height() + kRowGap;
  const int width = 2 * LinkButton->Width() + 2 + kLinkEditWidth + 1;
  const int height = LinkButton->Height();

  std::vector<Box> items;
  auto add = [&](const TIWToolkitBaseControl* c) {
    if (c != nullptr) items.push_back(boxOf(*c));
  };
  for (const InputRec& rec : InputList) {
    add(rec.aIWInput);
    add(rec.aIWComboBox);
    add(rec.VarNameLabel);
    add(rec.UnitsLabel);
  }
  for (const OutputRec& rec : OutputList) {
    add(rec.aIWOutput);
    add(rec.VarNameLabel);
  }
  for (const TIWCheckBox* c : CheckBoxList) add(c);
  for (const RadioGroupRec& g : RadioGroupList) add(g.aIWRadio);
  for (const TIWImage* c : IMGList) add(c);
  for (const TIWRectangle* c : BoxList) add(c);
  for (const TIWRectangle* c : LabelList) add(c);
  for (const TIWMemo* c : MemoList) add(c);
  for (const TIWButton* b : {SolveButton, SaveButton, LoadButton}) add(b);
  if (HasSaveButton) add(SaveEdit);
  if (HasLoadButton) add(LoadFilesBox);

  // Each move passes at least one item for good, so this ends within items.size() moves.
  for (std::size_t moves = 0; moves <= items.size(); ++moves) {
    const Box row{left, top, left + width, top + height};
    const auto hit = std::find_if(items.begin(), items.end(), [&](const Box& b) { return row.meets(b); });
    if (hit == items.end()) break;
    top = hit->bottom + kItemGap;
  }
  // Last in the tab order, so the layout's items keep theirs.
  LinkButton->setTabOrder(-1);
  ReportButton->setTabOrder(-1);
  LinkEdit->setTabOrder(-1);
  LinkButton->SetBounds(left, top, LinkButton->Width(), height);
  ReportButton->SetBounds(left + LinkButton->Width() + 1, top, ReportButton->Width(), height);
  LinkEdit->SetBounds(ReportButton->Left() + ReportButton->Width() + 1, top, kLinkEditWidth, height);
}

void TORVServerForm::ApplyStartParameters() {
  const TIWApplication* session = currentSession();
  if (session == nullptr) return;
  std::vector<NamedInput> inputs;
  bool solve = false;
  for (const std::string& param : session->RunParams()) {
    const std::size_t eq = param.find('=');
    std::string name = param.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : param.substr(eq + 1);
    // The framework's own parameters, and those the start sequence drops as unsafe
    // (markup, script addresses), fill nothing.
    if (name.empty() || startsWithIgnoreCase(name, kFrameworkPrefix) ||
        detail::isUnsafeStartParam(param)) {
      continue;
    }
    if (equalsIgnoreCase(name, kSolveParameter)) {
      solve = value == "1";
      continue;
    }
    inputs.push_back({std::move(name), std::move(value)});
  }
  if (inputs.empty() && !solve) return;
  const std::vector<InputProblem> problems = applyNamedInputs(*this, inputs);
  if (!problems.empty()) {
    // Each refused value keeps its item as it was and is named in the status box.
    std::string text;
    for (const InputProblem& p : problems) text += (text.empty() ? "" : "; ") + p.message;
    // A message quotes what the link says, and a link comes from someone else: the
    // status box takes it as plain text.
    ShowRefusal(text);
    Beep();
    return;
  }
  if (solve && HasCalcButton) {
    Origin.entry = "link";
    SolveAndRecord(*SolveButton);
    Origin.entry = "page";
  }
}

void TORVServerForm::RestoreLostInputs(const std::vector<std::string>& params, bool expired) {
  // A page with inputs to send was past its title screen.
  if (IWContinueB->Visible()) IWContinueBClick(*IWContinueB);
  auto posted = [&params](const std::string& field) -> std::optional<std::string> {
    for (const std::string& p : params) {
      const std::size_t eq = p.find('=');
      if (eq != std::string::npos && equalsIgnoreCase(std::string_view(p).substr(0, eq), field))
        return p.substr(eq + 1);
    }
    return std::nullopt;
  };
  // The values by the names a link gives them, so that each passes the link's checks.
  std::vector<NamedInput> inputs;
  for (const InputRec& rec : InputList) {
    if (rec.aIWInput != nullptr) {
      if (std::optional<std::string> text = posted(rec.aIWInput->HTMLName()))
        inputs.push_back({rec->VarName, std::move(*text)});
    } else if (rec.aIWComboBox != nullptr) {
      std::optional<std::string> index = posted(rec.aIWComboBox->HTMLName());
      if (!index) continue;
      *index = index->substr(0, index->find(','));
      if (*index == "-1") continue;  // no entry chosen: the list keeps its own
      // An entry the list has goes by its text (a text may look like another index).
      const TIWComboBox& box = *rec.aIWComboBox;
      for (std::size_t i = 0; i < box.Items().size(); ++i)
        if (*index == std::to_string(i)) *index = box.ItemText(i);
      inputs.push_back({rec->VarName, std::move(*index)});
    }
  }
  int n = 0;
  for (const TIWCheckBox* box : CheckBoxList) {
    ++n;
    if (std::optional<std::string> state = posted(box->HTMLName() + "_CHECKBOX"))
      inputs.push_back(
          {"CheckBox" + std::to_string(n), equalsIgnoreCase(*state, "on") ? "1" : "0"});
  }
  n = 0;
  for (const RadioGroupRec& group : RadioGroupList) {
    ++n;
    if (std::optional<std::string> index = posted(group.aIWRadio->HTMLName() + "_INPUT"))
      inputs.push_back({"RadioGroup" + std::to_string(n), std::move(*index)});
  }
  if (inputs.empty()) {
    ShowStatus(std::string(expired ? msg::kSessionExpiredNew : msg::kSessionLostNew));
    return;
  }
  const std::vector<InputProblem> problems = applyNamedInputs(*this, inputs);
  std::string text(expired ? msg::kSessionExpiredRestored : msg::kSessionLostRestored);
  for (const InputProblem& p : problems) text += (&p == problems.data() ? " " : "; ") + p.message;
  // The lost page's Solve is carried out in the new session once every value passed.
  const std::optional<std::string> action = posted("IW_Action");
  if (problems.empty() && HasCalcButton && action &&
      equalsIgnoreCase(*action, SolveButton->HTMLName())) {
    SolveAndRecord(*SolveButton);
    if (Status->Visible() && !Status->Text().empty()) {
      // The solve's own message (already markup) follows.
      Status->setText(TextToHTML(text) + " " + Status->Text());
      return;
    }
  }
  ShowStatus(text);
  if (!problems.empty()) Beep();
}

void TORVServerForm::LinkButtonAsyncClick(TIWCustomControl& /*Sender*/,
                                          const StringList& /*EventParams*/) {
  TIWApplication* session = currentSession();
  // The link is relative to the server; the browser, which knows the address it used,
  // completes it, shows it selected and puts it on the clipboard.
  LinkEdit->setText("/?" + LinkQuery());
  LinkEdit->Show();
  if (session == nullptr) return;
  const std::string id = "\"" + TextToJSStringLiteral(LinkEdit->HTMLName()) + "\"";
  session->CallBackResponse().AddJavaScriptToExecuteAsCDATA(
      "(function(){var e=document.getElementById(" + id + ");if(!e)return;"
      "var u=location.origin+e.value.replace(/^[a-z]+:\\/\\/[^\\/]*/i,'');e.value=u;e.select();"
      "try{navigator.clipboard.writeText(u).catch(function(){document.execCommand('copy');});}"
      "catch(x){document.execCommand('copy');}})();");
}

void TORVServerForm::ReportButtonAsyncClick(TIWCustomControl& /*Sender*/,
                                            const StringList& /*EventParams*/) {
  TIWApplication* session = currentSession();
  // The button shows only after a successful solve; a stale click finds nothing.
  if (!LastSolve || session == nullptr) return;
  const std::string document = renderSolveReport(*LastSolve, session->GetApplicationURL());
  // A file of the session: it can be reloaded and printed while the session lives.
  const std::string href = TIWAppCache::StreamToCacheFile(
      CacheOwner::Session(*session), document, TCacheType::ctSession, "text/html; charset=UTF-8");
  session->CallBackResponse().AddJavaScriptToExecuteAsCDATA(
      "window.open(\"" + TextToJSStringLiteral(href) + "\",\"_blank\");");
}

}  // namespace orv
