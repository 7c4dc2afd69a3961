#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fptest/run_command.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_text.h"
#include "glyphsvc/font_info.h"
#include "glyphsvc/glyph_outline.h"
#include "layengine/ql_font.h"
#include "screenview/gdiplus.h"
#include "screenview/render_win.h"
#include "text_records.h"
#include "white_page.h"

namespace text_run_test {

using namespace QelGdiCtl;

struct Page : screenview_test::WhitePage {
  Page(int w, int h) : WhitePage(w, h, nullptr, false, screenview_test::deviceWithoutFormatter) {}
};

QXLength px(double v) { return QXLength(static_cast<float>(v * 72.0 / 96.0)); }

QXCommonNS::QXPtr<QLFont> font(const char16_t* family) {
  static QelFont::QLFontManager fonts;
  return fonts.selectFont(family, 0, QXCommonNS::QXScript(USCRIPT_LATIN), QXCommonNS::QXLang("en"), 400,
                          QXName("normal"));
}

TEST(TextRuns, OutlinesEqualAnOutsideReader) {
  struct Case {
    const char16_t* family;
    UChar32 c;
  };
  for (const Case& t : {Case{u"DejaVu Sans", 'a'}, Case{u"DejaVu Sans", '&'}, Case{u"IPAexGothic", 0x65E5},
                        Case{u"IPAexGothic", 0x3042}}) {
    SCOPED_TRACE(static_cast<int>(t.c));
    QXCommonNS::QXPtr<QLFont> f = font(t.family);
    ASSERT_TRUE(f && f->getFontInfo());
    QXFontService_NS::FS_FontInfo* face = f->getFontInfo();
    QXFontService_NS::FS_GlyphDrawInfo info;
    ASSERT_TRUE(face->getGlyphDrawInfo(face->getGlyphID(t.c, false), info, false));
    std::string file;
    face->getFontFileName().toString().toUTF8String(file);
    if (file.rfind("file://", 0) == 0) file = file.substr(7);
    const fptest::CommandOutput r = fptest::RunCommand(
        "/usr/bin/python3 '" + std::string(FORMPEN_SOURCE_DIR) + "/tools/fixtures/screenview_text/glyph_outline.py' '" +
        file + "' " + std::to_string(t.c));
    ASSERT_TRUE(r.ok()) << r.text;
    std::istringstream in(r.text);
    double upem = 0;
    in >> upem;
    // 12 mm glyphs at (10 mm, 20 mm): font units times k, y flipped.
    Page p(100, 100);
    const float k = 1200.0f / static_cast<float>(upem);
    p.dev->drawGlyph(info, QXTransMatrix(k, 0, 0, -k, 1000, 2000));
    const auto& pts = p.dev->getPathRecorder().points();
    const auto& kinds = p.dev->getPathRecorder().kinds();
    size_t i = 0, checked = 0;
    double sx = 0, sy = 0, cx = 0, cy = 0, worst = 0, mx = 0, my = 0;
    auto near = [&](double x, double y) {
      EXPECT_LT(i, pts.size());
      if (i >= pts.size()) return;
      // The font service hands out outlines hinted at 64 pixels an em: within 8 font units.
      EXPECT_NEAR(pts[i].x, 1000 + k * x, 8 * k) << i;
      EXPECT_NEAR(pts[i].y, 2000 - k * y, 8 * k) << i;
      worst = std::max({worst, std::fabs(pts[i].x - (1000 + k * x)) / k, std::fabs(pts[i].y - (2000 - k * y)) / k});
      ++i;
      ++checked;
    };
    std::string op;
    while (in >> op) {
      if (op == "M" || op == "L") {
        in >> sx >> sy;
        if (op == "M") mx = sx, my = sy;
        ASSERT_LT(i, kinds.size());
        EXPECT_EQ(kinds[i] & 0x7F, op == "M" ? 0 : 1);
        near(sx, sy);
      } else if (op == "Q") {
        double x, y;
        in >> cx >> cy >> x >> y;
        near(sx + 2.0 / 3 * (cx - sx), sy + 2.0 / 3 * (cy - sy));
        near(x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y));
        near(x, y);
        sx = x, sy = y;
      } else if (op == "C") {
        double a, b, c, d, x, y;
        in >> a >> b >> c >> d >> x >> y;
        near(a, b);
        near(c, d);
        near(x, y);
        sx = x, sy = y;
      } else if (op == "Z") {
        // The closing line back to the start is explicit here, implied there.
        if (i < pts.size() && (kinds[i] & 0x7F) == 1 && std::fabs(pts[i].x - (1000 + k * mx)) < 8 * k &&
            std::fabs(pts[i].y - (2000 - k * my)) < 8 * k)
          ++i;
        EXPECT_NE(kinds[i - 1] & 0x80, 0);
      }
    }
    EXPECT_EQ(i, pts.size());
    EXPECT_GT(checked, 10u);
    RecordProperty("worst_font_units_" + std::to_string(t.c), std::to_string(worst));
  }
}

