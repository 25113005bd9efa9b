#pragma once
// The common control: everything a control on a page shares beyond the toolkit —
// its HTML name, the refresh mark (DoRefreshControl) that makes the next asynchronous
// response carry the control, submit and value intake, focus, the style-related
// properties of its HTML implementation, and the sixteen asynchronous events.
//
// A page holds many controls and each visitor has pages of their own, so a control keeps
// inline only what nearly every control uses: the texts that few controls set, the tag
// hook, the style options and the asynchronous events that have a handler live in the
// control's block of rare parts (ControlExtras) that the first setter needing one
// creates. Until then the getters answer the defaults (no handler, "").
//
// Refresh marks: a page clears every control's mark when a request starts executing;
// changes made while it runs set the mark again (SetBounds with a new value, Visible
// with a new value, text, colour, font and the other visible properties); a value
// taken from the browser through SetValue clears it, because the browser already shows
// that value. ZIndex, WebCursor and DoRefreshControl itself are only stored.
//
// Owned by its container (see TIWContainer); used only by the thread that holds the
// page's session.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/controls/ControlExtras.h"
#include "framework/controls/ControlTypes.h"
#include "framework/controls/StringList.h"
#include "framework/controls/TIWBaseHTMLControl.h"
#include "framework/controls/TIWStyleRenderOptions.h"
#include "framework/render/IIWHTML40Component.h"

namespace orv {

class TIWCompContext;
class TIWHTMLTag;
class TIWMarkupLanguageTag;
class TIWPageContext40;
class TIWScriptEvents;
class TIWXMLTag;

class TIWCustomControl : public TIWBaseHTMLControl, public IIWHTML40Component {
 public:
  TIWCustomControl();

  // --- Names -------------------------------------------------------------------------
  // The upper-cased Name followed by the container's prefix (a page's prefix is empty).
  // It is the element's ID, the NAME of input controls, the key of posted values.
  std::string HTMLName() const;

  // Position and size in the page's coordinates.
  int HTMLLeft() const { return Left(); }
  int HTMLTop() const { return Top(); }
  int HTMLWidth() const { return Width(); }
  int HTMLHeight() const { return Height(); }

  // --- Refresh -----------------------------------------------------------------------
  bool DoRefreshControl() const { return doRefreshControl_; }
  void setDoRefreshControl(bool value) { doRefreshControl_ = value; }
  void Invalidate() override { doRefreshControl_ = true; }
  void RepaintControl() { Invalidate(); }
  virtual bool RequiresRefresh() const { return doRefreshControl_; }

  // Marks the control when any of the four values changes, then stores them.
  void SetBounds(int left, int top, int width, int height) override;
  // Marks the control when the value differs from the current visibility.
  void setVisible(bool visible) override;

  // --- Input and submit --------------------------------------------------------------
  virtual bool SupportsInput() const { return false; }
  virtual bool SupportsSubmit() const { return false; }
  // Whether the page's script sends the control's submit as a background request (a
  // posted form still submits in full).
  virtual bool SubmitsInBackground() const { return false; }
  // Names of the form fields the control owns (the HTML name unless said otherwise).
  virtual std::vector<std::string> GetInputControlNames() const;
  // Whether a posted field name belongs to this control (exact match).
  virtual bool IsForThisControl(std::string_view name) const;
  // Takes a value posted by the browser. Nothing for controls without input.
  virtual void SetValue(const std::string& value);
  // Controls whose value intake reports changes (so that their OnChange runs after all
  // posted values are applied) return true and implement the two functions below.
  virtual bool HasChangeReportingSetter() const { return false; }
  // Applies the value and reports whether it changed.
  virtual bool SetValueReportingChange(const std::string& value);
  // Runs the control's change notification (its OnChange) after all values are taken.
  virtual void ValueChanged() {}
  // The address of the page's cache file this control shows (a picture written for the
  // page), empty when it shows none: the page keeps only the files its controls show.
  virtual std::string_view ShownCacheFile() const { return {}; }

  // A submit addressed to the control: stores the parameter, then runs the control's
  // submit action.
  void Submit(const std::string& param);
  const std::string& SubmitParam() const;

  // Makes the control the page's active control, focused after the next render.
  // Throws "Control cannot receive focus" when CanReceiveFocus is false.
  void SetFocus();

