// The font object behind HFONT, shared by measuring and text output.
#pragma once
#include <unicode/umachine.h>
#include <unicode/unistr.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdi/gdi_font.h"
#include "gdi_object.h"
#include "glyphsvc/font_info.h"

namespace gdi {
// A face's own names (language 0), read once for every font sharing the face.
struct FaceNames {
  std::once_flag once;
  icu::UnicodeString family, style, full;
};
}  // namespace gdi

struct HFONT__ : gdi::GdiObject {
  HFONT__() : GdiObject(OBJ_FONT) {}
  LOGFONTW lf{};
  QXFontService_NS::FS_FontInfo face;
  bool vertical = false;  // made from an "@" face name
  // The names of the face, shared with the fonts made from the same lookup;
  // null: read them from the face.
  std::shared_ptr<gdi::FaceNames> names;
  // The stock GUI font finds its face only when text, metrics or glyphs first
  // need it, so a context that never draws text never opens the font service.
  // Read the face through gdi::fontOf, which resolves it.
  std::atomic<bool> resolved{true};
  bool faceOk = true;
  std::u16string pendingFace;
  std::mutex resolveMutex;
  // The drawing faces (plain and emboldened) found for this font, kept so that
  // drawing text does not work out the face's file path again each time.
  mutable std::atomic<const void*> drawFaces[2] = {nullptr, nullptr};
  // The face's metrics at the font's height, read on first use.
  bool haveMetrics = false;
  bool metricsOk = false;
  QXFontService_NS::FS_NewTextMetricEx metrics;
  const QXFontService_NS::FS_NewTextMetricEx* getMetrics() {
    if (!haveMetrics) {
      haveMetrics = true;
      metricsOk = face.getOutlineTextMetrics(metrics, lf.lfHeight);
    }
    return metricsOk ? &metrics : nullptr;
  }
};

namespace gdi {
// The font selected in the context, or the stock GUI font, with its face
// resolved; null when no face could be made.
HFONT__* fontOf(HDC hdc);
// Font units to the font's logical size.
double unitScale(const HFONT__& f, const QXFontService_NS::FS_NewTextMetricEx& m);
// Advance of one code point along the text's direction, in logical units; a
// character the face lacks advances as the face that shows it (linkedFace).
double advanceOf(const HFONT__& f, UChar32 c, double scale);
// The installed face that shows a character the font's face lacks, as the
// system links fonts; false when the face has it or no face does.
bool linkedFace(const HFONT__& f, UChar32 c, QXFontService_NS::FS_FontInfo& out);
// The horizontal advance of a glyph of a linked face at the font's em, in
// logical units (scale as unitScale gives it for the font).
double linkedWidth(const HFONT__& f, const QXFontService_NS::FS_FontInfo& linked, uint16_t glyph, double scale);
// Complex text (right to left, joining or clustering scripts) needs shaping.
bool needsLayout(const char16_t* text, int count);
// The line shaped with the context's font: items in visual order (right to left
// reading with rtlReading), glyph ids, whole-unit advances, each glyph's text unit.
bool shapeLine(HDC hdc, const char16_t* text, int count, bool rtlReading, std::vector<WORD>& glyphs,
               std::vector<int>& advances, std::vector<int>& clusters);
}  // namespace gdi
