#include "glyphsvc/program_font.h"

#include <cstring>
#include <new>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "font_freetype.h"
#include "glyph_outline.h"

namespace QXFontService_NS {

struct FS_ProgramFont::Impl {
  std::vector<uint8_t> bytes;
  FT_Face face = nullptr;

  ~Impl() {
    if (face) {
      QXCommonNS::QXMutex guard(FS_FreeTypeLibraryLock());
      FT_Done_Face(face);
    }
  }
  // The map of that platform and encoding made current; false without one.
  bool select(int platform, int encoding) const {
    for (int i = 0; i < face->num_charmaps; ++i) {
      FT_CharMap m = face->charmaps[i];
      if (m->platform_id == platform && m->encoding_id == encoding) return FT_Set_Charmap(face, m) == 0;
    }
    return false;
  }
};

FS_ProgramFont::FS_ProgramFont() = default;
FS_ProgramFont::~FS_ProgramFont() = default;

bool FS_ProgramFont::load(const uint8_t* data, size_t size) {
  m_impl.reset();
  FT_Library library = FS_GetFreeTypeLibrary();
  if (!library || !data || size == 0 || size > size_t(INT32_MAX)) return false;
  auto impl = std::make_unique<Impl>();
  impl->bytes.assign(data, data + size);
  {
    QXCommonNS::QXMutex guard(FS_FreeTypeLibraryLock());
    if (FT_New_Memory_Face(library, impl->bytes.data(), FT_Long(size), 0, &impl->face) != 0) {
      impl->face = nullptr;
      return false;
    }
  }
  if (impl->face->num_glyphs <= 0 || !(impl->face->face_flags & FT_FACE_FLAG_SCALABLE)) return false;
  m_impl = std::move(impl);
  return true;
}

bool FS_ProgramFont::isLoaded() const { return m_impl != nullptr; }

int FS_ProgramFont::getUnitsPerEm() const {
  if (!m_impl) return 1000;
  const int u = m_impl->face->units_per_EM;
  return u > 0 ? u : 1000;
}
int FS_ProgramFont::getAscender() const { return m_impl ? m_impl->face->ascender : 0; }
int FS_ProgramFont::getDescender() const { return m_impl ? m_impl->face->descender : 0; }

void FS_ProgramFont::getBBox(int32_t box[4]) const {
  std::memset(box, 0, 4 * sizeof(int32_t));
  if (!m_impl) return;
  const FT_BBox& b = m_impl->face->bbox;
  box[0] = int32_t(b.xMin), box[1] = int32_t(b.yMin), box[2] = int32_t(b.xMax), box[3] = int32_t(b.yMax);
}

int FS_ProgramFont::getGlyphCount() const { return m_impl ? int(m_impl->face->num_glyphs) : 0; }
bool FS_ProgramFont::isCIDKeyed() const { return m_impl && FT_IS_CID_KEYED(m_impl->face); }
bool FS_ProgramFont::isSfnt() const { return m_impl && FT_IS_SFNT(m_impl->face); }
bool FS_ProgramFont::hasGlyphNames() const { return m_impl && FT_HAS_GLYPH_NAMES(m_impl->face); }

uint16_t FS_ProgramFont::getGlyphByName(const char* name) const {
  if (!m_impl || !name || !*name || !FT_HAS_GLYPH_NAMES(m_impl->face)) return 0;
  QXCommonNS::QXMutex guard(FS_GlyphOutlineLock());
  const FT_UInt g = FT_Get_Name_Index(m_impl->face, name);
  return g <= 0xFFFF ? uint16_t(g) : 0;
}

bool FS_ProgramFont::hasCharMap(int platform, int encoding) const {
  if (!m_impl) return false;
  for (int i = 0; i < m_impl->face->num_charmaps; ++i)
    if (m_impl->face->charmaps[i]->platform_id == platform && m_impl->face->charmaps[i]->encoding_id == encoding)
      return true;
  return false;
}

uint16_t FS_ProgramFont::getGlyphByCode(uint32_t code, int platform, int encoding) const {
  if (!m_impl) return 0;
  QXCommonNS::QXMutex guard(FS_GlyphOutlineLock());
  if (!m_impl->select(platform, encoding)) return 0;
  const FT_UInt g = FT_Get_Char_Index(m_impl->face, code);
  return g <= 0xFFFF ? uint16_t(g) : 0;
}

bool FS_ProgramFont::getGlyphDrawInfo(uint16_t glyph, FS_GlyphDrawInfo& info) const {
  if (!m_impl || glyph >= m_impl->face->num_glyphs) {
    // A CID-keyed program's glyph indexes are CIDs, which may pass the count.
    if (!m_impl || !FT_IS_CID_KEYED(m_impl->face)) return false;
  }
  QXCommonNS::QXMutex guard(FS_GlyphOutlineLock());
  return FS_GetFaceGlyphDrawInfo(m_impl->face, glyph, info, false);
}

}  // namespace QXFontService_NS
