// TIWApplication: the session's side of page events — executing and rendering pages
// through ApplicationPageSession, the callback registry (RegisterCallBack,
// PerformCallBack) and the answer to an asynchronous callback (ProcessCallBack). The
// rest of the session is in TIWApplication.cpp.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/controls/TIWAppForm.h"
#include "framework/server/ApplicationPageSession.h"
#include "framework/server/Messages.h"
#include "framework/server/ServerText.h"
#include "framework/server/TIWAppCache.h"
#include "framework/server/TIWApplication.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TURL.h"
#include "platform/ScopeGuard.h"
#include "transport/THttpReply.h"

namespace orv {

bool TIWApplication::ownsPage(const TIWForm& page) const {
  for (const auto& form : FForms)
    if (form.get() == &page) return true;
  return false;
}

void TIWApplication::ExecutePage(TIWAppForm& page, const std::vector<std::string>& params) {
  ApplicationPageSession pageSession(*this, page, IWServerController());
  TIWForm::SessionBinding binding(page, pageSession);
  page.Params() = params;
  page.ExecuteForm();
}

void TIWApplication::GeneratePage(TIWAppForm& page, THttpReply& reply) {
  ApplicationPageSession pageSession(*this, page, IWServerController());
  std::string document;
  page.GenerateForm(pageSession, document);
  FCallbacks.shrinkToFit();
  // A page keeps only the pictures it shows: the files of pictures replaced since the
  // last render (a solve's new plots) go now.
  std::vector<std::string> shown;
  for (const TIWCustomControl* control : page.Components())
    if (const std::string_view file = control->ShownCacheFile(); !file.empty())
      shown.emplace_back(file);
  TIWAppCache::KeepOnlyFormCacheFiles(*this, page, shown);
  if (FIsCallBack) return;  // the update went to the callback response
  reply.mContentType = "text/html; charset=UTF-8";
  reply.SendRenderStream(std::move(document));
}

void TIWApplication::RegisterCallBack(const std::string& name, TIWCallBacks::Function function,
                                      const TIWForm* page) {
  std::string qualified = name;
  if (page != nullptr) {
    const TIWFormState state = page->FormState();
    if (state == TIWFormState::fsCreating || state == TIWFormState::fsRendering ||
        state == TIWFormState::fsExecuting)
      qualified = QualifiedCallBackName(page->Name(), name);
  }
  FCallbacks.Register(this, qualified, std::move(function), page);
}

void TIWApplication::UnregisterCallBack(const std::string& name) { FCallbacks.Unregister(name); }

void TIWApplication::PerformCallBack(TIWForm& sender, const std::string& name) {
  ValueScope<bool> processing(FCallBackProcessing, true);
  const TIWCallback* callback = FCallbacks.Find(QualifiedCallBackName(sender.Name(), name));
  if (callback == nullptr) callback = FCallbacks.Find(name);
  // A callback of a page the session no longer has is as good as unknown: its function
  // would reach into the freed page.
  if (callback != nullptr && callback->Page != nullptr && !ownsPage(*callback->Page))
    callback = nullptr;
  if (callback == nullptr) {
    // The name comes from the request: it is written as script string content, so it
    // can neither end the string nor the XML section around it.
    std::string text(msg::kCallbackMethodNotFound);
    if (!detail::isUnsafeStartParam(name)) text += ": " + name;
    FCallBackResponse.AddJavaScriptToExecuteAsCDATA("logMessage(\"" + escapeScriptString(text) +
                                                    "\")");
    return;
  }
  TIWAppForm* active = GetActiveForm();
  const std::vector<std::string> params = active != nullptr ? active->Params() : sender.Params();
  // A copy: the callback may register callbacks again (a render) and rebind its slot.
  const TIWCallBacks::Function function = callback->CallBackFunction;
  if (function) function(params);
  // An AJAX notifier component (ajaxNotify) is not part of this program's pages.
}

void TIWApplication::ProcessCallBack(THttpReply& reply, const std::vector<std::string>& params) {
  FIsCallBack = true;
  const TIWAppForm* before = GetActiveForm();
  const std::string beforeName = before != nullptr ? before->Name() : std::string();

  ExecuteActiveForm(params);

  // A prepared reply (a terminated session's document) or a chosen reply kind (a file)
  // answers instead; the dispatcher sends it.
  if (HasRenderOverride() || reply.mDataType != ReplyKind::None) return;

  TIWAppForm* after = GetActiveForm();
  if (after != nullptr && !mTerminated) {
    if (before == nullptr || !equalsIgnoreCase(after->Name(), beforeName)) {
      // Page code showed another page: the browser posts its hidden form and so fetches
      // the new page in full.
      FCallBackResponse.AddJavaScriptToExecuteAsCDATA(
          "var w=topmost(), d=w.document, p=w.location.protocol + \"//\" + w.location.host + \"" +
          escapeScriptString(mSessionInternalUrlBase) +
          "\";\r\nw.GSubmitting = false;\r\nw.ValidClick = true;\r\nd.SubmitForm.action=p;\r\n"
          "d.SubmitForm.submit();\r\n");
    } else if (!mSkipGenerateForm) {
      // Pages with a renderer of their own (SessionForm) answer nothing partially.
      if (dynamic_cast<SessionForm*>(after) == nullptr) GenerateActiveForm(reply);
      FCallBackResponse.SetSubmitURL(FFormAction);
    }
  }
  for (const std::string& script : TakeCallBackScripts())
    FCallBackResponse.AddJavaScriptToExecuteAsCDATA(script);

  reply.mContentType = "text/xml; charset=UTF-8";
  reply.SendRenderStream(FCallBackResponse.StreamResponse());
}

}  // namespace orv
