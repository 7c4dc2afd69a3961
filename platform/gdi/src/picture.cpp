#include <cmath>
#include <new>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_picture.h"
#include "picture_base.h"

namespace {

class BitmapPicture final : public gdi::CountedPicture {
public:
  BitmapPicture(HBITMAP bitmap, long width, long height)
      : CountedPicture(PICTYPE_BITMAP, reinterpret_cast<OLE_HANDLE>(bitmap), width, height), m_bitmap(bitmap) {}
  HRESULT Render(HDC hdc, long x, long y, long cx, long cy, long xSrc, long ySrc, long cxSrc, long cySrc,
                 const RECT*) override {
    BITMAP bm{};
    if (!hdc || !GetBitmapInfo(m_bitmap, &bm) || cxSrc == 0 || cySrc == 0) return E_INVALIDARG;
    // 0.01 mm to pixel columns, and rows counted from the top.
    const double sx = double(bm.bmWidth) / m_width, sy = double(bm.bmHeight) / m_height;
    const long left = std::lround(xSrc * sx), right = std::lround((double(xSrc) + cxSrc) * sx);
    const long top = std::lround((double(m_height) - ySrc) * sy);
    const long bottom = std::lround((double(m_height) - ySrc - cySrc) * sy);
    if (right == left || bottom == top) return S_OK;
    HDC source = CreateCompatibleDC(hdc);
    if (!source) return E_FAIL;
    HGDIOBJ old = SelectObject(source, reinterpret_cast<HGDIOBJ>(m_bitmap));
    const BOOL ok = StretchBlt(hdc, static_cast<int>(x), static_cast<int>(y), static_cast<int>(cx),
                               static_cast<int>(cy), source, static_cast<int>(left), static_cast<int>(top),
                               static_cast<int>(right - left), static_cast<int>(bottom - top), SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    return ok ? S_OK : E_FAIL;
  }

private:
  ~BitmapPicture() override { DeleteObject(reinterpret_cast<HGDIOBJ>(m_bitmap)); }
  HBITMAP m_bitmap;
};

}  // namespace

extern "C" HRESULT CreateBitmapPicture(HBITMAP bitmap, long width, long height, IPicture** out) {
  if (!out || !bitmap) return E_POINTER;
  *out = nullptr;
  if (width < 1 || height < 1) return E_INVALIDARG;
  *out = new (std::nothrow) BitmapPicture(bitmap, width, height);
  return *out ? S_OK : E_OUTOFMEMORY;
}
