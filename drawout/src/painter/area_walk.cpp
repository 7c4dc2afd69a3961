// The page frame and the walk over the area tree.
#include <cmath>

#include "area_painter.h"
#include "corelib/qxerror.h"
#include "drawout/render_page.h"

namespace QelRender {

namespace {

bool isHidden(const Area* a) { return a->getVisibility().toString() == u"hidden"; }

// Undoes the count on every way out of paintArea, early returns and exceptions included.
struct DepthGuard {
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  int& depth;
};

}  // namespace

void renderPage(RenderDevice* device, const Area* page) {
  if (!device || !page) return;
  AreaPainter painter(device);
  painter.paintPage(page);
}

// Printer marks leave the device saved, so the restore has to come after the page's areas and
// before endPage.
void AreaPainter::paintPage(const Area* page) {
  QelEngine::AreaTree* tree = page->getAreaTree();
  m_formatter = tree ? tree->getFormatter() : nullptr;
  m_device->startPage(page);
  bool saved = false;
  if (m_device->isEnablePrinterMark()) {
    paintPrinterMarks(page);
    saved = true;
  }
  paintArea(page, 1);
  m_device->drawEvaluation(page, true);
  if (saved) m_device->restoreDevice(false);
  m_device->endPage(page);
}

void AreaPainter::paintArea(const Area* area, RenderMode mode) {
  if (m_device->isStopRendering()) return;
  DepthGuard guard(m_depth);
  if (m_depth > kMaxAreaDepth) {
    // The walk recurses per level; a tree this deep is cut off here, not on the stack.
    if (!m_depthReported && m_formatter) {
      m_formatter->pushError(QXCommonNS::QXError(
          16401, u"Rasterization error: areas nested deeper than 1000 levels are not drawn"));
    }
    m_depthReported = true;
    return;
  }
  // Mode 0 still walks the children, so the device goes on getting their area info while no text,
  // graphic, background or border is painted.
  if (isHidden(area)) mode = 0;
  // The device may claim an area by returning true; the painter then leaves out its background,
  // own drawing and borders and just walks the content.
  const bool handled = m_device->setAreaInfoEx(area, mode);
  if (mode == 1) {
    if (!handled) paintShadowsAndBackground(area);
    if (area->isPageViewportArea()) m_device->drawEvaluation(area, false);
    m_device->drawTestBorder(area->getBorderRect(), nullptr);
  }
  if (handled) {
    paintContent(area, mode);
  } else {
    if (area->isTextArea()) {
      if (mode == 1) paintTextArea(area);
    } else if (area->isGraphicArea()) {
      if (mode == 1) paintGraphicArea(area);
    } else if (area->isLeaderArea()) {
      if (mode == 1) paintLeaderArea(area);
    } else if (area->isReferenceArea()) {
      paintReferenceArea(area, mode);
    } else {
      paintContent(area, mode);
    }
    if (mode == 1) {
      if (area->isSelected() && !area->isSelectionExcluded()) m_device->invertRect(area->getPaddingRect());
      if (!area->isTableCellArea()) paintBorders(area);
    }
  }
  // Matches the start call; a claimed area is closed in modes 2 and 3 too.
  if (mode == 0 || mode == 1 || handled) m_device->setAreaEndInfoEx(area, mode);
}

// A table's children are walked three times: pass 1 paints the parts around the cells, pass 2 the
// cells, pass 3 the cell borders. Borders thus lie above the backgrounds of neighbouring cells,
// which a single pass could paint over them.
void AreaPainter::paintContent(const Area* area, RenderMode mode) {
  if (area->isTableArea() && mode == 1) {
    paintChildren(area, 1);
    paintChildren(area, 2);
    paintChildren(area, 3);
  } else {
    paintChildren(area, mode);
  }
}

void AreaPainter::paintChildren(const Area* area, RenderMode mode) {
  for (const Area* c = area->getFirstChildArea(); c; c = c->getNextSiblingArea()) paintChild(c, mode);
}

// A cell is skipped in pass 1. In pass 2 it restarts in mode 1, so its content, nested tables
// included, is painted in the usual way.
void AreaPainter::paintChild(const Area* child, RenderMode mode) {
  if (child->isTableCellArea()) {
    switch (mode) {
      case 0: paintArea(child, 0); break;
      case 2: paintArea(child, 1); break;
      case 3: paintBorders(child); break;
      default: break;
    }
    return;
  }
  paintArea(child, mode);
}

void AreaPainter::paintReferenceArea(const Area* area, RenderMode mode) {
  const QXRectT C = area->getContentRect();
  const int o = area->getReferenceOrientation();
  double a = area->getTrait(QXName("rotation")).getRealValue(QXCommonNS::QXUnitRad);
  if (std::isnan(a)) a = 0;
  // Right below left means no clip. Hence a negative width or height is raised to 0 further down:
  // it must remain a clip that hides everything.
  QXRectT clip(0.0f, 0.0f, -1.0f, -1.0f);
  if (area->isViewportArea() && area->getOverflow().toString() == u"hidden") {
    clip = QXRectT(0.0f, 0.0f, area->getWidth(), area->getHeight());
    if (clip.right < 0) clip.right = QXLength(0.0f);
    if (clip.bottom < 0) clip.bottom = QXLength(0.0f);
  }
  bool saved = false;
  if (!(clip.right < clip.left) && !(clip.bottom < clip.top)) {
    m_device->saveDevice(o == 0);
    saved = true;
    clip = QXRectT(clip.left + C.left, clip.top + C.top, clip.right + C.left, clip.bottom + C.top);
    m_device->setClipRect(clip, true);
  }
  if (o != 0) {
    // Saves just when the clip has not, so that one restore undoes clip and rotation together.
    if (!saved) m_device->saveDevice(false);
    if (m_device->rotateWorld(o, C)) paintContent(area, mode);
    m_device->restoreDevice(false);
  } else if (a != 0) {
    if (!saved) m_device->saveDevice(false);
    // Shifts the local centre to the origin; turn then rotates and puts it at the centre of C. For
    // C from (100, 50) to (300, 150), local (100, 50) ends at (200, 100).
    const QXTransMatrix toCentre(1, 0, 0, 1, -(C.right - C.left) / 2, -(C.bottom - C.top) / 2);
    const QXTransMatrix turn(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)),
                             static_cast<float>(-std::sin(a)), static_cast<float>(std::cos(a)), (C.left + C.right) / 2,
                             (C.top + C.bottom) / 2);
    m_device->transform(QXTransMatrix::multiply(toCentre, turn));
    paintContent(area, mode);
    m_device->restoreDevice(true);
  } else {
    bool savedHere = saved;
    // Without a save the offset is undone by its opposite; a nested canvas gets a save and restore
    // instead, unless the offset is zero.
    if (m_device->hasNestedCanvas() && !saved && (C.left != 0 || C.top != 0)) {
      m_device->saveDevice(false);
      savedHere = true;
    }
    m_device->offsetWorldOrg(C.left, C.top);
    paintContent(area, mode);
    if (savedHere)
      m_device->restoreDevice(true);
    else
      m_device->offsetWorldOrg(-C.left, -C.top);
  }
}

}  // namespace QelRender
