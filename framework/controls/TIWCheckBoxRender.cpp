/*
 * Renders a check box in two shapes. The normal style is a native checkbox INPUT named
 * name_CHECKBOX beside a caption SPAN, both calling checkBoxClick. Other styles draw a picture of
 * the box, toggled by CoolCheckBoxToggle, with a hidden field of that same name holding On or Off.
 * Asynchronous updates send the caption, the checked state and an enabled flag.
 */
#include <memory>
#include <string>

#include "framework/controls/ControlRender.h"
#include "framework/controls/TIWCheckBox.h"
#include "framework/render/MarkupText.h"
#include "framework/render/RenderSession.h"
#include "framework/render/TIWCompContext.h"
#include "framework/render/TIWHTMLTag.h"
#include "framework/render/TIWPageContext40.h"
#include "framework/render/TIWScriptEvents.h"
#include "framework/render/TIWXMLTag.h"

namespace orv {

namespace {

// The framework's internal-file address of a picture ("gfx/...").
std::string internalPicture(TIWCompContext& context, const std::string& name) {
  RenderSession* session = context.WebApplication();
  // Without a session the base falls back to /$/.
  return (session != nullptr ? session->InternalUrlBase() : std::string("/$/")) + "gfx/" + name;
}

// Preloads a picture once per page.
void preloadOnce(TIWCompContext& context, const std::string& name, const std::string& url) {
  const std::string marker = "GImageCache_" + name + "=new Image();";
  // Skipped when the page's script or this render's script already holds the marker for that
  // picture name, so several drawn boxes queue each picture only once.
  if (context.PageContext().JavaScript.find(marker) != std::string::npos ||
      context.JavaScript.find(marker) != std::string::npos)
    return;
  context.CacheImage(name, url);
}

}  // namespace

std::unique_ptr<TIWHTMLTag> TIWCheckBox::RenderHTML(TIWCompContext& context) {
  const std::string name = HTMLName();
  const std::string click = "checkBoxClick(event, '" + name + "');";
  auto span = std::make_unique<TIWHTMLTag>("SPAN");
  span->AddStringParam("ID", name);

  if (Style() == TIWCheckBoxStyle::stNormal) {
    TIWHTMLTag& input = span->Contents().AddTag("INPUT");
    // Only a positive render index writes TabIndex.
    if (get_RenderTabIndex() > 0) input.AddIntegerParam("TabIndex", get_RenderTabIndex());
    input.AddStringParam("TYPE", "CHECKBOX");
    input.AddStringParam("NAME", name + "_CHECKBOX");
    input.AddStringParam("ID", name + "_CHECKBOX");
    // The box is named by its caption beside it.
    input.AddStringParam("aria-labelledby", name + "_CHKBCAPTION");
    input.AddStringParam("OnClick", click);
    // A read-only box is disabled just like a disabled one.
    if (!Enabled() || !Editable()) input.Add("disabled");
    if (Checked()) input.Add("checked");
    TIWHTMLTag& caption = span->Contents().AddTag("SPAN");
    caption.AddStringParam("ID", name + "_CHKBCAPTION");
    caption.AddStringParam("OnClick", click);
    caption.Contents().AddText(TextToHTML(Caption(), true));
    return span;
  }

  // The drawn style: a picture of the box, a hidden field for its value.
  const std::string state = Checked() ? "True" : "False";
  const std::string picture = internalPicture(context, "CoolCheckBox_" + state + ".gif");
  auto image = std::make_unique<TIWHTMLTag>("IMG");
  image->AddStringParam("ID", name + "_Image");
  image->AddStringParam("ALT", name);
  image->AddStringParam("SRC", picture);
  image->AddStringParam("style", "text-decoration: none; width: 10px; height: 12px; border: 0;");
  // When editable, both pictures are preloaded so that a toggle can swap them.
  // CoolCheckBoxToggle's second argument tells whether OnClick or OnChange is assigned; it is
  // false when neither is.
  if (Editable()) {
    preloadOnce(context, "CoolCheckBox_False", internalPicture(context, "CoolCheckBox_False.gif"));
    preloadOnce(context, "CoolCheckBox_True", internalPicture(context, "CoolCheckBox_True.gif"));
    TIWHTMLTag& link = span->Contents().AddTag("A");
    link.AddStringParam("HREF", "#");
    link.AddStringParam("OnClick", "CoolCheckBoxToggle('" + name + "', " +
                                       (OnClick || OnChange ? "true" : "false") + ")");
    link.Contents().AddTagAsObject(std::move(image));
    span->Contents().AddHiddenField(name + "_CHECKBOX", Checked() ? "On" : "Off");
    // Sets the picture and the hidden value once more at page start. For example, a checked box
    // CB1 gets the True picture and CB1_CHECKBOX = On.
    context.AddToInitProc("IW.$(\"" + name + "_Image\").src=\"" + picture + "\";IW.$(\"" + name +
                          "_CHECKBOX\").value=\"" + (Checked() ? "On" : "Off") + "\";");
  } else {
    // When read-only there is a bare picture and no hidden field, so the box posts nothing.
    span->Contents().AddTagAsObject(std::move(image));
  }
  TIWHTMLTag& caption = span->Contents().AddTag("SPAN");
  caption.AddStringParam("ID", name + "_CHKBCAPTION");
  // The caption toggles only when the box is editable and enabled, while the picture's link
  // depends on Editable alone.
  if (Editable() && Enabled())
    caption.AddStringParam("OnClick", "CoolCheckBoxToggle('" + name + "', " +
                                          (OnClick || OnChange ? "true" : "false") + ")");
  caption.Contents().AddText(TextToHTML(Caption(), true));
  return span;
}

void TIWCheckBox::HookEvents(TIWPageContext40& /*pageContext*/, TIWScriptEvents& scriptEvents) {
  // A read-only box hooks nothing. OnClick wins over OnChange, which is hooked only when OnClick
  // is unset.
  if (!Editable()) return;
  if (OnClick)
    scriptEvents.HookEvent("OnClick", SubmitHandler());
  else if (OnChange)
    scriptEvents.HookEvent("OnChange", SubmitHandler());
}

std::unique_ptr<TIWXMLTag> TIWCheckBox::RenderAsync(TIWCompContext& context) {
  auto control = NewAsyncControl("IWCHECKBOX");
  // The browser puts the caption into the page as markup once the reply's XML is
  // decoded, so it travels escaped twice, as markup inside XML text.
  detail::addStringProperty(*control, "Caption", TextToHTML(Caption(), true));
  RenderAsyncProperties(context, *control, AsyncProperty::kAllButEnabled);
  detail::addBoolProperty(*control, "checked", Checked());
  // enabled combines Enabled and Editable, so an enabled read-only box sends false; this is why
  // kAllButEnabled is used above.
  detail::addBoolProperty(*control, "enabled", Enabled() && Editable());
  return control;
}

}  // namespace orv
