// What a face answers once its tables are loaded: glyph ids (with vertical forms
// and end-user-defined characters), advance widths, kerning and text metrics.
#include <cstdlib>

#include "sfnt_face.h"
#include "sfnt_bytes.h"

namespace QXFontService_NS {

using namespace FS_TrueTypeInfo;

namespace {
using sfnt_bytes::be16;
}  // namespace

float FS_SfntFace::scale(float v, int size) const {
  if (size == 0) return v;
  const float base = size < 0 ? float(unitsPerEm) : float(usWinAscent) + float(usWinDescent);
  if (base == 0) return 0;
  return v * float(size < 0 ? -size : size) / base;
}

uint16_t FS_SfntFace::getGlyphID(int code, bool vertical) const {
  uint16_t g = usableOrNone(lookupGlyph(code));
  if (vertical && g != 0xFFFF) {
    uint16_t v = getVerticalSubstitute(g);
    if (v == 0xFFFF) v = getMortSubstitute(g);
    // A vertical form the face cannot draw leaves the glyph as it is.
    if (v != 0xFFFF && hasUsableGlyph(v)) g = v;
  }
  return g;
}

uint16_t FS_SfntFace::getVerticalSubstitute(uint16_t glyph) const {
  const TTI_LayoutTable* table = gsub();
  if (!table || !table->features.firstVertFeature) return 0xFFFF;
  const TTI_Feature& f = *table->features.firstVertFeature;
  for (int n = 0; n < f.lookupCount; ++n) {
    const TTI_Lookup* lookup = getFeatureLookup(*table, f, n);
    if (!lookup) continue;
    for (const auto& sub : lookup->subTables) {
      if (!sub) continue;
      uint16_t v = sub->substitute(glyph);
      if (v != 0xFFFF) return v;
    }
  }
  return 0xFFFF;
}

uint16_t FS_SfntFace::getMortSubstitute(uint16_t glyph) const {
  if (mortPairCount <= 0) return 0xFFFF;
  size_t lo = 0, hi = mortPairs.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (mortPairs[mid].glyph == glyph) return mortPairs[mid].substitute;
    if (glyph < mortPairs[mid].glyph)
      hi = mid;
    else
      lo = mid + 1;
  }
  return 0xFFFF;
}

bool FS_SfntFace::hasVerticalGlyph() const {
  const TTI_LayoutTable* table = gsub();
  return (table && table->features.firstVertFeature) || mortPairCount > 0;
}

bool FS_SfntFace::getGlyphIDs(const UnicodeString& text, uint16_t* glyphs, int& count, bool vertical,
                              int* firstMissing) const {
  if (firstMissing) *firstMissing = -1;
  count = 0;
  bool allFound = true;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 code = text.char32At(i);
    uint16_t g;
    if (code == 0xFFFF) {
      g = 0xFFFF;
      allFound = false;
    } else {
      g = getGlyphID(code, vertical);
      if (g == 0xFFFF && allFound) {
        if (eudc && code < 0x10000 && eudc->isEudcCode(code) &&
            eudc->getEudcGlyph(code, hasVerticalGlyph(), 0, vertical, nullptr)) {
          g = 0;
        } else {
          g = usDefaultChar != 0 ? getGlyphID(usDefaultChar, vertical) : 0xFFFF;
          if (firstMissing && *firstMissing == -1) *firstMissing = i;
          allFound = false;
        }
      }
    }
    glyphs[count++] = g;
  }
  return true;
}

uint16_t FS_SfntFace::getAdvanceWidth(uint16_t glyph) const {
  if (!hMetrics || hMetricCount == 0) return 0;
  size_t i = glyph < hMetricCount ? glyph : hMetricCount - 1;
  return be16(hMetrics + i * 4);
}

int16_t FS_SfntFace::defaultAdvance() const {
  const uint8_t* metrics = hMetrics;
  if (!metrics || hMetricCount == 0) return 0;
  if (defaultCountedFor_.load(std::memory_order_acquire) == metrics)
    return defaultAdvance_.load(std::memory_order_relaxed);
  // The counters are kept per thread and cleared after use.
  thread_local std::vector<uint32_t> counts(65536, 0);
  uint32_t best = 0;
  int16_t found = 0;
  for (size_t i = 0; i < hMetricCount; ++i) {
    const uint32_t n = ++counts[be16(metrics + i * 4)];
    if (n > best) {
      best = n;
      found = static_cast<int16_t>(be16(metrics + i * 4));
    }
  }
  for (size_t i = 0; i < hMetricCount; ++i) counts[be16(metrics + i * 4)] = 0;
  defaultAdvance_.store(found, std::memory_order_relaxed);
  defaultCountedFor_.store(metrics, std::memory_order_release);
  return found;
}

float FS_SfntFace::getTextWidth(const UnicodeString& text, int size, bool vertical, int* firstMissing) const {
  const float base = size < 0 ? float(unitsPerEm) : float(usWinAscent) + float(usWinDescent);
  const float factor = float(size < 0 ? -size : size);
  if (firstMissing) *firstMissing = -1;
  float eudcWidth = 0;
  double sum = 0;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 code = text.char32At(i);
    uint16_t g = getGlyphID(code, vertical);
    if (g == 0xFFFF) {
      float w = 0;
      if (eudc && code < 0x10000 && eudc->isEudcCode(code) &&
          eudc->getEudcGlyph(code, hasVerticalGlyph(), size, vertical, &w)) {
        eudcWidth += w;
        continue;
      }
      if (firstMissing && *firstMissing == -1) *firstMissing = i;
      g = usDefaultChar != 0 ? getGlyphID(usDefaultChar, vertical) : 0xFFFF;
      if (g == 0xFFFF) g = 0;
    }
    sum += getAdvanceWidth(g);
  }
  return eudcWidth + (base == 0 ? 0.0f : factor * float(sum) / base);
}

