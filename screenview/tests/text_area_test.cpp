// Text areas on the window device: justification, zero-width spaces, the
// right-to-left start, condensed fonts, culling and clips, read back from the
// pixels; and a fixture page against the PDF device's page rendered by pdftoppm.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fixture_loader.h"
#include "fixture_pdf_png.h"
#include "fptest/psnr.h"
#include "fptest/run_command.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_text.h"
#include "layengine/formatter.h"
#include "win32/system_info.h"
#include "glyphsvc/font_info.h"
#include "layengine/area.h"
#include "layengine/ql_font.h"
#include "layengine/ql_text.h"
#include "screenview/rasterizer.h"
#include "screenview/render_win.h"
#include "text_area_layout.h"
#include "text_records.h"
#include "screenview/gdiplus.h"
#include "white_page.h"

namespace text_area_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;
using text_records::Device;
using text_records::TextRecord;
using Image = fptest::RgbImage;
using fptest::Psnr;
using fptest::ReadPnm;

struct Page : screenview_test::WhitePage {
  Page(int w, int h) : WhitePage(w, h, nullptr, false, screenview_test::deviceWithoutFormatter) {}
  // The columns and rows holding ink (not white); -1 when there is none.
  struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1, count = 0;
  };
  Ink ink() {
    cairo_surface_flush(surface);
    Ink k;
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    for (int y = 0; y < h; ++y) {
      const uint32_t* row =
          reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
      for (int x = 0; x < w; ++x) {
        if ((row[x] & 0xFFFFFF) == 0xFFFFFF) continue;
        if (k.count++ == 0) k.left = k.right = x, k.top = k.bottom = y;
        k.left = std::min(k.left, x), k.right = std::max(k.right, x);
        k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
      }
    }
    return k;
  }
};

QXLength px(double v) { return QXLength(static_cast<float>(v * 72.0 / 96.0)); }

QelFont::QLFontManager& fonts() {
  static QelFont::QLFontManager manager;
  return manager;
}

QXCommonNS::QXPtr<QLFont> font(const char16_t* family) {
  return fonts().selectFont(family, 0, QXCommonNS::QXScript(USCRIPT_LATIN), QXCommonNS::QXLang("en"), 400,
                            QXName("normal"));
}

// A text area at baseline (x, y) in pixels, `room` pixels wide (its natural width when 0).
std::unique_ptr<Area> area(QLFont* f, const UnicodeString& text, double x, double y, double room, double size = 20,
                           const char16_t* mode = nullptr) {
  auto a = std::make_unique<Area>(QXName("text"));
  const QXLength natural = f->getTextWidth1(px(size), text, 0, text.length());
  const QXLength ipd = room > 0 ? px(room) : natural;
  const bool rl = mode && UnicodeString(mode) == u"rl-tb";
  const QXLength left = rl ? QXLength(px(x).getPoints() - ipd.getPoints()) : px(x);
  const QelEngine::LRect box(left, px(y - size), QXLength(left.getPoints() + ipd.getPoints()), px(y + size / 4));
  a->setRects(box, box, box);
  a->setAlignmentPoint(QelEngine::LPoint(px(x), px(y)));
  a->setIPDim(ipd);
  a->setTextWidth(natural);
  a->setTrait(QXName("font-size"), QXValue(px(size)));
  if (mode) a->setTrait(QXName("writing-mode"), QXValue(QXName(UnicodeString(mode))));
  a->setFont(f);
  a->setText(text);
  return a;
}

Page::Ink drawn(int w, int h, const Area& a, const std::function<void(Page&)>& before = {}) {
  Page p(w, h);
  if (before) before(p);
  p.dev->drawTextArea(&a);
  return p.ink();
}

TEST(TextAreas, ExtraRoomGoesToTheGapsBetweenCharacters) {
  Page p(100, 100);
  auto snap = [&](double v) { return p.dev->adjustLengthByPixel(v); };
  // Four characters well over 4.5 pixels wide, 3 units short: 1 unit after each of the first three.
  struct Case {
    double g;
    bool skipFirst;
    std::vector<int> expected;
  };
  for (const Case& t : {Case{1, false, {301, 301, 301, 300}}, Case{1, true, {300, 301, 301, 300}},
                        Case{-1, false, {299, 299, 299, 300}}, Case{2.5, false, {302, 303, 302, 300}}}) {
    SCOPED_TRACE(t.g);
    EXPECT_EQ(spreadAdvances(std::vector<int>{300, 300, 300, 300}, t.g, t.skipFirst, snap), t.expected);
  }
  EXPECT_EQ(spreadAdvances(std::vector<int>{300}, 5.0, false, snap), std::vector<int>{300});
}

