#include "window/command_icons.h"

#include <cairo.h>

#include <functional>
#include <initializer_list>
#include <map>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"

namespace pwwindow {
namespace {

// Icons are drawn on a grid of 160 units (16 pixels of 10 units each),
// mapped onto the picture's size.
class IconPen {
public:
  explicit IconPen(HDC dc) : m_dc(dc) {}

  void Rect(int l, int t, int r, int b, COLORREF line, COLORREF fill, int width = 10) {
    Select(line, fill, width);
    Rectangle(m_dc, l, t, r, b);
  }
  void Fill(int l, int t, int r, int b, COLORREF fill) {
    RECT rc{l, t, r, b};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(m_dc, &rc, brush);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  }
  void Oval(int l, int t, int r, int b, COLORREF line, COLORREF fill, int width = 10) {
    Select(line, fill, width);
    Ellipse(m_dc, l, t, r, b);
  }
  void Lines(std::initializer_list<POINT> points, COLORREF line, int width = 10) {
    Select(line, kNone, width);
    Polyline(m_dc, points.begin(), static_cast<int>(points.size()));
  }
  void Shape(std::initializer_list<POINT> points, COLORREF line, COLORREF fill, int width = 10) {
    Select(line, fill, width);
    Polygon(m_dc, points.begin(), static_cast<int>(points.size()));
  }
  void Curve(std::initializer_list<POINT> points, COLORREF line, int width = 10) {
    Select(line, kNone, width);
    PolyBezier(m_dc, points.begin(), static_cast<DWORD>(points.size()));
  }
  ~IconPen() { Release(); }

  static constexpr COLORREF kNone = 0xFFFFFFFFu;

private:
  void Select(COLORREF line, COLORREF fill, int width) {
    Release();
    m_pen = line == kNone ? nullptr : CreatePen(PS_SOLID, width, line);
    m_brush = fill == kNone ? nullptr : CreateSolidBrush(fill);
    SelectObject(m_dc, m_pen ? reinterpret_cast<HGDIOBJ>(m_pen) : GetStockObject(NULL_PEN));
    SelectObject(m_dc, m_brush ? reinterpret_cast<HGDIOBJ>(m_brush) : GetStockObject(NULL_BRUSH));
  }
  void Release() {
    SelectObject(m_dc, GetStockObject(NULL_PEN));
    SelectObject(m_dc, GetStockObject(NULL_BRUSH));
    if (m_pen) DeleteObject(reinterpret_cast<HGDIOBJ>(m_pen));
    if (m_brush) DeleteObject(reinterpret_cast<HGDIOBJ>(m_brush));
    m_pen = nullptr;
    m_brush = nullptr;
  }
  HDC m_dc;
  HPEN m_pen = nullptr;
  HBRUSH m_brush = nullptr;
};

constexpr COLORREF kIconInk = RGB(60, 60, 60);
constexpr COLORREF kIconPaper = RGB(255, 255, 255);
constexpr COLORREF kIconBlue = RGB(40, 100, 190);
constexpr COLORREF kIconRed = RGB(200, 40, 40);

// A sheet with a folded corner.
void IconSheet(IconPen& p, int l = 25, int t = 10, int r = 125, int b = 150) {
  p.Shape({{l, t}, {r - 30, t}, {r, t + 30}, {r, b}, {l, b}}, kIconInk, kIconPaper);
  p.Lines({{r - 30, t}, {r - 30, t + 30}, {r, t + 30}}, kIconInk);
}

using IconPainter = std::function<void(IconPen&)>;

const std::map<uint32_t, IconPainter>& IconPainters() {
  static const std::map<uint32_t, IconPainter> painters = {
      // A PDF with its project: the sheet with a field box and a pen.
      {kIconProjectPdf,
       [](IconPen& p) {
         IconSheet(p);
         p.Rect(40, 55, 110, 85, kIconBlue, RGB(220, 232, 250));
         p.Fill(40, 100, 110, 130, kIconRed);
         p.Shape({{150, 30}, {160, 40}, {95, 105}, {80, 110}, {85, 95}}, kIconInk, RGB(250, 200, 60));
       }},
      // Any other document: the sheet with a red band and lines of text.
      {kIconDocument,
       [](IconPen& p) {
         IconSheet(p);
         p.Fill(40, 100, 110, 130, kIconRed);
         for (int y : {50, 65, 80}) p.Lines({{40, y}, {110, y}}, kIconInk);
       }},
  };
  return painters;
}

}  // namespace

QImage PaintCommandIcon(uint32_t id, int size) {
  const auto& painters = IconPainters();
  auto it = painters.find(id);
  if (it == painters.end() || size <= 0) return QImage();
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, size, size,
                                                                 static_cast<int>(image.bytesPerLine()));
  if (HDC dc = gdi::createContextForSurface(surface, 96)) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 160, 160, nullptr);
    SetViewportExtEx(dc, size, size, nullptr);
    {
      IconPen pen(dc);
      it->second(pen);
    }
    DeleteDC(dc);
  }
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return image;
}

QIcon CommandIcon(uint32_t id) {
  QIcon icon;
  for (int size : {16, 24, 32}) {
    const QImage image = PaintCommandIcon(id, size);
    if (image.isNull()) return QIcon();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace pwwindow
