// The metrics of a face in floating point, with its Unicode-subset and
// code-page coverage and the script tests callers pick fonts by.
#pragma once
#include <cstdint>

#include "glyphsvc/font_description_win32.h"

namespace QXFontService_NS {

struct FS_FontEntry;

// OS/2 Unicode-range bit numbers (0 to 127); the named ones are those the
// script tests read, any other number in range may be passed as well.
enum UnicodeSubsetBitFields : int {
  USB_BASIC_LATIN = 0,
  USB_GREEK = 7,
  USB_CYRILLIC = 9,
  USB_HEBREW = 11,
  USB_ARABIC = 13,
  USB_DEVANAGARI = 15,
  USB_BENGALI = 16,
  USB_GURMUKHI = 17,
  USB_GUJARATI = 18,
  USB_ORIYA = 19,
  USB_TAMIL = 20,
  USB_TELUGU = 21,
  USB_KANNADA = 22,
  USB_MALAYALAM = 23,
  USB_THAI = 24,
  USB_LAO = 25,
  USB_MATH_OPERATORS = 38,
  USB_HIRAGANA = 49,
  USB_KATAKANA = 50,
  USB_HANGUL = 56,
  USB_CJK_SYMBOLS_PUNCTUATION_EXT = 65,  // bit 65 counts as Japanese
  USB_TIBETAN = 70,
  USB_SINHALA = 73,
  USB_KHMER = 80,
  USB_MATH_ALPHANUMERIC = 89,
  USB_LAST = 127,
};

class FS_NewTextMetricEx {
public:
  FS_NewTextMetricEx() = default;
  explicit FS_NewTextMetricEx(const NEWTEXTMETRICEXW& tm);
  FS_NewTextMetricEx(const FS_NewTextMetricEx&) = default;
  FS_NewTextMetricEx& operator=(const FS_NewTextMetricEx&) = default;
  ~FS_NewTextMetricEx() = default;

  float getAscent() const { return ascent; }
  float getDescent() const { return descent; }
  float getCapHeight() const { return capHeight; }
  float getInternalLeadingA() const { return internalLeadingA; }
  float getInternalLeadingD() const { return internalLeadingD; }
  float getTypoAscender() const { return typoAscender; }
  float getTypoDescender() const { return typoDescender; }
  float getTypoLineGap() const { return typoLineGap; }
  float getVertTypoAscender() const { return vertTypoAscender; }
  float getVertTypoDescender() const { return vertTypoDescender; }
  float getVertTypoLineGap() const { return vertTypoLineGap; }
  float getExternalLeading() const { return externalLeading; }
  float getAveCharWidth() const { return aveCharWidth; }
  float getMaxCharWidth() const { return maxCharWidth; }
  float getItalicAngle() const { return italicAngle; }

  uint32_t getCodePageBits0() const { return codePageBits[0]; }
  // Sets the given bits of code-page word 0.
  void setCodePageBits0(uint32_t bits) { codePageBits[0] |= bits; }

  // Bit n (0 to 127) of the Unicode-subset bits; false outside that range.
  bool checkUSB(UnicodeSubsetBitFields n) const;
  // With a font entry that has a Unicode range: whether code lies in it;
  // otherwise true.
  bool isInUnicodeRange(int code) const;

  bool hasValue() const { return ascent != 0; }
  bool hasTypoInfo() const { return typoAscender != 0; }
  bool hasVertTypoInfo() const { return vertTypoAscender != 0; }
  bool isItalic() const { return italicAngle != 0; }
  bool isFixedPitch() const { return (pitchAndFamily & 1u) == 0; }
  bool isSerifLike() const { return (pitchAndFamily & 0x70u) == 0x10u; }
  bool isScriptLike() const { return (pitchAndFamily & 0x70u) == 0x40u; }

  bool isLatin1() const { return usb(0) || checkFSCharSet(1u << 0); }
  bool isGreek() const { return usb(7) || checkFSCharSet(1u << 3); }
  bool isCyrillic() const { return usb(9) || checkFSCharSet(1u << 2); }
  bool isHebrew() const { return usb(11) || checkFSCharSet(1u << 5); }
  bool isArabic() const { return usb(13) || checkFSCharSet(1u << 6); }
  bool isDevanagari() const { return usb(15); }
  bool isBengali() const { return usb(16); }
  bool isGurmukhi() const { return usb(17); }
  bool isGujarati() const { return usb(18); }
  bool isOriya() const { return usb(19); }
  bool isTamil() const { return usb(20); }
  bool isTelugu() const { return usb(21); }
  bool isKannada() const { return usb(22); }
  bool isMalayalam() const { return usb(23); }
  bool isThai() const { return usb(24) || checkFSCharSet(1u << 16); }
  bool isLao() const { return usb(25); }
  bool isMathOperator() const { return usb(38) || usb(89); }
  bool isHiragana() const { return usb(49) || checkFSCharSet(1u << 17); }
  bool isKatakana() const { return usb(50) || checkFSCharSet(1u << 17); }
  bool isJapanese() const { return usb(49) || usb(50) || checkFSCharSet(1u << 17) || usb(65); }
  bool isKorean() const { return usb(56) || checkFSCharSet(1u << 19); }
  bool isChineseSimp() const { return checkFSCharSet(1u << 18); }
  bool isChineseTrad() const { return checkFSCharSet(1u << 20); }
  bool isTibetan() const { return usb(70); }
  bool isSinhala() const { return usb(73); }
  bool isKhmer() const { return usb(80); }

  // Made for exactly one East Asian code page (code-page word 0 only).
  bool isJapaneseEncoding() const { return isJapanese() && (codePageBits[0] & ~(1u << 17)) == 0; }
  bool isChineseSimpEncoding() const { return codePageBits[0] == (1u << 18); }
  bool isKoreanEncoding() const {
    return (usb(56) || checkFSCharSet(1u << 19)) && (codePageBits[0] & ~(1u << 19)) == 0;
  }
  bool isChineseTradEncoding() const { return codePageBits[0] == (1u << 20); }

  float ascent = 0;
  float descent = 0;  // positive distance below the baseline
  float capHeight = 0;
  float internalLeadingA = 0;
  float internalLeadingD = 0;
  float typoAscender = 0;
  float typoDescender = 0;
  float typoLineGap = 0;
  float vertTypoAscender = 0;
  float vertTypoDescender = 0;
  float vertTypoLineGap = 0;
  float externalLeading = 0;
  float aveCharWidth = 0;
  float maxCharWidth = 0;
  float italicAngle = 0;
  // Bit 0 set: variable pitch; bits 4 to 6 the family (0x10 serif, 0x40 script).
  uint32_t pitchAndFamily = 1;
  bool symbolic = false;
  uint32_t unicodeSubsetBits[4] = {0, 0, 0, 0};  // bit n in word n / 32
  uint32_t codePageBits[2] = {0, 0};
  float bbox[4] = {0, 0, 0, 0};  // x min, y min, x max, y max
  const FS_FontEntry* fontEntry = nullptr;  // not owned

private:
  bool usb(int n) const { return checkUSB(static_cast<UnicodeSubsetBitFields>(n)); }
  bool checkFSCharSet(uint32_t mask) const { return (codePageBits[0] & mask) != 0; }
};

}  // namespace QXFontService_NS
