#pragma once
// The parts of a control that few controls have: a hint, raw attribute lines, style
// options, a border (rectangles and images), the handlers of asynchronous events, and the
// texts and tag hook of the common control. A page holds many controls and every
// visitor has pages of their own, so all of them live in one block that the first change
// needing any of them creates: an untouched control pays one pointer for them all. The
// block's parts that are themselves rare stay behind pointers of their own; the handler
// list, the usual reason for a block, is inline.
//
// Owned by its control (TIWToolkitBaseControl::extras()); used only by the thread that
// holds the page's session.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/controls/ControlTypes.h"
#include "framework/controls/StringList.h"
#include "framework/controls/TIWStyleRenderOptions.h"
#include "framework/render/TIWBorderOptions.h"

namespace orv {

class TIWCustomControl;
class TIWMarkupLanguageTag;

struct ControlExtras {
  // The common control's hook on its finished tag (TIWCustomControl::OnHTMLTag).
  using HTMLTagEvent = std::function<void(TIWCustomControl& sender, TIWMarkupLanguageTag& tag)>;

  // The texts and tag hook of the common control (TIWCustomControl).
  struct Texts {
    std::string submitParam;
    std::string confirmation;
    std::string friendlyName;
    std::string initProc;
    std::string javaScriptOnce;
    std::string iwclInitProc;
    std::string css;
    std::string skinId;
    std::string scriptOnload;  // the "load" hook of the last RenderScripts
    std::string role;          // the element's ARIA role; empty: none
    std::string sentRole;      // the role the browser's element has, as last rendered
    HTMLTagEvent onHTMLTag;
  };

  std::unique_ptr<std::string> hint;  // none while the hint is empty
  std::unique_ptr<StringList> extraTagParams;
  std::unique_ptr<TIWStyleRenderOptions> styleRenderOptions;
  std::unique_ptr<TIWBorderOptions> borderOptions;
  std::unique_ptr<Texts> texts;
  // The asynchronous events that have a handler, and the caller's parameters while one
  // of them runs.
  std::vector<std::pair<TIWAsyncEventType, AsyncEvent>> asyncHandlers;
  const StringList* asyncParams = nullptr;
};

}  // namespace orv
