// The per-file settings that a font folder's configuration gives one font
// file. A font object keeps a pointer to the record of its file.
#pragma once
#include <memory>

#include "corelib/qxchar.h"
#include "corelib/qxuri.h"

namespace QXFontService_NS {

struct FS_FontEntry {
  QXCommonNS::QXUri glyphList;           // glyph-name table of a Type 1 font
  bool skipGlyphNameMapping = false;
  bool exclude = false;                  // the folder scan skips the file
  bool useZeroGlyphId = false;           // glyph 0 from a cmap is a glyph, not a miss
  float fontSizeAdjust = 1.0f;
  float baselineAdjust = 0.0f;
  std::unique_ptr<QXCommonNS::QXUnicodeRange> unicodeRange;  // none: every code point
};

}  // namespace QXFontService_NS
