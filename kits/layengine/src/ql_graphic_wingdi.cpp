/*
 * Turns a loaded graphic into an IPicture, keeping either a metafile or a bitmap behind it. EMF
 * and CGM graphics keep their metafile bytes, which loadEMF can later wrap as a new graphic. EPS,
 * SVG and WMF are drawn to pixels, and rasters lend theirs; both are then blended over the
 * background into a 32-bit bitmap. Failures are collected as errors on the returned object, so
 * callers check those before using the picture.
 */
#include "layengine/ql_graphic_wingdi.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_emf.h"
#include "graphic_vector.h"
#include "layengine/ql_graphic_loader.h"
#include "gdi/gdi_dc.h"

namespace QelGraphic {

QLGraphicWinGDI::~QLGraphicWinGDI() {
  if (m_picture) m_picture->Release();
}

// The result is an object even on failure. Width, height, background and smoothing play no part
// for EMF and CGM, which return before the pixel steps.
QXPtr<QLGraphicWinGDI> QLGraphicWinGDI::convertFrom(QLGraphicLoader* loader, QLGraphicImage* graphic, int width,
                                                    int height, COLORREF background,
                                                    const icu::UnicodeString& smoothing) {
  QXPtr<QLGraphicWinGDI> out = new QLGraphicWinGDI;
  if (!graphic) {
    out->m_errors.emplace_back(4201, u"No graphic to convert");
    return out;
  }
  const int32_t type = graphic->getType();
  if (type == GRAPHIC_EMF || type == GRAPHIC_CGM) {
    out->m_emf = metafileOf(loader, graphic, out->m_errors);
    if (out->m_emf.empty()) {
      // The generic error is added only when the helper reported none, so a failed conversion
      // still carries a reason.
      if (out->m_errors.empty()) out->m_errors.push_back(conversionError(u"No metafile", graphic->getOrgFileName()));
      return out;
    }
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(out->m_emf.size()), out->m_emf.data());
    IPicture* picture = nullptr;
    if (!emf || CreateEnhMetaFilePicture(emf, &picture) != S_OK) {
      if (emf) DeleteEnhMetaFile(emf);
      // Dropping the bytes keeps metafile data and picture in step: either both are present or
      // neither is.
      out->m_emf.clear();
      out->m_errors.push_back(conversionError(u"The metafile has no picture", graphic->getOrgFileName()));
      return out;
    }
    out->m_picture = picture;
    return out;
  }
  // Declared out here because the pixels pointer borrows from one of these two owners until
  // blending ends.
  std::vector<uint32_t> drawn;
  std::shared_ptr<const uint32_t> raster;  // a raster's own, not copied
  const uint32_t* pixels = nullptr;
  int w = width, h = height;
  if (type == GRAPHIC_EPS || type == GRAPHIC_SVG || type == GRAPHIC_WMF) {
    if (!drawVectorGraphic(loader, graphic, w, h, drawn, out->m_errors)) {
      if (out->m_errors.empty()) out->m_errors.push_back(conversionError(u"Cannot draw", graphic->getOrgFileName()));
      return out;
    }
    pixels = drawn.data();
  } else if (!graphic->isRaster()) {
    out->m_errors.emplace_back(4201, u"The graphic cannot be converted to a picture: " + graphic->getOrgFileName());
    return out;
  } else {
    QXCommonNS::QXError error;
    // Only the exact text "false" turns smoothing off.
    raster = graphic->sharedPixels(w, h, smoothing != u"false", &error);
    if (!raster) {
      out->m_errors.push_back(error);
      return out;
    }
    pixels = raster.get();
  }
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, so its rows run in the same order as the source
  // pixels and one offset fits both.
  info.bmiHeader = {40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    out->m_errors.emplace_back(4201, u"No memory for the picture of: " + graphic->getOrgFileName());
    return out;
  }
  // Premultiplied pixels over the background: p + background x (1 - alpha), by pixman,
  // in tiles (it composites nothing past 32,766 pixels a side).
  constexpr int kTile = 16384;
  // Widens 8 bits to pixman's 16: 0xFF x 257 = 0xFFFF and 0x80 becomes 0x8080. COLORREF holds red
  // in its low byte, hence the shifts of 0, 8 and 16 below.
  const auto channel = [](COLORREF c) { return static_cast<uint16_t>((c & 0xFF) * 257); };
  const pixman_color_t colour{channel(background), channel(background >> 8), channel(background >> 16), 0xFFFF};
  bool blended = true;
  for (int y = 0; y < h && blended; y += kTile)
    for (int x = 0; x < w && blended; x += kTile) {
      // A width of 20000 gives tiles of 16384 and 3616. The stride stays that of the full row, w *
      // 4.
      const int tw = std::min(kTile, w - x), th = std::min(kTile, h - y);
      const size_t at = static_cast<size_t>(y) * w + x;
      pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, tw, th, static_cast<uint32_t*>(bits) + at, w * 4);
      pixman_image_t* from =
          pixman_image_create_bits(PIXMAN_a8r8g8b8, tw, th, const_cast<uint32_t*>(pixels) + at, w * 4);
      blended = to && from;
      if (blended) {
        const pixman_box32_t all{0, 0, tw, th};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, to, &colour, 1, &all);
        pixman_image_composite32(PIXMAN_OP_OVER, from, nullptr, to, 0, 0, 0, 0, 0, 0, tw, th);
      }
      // This frees only the pixman wrappers; the pixel memory belongs to the bitmap and the
      // source.
      if (to) pixman_image_unref(to);
      if (from) pixman_image_unref(from);
    }
  if (!blended) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    out->m_errors.emplace_back(4201, u"No memory for the picture of: " + graphic->getOrgFileName());
    return out;
  }
  // The picture's size at 96 pixels an inch, in 0.01 mm.
  IPicture* picture = nullptr;
  // 96 pixels give 2540, which is 25.4 mm. The bitmap is deleted here only if this call fails.
  if (CreateBitmapPicture(bitmap, std::max(1L, std::lround(w * 2540.0 / 96)), std::max(1L, std::lround(h * 2540.0 / 96)),
                          &picture) != S_OK) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    out->m_errors.emplace_back(4201, u"No memory for the picture of: " + graphic->getOrgFileName());
    return out;
  }
  out->m_picture = picture;
  out->m_width = w;
  out->m_height = h;
  return out;
}

QXPtr<QLGraphicImage> QLGraphicWinGDI::loadEMF(const icu::UnicodeString& orgFileName) const {
  // Bitmap results hold no metafile bytes, so they give null too.
  if (m_emf.empty() || hasError()) return nullptr;
  return new QLGraphicEMF(m_emf, orgFileName);
}

}  // namespace QelGraphic