TEST(TextRuns, DeviceTextOutlinesAndClips) {
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  const UnicodeString text(u"ABC");
  {
    // Under 0.005 mm nothing is drawn.
    Page p(200, 80);
    p.dev->setFillColor(QXColor(0, 0, 0));
    p.dev->showText(f.get(), QXLength(0.01f), px(10), px(50), text, QXWritingMode(), 1);
    int in = 0, out = 0;
    p.count(0, 0, 200, 80, in, out);
    EXPECT_EQ(in, 0);
  }
  int deviceInk = 0, outlineInk = 0;
  for (float opacity : {1.0f, 0.5f}) {
    // Opaque: device text; at half opacity: the outlines filled as a path, lighter.
    Page p(200, 80);
    p.dev->setFillColor(QXColor(0, 0, 0));
    p.dev->setOpacity(opacity, 1);
    p.dev->showText(f.get(), px(30), px(10), px(50), text, QXWritingMode(), 1);
    int in = 0, out = 0;
    // Cap height of 30 px DejaVu Sans is about 22 px: the ink lies between 28 and 51.
    p.count(9, 26, 10 + 70, 52, in, out);
    EXPECT_GT(in, 300);
    EXPECT_EQ(out, 0);
    (opacity == 1 ? deviceInk : outlineInk) = in;
  }
  EXPECT_NEAR(outlineInk, deviceInk, deviceInk / 5);
  {
    // Flags 4 only clip: nothing painted, and a later fill shows only inside the letters.
    Page p(200, 80);
    p.dev->setFillColor(QXColor(0, 0, 0));
    p.dev->showText(f.get(), px(30), px(10), px(50), text, QXWritingMode(), 4);
    int in = 0, out = 0;
    p.count(0, 0, 200, 80, in, out);
    EXPECT_EQ(in, 0);
    p.dev->drawFillRect(QXRectT(px(0), px(0), px(200), px(80)), QXColor(255, 0, 0));
    p.count(9, 26, 80, 52, in, out);
    EXPECT_GT(in, 200);
    EXPECT_EQ(out, 0);
  }
  {
    // A control character is a space of a quarter of the size.
    Page p(300, 80);
    p.dev->setFillColor(QXColor(0, 0, 0));
    p.dev->showText(f.get(), px(40), px(10), px(60), UnicodeString(u"A\tA"), QXWritingMode(), 1);
    Page q(300, 80);
    q.dev->setFillColor(QXColor(0, 0, 0));
    q.dev->showText(f.get(), px(40), px(10), px(60), UnicodeString(u"A"), QXWritingMode(), 1);
    const double a = f->getTextWidth1(px(40), UnicodeString(u"A"), 0, 1).getPoints() * 96 / 72;
    const int second = static_cast<int>(10 + a + 10);  // after the first A and the quarter space
    int in = 0, out = 0, qin = 0, qout = 0;
    p.count(second, 0, 300, 80, in, out);
    q.count(second, 0, 300, 80, qin, qout);
    EXPECT_GT(in, 100);
    EXPECT_EQ(qin, 0);
    p.count(static_cast<int>(10 + a), 0, second - 1, 80, in, out);
    EXPECT_EQ(in, 0);  // the space itself is blank
  }
}

