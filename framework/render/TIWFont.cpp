#include "framework/render/TIWFont.h"
#include "platform/AsciiText.h"
#include "platform/SharedValues.h"
#include "platform/TextEscaping.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <utility>

namespace orv {

namespace {

// The generic families of CSS: keywords, never quoted.
bool isGenericFamily(std::string_view name) {
  for (std::string_view generic : {"serif", "sans-serif", "monospace", "cursive", "fantasy",
                                   "system-ui", "ui-serif", "ui-sans-serif", "ui-monospace"})
    if (equalsIgnoreCase(name, generic)) return true;
  return false;
}

// A family name CSS reads as it stands: letters, digits, "-" and "_", not starting with
// a digit or with "-" followed by a digit or "-".
bool isCssIdentifier(std::string_view name) {
  const auto letter = [](char c) { return isAsciiLetter(c) || c == '_'; };
  const auto digit = isAsciiDigit;
  if (name.empty() || digit(name[0])) return false;
  if (name[0] == '-' && (name.size() == 1 || name[1] == '-' || digit(name[1]))) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || digit(c) || c == '-'; });
}

// A font name as a CSS family list: a name may list several families separated by
// commas ("Sans-Serif, Helvetica, Arial"). Each family is one quoted string, so a name
// with blanks or other characters stays one family; a generic family is written as its
// keyword, after the named ones, since it matches always and would hide any family
// listed after it.
std::string cssFamilyName(std::string_view name) {
  std::string named, generic;
  while (!name.empty()) {
    const std::size_t comma = name.find(',');
    const std::string_view family = trimText(name.substr(0, comma));
    name = comma == std::string_view::npos ? std::string_view() : name.substr(comma + 1);
    if (family.empty()) continue;
    if (isGenericFamily(family)) {
      generic += (generic.empty() ? "" : ", ") + lowerAscii(family);
    } else {
      named += (named.empty() ? "" : ", ") +
               (isCssIdentifier(family) ? std::string(family) : quotedCssString(family));
    }
  }
  if (named.empty()) return generic;
  return generic.empty() ? named : named + ", " + generic;
}

}  // namespace

std::shared_ptr<const TIWFont::Values> TIWFont::shareValues(Values values) {
  static SharedValues<Values, ValuesHash> shared;
  return shared.share(std::move(values));
}

std::size_t TIWFont::ValuesHash::operator()(const Values& values) const {
  std::size_t hash = std::hash<std::string>{}(values.fontName);
  for (std::size_t part : {static_cast<std::size_t>(values.color),
                           static_cast<std::size_t>(values.size),
                           static_cast<std::size_t>(values.pxSize),
                           static_cast<std::size_t>(values.style),
                           static_cast<std::size_t>(values.enabled),
                           std::hash<std::string>{}(values.family),
                           std::hash<std::string>{}(values.variant)})
    hash = hash * 31 + part;
  return hash;
}

TIWFont::TIWFont() {
  static const std::shared_ptr<const Values> kDefault = shareValues(Values{});
  values_ = kDefault;
}

void TIWFont::Assign(const TIWFont& other) {
  if (&other == this || values_ == other.values_ || *values_ == *other.values_) return;
  values_ = other.values_;
  changed();
}

void TIWFont::change(Values values) {
  values_ = shareValues(std::move(values));
  changed();
}

void TIWFont::setColor(TIWColor color) {
  if (color == values_->color) return;
  Values values = *values_;
  values.color = color;
  change(std::move(values));
}

void TIWFont::setEnabled(bool enabled) {
  if (enabled == values_->enabled) return;
  Values values = *values_;
  values.enabled = enabled;
  change(std::move(values));
}

void TIWFont::setFontName(const std::string& name) {
  if (name == values_->fontName) return;
  Values values = *values_;
  values.fontName = name;
  change(std::move(values));
}

const std::string& TIWFont::FontFamily() const { return values_->family; }

const std::string& TIWFont::FontVariant() const { return values_->variant; }

void TIWFont::setFontFamily(const std::string& family) {
  if (family == values_->family) return;
  Values values = *values_;
  values.family = family;
  change(std::move(values));
}

void TIWFont::setFontVariant(const std::string& variant) {
  if (variant == values_->variant) return;
  Values values = *values_;
  values.variant = variant;
  change(std::move(values));
}

void TIWFont::setSize(int points) {
  // 96 pixels per inch, 72 points per inch; computed wide so no size can overflow.
  const std::int64_t px = static_cast<std::int64_t>(points) * 96 / 72;
  const int pixels = static_cast<int>(std::clamp<std::int64_t>(px, INT_MIN, INT_MAX));
  if (points == values_->size && pixels == values_->pxSize) return;
  Values values = *values_;
  values.size = points;
  values.pxSize = pixels;
  change(std::move(values));
}

void TIWFont::setPxSize(int pixels) {
  if (pixels == values_->pxSize) return;
  Values values = *values_;
  values.pxSize = pixels;
  change(std::move(values));
}

void TIWFont::setStyle(unsigned style) {
  if (style == values_->style) return;
  Values values = *values_;
  values.style = style;
  change(std::move(values));
}

void TIWFont::changed() {
  if (owner_ != nullptr) owner_->Invalidate();
  if (OnChange) OnChange(*this);
}

std::string TIWFont::fontPart() const {
  std::string text;
  if (!FontName().empty()) text += "font-family: " + cssFamilyName(FontName()) + "; ";
  text += hasStyle(fsBold) ? "font-weight: bold; " : "font-weight: normal; ";
  text += hasStyle(fsItalic) ? "font-style: italic; " : "font-style: normal; ";
  text += "text-decoration:";
  if (hasStyle(fsUnderline)) text += " underline";
  if (hasStyle(fsStrikeOut)) text += " line-through";
  if (!hasStyle(fsUnderline) && !hasStyle(fsStrikeOut)) text += " none";
  text += ";";
  text += "font-size: " + std::to_string(PxSize()) + "px; ";
  if (!FontFamily().empty()) text += "font-family: " + cssFamilyName(FontFamily()) + "; ";
  if (!FontVariant().empty()) text += "font-variant: " + FontVariant() + "; ";
  return text;
}

std::string TIWFont::colorPart() const {
  // The window text colour is the browser's default text colour: nothing to write.
  if (Color() == clNone || Color() == clWindowText) return {};
  return "color: " + ColorToRGBString(Color()) + "; ";
}

std::string TIWFont::FontToStringStyle() const {
  if (!Enabled()) return {};
  // Built on each call rather than kept: every control has a font, and the text is
  // only needed while the control renders.
  return fontPart() + colorPart();
}

std::string TIWFont::FontToStringStyle(const TIWFont* baseFont) const {
  if (!Enabled()) return {};
  if (baseFont == nullptr) return FontToStringStyle();
  std::string text;
  if (!equalsIgnoreCase(FontName(), baseFont->FontName()) || Size() != baseFont->Size() ||
      Style() != baseFont->Style()) {
    text += fontPart();
  }
  if (Color() != baseFont->Color()) text += colorPart();
  return text;
}

}  // namespace orv
