#include "glyph_outline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "corelib/qxlock.h"
#include "font_base.h"

namespace QXFontService_NS {

namespace {

QXCommonNS::QXLock& outlineLock() {
  // Never destroyed: outlines may be asked for from static destructors.
  static QXCommonNS::QXLock* lock = new QXCommonNS::QXLock;
  return *lock;
}

struct Walk {
  FS_GlyphDrawInfo* info;
  float scale;
};

void addPoint(Walk& w, const FT_Vector* p) {
  const FS_GlyphPoint pt{static_cast<float>(p->x) / w.scale, static_cast<float>(p->y) / w.scale};
  w.info->contours.back().points.push_back(pt);
  float* b = w.info->outlineBBox;
  if (pt.x < b[0]) b[0] = pt.x;
  if (pt.y < b[1]) b[1] = pt.y;
  if (pt.x > b[2]) b[2] = pt.x;
  if (pt.y > b[3]) b[3] = pt.y;
}

int moveTo(const FT_Vector* to, void* user) {
  Walk& w = *static_cast<Walk*>(user);
  if (w.info->contours.empty()) {
    const float x = static_cast<float>(to->x) / w.scale, y = static_cast<float>(to->y) / w.scale;
    w.info->outlineBBox[0] = w.info->outlineBBox[2] = x;
    w.info->outlineBBox[1] = w.info->outlineBBox[3] = y;
  }
  w.info->contours.emplace_back();
  addPoint(w, to);
  return 0;
}

int lineTo(const FT_Vector* to, void* user) {
  Walk& w = *static_cast<Walk*>(user);
  if (w.info->contours.empty()) return 1;
  w.info->contours.back().kinds.push_back(FS_SEGMENT_LINE);
  addPoint(w, to);
  return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  Walk& w = *static_cast<Walk*>(user);
  if (w.info->contours.empty()) return 1;
  w.info->contours.back().kinds.push_back(FS_SEGMENT_CONIC);
  addPoint(w, control);
  addPoint(w, to);
  return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  Walk& w = *static_cast<Walk*>(user);
  if (w.info->contours.empty()) return 1;
  w.info->contours.back().kinds.push_back(FS_SEGMENT_CUBIC);
  addPoint(w, c1);
  addPoint(w, c2);
  addPoint(w, to);
  return 0;
}

}  // namespace

QXCommonNS::QXLock& FS_GlyphOutlineLock() { return outlineLock(); }

bool FS_GetGlyphDrawInfo(FS_BaseFont* font, int face, uint16_t glyph, FS_GlyphDrawInfo& info, bool vertical) {
  if (!font) return false;
  QXCommonNS::QXMutex guard(outlineLock());
  FT_Face ft = font->getFreeTypeFace(face);
  if (!ft) return false;
  return FS_GetFaceGlyphDrawInfo(ft, glyph, info, vertical);
}

bool FS_GetFaceGlyphDrawInfo(FT_Face ft, uint16_t glyph, FS_GlyphDrawInfo& info, bool vertical) {
  if (!ft) return false;
  const int upem = ft->units_per_EM;
  int s = upem > 0 ? (4096 / upem) & ~1 : 0;
  if (upem == 0 || s < 10) s = 10;
  FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(upem) * s, 0, 0);
  // The outline as designed: hints at this size move no point by a visible amount, and running
  // a TrueType font's instructions is most of the cost of reading its glyph (FreeType still
  // hints the fonts whose glyphs need it to be assembled).
  if (vertical) {
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_VERTICAL_LAYOUT | FT_LOAD_NO_HINTING)) return false;
  } else if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING) &&
             FT_Load_Glyph(ft, glyph, FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_HINTING)) {
    return false;
  }
  const FT_GlyphSlot slot = ft->glyph;
  info.faceBBox[0] = static_cast<int32_t>(ft->bbox.xMin);
  info.faceBBox[1] = static_cast<int32_t>(ft->bbox.yMin);
  info.faceBBox[2] = static_cast<int32_t>(ft->bbox.xMax);
  info.faceBBox[3] = static_cast<int32_t>(ft->bbox.yMax);
  const FT_Glyph_Metrics& m = slot->metrics;
  info.width = static_cast<int32_t>(m.width / s);
  info.height = static_cast<int32_t>(m.height / s);
  info.horiBearingX = static_cast<int32_t>(m.horiBearingX / s);
  info.horiBearingY = static_cast<int32_t>(m.horiBearingY / s);
  info.horiAdvance = static_cast<int32_t>(m.horiAdvance / s);
  info.vertBearingX = static_cast<int32_t>(m.vertBearingX / s);
  info.vertBearingY = static_cast<int32_t>(m.vertBearingY / s);
  info.vertAdvance = static_cast<int32_t>(m.vertAdvance / s);
  info.evenOddFill = (slot->outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
  info.contours.clear();
  FT_Outline_Funcs funcs{};
  funcs.move_to = moveTo;
  funcs.line_to = lineTo;
  funcs.conic_to = conicTo;
  funcs.cubic_to = cubicTo;
  Walk walk{&info, static_cast<float>(s)};
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Decompose(&slot->outline, &funcs, &walk);
  return true;
}

}  // namespace QXFontService_NS