TEST(TextAreas, SmoothedThroughTheLibraryWhereItIsStarted) {
  auto f = font(u"DejaVu Sans");
  auto a = area(f.get(), u"Hamburgefonstiv", 10.3, 40.6, 0);
  const Page::Ink plain = drawn(300, 60, *a);
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  bool smoothed = false;
  const Page::Ink ink = drawn(300, 60, *a, [&](Page& p) { smoothed = p.dev->getGdiPlusGraphics() != nullptr; });
  EXPECT_TRUE(smoothed);
  // The same letters at the same place and size, each centred on its advance.
  EXPECT_NEAR(ink.left, plain.left, 1);
  EXPECT_NEAR(ink.right, plain.right, 1);
  EXPECT_NEAR(ink.top, plain.top, 1);
  EXPECT_NEAR(ink.bottom, plain.bottom, 1);
  EXPECT_NEAR(ink.count, plain.count, plain.count / 5);
  QLGpGraphics::terminateGdiplus();
}

TEST(TextAreas, JustifiedStartedAndScaledLines) {
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  const Page::Ink natural = drawn(400, 60, *area(f.get(), u"ABCD", 20, 40, 0));
  ASSERT_GT(natural.count, 200);
  EXPECT_GE(natural.left, 20);
  EXPECT_LE(natural.top, 40 - 10);
  EXPECT_LE(natural.bottom, 41);
  {
    // 90 pixels of room spread over three gaps: the last letter 90 further, the first in place.
    const QXLength w = f->getTextWidth1(px(20), UnicodeString(u"ABCD"), 0, 4);
    const Page::Ink justified = drawn(400, 60, *area(f.get(), u"ABCD", 20, 40, w.getPoints() * 96 / 72 + 90));
    EXPECT_EQ(justified.left, natural.left);
    EXPECT_NEAR(justified.right, natural.right + 90, 2);
    EXPECT_NEAR(justified.count, natural.count, natural.count / 10);
  }
  {
    // A leading zero-width space takes its share of the room before the first letter, and
    // draws nothing itself.
    const QXLength w = f->getTextWidth1(px(20), UnicodeString(u"AB"), 0, 2);
    const double room = w.getPoints() * 96 / 72;
    const Page::Ink plain = drawn(400, 60, *area(f.get(), u"AB", 20, 40, room + 30));
    const Page::Ink lead = drawn(400, 60, *area(f.get(), u"\u200BAB", 20, 40, room + 60));
    EXPECT_NEAR(lead.left, plain.left + 30, 1);
    EXPECT_NEAR(lead.right, plain.right + 30, 1);
  }
  {
    // Right to left: the line ends at the alignment point and runs back by the area's width.
    const Page::Ink rl = drawn(400, 60, *area(f.get(), u"ABCD", 300, 40, 0, 20, u"rl-tb"));
    EXPECT_NEAR(rl.right - rl.left, natural.right - natural.left, 1);
    EXPECT_LE(rl.right, 301);
    EXPECT_NEAR(rl.left, 300 - (natural.right + 1 - natural.left) - (natural.left - 20), 2);
  }
  {
    // A font condensed to 0.8 draws the same line 0.8 as wide, from the same start.
    const float stretch = f->getStretch();
    f->setStretch(0.8f);
    const QXLength w = f->getTextWidth1(px(20), UnicodeString(u"ABCD"), 0, 4);
    auto a = area(f.get(), u"ABCD", 20, 40, w.getPoints() * 96 / 72 * 0.8);
    const Page::Ink condensed = drawn(400, 60, *a);
    f->setStretch(stretch);
    EXPECT_NEAR(condensed.right - 20, (natural.right - 20) * 0.8, 3);
    EXPECT_NEAR(condensed.left - 20, (natural.left - 20) * 0.8, 1);
    EXPECT_EQ(condensed.bottom, natural.bottom);
  }
}

TEST(TextAreas, NothingDrawnWhereNothingShows) {
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  {
    auto a = area(f.get(), u"Hidden", 20, 40, 0);
    a->setTrait(QXName("color"), QXValue(QXColor()));
    EXPECT_EQ(drawn(300, 60, *a).count, 0);
  }
  {
    auto a = area(f.get(), u"Tiny", 20, 40, 0);
    a->setTrait(QXName("font-size"), QXValue(QXLength(0.001f)));
    EXPECT_EQ(drawn(300, 60, *a).count, 0);
  }
  // Outside the window, and drawn half under a clip: only the part inside shows.
  EXPECT_EQ(drawn(300, 60, *area(f.get(), u"Far away", 20, 400, 0)).count, 0);
  const Page::Ink whole = drawn(300, 60, *area(f.get(), u"WWWWWW", 20, 40, 0));
  const Page::Ink clipped = drawn(300, 60, *area(f.get(), u"WWWWWW", 20, 40, 0), [](Page& p) {
    const RECT r = p.dev->getLP(QXRectT(px(0), px(0), px(80), px(60)));
    IntersectClipRect(p.dc, r.left, r.top, r.right, r.bottom);
  });
  ASSERT_GT(whole.right, 100);
  EXPECT_LE(clipped.right, 80);
  EXPECT_EQ(clipped.left, whole.left);
  EXPECT_GT(clipped.count, whole.count / 5);
}

