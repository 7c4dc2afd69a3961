// The one drawing surface every page object draws on: screen, printer,
// bitmaps and PDF each implement it. Coordinates are twips in page space,
// line widths floats in twips, colours COLORREF with -1 for none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/gdi_types.h"

namespace QxEditbox {
class EbFormatter;
struct EbDrawPlan;
}  // namespace QxEditbox
using QxEditbox::EbDrawPlan;
using QxEditbox::EbFormatter;
class CPWImageHolder;
class CPWObjectDocument;
class ViewMapping;

// What a drawing is made for, told by whoever asks for it (a view, a thumbnail, a print, the
// PDF output): the zoom the objects' parts measured in pixels (labels, guide frames) take,
// the mapping whose pixels those parts are placed on (none: a page at 100 % at 96 dpi), and
// the document whose label settings apply (none: no labels).
struct PWDrawnAt {
  float zoom = 1.0f;
  const ViewMapping* mapping = nullptr;
  const CPWObjectDocument* document = nullptr;
};

class CPWCanvas {
public:
  // Bits of a state entry.
  static constexpr uint32_t kFill = 1;
  static constexpr uint32_t kStroke = 2;

  CPWCanvas() = default;
  CPWCanvas(const CPWCanvas&) = delete;
  CPWCanvas& operator=(const CPWCanvas&) = delete;
  virtual ~CPWCanvas() = default;

  virtual bool IsPdf() const = 0;
  const PWDrawnAt& DrawnAt() const { return m_drawnAt; }
  void SetDrawnAt(const PWDrawnAt& at) { m_drawnAt = at; }
  // style 0 solid, 1 dotted, 2 dashed; flags are the end-cap and join bits
  // (cap 0 round, 0x100 square, 0x200 flat; join 0 round, 0x1000 bevel, 0x2000 miter).
  virtual void SetPen(int style, float width, int32_t color, uint32_t flags);
  // A pen width in twips as drawn: one an object cannot be read with (not a number,
  // negative, wider than any page) is the default custom width.
  static double DrawnPenWidth(float width);
  virtual void SetBrush(int32_t color);
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void Rectangle(const RECT& rect) = 0;
  virtual void Ellipse(const RECT& rect) = 0;
  virtual void Polyline(const POINT* points, int count) = 0;
  virtual void Polygon(const POINT* points, int count) = 0;
  virtual void PolyBezier(const POINT* points, int count) = 0;
  virtual void DrawText(EbFormatter& formatter, const RECT& rect) = 0;
  // DrawText, writing into record what ReplayText draws again (nothing usable
  // where this canvas cannot replay).
  virtual void DrawTextRecorded(EbFormatter& formatter, const RECT& rect, EbDrawPlan& record);
  // The text of record drawn again as DrawTextRecorded drew it; false, nothing drawn, where it cannot be.
  virtual bool ReplayText(const EbDrawPlan&, const RECT&) { return false; }
  virtual void DrawImage(CPWImageHolder& holder, const RECT& dest, const RECT* source) = 0;
  virtual void DrawImageFile(CPWImageHolder& holder, const RECT& dest) { DrawImage(holder, dest, nullptr); }
  virtual void ResetClipRegion() = 0;
  virtual void SelectClipRegion() = 0;
  virtual void AddClipPolygon(const POINT* points, int count) = 0;
  // Fills when the top state's fill bit is on, strokes when its stroke bit is.
  virtual void FillStrokePath(float opacity, const RECT* bounds) = 0;
  virtual void SaveState();
  virtual void RestoreState();
  virtual void BeginPath() {}
  virtual void EndPath() {}
  virtual void CloseFigure() = 0;
  // A Windows world-transform matrix (eM11, eM12, eM21, eM22, eDx, eDy).
  virtual void MultiplyTransform(const XFORM& matrix) = 0;
  virtual void ResetTransform() {}

  // The top state entry; 0 when the stack is empty.
  uint32_t TopState() const { return m_states.empty() ? 0 : m_states.back(); }
  bool HasState() const { return !m_states.empty(); }
  size_t StateDepth() const { return m_states.size(); }

protected:
  void SetStateBit(uint32_t bit, bool on);

private:
  std::vector<uint32_t> m_states;
  PWDrawnAt m_drawnAt;
};
