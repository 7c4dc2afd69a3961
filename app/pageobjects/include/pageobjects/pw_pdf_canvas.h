// The canvas of PDF output: the page objects' drawing turned into page
// content through the PDF creator. Coordinates arrive in twips (y down from
// the top of the page) and are written in points in the writer's top-left
// coordinates; colours are COLORREF values.
#pragma once
#include <string>

#include "pageobjects/pw_canvas.h"

class CPWPdfCreator;

class CPWPdfCanvas : public CPWCanvas {
public:
  // The creator is not owned; it must have a page open to receive content.
  explicit CPWPdfCanvas(CPWPdfCreator& creator);
  ~CPWPdfCanvas() override;

  bool IsPdf() const override { return true; }
  void SetPen(int style, float width, int32_t color, uint32_t flags) override;
  void SetBrush(int32_t color) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Rectangle(const RECT& rect) override;
  // Four cubic quarter arcs from the middle of the left side, not closed.
  void Ellipse(const RECT& rect) override;
  void Polyline(const POINT* points, int count) override;
  void Polygon(const POINT* points, int count) override;
  void PolyBezier(const POINT* points, int count) override;
  void DrawText(EbFormatter& formatter, const RECT& rect) override;
  // With a source rectangle (image pixels) that part is written to a
  // temporary ".bmp" first, which is removed afterwards.
  void DrawImage(CPWImageHolder& holder, const RECT& dest, const RECT* source) override;
  // Seal images: a stencil mask when the writer takes the file, else the
  // picture itself.
  void DrawImageFile(CPWImageHolder& holder, const RECT& dest) override;
  void ResetClipRegion() override {}
  void SelectClipRegion() override;
  void AddClipPolygon(const POINT* points, int count) override;
  // Fill (translucent inside its own saved state) and outline by the top
  // state; the outline is never translucent. The bounds are not used.
  void FillStrokePath(float opacity, const RECT* bounds) override;
  void SaveState() override;
  void RestoreState() override;
  void CloseFigure() override;
  void MultiplyTransform(const XFORM& matrix) override;

  // Whether the painting operators close the path (after Polygon and
  // AddClipPolygon; not after Polyline and PolyBezier).
  bool IsClosedPath() const { return m_bClosedPath; }

  // The detail recorded with a failed text: a line break and the text's first
  // 20 characters (then "...") in double quotes.
  static std::u16string TextErrorDetail(const std::u16string& text);

private:
  void PlaceFile(const char* path, const RECT& dest);
  // True, with the creator's error recorded, for a picture that does not open.
  bool RefusePicture(const CPWImageHolder& holder);

  CPWPdfCreator& m_creator;
  bool m_bClosedPath = false;
  bool m_bSavedClosedPath = false;
};
