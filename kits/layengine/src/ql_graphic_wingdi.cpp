#include "layengine/ql_graphic_wingdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi/gdi_bitmap.h"
#include "layengine/ql_graphic_loader.h"
#include "gdi/gdi_dc.h"

namespace QelGraphic {

QLGraphicWinGDI::~QLGraphicWinGDI() {
  if (m_picture) m_picture->Release();
}

QXPtr<QLGraphicWinGDI> QLGraphicWinGDI::convertFrom(QLGraphicLoader*, QLGraphicImage* graphic, int width,
                                                    int height, COLORREF background,
                                                    const icu::UnicodeString& smoothing) {
  QXPtr<QLGraphicWinGDI> out = new QLGraphicWinGDI;
  if (!graphic) {
    out->m_errors.emplace_back(4201, u"No graphic to convert");
    return out;
  }
  if (!graphic->isRaster()) {
    out->m_errors.emplace_back(4201, u"The graphic cannot be converted to a picture: " + graphic->getOrgFileName());
    return out;
  }
  std::vector<uint32_t> pixels;
  QXCommonNS::QXError error;
  int w = width, h = height;
  if (!graphic->getPixels(w, h, smoothing != u"false", pixels, &error)) {
    out->m_errors.push_back(error);
    return out;
  }
  BITMAPINFO info{};
  info.bmiHeader = {40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    out->m_errors.emplace_back(4201, u"No memory for the picture of: " + graphic->getOrgFileName());
    return out;
  }
  // Premultiplied pixels over the background: p + background x (1 - alpha).
  const uint32_t br = background & 0xFF, bg = (background >> 8) & 0xFF, bb = (background >> 16) & 0xFF;
  auto* to = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t p = pixels[i], k = 255 - (p >> 24);
    auto over = [k](uint32_t c, uint32_t b) { return std::min<uint32_t>(255, c + (b * k + 127) / 255); };
    to[i] = 0xFF000000u | over((p >> 16) & 0xFF, br) << 16 | over((p >> 8) & 0xFF, bg) << 8 | over(p & 0xFF, bb);
  }
  // The picture's size at 96 pixels an inch, in 0.01 mm.
  IPicture* picture = nullptr;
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

QXPtr<QLGraphicImage> QLGraphicEPS::getPreviewImage(QLGraphicLoader* loader, const QLGraphicImage* eps) {
  if (!loader || !eps) return nullptr;
  const std::vector<uint8_t>& b = eps->getBytes();
  if (b.size() < 30 || b[0] != 0xC5 || b[1] != 0xD0 || b[2] != 0xD3 || b[3] != 0xC6) return nullptr;
  auto get32 = [&](size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  };
  const uint64_t offset = get32(20), length = get32(24);
  if (offset == 0 || length == 0 || offset + length > b.size()) return nullptr;
  try {
    QXPtr<QLGraphicImage> preview = loader->loadFromMemory(
        std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(offset),
                             b.begin() + static_cast<std::ptrdiff_t>(offset + length)),
        eps->getOrgFileName(), nullptr);
    if (preview && preview->getType() == GRAPHIC_TIFF) return preview;
  } catch (const QXCommonNS::QXError&) {
    // an unreadable preview is no preview
  }
  return nullptr;
}

}  // namespace QelGraphic
