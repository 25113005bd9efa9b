/*
 * Renders the page either as a full HTML document or, for a callback, as an update of the controls
 * that need refreshing. GenerateForm sets the rendering state and binds the session;
 * DoGenerateForm then picks fullRender or partialRender. Both resets the tab-order cache and
 * switch renderingTabOrder_ on, so RealTabIndexOf answers controls during the render, and both
 * clear the page context and these flags on exit. fullRender builds document type, start-up
 * script, components, form fields, head and body before the layout writes the document.
 * partialRender fills the callback response with control elements, the page element, focus and
 * scripts. Both end with OnAfterRender.
 */
#include "framework/controls/TIWForm.h"

#include <algorithm>
#include <stdexcept>

#include "framework/controls/Messages.h"
#include "framework/render/DocType.h"
#include "framework/render/MarkupText.h"
#include "framework/render/RenderSession.h"
#include "framework/render/TIWCallBackResponse.h"
#include "framework/render/TIWCompContext.h"
#include "framework/render/TIWContainerContext.h"
#include "framework/render/TIWLayoutMgrForm.h"
#include "framework/render/TIWXMLTag.h"
#include "platform/ScopeGuard.h"
#include "platform/TextEscaping.h"

namespace orv {

namespace {

// The GENERATOR meta element names the framework and its version.
constexpr std::string_view kGeneratorContent = "ORV web framework 14.0.52";
// Used on mobile sessions when the settings give no viewport tag.
constexpr std::string_view kDefaultViewport =
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";

// Lines joined, each followed by CR LF.
std::string linesText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

bool isBlank(std::string_view text) { return trimText(text).empty(); }

}  // namespace

TIWForm::TIWForm() = default;

TIWForm::~TIWForm() = default;

// The trimmed value is checked, but the value stored is the untrimmed one. A fault throws
// invalid_argument with the fault text and leaves the doc type unchanged.
void TIWForm::setDocType(const std::string& docType) {
  if (std::string fault = docTypeFault(trimText(docType), true); !fault.empty())
    throw std::invalid_argument(fault);
  docType_ = docType;
}

void TIWForm::setKeepAlive(bool value) {
  // renderKeepAlive_ is set only on a real change, so partialRender sends the new interval once.
  if (value == keepAlive_) return;
  keepAlive_ = value;
  renderKeepAlive_ = true;
}

void TIWForm::setActiveControl(TIWCustomControl* control) {
  TIWContainer::setActiveControl(control);
  // Marks the change so the next partialRender sends focus script for it.
  activeControlChanged_ = true;
}

std::optional<std::string> TIWForm::StoreCacheFile(const std::string& contentType,
                                                   const std::vector<std::uint8_t>& bytes) {
  // Without a session nothing is stored and the result is empty.
  if (session_ == nullptr) return std::nullopt;
  return session_->StoreFormCacheFile(
      contentType, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int TIWForm::RealTabIndexOf(const TIWCustomControl& control) const {
  // Only a render of the page numbers its controls. The order is built by the render's
  // first control that asks: a page without tab indexes in its markup, and an update
  // that renders none, never walk the tab list.
  if (!tabIndexInMarkup_ || !renderingTabOrder_) return 0;
  if (!realTabIndex_) buildRealTabOrder();
  auto it = realTabIndex_->find(&control);
  // A control not numbered (outside the tab list, or without a tab order) gets 0.
  return it == realTabIndex_->end() ? 0 : it->second;
}

void TIWForm::ExecuteForm() {
  ++execCount_;
  // ValueScope restores the previous form state when DoExecuteForm returns or throws.
  ValueScope state(formState_, TIWFormState::fsExecuting);
  DoExecuteForm();
}

void TIWForm::GenerateForm(RenderSession& session, std::string& out) {
  ValueScope state(formState_, TIWFormState::fsRendering);
  SessionBinding binding(*this, session);
  DoGenerateForm(session, out);
}

void TIWForm::DoGenerateForm(RenderSession& session, std::string& out) {
  if (session.IsCallBack())
    partialRender(session);
  else
    fullRender(session, out);
}

// Numbers from 1 in tab-list order, skipping controls without a tab order; for list A (has), B
// (none), C (has), A gets 1 and C gets 2.
void TIWForm::buildRealTabOrder() const {
  realTabIndex_.emplace();
  int position = 0;
  for (const TIWCustomControl* control : TabList()) {
    if (control->HasTabOrder()) realTabIndex_->emplace(control, ++position);
  }
}

void TIWForm::afterRender() {
  if (OnAfterRender) OnAfterRender(*this);
}

void TIWForm::renderComponents(TIWContainerContext& containerContext) {
  // Each candidate with its tab order, looked up once (a look-up walks the tab list).
  std::vector<std::pair<int, TIWCustomControl*>> candidates;
  for (TIWCustomControl* control : Components()) {
    // Hidden controls are rendered only when the page renders invisible controls or the control
    // asks to be rendered when hidden.
    if (control->Visible() || renderInvisibleControls_ || control->RenderWhenHidden())
      candidates.emplace_back(control->TabOrder(), control);
  }
  // Controls without a tab order (-1) first in insertion order, then the others in tab
  // order; equal keys keep the component order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<DocumentSlot> slots;
  slots.reserve(candidates.size());
  for (const auto& candidate : candidates) slots.push_back({candidate.second, {}, {}});
  // arrangeDocument fills each slot's before and after text, which become the control's outer
  // markup.
  arrangeDocument(slots);
  for (DocumentSlot& slot : slots) {
    TIWCustomControl* control = slot.control;
    auto context = std::make_unique<TIWCompContext>(control, &containerContext, pageContext_);
    context->OuterBefore = std::move(slot.before);
    context->OuterAfter = std::move(slot.after);
    std::unique_ptr<TIWHTMLTag> tag = control->RenderMarkupLanguageTag(*context);
    if (tag != nullptr && !control->Visible()) {
      const std::string hidden = std::as_const(*control).StyleRenderOptions().UseDisplay()
                                     ? "display: none; "
                                     : "visibility: hidden; ";
      // The hiding rule is put in front of whatever style the control already wrote.
      tag->AddStringParam("style", hidden + tag->Params().value("style"));
    }
    context->setMarkupLanguageTag(std::move(tag));
    containerContext.AddComponent(std::move(context));
  }
}

// Builds the generator meta, a mobile viewport, the settings' header lines, older meta tags for a
// non-HTML5 doc type, and the style sheet link.
std::string TIWForm::extraHeadText(RenderSession& session) const {
  const RenderSettings& settings = session.Settings();
  std::string head =
      "\r\n<meta name=\"GENERATOR\" content=\"" + std::string(kGeneratorContent) + "\">";
  if (session.IsMobile()) {
    head += "\r\n";
    head += settings.ViewportTag.empty() ? std::string(kDefaultViewport) : settings.ViewportTag;
  }
  head += linesText(settings.HTMLHeaders);
  if (!isHtml5DocType(pageContext_.DocType)) {
    head += "<meta http-equiv=\"MSThemeCompatible\" Content=\"";
    head += xpTheme_ ? "yes" : "no";
    head += "\">\r\n";
    if (!settings.EnableImageToolbar)
      head += "\r\n<meta http-equiv=\"imagetoolbar\" content=\"no\">";
    head += "\r\n<meta http-equiv=\"Expires\" content=\"-1\">";
  }
  // The form's own style sheet wins over the settings' one.
  const std::string& sheet = styleSheet_.empty() ? settings.StyleSheet : styleSheet_;
  if (!sheet.empty())
    head +=
        "\r\n<link rel=\"stylesheet\" type=\"text/css\" href=\"" + TextToHTML(sheet) + "\">\r\n";
  return head;
}

void TIWForm::setUpBody(RenderSession& session) {
  TIWHTMLTag& body = pageContext_.BodyTag();
  if (!leftToRight_) body.AddStringParam("DIR", "RTL");
  body.AddStringParam("BACKGROUND", background_.Filename);
  if (background_.Fixed) body.AddStringParam("BGPROPERTIES", "fixed");
  body.AddColor("Text", textColor_);
  body.AddColor("Link", linkColor_);
  body.AddColor("VLink", vLinkColor_);
  std::string style = "margin: 0;";
  if (bgColor_ != clNone) style += "background-color: " + ColorToRGBString(bgColor_) + ";";
  body.AddStringParam("style", style);
  body.AddStringParam("OnLoad", "Initialize()");
  body.AddStringParam("OnUnload", "ReleaseIWCL()");

  // The locker script is written when either lock flag is set. The image URL is empty unless
  // ShowLoadingAnimation is on, and ActivateLock is called only when locking until loaded.
  if (lockUntilLoaded_ || lockOnSubmit_) {
    const std::string image = session.Settings().ShowLoadingAnimation
                                  ? session.GetInternalFileURL("gfx/loading.gif")
                                  : std::string();
    TIWHTMLTag& script = body.Contents().AddTag("script");
    script.AddStringParam("type", "text/javascript");
    std::string code = "if (typeof createIWLocker === \"function\") {\r\n  createIWLocker(\"" +
                       escapeScriptString(image) + "\");\r\n";
    if (lockUntilLoaded_) code += "  ActivateLock();\r\n";
    code += "}";
    script.Contents().AddText(std::move(code));
  }
  // An off-screen frame with ID "onresize" is added only when resize prediction is on and OnResize
  // is set; src is set only for Internet Explorer.
  if (doResizePrediction_ && OnResize) {
    TIWHTMLTag& frame = body.Contents().AddTag("IFRAME");
    frame.AddStringParam("ID", "onresize");
    frame.AddStringParam("style", "position: absolute; left: -1000px; top: -1000px;");
    if (session.IsInternetExplorer()) frame.AddStringParam("src", "javascript:false;");
  }
  body.Contents().AddText("<script type=\"text/javascript\">");
  body.Contents().AddText("var PreScript=false; PostScript=false;");
  body.Contents().AddText("var PreAsyncScript=false; PostAsyncScript=false;");
  body.Contents().AddText("</script>");
}

void TIWForm::addNarrowStyleSheet() {
  if (narrowStyleSheet_.empty()) return;
  // The page is as wide as its visible controls reach; a window narrower than that
  // takes the narrow sheet (fractions of a pixel count as narrower too, for zoomed
  // windows).
  long long extent = 0;
  // Left plus width is summed as long long so large values cannot overflow int.
  for (const TIWCustomControl* control : Components()) {
    if (control->Visible())
      extent = std::max(extent, static_cast<long long>(control->HTMLLeft()) + control->HTMLWidth());
  }
  if (extent <= 0) return;
  std::string link = pageContext_.LinkInternalFile(
      narrowStyleSheet_, "screen and (max-width: " + std::to_string(extent - 1) + ".98px)");
  link.erase(link.size() - 2);  // the head's lines get their CR LF when they are joined
  pageContext_.ExtraHeader.push_back(std::move(link));
}

void TIWForm::addPageScript(RenderSession& session) {
  pageContext_.AddToInitProc("IW.Utils.fixIEMargins();");
  pageContext_.AddToJavaScriptOnce("function Body_OnBlur(){GSubmitting = false;}");
  if (OnDefaultAction) {
    pageContext_.AddToJavaScriptOnce(
        "function FormDefaultSubmit()\r\n"
        "{ \r\n"
        "   var i;\r\n"
        "   for (i = 0; i < event.srcElement.all.length; i++) {\r\n"
        "     if (event.srcElement.all[i].type == \"submit\") {\r\n"
        "       SubmitClickConfirm(event.srcElement.all[i].name, \"default\", true, \"\");\r\n"
        "       return false;\r\n"
        "     }\r\n"
        "   }\r\n"
        "    SubmitClickConfirm(\"\", \"default\", true, \"\");\r\n"
        "    return false;\r\n"
        "}");
  } else {
    pageContext_.AddToJavaScriptOnce("function FormDefaultSubmit()\r\n{return false;}");
  }
  // A timeout of 0 or less is sent as 1000.
  const int timeout = session.Settings().ServerResizeTimeout;
  pageContext_.AddToJavaScriptOnce(
      "var GOnResizetimeout=" + std::to_string(timeout > 0 ? timeout : 1000) + ";");
  pageContext_.AddToJavaScriptOnce("function IWTop(){return window;}");
  if (ActiveControl() != nullptr) {
    pageContext_.AddToInitProcFocusCode("IW.Utils.setActiveControl(\"" +
                                        ActiveControl()->HTMLName() + "\");");
  }
  if (doResizePrediction_ && OnResize) {
    pageContext_.AddToJavaScriptOnce("var GResizeURL=\"" + session.SessionInternalUrlBase() +
                                     "RESIZE?IW_TrackID_=" + std::to_string(session.TrackID()) +
                                     "\";");
  }
  const std::string script = javaScript_.text();
  // The form's script goes out on every full render.
  if (!isBlank(script)) pageContext_.AddToJavaScriptOnce("\r\n" + script);
  if (!isBlank(javaScriptOnce_)) {
    pageContext_.AddToJavaScriptOnce("\r\n" + javaScriptOnce_);
    // Cleared after use, so this text is sent with one full render only.
    javaScriptOnce_.clear();
  }
}

void TIWForm::fullRender(RenderSession& session, std::string& out) {
  const RenderSettings& settings = session.Settings();
  TIWPageContext40& pc = pageContext_;
  pc.setSession(&session);
  // However the render ends: the page's start-up script has been sent (or is dropped
  // with the failed render), and nothing of this render stays in the page context.
  OnExit cleanUp([this] {
    initProc_.clear();
    pageContext_.Clear();
    pageContext_.setSession(nullptr);
    realTabIndex_.reset();
    renderingTabOrder_ = false;
    activeControlChanged_ = false;
  });

  // 1. Document type.
  pc.DocType = !docType_.empty()           ? docType_
               : !settings.DocType.empty() ? settings.DocType
                                           : std::string(kDefaultDocType);
  // 2. Real tab order (built when a control first asks for it, after the page's render
  // hook); 3. the page's render hook.
  realTabIndex_.reset();
  renderingTabOrder_ = true;
  if (OnRender) OnRender(*this);
  // 4. Title and URL base.
  pc.Title = TextToHTML(title_);
  pc.Language = language_;
  pc.URLBase = session.AppUrlBase();
  // 5. Start-up script.
  if (lockUntilLoaded_) pc.AddToInitProcPageUnlockCode("ReleaseLock();");
  pc.AddToInitProc(std::string("GActivateLock = ") + (lockOnSubmit_ ? "true" : "false") + ";");
  pc.AddToInitProc("InitRects(" + std::to_string(width_) + ", " + std::to_string(height_) + ");");
  pc.AddToInitProc("InitIWCLObjects();");
  if (keepAlive_) {
    // SessionTimeout in minutes becomes a quarter of it in milliseconds; 20 gives 300000.
    pc.AddToInitProc("IW.Session.initKeepAlive(" +
                     std::to_string(settings.SessionTimeout * 60000 / 4) + ");");
  }
  pc.AddToInitProc("AttachBeforeUnload();");
  // 6. Back button.
  if (settings.BackButtonMode == 0 || (settings.BackButtonMode == 1 && preventBackButton_)) {
    pc.AddPreScriptFile("/js/IWBackIntercept.js");
    pc.AddToJavaScriptOnce(
        std::string(
            "if (typeof IWBackIntercept === \"function\") {\r\n  IWBackIntercept.Init(false,") +
        (settings.BackButtonShowMessage ? "true" : "false") + ", \"" +
        escapeScriptString(trimText(settings.BackButtonWarningMessage)) + "\", \"" +
        session.InternalUrlBase() + "\");\r\n}");
  } else if (settings.BackButtonMode == 3) {
    pc.AddToInitProc("history.go(1);");
  }
  // 7. The components.
  if (layout_ == nullptr) layout_ = std::make_unique<TIWLayoutMgrForm>();
  TIWContainerContext containerContext;
  containerContext.Layout = layout_.get();
  containerContext.RenderInvisibleControls = renderInvisibleControls_;
  renderComponents(containerContext);
  layout_->ProcessControls(containerContext, pc);
  // Runs after the components render, because it reads their final positions and sizes.
  addNarrowStyleSheet();
  // 8. Content files.
  for (const std::vector<std::string>* files :
       {&settings.ContentFiles, static_cast<const std::vector<std::string>*>(&contentFiles_)}) {
    for (const std::string& file : *files) {
      if (endsWithIgnoreCase(file, ".js"))
        pc.AddPreScriptFile(file);
      else
        pc.AddLinkFile(file);
    }
  }
  // 9. The form tag and its hidden fields.
  TIWHTMLTag& form = pc.FormTag();
  form.AddStringParam("method", "POST");
  form.AddStringParam("name", "SubmitForm");
  form.AddStringParam("action", formAction_);
  // The encoding is read only after the components have rendered into the container context.
  if (containerContext.FormEncoding == TIWFormEncoding::feMultiPart)
    form.AddStringParam("enctype", "multipart/form-data");
  for (const std::string& line : hiddenFields_) {
    // Each hidden-field line is split into name and value.
    const std::string name = StringList::nameOf(line);
    const std::string value = TextToHTMLStringLiteral(StringList::valueOf(line));
    TIWHTMLTag& field = form.Contents().AddHiddenField(name, "HIDDEN_" + name, value);
    // The value is written as character references already: it replaces itself in
    // place as raw markup.
    field.AddRawParam("value", value);
    field.AddStringParam("size", "-1");
  }
  form.Contents().AddHiddenField("IW_FormName", Name());
  form.Contents().AddHiddenField("IW_FormClass", ClassName());
  if (!formId_.empty()) {
    const std::string formId = TextToHTMLStringLiteral(formId_);
    // The ID field is added only when formId_ is set, and its value is written raw as
    // already-escaped text.
    form.Contents().AddHiddenField("IW_FormID_", formId).AddRawParam("value", formId);
  }
  // 10. Extra head text; 11. the body; 12. more page script.
  const std::string extraHead = extraHeadText(session);
  setUpBody(session);
  addPageScript(session);
  // 13. Head texts of the layout.
  layout_->PreHeadContent =
      extraHead + "\r\n" + linesText(preHeader_) + "\r\n" + linesText(pc.PreHeader);
  std::string scripts;
  for (const std::string& file : pc.ScriptFiles) scripts += pc.ScriptFile(file);
  layout_->HeadContent =
      scripts + "\r\n" + linesText(extraHeader_) + "\r\n" + linesText(pc.ExtraHeader) + "\r\n";
  // 14. The page's own start-up script; 15. Validate(); 16. the document.
  pc.AddToInitProc(initProc_);
  pc.FinalizeContext();
  layout_->Process(out, containerContext, pc);
  // 17. After the render.
  afterRender();
}

void TIWForm::partialRender(RenderSession& session) {
  TIWPageContext40& pc = pageContext_;
  pc.setSession(&session);
  OnExit cleanUp([this] {
    initProc_.clear();
    pageContext_.Clear();
    pageContext_.setSession(nullptr);
    realTabIndex_.reset();
    renderingTabOrder_ = false;
    activeControlChanged_ = false;
  });
  realTabIndex_.reset();
  renderingTabOrder_ = true;
  TIWCallBackResponse& response = session.CallBackResponse();

  // 1. The controls to refresh, in component order.
  TIWContainerContext containerContext;
  if (layout_ == nullptr) layout_ = std::make_unique<TIWLayoutMgrForm>();
  containerContext.Layout = layout_.get();
  std::vector<std::unique_ptr<TIWXMLTag>> elements;
  for (TIWCustomControl* control : Components()) {
    // Only controls that ask for a refresh, or require one, are rendered.
    if (!control->DoRefreshControl() && !control->RequiresRefresh()) continue;
    TIWCompContext context(control, &containerContext, pc);
    if (auto element = control->RenderAsyncComponent(context))
      elements.push_back(std::move(element));
  }
  // 2. The page's own element with its hidden fields.
  auto page = std::make_unique<TIWXMLTag>("control");
  page->AddStringParam("id", Name());
  page->AddStringParam("type", "IWFORM");
  for (const std::string& line : hiddenFields_) {
    TIWXMLTag& field = page->Contents().AddTag("hiddenfield");
    field.AddStringParam("id", StringList::nameOf(line));
    // Hidden-field values go out as CDATA text rather than escaped markup.
    field.SetCDATA(true);
    field.Contents().AddText(StringList::valueOf(line));
  }
  response.AddTagToUpdate(std::move(page));
  // 3. Focus.
  if (activeControlChanged_ && ActiveControl() != nullptr) {
    const std::string n = ActiveControl()->HTMLName();
    response.setFocusedControlHTMLName(n);
    response.AddJavaScriptToExecute("var xEvent = " + n + "IWCL.onBlur; " + n +
                                    "IWCL.onBlur = null; " + n + "IWCL.focus(); " + n +
                                    "IWCL.onBlur = xEvent; ");
  }
  // 4. The controls' elements in one piece.
  std::string buffer;
  for (const auto& element : elements) {
    buffer += "\r\n";
    element->Render(buffer);
  }
  // Sent only when at least one control produced an element.
  if (!buffer.empty()) response.AddTagToUpdate(std::move(buffer));
  // 5. Scripts.
  response.AddJavaScriptToExecuteAsCDATA(pc.IWCLInitProc);
  if (renderKeepAlive_) {
    // When keep-alive has been switched off, the interval is sent as 0.
    const int interval = keepAlive_ ? session.Settings().SessionTimeout * 60000 / 4 : 0;
    response.AddJavaScriptToExecuteAsCDATA("IW.Session.initKeepAlive(" + std::to_string(interval) +
                                           ");");
    renderKeepAlive_ = false;
  }
  // The page's start-up script runs after the controls' IWCL init lines and the keep-alive call.
  response.AddJavaScriptToExecuteAsCDATA(initProc_);
  response.SetSubmitURL(session.FormAction());
  // 6. After the render.
  afterRender();
}

}  // namespace orv
