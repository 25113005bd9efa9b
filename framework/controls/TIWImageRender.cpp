#include <memory>
#include <string>

#include "framework/controls/ControlRender.h"
#include "framework/controls/TIWContainer.h"
#include "framework/controls/TIWImage.h"
#include "framework/render/MarkupText.h"
#include "framework/render/RenderSession.h"
#include "framework/render/TIWCompContext.h"
#include "framework/render/TIWHTMLTag.h"
#include "framework/render/TIWPageContext40.h"
#include "framework/render/TIWScriptEvents.h"
#include "framework/render/TIWXMLTag.h"
#include "platform/UrlCoding.h"

namespace orv {

namespace {

// The address of a file written with the picture's output bytes: page-owned
// (remembered), or, off a page, served once (not remembered).
std::string storedPictureAddress(TIWImage& image, RenderSession* session,
                                 const std::vector<std::uint8_t>& bytes) {
  if (image.Parent() != nullptr) {
    if (auto href = image.Parent()->StoreCacheFile(image.OutputContentType(), bytes)) {
      image.setCacheFileHRef(*href);
      return *href;
    }
  }
  if (session == nullptr) return {};
  return session->StoreOneTimeCacheFile(
      image.OutputContentType(),
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The address of the picture's file: the one written for the current picture; for an
// author's picture, its public address (remembered); or a newly written file.
std::string pictureAddress(TIWImage& image, TIWCompContext& context) {
  if (!image.CacheFileHRef().empty()) return image.CacheFileHRef();
  if (image.Picture().Empty()) return {};
  RenderSession* session = context.WebApplication();
  if (session != nullptr) {
    if (auto published = publishPicture(image.Picture(), image.OutputFormat())) {
      const std::string href = session->InternalUrlBase() + "shared/" + published->name;
      image.setPublishedPicture(std::move(published), href);
      return href;
    }
  }
  return storedPictureAddress(image, session, image.OutputPicture());
}

// A new picture of at most this many bytes travels inside a background answer.
constexpr std::size_t kInlinePictureBytes = 24 * 1024;

// The address for a background answer: a small new picture of the visitor's own (a
// solve's plot) goes inside it as a data: address, so the browser draws it without
// asking for a file (two round trips less per Solve); an unchanged picture keeps its
// file, an author's picture its public address, a large picture gets a file (its
// bytes converted once).
std::string asyncPictureAddress(TIWImage& image, TIWCompContext& context) {
  const orv::Picture& picture = image.Picture();
  if (!image.CacheFileHRef().empty() || picture.Empty() || picture.Public())
    return pictureAddress(image, context);
  const std::vector<std::uint8_t> bytes = image.OutputPicture();
  if (bytes.size() > kInlinePictureBytes)
    return storedPictureAddress(image, context.WebApplication(), bytes);
  return std::string("data:") + image.OutputContentType() + ";base64," +
         base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::unique_ptr<TIWHTMLTag> TIWImage::RenderHTML(TIWCompContext& context) {
  if (IsEmpty() && RenderEmptyAsSpan()) return std::make_unique<TIWHTMLTag>("span");
  const std::string address = pictureAddress(*this, context);
  auto img = std::make_unique<TIWHTMLTag>("img");
  img->AddStringParam("src", address);
  img->AddStringParam("style", std::as_const(*this).BorderOptions().RenderStyle());
  img->AddStringParam("alt", AltText().empty() ? address : AltText());
  if (RenderSize()) {
    img->AddIntegerParam("width", HTMLWidth());
    img->AddIntegerParam("height", HTMLHeight());
  }
  if (!Enabled()) context.AddToInitProc("setEnabled(\"" + HTMLName() + "\", false);");
  return img;
}

std::string TIWImage::RenderStyle(TIWCompContext& context) {
  std::string style = CommonStyle(context);
  if (WebCursor() == TIWCursor::crAuto && OnAsyncClick()) style += " cursor:pointer;";
  return style;
}

void TIWImage::HookEvents(TIWPageContext40& pageContext, TIWScriptEvents& scriptEvents) {
  if (OnClick) {
    scriptEvents.HookEvent("OnClick", SubmitHandler());
  } else if (OnMouseDown && pageContext.IsInternetExplorer()) {
    scriptEvents.HookEvent("OnMouseDown", std::string("return ImageClick(this.name,event,") +
                                              (DoSubmitValidation() ? "true" : "false") + ", '" +
                                              TextToJSStringLiteral(Confirmation()) + "');");
  }
}

std::unique_ptr<TIWXMLTag> TIWImage::RenderAsync(TIWCompContext& context) {
  auto control = NewAsyncControl("IMAGE");
  control->Contents().AddTag("src").Contents().AddText(
      TextToHTML(asyncPictureAddress(*this, context)));
  RenderAsyncProperties(context, *control, AsyncProperty::kAll);
  return control;
}

}  // namespace orv
