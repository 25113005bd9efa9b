/*
 * Renders a radio group as a DIV of INPUT and SPAN pairs for a full page, and as an IWRADIOGROUP
 * element for a background answer. Both forms build each item's id as the HTML name, "_INPUT_" and
 * the item's position counted from one, while its value is the index counted from zero. The
 * checked item is the one whose index equals ItemIndex, and items are disabled when the group is
 * disabled or not editable.
 */
#include <memory>
#include <string>

#include "framework/controls/ControlRender.h"
#include "framework/controls/TIWRadioGroup.h"
#include "framework/render/MarkupText.h"
#include "framework/render/TIWHTMLTag.h"
#include "framework/render/TIWScriptEvents.h"
#include "framework/render/TIWXMLTag.h"

namespace orv {

std::unique_ptr<TIWHTMLTag> TIWRadioGroup::RenderHTML(TIWCompContext& /*context*/) {
  const std::string name = HTMLName();
  auto div = std::make_unique<TIWHTMLTag>("DIV");
  div->AddStringParam("type", "RADIOGROUP");
  div->AddStringParam("role", "radiogroup");
  for (std::size_t i = 0; i < Items().size(); ++i) {
    // For a group named "RG", the first item gets the id "RG_INPUT_1" and the value 0.
    const std::string id = name + "_INPUT_" + std::to_string(i + 1);
    // The button and its caption share the same handler, so a click on the caption text works like
    // a click on the button.
    const std::string click = "radioGroupClick(event, '" + id + "');";
    TIWHTMLTag& input = div->Contents().AddTag("INPUT");
    input.AddStringParam("TYPE", "RADIO");
    // An ItemIndex of -1, or any index past the end, checks no button.
    if (static_cast<int>(i) == ItemIndex()) input.Add("CHECKED");
    // All buttons share one name, so the browser keeps at most one of them checked.
    input.AddStringParam("NAME", name + "_INPUT");
    input.AddStringParam("id", id);
    input.AddIntegerParam("VALUE", static_cast<long long>(i));
    if (!Enabled() || !Editable()) input.Add("DISABLED");
    input.AddStringParam("OnClick", click);
    // Each button is named by its caption beside it.
    input.AddStringParam("aria-labelledby", id + "_CAPTION");
    TIWHTMLTag& caption = div->Contents().AddTag("SPAN");
    caption.AddStringParam("id", id + "_CAPTION");
    caption.AddStringParam("OnClick", click);
    caption.Contents().AddText(Items()[i]);
    // In vertical layout a BR follows every item, the last one included.
    if (Layout() == TIWRadioGroupLayout::glVertical) div->Contents().AddTag("BR");
  }
  return div;
}

std::string TIWRadioGroup::RenderStyle(TIWCompContext& context) {
  std::string style = CommonStyle(context);
  // The nowrap style keeps a horizontal group on one line.
  if (Layout() == TIWRadioGroupLayout::glHorizontal) style += " white-space:nowrap;";
  return style;
}

void TIWRadioGroup::HookEvents(TIWPageContext40& /*pageContext*/, TIWScriptEvents& scriptEvents) {
  // Submitting is hooked only while the group is editable, matching the buttons that are disabled
  // when it is not.
  if (OnClick && Editable()) scriptEvents.HookEvent("OnClick", SubmitHandler());
}

std::unique_ptr<TIWXMLTag> TIWRadioGroup::RenderAsync(TIWCompContext& context) {
  const std::string name = HTMLName();
  auto control = NewAsyncControl("IWRADIOGROUP");
  control->AddStringParam("layout",
                          Layout() == TIWRadioGroupLayout::glVertical ? "vertical" : "horizontal");
  TIWXMLTag& items = control->Contents().AddTag("items");
  const bool enabled = Enabled() && Editable();
  for (std::size_t i = 0; i < Items().size(); ++i) {
    TIWXMLTag& item = items.Contents().AddTag("item");
    if (static_cast<int>(i) == ItemIndex()) item.AddStringParam("selected", "true");
    item.AddIntegerParam("value", static_cast<long long>(i));
    item.AddStringParam("id", name + "_INPUT_" + std::to_string(i + 1));
    item.AddBoolParam("enabled", enabled);
    item.Contents().AddText(TextToHTML(Items()[i], true));
  }
  // The enabled state goes out on each item, so the common properties leave it out.
  RenderAsyncProperties(context, *control, AsyncProperty::kAllButEnabled);
  return control;
}

}  // namespace orv
