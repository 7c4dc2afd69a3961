/*
 * Wraps one font program held in memory as a FreeType face and answers for its metrics, glyph
 * names, character maps and outlines. load opens the face over a copy of the bytes, or over the
 * caller's bytes kept alive by owner, and installs it once it proves to have glyphs and scalable
 * outlines. Without a loaded program the queries return neutral values such as 0 or false.
 * Look-ups that change the face or the name index run under FS_GlyphOutlineLock, while opening and
 * closing a face take FS_FreeTypeLibraryLock.
 */
#include "glyphsvc/program_font.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include "font_freetype.h"
#include "glyph_outline.h"

namespace QXFontService_NS {

struct FS_ProgramFont::Impl {
  // The program's bytes: a copy of their own, or the caller's kept by owner.
  std::vector<uint8_t> bytes;
  // FreeType does not copy the memory a face is opened on, so bytes or owner has to live as long
  // as face.
  std::shared_ptr<const void> owner;
  FT_Face face = nullptr;
  // A TrueType program's glyph names by hash, each with its glyph, in glyph order: looking a
  // name up otherwise reads every glyph's name (thousands in a subset that keeps the
  // original's numbering). Made at the first look-up.
  std::vector<std::pair<uint32_t, uint16_t>> names;
  // namesRead records that the index was tried, namesUsable that it can answer; a failed try is
  // not repeated and leaves the look-ups to FT_Get_Name_Index.
  bool namesRead = false, namesUsable = false;

  // The body runs before the members are destroyed, so the face is closed while its bytes still
  // exist.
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

bool FS_ProgramFont::load(const uint8_t* data, size_t size) { return load(nullptr, data, size); }

bool FS_ProgramFont::load(std::shared_ptr<const void> owner, const uint8_t* data, size_t size) {
  // The old program goes first, so a failed load leaves nothing loaded.
  m_impl.reset();
  FT_Library library = FS_GetFreeTypeLibrary();
  if (!library || !data || size == 0 || size > size_t(INT32_MAX)) return false;
  auto impl = std::make_unique<Impl>();
  if (owner) {
    impl->owner = std::move(owner);
  } else {
    impl->bytes.assign(data, data + size);
    data = impl->bytes.data();
  }
  {
    // The lock ends with this scope because the check below may drop impl, whose destructor takes
    // the same lock.
    QXCommonNS::QXMutex guard(FS_FreeTypeLibraryLock());
    if (FT_New_Memory_Face(library, data, FT_Long(size), 0, &impl->face) != 0) {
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
  // Zero or less falls back to 1000, so a caller can divide by the result.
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

namespace {

// 32-bit FNV-1a. Two names may share a hash, so getGlyphByName compares the names themselves as
// well.
uint32_t nameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

constexpr size_t kLongestName = 511;

}  // namespace

uint16_t FS_ProgramFont::getGlyphByName(const char* name) const {
  if (!m_impl || !name || !*name || !FT_HAS_GLYPH_NAMES(m_impl->face)) return 0;
  QXCommonNS::QXMutex guard(FS_GlyphOutlineLock());
  Impl& impl = *m_impl;
  FT_Face face = impl.face;
  char buffer[kLongestName + 1];
  if (!impl.namesRead) {
    impl.namesRead = true;
    // The first glyph of each name, as the program's own look-up answers.
    const char* format = FT_Get_Font_Format(face);
    // Glyph indexes are stored in 16 bits, so a program with more than 0x10000 glyphs gets no
    // index.
    if (format && std::strcmp(format, "TrueType") == 0 && face->num_glyphs > 0 && face->num_glyphs <= 0x10000) {
      impl.namesUsable = true;
      impl.names.reserve(size_t(face->num_glyphs));
      for (FT_Long i = 0; i < face->num_glyphs && impl.namesUsable; ++i) {
        if (FT_Get_Glyph_Name(face, FT_UInt(i), buffer, sizeof buffer) != 0) continue;
        const size_t n = std::strlen(buffer);
        if (n >= kLongestName) impl.namesUsable = false;  // perhaps cut short
        if (n > 0) impl.names.emplace_back(nameHash({buffer, n}), uint16_t(i));
      }
      // Stable, so glyphs with equal hashes stay in glyph order and the loop below returns the
      // lowest glyph of a repeated name.
      if (impl.namesUsable) std::stable_sort(impl.names.begin(), impl.names.end(),
                                             [](const auto& a, const auto& b) { return a.first < b.first; });
      else impl.names = {};
    }
  }
  if (impl.namesUsable) {
    const std::string_view want(name);
    const uint32_t h = nameHash(want);
    auto it = std::lower_bound(impl.names.begin(), impl.names.end(), h,
                               [](const auto& e, uint32_t v) { return e.first < v; });
    for (; it != impl.names.end() && it->first == h; ++it)
      if (FT_Get_Glyph_Name(face, it->second, buffer, sizeof buffer) == 0 && want == buffer) return it->second;
    return 0;
  }
  const FT_UInt g = FT_Get_Name_Index(face, name);
  // An index beyond 16 bits is answered as 0, the same as a name not found.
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
  // select changes the face's current map, so one lock covers it and the look-up; otherwise
  // another thread could switch maps in between.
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