  // --- Properties of the common control ----------------------------------------------
  bool UseFrame() const { return useFrame_; }
  void setUseFrame(bool value);
  bool CanReceiveFocus() const { return canReceiveFocus_; }
  void setCanReceiveFocus(bool value) { canReceiveFocus_ = value; }
  // Defaults to SupportsInput().
  bool SubmitOnAsyncEvent() const;
  void setSubmitOnAsyncEvent(bool value) { submitOnAsyncEvent_ = value ? 1 : 0; }
  const std::string& Confirmation() const;
  void setConfirmation(const std::string& text);
  bool DoSubmitValidation() const { return doSubmitValidation_; }
  void setDoSubmitValidation(bool value) { doSubmitValidation_ = value; }
  const std::string& FriendlyName() const;
  void setFriendlyName(const std::string& name);
  const std::string& InitProc() const;
  void setInitProc(const std::string& code);
  const std::string& JavaScriptOnce() const;
  void setJavaScriptOnce(const std::string& code);
  const std::string& IWCLInitProc() const;
  void setIWCLInitProc(const std::string& code);
  // The element's ARIA role ("status", "alert"); empty: none. A full render writes it as
  // the element's "role"; a partial update sends it only when it differs from the role
  // the browser's element was last given. A new role marks the control.
  const std::string& Role() const;
  void setRole(const std::string& role);
  TIWAsyncEventTypes LockOnAsyncEvents() const { return lockOnAsyncEvents_; }
  void setLockOnAsyncEvents(TIWAsyncEventTypes events) {
    lockOnAsyncEvents_ = static_cast<std::uint16_t>(events);
  }

  // --- The HTML implementation's properties ------------------------------------------
  // Write width and height into the style. A new value also sets the style option
  // RenderSize and marks the control.
  bool RenderSize() const { return renderSize_; }
  void setRenderSize(bool value);
  // The options object is made by the first access that may change it; until then the
  // control reads as having the defaults, with RenderSize as setRenderSize left it.
  TIWStyleRenderOptions& StyleRenderOptions();
  const TIWStyleRenderOptions& StyleRenderOptions() const;
  void setStyleRenderOptions(const TIWStyleRenderOptions& options) {
    StyleRenderOptions().Assign(options);
  }
  // Stacking order; the style writes ZIndex + 100 (nothing for -100).
  int ZIndex() const { return zIndex_; }
  void setZIndex(int zIndex) { zIndex_ = zIndex; }
  bool Clip() const { return clip_; }
  void setClip(bool value);
  // CSS class names; empty means the default class HTMLName() + "CSS".
  const std::string& Css() const;
  void setCss(const std::string& css);
  const std::string& SkinId() const;
  void setSkinId(const std::string& id);
  TIWCursor WebCursor() const { return static_cast<TIWCursor>(webCursor_); }
  // A value beyond the known cursors is kept as one unknown cursor (rendered as the default).
  void setWebCursor(TIWCursor cursor) {
    webCursor_ = cursor > TIWCursor::crHelp ? kUnknownCursor : static_cast<std::uint8_t>(cursor);
  }
  bool SupportsPartial() const { return supportsPartial_; }
  void setSupportsPartial(bool value) { supportsPartial_ = value; }
  // A page that leaves invisible controls out of its document still renders this one,
  // hidden, so that a background request's answer can show it (an element missing from
  // the document cannot be shown by an update).
  bool RenderWhenHidden() const { return renderWhenHidden_; }
  void setRenderWhenHidden(bool value) { renderWhenHidden_ = value; }

  // --- Rendering (TIWCustomControlRender.cpp and each control's *Render.cpp) -------------
  // The control's element of a full render; the common control renders nothing.
  virtual std::unique_ptr<TIWHTMLTag> RenderHTML(TIWCompContext& context);
  // The style text of the element: the common style (below) and the control's own.
  std::string RenderStyle(TIWCompContext& context) override;
  // The "control" element of an asynchronous update, or none.
  virtual std::unique_ptr<TIWXMLTag> RenderAsync(TIWCompContext& context);
  // The control's own browser hooks (submits, client properties).
  virtual void HookEvents(TIWPageContext40& pageContext, TIWScriptEvents& scriptEvents);

  // The outer element of a full render: RenderHTML, then the scripts (RenderScripts)
  // and the hint.
  std::unique_ptr<TIWHTMLTag> RenderMarkupLanguageTag(TIWCompContext& context);
  // The client-object line, the event hooks and the callbacks of the asynchronous
  // events, into the component context.
  void RenderScripts(TIWCompContext& context);
  // RenderAsync, for controls that support partial updates.
  std::unique_ptr<TIWXMLTag> RenderAsyncComponent(TIWCompContext& context);