TEST(TextAreas, ShadowEmbossEngraveAndOutline) {
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  // Pixels per colour class: exactly black, the decoration's grey, anything else not white.
  struct Pixels {
    Page::Ink ink;
    std::vector<uint32_t> rgb;
  };
  auto draw = [&](const char16_t* decoration) {
    auto a = area(f.get(), u"HIH", 20, 40, 0, 30);
    if (decoration) a->setTrait(QXName("text-decoration"), QXValue(QXName(UnicodeString(decoration))));
    Page p(200, 60);
    p.dev->drawTextArea(a.get());
    Pixels out{p.ink(), {}};
    for (int y = 0; y < 60; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(p.surface) +
                                                              y * cairo_image_surface_get_stride(p.surface));
      for (int x = 0; x < 200; ++x) out.rgb.push_back(row[x] & 0xFFFFFF);
    }
    return out;
  };
  auto count = [](const Pixels& p, uint32_t colour) {
    return std::count(p.rgb.begin(), p.rgb.end(), colour);
  };
  const Pixels plain = draw(nullptr);
  ASSERT_GT(count(plain, 0), 100);
  // At 30 pixels, s / 32 is under two pixels: the copies lie two pixels off.
  const Pixels shadow = draw(u"shadow");
  EXPECT_EQ(shadow.ink.left, plain.ink.left);
  EXPECT_EQ(shadow.ink.top, plain.ink.top);
  EXPECT_EQ(shadow.ink.right, plain.ink.right + 2);
  EXPECT_EQ(shadow.ink.bottom, plain.ink.bottom + 2);
  EXPECT_GT(count(shadow, 0xC0C0C0), 50);
  // The text itself is unchanged on top: every black pixel of the plain line is black.
  for (size_t i = 0; i < plain.rgb.size(); ++i)
    if (plain.rgb[i] == 0) { ASSERT_EQ(shadow.rgb[i], 0u) << i; }
  const Pixels emboss = draw(u"emboss"), engrave = draw(u"engrave");
  EXPECT_GT(count(emboss, 0x808080), 30);
  EXPECT_EQ(emboss.ink.right, plain.ink.right + 2);
  EXPECT_EQ(emboss.ink.left, plain.ink.left);
  EXPECT_GT(count(engrave, 0x808080), 30);
  EXPECT_EQ(engrave.ink.left, plain.ink.left - 2);
  EXPECT_EQ(engrave.ink.top, plain.ink.top - 2);
  // Outlined: the same box, but only the edges.
  const Pixels outlined = draw(u"outline");
  EXPECT_NEAR(outlined.ink.left, plain.ink.left, 1);
  EXPECT_NEAR(outlined.ink.right, plain.ink.right, 1);
  EXPECT_LT(outlined.ink.count, plain.ink.count * 3 / 4);
  EXPECT_GT(outlined.ink.count, plain.ink.count / 4);
}

TEST(TextAreas, GlyphStringsKeepTheirAdvancesAndOffsets) {
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  const uint16_t h = f->getFontInfo()->getGlyphID('H', false);
  const int upem = f->getUnitsPerEm();
  // Two H glyphs a whole em apart, an entry without glyph between them; the second
  // optionally lowered by a quarter em and moved right by a quarter em.
  auto draw = [&](int16_t dx, int16_t dy, int skipped) {
    auto a = area(f.get(), u"HH", 20, 40, 0, 40);
    QelFont::QLStringWithGlyphInfo& g = a->glyphString();
    g.text = UnicodeString(u"HH");
    g.glyphs.push_back({1, int16_t(upem), 0, int16_t(upem), 0, h});
    for (int i = 0; i < skipped; ++i) g.glyphs.push_back({0, 500, 0, 500, 0, 0xFFFF});
    g.glyphs.push_back({1, int16_t(upem), dx, int16_t(upem), dy, h});
    Page p(200, 80);
    p.dev->drawTextArea(a.get());
    // The second glyph's ink: right of the first em.
    cairo_surface_flush(p.surface);
    Page::Ink k;
    for (int y = 0; y < 80; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(p.surface) +
                                                              y * cairo_image_surface_get_stride(p.surface));
      for (int x = 60; x < 200; ++x) {
        if ((row[x] & 0xFFFFFF) == 0xFFFFFF) continue;
        if (k.count++ == 0) k.left = k.right = x, k.top = k.bottom = y;
        k.left = std::min(k.left, x), k.right = std::max(k.right, x);
        k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
      }
    }
    return k;
  };
  const Page::Ink level = draw(0, 0, 0);
  ASSERT_GT(level.count, 50);
  // 40 pixels an em: the second H starts 40 pixels after the first (its bearing included).
  const Page::Ink first = drawn(200, 80, *area(f.get(), u"H", 20, 40, 0, 40));
  EXPECT_NEAR(level.left, first.left + 40, 1);
  const Page::Ink skipped = draw(0, 0, 2);
  EXPECT_EQ(skipped.left, level.left);
  const Page::Ink moved = draw(int16_t(upem / 4), int16_t(upem / 4), 0);
  EXPECT_NEAR(moved.left, level.left + 10, 1);
  EXPECT_NEAR(moved.top, level.top + 10, 1);
  EXPECT_NEAR(moved.bottom, level.bottom + 10, 1);
}

