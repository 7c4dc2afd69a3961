// Text laid out by the context: justification over the spaces, partial extents,
// complex scripts itemized, shaped (against hb-shape), justified by kashidas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unicode/uscript.h>

#include "fptest/run_command.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_text.h"
#include "gdi/gdi_uniscribe.h"
#include "white_surface.h"

namespace text_layout_test {

namespace {

struct Page : gdi_test::WhiteSurface {
  Page(const char16_t* face, int height) : WhiteSurface(400, 80) {
    font = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, 0, face);
    old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE);
  }
  ~Page() {
    SelectObject(dc, old);
    DeleteObject(font);
  }
  // The first and last inked columns; -1 when none.
  std::pair<int, int> columns() {
    int first = -1, last = -1;
    for (int x = 0; x < 400; ++x)
      for (int y = 0; y < 80; ++y)
        if (at(x, y) != 0xFFFFFF) {
          last = x;
          if (first < 0) first = x;
          break;
        }
    return {first, last};
  }
  void clear() {
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  HFONT font;
  HGDIOBJ old;
};

}  // namespace

TEST(GdiTextLayout, JustificationGrowsTheSpaces) {
  Page p(u"DejaVu Sans", -20);
  const char16_t* text = u"ab cd ef";
  ASSERT_TRUE(TextOutW(p.dc, 10, 50, text, 8));
  const auto natural = p.columns();
  // 31 units over two breaks: the last word 31 further, the first in place.
  p.clear();
  ASSERT_TRUE(SetTextJustification(p.dc, 31, 2));
  ASSERT_TRUE(TextOutW(p.dc, 10, 50, text, 8));
  const auto justified = p.columns();
  EXPECT_EQ(justified.first, natural.first);
  EXPECT_NEAR(justified.second, natural.second + 31, 1);  // whole-unit advances
  // Glyph ids and explicit advances are drawn as given.
  p.clear();
  const int dx[8] = {12, 12, 6, 12, 12, 6, 12, 12};
  ASSERT_TRUE(ExtTextOutW(p.dc, 10, 50, 0, nullptr, text, 8, dx));
  EXPECT_LT(p.columns().second, 10 + 84 + 2);
  // SaveDC keeps the justification; RestoreDC ends what was set after it; a count of 0 ends it.
  const int level = SaveDC(p.dc);
  ASSERT_TRUE(SetTextJustification(p.dc, -20, 2));
  RestoreDC(p.dc, level);
  p.clear();
  ASSERT_TRUE(TextOutW(p.dc, 10, 50, text, 8));
  EXPECT_NEAR(p.columns().second, natural.second + 31, 1);
  ASSERT_TRUE(SetTextJustification(p.dc, 40, 0));
  p.clear();
  ASSERT_TRUE(TextOutW(p.dc, 10, 50, text, 8));
  EXPECT_EQ(p.columns().second, natural.second);
  EXPECT_FALSE(SetTextJustification(p.dc, 10, -1));
  EXPECT_FALSE(SetTextJustification(nullptr, 10, 1));
}

TEST(GdiTextLayout, PartialExtentsAndFit) {
  Page p(u"DejaVu Sans", -20);
  const char16_t text[] = u"ab\U0001F600c";  // a pair without a glyph in the face
  SIZE whole{}, size{};
  ASSERT_TRUE(GetTextExtentPoint32W(p.dc, text, 5, &whole));
  int partial[5] = {}, fit = -1;
  ASSERT_TRUE(GetTextExtentExPointW(p.dc, text, 5, -1, &fit, partial, &size));
  EXPECT_EQ(size.cx, whole.cx);
  EXPECT_EQ(fit, 5);
  EXPECT_EQ(partial[4], whole.cx);
  EXPECT_EQ(partial[2], partial[3]);  // both units of the pair
  EXPECT_TRUE(std::is_sorted(std::begin(partial), std::end(partial)));
  SIZE ab{};
  ASSERT_TRUE(GetTextExtentPoint32W(p.dc, text, 2, &ab));
  EXPECT_EQ(partial[1], ab.cx);
  ASSERT_TRUE(GetTextExtentExPointW(p.dc, text, 5, ab.cx, &fit, nullptr, &size));
  EXPECT_EQ(fit, 2);
  EXPECT_EQ(GetTextAlign(p.dc), UINT(TA_BASELINE));
  SetTextAlign(p.dc, TA_RTLREADING | TA_RIGHT | TA_BASELINE);
  EXPECT_EQ(GetTextAlign(p.dc), UINT(TA_RTLREADING | TA_RIGHT | TA_BASELINE));
}

