// Rendering of the common control: the common style text, the outer element's scripts
// (client object, event hooks, callbacks) and the common properties of an
// asynchronous update.
#include <string>

#include "framework/controls/ControlRender.h"
#include "framework/controls/ControlText.h"
#include "framework/controls/TIWCustomControl.h"
#include "framework/controls/TIWForm.h"
#include "framework/render/MarkupText.h"
#include "framework/render/RenderSession.h"
#include "framework/render/TIWCompContext.h"
#include "framework/render/TIWContainerContext.h"
#include "framework/render/TIWHTMLTag.h"
#include "framework/render/TIWLayoutMgrForm.h"
#include "framework/render/TIWPageContext40.h"
#include "framework/render/TIWScriptEvents.h"
#include "framework/render/TIWXMLTag.h"
#include "platform/TextEscaping.h"

namespace orv {

namespace {

// One row of the asynchronous event table. RenderScripts hooks browserEvent as a default handler
// in the browser, and registers a server callback named by the control's HTML name plus suffix,
// with the page name in front when the parent is a TIWForm.
struct AsyncEventInfo {
  TIWAsyncEventType type;
  const char* browserEvent;  // the default handler's name
  const char* suffix;        // the callback name's suffix
};

// RenderScripts walks these rows in order. Each event type appears in one row only, so a control
// gets at most one default handler and one callback per event type in a render.
constexpr AsyncEventInfo kAsyncEvents[] = {
    {TIWAsyncEventType::aeClick, "OnClick", ".DoOnAsyncClick"},
    {TIWAsyncEventType::aeDoubleClick, "OnDblClick", ".DoOnAsyncDoubleClick"},
    {TIWAsyncEventType::aeChange, "OnChange", ".DoOnAsyncChange"},
    {TIWAsyncEventType::aeEnter, "OnFocus", ".DoOnAsyncEnter"},
    {TIWAsyncEventType::aeExit, "OnBlur", ".DoOnAsyncExit"},
    {TIWAsyncEventType::aeKeyDown, "OnKeyDown", ".DoOnAsyncKeyDown"},
    {TIWAsyncEventType::aeKeyUp, "OnKeyUp", ".DoOnAsyncKeyUp"},
    {TIWAsyncEventType::aeKeyPress, "OnKeyPress", ".DoOnAsyncKeyPress"},
    {TIWAsyncEventType::aeMouseDown, "OnMouseDown", ".DoOnAsyncMouseDown"},
    {TIWAsyncEventType::aeMouseMove, "OnMouseMove", ".DoOnAsyncMouseMove"},
    {TIWAsyncEventType::aeMouseOver, "OnMouseOver", ".DoOnAsyncMouseOver"},
    {TIWAsyncEventType::aeMouseOut, "OnMouseOut", ".DoOnAsyncMouseOut"},
    {TIWAsyncEventType::aeMouseUp, "OnMouseUp", ".DoOnAsyncMouseUp"},
    {TIWAsyncEventType::aeSelect, "OnSelect", ".DoOnAsyncSelect"},
    {TIWAsyncEventType::aeLoad, "OnLoad", ".DoOnAsyncLoad"},
    {TIWAsyncEventType::aeUnLoad, "OnUnLoad", ".DoOnAsyncUnLoad"},
};

// Gives the alignment's name for the SetAlign call in the start-up script. alCustom, and any value
// not listed, falls back to "alNone".
const char* alignName(TAlign align) {
  switch (align) {
    case TAlign::alNone:
      return "alNone";
    case TAlign::alTop:
      return "alTop";
    case TAlign::alBottom:
      return "alBottom";
    case TAlign::alLeft:
      return "alLeft";
    case TAlign::alRight:
      return "alRight";
    case TAlign::alClient:
      return "alClient";
    case TAlign::alCustom:
      break;
  }
  return "alNone";
}

}  // namespace

// The base control renders no markup. RenderMarkupLanguageTag then returns null and writes no
// scripts, unless a derived control overrides this.
std::unique_ptr<TIWHTMLTag> TIWCustomControl::RenderHTML(TIWCompContext& /*context*/) {
  return nullptr;
}

// The base control sends nothing in a partial update, so RenderAsyncComponent yields null unless a
// derived control overrides this.
std::unique_ptr<TIWXMLTag> TIWCustomControl::RenderAsync(TIWCompContext& /*context*/) {
  return nullptr;
}

// The base control adds no events of its own. Overrides put properties and handlers into
// scriptEvents, which RenderScripts renders together with the asynchronous hooks.
void TIWCustomControl::HookEvents(TIWPageContext40& /*pageContext*/,
                                  TIWScriptEvents& /*scriptEvents*/) {}

std::string TIWCustomControl::RenderStyle(TIWCompContext& context) { return CommonStyle(context); }

// Uses Css when it is set, else the HTML name with "CSS" appended; for example, HTML name "EDIT1"
// gives "EDIT1CSS".
std::string TIWCustomControl::RenderCSSClass(TIWCompContext& /*context*/) {
  return Css().empty() ? HTMLName() + "CSS" : Css();
}

// The result is 0 when the control takes no tab order or its parent is not a TIWForm. Otherwise it
// is the form's numbering, which is itself 0 outside a render.
int TIWCustomControl::get_RenderTabIndex() const {
  if (!HasTabOrder()) return 0;
  const auto* page = dynamic_cast<const TIWForm*>(Parent());
  return page == nullptr ? 0 : page->RealTabIndexOf(*this);
}

void TIWCustomControl::DoHTMLTag(TIWMarkupLanguageTag& tag) {
  // The role comes last among the element's own attributes; the browser's element has it
  // from now on.
  if (!Role().empty()) tag.Params().setValue("role", Role());
  // Records the role the browser now has, even an empty one, so RenderAsyncProperties later sends
  // the role only when it differs from this.
  if (Role() != extraText(&Texts::sentRole)) setExtraText(&Texts::sentRole, Role());
  // The OnHTMLTag hook runs last, so it sees the tag with the role already set and can still
  // change it.
  if (const HTMLTagEvent& hook = OnHTMLTag()) hook(*this, tag);
}

// With no parent, or with a TIWForm parent, the result is "IWCLForm". Otherwise it is the parent's
// name upper-cased plus "IWCL"; for example, parent "Region1" gives "REGION1IWCL".
std::string TIWCustomControl::IWCLParentName() const {
  if (Parent() == nullptr || dynamic_cast<const TIWForm*>(Parent()) != nullptr) return "IWCLForm";
  return upperAscii(Parent()->Name()) + "IWCL";
}

// Builds the inline style in a fixed order: position, z-index, size, padding, clip, font, cursor.
// Position is written only when there is a parent and the options ask for it.
std::string TIWCustomControl::CommonStyle(TIWCompContext& /*context*/, int width, int height,
                                          bool withSize) {
  const TIWStyleRenderOptions& options = std::as_const(*this).StyleRenderOptions();
  std::string style;
  if (options.RenderPosition() && Parent() != nullptr) {
    style += options.RenderAbsolute() ? "position: absolute;" : "position: relative;";
    style += " left: " + std::to_string(HTMLLeft()) + "px;";
    style += " top: " + std::to_string(HTMLTop()) + "px;";
  }
  // ZIndex is shifted by 100, so ZIndex 5 writes "z-index: 105; ". The value -100, which would
  // write 0, is left out.
  if (options.RenderZIndex() && ZIndex() != -100)
    style += "z-index: " + std::to_string(ZIndex() + 100) + "; ";
  // A control that is not AutoSize always gets its size here, even when the size options are off.
  // An AutoSize control needs both RenderSize and the option.
  if (withSize && ((RenderSize() && options.RenderSize()) || !AutoSize()))
    style += detail::sizeStyle(width, height);
  if (options.RenderPadding()) style += "padding: 0; ";
  // The clip uses HTMLWidth and HTMLHeight, not the width and height arguments; a 120x30 control
  // gives "clip:rect(0px,120px,30px,0px); ".
  if (Clip()) {
    style += "clip:rect(0px," + std::to_string(HTMLWidth()) + "px," + std::to_string(HTMLHeight()) +
             "px,0px); ";
  }
  if (options.RenderFont()) style += WebFont().FontToStringStyle();
  style += detail::cursorStyle(WebCursor());
  return style;
}

// An empty name means the control's HTML name. With returnFalse the handler always returns false
// after the call; otherwise it returns the call's own result, e.g. "return
// SubmitClickConfirm('BTN1','x', false, '…');".
std::string TIWCustomControl::SubmitHandler(const std::string& param, const std::string& name,
                                            bool returnFalse) const {
  const std::string call = "SubmitClickConfirm('" + (name.empty() ? HTMLName() : name) + "','" +
                           param + "', " + (DoSubmitValidation() ? "true" : "false") + ", '" +
                           TextToJSStringLiteral(Confirmation()) + "')";
  return returnFalse ? call + ";return false;" : "return " + call + ";";
}

// Takes the same arguments as SubmitHandler, but always uses the HTML name and always returns
// SubmitInBackground's result.
std::string TIWCustomControl::BackgroundSubmitHandler(const std::string& param) const {
  return "return SubmitInBackground('" + HTMLName() + "','" + param + "', " +
         (DoSubmitValidation() ? "true" : "false") + ", '" + TextToJSStringLiteral(Confirmation()) +
         "');";
}

std::unique_ptr<TIWHTMLTag> TIWCustomControl::RenderMarkupLanguageTag(TIWCompContext& context) {
  std::unique_ptr<TIWHTMLTag> tag = RenderHTML(context);
  // A control without markup gets no scripts, no onload and no title.
  if (tag == nullptr) return nullptr;
  RenderSession* session = context.WebApplication();
  // Scripts are skipped only for a session that exists and is terminated. Without a session they
  // are still rendered.
  if (session == nullptr || !session->Terminated()) {
    RenderScripts(context);
    // RenderScripts has just stored this text, so the onload always belongs to this render.
    const std::string& onload = extraText(&Texts::scriptOnload);
    if (!onload.empty()) tag->AddStringParam("onload", onload);
  }
  // The title is added only when ShowHint is on and the hint is not empty.
  if (ShowHint() && !Hint().empty()) tag->AddStringParam("title", Hint());
  return tag;
}

// Writes the control's start-up lines into the IWCL init procedure, hooks its own and asynchronous
// events, and registers server callbacks. It leaves the onload text in scriptOnload for
// RenderMarkupLanguageTag.
void TIWCustomControl::RenderScripts(TIWCompContext& context) {
  const std::string name = HTMLName();
  const std::string object = name + "IWCL";
  // The third argument is true only when the control takes input and submits on asynchronous
  // events.
  std::string line = "  IW.initIWCL(" + IWCLParentName() + ",\"" + name + "\"," +
                     (SupportsInput() && SubmitOnAsyncEvent() ? "true" : "false") + ")";
  // Align and anchor calls are written only when the container lays out with TIWLayoutMgrForm.
  const bool pageLayout =
      context.ContainerContext() != nullptr &&
      dynamic_cast<TIWLayoutMgrForm*>(context.ContainerContext()->Layout) != nullptr;
  // The default placement (alNone, anchors exactly left and top) needs no call.
  if (std::as_const(*this).StyleRenderOptions().RenderPosition() && pageLayout &&
      (Align() != TAlign::alNone || Anchors() != (akLeft | akTop))) {
    // Each anchor bit becomes "true" or "false"; for example, akLeft|akRight gives
    // CreateAnchors(true, true, false, false).
    const auto flag = [&](unsigned bit) { return (Anchors() & bit) != 0 ? "true" : "false"; };
    line += "\r\n  if (" + object + ") {\r\n    " + object + ".SetAlign(" + alignName(Align()) +
            ");\r\n    " + object + ".SetAnchors(new CreateAnchors(" + flag(akLeft) + ", " +
            flag(akRight) + ", " + flag(akTop) + ", " + flag(akBottom) + "));\r\n  }";
  }
  // The plain line ends in ')' and the block form in '}', so either one gets its closing ';' here.
  if (line.back() != ';') line += ';';
  context.AddToIWCLInitProc(line);

  TIWScriptEvents events;
  // The control's own hooks go into the same collection as the asynchronous ones below; all are
  // rendered together once the loop ends.
  HookEvents(context.PageContext(), events);
  // The asynchronous events: a default handler in the browser, a callback on the server.
  RenderSession* session = context.WebApplication();
  const auto* page = dynamic_cast<TIWForm*>(Parent());
  for (const AsyncEventInfo& info : kAsyncEvents) {
    // Only event types the control has a handler for are hooked.
    if (!AsyncEventHandler(info.type)) continue;
    // An event whose bit is set in LockOnAsyncEvents uses the "Lock" variant of the default
    // handler.
    const bool lock = (LockOnAsyncEvents() & asyncEventBit(info.type)) != 0;
    events.HookDefaultHandler(info.browserEvent, lock ? "Lock" : "");
    // The browser hook is added even without a session or parent; only the server callback needs
    // both.
    if (session == nullptr || Parent() == nullptr) continue;
    std::string callback = name + info.suffix;
    // For example, page "Form1", control "EDIT1" and a click give "Form1.EDIT1.DoOnAsyncClick".
    if (page != nullptr) callback = page->Name() + "." + callback;
    // The callback finds the control by name when it runs, so a control removed since
    // this render is simply not called.
    TIWContainer* container = Parent();
    // The lambda keeps the parent and the shared name, not the control itself, and looks the
    // control up when the callback fires.
    session->RegisterCallBack(callback, [container, component = sharedName(),
                                         type = info.type](const std::vector<std::string>& params) {
      if (TIWCustomControl* control = container->FindComponent(*component)) {
        // The browser's parameters are copied into a StringList for DoAsyncEvent.
        const StringList list{std::vector<std::string>(params)};
        control->DoAsyncEvent(type, list);
      }
    });
  }
  // A submit sent in the background runs the control's submit action, as a posted form
  // would, when the control is enabled.
  if (SubmitsInBackground() && session != nullptr && Parent() != nullptr) {
    // Named like the asynchronous callbacks: HTML name plus kBackgroundSubmitSuffix, with the page
    // name in front under a TIWForm.
    std::string callback = name + kBackgroundSubmitSuffix;
    if (page != nullptr) callback = page->Name() + "." + callback;
    TIWContainer* container = Parent();
    session->RegisterCallBack(
        callback, [container, component = sharedName()](const std::vector<std::string>& params) {
          TIWCustomControl* control = container->FindComponent(*component);
          if (control == nullptr || !control->Enabled()) return;
          const StringList list{std::vector<std::string>(params)};
          // The submit parameter is the "IW_SubmitParam" entry of the posted values.
          control->Submit(list.value("IW_SubmitParam"));
        });
  }
  const TIWScriptEvents::Rendered rendered = events.RenderEvents(name);
  // The rendered lines run only when the control's client object exists in the browser.
  if (!rendered.iwclLines.empty())
    context.AddToIWCLInitProc("  if (" + object + ") {\r\n" + rendered.iwclLines + "  }");
  if (!rendered.functions.empty()) context.AddToJavaScriptOnce(rendered.functions);
  // Stored even when empty, so an onload from an earlier render does not carry over.
  setExtraText(&Texts::scriptOnload, rendered.onload);
}

std::unique_ptr<TIWXMLTag> TIWCustomControl::RenderAsyncComponent(TIWCompContext& context) {
  // Controls without partial support are left out of an asynchronous update.
  if (!SupportsPartial()) return nullptr;
  return RenderAsync(context);
}

// The base "control" element of an update, carrying id and type. RenderAsync overrides add their
// own properties, then call RenderAsyncProperties.
std::unique_ptr<TIWXMLTag> TIWCustomControl::NewAsyncControl(const std::string& type) const {
  auto control = std::make_unique<TIWXMLTag>("control");
  control->AddStringParam("id", HTMLName());
  control->AddStringParam("type", type);
  return control;
}

// The bits choose which common properties go out, and the options gate them again. ownStyle is the
// start of the single style property sent at the end.
void TIWCustomControl::RenderAsyncProperties(TIWCompContext& context, TIWXMLTag& control,
                                             unsigned bits, const std::string& ownStyle) {
  using namespace AsyncProperty;
  const TIWStyleRenderOptions& options = std::as_const(*this).StyleRenderOptions();
  // Without RenderSize, height and width are dropped whatever the caller asked.
  if (!RenderSize()) bits &= ~(kHeight | kWidth);
  if ((bits & kCss) != 0) detail::addStringProperty(control, "css", RenderCSSClass(context), true);
  // This flag is always sent, whatever the bits say.
  detail::addBoolProperty(control, "supportsinput", SupportsInput() && SubmitOnAsyncEvent());
  if ((bits & kEnabled) != 0 && options.RenderStatus())
    detail::addBoolProperty(control, "enabled", Enabled());
  if ((bits & kHint) != 0 && ShowHint()) detail::addStringProperty(control, "hint", Hint());
  // The role only when it changed: the browser's element keeps the one it has.
  if (Role() != extraText(&Texts::sentRole)) {
    detail::addStringProperty(control, "role", Role());
    setExtraText(&Texts::sentRole, Role());
  }

  std::string style = ownStyle;
  if ((bits & kVisibility) != 0 && options.RenderVisibility()) {
    // A visible control writes an empty display value and a hidden one writes "none"; without
    // UseDisplay it is "inherit" or "hidden".
    if (options.UseDisplay())
      style += std::string(" display: ") + (Visible() ? "" : "none") + "; ";
    else
      style += std::string(" visibility: ") + (Visible() ? "inherit" : "hidden") + "; ";
  }
  if ((bits & kLeft) != 0 && options.RenderPosition())
    style += " left: " + std::to_string(HTMLLeft()) + "px; ";
  if ((bits & kTop) != 0 && options.RenderPosition())
    style += "top: " + std::to_string(HTMLTop()) + "px; ";
  if ((bits & kHeight) != 0 && options.RenderSize())
    style += " height: " + std::to_string(HTMLHeight()) + "px; ";
  if ((bits & kWidth) != 0 && options.RenderSize())
    style += " width: " + std::to_string(HTMLWidth()) + "px; ";
  // The same +100 shift and -100 exclusion as in CommonStyle.
  if ((bits & kZIndex) != 0 && options.RenderZIndex() && ZIndex() != -100)
    style += " z-index: " + std::to_string(ZIndex() + 100) + "; ";
  if ((bits & kFont) != 0 && options.RenderFont()) style += WebFont().FontToStringStyle();
  detail::addStyleProperty(control, style);
}

}  // namespace orv
