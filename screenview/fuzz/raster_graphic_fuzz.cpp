// Reads the input as an image file and, when the loader takes it, draws it on
// small pages by every road of the window device: alpha blending 1:1 and
// enlarged, constant alpha at half opacity, the mask and band roads of a
// device without blending, repeated tiles, and a printer (a page of vectors by
// three of them).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "layengine/formatter.h"
#include "layengine/ql_graphic_loader.h"
#include "layengine/ql_settings.h"
#include "screenview/render_win.h"

namespace {

class Device : public QelGdiCtl::RenderWIN {
public:
  Device(QelEngine::Formatter* f, HDC dc, int caps, bool printing)
      : RenderWIN(f, dc, 1, QelGdiCtl::QXColor::getTransparent()), m_caps(caps), m_printing(printing) {}
  int getBlendCaps() const override { return m_caps; }
  bool isPrinting() const override { return m_printing; }

private:
  int m_caps;
  bool m_printing;
};

QelGdiCtl::QXLength px(double v) { return QelGdiCtl::QXLength(static_cast<float>(v * 72.0 / 96.0)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  QXCommonNS::QXPtr<QelEngine::Formatter> formatter = new QelEngine::Formatter();
  QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> graphic;
  try {
    graphic = formatter->getSettings()->getGraphicLoader()->loadFromMemory(std::vector<uint8_t>(data, data + size),
                                                                           u"fuzz", nullptr);
  } catch (const QXCommonNS::QXError&) {
    return 0;
  }
  if (!graphic) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP page = CreateCompatibleBitmap(dc, 64, 64);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(page));
  struct Road {
    int caps;
    bool printing;
    float opacity;
    bool repeat;
    double w, h;
  };
  static const std::vector<Road> rasterRoads = {{3, false, 1, false, 20, 12}, {3, false, 1, false, 60, 50},
                                                {1, false, 0.5f, false, 30, 20}, {0, false, 1, false, 30, 20},
                                                {0, false, 0.5f, false, 30, 20}, {3, false, 1, true, 7, 5},
                                                {0, true, 1, false, 40, 30}};
  // A page (PDF, metafile) is played afresh on every road, and enlarging or tiling it plays
  // it the same way again: a blending device, a device without blending at half opacity, and
  // a printer.
  static const std::vector<Road> vectorRoads = {rasterRoads[0], rasterRoads[4], rasterRoads[6]};
  for (const Road& r : graphic->isRaster() ? rasterRoads : vectorRoads) {
    Device device(formatter.get(), dc, r.caps, r.printing);
    device.setBoundingBox(RECT{0, 0, 64, 64});
    device.startPage(static_cast<const QelGdiCtl::Area*>(nullptr));
    device.setOpacity(r.opacity, 1.0f);
    const QelGdiCtl::QXRectT clip(px(2), px(2), px(62), px(62));
    device.drawGraphic(graphic.get(), QelGdiCtl::QXPointT(px(3), px(4)), px(r.w), px(r.h), r.repeat ? &clip : nullptr,
                       r.repeat, r.repeat, icu::UnicodeString(), px(0), 0, QelGdiCtl::QXName(), QelCommon::QLLang());
    device.endPage(static_cast<const QelGdiCtl::Area*>(nullptr));
  }
  SelectObject(dc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(page));
  DeleteDC(dc);
  return 0;
}
