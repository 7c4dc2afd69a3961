// The canvas over a device context whose mapping already takes twips to the
// device, with or without a graphics object for anti-aliased paths (screen
// drawing has one; marks and bitmaps draw without).
#pragma once
#include <vector>

#include "gdi/gdi_types.h"
#include "pageobjects/pw_canvas.h"

namespace QxGdiPlus {
class QLGpGraphics;
class QLGpPen;
class QLGpSolidBrush;
}  // namespace QxGdiPlus

class CPWGdiCanvas : public CPWCanvas {
public:
  CPWGdiCanvas(HDC dc, QxGdiPlus::QLGpGraphics* graphics);
  ~CPWGdiCanvas() override;

  bool IsPdf() const override { return false; }
  void SetPen(int style, float width, int32_t color, uint32_t flags) override;
  void SetBrush(int32_t color) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Rectangle(const RECT& rect) override;
  void Ellipse(const RECT& rect) override;
  void Polyline(const POINT* points, int count) override;
  void Polygon(const POINT* points, int count) override;
  void PolyBezier(const POINT* points, int count) override;
  void DrawText(EbFormatter& formatter, const RECT& rect) override;
  void DrawTextRecorded(EbFormatter& formatter, const RECT& rect, EbDrawPlan& record) override;
  bool ReplayText(const EbDrawPlan& plan, const RECT& rect) override;
  void DrawImage(CPWImageHolder& holder, const RECT& dest, const RECT* source) override;
  void ResetClipRegion() override;
  void SelectClipRegion() override;
  void AddClipPolygon(const POINT* points, int count) override;
  void FillStrokePath(float opacity, const RECT* bounds) override;
  void SaveState() override;
  void RestoreState() override;
  void BeginPath() override;
  void EndPath() override;
  void CloseFigure() override;
  void MultiplyTransform(const XFORM& matrix) override;
  void ResetTransform() override;

  // The rectangle the whole image takes so that the source part (in image
  // pixels) falls on dest.
  static RECT WholeImageRect(const RECT& dest, const RECT& source, SIZE imageSize);
  // The graphics pen of the selected GDI pen; false when it cannot be read.
  bool MakeGdiplusPen(QxGdiPlus::QLGpPen& pen, float opacity) const;
  bool MakeGdiplusBrush(QxGdiPlus::QLGpSolidBrush& brush, float opacity) const;
  // The dash entries MakeGdiplusPen chose last (count 0: none), for checks.
  struct DashPattern {
    uint32_t offset = 0;
    uint32_t lengths[2] = {0, 0};
    int count = 0;
    int endCap = -1;
  };
  const DashPattern& LastDashPattern() const { return m_lastDash; }
  HRGN ClipRegion() const { return m_clipRegion; }

  // The context drawn on (not owned), and whether it prints.
  HDC m_hDC;
  bool m_bPrinting = false;
  // Twips of one logical pixel of the picture this drawing is shrunk onto (0:
  // shown as drawn). A text box about that small shows the grey its text makes.
  double m_picturePixel = 0;

private:
  void AlphaFillPath(float opacity, const RECT& bounds);
  void Release(HGDIOBJ obj);

  HPEN m_pen = nullptr;
  HBRUSH m_brush = nullptr;
  // What the context held before the canvas's first pen and brush, selected back at the end.
  HGDIOBJ m_oldPen = nullptr, m_oldBrush = nullptr;
  QxGdiPlus::QLGpGraphics* m_graphics;
  HRGN m_clipRegion = nullptr;
  mutable DashPattern m_lastDash;
  std::vector<HGDIOBJ> m_pending;
};