std::vector<TextRecord> recordedText(Formatter* formatter, const Area& a, bool windows9x) {
  return text_records::recordedText(formatter, [&](text_records::Device& d) {
    if (windows9x) d.useWindows9x();
    d.drawTextArea(&a);
  });
}

int sumOf(const std::vector<int>& v) {
  int s = 0;
  for (int a : v) s += a;
  return s;
}

TEST(TextAreas, DeviceLayoutJustifiesBySpaces) {
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  QXCommonNS::QXPtr<QelEngine::Formatter> formatter(new QelEngine::Formatter());
  formatter->getSettings()->setWindowsFontAPI(QXCommonNS::QXScript(USCRIPT_LATIN), true);
  const UnicodeString text(u"ab cd ef");
  const std::vector<TextRecord> natural = recordedText(formatter.get(), *area(f.get(), text, 20, 40, 0), false);
  ASSERT_EQ(natural.size(), 1u);
  ASSERT_EQ(natural[0].text, u"ab cd ef");
  // 30 pixels more room: on NT the two spaces share it in the one text output.
  auto wide = area(f.get(), text, 20, 40, f->getTextWidth1(px(20), text, 0, text.length()).getPoints() * 96 / 72 + 30);
  const int extra = static_cast<int>(std::lround(wide->getIPDim().getPoints() / 72 * 2540)) - sumOf(natural[0].dx);
  ASSERT_GT(extra, 700);
  const std::vector<TextRecord> nt = recordedText(formatter.get(), *wide, false);
  ASSERT_EQ(nt.size(), 1u);
  ASSERT_EQ(nt[0].dx.size(), natural[0].dx.size());
  EXPECT_EQ(nt[0].x, natural[0].x);
  for (size_t i = 0; i < nt[0].dx.size(); ++i) {
    SCOPED_TRACE(i);
    const int grown = nt[0].dx[i] - natural[0].dx[i];
    if (text.charAt(int32_t(i)) == u' ') EXPECT_NEAR(grown, extra / 2.0, 1.0);
    else EXPECT_EQ(grown, 0);
  }
  EXPECT_NEAR(sumOf(nt[0].dx) - sumOf(natural[0].dx), extra, 1);
  // Windows 9x: three words, each placed after the last one's extent and its share.
  const std::vector<TextRecord> words = recordedText(formatter.get(), *wide, true);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, u"ab ");
  EXPECT_EQ(words[1].text, u"cd ");
  EXPECT_EQ(words[2].text, u"ef");
  EXPECT_NEAR(words[1].x - words[0].x, sumOf(words[0].dx) + extra / 2.0, 1.5);
  EXPECT_NEAR(words[2].x - words[0].x, sumOf(words[0].dx) + sumOf(words[1].dx) + extra, 1.5);
  // The settings' own switch keeps the formatter's layout: per-character advances.
  formatter->getSettings()->setOwnTextLayoutDisabled(true);
  const std::vector<TextRecord> own = recordedText(formatter.get(), *wide, false);
  ASSERT_EQ(own.size(), 3u);  // word by word
  EXPECT_GT(own[0].dx[1], natural[0].dx[1]);
}

TEST(TextAreas, DeviceLayoutRightToLeftAlignment) {
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  QXCommonNS::QXPtr<QelEngine::Formatter> formatter(new QelEngine::Formatter());
  formatter->getSettings()->setWindowsFontAPI(QXCommonNS::QXScript(USCRIPT_LATIN), true);
  auto a = area(f.get(), u"abc", 200, 40, 80, 20, u"rl-tb");
  const int x = static_cast<int>(std::lround(px(200).getPoints() / 72 * 2540));
  const int w = static_cast<int>(std::lround(px(80).getPoints() / 72 * 2540));
  // NT reads from the alignment point leftward; 9x draws from the far end.
  const std::vector<TextRecord> nt = recordedText(formatter.get(), *a, false);
  ASSERT_EQ(nt.size(), 1u);
  EXPECT_EQ(nt[0].align, TA_RTLREADING | TA_BASELINE | TA_RIGHT);
  EXPECT_NEAR(nt[0].x, x, 1);
  const std::vector<TextRecord> old = recordedText(formatter.get(), *a, true);
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].align, TA_RTLREADING | TA_BASELINE);
  EXPECT_NEAR(old[0].x, x - w, 1);
}

