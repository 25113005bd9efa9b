/*
 * Checks TIWFont with GoogleTest: the defaults, how a point size becomes a pixel size, the inline
 * CSS text that FontToStringStyle builds, when OnChange fires, what Assign copies, that fonts with
 * equal values stay independent, and the text written relative to a base font. Each test builds
 * fresh TIWFont objects and changes them through setters or Assign. It then compares getters or
 * the exact style string, so the expected strings also fix the order and spacing of every part.
 */
#include "framework/render/TIWFont.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

// A default font has no colour, is enabled, has an empty name, family and variant, is 10 points
// and 13 pixels, and has no style bits set. The later tests rely on these values; for example,
// every default style string contains 13px.
TEST(TIWFontTest, StartsWithTheDefaults) {
  TIWFont font;
  EXPECT_EQ(font.Color(), clNone);
  EXPECT_TRUE(font.Enabled());
  EXPECT_EQ(font.FontName(), "");
  EXPECT_EQ(font.FontFamily(), "");
  EXPECT_EQ(font.FontVariant(), "");
  EXPECT_EQ(font.Size(), 10);
  EXPECT_EQ(font.PxSize(), 13);
  EXPECT_EQ(font.Style(), 0u);
}

TEST(TIWFontTest, SizeSetsPxSizeTruncatedTowardZero) {
  struct Case {
    int points, pixels;
  };
  const Case cases[] = {{10, 13}, {12, 16}, {8, 10},    {11, 14}, {9, 12},
                        {1, 1},   {0, 0},   {-10, -13}, {72, 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    TIWFont font;
    font.setSize(c.points);
    EXPECT_EQ(font.Size(), c.points);
    EXPECT_EQ(font.PxSize(), c.pixels);
  }
  TIWFont huge;
  huge.setSize(2147483647);  // no overflow: the pixel size is capped
  EXPECT_EQ(huge.PxSize(), 2147483647);
}

// The expected text has no font-family part because the name is empty. It keeps 'none;font-size'
// joined without a blank, so any change to the separators breaks every expected string in this
// file.
TEST(TIWFontTest, DefaultFontStyleText) {
  TIWFont font;
  EXPECT_EQ(font.FontToStringStyle(),
            "font-weight: normal; font-style: normal; text-decoration: none;font-size: 13px; ");
}

// Each case starts from a default font and applies one setter through a plain function pointer,
// which each capture-less lambda converts to. It then compares the whole string.
TEST(TIWFontTest, StyleTextShowsEachField) {
  struct Case {
    const char* label;
    void (*setup)(TIWFont&);
    const char* text;
  };
  // The expected strings show this order of parts: font-family from the name, weight, style,
  // decoration, size, then the family field, the variant and the colour. A name with a space gets
  // single quotes, and an apostrophe inside it becomes \'. Generic families are lowercased and
  // moved last, blanks are trimmed and empty entries dropped. '<' and '>' become the CSS escapes
  // \3C and \3E, each followed by a space. Underline and strike-out together write 'underline
  // line-through'.
  const Case cases[] = {
      {"size 11", [](TIWFont& f) { f.setSize(11); },
       "font-weight: normal; font-style: normal; text-decoration: none;font-size: 14px; "},
      {"name with a space is quoted", [](TIWFont& f) { f.setFontName("Times New Roman"); },
       "font-family: 'Times New Roman'; font-weight: normal; font-style: normal; text-decoration: "
       "none;"
       "font-size: 13px; "},
      {"name without a space stays bare", [](TIWFont& f) { f.setFontName("Arial"); },
       "font-family: Arial; font-weight: normal; font-style: normal; text-decoration: "
       "none;font-size: 13px; "},
      {"quoted name escapes inner apostrophes", [](TIWFont& f) { f.setFontName("Bob's Font"); },
       "font-family: 'Bob\\'s Font'; font-weight: normal; font-style: normal; text-decoration: "
       "none;font-size: 13px; "},
      // A list of families is written as a list: each name on its own, the generic
      // family last (it matches always).
      {"family list", [](TIWFont& f) { f.setFontName("Sans-Serif, Helvetica, Arial"); },
       "font-family: Helvetica, Arial, sans-serif; font-weight: normal; font-style: normal; "
       "text-decoration: none;font-size: 13px; "},
      {"family list with blanks and an empty entry",
       [](TIWFont& f) { f.setFontName(" Times New Roman ,, serif,Liberation Serif"); },
       "font-family: 'Times New Roman', 'Liberation Serif', serif; font-weight: normal; "
       "font-style: normal; text-decoration: none;font-size: 13px; "},
      {"markup in a name stays inside its string",
       [](TIWFont& f) { f.setFontName("x'</style><b>"); },
       "font-family: 'x\\'\\3C /style\\3E \\3C b\\3E '; font-weight: normal; "
       "font-style: normal; text-decoration: none;font-size: 13px; "},
      {"bold italic", [](TIWFont& f) { f.setStyle(fsBold | fsItalic); },
       "font-weight: bold; font-style: italic; text-decoration: none;font-size: 13px; "},
      {"underline", [](TIWFont& f) { f.setStyle(fsUnderline); },
       "font-weight: normal; font-style: normal; text-decoration: underline;font-size: 13px; "},
      {"underline and strike-out", [](TIWFont& f) { f.setStyle(fsUnderline | fsStrikeOut); },
       "font-weight: normal; font-style: normal; text-decoration: underline "
       "line-through;font-size: 13px; "},
      {"strike-out", [](TIWFont& f) { f.setStyle(fsStrikeOut); },
       "font-weight: normal; font-style: normal; text-decoration: line-through;font-size: 13px; "},
      {"family and variant follow the size",
       [](TIWFont& f) {
         // Both setters run in one lambda, so the case shows the family field and the variant
         // landing after font-size, in that order.
         f.setFontFamily("serif");
         f.setFontVariant("small-caps");
       },
       "font-weight: normal; font-style: normal; text-decoration: none;font-size: 13px; "
       "font-family: serif; "
       "font-variant: small-caps; "},
      {"family list of the family field",
       [](TIWFont& f) { f.setFontFamily("Courier New, monospace"); },
       "font-weight: normal; font-style: normal; text-decoration: none;font-size: 13px; "
       "font-family: 'Courier New', monospace; "},
      {"colour part", [](TIWFont& f) { f.setColor(clWebCRIMSON); },
       "font-weight: normal; font-style: normal; text-decoration: none;font-size: 13px; color: "
       "#DC143C; "},
      {"window text colour writes nothing",
       [](TIWFont& f) { f.setColor(static_cast<TIWColor>(0xFF000008u)); },
       "font-weight: normal; font-style: normal; text-decoration: none;font-size: 13px; "},
      {"system colour resolves", [](TIWFont& f) { f.setColor(clBtnFace); },
       "font-weight: normal; font-style: normal; text-decoration: none;font-size: 13px; color: "
       "#F0F0F0; "},
      {"disabled writes nothing", [](TIWFont& f) { f.setEnabled(false); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TIWFont font;
    c.setup(font);
    EXPECT_EQ(font.FontToStringStyle(), c.text);
  }
}

// The text is built from the current values on every call. After setSize(12) the size part reads
// 16px. setPxSize then sets the pixel size directly, and the text follows it.
TEST(TIWFontTest, StyleTextFollowsEveryChange) {
  TIWFont font;
  const std::string before = font.FontToStringStyle();
  font.setSize(12);
  EXPECT_NE(font.FontToStringStyle(), before);
  EXPECT_NE(font.FontToStringStyle().find("font-size: 16px; "), std::string::npos);
  font.setPxSize(20);
  EXPECT_NE(font.FontToStringStyle().find("font-size: 20px; "), std::string::npos);
}

// A handler fires only when the value differs. The four calls with the default values fire
// nothing, the four different values fire once each, and setting the same name again fires
// nothing.
TEST(TIWFontTest, OnChangeFiresOnlyForRealChanges) {
  TIWFont font;
  int changes = 0;
  font.OnChange = [&](TIWFont&) { ++changes; };
  font.setColor(clNone);
  font.setSize(10);
  font.setFontName("");
  font.setStyle(0);
  EXPECT_EQ(changes, 0);
  font.setColor(clWebRED);
  font.setSize(12);
  font.setFontName("Arial");
  font.setStyle(fsBold);
  EXPECT_EQ(changes, 4);
  font.setFontName("Arial");
  EXPECT_EQ(changes, 4);
}

// Assign copies every value the style text depends on and fires the copy's own handler once. The
// handler itself is not copied, so later changes to the copy reach only copyChanges.
TEST(TIWFontTest, AssignCopiesValuesButNotTheHandler) {
  TIWFont source;
  source.setFontName("Courier New");
  source.setSize(12);
  source.setStyle(fsBold);
  source.setColor(clWebRED);
  int sourceChanges = 0;
  source.OnChange = [&](TIWFont&) { ++sourceChanges; };

  TIWFont copy;
  int copyChanges = 0;
  copy.OnChange = [&](TIWFont&) { ++copyChanges; };
  copy.Assign(source);
  EXPECT_EQ(copyChanges, 1);
  EXPECT_EQ(copy.FontToStringStyle(), source.FontToStringStyle());
  copy.setColor(clWebBLUE);  // reports to the copy's owner, not the source's
  EXPECT_EQ(copyChanges, 2);
  EXPECT_EQ(sourceChanges, 0);
  // Assigning a font to itself, or defaults to a default font, changes no value and fires no
  // handler. 'same' has no handler, so its line only has to run without failing.
  copy.Assign(copy);
  TIWFont same;
  same.Assign(TIWFont());
  EXPECT_EQ(copyChanges, 2);
}

TEST(TIWFontTest, FontsWithEqualValuesChangeOnlyThemselves) {
  // Fonts of equal values hold one shared set; a change must reach only the changed one,
  // whichever way the values became equal (setters, Assign, the defaults).
  TIWFont a;
  TIWFont b;
  TIWFont c;
  // a and b reach equal values through the same setters, c through Assign, and plain keeps the
  // defaults, so each way of getting equal values is covered.
  for (TIWFont* font : {&a, &b}) {
    font->setFontName("Times New Roman Condensed Bold");  // beyond a short string
    font->setSize(12);
    font->setStyle(fsBold | fsItalic);
    font->setColor(clWebRED);
    font->setFontFamily("serif");
  }
  c.Assign(a);
  TIWFont plain;
  const std::string style = a.FontToStringStyle();
  ASSERT_EQ(b.FontToStringStyle(), style);
  ASSERT_EQ(c.FontToStringStyle(), style);

  // Each font gets one change of its own: b's colour, c's size and variant, a's enabled flag and
  // plain's style. The checks below show that none of these reach the other fonts.
  b.setColor(clWebBLUE);
  c.setSize(20);
  c.setFontVariant("small-caps");
  a.setEnabled(false);
  plain.setStyle(fsUnderline);

  // Disabling empties the text, and enabling again restores the earlier string exactly. So a's
  // other values were untouched by the changes to b and c.
  EXPECT_EQ(a.FontToStringStyle(), "");
  a.setEnabled(true);
  EXPECT_EQ(a.FontToStringStyle(), style);
  EXPECT_EQ(b.Color(), clWebBLUE);
  EXPECT_EQ(b.Size(), 12);
  EXPECT_EQ(c.Color(), clWebRED);
  EXPECT_EQ(c.Size(), 20);
  EXPECT_EQ(c.FontVariant(), "small-caps");
  EXPECT_EQ(b.FontVariant(), "");
  // A fresh default font still has no style bits, although plain, which started from the defaults,
  // got fsUnderline.
  EXPECT_EQ(TIWFont().Style(), 0u);
  EXPECT_EQ(plain.Style(), static_cast<unsigned>(fsUnderline));
}

// With a base font, only what differs is written. A colour difference writes just the colour part.
// A size difference writes the whole font part, with the name in the font's own spelling, even
// though the name equals the base's.
TEST(TIWFontTest, StyleTextRelativeToABaseFont) {
  TIWFont base;
  base.setFontName("Arial");
  TIWFont font;
  font.setFontName("ARIAL");
  EXPECT_EQ(font.FontToStringStyle(&base), "");  // the name compares without case
  // A null base gives the same text as no base at all.
  EXPECT_EQ(font.FontToStringStyle(nullptr), font.FontToStringStyle());
  font.setColor(clWebRED);
  EXPECT_EQ(font.FontToStringStyle(&base), "color: #FF0000; ");
  font.setSize(12);
  EXPECT_EQ(font.FontToStringStyle(&base),
            "font-family: ARIAL; font-weight: normal; font-style: normal; text-decoration: "
            "none;font-size: 16px; "
            "color: #FF0000; ");
  // A disabled font writes nothing, even where it differs from the base.
  font.setEnabled(false);
  EXPECT_EQ(font.FontToStringStyle(&base), "");
}

}  // namespace
}  // namespace orv