  // The common style text; `width` and `height` are the size written, `withSize`
  // whether the size may be written at all.
  std::string CommonStyle(TIWCompContext& context, int width, int height, bool withSize = true);
  std::string CommonStyle(TIWCompContext& context) {
    return CommonStyle(context, HTMLWidth(), HTMLHeight());
  }
  // The common properties of an asynchronous "control" element, one bit each (see
  // AsyncProperty); `ownStyle` holds style pieces of the control to send as well.
  void RenderAsyncProperties(TIWCompContext& context, TIWXMLTag& control, unsigned bits,
                             const std::string& ownStyle = {});
  // A new "control" element with id = HTML name and the given type.
  std::unique_ptr<TIWXMLTag> NewAsyncControl(const std::string& type) const;
  // The inline script with which the control submits (SubmitClickConfirm).
  std::string SubmitHandler(const std::string& param = {}, const std::string& name = {},
                            bool returnFalse = true) const;
  // The inline script with which the control submits in a background request
  // (SubmitInBackground): every value of the page travels, the server runs the control's
  // submit action through the callback named HTMLName() + kBackgroundSubmitSuffix and
  // answers with the update of what changed instead of a new page.
  std::string BackgroundSubmitHandler(const std::string& param = {}) const;
  static constexpr const char* kBackgroundSubmitSuffix = ".DoOnAsyncSubmit";
  // The client object of the container the control lies in ("IWCLForm" on a page).
  std::string IWCLParentName() const;

  // IIWHTML40Component
  std::string get_HTMLName() const override { return HTMLName(); }
  bool get_Visible() const override { return Visible(); }
  bool get_RenderWhenHidden() const override { return renderWhenHidden_; }
  bool get_NeedsFormTag() const override { return NeedsFormTag(); }
  std::string RenderCSSClass(TIWCompContext& context) override;
  int get_RenderTabIndex() const override;
  std::vector<std::string> get_ExtraTagParams() const override { return ExtraTagParams().lines(); }
  void DoHTMLTag(TIWMarkupLanguageTag& tag) override;

  // Runs once the control's tag is complete, before it is written.
  using HTMLTagEvent = ControlExtras::HTMLTagEvent;
  const HTMLTagEvent& OnHTMLTag() const;
  void setOnHTMLTag(HTMLTagEvent handler);

