// Internal model of GDI objects and device contexts. Pens, brushes, fonts,
// bitmaps and regions derive from GdiObject; a context keeps what is selected.
#pragma once
#include <cairo.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"

namespace gdi {

struct GdiObject {
  explicit GdiObject(DWORD type) : type(type) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  const DWORD type;
  bool stock = false;     // stock objects are never deleted
  int selectedIn = 0;     // contexts holding it; DeleteObject refuses while selected
};

// Checked down-cast of a handle: null when the handle is not of that type.
template <class T>
T* objectAs(HGDIOBJ h, DWORD type) {
  if (!h || h->type != type) return nullptr;
  return static_cast<T*>(h);
}

// The clip of a context in device units: a region (none: the whole surface)
// intersected with the paths SelectClipPath and IntersectClipRect add.
struct ClipPath {
  std::vector<double> xy;           // device points, figure by figure
  std::vector<int> figureSizes;     // points per closed figure
  bool evenOdd = true;
};
// The paths of a clip, shared by a context and the states it saved until a path is added: a
// SaveDC copies a pointer. Where every path is a rectangle their common box is kept with them.
class ClipPaths {
 public:
  using Item = std::shared_ptr<const ClipPath>;
  bool empty() const { return !m_items || m_items->list.empty(); }
  size_t size() const { return m_items ? m_items->list.size() : 0; }
  const Item* begin() const { return m_items ? m_items->list.data() : nullptr; }
  const Item* end() const { return m_items ? m_items->list.data() + m_items->list.size() : nullptr; }
  const Item& back() const { return m_items->list.back(); }
  void push_back(Item path);  // drawing.cpp
  // The common box of the paths, false where one is no rectangle; none: the whole plane.
  bool commonBox(double& l, double& t, double& r, double& b) const {
    if (!m_items) {
      l = t = -1e300, r = b = 1e300;
      return true;
    }
    l = m_items->l, t = m_items->t, r = m_items->r, b = m_items->b;
    return m_items->rectangles;
  }
  friend bool operator==(const ClipPaths& a, const ClipPaths& b) {
    return a.m_items == b.m_items || (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()));
  }

 private:
  struct Items {
    std::vector<Item> list;
    bool rectangles = true;
    double l = -1e300, t = -1e300, r = 1e300, b = 1e300;
  };
  std::shared_ptr<const Items> m_items;
};
struct Clip {
  std::shared_ptr<cairo_region_t> region;  // null: no clip region
  ClipPaths paths;
};

struct PrinterJob;
struct EmfRecorder;

struct DeviceContext {
  bool memory = false;
  // A printer context's queue, page and document (null for other contexts).
  std::shared_ptr<PrinterJob> printer;
  int dpiX = 96;
  int dpiY = 96;
  // Drawing target: a cairo context over the selected bitmap's surface (memory
  // contexts) or a caller's surface; null for the screen context.
  cairo_t* cr = nullptr;
  // Selected objects, by type.
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  HGDIOBJ bitmap = nullptr;
  // A surface given by the caller (createContextForSurface); referenced.
  cairo_surface_t* target = nullptr;
  // The window a window context paints (createContextForWindow); null for others.
  HWND window = nullptr;
  // A metafile context's records (gdi_emf.h); null for other contexts.
  std::shared_ptr<EmfRecorder> emf;
  // A metafile being played: its device space placed on the target's device.
  bool hasBase = false;
  cairo_matrix_t base{1, 0, 0, 1, 0, 0};
  // A metafile played into a metafile context: the played context records into the target's
  // recorder, each change of its mapping as one world transform over the target's page mapping
  // (the inverse of which this is).
  bool recordsPlaced = false;
  cairo_matrix_t placedPageInverse{1, 0, 0, 1, 0, 0};

  // Mapping: window-to-viewport, and the world transform of the advanced mode.
  struct Mapping {
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    int graphicsMode = GM_COMPATIBLE;
    XFORM world{1, 0, 0, 1, 0, 0};
  } mapping;
  int polyFillMode = ALTERNATE;
  POINT position{0, 0};
  int rop2 = 13;  // R2_COPYPEN
  Clip clip;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  UINT textAlign = 0;  // TA_LEFT | TA_TOP
  int bkMode = 2;      // OPAQUE
  float miterLimit = 10;
  int stretchMode = 1;  // BLACKONWHITE
  // SetTextJustification: extra units over the break characters of text outputs.
  int breakExtra = 0, breakCount = 0;

  // The path: recorded between BeginPath and EndPath, readable once closed.
  enum class PathState { None, Open, Closed } pathState = PathState::None;
  std::vector<POINT> pathPoints;
  std::vector<BYTE> pathTypes;

  // SaveDC's states; the selected objects they hold count as selected.
  struct Saved {
    Mapping mapping;
    int polyFillMode;
    POINT position;
    HGDIOBJ pen, brush, font, bitmap;
    Clip clip;
    int rop2;
    PathState pathState;
    std::vector<POINT> pathPoints;
    std::vector<BYTE> pathTypes;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    UINT textAlign = 0;
    int bkMode = 2;
    float miterLimit = 10;
    int stretchMode = 1;
    int breakExtra = 0, breakCount = 0;
  };
  std::vector<Saved> saved;
  // The mappings enterDeviceUnits set aside, innermost last.
  std::vector<Mapping> deviceUnits;
};

