/*
 * Builds the XML answer to a background request. The document holds five lists in a fixed order:
 * update, execute, rewrite, submit and trackid. Each Add or Set call writes into one list through
 * a pointer that Initialize sets, so Initialize must run before any of them; the constructor does
 * this. StreamResponse writes the XML declaration and then the document.
 */
#include "framework/render/TIWCallBackResponse.h"

#include <iterator>

#include "framework/render/MarkupText.h"

namespace orv {

TIWCallBackResponse::TIWCallBackResponse() { Initialize(); }

void TIWCallBackResponse::Initialize() {
  focusedControlHTMLName_.clear();
  // The five lists of the last answer are kept and emptied (one answer per background
  // request: no need to make them anew); anything else added to the document goes.
  TIWMarkupLanguageTagCollection& lists = response_.Contents();
  TIWXMLTag* const kept[] = {update_, execute_, rewrite_, submit_, track_};
  // Reuse needs exactly the five lists in their original order. If anything added a sixth tag, the
  // count is 6 and the document is rebuilt.
  bool reuse = update_ != nullptr && lists.Count() == std::size(kept);
  for (std::size_t i = 0; reuse && i < std::size(kept); ++i)
    reuse = &lists[i] == static_cast<TIWMarkupLanguageElement*>(kept[i]);
  if (reuse) {
    for (TIWXMLTag* list : kept) {
      list->Contents().Clear();
      list->Params().clear();
      list->SetCDATA(false);
    }
    return;
  }
  // This destroys the old lists, so all five pointers are set again below before any Add call uses
  // them.
  lists.Clear();
  update_ = &response_.Contents().AddTag("update");
  execute_ = &response_.Contents().AddTag("execute");
  rewrite_ = &response_.Contents().AddTag("rewrite");
  submit_ = &response_.Contents().AddTag("submit");
  track_ = &response_.Contents().AddTag("trackid");
}

void TIWCallBackResponse::AddJavaScriptToExecute(std::string_view script) {
  execute_->Contents().AddTag("literal").Contents().AddText(std::string(script));
}

void TIWCallBackResponse::AddJavaScriptToExecuteAsCDATA(std::string_view script) {
  // An empty script adds nothing, whereas AddJavaScriptToExecute still adds an empty literal.
  if (script.empty()) return;
  TIWXMLTag& literal = execute_->Contents().AddTag("literal");
  literal.SetCDATA(true);
  literal.Contents().AddText(std::string(script));
}

void TIWCallBackResponse::AddTagToUpdate(std::string rendered) {
  update_->Contents().AddBuffer(std::move(rendered));
}

void TIWCallBackResponse::AddTextToUpdate(std::string text) {
  update_->Contents().AddText(std::move(text));
}

void TIWCallBackResponse::AddTagToUpdate(std::unique_ptr<TIWXMLTag> tag) {
  update_->Contents().AddTagAsObject(std::move(tag));
}

void TIWCallBackResponse::AddTagToExecute(std::unique_ptr<TIWXMLTag> tag) {
  execute_->Contents().AddTagAsObject(std::move(tag));
}

void TIWCallBackResponse::AddTagToRewrite(std::string_view content) {
  // Every call appends more text to the same CDATA list; nothing here clears it.
  rewrite_->SetCDATA(true);
  rewrite_->Contents().AddText(std::string(content));
}

void TIWCallBackResponse::SetSubmitURL(std::string_view url) {
  // Cleared first, so only the last URL set is sent. TextToHTML turns "&" into "&amp;" so the URL
  // stays well-formed XML.
  submit_->Contents().Clear();
  submit_->Contents().AddText(TextToHTML(url));
}

void TIWCallBackResponse::SetTrackNumber(std::string_view number) {
  track_->Contents().Clear();
  track_->Contents().AddText(TextToHTML(number));
}

void TIWCallBackResponse::StreamResponse(std::string& out) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  response_.Render(out);
}

std::string TIWCallBackResponse::StreamResponse() {
  std::string out;
  StreamResponse(out);
  return out;
}

}  // namespace orv