const char16_t kArabic[] = u"\u0645\u0631\u062D\u0628\u0627";  // five letters, one word

// hb-shape's glyphs and advances of a text in a face, at its units per em: "[g=c+a|...]".
std::vector<std::pair<int, int>> hbShape(const std::string& face, const std::string& utf8) {
  std::vector<std::pair<int, int>> out;
  const fptest::CommandOutput withAdvances = fptest::RunCommand("hb-shape --no-glyph-names --no-clusters " +
                                                          fptest::ShellQuote(face) + " " + fptest::ShellQuote(utf8));
  const std::string& t = withAdvances.text;
  for (size_t at = t.find_first_of("[|"); at != std::string::npos; at = t.find('|', at + 1)) {
    int g = 0, a = 0;
    if (std::sscanf(t.c_str() + at + 1, "%d+%d", &g, &a) == 2) out.push_back({g, a});
  }
  return out;
}

TEST(GdiUniscribe, ItemsByDirectionAndScript) {
  const char16_t text[] = u"abc \u05D0\u05D1\u05D2 def";
  SCRIPT_ITEM items[8];
  int n = 0;
  ASSERT_EQ(ScriptItemize(text, 11, 8, nullptr, nullptr, items, &n), S_OK);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(items[1].iCharPos, 4);
  EXPECT_TRUE(items[1].a.fRTL);
  EXPECT_EQ(items[1].a.eScript, USCRIPT_HEBREW);
  EXPECT_FALSE(items[0].a.fRTL);
  EXPECT_EQ(items[3].iCharPos, 11);
  EXPECT_EQ(ScriptItemize(text, 11, 3, nullptr, nullptr, items, &n), E_OUTOFMEMORY);
  EXPECT_EQ(ScriptItemize(text, 0, 8, nullptr, nullptr, items, &n), E_INVALIDARG);
  // A right-to-left paragraph: the Latin words are embedded at level 2.
  SCRIPT_STATE rtl;
  rtl.uBidiLevel = 1;
  ASSERT_EQ(ScriptItemize(text, 11, 8, nullptr, &rtl, items, &n), S_OK);
  EXPECT_EQ(items[0].a.s.uBidiLevel, 2);
}

