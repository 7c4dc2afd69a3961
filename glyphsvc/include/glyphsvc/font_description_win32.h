// The Windows font records that font descriptions and text metrics can be
// built from. Only their layout is kept; nothing on this platform produces
// them, so they live in the font service's namespace.
#pragma once
#include <cstdint>

namespace QXFontService_NS {

struct LOGFONTW {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char16_t lfFaceName[32] = {};
};

struct ENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  char16_t elfFullName[64] = {};
  char16_t elfStyle[32] = {};
  char16_t elfScript[32] = {};
};

struct NEWTEXTMETRICW {
  int32_t tmHeight = 0;
  int32_t tmAscent = 0;
  int32_t tmDescent = 0;
  int32_t tmInternalLeading = 0;
  int32_t tmExternalLeading = 0;
  int32_t tmAveCharWidth = 0;
  int32_t tmMaxCharWidth = 0;
  int32_t tmWeight = 0;
  int32_t tmOverhang = 0;
  int32_t tmDigitizedAspectX = 0;
  int32_t tmDigitizedAspectY = 0;
  char16_t tmFirstChar = 0;
  char16_t tmLastChar = 0;
  char16_t tmDefaultChar = 0;
  char16_t tmBreakChar = 0;
  uint8_t tmItalic = 0;
  uint8_t tmUnderlined = 0;
  uint8_t tmStruckOut = 0;
  uint8_t tmPitchAndFamily = 0;
  uint8_t tmCharSet = 0;
  uint32_t ntmFlags = 0;
  uint32_t ntmSizeEM = 0;
  uint32_t ntmCellHeight = 0;
  uint32_t ntmAvgWidth = 0;
};

struct FONTSIGNATURE {
  uint32_t fsUsb[4] = {};
  uint32_t fsCsb[2] = {};
};

struct NEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
};

}  // namespace QXFontService_NS