TEST(TextAreas, PairKerningFromTheFontService) {
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  // fontTools reads DejaVu Sans' kern table: T o -348, A V -131 units of 2048.
  const std::vector<QXLength> k = f->getPairKerningValues(QXLength(2048.0f), UnicodeString(u"ToAV"));
  ASSERT_EQ(k.size(), 5u);
  EXPECT_NEAR(k[1].getPoints(), -348, 0.01);
  EXPECT_NEAR(k[2].getPoints(), 0, 0.01);
  EXPECT_NEAR(k[3].getPoints(), -131, 0.01);
  EXPECT_NEAR(k[0].getPoints() + k[4].getPoints(), 0, 0.01);
  // An area asking for kerning places "o" by the T-o pair; without, the same room is spread
  // evenly over both gaps.
  const UnicodeString text(u"ToA");
  const double kern = -348.0 / 2048 * 80;
  auto a = area(f.get(), text, 20, 100, f->getTextWidth1(px(80), text, 0, 3).getPoints() * 96 / 72 + kern, 80);
  QXCommonNS::QXPtr<QelEngine::Formatter> formatter(new QelEngine::Formatter());
  const std::vector<TextRecord> even = recordedText(formatter.get(), *a, false);
  a->setPairKerning(true);
  const std::vector<TextRecord> kerned = recordedText(formatter.get(), *a, false);
  formatter->getSettings()->setOwnTextLayoutDisabled(true);
  const std::vector<TextRecord> off = recordedText(formatter.get(), *a, false);
  ASSERT_EQ(even.size(), 1u);
  ASSERT_EQ(kerned.size(), 1u);
  ASSERT_EQ(off.size(), 1u);
  const double unitsPerPixel = 2540.0 / 96;
  EXPECT_NEAR(kerned[0].dx[0] - even[0].dx[0], kern / 2 * unitsPerPixel, 2);
  EXPECT_NEAR(sumOf(kerned[0].dx), sumOf(even[0].dx), 1);
  EXPECT_EQ(off[0].dx, even[0].dx);
}

TEST(TextAreas, SelectionAndColouredRangesCoverTheirCharacters) {
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  const UnicodeString text(u"ABCDEFG");
  auto edge = [&](int32_t n) { return 20 + f->getTextWidth1(px(20), text, 0, n).getPoints() * 96 / 72; };
  // A row inside the content box above the capitals.
  auto row = [](Page& p, int y) {
    cairo_surface_flush(p.surface);
    const uint32_t* r =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(p.surface) + y * cairo_image_surface_get_stride(p.surface));
    std::vector<uint32_t> out(r, r + cairo_image_surface_get_width(p.surface));
    for (uint32_t& v : out) v &= 0xFFFFFF;
    return out;
  };
  auto span = [](const std::vector<uint32_t>& r, uint32_t colour) {
    int first = -1, last = -1;
    for (int x = 0; x < int(r.size()); ++x)
      if (r[x] == colour) last = x, first = first < 0 ? x : first;
    return std::make_pair(first, last);
  };
  {
    // Length -2 from 5: the fourth and fifth characters (3 and 4).
    auto a = area(f.get(), text, 20, 40, 0);
    a->setSelection(5, -2);
    Page p(300, 60);
    p.dev->drawTextArea(a.get());
    const auto [first, last] = span(row(p, 22), 0x000000);
    EXPECT_NEAR(first, edge(3), 1);
    EXPECT_NEAR(last + 1, edge(5), 1);
  }
  {
    // "CD" on blue in white.
    auto a = area(f.get(), text, 20, 40, 0);
    a->addColoredRange({2, 2, QXColor(0xFFFFFFu), QXColor(0x0000FFu)});
    Page p(300, 60);
    p.dev->drawTextArea(a.get());
    const auto [first, last] = span(row(p, 22), 0x0000FF);
    EXPECT_NEAR(first, edge(2), 1);
    EXPECT_NEAR(last + 1, edge(4), 1);
    // The baseline row: black letters outside the range, none inside it.
    const std::vector<uint32_t> base = row(p, 38);
    int blackInside = 0, blackOutside = 0;
    for (int x = 0; x < 300; ++x) (x >= edge(2) && x < edge(4) ? blackInside : blackOutside) += base[x] == 0;
    EXPECT_EQ(blackInside, 0);
    EXPECT_GT(blackOutside, 5);
  }
}


