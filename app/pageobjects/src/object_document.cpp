#include "pageobjects/object_document.h"

#include <cstdint>
#include <utility>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_draw.h"

void MakePatternBrushes(HBRUSH& hatch, HBRUSH& tint) {
  // One clear bit a row on the diagonal: a hatch; no bit set: every pixel the text colour.
  // Rows of 8 pixels padded to 16 bits.
  static const uint8_t kHatch[16] = {0x7F, 0, 0xBF, 0, 0xDF, 0, 0xEF, 0, 0xF7, 0, 0xFB, 0, 0xFD, 0, 0xFE, 0};
  static const uint8_t kSolid[16] = {};
  for (auto [brush, bits] : {std::pair{&hatch, kHatch}, std::pair{&tint, kSolid}}) {
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, bits);
    *brush = CreatePatternBrush(bitmap);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  }
}
