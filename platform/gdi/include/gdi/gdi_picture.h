// OLE pictures: a counted bitmap with its size in 0.01 mm, rendered by
// stretching a part of it onto a context.
#pragma once
#include <cstdint>

#include "gdi/gdi_types.h"
#include "win32/com_stream.h"

inline constexpr short PICTYPE_BITMAP = 1;
inline constexpr short PICTYPE_METAFILE = 2;
inline constexpr short PICTYPE_ICON = 3;
inline constexpr short PICTYPE_ENHMETAFILE = 4;
using OLE_HANDLE = uintptr_t;

class IPicture {
public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The bitmap or metafile handle (the picture keeps it).
  virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;
  virtual HRESULT get_Type(short* type) = 0;
  // Size in 0.01 mm.
  virtual HRESULT get_Width(long* width) = 0;
  virtual HRESULT get_Height(long* height) = 0;
  // The source rectangle (0.01 mm, y upwards from the picture's bottom edge, so
  // (0, height, width, -height) is the whole picture upright) stretched over the
  // destination rectangle (logical units) with the context's stretch mode.
  virtual HRESULT Render(HDC hdc, long x, long y, long cx, long cy, long xSrc, long ySrc, long cxSrc, long cySrc,
                         const RECT* bounds) = 0;

protected:
  virtual ~IPicture() = default;
};

struct HENHMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__*;

extern "C" {
// A bitmap picture of count 1 that owns the bitmap (deleted with the picture);
// E_POINTER without a bitmap or out, E_INVALIDARG for a size below 1.
HRESULT CreateBitmapPicture(HBITMAP bitmap, long width, long height, IPicture** out);
// An enhanced metafile picture of count 1 that owns the metafile (deleted with the
// picture), its size the metafile's frame; the handle is the metafile's. E_POINTER
// without a metafile or out, E_INVALIDARG for an empty frame.
HRESULT CreateEnhMetaFilePicture(HENHMETAFILE emf, IPicture** out);
}