TEST(TextAreas, ArabicStretchedByKashidas) {
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  const uint16_t kashida = f->getFontInfo()->getGlyphID(0x0640, false);
  ASSERT_NE(kashida, 0);
  QXCommonNS::QXPtr<QelEngine::Formatter> formatter(new QelEngine::Formatter());
  formatter->getSettings()->setWindowsFontAPI(QXCommonNS::QXScript(USCRIPT_ARABIC), true);
  const UnicodeString word(u"\u0645\u0631\u062D\u0628\u0627");
  const double natural = f->getTextWidth1(px(30), word, 0, word.length()).getPoints() * 96 / 72;
  auto count = [&](const TextRecord& r) { return std::count(r.text.begin(), r.text.end(), char16_t(kashida)); };
  // Without glyph ids: the device shapes the word and places it with kashidas at its joins.
  auto plain = area(f.get(), word, 300, 40, natural + 40, 30, u"rl-tb");
  const int width = static_cast<int>(std::lround(plain->getIPDim().getPoints() / 72 * 2540));
  const std::vector<TextRecord> placed = recordedText(formatter.get(), *plain, false);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_TRUE(placed[0].options & ETO_GLYPH_INDEX);
  EXPECT_GE(count(placed[0]), 2);
  EXPECT_EQ(sumOf(placed[0].dx), width);
  // With the formatter's glyph string: shaped item by item, the kashidas filling the justified joins.
  auto shaped = area(f.get(), word, 300, 40, natural + 40, 30, u"rl-tb");
  QelText::QLText shaper;
  shaper.setText(word, QelText::QLText::RIGHT_TO_LEFT);
  shaper.setFont(f.get());
  shaper.setSize(px(30));
  shaper.setScript(QXCommonNS::QXScript(USCRIPT_ARABIC));
  ASSERT_TRUE(shaper.glyphSubstitution(shaped->glyphString()));
  shaped->glyphString().text = word;
  const std::vector<TextRecord> items = recordedText(formatter.get(), *shaped, false);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_GE(count(items[0]), 2);
  EXPECT_NEAR(sumOf(items[0].dx), width, 2);
  EXPECT_EQ(items[0].align, TA_RTLREADING | TA_BASELINE | TA_RIGHT);
  // On the window: both end where the word at its natural width ends, 40 pixels wider.
  auto ink = [&](const Area* a) {
    Page p(400, 60);
    Device dev(formatter.get(), p.dc, 1, QXColor::getTransparent());
    dev.setBoundingBox(RECT{0, 0, 400, 60});
    dev.startPage(static_cast<const Area*>(nullptr));
    dev.drawTextArea(a);
    dev.endPage(static_cast<const Area*>(nullptr));
    return p.ink();
  };
  const Page::Ink unstretched = ink(area(f.get(), word, 300, 40, 0, 30, u"rl-tb").get());
  EXPECT_NEAR(unstretched.right, 300, 4);
  double shapedWidth = 0;  // the joined forms are narrower than the letters alone
  for (const QelFont::QLGlyphInfo& g : shaped->glyphString().glyphs) shapedWidth += g.advance * 30.0 / f->getUnitsPerEm();
  for (Area* a : {plain.get(), shaped.get()}) {
    const Page::Ink k = ink(a);
    EXPECT_NEAR(k.right, unstretched.right, 1);
    EXPECT_NEAR(k.right - k.left, unstretched.right - unstretched.left + natural + 40 - shapedWidth, 2);
  }
}

// A 3 x 3 box blur: edge pixels of two anti-aliasing rasterisers count less.
Image blurred(const Image& a) {
  Image b = a;
  for (int y = 1; y + 1 < a.h; ++y)
    for (int x = 1; x + 1 < a.w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += a.rgb[(size_t(y + dy) * a.w + (x + dx)) * 3 + ch];
        b.rgb[(size_t(y) * a.w + x) * 3 + ch] = static_cast<unsigned char>((sum + 4) / 9);
      }
  return b;
}

