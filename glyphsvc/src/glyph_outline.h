// Glyph outlines through FreeType, for the facade's getGlyphDrawInfo.
#pragma once
#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "corelib/qxlock.h"
#include "glyphsvc/glyph_outline.h"

namespace QXFontService_NS {

class FS_BaseFont;

// Fills info for the glyph of the font's face; false (info untouched) without
// a font, without a FreeType face, or when the glyph does not load. Every call
// runs under one process-wide lock.
bool FS_GetGlyphDrawInfo(FS_BaseFont* font, int face, uint16_t glyph, FS_GlyphDrawInfo& info, bool vertical);

// The same for a face opened elsewhere; the caller holds FS_GlyphOutlineLock.
bool FS_GetFaceGlyphDrawInfo(FT_Face face, uint16_t glyph, FS_GlyphDrawInfo& info, bool vertical);

// The lock of every outline request; font classes that call FreeType on
// their faces elsewhere take it too.
QXCommonNS::QXLock& FS_GlyphOutlineLock();

}  // namespace QXFontService_NS
