// Glyph outlines for drawing, against FreeType's unscaled outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "corelib/qxobject.h"
#include "glyph_outline.h"
#include "opentype_font.h"
#include "truetype_font.h"

namespace glyph_outline_test {

using namespace QXFontService_NS;
using QXCommonNS::QXPtr;

namespace {

// Opens a font file as the given class and returns it loaded, or null if reading or loading fails.
// A member of 0 or more picks a font out of a collection, while -1 reads a plain file from its
// start.
template <class Font>
QXPtr<Font> openFont(const std::string& path, int member = -1) {
  const QXUri uri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH);
  QXPtr<Font> f(new Font(uri, nullptr));
  std::ifstream in(path, std::ios::binary);
  if (member >= 0) {
    unsigned char w[4];
    // A collection starts with a 12-byte header followed by one 4-byte big-endian offset per font:
    // member 0 is at byte 12, member 2 at byte 20. The stream is then moved to that offset, so
    // readFont starts at the member's own table directory.
    in.seekg(12 + 4 * member);
    in.read(reinterpret_cast<char*>(w), 4);
    in.seekg((uint32_t(w[0]) << 24) | (uint32_t(w[1]) << 16) | (uint32_t(w[2]) << 8) | w[3]);
  }
  QXError error;
  // loadFont runs only if readFont succeeded, because || stops at the first failure.
  if (!f->readFont(error, &in) || !f->loadFont(error, 0, nullptr)) return nullptr;
  return f;
}

// FreeType's unscaled outline decomposed the same way.
FS_GlyphDrawInfo reference(const std::string& path, int face, uint16_t glyph) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face f;
  FS_GlyphDrawInfo info;
  if (FT_New_Face(lib, path.c_str(), face, &f) == 0) {
    // FT_LOAD_NO_SCALE keeps coordinates and metrics in font units, so they compare directly with
    // the result under test. If the font or glyph cannot be loaded, info stays empty and the
    // contour count shows it.
    if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
      // The empty braces also zero the shift and delta members, which would otherwise scale or
      // move the points.
      FT_Outline_Funcs fn{};
      // The callbacks are plain C function pointers, so the lambdas capture nothing and reach the
      // result through the user pointer. Returning 0 continues the walk; another value would stop
      // it.
      fn.move_to = [](const FT_Vector* p, void* u) {
        auto* i = static_cast<FS_GlyphDrawInfo*>(u);
        i->contours.emplace_back();
        // The start point is stored without a segment kind, so a contour holds one point more than
        // its segments add.
        i->contours.back().points.push_back({float(p->x), float(p->y)});
        return 0;
      };
      fn.line_to = [](const FT_Vector* p, void* u) {
        auto& c = static_cast<FS_GlyphDrawInfo*>(u)->contours.back();
        c.kinds.push_back(FS_SEGMENT_LINE);
        c.points.push_back({float(p->x), float(p->y)});
        return 0;
      };
      fn.conic_to = [](const FT_Vector* a, const FT_Vector* p, void* u) {
        auto& c = static_cast<FS_GlyphDrawInfo*>(u)->contours.back();
        c.kinds.push_back(FS_SEGMENT_CONIC);
        // Control points go before the end point, and the segment kind tells a reader how many
        // points to take.
        c.points.push_back({float(a->x), float(a->y)});
        c.points.push_back({float(p->x), float(p->y)});
        return 0;
      };
      fn.cubic_to = [](const FT_Vector* a, const FT_Vector* b, const FT_Vector* p, void* u) {
        auto& c = static_cast<FS_GlyphDrawInfo*>(u)->contours.back();
        c.kinds.push_back(FS_SEGMENT_CUBIC);
        c.points.push_back({float(a->x), float(a->y)});
        c.points.push_back({float(b->x), float(b->y)});
        c.points.push_back({float(p->x), float(p->y)});
        return 0;
      };
      FT_Outline_Decompose(&f->glyph->outline, &fn, &info);
      info.horiAdvance = static_cast<int32_t>(f->glyph->metrics.horiAdvance);
    }
    // The outline belongs to the face's glyph slot, so it has to be copied into info before the
    // face is released, and the face goes before its library.
    FT_Done_Face(f);
  }
  FT_Done_FreeType(lib);
  return info;
}

// Same segments; points within tol font units (hinting moves them a little).
void expectSameOutline(const FS_GlyphDrawInfo& got, const FS_GlyphDrawInfo& want, float tol) {
  // The size checks are ASSERTs because the loops index both sides together. A failure leaves only
  // this helper; the calling test goes on with its next step.
  ASSERT_EQ(got.contours.size(), want.contours.size());
  for (size_t c = 0; c < got.contours.size(); ++c) {
    const auto& a = got.contours[c];
    const auto& b = want.contours[c];
    ASSERT_EQ(a.kinds, b.kinds) << "contour " << c;
    ASSERT_EQ(a.points.size(), b.points.size());
    size_t n = 1;
    // One start point, plus 1 for a line, 2 for a conic and 3 for a cubic: line, conic, line needs
    // 1 + 1 + 2 + 1 = 5 points.
    for (int32_t k : a.kinds) n += k == FS_SEGMENT_LINE ? 1 : k == FS_SEGMENT_CONIC ? 2 : 3;
    EXPECT_EQ(a.points.size(), n);
    for (size_t p = 0; p < a.points.size(); ++p) {
      EXPECT_NEAR(a.points[p].x, b.points[p].x, tol) << c << "/" << p;
      EXPECT_NEAR(a.points[p].y, b.points[p].y, tol) << c << "/" << p;
    }
  }
  EXPECT_NEAR(got.horiAdvance, want.horiAdvance, tol + 1);
}

}  // namespace