float FS_SfntFace::getGlyphWidth(uint16_t glyph, int size, bool) const {
  if (glyph == 0xFFFF && usDefaultChar != 0) glyph = getGlyphID(usDefaultChar, false);
  if (glyph == 0xFFFF) return 0;
  return scale(float(getAdvanceWidth(glyph)), size);
}

uint16_t FS_SfntFace::getEudcGlyphID(int code) const {
  uint16_t g = usableOrNone(lookupGlyph(code));
  if (g != 0xFFFF && getAdvanceWidth(g) == 0) return 0xFFFF;
  return g;
}

float FS_SfntFace::getDefaultCharWidth(int size) const { return scale(float(defaultAdvance()), size); }

float FS_SfntFace::getDefaultVertOriginY(int size) const {
  if (hasVertOrigins) return scale(float(defaultVertOrigin), size);
  // The ascender as text engines take it: hhea's, else OS/2's.
  const int32_t ascent = ascender != 0 || descender != 0 ? ascender : hasOS2 ? sTypoAscender : usWinAscent;
  return scale(float(ascent), size);
}

float FS_SfntFace::getVertOriginY(uint16_t glyph, int size) const {
  // The glyphs' entries are in glyph order.
  size_t lo = 0, hi = vertOrigins.size() / 4;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const uint16_t g = be16(&vertOrigins[mid * 4]);
    if (g == glyph) return scale(float(static_cast<int16_t>(be16(&vertOrigins[mid * 4 + 2]))), size);
    if (g < glyph) lo = mid + 1;
    else hi = mid;
  }
  return getDefaultVertOriginY(size);
}

bool FS_SfntFace::hasPairKerningInfo(bool vertical) const {
  return kernPairCount > 0 && (kernCoverage & 3) == (vertical ? 0 : 1);
}

float FS_SfntFace::getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical) const {
  if (!hasPairKerningInfo(vertical)) return 0;
  const size_t n = kernPairs.size() / 6;
  if (n == 0) return 0;
  const uint32_t key = (uint32_t(left) << 16) | right;
  int64_t lo = 0, hi = int64_t(n) - 1;
  while (lo <= hi) {
    int64_t mid = (lo + hi) / 2;
    const uint8_t* p = &kernPairs[size_t(mid) * 6];
    const uint32_t k = (uint32_t(be16(p)) << 16) | be16(p + 2);
    if (k == key) {
      const float v = float(static_cast<int16_t>(be16(p + 4)));
      if (size < 0) return unitsPerEm == 0 ? 0 : v * float(-size) / float(unitsPerEm);
      return v;
    }
    if (key < k)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return 0;
}

bool FS_SfntFace::fillTextMetrics(FS_SfntTextMetrics& out, int size, bool windowsMode) const {
  const float base = size < 0 ? float(unitsPerEm) : float(usWinAscent) + float(usWinDescent);
  const float s = base == 0 ? 0.0f : float(size < 0 ? -size : size) / base;
  const float winA = float(usWinAscent), winD = float(usWinDescent);
  out.ascent = s * winA;
  out.descent = s * winD;
  out.capHeight = s * float(sCapHeight);
  if (windowsMode) {
    out.internalLeadingA = out.internalLeadingD = (s * winD + s * winA - s * float(unitsPerEm)) / 2;
  } else {
    float d = float(sTypoDescender);
    if (d > 0) d = -d;
    const float a = float(sTypoAscender);
    const float g = d + winD;
    const float h = float(unitsPerEm) + d - a;
    float l = h / 2;
    if (g < l) l = g;
    out.internalLeadingA = s * (l + (winA - a) - h);
    out.internalLeadingD = s * (g - l);
    out.typoAscender = s * a;
    out.typoDescender = s * d;
    out.typoLineGap = s * float(sTypoLineGap);
    out.vertTypoAscender = s * float(vertTypoAscender);
    float vd = float(vertTypoDescender);
    if (vd > 0) vd = -vd;
    out.vertTypoDescender = s * vd;
    out.vertTypoLineGap = s * float(vertTypoLineGap);
  }
  out.externalLeading = s * float(lineGap);
  out.aveCharWidth = s * float(xAvgCharWidth);
  out.maxCharWidth = s * (float(xMax) - float(xMin));
  out.italicAngle = italicAngle;
  int32_t pf = isFixedPitch ? 0 : 1;
  if (panose[0] == 2 && panose[1] >= 2 && panose[1] <= 10) pf += 16;
  if (panose[0] == 3) pf |= 0x40;
  out.pitchAndFamily = pf;
  out.symbolic = familyClass == 12 || (familyClass == 0 && isSymbolFont);
  for (int i = 0; i < 4; ++i) out.unicodeRange[i] = ulUnicodeRange[i];
  out.codePageRange[0] = ulCodePageRange1;
  out.codePageRange[1] = ulCodePageRange2;
  out.box[0] = s * float(xMin);
  out.box[1] = s * float(yMin);
  out.box[2] = s * float(xMax);
  out.box[3] = s * float(yMax);
  return true;
}

int FS_SfntFace::getGlyphClass(uint16_t glyph) const {
  if (glyph == 0xFFFF || !glyphDef.glyphClassDef) return -1;
  return glyphDef.glyphClassDef->getClass(glyph);
}

int FS_SfntFace::getMarkAttachClass(uint16_t glyph) const {
  if (glyph == 0xFFFF || !glyphDef.markAttachClassDef) return -1;
  return glyphDef.markAttachClassDef->getClass(glyph);
}

}  // namespace QXFontService_NS
