/*
 * Lays out a container's controls as a full HTML document. ProcessControls runs first: it gives
 * each control's tag its class, style, id and name attributes, registers the control's hidden form
 * inputs and copies its texts into the page context. Process then calls BodyContent, which renders
 * the tags in container order and wraps them in a head built from the page context.
 * ProcessControls must therefore run before Process, or the styles, scripts and hidden inputs
 * never reach the document.
 */
#include "framework/render/TIWLayoutMgrForm.h"

#include <optional>
#include <string_view>

#include "framework/render/DocType.h"
#include "framework/render/IIWHTML40Component.h"
#include "framework/render/MarkupText.h"
#include "framework/render/RenderSession.h"
#include "framework/render/TIWCompContext.h"
#include "framework/render/TIWContainerContext.h"
#include "framework/render/TIWPageContext40.h"

namespace orv {

namespace {

// An extra attribute line made safe for the tag: a line whose name part could not be an
// attribute name (blanks, quotes, "<", ">", "/") is left out, because it would break the
// tag open. The value is plain text: the tag writer escapes it.
std::optional<std::string> safeAttributeLine(std::string_view line) {
  // For example, "  data-x=1 " gives "data-x=1" and " disabled " gives "disabled", while "on
  // click=x" gives nothing because its name holds a blank.
  const std::string_view t = trimText(line);
  if (t.empty()) return std::nullopt;
  const std::size_t eq = t.find('=');
  const std::string_view name = eq == std::string_view::npos ? t : t.substr(0, eq);
  if (name.empty()) return std::nullopt;
  for (char c : name) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' ||
        c == '/')
      return std::nullopt;
  }
  if (eq == std::string_view::npos) return std::string(name);
  return std::string(t);
}

bool takesInputOrSubmits(const TIWCompContext& context) {
  const IIWHTML40Component* component = context.Component();
  return component != nullptr && (component->SupportsInput() || component->SupportsSubmit());
}

}  // namespace

TIWLayoutMgrForm::TIWLayoutMgrForm() {
  AllowFrames = true;
  LayoutType = TIWLayoutType::ltGrid;
}

void TIWLayoutMgrForm::ProcessControls(TIWContainerContext& containerContext,
                                       TIWPageContext40& pageContext) {
  for (const auto& context : containerContext)
    ProcessControl(containerContext, pageContext, *context);
  // These are queued after every control, so they follow the controls' own start-up code in
  // InitProc.
  pageContext.AddToInitProc("Body_OnResize();");
  pageContext.AddToInitProc("window.onresize = Body_OnResize;");
  pageContext.AddToInitProc("document.body.onblur = Body_OnBlur;");
}

void TIWLayoutMgrForm::ProcessControl(TIWContainerContext& containerContext,
                                      TIWPageContext40& pageContext, TIWCompContext& context) {
  IIWHTML40Component* component = context.Component();
  if (component == nullptr) return;
  const std::string htmlName = component->get_HTMLName();

  if (TIWMarkupLanguageTag* tag = context.MarkupLanguageTag()) {
    // A class the tag already carries is kept; only a tag without one gets the component's
    // rendered class.
    if (!tag->Params().contains("class"))
      tag->AddStringParam("CLASS", component->RenderCSSClass(context));
    const std::string classList = tag->Params().value("class");
    const std::string defaultClass = htmlName + "CSS";
    const std::string style = component->RenderStyle(context);
    // Blanks pad both sides so only whole class names match. For htmlName "EDIT1", the list "big
    // EDIT1CSS" matches, and the style becomes the page rule ".EDIT1CSS {...}". "EDIT1CSSX" does
    // not match, so the style goes inline, ahead of any style the tag already had.
    if ((" " + classList + " ").find(" " + defaultClass + " ") != std::string::npos) {
      pageContext.AddClassStyle("." + defaultClass, style);
    } else {
      const std::string own = tag->Params().value("style");
      tag->AddStringParam("STYLE", style + own);
    }
    if (!tag->Params().contains("id")) tag->AddStringParam("ID", htmlName);
    if (component->SupportsInput() && component->get_HasName() && !tag->Params().contains("name"))
      tag->AddStringParam("NAME", htmlName);
  }

  if (component->SupportsInput()) {
    // A hidden control still registers its inputs when the container renders invisible controls or
    // the control renders when hidden; upload controls add no names here.
    if ((component->get_Visible() || containerContext.RenderInvisibleControls ||
         component->get_RenderWhenHidden()) &&
        !component->get_IsUploadControl()) {
      for (const std::string& name : component->GetInputControlNames())
        pageContext.AddFormHiddenInput(name);
    }
  } else if (component->get_NeedsFormTag()) {
    pageContext.AddFormHiddenInput(htmlName);
  }

  // The texts are copied first, so DoHTMLTag is the last step and sees every attribute set above.
  pageContext.AppendContext(context);
  if (TIWMarkupLanguageTag* tag = context.MarkupLanguageTag()) component->DoHTMLTag(*tag);
}