QXCommonNS::QXPtr<QLFont> weighted(const char16_t* family, int weight) {
  static QelFont::QLFontManager fonts;
  return fonts.selectFont(family, 0, QXCommonNS::QXScript(USCRIPT_HAN), QXCommonNS::QXLang("ja"), weight,
                          QXName("normal"));
}

// Advances of device text equal hb-shape's (kerning off, as the context draws runs), and the
// per-code-point roads: pairs in vertical runs, old printers; emboldened outlines.
TEST(TextRuns, AdvancesPairsPrintersAndEmboldening) {
  using text_records::Device;
  using text_records::TextRecord;
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  // One logical unit a font unit (2048 units an em): the advances are the design advances.
  const QXLength em(2048.0f / 2540 * 72);
  auto run = [&](QLFont* font, QXLength size, const UnicodeString& text, int mode, const std::function<void(Device&)>& setup) {
    return text_records::recordedText(nullptr, [&](Device& d) {
      if (setup) setup(d);
      d.setFillColor(QXColor(0, 0, 0));
      d.showText(font, size, px(10), px(60), text, QXWritingMode(mode), 1);
    });
  };
  if (fptest::HaveCommand("hb-shape")) {
    const fptest::CommandOutput hb = fptest::RunCommand(
        "hb-shape --no-glyph-names --no-clusters --features=-kern,-liga /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "
        "'AVo fi'");
    ASSERT_TRUE(hb.ok());
    std::vector<int> expected;
    for (size_t at = hb.text.find_first_of("[|"); at != std::string::npos; at = hb.text.find('|', at + 1)) {
      int g = 0, a = 0;
      if (std::sscanf(hb.text.c_str() + at + 1, "%d+%d", &g, &a) == 2) expected.push_back(a);
    }
    const std::vector<TextRecord> r = run(f.get(), em, UnicodeString(u"AVo fi"), 0, {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].dx, expected);
  }
  // Top to bottom with a pair: upright vertical glyphs one size apart, each on its own.
  QXCommonNS::QXPtr<QLFont> j = weighted(u"IPAexGothic", 400);
  ASSERT_TRUE(j && j->getFontInfo());
  const UnicodeString pair(u"\U0002000B\u4E00");
  const std::vector<TextRecord> column = run(j.get(), px(40), pair, 2, {});
  ASSERT_EQ(column.size(), 2u);
  EXPECT_TRUE(column[0].options & ETO_GLYPH_INDEX);
  EXPECT_EQ(column[0].text.size(), 1u);  // one id for the pair
  EXPECT_EQ(column[0].text[0], j->getFontInfo()->getGlyphID(0x2000B, true));
  EXPECT_EQ(column[1].x, column[0].x);
  EXPECT_NEAR(column[1].y - column[0].y, 40 * 2540.0 / 96, 1);
  EXPECT_NEAR(column[0].x, 10 * 2540.0 / 96 - j->getDepth(px(40)).getPoints() / 72 * 2540, 1);
  const std::vector<TextRecord> turned = run(j.get(), px(40), UnicodeString(u"\u4E00\u4E00"), 2, {});
  ASSERT_EQ(turned.size(), 1u);  // without a pair the run goes out whole, turned
  {
    // The pixels: the second cell's "一" lies level (upright), wider than high.
    Page p(200, 200);
    p.dev->setFillColor(QXColor(0, 0, 0));
    p.dev->showText(j.get(), px(40), px(100), px(20), pair, QXWritingMode(2), 1);
    int wide = 0, high = 0;
    cairo_surface_flush(p.surface);
    int l = 200, r = -1, t = 200, b = -1;
    for (int y = 62; y < 200; ++y)
      for (int x = 0; x < 200; ++x) {
        const uint32_t v = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(p.surface) +
                                                             y * cairo_image_surface_get_stride(p.surface))[x];
        if ((v & 0xFFFFFF) == 0xFFFFFF) continue;
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
      }
    wide = r - l, high = b - t;
    EXPECT_GT(wide, 3 * high);
    EXPECT_LT(b, 20 + 80 + 2);
  }
  // A printer of an old system writes each code point at its whole-unit position.
  const std::vector<TextRecord> printed = run(f.get(), px(20), UnicodeString(u"abc"), 0, [](Device& d) {
    d.setPrinting(true);
    d.useWindows9x();
  });
  ASSERT_EQ(printed.size(), 3u);
  const std::vector<TextRecord> whole = run(f.get(), px(20), UnicodeString(u"abc"), 0, {});
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(printed[1].x - printed[0].x, whole[0].dx[0]);
  EXPECT_EQ(printed[2].x - printed[1].x, whole[0].dx[1]);
  // Windows 95 measures the euro sign as "E" and the middle dot as "o"; other systems
  // measure them as they are.
  {
    Page p(100, 100);
    Device d95(nullptr, p.dc, 1, QXColor::getTransparent()), nt(nullptr, p.dc, 1, QXColor::getTransparent());
    d95.useWindows95();
    HFONT hf = CreateFontW(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
    HGDIOBJ old = SelectObject(p.dc, hf);
    SIZE as95{}, asIs{}, replaced{};
    EXPECT_TRUE(d95.getTextExtentPoint(p.dc, u"\u20AC\u00B7", 2, &as95));
    EXPECT_TRUE(nt.getTextExtentPoint(p.dc, u"\u20AC\u00B7", 2, &asIs));
    EXPECT_TRUE(nt.getTextExtentPoint(p.dc, u"Eo", 2, &replaced));
    EXPECT_EQ(as95.cx, replaced.cx);
    EXPECT_LT(asIs.cx, replaced.cx - 10);
    // One id per code point: a pair gives one, a missing glyph 0xFFFF.
    unsigned short ids[4] = {};
    EXPECT_EQ(nt.getGlyphIndices(j.get(), u"\U0002000B\u4E00\uE123", 4, ids), 3);
    EXPECT_EQ(ids[0], j->getFontInfo()->getGlyphID(0x2000B, false));
    EXPECT_EQ(ids[2], 0xFFFF);
    SelectObject(p.dc, old);
    DeleteObject(hf);
  }
  // A bold font whose face has no bold: at half opacity the outlines are stroked as well.
  QXCommonNS::QXPtr<QLFont> bold = weighted(u"IPAexGothic", 700);
  int ink[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    Page p(300, 80);
    p.dev->setFillColor(QXColor(0, 0, 0));
    p.dev->setOpacity(0.5f, 1);
    p.dev->showText(k ? bold.get() : j.get(), px(40), px(10), px(60), UnicodeString(u"日本"), QXWritingMode(), 1);
    int out = 0;
    p.count(0, 0, 300, 80, ink[k], out);
  }
  ASSERT_GT(ink[0], 200);
  EXPECT_GT(ink[1], ink[0] * 11 / 10);
}