struct Bitmap;
// The bitmap's own surface to draw on: one lent to a reader is left to it, and the
// bitmap goes on with a copy.
cairo_surface_t* ownSurface(Bitmap* b);

struct Bitmap : GdiObject {
  Bitmap() : GdiObject(OBJ_BITMAP) {}
  ~Bitmap() override;
  cairo_surface_t* surface = nullptr;  // ARGB32
  int width = 0;
  int height = 0;
  void* bits = nullptr;  // a section's memory as the caller sees it
  bool bottomUp = false;
  unsigned char* owned = nullptr;  // the surface's memory while the bitmap owns it
  bool lent = false;               // the surface is shared with a reader (shareBitmapSurface)
  bool monochrome = false;         // one bit a pixel: black 0, white 1
  // The two colours (0x00RRGGBB) of a one-bit section; its pixels read as the nearer.
  uint32_t palette[2] = {0x000000, 0xFFFFFF};
  int bitCount = 32;  // as created: 1, 24 or 32
};

struct Region : GdiObject {
  Region() : GdiObject(OBJ_REGION) {}
  ~Region() override;
  cairo_region_t* rects = nullptr;
};

// The mapping's scale and offset per axis: device = logical * scale + offset
// (after the world transform).
void mappingMatrix(const DeviceContext::Mapping& m, cairo_matrix_t* out);
// Points a cairo context at the context's surface (after a bitmap change).
void attachSurface(DeviceContext* dc, cairo_surface_t* surface);
// The bitmap a memory context holds before another is selected.
HGDIOBJ defaultBitmap();
// A zeroed 32-bit bitmap (not cleared when filled: the caller sets every pixel);
// null for sizes out of range.
HBITMAP createBitmap(int width, int height, bool bottomUp, bool filled = false);
// Limits a cairo context (device units, identity matrix) to the context's clip.
void applyClip(const DeviceContext* dc, cairo_t* cr, bool wholePixels = false);
// Whether the clip of dc, one of its paths left out where besides names it, holds the device box
// [x0, x1] x [y0, y1] whole.
bool clipHoldsDeviceBox(const DeviceContext* dc, double x0, double y0, double x1, double y1,
                        const ClipPath* besides = nullptr);
// Whether nothing of the device box [x0, x1] x [y0, y1] shows through the clip of dc on a surface
// of w x h device pixels (false where it cannot be told without the renderer).
bool clipMissesDeviceBox(const DeviceContext* dc, double x0, double y0, double x1, double y1, double w, double h);
// A fill or outline (no smoothing, opaque colour) on the context's image
// surface from the pixels kept when the same shape was drawn before
// (shape_pixels.cpp); false, nothing drawn, when it must be drawn as usual.
// prepare sets mapping, path and pen on a context after its clip.
bool paintKeptShape(const DeviceContext* dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types,
                    const cairo_matrix_t& l2d, bool stroke, COLORREF colour, bool extended, DWORD style, double width,
                    DWORD brushStyle, const std::function<void(cairo_t*)>& prepare);
// Strokes the current path with the context's pen, keeping the path. Dashes
// whose round or square caps reach over the gaps touch on the line's axis,
// which the pixels between two caps may miss: that axis is drawn under them
// one device pixel wide, so the line stays whole (drawing.cpp).
void strokeKeepingPath(cairo_t* cr);
// An edge of a figure in device units, from its start to its end.
struct FigureEdge {
  double x0, y0, x1, y1;
};
// The pixels whose centres the figures of the edges hold by the fill mode's rule, as a region,
// added to out; rows beyond any surface are left out.
void addEdgesRegion(cairo_region_t* out, const std::vector<FigureEdge>& edges, int fillMode);
// The pixels a path covers (device units, closed figures, the fill mode's rule).
cairo_region_t* pathRegion(const DeviceContext* dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types,
                           int fillMode);
// A bitmap's pixel as it reads: a one-bit section's the nearer of its two colours.
uint32_t readPixel(const Bitmap* b, uint32_t argb);
// Draws the source rectangle (device pixels of src) over the logical rectangle
// of the context with a raster operation of BitBlt; smooth averages.
bool blitSurface(DeviceContext* dc, const RECT& dest, cairo_surface_t* src, double sx, double sy, double sw,
                 double sh, DWORD rop, bool smooth, const Bitmap* srcBitmap);
// A line from a to b (logical units) with the selected pen, outside any path.
void strokeLine(DeviceContext* dc, POINT a, POINT b);
// Ends a printer context's document without printing (DeleteDC).
void dropPrinterJob(DeviceContext* dc);
// A printer context's capabilities (GetDeviceCaps); 0 for other indexes.
int printerDeviceCaps(const DeviceContext* dc, int index);
// The stock pens and brushes; null for other indexes.
HGDIOBJ stockDrawingObject(int index);

// A COLORREF (0x00BBGGRR) as the cairo source colour.
inline void setColour(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

}  // namespace gdi