std::unique_ptr<TIWHTMLTag> TIWLayoutMgrForm::CreateDefaultFormTag(bool hasFormTag) {
  if (!hasFormTag) return std::make_unique<TIWHTMLTag>("DIV");
  auto form = std::make_unique<TIWHTMLTag>("form");
  form->AddStringParam("onSubmit", "return FormDefaultSubmit();");
  return form;
}

void TIWLayoutMgrForm::MakeHTMLTag(TIWCompContext& context, std::string& out) {
  TIWMarkupLanguageTag* tag = context.MarkupLanguageTag();
  if (tag == nullptr) return;
  if (IIWHTML40Component* component = context.Component()) {
    const int tabIndex = component->get_RenderTabIndex();
    if (tabIndex > 0) tag->AddIntegerParam("TabIndex", tabIndex);
    for (const std::string& line : component->get_ExtraTagParams()) {
      if (auto safe = safeAttributeLine(line)) tag->Add(*safe);
    }
  }
  // Each tag starts on a new line, and PostRender follows it directly.
  out += "\r\n";
  tag->Render(out);
  out += context.PostRender;
}

std::string TIWLayoutMgrForm::BodyContent(TIWContainerContext& containerContext,
                                          TIWPageContext40& pageContext) {
  std::string body;
  std::unique_ptr<TIWHTMLTag> wrapper = CreateDefaultFormTag();
  // The wrapper is written only if it holds something, and then a fresh one is started, so an
  // empty run leaves no empty wrapper behind.
  auto flush = [&] {
    if (wrapper->Contents().empty()) return;
    body += "\r\n";
    wrapper->Render(body);
    wrapper = CreateDefaultFormTag();
  };
  for (const auto& context : containerContext) {
    if (!context->OuterBefore.empty()) {
      flush();
      body += context->OuterBefore;
    }
    std::string piece;
    MakeHTMLTag(*context, piece);
    // Consecutive input or submit controls share one wrapper. Any other control, and any
    // OuterBefore or OuterAfter text, first flushes the running wrapper so document order is kept.
    // For example, edit, button, label gives one wrapper holding the edit and the button, then the
    // label.
    if (takesInputOrSubmits(*context)) {
      wrapper->Contents().AddBuffer(std::move(piece));
    } else {
      flush();
      body += piece;
    }
    if (!context->OuterAfter.empty()) {
      flush();
      body += context->OuterAfter;
    }
  }
  flush();
  RenderSession* session = pageContext.Session();
  // The page's own form tag with its hidden inputs is left out once the session is terminated;
  // without a session it is always written.
  if (session == nullptr || !session->Terminated()) {
    body += "\r\n";
    pageContext.FormTag().Render(body);
  }
  return body;
}

void TIWLayoutMgrForm::Process(std::string& out, TIWContainerContext& containerContext,
                               TIWPageContext40& pageContext) {
  static const RenderSettings kDefaults;
  RenderSession* session = pageContext.Session();
  const RenderSettings& settings = session != nullptr ? session->Settings() : kDefaults;

  // The body first: its size, with the head's texts, tells how much the document needs.
  std::string body = BodyContent(containerContext, pageContext);
  // The extra 4096 bytes leave room for the fixed head markup written below.
  out.reserve(out.size() + body.size() + PreHeadContent.size() + HeadContent.size() +
              pageContext.JavaScript.size() + pageContext.IWCLInitProc.size() +
              pageContext.InitProc.size() + 4096);

  if (!pageContext.DocType.empty()) out += pageContext.DocType + "\r\n";
  out += pageContext.Language.empty() ? std::string("<html>")
                                      : "<html lang=\"" + TextToHTML(pageContext.Language) + "\">";
  out += "\r\n<head>\r\n<meta charset=\"utf-8\">\r\n";
  // The two cache meta tags are written only for a document type that isHtml5DocType rejects.
  if (!isHtml5DocType(pageContext.DocType)) {
    out += "<meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n";
    out += "<meta http-equiv=\"pragma\" content=\"no-cache\">\r\n";
  }
  out += "<title>" + pageContext.Title + "</title>\r\n";
  if (settings.PageTransitions)
    out += "<meta http-equiv=\"Page-Enter\" content=\"blendTrans(Duration=0.25)\">\r\n";
  out += PreHeadContent;
  out += "\r\n";
  out += ScriptSection(pageContext);
  out += HeadContent;
  out += "\r\n";
  if (!pageContext.StyleTag().Contents().empty()) pageContext.StyleTag().Render(out);
  out += "</head>\r\n";
  // The body text goes into the page's body tag as one buffer, so the body tag's attributes wrap
  // it when it renders.
  pageContext.BodyTag().Contents().AddBuffer(std::move(body));
  pageContext.BodyTag().Render(out);
  out += "</html>\r\n";
}

}  // namespace orv
