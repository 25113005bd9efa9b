#pragma once
// The font of a control (its WebFont): family, size in points and pixels, style bits,
// colour, and the CSS style text built from them.
//
// A font belongs to one control (or stands alone in a test). A change of the rendered
// text is reported to the owning control (its PartOwner, marked for refresh) and then
// to OnChange; both hear once per setter call that changes anything, and once for an
// Assign that changes anything. Not copyable: Assign copies the values and leaves the
// owner and OnChange alone, so a copy never reports to the wrong control. Used by the
// thread that holds the page's session.
//
// Every control has a font and every visitor's page has its own controls, while the
// pages of one layout use the same few fonts: a font holds its values as a shared,
// immutable set, the one that every font with equal values holds. A setter takes the
// shared set of the new values; the sets other fonts hold never change.
#include <memory>
#include <string>

#include "framework/render/PartOwner.h"
#include "framework/render/TIWColor.h"
#include "platform/LazyFunction.h"
#include "platform/TextMeasure.h"  // FontStyleBits: fsBold, fsItalic, fsUnderline, fsStrikeOut

namespace orv {

class TIWFont {
 public:
  TIWFont();
  // A font that reports its changes to `owner` (the control it is a member of).
  explicit TIWFont(PartOwner* owner) : TIWFont() { owner_ = owner; }
  TIWFont(const TIWFont&) = delete;
  TIWFont& operator=(const TIWFont&) = delete;

  // Copies every value of `other` (not its owner or OnChange); reports one change when any
  // value differed.
  void Assign(const TIWFont& other);

  TIWColor Color() const { return values_->color; }
  void setColor(TIWColor color);
  bool Enabled() const { return values_->enabled; }
  void setEnabled(bool enabled);
  const std::string& FontName() const { return values_->fontName; }
  void setFontName(const std::string& name);
  const std::string& FontFamily() const;
  void setFontFamily(const std::string& family);
  const std::string& FontVariant() const;
  void setFontVariant(const std::string& variant);
  // Points. Setting it also sets PxSize = Size * 96 / 72, truncated toward zero.
  int Size() const { return values_->size; }
  void setSize(int points);
  int PxSize() const { return values_->pxSize; }
  void setPxSize(int pixels);
  // A set of FontStyleBits.
  unsigned Style() const { return values_->style; }
  void setStyle(unsigned style);
  bool hasStyle(FontStyleBits bit) const { return (values_->style & bit) != 0; }

  // The style text: empty when disabled, else the font part followed by the colour
  // part. A default font yields
  // "font-weight: normal; font-style: normal; text-decoration: none;font-size: 13px; ".
  std::string FontToStringStyle() const;
  // Relative to a base font (none: as above): the font part only when the name
  // (ignoring case), the size or the style differ, the colour part only when the colour
  // differs.
  std::string FontToStringStyle(const TIWFont* baseFont) const;

  // Raised after a change of any value that the style text shows.
  LazyFunction<void(TIWFont& sender)> OnChange;

 private:
  struct Values {
    TIWColor color = clNone;
    bool enabled = true;
    int size = 10;
    int pxSize = 13;
    unsigned style = 0;
    std::string fontName;
    std::string family;
    std::string variant;
    bool operator==(const Values&) const = default;
  };
  struct ValuesHash {
    std::size_t operator()(const Values& values) const;
  };

  std::string fontPart() const;
  std::string colorPart() const;
  // The shared set equal to `values` (one process-wide table of sets).
  static std::shared_ptr<const Values> shareValues(Values values);
  // Takes the shared set of `values` and reports the change.
  void change(Values values);
  void changed();

  std::shared_ptr<const Values> values_;  // never null; shared with equal fonts
  PartOwner* owner_ = nullptr;             // the control holding the font, or none
};

}  // namespace orv
