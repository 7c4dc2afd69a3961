// Reads the input as a printer's stencil PNG and, when it is one, prints it on
// a small page: whole rows of the header's size, nothing read past the input.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "layengine/ql_graphic_image.h"
#include "screenview/render_win.h"
#include "stencil_png.h"

namespace {

// Answers true to isPrinting over a plain memory context, so the printing road runs with no
// printer attached; it has no formatter.
class Printer : public QelGdiCtl::RenderWIN {
public:
  explicit Printer(HDC dc) : RenderWIN(nullptr, dc, 1, QelGdiCtl::QXColor::getTransparent()) {}
  bool isPrinting() const override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes);
  QelGdiCtl::StencilImage image;
  if (!QelGdiCtl::readStencilPng(in, image, 1u << 22)) return 0;
  // The reader's promise: a true answer means exactly height rows of stride() bytes. It is tested
  // before the area limit below, so images too large to draw are checked as well.
  if (image.rows.size() != image.stride() * static_cast<size_t>(image.height)) __builtin_trap();
  // Widened to 64 bits so the product cannot wrap. 256 x 256 is 65536 and is drawn; 257 x 256 is
  // 65792 and stops here.
  if (static_cast<uint64_t>(image.width) * image.height > (1u << 16)) return 0;
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[2];
  } info{{40, 64, 64, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, {}};
  HBITMAP page = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(page));
  {
    // The inner block ends the printer and the graphic while dc and its bitmap still exist.
    QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> g(
        new QelGraphic::QLGraphicImage(std::vector<uint8_t>(data, data + size), icu::UnicodeString()));
    g->setStencilMask(true);
    Printer printer(dc);
    const QelGdiCtl::QXLength side(static_cast<float>(48 * 72.0 / 2540.0));
    printer.drawStencilMask(g.get(), QelRender::QXPointT(QelGdiCtl::QXLength(0.0f), QelGdiCtl::QXLength(0.0f)), side, side);
  }
  // GDI does not delete a bitmap that is still selected, so the old one goes back first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(reinterpret_cast<HGDIOBJ>(page));
  return 0;
}
