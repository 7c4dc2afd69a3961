// Drives the metafile image's reading of the library's own records from
// bytes: with the first byte even the rest are records of that format, put
// after a header record into a metafile's comment; odd, the rest are a whole
// metafile. Either is drawn through the library onto a small bitmap.
#include <cstdint>
#include <vector>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdiplus/gdiplus_flat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  HENHMETAFILE emf = nullptr;
  if (data[0] & 1) {
    emf = SetEnhMetaFileBits(UINT(size - 1), data + 1);
  } else {
    const RECT frame{0, 0, 1270, 1270};
    HDC rec = gdi::createMetafileContext(nullptr, &frame, nullptr, SIZE{480, 480}, SIZE{127, 127});
    if (!rec) return 0;
    // "EMF+", then a header record: version, the display flag, 96 x 96 dots an inch.
    std::vector<uint8_t> c{'E', 'M', 'F', '+', 0x01, 0x40, 0x01, 0x00, 28, 0, 0, 0, 16, 0, 0, 0,
                           0x02, 0x10, 0xC0, 0xDB, 1, 0, 0, 0, 96, 0, 0, 0, 96, 0, 0, 0};
    c.insert(c.end(), data + 1, data + size);
    GdiComment(rec, UINT(c.size()), c.data());
    // A GDI drawing after it, which the records' readers are told to play.
    const RECT box{2, 2, 10, 10};
    FillRect(rec, &box, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    emf = CloseEnhMetaFile(rec);
  }
  if (!emf) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 48, 48);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bm));
  GpGraphics* g = nullptr;
  GpMetafile* image = nullptr;
  if (GdipCreateFromHDC(dc, &g) == Ok && GdipCreateMetafileFromEmf(emf, 0, &image) == Ok) {
    GdipSetSmoothingMode(g, 4);
    GdipDrawImageRectI(g, image, 0, 0, 48, 48);
    GdipDisposeImage(image);
  }
  if (g) GdipDeleteGraphics(g);
  SelectObject(dc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
  DeleteDC(dc);
  DeleteEnhMetaFile(emf);
  return 0;
}
