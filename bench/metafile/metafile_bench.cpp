// A metafile of 10,000 records (pens, brushes, fonts, rectangles, polylines,
// Béziers, paths, clips and text, recorded through a metafile context) played
// onto a 1000 x 1000 cairo surface, against the peer that turns the same file
// into pixels: emf2svg-conv to SVG, then rsvg-convert to PNG. Prints the
// medians and the ratio ours / peer.
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_text.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> makeMetafile(uint32_t* recordCount) {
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
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  }
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DeleteObject(font);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(emf, sizeof h, &h);
  *recordCount = h.nRecords;
  DeleteEnhMetaFile(emf);
  return bytes;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  uint32_t records = 0;
  const std::vector<uint8_t> bytes = makeMetafile(&records);
  char pattern[] = "/tmp/metafile bench.XXXXXX";
  const std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
  const std::string emf = dir + "/bench.emf", svg = dir + "/bench.svg", png = dir + "/bench.png";
  std::ofstream(emf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  std::vector<double> ours;
  for (int run = 0; run < 7; ++run) {
    const auto t0 = Clock::now();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 1000);
    HDC dc = gdi::createContextForSurface(s, 96);
    std::string error;
    if (!gdi::playMetafile(dc, bytes.data(), bytes.size(), RECT{0, 0, 1000, 1000}, &error)) {
      std::fprintf(stderr, "playing failed: %s\n", error.c_str());
      return 1;
    }
    DeleteDC(dc);
    cairo_surface_destroy(s);
    ours.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::vector<double> peer;
  const std::string command = "emf2svg-conv -i '" + emf + "' -o '" + svg + "' && rsvg-convert -w 1000 -h 1000 -o '" +
                              png + "' '" + svg + "'";
  for (int run = 0; run < 5; ++run) {
    const auto t0 = Clock::now();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "the peer failed (emf2svg and librsvg2-bin installed?)\n");
      return 1;
    }
    peer.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::filesystem::remove_all(dir);
  const double a = median(ours), b = median(peer);
  std::printf("metafile of %u records, %zu bytes onto 1000 x 1000 pixels\n", records, bytes.size());
  std::printf("ours (playMetafile onto cairo):   %.4f s\n", a);
  std::printf("peer (emf2svg-conv + rsvg-convert): %.4f s\n", b);
  std::printf("ratio ours / peer: %.3f\n", a / b);
  return 0;
}