TEST(GlyphOutline, OutlinesInFontUnits) {
  struct Case {
    std::string path;
    int member;
    std::vector<int> codes;
    // 13 is two pixels of 6.4 units, 12.8, rounded up.
    float tol;  // hinted coordinates at the outline scale, in font units
  };
  const Case cases[] = {
      // 256 units per em: scale 16, one pixel is 4 units.
      {std::string(FORMPEN_TEST_DATA) + "/subset/upem256.ttf", -1, {0x42, 0x44, 0x46}, 4.0f},
      // 2048 units per em: scale 10, one pixel is 6.4 units; hinting moves points up to two.
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", -1, {0x41, 0x61, 0xE9, 0x40}, 13.0f},
      // 1000 units per em, cubic outlines.
      {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, {0x65E5, 0x3042}, 13.0f},
  };
  for (const Case& c : cases) {
    // A font that is not installed skips its case instead of failing it.
    if (!std::filesystem::exists(c.path)) continue;
    SCOPED_TRACE(c.path);
    // Held through the base class, since the cases use different font classes. The assignment
    // takes its own reference before the temporary pointer from openFont is destroyed.
    QXPtr<FS_BaseFont> font;
    if (c.member >= 0)
      font = openFont<FS_OpenType>(c.path, c.member).get();
    else
      font = openFont<FS_TrueType>(c.path).get();
    ASSERT_TRUE(font);
    // Gathered over all glyphs of the case, then compared with c.member >= 0: that works because
    // the only collection in the table is also the only font with cubic outlines.
    bool cubic = false;
    for (int code : c.codes) {
      const uint16_t glyph = font->getGlyphID(code, false, 0);
      FS_GlyphDrawInfo info;
      ASSERT_TRUE(FS_GetGlyphDrawInfo(font.get(), 0, glyph, info, false)) << code;
      // A plain file has member -1, but FreeType needs face 0 for it, as a negative index only
      // asks about the file.
      expectSameOutline(info, reference(c.path, c.member < 0 ? 0 : c.member, glyph), c.tol);
      for (const auto& ct : info.contours)
        for (int32_t k : ct.kinds) cubic |= k == FS_SEGMENT_CUBIC;
      // The box holds every point and touches the extremes.
      float lo = 1e9f, hi = -1e9f;
      for (const auto& ct : info.contours)
        for (const auto& p : ct.points) {
          // The points include control points, so the box encloses the stored points and can be
          // larger than the drawn curve.
          lo = std::min(lo, p.x);
          hi = std::max(hi, p.x);
        }
      EXPECT_EQ(info.outlineBBox[0], lo);
      EXPECT_EQ(info.outlineBBox[2], hi);
      FS_GlyphDrawInfo vertical;
      EXPECT_TRUE(FS_GetGlyphDrawInfo(font.get(), 0, glyph, vertical, true));
    }
    // CFF outlines come as cubic segments, TrueType ones as conics.
    EXPECT_EQ(cubic, c.member >= 0);
  }
}

TEST(GlyphOutline, EmptyGlyphsAndFailures) {
  QXPtr<FS_TrueType> font = openFont<FS_TrueType>(std::string(FORMPEN_TEST_DATA) + "/subset/upem256.ttf");
  ASSERT_TRUE(font);
  // Glyph 6 has no contours: metrics only, the box left as it was.
  FS_GlyphDrawInfo info;
  // Marker values: they are still there afterwards only if an empty glyph leaves the box alone.
  info.outlineBBox[0] = 1;
  info.outlineBBox[3] = 4;
  ASSERT_TRUE(FS_GetGlyphDrawInfo(font.get(), 0, 6, info, false));
  EXPECT_TRUE(info.contours.empty());
  EXPECT_EQ(info.outlineBBox[0], 1);
  EXPECT_EQ(info.outlineBBox[3], 4);
  EXPECT_EQ(info.horiAdvance, 660);
  // The face's own box is filled in even when the glyph has no outline.
  EXPECT_EQ(info.faceBBox[2], font->getFace().xMax);

  FS_GlyphDrawInfo untouched;
  // 77 is a marker: a failing call must return false without writing part of the result, for a
  // null font as well as for a glyph ID it cannot load.
  untouched.width = 77;
  EXPECT_FALSE(FS_GetGlyphDrawInfo(nullptr, 0, 1, untouched, false));
  EXPECT_FALSE(FS_GetGlyphDrawInfo(font.get(), 0, 5000, untouched, false));
  EXPECT_EQ(untouched.width, 77);
  EXPECT_TRUE(untouched.contours.empty());
}

}  // namespace glyph_outline_test
