// Fonts of the formatter kit: a selected font (family, weight, style, and the
// face of the font service behind it) measures text; the font manager selects
// fonts by family through the font service.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxgeom.h"
#include "corelib/qxlang.h"
#include "corelib/qxlock.h"
#include "corelib/qxname.h"
#include "corelib/qxobject.h"
#include "corelib/qxvalue.h"
#include "layengine/ql_glyph_string.h"

namespace QXFontService_NS {
class FS_FontInfo;
}

namespace QelFont {

using QXCommonNS::QXLength;

class QLFont : public QXCommonNS::QXRCObject {
  QX_DECLARE_TYPE_INFO(QLFont, QXRCObject, 0x2F6B91A4u)

  // Font styles: 0 normal, 1 italic, 2 oblique.
  enum Style : int32_t { STYLE_NORMAL = 0, STYLE_ITALIC = 1, STYLE_OBLIQUE = 2 };
  // Flag bits.
  static constexpr uint32_t FLAG_VERTICAL = 2;

  // A font without a face measures every character at half an em.
  QLFont(const icu::UnicodeString& family, int32_t weight, int32_t style);
  ~QLFont() override;

  // Takes over a face of the font service (may be null).
  void setFace(std::unique_ptr<QXFontService_NS::FS_FontInfo> face);
  QXFontService_NS::FS_FontInfo* getFontInfo() const { return m_face.get(); }

  const icu::UnicodeString& getFaceName() const { return m_family; }
  int32_t getWeight() const { return m_weight; }
  int32_t getStyle() const { return m_style; }
  QXCommonNS::QXName getStyleName() const;
  uint32_t getFlags() const { return m_flags; }
  void setFlags(uint32_t flags) { m_flags = flags; }
  float getScaleFactor() const { return m_scale; }
  float getStretch() const { return m_stretch; }
  void setStretch(float stretch) { m_stretch = stretch; }
  int32_t getUnitsPerEm() const;
  // A design length is v * scaling unit / units per em of an em.
  float getScalingUnit() const { return 1.0f; }
  // A design value v at a size: v * unit * size / units per em.
  QXLength getSize(float value, QXLength fontSize) const;

  // The advance of `length` units of text from `index` at the size (a null
  // text or a range outside it measures what lies inside).
  QXLength getTextWidth1(QXLength fontSize, const icu::UnicodeString& text, int32_t index, int32_t length,
                         const void* reserved = nullptr) const;
  // The advance of `count` glyph entries from `first`.
  QXLength getTextWidthWithGlyphInfo(QXLength fontSize, const QLStringWithGlyphInfo& glyphs, int32_t first,
                                     int32_t count, int32_t, int32_t) const;
  // Ascent and descent at a size (positive lengths).
  QXLength getAltitude(QXLength fontSize) const;
  QXLength getDepth(QXLength fontSize) const;
  // The face's own metrics in design units (of getUnitsPerEm): ascent and
  // descent as positive values, and the average advance.
  float getAscent() const;
  float getDescent() const;
  float getAverageWidth() const;
  // The face has a glyph for the code point.
  bool hasGlyph(UChar32 c) const;
  // Glyph ids can be had from the face.
  bool isEnableGetGlyphID() const { return m_face != nullptr; }
  // The face's pair kerning through the text at the size: one value per UTF-16 unit plus
  // one, value i + 1 the kerning after unit i (a surrogate pair's after its second unit);
  // empty when the face has no kerning pairs.
  std::vector<QXLength> getPairKerningValues(QXLength fontSize, const icu::UnicodeString& text) const;
  // Held by every device from selecting the font's device font to the end of its output.
  QXCommonNS::QXLock& getDeviceFontLock() const { return m_deviceFontLock; }
  // The text layout cache a device keeps with the font (null until the device fills it);
  // the font hands it to `release` when it goes.
  void** getScriptCache() const { return &m_scriptCache; }
  void setScriptCacheRelease(void (*release)(void**)) const { m_scriptCacheRelease = release; }
  // The text as it can be written: without control characters other than line feed, carriage
  // return and tab (which become blanks when `lineBreaksAsBlanks`), unpaired surrogates and
  // noncharacters, and without soft hyphens unless `keepSoftHyphens`.
  static icu::UnicodeString getAvailableString(const icu::UnicodeString& text, bool lineBreaksAsBlanks,
                                               bool keepSoftHyphens);

private:
  icu::UnicodeString m_family;
  int32_t m_weight;
  int32_t m_style;
  uint32_t m_flags = 0;
  float m_scale = 1.0f;
  float m_stretch = 1.0f;
  std::unique_ptr<QXFontService_NS::FS_FontInfo> m_face;
  mutable QXCommonNS::QXLock m_deviceFontLock;
  mutable void* m_scriptCache = nullptr;
  mutable void (*m_scriptCacheRelease)(void**) = nullptr;
};

class QLFontManager {
public:
  QLFontManager();
  ~QLFontManager();

  // The family through the font service; an empty family takes the default
  // family. Throws QXError when no face of that family can be had.
  QXCommonNS::QXPtr<QLFont> selectFont(const icu::UnicodeString& family, int32_t writingMode,
                                       const QXCommonNS::QXScript& script, const QXCommonNS::QXLang& lang,
                                       int32_t weight, const QXCommonNS::QXName& style,
                                       const QXCommonNS::QXName& variant = QXCommonNS::QXName(),
                                       const QXCommonNS::QXName& stretch = QXCommonNS::QXName(),
                                       const QXCommonNS::QXName& adjust = QXCommonNS::QXName());

  // The first family of a comma-separated list whose face shows `c`; when
  // none does and `fallbackLevel` is above 0, a family of the font service
  // for the script (the default family for CJK scripts), and failing that
  // the first family that can be had. Throws QXError when none can be had.
  QXCommonNS::QXPtr<QLFont> selectFontEx(const icu::UnicodeString& families, int32_t writingMode,
                                         const QXCommonNS::QXScript& script, const QXCommonNS::QXLang& lang,
                                         UChar32 c, int32_t fallbackLevel, int32_t weight,
                                         const QXCommonNS::QXName& style,
                                         const QXCommonNS::QXName& variant = QXCommonNS::QXName(),
                                         const QXCommonNS::QXName& stretch = QXCommonNS::QXName(),
                                         const QXCommonNS::QXName& adjust = QXCommonNS::QXName());

  const icu::UnicodeString& getDefaultFamily() const { return m_defaultFamily; }
  void setDefaultFamily(const icu::UnicodeString& family) { m_defaultFamily = family; }
  // A switch the caller may turn off around a selection (font substitution
  // messages, for one); selection itself does not read it.
  bool getSwitch() const { return m_switch; }
  void setSwitch(bool on) { m_switch = on; }
  int32_t getSelectCount() const { return m_selectCount; }

private:
  icu::UnicodeString m_defaultFamily;
  bool m_switch = true;
  int32_t m_selectCount = 0;
};

}  // namespace QelFont
