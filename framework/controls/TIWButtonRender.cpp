/*
 * Renders a button for a full page or an asynchronous update and hooks its click. With no hot key
 * it is an INPUT whose VALUE is the caption. With a hot key it is a BUTTON with ACCESSKEY, showing
 * the caption with the key underlined. A style is written only when the font is enabled and the
 * colour is not clBtnFace.
 */
#include <memory>

#include "framework/controls/ControlRender.h"
#include "framework/controls/TIWButton.h"
#include "framework/render/MarkupText.h"
#include "framework/render/TIWHTMLTag.h"
#include "framework/render/TIWScriptEvents.h"
#include "framework/render/TIWXMLTag.h"

namespace orv {

namespace {

// The escaped caption with the first occurrence of the hot key (any case) underlined.
std::string captionWithHotKey(const std::string& caption, const std::string& hotKey) {
  const std::string escaped = TextToHTML(caption, true);
  const std::string key = lowerAscii(hotKey);
  const std::size_t at = lowerAscii(escaped).find(key);
  // Example: caption Save with hot key a gives at = 1 and the result S<u>a</u>ve. The hot key's
  // own text replaces the matched letters, so its case wins. No match, or no key, leaves the
  // escaped caption as it is.
  if (key.empty() || at == std::string::npos) return escaped;
  return escaped.substr(0, at) + "<u>" + TextToHTML(hotKey) + "</u>" +
         escaped.substr(at + key.size());
}

}  // namespace

std::unique_ptr<TIWHTMLTag> TIWButton::RenderHTML(TIWCompContext& /*context*/) {
  std::unique_ptr<TIWHTMLTag> tag;
  if (HotKey().empty()) {
    tag = std::make_unique<TIWHTMLTag>("INPUT");
    tag->AddRawParam("VALUE", TextToHTML(Caption(), true));
  } else {
    tag = std::make_unique<TIWHTMLTag>("BUTTON");
    tag->AddStringParam("ACCESSKEY", HotKey());
    tag->Contents().AddText(captionWithHotKey(Caption(), HotKey()));
  }
  tag->AddStringParam("NAME", HTMLName());
  tag->AddStringParam("TYPE", "button");
  if (WebFont().Enabled() && Color() != clBtnFace)
    tag->AddStringParam("STYLE", detail::backgroundStyle(Color()) + WebFont().FontToStringStyle());
  if (!Enabled()) tag->Add("DISABLED");
  return tag;
}

void TIWButton::HookEvents(TIWPageContext40& /*pageContext*/, TIWScriptEvents& scriptEvents) {
  // Without OnClick no click handler is hooked at all; otherwise the click posts the page or sends
  // it in the background.
  if (OnClick)
    scriptEvents.HookEvent("OnClick",
                           SubmitsInBackground() ? BackgroundSubmitHandler() : SubmitHandler());
}

std::unique_ptr<TIWXMLTag> TIWButton::RenderAsync(TIWCompContext& context) {
  auto control = NewAsyncControl("IWBUTTON");
  detail::addStringProperty(*control, "Caption", Caption());
  const std::string background = WebFont().Enabled() && Color() != clBtnFace
                                     ? detail::backgroundStyle(Color())
                                     : std::string();
  detail::addColorProperty(*control, "Color", Color());
  RenderAsyncProperties(context, *control, AsyncProperty::kAll, background);
  return control;
}

}  // namespace orv
