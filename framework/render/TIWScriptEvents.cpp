/*
 * Collects the client-side script of one control and turns it into JavaScript text. HookEvent
 * keeps an ordered list of code bodies for each lower-cased event name. HookDefaultHandler keeps
 * ordered name/option pairs, and SetProp keeps ordered name/JSON pairs. RenderEvents reads all
 * three lists. It emits one function per code body, plus the lines that attach handlers and
 * properties to the "<htmlName>IWCL" object, and picks out at most one load call. Clear empties
 * all three lists.
 */
#include "framework/render/TIWScriptEvents.h"

#include "framework/render/MarkupText.h"

namespace orv {

namespace {

// HookEvent drops blank code before calling this, so back() never sees an empty string. A body
// without "return " gets "return true;" appended, so the generated function returns true.
std::string fixedCode(std::string_view code) {
  std::string fixed(trimText(code));
  if (fixed.find("return ") != std::string::npos) {
    if (fixed.back() != ';') fixed += ';';
  } else {
    fixed += "\r\nreturn true;";
  }
  return fixed;
}

}  // namespace

void TIWScriptEvents::HookEvent(std::string_view eventName, std::string_view code) {
  if (trimText(code).empty()) return;
  const std::string name = lowerAscii(eventName);
  // Names are lower-cased first, so "OnClick" and "onclick" share one entry and their bodies stay
  // in call order.
  for (Event& event : events_) {
    if (event.name == name) {
      event.code.push_back(fixedCode(code));
      return;
    }
  }
  events_.push_back({name, {fixedCode(code)}});
}

void TIWScriptEvents::HookDefaultHandler(std::string_view eventName, std::string_view options) {
  // Names match ignoring case but keep their first spelling. Later non-empty options go in front:
  // "a" and then "b" gives "b,a". Empty options leave the entry unchanged.
  for (auto& [name, opts] : defaultHandlers_) {
    if (!equalsIgnoreCase(name, eventName)) continue;
    if (!options.empty())
      opts = opts.empty() ? std::string(options) : std::string(options) + "," + opts;
    return;
  }
  defaultHandlers_.emplace_back(std::string(eventName), std::string(options));
}

void TIWScriptEvents::SetProp(std::string_view name, std::string_view jsonValue) {
  // Names match exactly. A repeated name replaces its value where it stands. The value goes into
  // the JSON unquoted, so it must already be JSON text, such as "\"x\"" for a string.
  for (auto& [n, v] : props_) {
    if (n == name) {
      v = jsonValue;
      return;
    }
  }
  props_.emplace_back(std::string(name), std::string(jsonValue));
}

void TIWScriptEvents::Clear() {
  events_.clear();
  defaultHandlers_.clear();
  props_.clear();
}

// Joins the entries with ";" and appends ":options" only when options exist, e.g. ("click","a")
// and ("key","") give "click:a;key".
std::string TIWScriptEvents::DefaultHandlers() const {
  std::string list;
  for (const auto& [name, options] : defaultHandlers_) {
    if (!list.empty()) list += ';';
    list += name;
    if (!options.empty()) list += ":" + options;
  }
  return list;
}

TIWScriptEvents::Rendered TIWScriptEvents::RenderEvents(std::string_view htmlName) const {
  Rendered r;
  const std::string object = std::string(htmlName) + "IWCL";
  if (!defaultHandlers_.empty())
    r.iwclLines += "    " + object + ".HookDefaultHandlers(\"" + DefaultHandlers() + "\");\r\n";
  for (const Event& event : events_) {
    for (std::size_t i = 0; i < event.code.size(); ++i) {
      // For htmlName "BTN" and event "onclick", the bodies become "BTN_onclick", "BTN_onclick0",
      // "BTN_onclick1", and so on.
      std::string function = std::string(htmlName) + "_" + event.name;
      if (i > 0) function += std::to_string(i - 1);
      r.functions += "function " + function + "(event) {\r\n" + event.code[i] + "}\r\n";
      const std::string browserEvent =
          startsWithIgnoreCase(event.name, "on") ? event.name.substr(2) : event.name;
      // Load bodies are not hooked. Only the first becomes r.onload, e.g. "BTN_onload()", while
      // later load bodies are emitted as functions but not called here.
      if (browserEvent == "load") {
        if (r.onload.empty()) r.onload = function + "()";
      } else {
        r.iwclLines +=
            "    " + object + ".HookEvent(\"" + browserEvent + "\"," + function + ");\r\n";
      }
    }
  }
  if (!props_.empty()) {
    std::string json = "{";
    for (const auto& [name, value] : props_) {
      // The size is 1 only while json is just "{", so commas go between properties only:
      // {"a":1,"b":true}.
      if (json.size() > 1) json += ',';
      json += "\"" + name + "\":" + value;
    }
    json += "}";
    r.iwclLines += "    " + object + ".SetProps(" + json + ");\r\n";
  }
  return r;
}

}  // namespace orv
