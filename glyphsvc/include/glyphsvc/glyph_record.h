// The per-glyph position record that glyph positioning adjusts and a text
// layout engine fills and reads. The glyph with its class and the glyph arrays
// are in glyph_array.h.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/uchar.h>

#include "glyphsvc/glyph_array.h"

namespace QXFontService_NS {

// Bits of GlyphIDPosition's flag.
enum : uint16_t {
  GLYPH_FLAG_OTL_MODE = 0x8000,          // absolute placement in addPosition
  GLYPH_FLAG_LIGATURE_MARKS = 0x4000,
  GLYPH_FLAG_SKIP_COMPOSED = 0x2000,
  GLYPH_FLAG_KEEP_ZERO_WIDTH = 0x1000,
};

// "No value" for each adjustment argument of addPosition and addPosition2.
constexpr int GLYPH_POSITION_NO_VALUE = static_cast<int>(0x80000000u);

constexpr uint16_t GLYPH_ID_NONE = 0xFFFF;

class GlyphIDPosition {
public:
  GlyphIDPosition() = default;
  GlyphIDPosition(int length, int width)
      : correspondLength_(static_cast<int16_t>(length)),
        width_(static_cast<int16_t>(width)),
        moveX2_(static_cast<int16_t>(width)) {}

  bool hasGlyph() const { return glyph_.hasGlyph(); }
  bool hasGlyphInfo() const { return glyph_.hasGlyph(); }
  uint16_t getGlyphID() const { return glyph_.glyphID; }
  void setGlyphID(unsigned short glyph) { glyph_.glyphID = glyph; }
  void setGlyphID(unsigned short glyph, GlyphClassDef cls) {
    glyph_.glyphID = glyph;
    glyph_.classDef = cls;
  }
  GlyphClassDef getGlyphClassDef() const { return glyph_.classDef; }
  void setGlyphClassDef(GlyphClassDef cls) { glyph_.classDef = cls; }
  const GlyphIDClassPair& getGlyphIDClassPair() const { return glyph_; }
  void setGlyphIDClassPair(const GlyphIDClassPair& pair) { glyph_ = pair; }

  UDecompositionType getDecompositionType() const { return decomposition_; }
  void setDecompositionType(UDecompositionType type) { decomposition_ = type; }
  UJoiningGroup getJoiningGroup() const { return joiningGroup_; }
  void setJoiningGroup(UJoiningGroup group) { joiningGroup_ = group; }

  int getCorrespondLength() const { return correspondLength_; }
  void setCorrespondLength(int length) { correspondLength_ = low16(length); }
  void addCorrespondLength(int length) { correspondLength_ = low16(correspondLength_ + length); }
  void incLength() { addCorrespondLength(1); }
  void clrLen() { correspondLength_ = 0; }

  int getWidth() const { return width_; }
  void clrWidth() { width_ = 0; }

  int getMoveX1() const { return moveX1_; }
  void setMoveX1(int v) { moveX1_ = low16(v); }
  void addMoveX1(int v) { moveX1_ = low16(moveX1_ + v); }
  int getMoveX2() const { return moveX2_; }
  void setMoveX2(int v) { moveX2_ = low16(v); }
  void addMoveX2(int v) { moveX2_ = low16(moveX2_ + v); }
  // The pen movement: both parts added in 32 bits.
  int getMoveX() const { return static_cast<int>(moveX1_) + static_cast<int>(moveX2_); }
  int getMoveY() const { return moveY_; }
  void setMoveY(int v) { moveY_ = low16(v); }

  int getFlag() const { return flag_; }
  // Sets bits; only clearGlyph, ignoreGlyph and the setGlyph forms clear them.
  void setFlag(int bits) { flag_ = static_cast<uint16_t>(flag_ | static_cast<uint16_t>(bits)); }

  int getSkipInfo() const { return skipInfo_; }
  void setSkipInfo(int v) { skipInfo_ = low16(v); }
  int getCompInfo() const { return compInfo_; }
  void setCompInfo(int v) { compInfo_ = low16(v); }

  void clearGlyph() { *this = GlyphIDPosition(); }
  void ignoreGlyph() {
    *this = GlyphIDPosition();
    glyph_.classDef = GLYPH_CLASS_IGNORED;
  }
  void setGlyph(unsigned short glyph, GlyphClassDef cls, int width, bool noAdvance);
  void setGlyph2(const GlyphIDClassPair& pair, int width);
  // Adjustments; GLYPH_POSITION_NO_VALUE leaves a quantity alone. The fourth
  // argument is not used.
  void addPosition(int xPlacement, int yPlacement, int xAdvance, int unused);
  void addPosition2(int xPlacement, int yPlacement, int xAdvance, int unused);

private:
  // Stores the low 16 bits, wrapping like the 16-bit fields of the record.
  static int16_t low16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

  int16_t correspondLength_ = 0;
  int16_t width_ = 0;
  int16_t moveX1_ = 0;
  int16_t moveX2_ = 0;
  int16_t moveY_ = 0;
  uint16_t flag_ = 0;
  GlyphIDClassPair glyph_;
  UDecompositionType decomposition_ = U_DT_ISOLATED;
  UJoiningGroup joiningGroup_ = U_JG_NO_JOINING_GROUP;
  int16_t skipInfo_ = 0;
  int16_t compInfo_ = 0;
};

}  // namespace QXFontService_NS
