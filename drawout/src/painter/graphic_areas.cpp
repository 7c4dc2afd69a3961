// Graphic areas and leader areas.
#include "area_painter.h"

namespace QelRender {

// The calls startGraphic and endGraphic must pair, so each case that draws nothing returns before
// the first of them: an invisible area, a missing image or an empty clip.
void AreaPainter::paintGraphicArea(const Area* area) {
  if (!m_device->isVisible(area->getContentRect()) || !area->getGraphicImage()) return;
  const UnicodeString family = area->getTrait(QXName("font-family")).getStringValue();
  const QXName style = area->getTrait(QXName("font-style")).toQXName();
  int weight = area->getTrait(QXName("font-weight")).getIntegerValue();
  // Zero is replaced by 400, the normal weight, before the device sees it.
  if (weight == 0) weight = 400;
  QXRectT clip;
  const QXRectT* clipPtr = nullptr;
  const Area* parent = area->getParentArea();
  // Only the direct parent is looked at. The clip starts at 0,0 with the parent's size, so a
  // viewport of 200 by 100 gives 0,0,200,100.
  if (parent && parent->isViewportArea() && parent->getOverflow().toString() == u"hidden") {
    clip = QXRectT(0.0f, 0.0f, parent->getWidth(), parent->getHeight());
    if (!(clip.right - clip.left > 0) || !(clip.bottom - clip.top > 0)) return;
    clipPtr = &clip;
  }
  m_device->startGraphic(area);
  m_device->drawGraphic(area->getGraphicImage(), area->getContentRect(), clipPtr, false, false, family,
                        area->getFontSize(), weight, style, QelCommon::QLLang(area->getLang()));
  m_device->endGraphic();
}

void AreaPainter::paintLeaderArea(const Area* area) {
  const QelEngine::QLLeader* leader = area->getLeader();
  if (!leader) return;
  const UnicodeString& pattern = leader->getLeaderPattern().toString();
  if (pattern == u"dots" || pattern == u"use-content") {
    paintContent(area, 1);
    return;
  }
  if (pattern != u"rule") return;
  const QXRectT c = area->getContentRect();
  if (!(c.right - c.left > 0) || !(c.bottom - c.top > 0)) return;
  const float l = c.left, t = c.top, r = c.right, b = c.bottom;
  RenderDevice::BorderPoints pts;
  QXName side;
  bool vertical = false;
  // The corners run clockwise and begin where the line begins, so the edge from the first to the
  // second corner follows the writing direction. For RL_TB it goes from r to l along the bottom.
  switch (area->getWritingMode().getIndex()) {
    case QXWritingMode::LR_TB: case QXWritingMode::LR_BT:
      pts = RenderDevice::BorderPoints({l, t}, {r, t}, {r, b}, {l, b}), side = QXName("top");
      break;
    case QXWritingMode::RL_TB: case QXWritingMode::RL_BT:
      pts = RenderDevice::BorderPoints({r, b}, {l, b}, {l, t}, {r, t}), side = QXName("bottom");
      break;
    case QXWritingMode::TB_RL: case QXWritingMode::TB_LR:
      pts = RenderDevice::BorderPoints({r, t}, {r, b}, {l, b}, {l, t}), side = QXName("right"), vertical = true;
      break;
    case QXWritingMode::BT_LR: case QXWritingMode::BT_RL:
      pts = RenderDevice::BorderPoints({l, b}, {l, t}, {r, t}, {r, b}), side = QXName("left"), vertical = true;
      break;
    default: break;
  }
  RenderDevice::BorderInfo info(leader->getRuleStyle(), area->getColor(), side);
  // The offset is the first corner's coordinate along the rule: with l = 72 and r = 200 it is 72
  // for LR_TB and 200 for RL_TB.
  info.dashOffset = vertical ? pts.p[0].y : pts.p[0].x;
  paintBorderSide(pts, info);
}

}  // namespace QelRender