// The ink of a page: its weighted centre and its box, in pixels.
struct Ink {
  double x = 0, y = 0, sum = 0;
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
};
Ink inkOf(const Page& p, int w, int h) {
  Ink k;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double v = 255 - (p.at(x, y) & 0xFF);
      if (v <= 0) continue;
      k.sum += v, k.x += v * x, k.y += v * y;
      k.left = std::min(k.left, x), k.right = std::max(k.right, x);
      k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
    }
  if (k.sum > 0) k.x /= k.sum, k.y /= k.sum;
  return k;
}

// Horizontal runs through the anti-aliasing library sit on the row their baseline falls in; a
// baseline on a row's top edge, or a hundredth of a pixel short of it (the rounding of one
// mapping or another), takes that row. The line's top and its baseline agree on the font's
// ascent. (A page 96 pixels square maps logical units to pixels exactly.)
TEST(TextRuns, RunsThroughTheLibrarySitOnTheRowOfTheirBaseline) {
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  QXCommonNS::QXPtr<QLFont> f = font(u"DejaVu Sans");
  ASSERT_TRUE(f && f->getFontInfo());
  auto picture = [&](double baseline, int down) {
    Page p(96, 96);
    p.dev->setFillColor(QXColor(0, 0, 0));
    p.dev->showText(f.get(), px(40), px(10), px(baseline), UnicodeString(u"H"), QXWritingMode(), 1);
    std::vector<uint32_t> out;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 96; ++x) out.push_back(p.at(x, y + down));
    return out;
  };
  const std::vector<uint32_t> top = picture(50, 0);
  for (double b : {49.995, 50.5, 50.98}) {
    SCOPED_TRACE(b);
    EXPECT_EQ(picture(b, 0), top);
  }
  EXPECT_EQ(picture(51, 1), top);
  QLGpGraphics::terminateGdiplus();
}