TEST(GdiUniscribe, ShapedAsHbShapeShapes) {
  if (!fptest::HaveCommand("hb-shape")) GTEST_SKIP() << "hb-shape missing";
  const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  Page p(u"DejaVu Sans", -2048);  // one logical unit a font unit
  SCRIPT_ITEM items[4];
  int n = 0;
  ASSERT_EQ(ScriptItemize(kArabic, 5, 4, nullptr, nullptr, items, &n), S_OK);
  ASSERT_EQ(n, 1);
  ASSERT_TRUE(items[0].a.fRTL);
  SCRIPT_CACHE cache = nullptr;
  WORD glyphs[16], clusters[5];
  SCRIPT_VISATTR attr[16];
  int count = 0;
  EXPECT_EQ(ScriptShape(nullptr, &cache, kArabic, 5, 16, &items[0].a, glyphs, clusters, attr, &count), E_PENDING);
  ASSERT_EQ(ScriptShape(p.dc, &cache, kArabic, 5, 16, &items[0].a, glyphs, clusters, attr, &count), S_OK);
  EXPECT_EQ(ScriptShape(p.dc, &cache, kArabic, 5, 2, &items[0].a, glyphs, clusters, attr, &count), E_OUTOFMEMORY);
  ASSERT_EQ(ScriptShape(p.dc, &cache, kArabic, 5, 16, &items[0].a, glyphs, clusters, attr, &count), S_OK);
  int advances[16];
  GOFFSET offsets[16];
  ABC abc;
  ASSERT_EQ(ScriptPlace(p.dc, &cache, glyphs, count, attr, &items[0].a, advances, offsets, &abc), S_OK);
  const auto expected = hbShape(face, "\u0645\u0631\u062D\u0628\u0627");
  ASSERT_EQ(int(expected.size()), count);
  int sum = 0;
  for (int g = 0; g < count; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(glyphs[g], expected[size_t(g)].first);
    EXPECT_EQ(advances[g], expected[size_t(g)].second);
    sum += advances[g];
  }
  EXPECT_EQ(int(abc.abcB), sum);
  // Visual order: the last letter (alef) first; the first letter's cluster is the last glyph.
  EXPECT_EQ(clusters[0], count - 1);
  EXPECT_EQ(clusters[4], 0);
  // Four letters join the next one (alef ends the word): kashida points; alef is not.
  int kashidas = 0;
  for (int g = 0; g < count; ++g) kashidas += attr[g].uJustification == SCRIPT_JUSTIFY_ARABIC_KASHIDA;
  EXPECT_EQ(kashidas, 3);  // meem, hah, beh join the next letter; reh joins none
  EXPECT_NE(attr[0].uJustification, SCRIPT_JUSTIFY_ARABIC_KASHIDA);
  SCRIPT_FONTPROPERTIES props;
  ASSERT_EQ(ScriptGetFontProperties(p.dc, &cache, &props), S_OK);
  EXPECT_NE(props.wgKashida, 0);
  EXPECT_GT(props.iKashidaWidth, 0);
  EXPECT_EQ(ScriptFreeCache(&cache), S_OK);
  EXPECT_EQ(cache, nullptr);
}

TEST(GdiUniscribe, JustifyPrefersKashidasThenBlanksThenCharacters) {
  SCRIPT_VISATTR arabic[4], latin[4];
  const int advances[4] = {10, 10, 10, 10};
  arabic[0].uJustification = SCRIPT_JUSTIFY_ARABIC_KASHIDA;
  arabic[1].uJustification = SCRIPT_JUSTIFY_ARABIC_BLANK;
  arabic[2].uJustification = SCRIPT_JUSTIFY_ARABIC_KASHIDA;
  for (int g = 0; g < 4; ++g) latin[g].fClusterStart = true, latin[g].uJustification = SCRIPT_JUSTIFY_CHARACTER;
  latin[2].uJustification = SCRIPT_JUSTIFY_BLANK;
  struct Case {
    const SCRIPT_VISATTR* attr;
    int dx, minKashida;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {arabic, 9, 3, {15, 10, 14, 10}},   // both joins, the odd unit to the first
      {arabic, 5, 3, {15, 10, 10, 10}},   // room for one whole kashida only
      {arabic, 2, 3, {10, 12, 10, 10}},   // no kashida fits: the blank
      {latin, 6, 0, {10, 10, 16, 10}},    // the blank
      {latin, -4, 0, {10, 10, 6, 10}},    // a blank shrinks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    int out[4];
    ASSERT_EQ(ScriptJustify(c.attr, advances, 4, c.dx, c.minKashida, out), S_OK);
    EXPECT_EQ(std::vector<int>(out, out + 4), c.expected);
  }
  SCRIPT_VISATTR plain[3];
  for (auto& a : plain) a.fClusterStart = true;
  int out[3];
  ASSERT_EQ(ScriptJustify(plain, advances, 3, 4, 0, out), S_OK);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{12, 11, 11}));
}