// The formatter's measure of every text area: its natural width; areas "n..." get that
// width as room. Areas "s..." are shaped by the text library, as the formatter does,
// and their room is the shaped width.
void measure(Area* a) {
  for (Area* c = a->getFirstChildArea(); c; c = c->getNextSiblingArea()) {
    if (c->isTextArea() && c->getFont(true)) {
      QLFont* f = c->getFont(true);
      const QXLength size(c->getFontSize().getPoints() * f->getScaleFactor());
      QXLength w = f->getTextWidth1(size, c->getText(), 0, c->getText().length());
      const UnicodeString id = c->getTrait(QXName("id")).getStringValue();
      if (id.startsWith(u"s")) {
        QelText::QLText shaper;
        shaper.setText(c->getText(), c->getWritingMode().toString() == u"rl-tb" ? QelText::QLText::RIGHT_TO_LEFT : 0);
        shaper.setFont(f);
        shaper.setSize(size);
        shaper.setScript(QXCommonNS::QXScript::getScript(c->getText().char32At(0)));
        QelFont::QLStringWithGlyphInfo& glyphs = c->glyphString();
        ASSERT_TRUE(shaper.glyphSubstitution(glyphs) && shaper.makeGlyphIDInfo(glyphs, f));
        float units = 0;
        for (const QelFont::QLGlyphInfo& g : glyphs.glyphs)
          if (g.glyphId != 0xFFFF) units += g.advance;
        w = QXLength(units * f->getScalingUnit() * size.getPoints() / static_cast<float>(f->getUnitsPerEm()));
      }
      if (id.startsWith(u"n") || id.startsWith(u"s")) c->setIPDim(w);
      c->setTextWidth(w);
    }
    measure(c);
  }
}

// A fixture page on the window device at 96 dpi against the PDF device's page through
// pdftoppm; the figures in dB.
TEST(TextAreas, VerticalFontsStandUpright) {
  // "一" is a level bar: upright in a column of the "@" font, on its side in the plain font's
  // column (the line turned by a quarter).
  for (const char16_t* family : {u"@IPAexGothic", u"IPAexGothic"}) {
    SCOPED_TRACE(UnicodeString(family).length());
    QXCommonNS::QXPtr<QLFont> f = font(family);
    ASSERT_TRUE(f && f->getFontInfo());
    EXPECT_EQ((f->getFlags() & QLFont::FLAG_VERTICAL) != 0, family[0] == u'@');
    auto a = std::make_unique<Area>(QXName("text"));
    const QelEngine::LRect box(px(80), px(10), px(120), px(190));
    a->setRects(box, box, box);
    a->setAlignmentPoint(QelEngine::LPoint(px(100), px(20)));
    a->setIPDim(px(80));
    a->setTextWidth(px(80));
    a->setTrait(QXName("font-size"), QXValue(px(40)));
    a->setTrait(QXName("writing-mode"), QXValue(QXName("tb-rl")));
    a->setFont(f.get());
    a->setText(UnicodeString(u"\u4E00\u4E00"));
    const Page::Ink k = drawn(200, 200, *a);
    ASSERT_GT(k.count, 50);
    if (family[0] == u'@') {
      // Two bars one above the other, each within its 40-pixel cell down from the start.
      EXPECT_GT(k.right - k.left, 25);
      EXPECT_GT(k.top, 20);
      EXPECT_LT(k.bottom, 20 + 80);
    } else {
      EXPECT_LT(k.right - k.left, 12);
      EXPECT_GT(k.bottom - k.top, 60);
    }
  }
}

// A vertical line of an "@" face through the anti-aliasing library: upright in its column where
// the GDI road puts it, and a justified line's characters where their justified advances take
// them. A plain face's vertical line stays with GDI.
TEST(TextAreas, VerticalLinesThroughTheLibrary) {
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  QXCommonNS::QXPtr<QLFont> f = font(u"@IPAexGothic");
  ASSERT_TRUE(f && f->getFontInfo());
  auto column = [&](QLFont* face, double room, bool gdiPlus) {
    auto a = std::make_unique<Area>(QXName("text"));
    const QXLength natural = face->getTextWidth1(px(30), UnicodeString(u"\u4E00\u4E00"), 0, 2);
    const QXLength ipd = room > 0 ? px(room) : natural;
    const QelEngine::LRect box(px(40), px(10), px(80), QXLength(px(10).getPoints() + ipd.getPoints()));
    a->setRects(box, box, box);
    a->setAlignmentPoint(QelEngine::LPoint(px(60), px(10)));
    a->setIPDim(ipd);
    a->setTextWidth(natural);
    a->setTrait(QXName("font-size"), QXValue(px(30)));
    a->setTrait(QXName("writing-mode"), QXValue(QXName("tb-rl")));
    a->setFont(face);
    a->setText(UnicodeString(u"\u4E00\u4E00"));
    Page p(120, 200);
    EXPECT_NE(p.dev->getGdiPlusGraphics(), nullptr);
    p.dev->setupGdiPlus(gdiPlus, gdiPlus, gdiPlus);
    p.dev->drawTextArea(a.get());
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 120; ++x) pixels.push_back(p.at(x, y));
    return std::make_pair(p.ink(), pixels);
  };
  const auto [smooth, smoothPixels] = column(f.get(), 0, true);
  const auto [gdi, gdiPixels] = column(f.get(), 0, false);
  ASSERT_GT(smooth.count, 50);
  EXPECT_NE(smoothPixels, gdiPixels);  // drawn by the library
  // Level bars across the column, within a pixel of the GDI road's, the two cells 30 px each.
  EXPECT_GT(smooth.right - smooth.left, 20);
  EXPECT_NEAR(smooth.left, gdi.left, 1);
  EXPECT_NEAR(smooth.right, gdi.right, 1);
  EXPECT_NEAR(smooth.top, gdi.top, 1);
  EXPECT_NEAR(smooth.bottom, gdi.bottom, 1);
  // 40 px more room: the second bar 40 px lower, the first in place.
  const Page::Ink wide = column(f.get(), 100, true).first;
  EXPECT_NEAR(wide.top, smooth.top, 1);
  EXPECT_NEAR(wide.bottom, smooth.bottom + 40, 1);
  // The plain face turns its line: bars on their side, as GDI draws them.
  QXCommonNS::QXPtr<QLFont> plain = font(u"IPAexGothic");
  const auto [side, sidePixels] = column(plain.get(), 0, true);
  EXPECT_LT(side.right - side.left, 12);
  EXPECT_EQ(sidePixels, column(plain.get(), 0, false).second);
  QLGpGraphics::terminateGdiplus();
}

