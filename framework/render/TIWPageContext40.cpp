/*
 * Implements the page context's adders, clearing and file links. Most adders append code to a
 * public text, usually followed by CR LF. Style text goes into the style tag. A hidden input name
 * goes into both the FormHiddenInput set and the form tag, so the set is what catches a repeated
 * name. AppendContext moves one component's texts in, FinalizeContext turns the collected
 * validations into a Validate function, and Clear empties it all for the next render.
 */
#include "framework/render/TIWPageContext40.h"

#include <algorithm>

#include "framework/render/MarkupText.h"
#include "framework/render/RenderSession.h"
#include "framework/render/TIWCompContext.h"
#include "platform/TextEscaping.h"

namespace orv {

namespace {

void appendLine(std::string& text, std::string_view code) {
  // Empty code adds nothing, not even a line break.
  if (code.empty()) return;
  text.append(code);
  text += "\r\n";
}

bool endsWithCRLF(std::string_view code) {
  return code.size() >= 2 && code.substr(code.size() - 2) == "\r\n";
}

std::string_view withoutFinalLineEnd(std::string_view code) {
  return endsWithCRLF(code) ? code.substr(0, code.size() - 2) : code;
}

// Empties a text or list and frees its buffer.
template <class T>
void release(T& value) {
  // Swapping with a fresh object frees the capacity, which clear() would keep.
  T().swap(value);
}

void addOnce(std::vector<std::string>& list, std::string_view name) {
  // The check is linear and case-sensitive, so "a.js" and "A.js" are both kept.
  if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

}  // namespace

// Both names are lower-cased on each comparison, so "Edit1" and "EDIT1" count as the same hidden
// input.
bool detail::CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return lowerAscii(a) < lowerAscii(b);
}

// The form and body tags are created once here and reused across renders. Clear empties them
// rather than replacing them; only the style tag is replaced.
TIWPageContext40::TIWPageContext40(RenderSession* session)
    : session_(session),
      formTag_(std::make_unique<TIWHTMLTag>("FORM")),
      bodyTag_(std::make_unique<TIWHTMLTag>("BODY")) {
  resetStyleTag();
}

bool TIWPageContext40::IsInternetExplorer() const {
  return session_ != nullptr && session_->IsInternetExplorer();
}

bool TIWPageContext40::IsCallBack() const { return session_ != nullptr && session_->IsCallBack(); }

void TIWPageContext40::resetStyleTag() {
  styleTag_ = std::make_unique<TIWHTMLTag>("style");
  styleTag_->AddStringParam("type", "text/css");
  styleTag_->Contents().AddText("\r\n");
}

void TIWPageContext40::AddToInitProc(std::string_view code) { appendLine(InitProc, code); }
void TIWPageContext40::AddToInitProcFocusCode(std::string_view code) {
  appendLine(InitProcFocusCode, code);
}
void TIWPageContext40::AddToInitProcNewWindowCode(std::string_view code) {
  appendLine(InitProcNewWindowCode, code);
}
void TIWPageContext40::AddToInitProcPageUnlockCode(std::string_view code) {
  appendLine(InitProcPageUnlockCode, code);
}
void TIWPageContext40::AddToInitProcDoLastCode(std::string_view code) {
  appendLine(InitProcDoLastCode, code);
}
void TIWPageContext40::AddToIWCLInitProc(std::string_view code) { appendLine(IWCLInitProc, code); }
void TIWPageContext40::AddToUpdateInitProc(std::string_view code) {
  appendLine(UpdateInitProc, code);
}
void TIWPageContext40::AddToUpdateInitProcFocusCode(std::string_view code) {
  appendLine(UpdateInitProcFocusCode, code);
}
void TIWPageContext40::AddToUpdateInitProcNewWindowCode(std::string_view code) {
  appendLine(UpdateInitProcNewWindowCode, code);
}
void TIWPageContext40::AddToUpdateInitProcPageUnlockCode(std::string_view code) {
  appendLine(UpdateInitProcPageUnlockCode, code);
}
void TIWPageContext40::AddToUpdateControlsProc(std::string_view code) {
  appendLine(UpdateControlsProc, code);
}

void TIWPageContext40::AddToOnReady(std::string_view code) { OnReadyProc.append(code); }

void TIWPageContext40::AddToJavaScriptOnce(std::string_view code) {
  JavaScript.append(code);
  // Code of two characters or fewer always gets CR LF, so "\r\n" becomes "\r\n\r\n" and empty code
  // adds a lone CR LF, while "x;\r\n" is kept as it is.
  if (!(code.size() > 2 && endsWithCRLF(code))) JavaScript += "\r\n";
}

void TIWPageContext40::AddStyle(std::string_view text) {
  if (!text.empty()) styleTag_->Contents().AddText(escapeStyleText(text));
}

void TIWPageContext40::AddClassStyle(std::string_view className, std::string_view style) {
  std::string rule(className);
  rule += " {";
  rule.append(style);
  rule += "}\r\n";
  // For className ".EDIT1CSS" and style "color:red;", the text before escaping is ".EDIT1CSS
  // {color:red;}" followed by CR LF.
  styleTag_->Contents().AddText(escapeStyleText(rule));
}

void TIWPageContext40::AddValidation(std::string_view condition, std::string_view message) {
  Validation.emplace_back(condition);
  ValidationMsg.emplace_back(message);
}

void TIWPageContext40::AddScriptFile(std::string_view name) { addOnce(ScriptFiles, name); }
void TIWPageContext40::AddPreScriptFile(std::string_view name) { addOnce(PreScriptFiles, name); }
void TIWPageContext40::AddLinkFile(std::string_view name) { addOnce(LinkFiles, name); }

bool TIWPageContext40::AddFormHiddenInput(const std::string& name) {
  // insert fails for a name already present in any letter case, so the form keeps its single
  // field.
  if (!FormHiddenInput.insert(name).second) return false;
  // The name is HTML-escaped for the field, and the empty value leaves out its value attribute.
  formTag_->Contents().AddHiddenField(TextToHTML(name), "");
  return true;
}

void TIWPageContext40::AppendContext(const TIWCompContext& context) {
  // The component's texts already end each piece with CR LF; the page adders add one
  // more, so the last is dropped here and the page text reads as if the pieces had
  // been added to it directly.
  AddToInitProc(withoutFinalLineEnd(context.InitProc));
  if (!context.JavaScript.empty()) AddToJavaScriptOnce(context.JavaScript);
  AddToIWCLInitProc(withoutFinalLineEnd(context.IWCLInitProc));
  AddToUpdateInitProc(context.UpdateInitProc);
  AddToInitProcDoLastCode(withoutFinalLineEnd(context.InitProcDoLastCode));
}

void TIWPageContext40::FinalizeContext() {
  std::string function = "function Validate() {\r\n";
  for (std::size_t i = 0; i < Validation.size(); ++i) {
    // A condition without a matching message gets an empty alert text instead of reading past
    // ValidationMsg.
    const std::string& message = i < ValidationMsg.size() ? ValidationMsg[i] : std::string();
    // Each condition becomes if(condition) { ReleaseLock(); window.alert("message"); return false;
    // }, so the first condition that holds stops Validate. It returns true when none hold,
    // including when there are no validations.
    function += "  if(" + Validation[i] + ") {\r\n";
    function += "    ReleaseLock();\r\n";
    function += "    window.alert(\"" + escapeScriptString(message) + "\");\r\n";
    function += "    return false;\r\n";
    function += "  }\r\n";
  }
  function += "  return true;\r\n}\r\n";
  AddToJavaScriptOnce(function);
}

void TIWPageContext40::Clear() {
  // The page context lives as long as its page but is only filled during a render:
  // its buffers are given back, not kept at their largest for the page's whole life.
  release(URLBase);
  release(Title);
  release(DocType);
  release(ExtraHeader);
  release(PreHeader);
  release(OnReadyProc);
  release(InitProc);
  release(InitProcFocusCode);
  release(InitProcNewWindowCode);
  release(InitProcPageUnlockCode);
  release(InitProcDoLastCode);
  release(UpdateInitProc);
  release(UpdateInitProcNewWindowCode);
  release(UpdateInitProcFocusCode);
  release(UpdateInitProcPageUnlockCode);
  release(IWCLInitProc);
  release(JavaScript);
  release(UpdateControlsProc);
  release(ScriptFiles);
  release(LinkFiles);
  release(PreScriptFiles);
  release(Validation);
  release(ValidationMsg);
  ServerResize = false;
  FormHiddenInput.clear();
  // A new style tag replaces the old one, which restores its type and its leading CR LF.
  resetStyleTag();
  // The body tag loses both its attributes and its contents, but the form tag loses only its
  // contents, so attributes on the form last into the next render.
  bodyTag_->Params().clear();
  bodyTag_->Contents().Clear();
  formTag_->Contents().Clear();
}

std::string TIWPageContext40::ScriptFile(std::string_view name) const {
  std::string url;
  if (session_ != nullptr) {
    // The "/js/" test ignores case. Without a session, the name is used as the URL unchanged.
    url = startsWithIgnoreCase(name, "/js/") ? session_->GetInternalFileURL(name)
                                             : session_->GetExternalFileURL(name);
  } else {
    url = std::string(name);
  }
  return "<script type=\"text/javascript\" src=\"" + url + "\"></script>\r\n";
}

std::string TIWPageContext40::LinkFile(std::string_view name) const {
  const std::string url =
      session_ != nullptr ? session_->GetExternalFileURL(name) : std::string(name);
  return "<link href=\"" + url + "\" rel=\"stylesheet\" type=\"text/css\"/>\r\n";
}

std::string TIWPageContext40::LinkInternalFile(std::string_view name,
                                               std::string_view media) const {
  const std::string url =
      session_ != nullptr ? session_->GetInternalFileURL(name) : std::string(name);
  std::string link = "<link href=\"" + url + "\" rel=\"stylesheet\" type=\"text/css\"";
  // Only the media value is HTML-escaped; the URL is written as the session returns it.
  if (!media.empty()) link += " media=\"" + TextToHTML(media) + "\"";
  return link + "/>\r\n";
}

}  // namespace orv
