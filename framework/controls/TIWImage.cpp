/*
 * Keeps an image control's picture, output format, cache-file address and click handlers in step.
 * Any change of the picture reaches pictureChanged through the picture's OnChange hook, which
 * forgets the cache address and publication, resizes under AutoSize, marks the control and, with
 * PreProcessImage, writes the cache file and drops the picture from memory. The output format,
 * bytes and content type all come from outputType_ through formatOf. A submit runs OnClick, or
 * else parses "x,y" for OnMouseDown.
 */
#include "framework/controls/TIWImage.h"

#include <stdexcept>

#include "framework/controls/ControlPart.h"
#include "framework/controls/ControlText.h"
#include "framework/controls/Messages.h"
#include "framework/controls/TIWContainer.h"

namespace orv {

using detail::assignIfDifferent;

namespace {

// ioJPEG and ioGIF map to their formats; ioPNG, and any value outside the switch, falls through to
// Png.
PictureFormat formatOf(TIWImageOutput type) {
  switch (type) {
    case TIWImageOutput::ioJPEG:
      return PictureFormat::Jpeg;
    case TIWImageOutput::ioGIF:
      return PictureFormat::Gif;
    case TIWImageOutput::ioPNG:
      break;
  }
  return PictureFormat::Png;
}

// Throws std::runtime_error, with the kInvalidInteger message and the text, whenever
// parseWholeNumber yields no value.
int coordinate(std::string_view text) {
  const auto value = detail::parseWholeNumber(text);
  if (!value) throw std::runtime_error(detail::formatMessage(messages::kInvalidInteger, text));
  return *value;
}

}  // namespace

TIWImage::TIWImage() {
  // Start bounds of 89 by 112 at the origin, set without marking the control.
  initBounds(0, 0, 89, 112);
  // The picture dies with this image.
  picture_.OnChange = [this](orv::Picture&) { pictureChanged(); };
  setDoRefreshControl(false);
}

// outputType_ is set before Assign, and not through setOutputType, so the change handler that
// Assign sets off already writes any pre-processed cache file in the new format.
void TIWImage::setPicture(const orv::Picture& picture) {
  switch (picture.Format()) {
    case PictureFormat::Gif:
      outputType_ = TIWImageOutput::ioGIF;
      break;
    case PictureFormat::Jpeg:
      outputType_ = TIWImageOutput::ioJPEG;
      break;
    default:
      outputType_ = TIWImageOutput::ioPNG;
      break;
  }
  picture_.Assign(picture);
}

void TIWImage::setOutputType(TIWImageOutput type) {
  // An unchanged type does nothing; otherwise the file and publication in the old format are
  // dropped so the next render writes a new one.
  if (!assignIfDifferent(outputType_, type)) return;
  cacheFileHRef_.clear();  // the file written last has the other format
  published_.reset();
  Invalidate();
}

void TIWImage::setUseSize(bool value) {
  setRenderSize(value);
  // Turning UseSize off leaves AutoSize as it is.
  if (value) setAutoSize(false);
}

void TIWImage::setAltText(const std::string& text) {
  if (assignIfDifferent(altText_, text)) Invalidate();
}

void TIWImage::setRenderEmptyAsSpan(bool value) {
  if (assignIfDifferent(renderEmptyAsSpan_, value)) Invalidate();
}

std::vector<std::uint8_t> TIWImage::OutputPicture() const {
  return picture_.SaveAs(formatOf(outputType_));
}

PictureFormat TIWImage::OutputFormat() const { return formatOf(outputType_); }

const char* TIWImage::OutputContentType() const {
  return pictureContentType(formatOf(outputType_));
}

void TIWImage::setOnClick(NotifyEvent handler) {
  OnClick = std::move(handler);
  // A null handler clears nothing, so the other handler stays set.
  if (OnClick) OnMouseDown = nullptr;
  Invalidate();
}

void TIWImage::setOnMouseDown(MouseEvent handler) {
  OnMouseDown = std::move(handler);
  if (OnMouseDown) OnClick = nullptr;
  Invalidate();
}

// OnClick wins when both are set.
void TIWImage::DoSubmit() {
  if (OnClick) {
    OnClick(*this);
    return;
  }
  if (!OnMouseDown) return;
  const std::string& param = SubmitParam();
  // For "12,34": comma is 2, x is parsed from "12" and y from "34". With no comma, x is parsed
  // from the whole text and y from an empty view.
  const std::size_t comma = param.find(',');
  const std::string_view text(param);
  const int x = coordinate(text.substr(0, comma));
  const int y =
      coordinate(comma == std::string::npos ? std::string_view() : text.substr(comma + 1));
  OnMouseDown(*this, x, y);
}

void TIWImage::pictureChanged() {
  // Clearing the picture below sets off this handler again; the guard keeps that call from wiping
  // the address just stored.
  if (droppingPicture_) return;
  cacheFileHRef_.clear();
  published_.reset();
  // Only a picture with both sides positive sets the size, so an empty one keeps the bounds.
  if (AutoSize() && picture_.Width() > 0 && picture_.Height() > 0) {
    SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
  }
  Invalidate();
  if (preProcessImage_ && !picture_.Empty() && !picture_.Public() && Parent() != nullptr) {
    const std::optional<std::string> href =
        Parent()->StoreCacheFile(OutputContentType(), OutputPicture());
    // With no address returned, the picture stays in memory and the next render writes the file.
    if (href) {
      cacheFileHRef_ = *href;
      droppingPicture_ = true;
      picture_.Clear();
      droppingPicture_ = false;
    }
  }
}

// Few images have a border: it is made by the first access that may change it.
TIWBorderOptions& TIWImage::BorderOptions() {
  return detail::controlPart(extras().borderOptions, *this);
}

const TIWBorderOptions& TIWImage::BorderOptions() const {
  static const TIWBorderOptions kNone;
  // The const accessor never makes the extras block; with none, it hands out one shared default.
  return detail::controlPartOr(extrasOrNull(), &ControlExtras::borderOptions, kNone);
}

}  // namespace orv
