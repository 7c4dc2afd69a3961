// Pictures of enhanced metafiles: the metafile's frame is the picture, played
// over the destination with the source part's scale.
#include <algorithm>
#include <cmath>
#include <new>

#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_picture.h"
#include "picture_base.h"

namespace {

class EnhMetaFilePicture final : public gdi::CountedPicture {
public:
  EnhMetaFilePicture(HENHMETAFILE emf, long width, long height)
      : CountedPicture(PICTYPE_ENHMETAFILE, reinterpret_cast<OLE_HANDLE>(emf), width, height), m_emf(emf) {}
  HRESULT Render(HDC hdc, long x, long y, long cx, long cy, long xSrc, long ySrc, long cxSrc, long cySrc,
                 const RECT*) override {
    if (!hdc || cxSrc == 0 || cySrc == 0) return E_INVALIDARG;
    if (cx == 0 || cy == 0) return S_OK;
    // The source part (y upwards from the bottom edge) fills the destination: the whole
    // frame lands around it, clipped to the destination.
    const double sx = double(cx) / cxSrc, sy = double(cy) / -double(cySrc);
    const double top = double(m_height) - ySrc;  // the part's top edge, from the picture's top
    auto at = [](double v) { return static_cast<LONG>(std::clamp(std::lround(v), -0x3FFFFFFFL, 0x3FFFFFFFL)); };
    const RECT whole{at(x - xSrc * sx), at(y - top * sy), at(x + (m_width - xSrc) * sx),
                     at(y + (m_height - top) * sy)};
    SaveDC(hdc);
    IntersectClipRect(hdc, std::min(x, x + cx), std::min(y, y + cy), std::max(x, x + cx), std::max(y, y + cy));
    const BOOL ok = PlayEnhMetaFile(hdc, m_emf, &whole);
    RestoreDC(hdc, -1);
    return ok ? S_OK : E_FAIL;
  }

private:
  ~EnhMetaFilePicture() override { DeleteEnhMetaFile(m_emf); }
  HENHMETAFILE m_emf;
};

}  // namespace

extern "C" HRESULT CreateEnhMetaFilePicture(HENHMETAFILE emf, IPicture** out) {
  if (!out || !emf) return E_POINTER;
  *out = nullptr;
  ENHMETAHEADER h{};
  if (!GetEnhMetaFileHeader(emf, sizeof h, &h)) return E_INVALIDARG;
  const long width = long(h.rclFrame.right) - h.rclFrame.left, height = long(h.rclFrame.bottom) - h.rclFrame.top;
  if (width < 1 || height < 1) return E_INVALIDARG;
  *out = new (std::nothrow) EnhMetaFilePicture(emf, width, height);
  return *out ? S_OK : E_OUTOFMEMORY;
}
