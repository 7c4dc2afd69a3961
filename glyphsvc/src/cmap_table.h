// The character map of an sfnt face: one slot per supported cmap subtable format,
// chosen when the face's tables are loaded, and the lookups over the stored bytes.
#pragma once
#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "corelib/qxerror.h"
#include "sfnt_owner.h"

namespace QXFontService_NS {

class FS_SfntCmap {
public:
  struct Slot {
    bool filled = false;
    int platformID = 0;
    int encodingID = 0;
  };
  struct Format2Sub {
    bool present = false;
    uint16_t firstCode = 0;
    uint16_t entryCount = 0;
    int16_t idDelta = 0;
    uint32_t arrayStart = 0;  // 0: no glyph array; else 1 + index of the first glyph
  };

  // Chooses and reads the subtables of the 'cmap' table found at offset (length
  // bytes). Reports through owner and answers false on failure.
  bool read(std::istream& stream, uint32_t offset, uint32_t length, const FS_SfntOwner* owner,
            QXCommonNS::QXError& error);

  // The readers of the subtable that starts at offset at of the table read by
  // read(); everything they take must lie inside that table.
  bool readFormat0(size_t at, const FS_SfntOwner* owner, QXCommonNS::QXError& error);
  bool readFormat2(size_t at, const FS_SfntOwner* owner, QXCommonNS::QXError& error);
  bool readFormat4(size_t at, const FS_SfntOwner* owner, QXCommonNS::QXError& error);
  bool readFormat12(size_t at, const FS_SfntOwner* owner, QXCommonNS::QXError& error);
  bool readFormat14(size_t at, const FS_SfntOwner* owner, QXCommonNS::QXError& error);

  // A format 0, 2, 4 or 12 subtable is held.
  bool hasCharMap() const { return f12.filled || f4.filled || f2.filled || f0.filled; }
  bool hasVariationSelector() const { return f14.filled; }
  // The code to look up in the chosen subtable for a Unicode code point.
  int convertCode(int code) const;
  // The glyph of a code point (converted first); 0xFFFF when missing.
  uint16_t lookup(int code, bool useZeroGlyph) const;
  // The glyph of a variation sequence; the default table answers through lookup.
  uint16_t variation(int code, int selector, bool useZeroGlyph) const;
  // Platform and encoding of the subtable that answers lookups (-1 when none).
  int getPlatformID() const;
  int getEncodingID() const;
  // The format that answers lookups (12, 4, 2, 0), or -1.
  int getActiveFormat() const;

  uint32_t embedableCharCount = 0;

  Slot f0, f2, f4, f12, f14;
  std::array<uint8_t, 256> f0Glyphs{};
  uint16_t f2Length = 0;
  std::array<Format2Sub, 256> f2Subs{};
  std::vector<uint16_t> f2GlyphArray;
  // The whole cmap table, in place in the mapped file or a copy of it (keep holds
  // either alive); the format 4, 12 and 14 slots point into it.
  const uint8_t* table = nullptr;
  size_t tableSize = 0;
  std::shared_ptr<const void> tableKeep;
  uint16_t f4SegCount = 0;
  uint16_t f4Length = 0;
  size_t f4At = 0, f4Size = 0;  // from endCount[0] to the end of the subtable
  uint32_t f12Length = 0;
  uint32_t f12Groups = 0;
  size_t f12At = 0;  // the groups, 12 bytes each
  uint32_t f14Length = 0;
  uint32_t f14Records = 0;
  size_t f14At = 0, f14Size = 0;  // after the 10-byte header

private:
  uint16_t lookupConverted(uint32_t c, bool useZeroGlyph) const;
};

}  // namespace QXFontService_NS
