#include "layengine/ql_font.h"

#include <array>
#include <cmath>

#include "corelib/qxerror.h"
#include "glyphsvc/font_info.h"
#include "glyphsvc/text_metric.h"

namespace QelFont {

QLFont::QLFont(const icu::UnicodeString& family, int32_t weight, int32_t style)
    : m_family(family), m_weight(weight == 0 ? 400 : weight), m_style(style) {}

QLFont::~QLFont() {
  if (m_scriptCache && m_scriptCacheRelease) m_scriptCacheRelease(&m_scriptCache);
}

std::vector<QXLength> QLFont::getPairKerningValues(QXLength fontSize, const icu::UnicodeString& text) const {
  std::vector<QXLength> out;
  const bool vertical = (m_flags & FLAG_VERTICAL) != 0;
  if (!m_face || !m_face->hasPairKerningInfo(vertical) || text.isEmpty()) return out;
  out.assign(size_t(text.length()) + 1, QXLength(0.0f));
  int32_t previousEnd = -1;
  uint16_t previous = 0;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    const int32_t n = U16_LENGTH(c);
    const uint16_t glyph = m_face->getGlyphID(c, vertical);
    const bool known = glyph != 0 && glyph != 0xFFFF;
    if (previousEnd >= 0 && known) {
      // Design units first: an em of units-per-em.
      const float units = m_face->getPairKerningValue(previous, glyph, -getUnitsPerEm(), vertical);
      out[size_t(previousEnd)] = getSize(units, fontSize);
    }
    previous = glyph;
    previousEnd = known ? i + n : -1;
    i += n;
  }
  return out;
}

void QLFont::setFace(std::unique_ptr<QXFontService_NS::FS_FontInfo> face) { m_face = std::move(face); }

QXCommonNS::QXName QLFont::getStyleName() const {
  switch (m_style) {
    case STYLE_ITALIC: return QXCommonNS::QXName("italic");
    case STYLE_OBLIQUE: return QXCommonNS::QXName("oblique");
    default: return QXCommonNS::QXName("normal");
  }
}

int32_t QLFont::getUnitsPerEm() const {
  const int upem = m_face ? m_face->getUnitsPerEm() : 0;
  return upem > 0 ? upem : 1000;
}

QXLength QLFont::getSize(float value, QXLength fontSize) const {
  return QXLength(value * getScalingUnit() * fontSize.getPoints() / getUnitsPerEm() * m_scale);
}

QXLength QLFont::getTextWidth1(QXLength fontSize, const icu::UnicodeString& text, int32_t index, int32_t length,
                               const void*) const {
  if (index < 0) index = 0;
  if (length < 0 || index + length > text.length()) length = text.length() - index;
  if (length <= 0) return QXLength(0.0f);
  const icu::UnicodeString part(text, index, length);
  float units;
  if (m_face) {
    // An em of units-per-em: the advance in design units.
    units = m_face->getTextWidth(part, -getUnitsPerEm(), (m_flags & FLAG_VERTICAL) != 0, nullptr);
  } else {
    units = static_cast<float>(part.countChar32()) * getUnitsPerEm() / 2;
  }
  return getSize(units, fontSize);
}

QXLength QLFont::getTextWidthWithGlyphInfo(QXLength fontSize, const QLStringWithGlyphInfo& glyphs, int32_t first,
                                           int32_t count, int32_t, int32_t) const {
  float units = 0;
  const int32_t n = static_cast<int32_t>(glyphs.glyphs.size());
  for (int32_t i = first < 0 ? 0 : first; i < n && i < first + count; ++i)
    if (glyphs.glyphs[i].glyphId != 0xFFFF) units += glyphs.glyphs[i].advance;
  return getSize(units, fontSize);
}

QXLength QLFont::getAltitude(QXLength fontSize) const { return QXLength(fontSize.getPoints() * 0.88f * m_scale); }

QXLength QLFont::getDepth(QXLength fontSize) const { return QXLength(fontSize.getPoints() * 0.12f * m_scale); }

namespace {
// Metrics of a face in design units, or the half-em defaults of a font without one.
QXFontService_NS::FS_NewTextMetricEx designMetrics(const QXFontService_NS::FS_FontInfo* face, int upem) {
  QXFontService_NS::FS_NewTextMetricEx tm;
  if (!face || !face->getOutlineTextMetrics(tm, -upem) || !tm.hasValue()) {
    tm = QXFontService_NS::FS_NewTextMetricEx();
    tm.ascent = 0.88f * upem;
    tm.descent = 0.12f * upem;
    tm.aveCharWidth = 0.5f * upem;
  }
  return tm;
}
}  // namespace

float QLFont::getAscent() const { return designMetrics(m_face.get(), getUnitsPerEm()).getAscent(); }

float QLFont::getDescent() const { return std::fabs(designMetrics(m_face.get(), getUnitsPerEm()).getDescent()); }

float QLFont::getAverageWidth() const {
  const float w = designMetrics(m_face.get(), getUnitsPerEm()).getAveCharWidth();
  return w > 0 ? w : 0.5f * getUnitsPerEm();
}

bool QLFont::hasGlyph(UChar32 c) const {
  if (!m_face) return false;
  const uint16_t g = m_face->getGlyphID(c, false);
  return g != 0 && g != 0xFFFF;
}

