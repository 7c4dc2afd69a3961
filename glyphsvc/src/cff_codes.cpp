#include "cff_codes.h"

#include <cstring>

namespace QXFontService_NS {

using QXCommonNS::QXMutex;

FS_EncodingScheme FS_CFFEncodingScheme(const FS_CFFData& data) {
  return data.topInt(FS_T1K_Encoding) != 0 ? FS_ENC_FONTSPECIFIC : FS_ENC_STANDARD;
}

uint16_t FS_CFFType1CharCode(Type1CMap& book, const FS_CFFData& data, FS_EncodingScheme scheme, int key,
                             uint16_t glyph) {
  // The whole lookup and assignment under the book's lock, so that two threads
  // never hand out the same new code.
  QXMutex guard(book.getLock());
  if (uint16_t c = book.findCode(key)) return c;
  if (glyph == 0xFFFF) return 0;
  if (uint16_t c = book.findGlyphCode(glyph)) return c;
  const uint16_t sid = data.getStringID(glyph);
  if (scheme != FS_ENC_STANDARD) {
    if (glyph >= 1 && glyph <= data.encodingCodes.size()) {
      const uint16_t code = data.encodingCodes[glyph - 1];
      book.addCode(key, code);
      book.addGlyphCode(glyph, code);
      return code;
    }
  } else if (key >= 0 && key < 256 && FS_StandardEncodingUses(key) && sid < 391 &&
             FS_StandardEncodingSID(key) == sid) {
    book.addCode(key, static_cast<uint16_t>(key));
    book.addGlyphCode(glyph, static_cast<uint16_t>(key));
    return static_cast<uint16_t>(key);
  }
  const char* name = sid ? data.getString(sid) : nullptr;
  if (!name) return 0;
  book.advanceNextCode();
  const uint16_t code = book.assignNextCode(key, name);
  book.addGlyphCode(glyph, code);
  return code;
}

uint16_t FS_CFFType1GlyphIDCode(Type1CMap& book, const FS_CFFData& data, uint16_t glyph) {
  if (glyph == 0xFFFF) return 0;
  QXMutex guard(book.getLock());
  if (uint16_t c = book.findGlyphCode(glyph)) return c;
  const uint16_t sid = data.getStringID(glyph);
  const char* name = sid ? data.getString(sid) : nullptr;
  if (!name) return 0;
  if (int c = FS_StandardEncodingCode(name)) {
    book.addCode(c, static_cast<uint16_t>(c));
    book.addGlyphCode(glyph, static_cast<uint16_t>(c));
    return static_cast<uint16_t>(c);
  }
  book.advanceNextCode();
  return book.assignNextGlyphCode(glyph, name);
}

}  // namespace QXFontService_NS
