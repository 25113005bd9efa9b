#include "framework/render/TIWFont.h"
#include "platform/AsciiText.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace orv {

namespace {

// A family name with a space is quoted for CSS, inner apostrophes doubled.
std::string cssFamilyName(const std::string& name) {
  if (name.find(' ') == std::string::npos) return name;
  std::string quoted = "'";
  for (char c : name) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  quoted += '\'';
  return quoted;
}

}  // namespace

void TIWFont::Assign(const TIWFont& other) {
  if (&other == this) return;
  const bool differs = color_ != other.color_ || enabled_ != other.enabled_ ||
                       fontName_ != other.fontName_ || FontFamily() != other.FontFamily() ||
                       FontVariant() != other.FontVariant() || size_ != other.size_ ||
                       pxSize_ != other.pxSize_ || style_ != other.style_;
  if (!differs) return;
  color_ = other.color_;
  enabled_ = other.enabled_;
  fontName_ = other.fontName_;
  extra_ = other.extra_ ? std::make_unique<Extra>(*other.extra_) : nullptr;
  size_ = other.size_;
  pxSize_ = other.pxSize_;
  style_ = other.style_;
  changed();
}

void TIWFont::setColor(TIWColor color) {
  if (color == color_) return;
  color_ = color;
  changed();
}

void TIWFont::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  changed();
}

void TIWFont::setFontName(const std::string& name) {
  if (name == fontName_) return;
  fontName_ = name;
  changed();
}

const std::string& TIWFont::FontFamily() const {
  static const std::string kNone;
  return extra_ ? extra_->family : kNone;
}

const std::string& TIWFont::FontVariant() const {
  static const std::string kNone;
  return extra_ ? extra_->variant : kNone;
}

void TIWFont::setFontFamily(const std::string& family) {
  if (family == FontFamily()) return;
  if (!extra_) extra_ = std::make_unique<Extra>();
  extra_->family = family;
  changed();
}

void TIWFont::setFontVariant(const std::string& variant) {
  if (variant == FontVariant()) return;
  if (!extra_) extra_ = std::make_unique<Extra>();
  extra_->variant = variant;
  changed();
}

void TIWFont::setSize(int points) {
  // 96 pixels per inch, 72 points per inch; computed wide so no size can overflow.
  const std::int64_t px = static_cast<std::int64_t>(points) * 96 / 72;
  const int pixels = static_cast<int>(std::clamp<std::int64_t>(px, INT_MIN, INT_MAX));
  if (points == size_ && pixels == pxSize_) return;
  size_ = points;
  pxSize_ = pixels;
  changed();
}

void TIWFont::setPxSize(int pixels) {
  if (pixels == pxSize_) return;
  pxSize_ = pixels;
  changed();
}

void TIWFont::setStyle(unsigned style) {
  if (style == style_) return;
  style_ = style;
  changed();
}

void TIWFont::changed() {
  if (OnChange) OnChange(*this);
}

std::string TIWFont::fontPart() const {
  std::string text;
  if (!fontName_.empty()) text += "font-family: " + cssFamilyName(fontName_) + "; ";
  text += hasStyle(fsBold) ? "font-weight: bold; " : "font-weight: normal; ";
  text += hasStyle(fsItalic) ? "font-style: italic; " : "font-style: normal; ";
  text += "text-decoration:";
  if (hasStyle(fsUnderline)) text += " underline";
  if (hasStyle(fsStrikeOut)) text += " line-through";
  if (!hasStyle(fsUnderline) && !hasStyle(fsStrikeOut)) text += " none";
  text += ";";
  text += "font-size: " + std::to_string(pxSize_) + "px; ";
  if (!FontFamily().empty()) text += "font-family: " + FontFamily() + "; ";
  if (!FontVariant().empty()) text += "font-variant: " + FontVariant() + "; ";
  return text;
}

std::string TIWFont::colorPart() const {
  // The window text colour is the browser's default text colour: nothing to write.
  if (color_ == clNone || color_ == clWindowText) return {};
  return "color: " + ColorToRGBString(color_) + "; ";
}

std::string TIWFont::FontToStringStyle() const {
  if (!enabled_) return {};
  // Built on each call rather than kept: every control has a font, and the text is
  // only needed while the control renders.
  return fontPart() + colorPart();
}

std::string TIWFont::FontToStringStyle(const TIWFont* baseFont) const {
  if (!enabled_) return {};
  if (baseFont == nullptr) return FontToStringStyle();
  std::string text;
  if (!equalsIgnoreCase(fontName_, baseFont->fontName_) || size_ != baseFont->size_ ||
      style_ != baseFont->style_) {
    text += fontPart();
  }
  if (color_ != baseFont->color_) text += colorPart();
  return text;
}

}  // namespace orv
