// Values shared by the drawing wrapper's classes: colours, rectangles,
// palettes, encoder parameters and the export marker.
#pragma once
#include <cstdint>

#include "gdi/gdi_types.h"

#define GPWRAP_API __attribute__((visibility("default")))

namespace QxGdiPlus {

using ARGB = uint32_t;

// A COLORREF with an opacity: alpha is opacity * 255 truncated and clamped to 0..255.
GPWRAP_API ARGB toArgb(float opacity, COLORREF color);
inline ARGB toArgb(COLORREF color) { return 0xFF000000u | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color); }

struct QLGpPointF {
  float X;
  float Y;
};

struct QLGpRectF {
  float X;
  float Y;
  float Width;
  float Height;
};

// Palette record: flags, count, then count entries.
struct QLGpColorPalette {
  uint32_t Flags;
  uint32_t Count;
  ARGB Entries[1];
};
inline constexpr uint32_t PaletteFlagsHasAlpha = 0x0001;
inline constexpr uint32_t PaletteFlagsGrayScale = 0x0002;

struct QLGpGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
inline bool operator==(const QLGpGuid& a, const QLGpGuid& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// The encoder parameter that the JPEG encoder reads: quality 0..100.
inline constexpr QLGpGuid EncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
inline constexpr uint32_t EncoderParameterValueTypeLong = 4;

struct QLGpEncoderParameter {
  QLGpGuid Guid;
  uint32_t NumberOfValues;
  uint32_t Type;
  void* Value;
};

struct QLGpEncoderParameters {
  uint32_t Count;
  QLGpEncoderParameter Parameter[1];
};

}  // namespace QxGdiPlus
