// A font program handed over as bytes, such as a font embedded in a document:
// TrueType, OpenType, bare CFF (CID-keyed or not) or Type 1 (PFA, PFB or the
// clear-text and binary sections as documents carry them). Glyphs are found
// by index, by name or through the program's own character maps; outlines
// come in font units with the program's fill rule.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "glyphsvc/glyph_outline.h"

namespace QXFontService_NS {

class FS_ProgramFont {
public:
  FS_ProgramFont();
  ~FS_ProgramFont();
  FS_ProgramFont(const FS_ProgramFont&) = delete;
  FS_ProgramFont& operator=(const FS_ProgramFont&) = delete;

  // The bytes are copied. False when no font can be read from them (the
  // object then stays empty); a program without any glyph counts as unread.
  bool load(const uint8_t* data, size_t size);
  // The same, reading the bytes where they are: owner keeps them alive and
  // unchanged while the program is loaded.
  bool load(std::shared_ptr<const void> owner, const uint8_t* data, size_t size);
  bool isLoaded() const;

  int getUnitsPerEm() const;
  int getAscender() const;
  int getDescender() const;
  // x min, y min, x max, y max in font units; zeros when empty.
  void getBBox(int32_t box[4]) const;
  int getGlyphCount() const;
  // Glyph indexes of a CID-keyed program are its CIDs.
  bool isCIDKeyed() const;
  // TrueType or OpenType outlines in an sfnt wrapper.
  bool isSfnt() const;
  bool hasGlyphNames() const;

  // 0 when the program has no glyph of that name.
  uint16_t getGlyphByName(const char* name) const;
  // Through the program's map of that platform and encoding (for Type 1 and
  // bare CFF programs, platform 7 is the built-in encoding); 0 without one.
  bool hasCharMap(int platform, int encoding) const;
  uint16_t getGlyphByCode(uint32_t code, int platform, int encoding) const;
  // The outline of a glyph index; false when it does not load.
  bool getGlyphDrawInfo(uint16_t glyph, FS_GlyphDrawInfo& info) const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace QXFontService_NS