  // --- Asynchronous events -----------------------------------------------------------
  // Each event's handler (empty: not assigned) and its setter.
  const AsyncEvent& OnAsyncClick() const { return AsyncEventHandler(TIWAsyncEventType::aeClick); }
  void setOnAsyncClick(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeClick, std::move(handler));
  }
  const AsyncEvent& OnAsyncDoubleClick() const {
    return AsyncEventHandler(TIWAsyncEventType::aeDoubleClick);
  }
  void setOnAsyncDoubleClick(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeDoubleClick, std::move(handler));
  }
  const AsyncEvent& OnAsyncChange() const { return AsyncEventHandler(TIWAsyncEventType::aeChange); }
  void setOnAsyncChange(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeChange, std::move(handler));
  }
  const AsyncEvent& OnAsyncEnter() const { return AsyncEventHandler(TIWAsyncEventType::aeEnter); }
  void setOnAsyncEnter(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeEnter, std::move(handler));
  }
  const AsyncEvent& OnAsyncExit() const { return AsyncEventHandler(TIWAsyncEventType::aeExit); }
  void setOnAsyncExit(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeExit, std::move(handler));
  }
  const AsyncEvent& OnAsyncKeyDown() const {
    return AsyncEventHandler(TIWAsyncEventType::aeKeyDown);
  }
  void setOnAsyncKeyDown(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeKeyDown, std::move(handler));
  }
  const AsyncEvent& OnAsyncKeyUp() const { return AsyncEventHandler(TIWAsyncEventType::aeKeyUp); }
  void setOnAsyncKeyUp(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeKeyUp, std::move(handler));
  }
  const AsyncEvent& OnAsyncKeyPress() const {
    return AsyncEventHandler(TIWAsyncEventType::aeKeyPress);
  }
  void setOnAsyncKeyPress(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeKeyPress, std::move(handler));
  }
  const AsyncEvent& OnAsyncMouseDown() const {
    return AsyncEventHandler(TIWAsyncEventType::aeMouseDown);
  }
  void setOnAsyncMouseDown(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeMouseDown, std::move(handler));
  }
  const AsyncEvent& OnAsyncMouseMove() const {
    return AsyncEventHandler(TIWAsyncEventType::aeMouseMove);
  }
  void setOnAsyncMouseMove(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeMouseMove, std::move(handler));
  }
  const AsyncEvent& OnAsyncMouseOver() const {
    return AsyncEventHandler(TIWAsyncEventType::aeMouseOver);
  }
  void setOnAsyncMouseOver(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeMouseOver, std::move(handler));
  }
  const AsyncEvent& OnAsyncMouseOut() const {
    return AsyncEventHandler(TIWAsyncEventType::aeMouseOut);
  }
  void setOnAsyncMouseOut(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeMouseOut, std::move(handler));
  }
  const AsyncEvent& OnAsyncMouseUp() const {
    return AsyncEventHandler(TIWAsyncEventType::aeMouseUp);
  }
  void setOnAsyncMouseUp(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeMouseUp, std::move(handler));
  }
  const AsyncEvent& OnAsyncSelect() const { return AsyncEventHandler(TIWAsyncEventType::aeSelect); }
  void setOnAsyncSelect(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeSelect, std::move(handler));
  }
  const AsyncEvent& OnAsyncLoad() const { return AsyncEventHandler(TIWAsyncEventType::aeLoad); }
  void setOnAsyncLoad(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeLoad, std::move(handler));
  }
  const AsyncEvent& OnAsyncUnLoad() const { return AsyncEventHandler(TIWAsyncEventType::aeUnLoad); }
  void setOnAsyncUnLoad(AsyncEvent handler) {
    setAsyncEventHandler(TIWAsyncEventType::aeUnLoad, std::move(handler));
  }

  // The handler of one event kind, and its setter.
  const AsyncEvent& AsyncEventHandler(TIWAsyncEventType type) const;
  void setAsyncEventHandler(TIWAsyncEventType type, AsyncEvent handler);
  // The dispatcher behind a callback: runs the handler only when the control is
  // enabled and the handler assigned, with the parameters readable through
  // GetAsyncParam for the duration.
  void DoAsyncEvent(TIWAsyncEventType type, const StringList& eventParams);
  // A request parameter while an asynchronous handler of this control runs (empty
  // otherwise); the second form converts it to a whole number, or gives the default.
  std::string GetAsyncParam(std::string_view name) const;
  int GetAsyncParam(std::string_view name, int defaultValue) const;
  const StringList* AsyncParams() const {
    return extrasOrNull() != nullptr ? extrasOrNull()->asyncParams : nullptr;
  }

 protected:
  // The control's submit action (after SubmitParam is stored).
  virtual void DoSubmit() {}

 private:
  friend class TIWContainer;
  // Another component of the container is about to be destroyed: drop links to it.
  virtual void componentRemoved(TIWCustomControl& /*component*/) {}

  // What few controls set: see the file comment.
  using Texts = ControlExtras::Texts;
  Texts& texts();
  const Texts* textsOrNull() const;  // none while no text or tag hook was set
  // Stores a text of the block; an empty text needs no block.
  void setExtraText(std::string Texts::*field, const std::string& text);
  const std::string& extraText(std::string Texts::*field) const;

  // Flags and small values, packed into eight bytes: every control of every visitor's
  // page has them.
  bool useFrame_ : 1 = false;
  bool doRefreshControl_ : 1 = false;
  bool canReceiveFocus_ : 1 = false;
  bool doSubmitValidation_ : 1 = true;
  bool renderSize_ : 1 = false;
  bool clip_ : 1 = false;
  bool supportsPartial_ : 1 = true;
  bool renderWhenHidden_ : 1 = false;
  bool renderSizeOption_ : 1 = true;  // the options' RenderSize while there is no options object
  signed char submitOnAsyncEvent_ : 2 = -1;  // -1: follow SupportsInput()
  static constexpr std::uint8_t kUnknownCursor = 31;
  std::uint8_t webCursor_ : 5 = 0;       // a TIWCursor (crAuto to crHelp) or kUnknownCursor
  std::uint16_t lockOnAsyncEvents_ = 0;  // TIWAsyncEventTypes: sixteen bits
  int zIndex_ = 0;
};

}  // namespace orv
