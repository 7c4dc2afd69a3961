// Font requests: their form from PL_FontTD, when two are the same, decoration line defaults,
// superscript and subscript, and the CMap variant of a font language.
#include <gtest/gtest.h>

#include <cstring>

#include "font_table.h"

namespace {

// Clearing the whole record first leaves the decorations and everything not set below at zero, so
// two records from the same arguments differ only in what a test changes. The face must end in
// NUL, and at most 255 units of it are copied.
PL_FontTD Td(const char16_t* face, int32_t style = 0) {
  PL_FontTD td;
  std::memset(&td, 0, sizeof td);
  for (int i = 0; face[i] && i < 255; ++i) td.face[i] = face[i];
  td.style = style;
  td.weight = 400;
  td.size = 12;
  td.color = PL_ColorTD{-100, {1, 0, 0, 0}};
  return td;
}

TEST(FontRequest, FromTheInterfaceRecord) {
  PL_FontTD td = Td(u"IPAexGothic", 0x82);
  td.underline = PL_DecorationTD{5, 0.5f, {-99, {0.5f, 0, 0, 0}}};
  const FontRequest r = pdfw_fontRequestFromTD(td, 3);
  EXPECT_EQ(r.places, 3);
  EXPECT_EQ(r.face, UnicodeString(u"IPAexGothic"));
  EXPECT_EQ(r.style, 0x82);
  EXPECT_EQ(r.color.model, -100);
  EXPECT_EQ(r.underline.type, 5);
  EXPECT_EQ(r.underline.color.c[0], 0.5f);
  EXPECT_TRUE(r.underline.dash.empty());

  // A face without its NUL stops after 255 units.
  for (char16_t& c : td.face) c = u'x';
  EXPECT_EQ(pdfw_fontRequestFromTD(td, 5).face.length(), 255);
}

TEST(FontRequest, Equality) {
  // Two places make a step of 0.01: a size of 12.004 still equals 12, while 12.02 is two steps
  // away.
  const FontRequest base = pdfw_fontRequestFromTD(Td(u"DejaVu Sans"), 2);
  struct Case {
    const char* what;
    void (*change)(PL_FontTD&);
    bool same;
  } cases[] = {
      {"itself", [](PL_FontTD&) {}, true},
      {"size within the rounding step", [](PL_FontTD& t) { t.size = 12.004f; }, true},
      {"size beyond it", [](PL_FontTD& t) { t.size = 12.02f; }, false},
      {"weight", [](PL_FontTD& t) { t.weight = 700; }, false},
      {"style", [](PL_FontTD& t) { t.style = 2; }, false},
      {"face", [](PL_FontTD& t) { t.face[0] = u'd'; }, false},
      {"colour", [](PL_FontTD& t) { t.color.c[1] = 0.5f; }, false},
      {"unused RGB component", [](PL_FontTD& t) { t.color.c[3] = 0.5f; }, true},
      {"undrawn underline", [](PL_FontTD& t) { t.underline.type = 3; }, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh record, so that changes do not add up.
    PL_FontTD td = Td(u"DejaVu Sans");
    c.change(td);
    EXPECT_EQ(pdfw_sameFontRequest(base, pdfw_fontRequestFromTD(td, 2)), c.same) << c.what;
  }
  // A drawn line counts, and colours of other spaces never compare equal.
  PL_FontTD a = Td(u"F", PL_FONT_UNDERLINE), b = a;
  // The same change compared equal in the table above, where the style did not ask for an
  // underline.
  b.underline.type = 3;
  EXPECT_FALSE(pdfw_sameFontRequest(pdfw_fontRequestFromTD(a, 5), pdfw_fontRequestFromTD(b, 5)));
  a.color.model = b.color.model = 3;
  // With the underline type back at 0 the two requests have identical fields, so only the colour
  // model 3 can make them differ.
  b.underline.type = 0;
  EXPECT_FALSE(pdfw_sameFontRequest(pdfw_fontRequestFromTD(a, 5), pdfw_fontRequestFromTD(b, 5)));
  // A missing colour equals a missing colour, whatever the unused components hold, and no
  // other colour.
  a = Td(u"F");
  b = a;
  a.color = PL_ColorTD{0, {0, 0, 0, 0}};
  b.color = PL_ColorTD{0, {1, 0, 0, 0}};
  EXPECT_TRUE(pdfw_sameFontRequest(pdfw_fontRequestFromTD(a, 5), pdfw_fontRequestFromTD(b, 5)));
  // All components are 0 on both sides now, so the model alone decides.
  b.color = PL_ColorTD{-99, {0, 0, 0, 0}};
  EXPECT_FALSE(pdfw_sameFontRequest(pdfw_fontRequestFromTD(a, 5), pdfw_fontRequestFromTD(b, 5)));
}

TEST(FontRequest, DecorationDefaults) {
  struct Case {
    int32_t type;
    std::vector<float> dash;
    float width;  // at size 12
  } cases[] = {
      {0, {}, 0.6f},          {1, {}, 0.6f},           {3, {1.5f, 1.5f}, 0.6f},
      {4, {1.5f, 1.5f}, 1.2f}, {5, {3.75f, 1.5f}, 0.6f}, {6, {3.75f, 1.5f}, 1.2f},
      {7, {3.75f, 1.5f, 1.5f, 1.5f}, 0.6f}, {8, {3.75f, 1.5f, 1.5f, 1.5f}, 1.2f},
      {9, {}, 0.6f},          {10, {}, 1.2f},
  };
  for (const Case& c : cases) {
    DecorationLine l;
    l.type = c.type;
    // A phase other than 0 shows that the defaults reset it.
    l.phase = 2;
    // The defaults scale with the font size. At 12 the thin line is 0.05 * 12 = 0.6 and the thick
    // one twice that, short dashes and gaps are 12 / 8 = 1.5 and long dashes 12 * 5 / 16 = 3.75.
    // The dash lengths are exact in binary and can be compared with ==, unlike the widths.
    pdfw_setDecorationDefaults(l, 12);
    EXPECT_EQ(l.dash, c.dash) << c.type;
    EXPECT_FLOAT_EQ(l.width, c.width) << c.type;
    EXPECT_EQ(l.phase, 0) << c.type;
  }
  DecorationLine own;
  own.type = 5;
  // A width and a dash pattern that are already set stay as they are; defaults fill in only what
  // is missing.
  own.width = 3;
  own.dash = {2};
  pdfw_setDecorationDefaults(own, 12);
  EXPECT_EQ(own.dash, std::vector<float>{2});
  EXPECT_EQ(own.width, 3);
}

TEST(FontRequest, SuperscriptAndSubscript) {
  float rise = -1, size = 0;
  // The size shrinks to 0.656 of the original, and the rise is 0.74 of the original size, not of
  // the reduced one. A subscript rises too, by 0.056 of it.
  pdfw_scriptShift(PL_FONT_SUPERSCRIPT, 10, &rise, &size);
  EXPECT_FLOAT_EQ(size, 6.56f);
  EXPECT_FLOAT_EQ(rise, 7.4f);
  pdfw_scriptShift(PL_FONT_SUBSCRIPT, 10, &rise, &size);
  EXPECT_FLOAT_EQ(size, 6.56f);
  EXPECT_FLOAT_EQ(rise, 0.56f);
  // Without a script style both outputs are still written, replacing the 6.56 and 0.56 left by the
  // call before.
  pdfw_scriptShift(0, 10, &rise, &size);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(rise, 0);
}

TEST(FontRequest, LanguageVariant) {
  struct Case {
    int32_t language, code, versionIndex, result, variant, detail;
  } cases[] = {
      {kLangJapanese, 7, 4, 0, kVariantUcs2, 0},  {kLangJapanese, 7, 5, 0, kVariantUtf16, 0},
      {kLangJapanese, 1, 4, 0, kVariantCodePage, 0}, {kLangJapanese, 9, 4, 0, kVariantCodePage, 0},
      {kLangJapanese, -1, 4, 3311, -1, 2},         {kLangKorean, 7, 6, 0, kVariantUtf16, 0},
      {kLangNone, 0, 4, 0, kVariantCodePage, 0},   {kLangNone, 2, 4, 3311, -1, 1},
      {5, 7, 4, 3312, -1, 3},                      {-1, 7, 4, 3312, -1, 3},
  };
  // For Japanese with code 7 the version index decides: 4 gives UCS-2 and 5 gives UTF-16. Codes 1
  // and 9 give the code page variant. An unsuitable code returns 3311, with detail 1 when there is
  // no language and 2 when there is one; an unknown language returns 3312 with detail 3.
  for (const Case& c : cases) {
    // The variant starts at -1, the value expected after a failure, so a failing call must not
    // leave a usable variant behind.
    int32_t variant = -1, detail = 0;
    EXPECT_EQ(pdfw_fontLanguageVariant(c.language, c.code, c.versionIndex, &variant, &detail),
              c.result)
        << c.language << " " << c.code;
    EXPECT_EQ(variant, c.variant) << c.language << " " << c.code;
    EXPECT_EQ(detail, c.detail) << c.language << " " << c.code;
  }
}

}  // namespace
