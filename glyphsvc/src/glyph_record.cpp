#include "glyphsvc/glyph_record.h"

namespace QXFontService_NS {

void GlyphIDPosition::setGlyph(unsigned short glyph, GlyphClassDef cls, int width, bool noAdvance) {
  correspondLength_ = 1;
  glyph_ = GlyphIDClassPair(glyph, cls);
  if (glyph == GLYPH_ID_NONE) {
    width_ = 0;
    moveX1_ = 0;
    moveX2_ = 0;
  } else {
    width_ = low16(width);
    moveX1_ = 0;
    moveX2_ = noAdvance ? int16_t(0) : low16(width);
  }
  moveY_ = 0;
  flag_ = 0;
  skipInfo_ = 0;
  compInfo_ = 0;
}

void GlyphIDPosition::setGlyph2(const GlyphIDClassPair& pair, int width) {
  glyph_ = pair;
  moveX1_ = 0;
  moveY_ = 0;
  if (pair.glyphID == GLYPH_ID_NONE) {
    width_ = 0;
    moveX2_ = 0;
  } else {
    width_ = low16(width);
    moveX2_ = low16(width);
  }
  flag_ = 0;
  skipInfo_ = 0;
  compInfo_ = 0;
}

void GlyphIDPosition::addPosition(int xPlacement, int yPlacement, int xAdvance, int unused) {
  if (!(flag_ & GLYPH_FLAG_OTL_MODE)) {
    addPosition2(xPlacement, yPlacement, xAdvance, unused);
    return;
  }
  const int x = xPlacement == GLYPH_POSITION_NO_VALUE ? moveX1_ : xPlacement;
  const int d = x - moveX1_;
  moveX1_ = low16(x);
  if (xAdvance == GLYPH_POSITION_NO_VALUE)
    moveX2_ = low16(moveX2_ - d);  // the pen movement stays the same
  else
    moveX2_ = low16(width_ + xAdvance - moveX1_);
  if (yPlacement != GLYPH_POSITION_NO_VALUE) moveY_ = low16(yPlacement);
}

void GlyphIDPosition::addPosition2(int xPlacement, int yPlacement, int xAdvance, int /*unused*/) {
  if (xPlacement != GLYPH_POSITION_NO_VALUE) {
    moveX1_ = low16(moveX1_ + xPlacement);
    moveX2_ = low16(moveX2_ - xPlacement);
  }
  if (xAdvance != GLYPH_POSITION_NO_VALUE) moveX2_ = low16(moveX2_ + xAdvance);
  if (yPlacement != GLYPH_POSITION_NO_VALUE) moveY_ = low16(moveY_ + yPlacement);
}

int GlyphIDArray::readGIDs(const std::vector<GlyphIDPosition>& positions, bool keepUnmapped) {
  clear();
  for (const GlyphIDPosition& p : positions) {
    const GlyphIDClassPair& pair = p.getGlyphIDClassPair();
    const bool skip = keepUnmapped ? pair.classDef == GLYPH_CLASS_IGNORED : !pair.hasGlyph();
    if (!skip) push_back(pair);
  }
  return size();
}

int GlyphIDArray2::readGIDs(const std::vector<GlyphIDPosition>& positions, bool keepUnmapped) {
  info.clear();
  return GlyphIDArray::readGIDs(positions, keepUnmapped);
}

}  // namespace QXFontService_NS
