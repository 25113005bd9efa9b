/*
 * Implements the common control's out-of-line members: its HTML name, the refresh marks set by
 * geometry and style setters, the rare texts and handlers, focus, submit and the dispatch of
 * asynchronous events. Getters read through extrasOrNull() and textsOrNull() and fall back to
 * static defaults, so reading never creates the block of rare parts. Setters create it through
 * extras() and texts() only when they store something other than the default. Setters that mark
 * the control compare first, so storing an unchanged value leaves the mark as the page cleared it.
 */
#include "framework/controls/TIWCustomControl.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "framework/controls/ControlPart.h"
#include "framework/controls/ControlText.h"
#include "framework/controls/Messages.h"
#include "framework/controls/TIWContainer.h"
#include "platform/ScopeGuard.h"

namespace orv {

TIWCustomControl::TIWCustomControl() { initBounds(0, 0, 24, 24); }

// The mutable form may create the options object through detail::controlPart; the lambda hands it
// renderSizeOption_, so a RenderSize chosen by setRenderSize before the object existed carries
// over.
TIWStyleRenderOptions& TIWCustomControl::StyleRenderOptions() {
  return detail::controlPart(
      extras().styleRenderOptions, *this,
      [this](TIWStyleRenderOptions& options) { options.setRenderSize(renderSizeOption_); });
}

const TIWStyleRenderOptions& TIWCustomControl::StyleRenderOptions() const {
  // The two forms an untouched control can have: immutable, shared by all controls.
  struct WithoutSize {
    WithoutSize() { options.setRenderSize(false); }
    TIWStyleRenderOptions options;
  };
  // The default-constructed options stand for renderSizeOption_ true, its initial value; the const
  // form never creates a block and answers one of these shared objects instead.
  static const TIWStyleRenderOptions kWithSize;
  static const WithoutSize kWithoutSize;
  return detail::controlPartOr(extrasOrNull(), &ControlExtras::styleRenderOptions,
                               renderSizeOption_ ? kWithSize : kWithoutSize.options);
}

// Example: Name "Edit1" on a page gives "EDIT1"; in a container whose prefix is "_P" it gives
// "EDIT1_P".
std::string TIWCustomControl::HTMLName() const {
  std::string name = upperAscii(Name());
  if (Parent() != nullptr) name += Parent()->ContainerPrefix();
  return name;
}

void TIWCustomControl::SetBounds(int left, int top, int width, int height) {
  // Compared before the base call stores the new values; after it the old ones are gone.
  if (left != Left() || top != Top() || width != Width() || height != Height()) Invalidate();
  TIWBaseHTMLControl::SetBounds(left, top, width, height);
}

void TIWCustomControl::setVisible(bool visible) {
  if (visible != Visible()) Invalidate();
  TIWBaseHTMLControl::setVisible(visible);
}

std::vector<std::string> TIWCustomControl::GetInputControlNames() const { return {HTMLName()}; }

// The comparison is exact and case-sensitive, so a posted name matches only in the upper-cased
// form HTMLName() produces.
bool TIWCustomControl::IsForThisControl(std::string_view name) const { return name == HTMLName(); }

void TIWCustomControl::SetValue(const std::string& /*value*/) {}

// The base form always reports no change, so a control answering true from
// HasChangeReportingSetter must override it.
bool TIWCustomControl::SetValueReportingChange(const std::string& value) {
  SetValue(value);
  return false;
}

TIWCustomControl::Texts& TIWCustomControl::texts() {
  ControlExtras& block = extras();
  if (!block.texts) block.texts = std::make_unique<Texts>();
  return *block.texts;
}

const TIWCustomControl::Texts* TIWCustomControl::textsOrNull() const {
  const ControlExtras* block = extrasOrNull();
  return block != nullptr ? block->texts.get() : nullptr;
}

void TIWCustomControl::setExtraText(std::string Texts::*field, const std::string& text) {
  // Clearing a text on a control without a texts block is a no-op, so clearing never allocates;
  // once a block exists an empty text is stored like any other.
  if (text.empty() && textsOrNull() == nullptr) return;
  texts().*field = text;
}

const std::string& TIWCustomControl::extraText(std::string Texts::*field) const {
  static const std::string kEmpty;
  const Texts* held = textsOrNull();
  return held != nullptr ? held->*field : kEmpty;
}

const std::string& TIWCustomControl::SubmitParam() const { return extraText(&Texts::submitParam); }
const std::string& TIWCustomControl::Confirmation() const {
  return extraText(&Texts::confirmation);
}
void TIWCustomControl::setConfirmation(const std::string& text) {
  setExtraText(&Texts::confirmation, text);
}
const std::string& TIWCustomControl::Role() const { return extraText(&Texts::role); }
void TIWCustomControl::setRole(const std::string& role) {
  // An equal role returns early, so only a real change marks the control.
  if (role == Role()) return;
  setExtraText(&Texts::role, role);
  Invalidate();
}
const std::string& TIWCustomControl::FriendlyName() const {
  return extraText(&Texts::friendlyName);
}
void TIWCustomControl::setFriendlyName(const std::string& name) {
  setExtraText(&Texts::friendlyName, name);
}
const std::string& TIWCustomControl::InitProc() const { return extraText(&Texts::initProc); }
void TIWCustomControl::setInitProc(const std::string& code) {
  setExtraText(&Texts::initProc, code);
}
const std::string& TIWCustomControl::JavaScriptOnce() const {
  return extraText(&Texts::javaScriptOnce);
}
void TIWCustomControl::setJavaScriptOnce(const std::string& code) {
  setExtraText(&Texts::javaScriptOnce, code);
}
const std::string& TIWCustomControl::IWCLInitProc() const {
  return extraText(&Texts::iwclInitProc);
}
void TIWCustomControl::setIWCLInitProc(const std::string& code) {
  setExtraText(&Texts::iwclInitProc, code);
}
const std::string& TIWCustomControl::Css() const { return extraText(&Texts::css); }
const std::string& TIWCustomControl::SkinId() const { return extraText(&Texts::skinId); }
void TIWCustomControl::setSkinId(const std::string& id) { setExtraText(&Texts::skinId, id); }

const TIWCustomControl::HTMLTagEvent& TIWCustomControl::OnHTMLTag() const {
  static const HTMLTagEvent kNone;
  const Texts* held = textsOrNull();
  return held != nullptr ? held->onHTMLTag : kNone;
}

void TIWCustomControl::setOnHTMLTag(HTMLTagEvent handler) {
  if (!handler && textsOrNull() == nullptr) return;
  texts().onHTMLTag = std::move(handler);
}

void TIWCustomControl::Submit(const std::string& param) {
  // Stored first so that DoSubmit reads it through SubmitParam(); an empty parameter overwrites an
  // earlier one only when a block already exists.
  setExtraText(&Texts::submitParam, param);
  DoSubmit();
}

void TIWCustomControl::SetFocus() {
  // The check comes before the parent is touched; a control without a parent passes it and changes
  // nothing.
  if (!canReceiveFocus_)
    throw std::runtime_error(std::string(messages::kControlCannotReceiveFocus));
  if (Parent() != nullptr) Parent()->setActiveControl(this);
}

void TIWCustomControl::setUseFrame(bool value) {
  if (value == useFrame_) return;
  useFrame_ = value;
  Invalidate();
}

bool TIWCustomControl::SubmitOnAsyncEvent() const {
  // The two-bit field holds -1 until setSubmitOnAsyncEvent stores 0 or 1; -1 follows
  // SupportsInput().
  return submitOnAsyncEvent_ < 0 ? SupportsInput() : submitOnAsyncEvent_ != 0;
}

void TIWCustomControl::setRenderSize(bool value) {
  if (value == renderSize_) return;
  renderSize_ = value;
  // Keeps the style option in step: written into the options object when it exists, otherwise into
  // renderSizeOption_, which StyleRenderOptions later applies.
  if (extrasOrNull() != nullptr && extrasOrNull()->styleRenderOptions)
    extras().styleRenderOptions->setRenderSize(value);
  else
    renderSizeOption_ = value;
  Invalidate();
}

void TIWCustomControl::setClip(bool value) {
  if (value == clip_) return;
  clip_ = value;
  Invalidate();
}

void TIWCustomControl::setCss(const std::string& css) {
  // Taken before storing, because Css() returns a reference to the stored text; the
  // case-insensitive test means "Btn" replaced by "btn" is stored without marking the control.
  const bool differs = !equalsIgnoreCase(css, Css());
  setExtraText(&Texts::css, css);
  if (differs) Invalidate();
}

void TIWCustomControl::setAsyncEventHandler(TIWAsyncEventType type, AsyncEvent handler) {
  // At most one entry per type: a handler replaces an existing entry or is appended, an empty
  // handler erases the entry, and clearing on a control without a block does nothing.
  if (extrasOrNull() == nullptr && !handler) return;
  auto& handlers = extras().asyncHandlers;
  const auto slot = std::find_if(handlers.begin(), handlers.end(),
                                 [type](const auto& entry) { return entry.first == type; });
  if (slot == handlers.end()) {
    if (handler) handlers.emplace_back(type, std::move(handler));
  } else if (handler) {
    slot->second = std::move(handler);
  } else {
    handlers.erase(slot);
  }
}

const AsyncEvent& TIWCustomControl::AsyncEventHandler(TIWAsyncEventType type) const {
  static const AsyncEvent kNone;
  if (extrasOrNull() == nullptr) return kNone;
  for (const auto& [entryType, handler] : extrasOrNull()->asyncHandlers)
    if (entryType == type) return handler;
  return kNone;
}

void TIWCustomControl::DoAsyncEvent(TIWAsyncEventType type, const StringList& eventParams) {
  if (!Enabled()) return;
  // Copied, so a handler that reassigns its own slot does not destroy itself while it runs.
  AsyncEvent handler = AsyncEventHandler(type);
  if (!handler) return;  // else the block exists, and stays while the handler runs
  // Points asyncParams at eventParams for the handler's call, which is what GetAsyncParam and
  // AsyncParams() read.
  ValueScope<const StringList*> restore(extras().asyncParams, &eventParams);
  handler(*this, eventParams);
}

std::string TIWCustomControl::GetAsyncParam(std::string_view name) const {
  const StringList* params = AsyncParams();
  // Outside a handler no parameters are set, so every name reads as empty.
  return params == nullptr ? std::string() : params->value(name);
}

int TIWCustomControl::GetAsyncParam(std::string_view name, int defaultValue) const {
  // Example: "12" gives 12; when parseWholeNumber finds no whole number, defaultValue is returned.
  return detail::parseWholeNumber(GetAsyncParam(name)).value_or(defaultValue);
}

}  // namespace orv