// Vertical runs of an "@" face through the anti-aliasing library: each character upright in its
// cell down the column, the column where the GDI road puts it; full-width quotes keep the device
// font's own vertical forms.
TEST(TextRuns, VerticalRunsThroughTheLibraryStandInTheirColumn) {
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  QXCommonNS::QXPtr<QLFont> at = font(u"@IPAexGothic"), plain = font(u"IPAexGothic");
  ASSERT_TRUE(at && at->getFontInfo() && plain && plain->getFontInfo());
  auto draw = [&](QLFont* f, const UnicodeString& text, bool gdiPlus, Ink& ink, std::vector<uint32_t>& pixels) {
    Page p(120, 200);
    ASSERT_NE(p.dev->getGdiPlusGraphics(), nullptr);
    p.dev->setupGdiPlus(gdiPlus, gdiPlus, gdiPlus);
    p.dev->setFillColor(QXColor(0, 0, 0));
    p.dev->showText(f, px(40), px(50), px(20), text, QXWritingMode(QXWritingMode::TB_RL), 1);
    ink = inkOf(p, 120, 200);
    pixels.clear();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 120; ++x) pixels.push_back(p.at(x, y));
  };
  const UnicodeString bars(u"\u4E00\u4E00");
  Ink smooth, gdi, side;
  std::vector<uint32_t> smoothPx, gdiPx, sidePx;
  draw(at.get(), bars, true, smooth, smoothPx);
  draw(at.get(), bars, false, gdi, gdiPx);
  ASSERT_GT(smooth.sum, 0);
  EXPECT_NE(smoothPx, gdiPx);  // drawn by the library, not by GDI
  // Two level bars one above the other, each in its 40-pixel cell below y = 20, centred across
  // the cell from the descent left of x = 50 to the ascent right of it.
  EXPECT_GT(smooth.right - smooth.left, 25);
  EXPECT_GE(smooth.top, 20);
  EXPECT_LE(smooth.bottom, 100);
  EXPECT_NEAR(smooth.y, 60, 2);
  const double centre = 50 + 40 * (at->getAscent() - at->getDescent()) / at->getUnitsPerEm() / 2;
  EXPECT_NEAR(smooth.x, centre, 1.5);
  EXPECT_NEAR(smooth.x, gdi.x, 1);
  EXPECT_NEAR(smooth.y, gdi.y, 1);
  // A plain face's column goes by GDI, the line turned on its side.
  draw(plain.get(), bars, true, side, sidePx);
  EXPECT_LT(side.right - side.left, 12);
  EXPECT_GT(side.bottom - side.top, 60);
  // A full-width quote is drawn by GDI itself, as the GDI road draws it.
  const UnicodeString quote(u"\u201C");
  ASSERT_GE(at->getTextWidth1(QXLength(1000.0f), quote, 0, 1).getPoints(), 1000);
  Ink q1, q2;
  std::vector<uint32_t> q1Px, q2Px;
  draw(at.get(), quote, true, q1, q1Px);
  draw(at.get(), quote, false, q2, q2Px);
  EXPECT_GT(q1.sum, 0);
  EXPECT_EQ(q1Px, q2Px);
  QLGpGraphics::terminateGdiplus();
}

}  // namespace text_run_test
