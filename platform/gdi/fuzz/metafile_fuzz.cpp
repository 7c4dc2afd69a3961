// Any bytes as a metafile: refused with a reason, or checked and played onto
// a small surface in a y-up metric mapping; an EMF is played again record by
// record, its transfers changed as a device repairs them (destinations
// widened, masked ones drawn alone into a bitmap, pictures in halftone).
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"

namespace {

int repairRecord(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* rec, int objects, LPARAM) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(rec);
  if (rec->iType == EMR_STRETCHDIBITS) {
    SaveDC(hdc);
    SetStretchBltMode(hdc, HALFTONE);
    PlayEnhMetaFileRecord(hdc, table, rec, UINT(objects));
    RestoreDC(hdc, -1);
    return 1;
  }
  if ((rec->iType != EMR_BITBLT && rec->iType != EMR_MASKBLT) || rec->nSize < 40) {
    PlayEnhMetaFileRecord(hdc, table, rec, UINT(objects));
    return 1;
  }
  std::vector<uint8_t> copy(bytes, bytes + rec->nSize);
  const int32_t three = 3, zero = 0, eight = 8;
  if (rec->iType == EMR_BITBLT) {
    std::memcpy(&copy[32], &three, 4);
    std::memcpy(&copy[36], &three, 4);
    PlayEnhMetaFileRecord(hdc, table, reinterpret_cast<const ENHMETARECORD*>(copy.data()), UINT(objects));
    return 1;
  }
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  SelectObject(memory, reinterpret_cast<HGDIOBJ>(bitmap));
  PatBlt(memory, 0, 0, 8, 8, WHITENESS);
  std::memcpy(&copy[24], &zero, 4), std::memcpy(&copy[28], &zero, 4);
  std::memcpy(&copy[32], &eight, 4), std::memcpy(&copy[36], &eight, 4);
  PlayEnhMetaFileRecord(memory, table, reinterpret_cast<const ENHMETARECORD*>(copy.data()), UINT(objects));
  HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  if (meta) {
    BitBlt(meta, 0, 0, 8, 8, memory, 0, 0, SRCCOPY);
    if (HENHMETAFILE emf = CloseEnhMetaFile(meta)) {
      const RECT r{0, 0, 300, -300};
      PlayEnhMetaFile(hdc, emf, &r);
      DeleteEnhMetaFile(emf);
    }
  }
  DeleteDC(memory);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gdi::MetafileInfo info;
  std::string error;
  if (!gdi::inspectMetafile(data, size, &info, &error)) return 0;
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
  HDC dc = gdi::createContextForSurface(target, 96);
  SetMapMode(dc, MM_HIMETRIC);
  const RECT dest{0, 0, 1270, -1270};
  gdi::playMetafile(dc, data, size, dest, &error);
  if (info.kind == gdi::MetafileKind::kEmf) {
    if (HENHMETAFILE emf = SetEnhMetaFileBits(UINT(size), data)) {
      EnumEnhMetaFile(dc, emf, repairRecord, 0, &dest);
      DeleteEnhMetaFile(emf);
    }
  }
  DeleteDC(dc);
  cairo_surface_destroy(target);
  return 0;
}