// The Arabic word drawn three ways: shaped by the context, by glyph ids, and stretched by kashidas.
TEST(GdiUniscribe, ArabicShapedDrawnAndStretched) {
  Page p(u"DejaVu Sans", -40);
  ASSERT_TRUE(TextOutW(p.dc, 100, 50, kArabic, 5));
  const auto shaped = p.columns();
  std::vector<uint32_t> shapedPixels;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 400; ++x) shapedPixels.push_back(p.at(x, y));
  // The same through ScriptShape and ScriptTextOut.
  SCRIPT_ITEM items[4];
  int n = 0;
  ASSERT_EQ(ScriptItemize(kArabic, 5, 4, nullptr, nullptr, items, &n), S_OK);
  SCRIPT_CACHE cache = nullptr;
  WORD glyphs[16], clusters[5];
  SCRIPT_VISATTR attr[16];
  int count = 0, advances[16], justified[16];
  GOFFSET offsets[16];
  ABC abc;
  ASSERT_EQ(ScriptShape(p.dc, &cache, kArabic, 5, 16, &items[0].a, glyphs, clusters, attr, &count), S_OK);
  ASSERT_EQ(ScriptPlace(p.dc, &cache, glyphs, count, attr, &items[0].a, advances, offsets, &abc), S_OK);
  p.clear();
  ASSERT_EQ(ScriptTextOut(p.dc, &cache, 100, 50, 0, nullptr, &items[0].a, nullptr, 0, glyphs, count, advances, nullptr,
                          offsets),
            S_OK);
  size_t same = 0;
  for (int y = 0, i = 0; y < 80; ++y)
    for (int x = 0; x < 400; ++x, ++i) same += p.at(x, y) == shapedPixels[size_t(i)];
  EXPECT_EQ(same, shapedPixels.size());
  // Unshaped (the letters' own forms) the word looks otherwise.
  p.clear();
  ASSERT_TRUE(ExtTextOutW(p.dc, 100, 50, ETO_IGNORELANGUAGE, nullptr, kArabic, 5, nullptr));
  same = 0;
  for (int y = 0, i = 0; y < 80; ++y)
    for (int x = 0; x < 400; ++x, ++i) same += p.at(x, y) == shapedPixels[size_t(i)];
  EXPECT_LT(same, shapedPixels.size() - 50);
  // 60 units more by kashidas: the word is 60 wider and its baseline stroke unbroken.
  SCRIPT_FONTPROPERTIES props;
  ASSERT_EQ(ScriptGetFontProperties(p.dc, &cache, &props), S_OK);
  ASSERT_EQ(ScriptJustify(attr, advances, count, 60, props.iKashidaWidth, justified), S_OK);
  p.clear();
  ASSERT_EQ(ScriptTextOut(p.dc, &cache, 100, 50, 0, nullptr, &items[0].a, nullptr, 0, glyphs, count, advances, justified,
                          offsets),
            S_OK);
  const auto stretched = p.columns();
  EXPECT_EQ(stretched.first, shaped.first);
  EXPECT_NEAR(stretched.second, shaped.second + 60, 2);
  ScriptFreeCache(&cache);
  // GetCharacterPlacementW: the same stretch as glyphs with kashidas among them.
  std::vector<WCHAR> ids(32);
  std::vector<int> dx(32);
  GCP_RESULTSW r;
  r.lpGlyphs = ids.data();
  r.lpDx = dx.data();
  r.nGlyphs = 32;
  const DWORD natural = GetCharacterPlacementW(p.dc, kArabic, 5, 0, nullptr, GCP_REORDER | GCP_LIGATE | GCP_GLYPHSHAPE);
  ASSERT_NE(natural, 0u);
  const int width = int(natural & 0xFFFF);
  EXPECT_EQ(width, int(abc.abcB));
  const DWORD placed = GetCharacterPlacementW(p.dc, kArabic, 5, width + 60, &r, 0x11043A);
  EXPECT_EQ(int(placed & 0xFFFF), width + 60);
  ASSERT_GT(r.nGlyphs, UINT(count));
  int total = 0, tatweels = 0;
  for (UINT g = 0; g < r.nGlyphs; ++g) total += dx[g], tatweels += ids[g] == props.wgKashida;
  EXPECT_EQ(total, width + 60);
  EXPECT_EQ(tatweels, int(r.nGlyphs) - count);
  p.clear();
  ASSERT_TRUE(ExtTextOutW(p.dc, 100, 50, ETO_GLYPH_INDEX, nullptr, ids.data(), r.nGlyphs, dx.data()));
  const auto gcp = p.columns();
  EXPECT_EQ(gcp.first, shaped.first);
  EXPECT_NEAR(gcp.second, shaped.second + 60, 2);
}

