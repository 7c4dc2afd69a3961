// The drawing both metafile benchmarks replay: 10,000 records (pens, brushes, a
// font, rectangles, ellipses, polylines, Béziers, clip paths and text) recorded
// through the house's metafile context.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_text.h"

namespace fpbench {

// Records a fixed drawing into an in-memory metafile and returns its bytes, with the record count
// through the pointer. Units, font and text mode are set once; then each of 400 rounds makes a pen
// and a brush, draws with them, clips inside a saved state and puts stock objects back. Closing
// the context yields the handle from which bytes and header are read before it is deleted.
inline std::vector<uint8_t> makeMetafile(uint32_t* recordCount) {
  const RECT frame{0, 0, 20000, 20000};
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  SetMapMode(dc, MM_HIMETRIC);
  LOGFONTW lf{};
  lf.lfHeight = -300;
  lf.lfWeight = FW_NORMAL;
  std::copy_n(u"IPAMincho", 10, lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < 400; ++i) {
    // Y grows upward in this map mode, so y runs from 0 down to -18999; shapes at most 900 wide
    // and 800 high stay inside the 20000 frame. Round 60 has x = 22380 % 19000 = 3380.
    const int x = (i * 373) % 19000, y = -((i * 619) % 19000);
    HPEN pen = CreatePen(PS_SOLID, 10 + i % 40, RGB(i % 256, (i * 7) % 256, 90));
    HBRUSH brush = CreateSolidBrush(RGB(200, (i * 13) % 256, (i * 29) % 256));
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
    Rectangle(dc, x, y, x + 600, y - 400);
    Ellipse(dc, x + 100, y - 100, x + 900, y - 700);
    const POINT line[4] = {{x, y}, {x + 300, y - 500}, {x + 700, y - 100}, {x + 900, y - 600}};
    Polyline(dc, line, 4);
    PolyBezier(dc, line, 4);
    // The clip path is intersected with the clip in force (mode 1), so without the restore each
    // ellipse would also cut the later rounds.
    const int saved = SaveDC(dc);
    BeginPath(dc);
    Ellipse(dc, x, y, x + 800, y - 800);
    CloseFigure(dc);
    EndPath(dc);
    SelectClipPath(dc, 1);
    MoveToEx(dc, x, y - 400, nullptr);
    LineTo(dc, x + 800, y - 400);
    RestoreDC(dc, saved);
    SetTextColor(dc, RGB(0, 0, (i * 3) % 256));
    TextOutW(dc, x, y, u"印鑑seal", 6);
    // A pen or brush must be out of the context before it is deleted.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  }
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DeleteObject(font);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  // The call with no buffer returns the size needed.
  std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(emf, sizeof h, &h);
  *recordCount = h.nRecords;
  DeleteEnhMetaFile(emf);
  return bytes;
}

}  // namespace fpbench
