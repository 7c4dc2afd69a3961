// Pictures made for seals and lists: a seal's picture reduced to its
// two-colour mask (the image seal's work image), a seal design drawn as its
// EMF work image, and small square previews, through the viewer kit.
#pragma once
#include <cstdint>
#include <iosfwd>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

class CSealData;

class CImageConstruct {
public:
  CImageConstruct() = default;
  virtual ~CImageConstruct();

  // The source as a 500-pixel bitmap at 96 dpi (nothing to do for a BMP: the
  // flag is cleared). False only when the kit fails unexpectedly; a source
  // that does not open leaves the flag as it was.
  bool ConvertToBitmap(const icu::UnicodeString& source, const icu::UnicodeString& bitmap);
  // A 32-pixel square bitmap centred on the image (or on rect's size).
  bool LoadPreviewImage(const RECT* rect, const icu::UnicodeString& image, const icu::UnicodeString& bitmap);
  // The image seal's mask at path: unless the record says the mask is
  // already there (m_nWork), its picture is reduced with the opacity
  // 1 - m_nOpacity / 100; then the ink takes m_crColor.
  bool MakeSealImage(CSealData& seal, const icu::UnicodeString& path);
  // The seal design as its EMF work image at path.
  bool RenderSealPreview(CSealData& seal, const icu::UnicodeString& path, void* parent = nullptr);

  // The last conversion wrote a bitmap.
  bool m_bConverted = false;
};

// The image seal page's in-place changes of its work image (a seal mask):
// the ink's colour (a Windows colour, red in the low byte) and the ink's
// alpha as a factor of 255 (the page passes 1 - transparency percent / 100).
// False when nothing was changed.
bool PatchPngColor(std::iostream& io, int32_t color);
bool PatchPngTransparency(std::iostream& io, double factor);
