/*
 * Renders the edit control as full page markup and as an asynchronous update. A non-editable edit
 * with NonEditableAsLabel becomes a label consistently in RenderHTML, RenderStyle and RenderAsync;
 * otherwise it is an INPUT. HookEvents adds implicit-submit and focus-colour properties that the
 * base RenderScripts renders into the control's start-up script.
 */
#include <memory>
#include <string>

#include "framework/controls/ControlRender.h"
#include "framework/controls/TIWEdit.h"
#include "framework/controls/TIWForm.h"
#include "framework/render/MarkupText.h"
#include "framework/render/TIWCompContext.h"
#include "framework/render/TIWHTMLTag.h"
#include "framework/render/TIWScriptEvents.h"
#include "framework/render/TIWXMLTag.h"
#include "platform/CodePage.h"

namespace orv {

namespace {

// Written as MAXLENGTH when MaxLength is 0.
constexpr int kNoLengthLimit = 2147483647;

// "text-align:left;" as the asynchronous update writes it.
std::string compactTextAlign(TAlignment alignment) {
  switch (alignment) {
    case TAlignment::taRightJustify:
      return "text-align:right;";
    case TAlignment::taCenter:
      return "text-align:center;";
    case TAlignment::taLeftJustify:
      break;
  }
  return "text-align:left;";
}

}  // namespace

// A non-editable edit with NonEditableAsLabel shows as a label: a "SPAN" with the text
// (a row of "*" of the same length for a password), in the edit's place, font and size.
static bool rendersAsLabel(const TIWEdit& edit) {
  return !edit.Editable() && edit.NonEditableAsLabel();
}

std::unique_ptr<TIWHTMLTag> TIWEdit::RenderHTML(TIWCompContext& context) {
  if (rendersAsLabel(*this)) {
    auto span = std::make_unique<TIWHTMLTag>("SPAN");
    // A password shows one '*' for each unit counted by utf8Length, so "abc" shows "***".
    const std::string shown = PasswordPrompt() ? std::string(utf8Length(Text()), '*') : Text();
    // An empty text still yields an inner empty span rather than an empty element.
    span->Contents().AddText(shown.empty() ? std::string("<span></span>")
                                           : TextToHTML(shown, true, false, context.IsCallBack()));
    return span;
  }
  auto tag = std::make_unique<TIWHTMLTag>("INPUT");
  tag->AddStringParam("TYPE", PasswordPrompt() ? "PASSWORD" : "TEXT");
  tag->AddStringParam("NAME", HTMLName());
  if (!Editable()) tag->Add("READONLY");
  if (!Enabled()) tag->Add("DISABLED");
  // MaxLength 0 becomes kNoLengthLimit; any other value goes out as it is.
  tag->AddIntegerParam("MAXLENGTH", MaxLength() == 0 ? kNoLengthLimit : MaxLength());
  // Added raw because TextToHTML has already escaped the text.
  tag->AddRawParam("VALUE", TextToHTML(Text(), true));
  if (ReadOnly()) tag->Add("READONLY");
  return tag;
}

std::string TIWEdit::RenderStyle(TIWCompContext& context) {
  if (rendersAsLabel(*this)) {
    // A label keeps CommonStyle's default size and adds text alignment only when it is not left.
    std::string style = CommonStyle(context);
    if (Alignment() != TAlignment::taLeftJustify) style += detail::textAlignStyle(Alignment());
    return style;
  }
  const int border = BorderWidth();
  // The border is taken off each side; for example, 100x24 with border 2 gives 96x20.
  std::string style = CommonStyle(context, HTMLWidth() - 2 * border, HTMLHeight() - 2 * border);
  if (WebFont().Color() != clNone) style += "color:" + ColorToRGBString(WebFont().Color()) + ";";
  style += detail::backgroundStyle(BGColor());
  style += detail::textAlignStyle(Alignment());
  if (std::as_const(*this).StyleRenderOptions().RenderBorder())
    style += "border: " + std::to_string(border) + "px inset;";
  return style;
}

void TIWEdit::HookEvents(TIWPageContext40& /*pageContext*/, TIWScriptEvents& scriptEvents) {
  const auto* page = dynamic_cast<const TIWForm*>(Parent());
  // Implicit submit is on when the edit has OnSubmit or its TIWForm parent has OnDefaultAction.
  if (OnSubmit || (page != nullptr && page->OnDefaultAction)) {
    scriptEvents.SetProp("ImplicitSubmit", "true");
    scriptEvents.SetProp("SubmitValidation", DoSubmitValidation() ? "true" : "false");
  }
  // Focus colour only for an editable edit with one set; the current BGColor is sent along with
  // it.
  if (FocusColor() != clNone && Editable()) {
    scriptEvents.SetProp("FocusColor", "\"" + ColorToRGBString(FocusColor()) + "\"");
    scriptEvents.SetProp("BGColor", "\"" + ColorToRGBString(BGColor()) + "\"");
  }
}

std::unique_ptr<TIWXMLTag> TIWEdit::RenderAsync(TIWCompContext& context) {
  auto control = NewAsyncControl(rendersAsLabel(*this) ? "IWEDITASLABEL" : "IWEDIT");
  const std::string ownStyle = detail::backgroundStyle(BGColor()) + compactTextAlign(Alignment());
  // ReadOnly is reported true for a read-only edit and for a non-editable one alike.
  detail::addBoolProperty(*control, "ReadOnly", ReadOnly() || !Editable());
  detail::addBoolProperty(*control, "Enabled", Enabled());
  detail::addStringProperty(*control, "Text", Text());
  // Sent as it is, so 0 stays 0 here, unlike the markup's kNoLengthLimit.
  detail::addIntegerProperty(*control, "MaxLength", MaxLength());
  // Enabled is already sent above, so kAllButEnabled is passed for the common properties.
  RenderAsyncProperties(context, *control, AsyncProperty::kAllButEnabled, ownStyle);
  return control;
}

}  // namespace orv
