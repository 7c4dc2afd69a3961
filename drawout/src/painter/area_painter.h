// The area painter: walks a page's areas and draws each through the device.
#pragma once
#include "drawout/render_device.h"

namespace QelRender {

// Walks the tree below a page and passes a render mode down it: 0 walks without painting the
// areas, 1 paints, and 2 and 3 are the extra passes a table makes for its cells and then their
// borders. The device belongs to the caller and must outlive the painter.
class AreaPainter {
public:
  explicit AreaPainter(RenderDevice* device) : m_device(device) {}

  void paintPage(const Area* page);
  void paintArea(const Area* area, RenderMode mode);
  void paintContent(const Area* area, RenderMode mode);
  void paintChildren(const Area* area, RenderMode mode);
  void paintChild(const Area* child, RenderMode mode);
  void paintReferenceArea(const Area* area, RenderMode mode);

  void paintShadowsAndBackground(const Area* area);
  void paintBackground(const Area* area);
  void paintBorders(const Area* area);
  void paintBorderSide(const RenderDevice::BorderPoints& points, RenderDevice::BorderInfo& info);
  void paintTextArea(const Area* area);
  void paintTextDecorationsAndText(const Area* area, const QelEngine::QLTextDecoration* decoration);
  void paintGraphicArea(const Area* area);
  void paintLeaderArea(const Area* area);
  // Leaves the device state saved; the page frame restores it.
  void paintPrinterMarks(const Area* page);

private:
  void paintDecorationLine(const Area* area, int kind, const QelEngine::QLTextDecoration& decoration);
  void paintText(const Area* area);
  // Fills the strip between fractions f1 and f2 of the side's thickness, 0 being the outer edge
  // and 1 the inner.
  void band(const RenderDevice::BorderPoints& p, float f1, float f2, const RenderDevice::BorderInfo& info,
            const QXColor& color);
  void waveSide(const RenderDevice::BorderPoints& p, RenderDevice::BorderInfo& info);
  void cropMarks(const QXRectT& C, const QXRectT& P, const QXRectT& B, const bool margin[4], QXLength w,
                 const QXColor& color, QXLength n, QXLength z);
  void crossMarks(const QXRectT& C, const QXRectT& P, const QXRectT& B, const bool margin[4], QXLength w,
                  const QXColor& color, QXLength s, QXLength n, QXLength z);
  void marksImage(const Area* page, const UnicodeString& uri, const QXRectT& P, const QXRectT& B);

  // Set by paintPage and null when the page has no area tree; the depth error and the watermark
  // over backgrounds are then left out.
  QXCommonNS::QXPtr<Formatter> m_formatter;
  RenderDevice* m_device;
  int m_depth = 0;
  // Keeps the depth error to one per painter, however many branches are cut.
  bool m_depthReported = false;
};

}  // namespace QelRender