TEST(GdiUniscribe, OddInputsAreRefusedOrBounded) {
  Page p(u"DejaVu Sans", -20);
  SCRIPT_ITEM items[8];
  int n = 0;
  // A lone surrogate and a mark at the start itemize and shape like any other unit.
  const char16_t odd[] = u"\xD800\u0301a\u0645";
  ASSERT_EQ(ScriptItemize(odd, 4, 8, nullptr, nullptr, items, &n), S_OK);
  SCRIPT_CACHE cache = nullptr;
  WORD glyphs[16], clusters[4];
  SCRIPT_VISATTR attr[16];
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const int from = items[i].iCharPos, length = items[i + 1].iCharPos - from;
    ASSERT_EQ(ScriptShape(p.dc, &cache, odd + from, length, 16, &items[i].a, glyphs, clusters, attr, &count), S_OK);
    for (int u = 0; u < length; ++u) EXPECT_LT(clusters[u], count);
  }
  EXPECT_EQ(ScriptShape(p.dc, &cache, nullptr, 3, 16, &items[0].a, glyphs, clusters, attr, &count), E_INVALIDARG);
  EXPECT_EQ(ScriptItemize(nullptr, 3, 8, nullptr, nullptr, items, &n), E_INVALIDARG);
  EXPECT_EQ(ScriptJustify(attr, nullptr, 3, 5, 0, nullptr), E_INVALIDARG);
  // A kashida point stretched far beyond the page draws a bounded number of kashidas.
  const char16_t word[] = u"\u0645\u0645";
  ASSERT_EQ(ScriptItemize(word, 2, 8, nullptr, nullptr, items, &n), S_OK);
  ASSERT_EQ(ScriptShape(p.dc, &cache, word, 2, 16, &items[0].a, glyphs, clusters, attr, &count), S_OK);
  int advances[16], justified[16];
  ASSERT_EQ(ScriptPlace(p.dc, &cache, glyphs, count, attr, &items[0].a, advances, nullptr, nullptr), S_OK);
  ASSERT_EQ(ScriptJustify(attr, advances, count, 100000000, 1, justified), S_OK);
  EXPECT_EQ(ScriptTextOut(p.dc, &cache, 10, 50, 0, nullptr, &items[0].a, nullptr, 0, glyphs, count, advances,
                          justified, nullptr),
            S_OK);
  ScriptFreeCache(&cache);
  // Placement with too little room for the glyphs keeps to the room.
  std::vector<WCHAR> ids(2, 0xEEEE);
  std::vector<int> dx(2, -1);
  GCP_RESULTSW r;
  r.lpGlyphs = ids.data();
  r.lpDx = dx.data();
  r.nGlyphs = 1;
  EXPECT_NE(GetCharacterPlacementW(p.dc, kArabic, 5, 100000, &r, 0x11043A), 0u);
  EXPECT_EQ(r.nGlyphs, 1u);
  EXPECT_EQ(ids[1], 0xEEEE);
  EXPECT_EQ(dx[1], -1);
  EXPECT_EQ(GetCharacterPlacementW(p.dc, kArabic, 0, 0, &r, 0), 0u);
}

}  // namespace text_layout_test