struct PageFigures {
  double smooth = 0, blurred = 0, aliased = 0;
};

PageFigures fixtureAgainstPdf(const char* name, const std::function<void(Area*)>& prepare) {
  const std::string fixture = (fs::path(FORMPEN_SOURCE_DIR) / "screenview/tests/data" / name).string();
  const fs::path dir = fs::path(::testing::TempDir()) / ("text_area_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string stem = (dir / fs::path(name).stem()).string(), pdf = stem + ".pdf";
  screenview_test::renderFixturePdfAndPng(fixture, pdf, stem + ".png", prepare);
  const std::string q = ShellQuote(pdf);
  PageFigures out;
  if (!RunCommand("convert " + ShellQuote(stem + ".png") + " " + ShellQuote(stem + ".ppm")).ok() ||
      !RunCommand("pdftoppm -r 96 -singlefile -aaVector no " + q + " " + ShellQuote(stem + "_pa")).ok() ||
      !RunCommand("pdftoppm -r 96 -singlefile -aa no -aaVector no " + q + " " + ShellQuote(stem + "_pn")).ok())
    return out;
  const Image ours = ReadPnm(stem + ".ppm"), smooth = ReadPnm(stem + "_pa.ppm"), aliased = ReadPnm(stem + "_pn.ppm");
  out.smooth = Psnr(ours, smooth);
  out.aliased = Psnr(ours, aliased);
  out.blurred = Psnr(blurred(ours), blurred(smooth));
  std::printf("%s: ours/pdftoppm -aaVector no %5.1f (both blurred %5.1f)  ours/pdftoppm -aa no %5.1f dB\n", name,
              out.smooth, out.blurred, out.aliased);
  return out;
}

TEST(TextAreas, FixturePagesAgreeWithThePdfDevice) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("text_area_test_" + std::to_string(::getpid()));
  // On the GDI road the context puts glyph origins on whole pixels, pdftoppm down to a quarter
  // pixel along the line and a whole pixel across it (filled that way, this page measures
  // 37 dB); the anti-aliasing library places them as pdftoppm does. Upright columns also stand
  // 0.8 pixel further left than the PDF device's: the window's cell is centred with the face's
  // Windows descent (401 units of 2048 in IPAexGothic), the PDF's with its typographic one
  // (246). A word out of place or a line not justified costs far more than the blurred floor
  // allows.
  struct Case {
    const char* name;
    bool library;
    double smooth, blurred;
  };
  for (const Case& c : {Case{"text_areas.xml", false, 18, 26},  // Latin, Japanese, shaped Arabic lines
                        Case{"text_areas_vertical.xml", false, 18, 26},  // vertical Japanese columns
                        Case{"text_areas.xml", true, 23.5, 31},
                        Case{"text_areas_vertical.xml", true, 21.5, 30}}) {
    SCOPED_TRACE(std::string(c.name) + (c.library ? " through the library" : " by GDI"));
    QXCommonNS::QXPtr<GdiPlusDllLoader> loader(c.library ? new GdiPlusDllLoader : nullptr);
    const PageFigures f = fixtureAgainstPdf(c.name, [](Area* page) { measure(page); });
    RecordProperty(std::string(c.name) + (c.library ? "_library" : "") + "_psnr", std::to_string(f.smooth));
    EXPECT_GE(f.smooth, c.smooth);
    EXPECT_GE(f.blurred, c.blurred);
    if (c.library) QLGpGraphics::terminateGdiplus();
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace text_area_test