icu::UnicodeString QLFont::getAvailableString(const icu::UnicodeString& text, bool lineBreaksAsBlanks,
                                              bool keepSoftHyphens) {
  icu::UnicodeString out;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i = text.moveIndex32(i, 1);
    if (c == u'\n' || c == u'\r' || c == u'\t') {
      out.append(lineBreaksAsBlanks ? UChar32(u' ') : c);
      continue;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
    if (U_IS_SURROGATE(c) || U_IS_UNICODE_NONCHAR(c)) continue;
    if (c == 0xAD && !keepSoftHyphens) continue;
    out.append(c);
  }
  return out;
}

namespace {

// The faces a generic family name stands for, best first (the standard PostScript faces,
// which the font service aliases to their metric twins, before the others); none for others.
std::array<const char16_t*, 4> genericFaces(const icu::UnicodeString& family) {
  if (family == u"serif") return {u"Times", u"Liberation Serif", u"DejaVu Serif", nullptr};
  if (family == u"sans-serif") return {u"Helvetica", u"Liberation Sans", u"DejaVu Sans", nullptr};
  if (family == u"monospace") return {u"Courier", u"Liberation Mono", u"DejaVu Sans Mono", nullptr};
  return {nullptr, nullptr, nullptr, nullptr};
}

}  // namespace

QLFontManager::QLFontManager() : m_defaultFamily(u"IPAMincho") {}

QLFontManager::~QLFontManager() = default;

QXCommonNS::QXPtr<QLFont> QLFontManager::selectFont(const icu::UnicodeString& family, int32_t,
                                                    const QXCommonNS::QXScript&, const QXCommonNS::QXLang&,
                                                    int32_t weight, const QXCommonNS::QXName& style,
                                                    const QXCommonNS::QXName&, const QXCommonNS::QXName&,
                                                    const QXCommonNS::QXName&) {
  ++m_selectCount;
  static const bool serviceOpen = QXFontService_NS::FontServiceOpen(nullptr) == QXFontService_NS::FS_NO_ERROR;
  if (!serviceOpen) throw QXCommonNS::QXError(4105, u"The font service cannot be opened");
  const icu::UnicodeString name = family.isEmpty() ? m_defaultFamily : family;
  const icu::UnicodeString styleText = style.toString();
  const int32_t styleCode = styleText == u"italic" ? QLFont::STYLE_ITALIC
                            : styleText == u"oblique" ? QLFont::STYLE_OBLIQUE
                                                      : QLFont::STYLE_NORMAL;
  // "@" before a family asks for its vertical font: the same face, measured and drawn
  // with its vertical metrics and glyph forms.
  const bool vertical = name.startsWith(u"@") && name.length() > 1;
  const icu::UnicodeString faceName = vertical ? icu::UnicodeString(name, 1) : name;
  auto face = std::make_unique<QXFontService_NS::FS_FontInfo>();
  bool found = face->createFont(faceName, weight, styleCode != QLFont::STYLE_NORMAL);
  // A generic family takes the first installed face of its kind.
  for (const char16_t* installed : genericFaces(faceName)) {
    if (found || !installed) break;
    found = face->createFont(icu::UnicodeString(installed), weight, styleCode != QLFont::STYLE_NORMAL);
  }
  if (!found) throw QXCommonNS::QXError(4105, icu::UnicodeString(u"Font not found: ") + name);
  QXCommonNS::QXPtr<QLFont> font = new QLFont(name, weight, styleCode);
  font->setFace(std::move(face));
  if (vertical) font->setFlags(font->getFlags() | QLFont::FLAG_VERTICAL);
  return font;
}

QXCommonNS::QXPtr<QLFont> QLFontManager::selectFontEx(const icu::UnicodeString& families, int32_t writingMode,
                                                      const QXCommonNS::QXScript& script,
                                                      const QXCommonNS::QXLang& lang, UChar32 c,
                                                      int32_t fallbackLevel, int32_t weight,
                                                      const QXCommonNS::QXName& style,
                                                      const QXCommonNS::QXName& variant,
                                                      const QXCommonNS::QXName& stretch,
                                                      const QXCommonNS::QXName& adjust) {
  QXCommonNS::QXPtr<QLFont> first;
  auto tryFamily = [&](const icu::UnicodeString& family) -> QXCommonNS::QXPtr<QLFont> {
    QXCommonNS::QXPtr<QLFont> font;
    try {
      font = selectFont(family, writingMode, script, lang, weight, style, variant, stretch, adjust);
    } catch (const QXCommonNS::QXError&) {
      return nullptr;
    }
    if (!first) first = font;
    return c < 0 || font->hasGlyph(c) ? font : nullptr;
  };
  int32_t start = 0;
  while (start <= families.length()) {
    int32_t end = families.indexOf(u',', start);
    if (end < 0) end = families.length();
    icu::UnicodeString family(families, start, end - start);
    family.trim();
    if (!family.isEmpty() || families.isEmpty())
      if (QXCommonNS::QXPtr<QLFont> font = tryFamily(family)) return font;
    start = end + 1;
  }
  if (fallbackLevel > 0) {
    const QXCommonNS::QXScript s = c >= 0 ? QXCommonNS::QXScript::getScript(c) : script;
    const bool cjk = s.isCJK() || script.isCJK();
    const icu::UnicodeString fallbacks[] = {cjk ? m_defaultFamily : icu::UnicodeString(u"DejaVu Sans"),
                                            icu::UnicodeString(u"IPAGothic")};
    for (const icu::UnicodeString& family : fallbacks)
      if (QXCommonNS::QXPtr<QLFont> font = tryFamily(family)) return font;
  }
  if (first) return first;
  throw QXCommonNS::QXError(4105, icu::UnicodeString(u"Font not found: ") + families);
}

}  // namespace QelFont
