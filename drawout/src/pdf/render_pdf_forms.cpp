// The PDF device's transparency groups, tiling patterns and shadings.
#include <cmath>

#include "drawout/render_pdf.h"
#include "pdfcore/qxpdfname.h"

namespace QelRender {

namespace {

// The writer's blend index of a blend-mode name; 0 for names outside the table.
int32_t blendIndex(int32_t name) {
  using namespace QXPDFNS;
  switch (name) {
    case QXPDFN_Multiply: return 1;
    case QXPDFN_Screen: return 2;
    case QXPDFN_Overlay: return 3;
    case QXPDFN_Darken: return 4;
    case QXPDFN_Lighten: return 5;
    case QXPDFN_ColorDodge: return 6;
    case QXPDFN_ColorBurn: return 7;
    case QXPDFN_HardLight: return 8;
    case QXPDFN_SoftLight: return 9;
    case QXPDFN_Difference: return 10;
    case QXPDFN_Exclusion: return 11;
    case QXPDFN_Hue: return 12;
    case QXPDFN_Saturation: return 13;
    case QXPDFN_Color: return 14;
    case QXPDFN_Luminosity: return 15;
    default: return 0;
  }
}

}  // namespace

bool RenderPDF::beginPattern(const UnicodeString& name, const QXRectT& bbox, const QXRectT& cell, QXLength xStep,
                             QXLength yStep, const QXTransMatrix& m) {
  PDFCreator& front = creator();
  if (front.isBeginPattern()) return false;
  PL_Pattern1TD record{};
  front.beginPattern(record, bbox, cell, xStep, yStep, m);
  m_patternNames.push_back(name);
  m_patternRecords.push_back(record);
  return true;
}

void RenderPDF::endPattern() {
  if (m_patternNames.empty()) return;
  creator().endPattern(m_patternRecords.back(), m_patternNames.back());
  m_patternNames.pop_back();
  m_patternRecords.pop_back();
}

void RenderPDF::fillLinearShading(const QXRectT& rect, const QXPointT& from, const QXPointT& to, QXColor c0,
                                  QXColor c1, bool e0, bool e1, float, float, QXColor) {
  creator().fillLinearShading(rect, from, to, c0, c1, e0, e1);
}

bool RenderPDF::setLinearShadingPattern(const UnicodeString& name, const QXPointT& from, const QXPointT& to,
                                        QXColor c0, QXColor c1, const QXTransMatrix& m, bool e0, bool e1, QXColor) {
  if (creator().isBeginPattern()) return false;
  creator().setLinearShadingPattern(name, from, to, c0, c1, m, e0, e1);
  return true;
}

void RenderPDF::fillRadialShading(const QXRectT& rect, const QXPointT& c0, QXLength r0, const QXPointT& c1,
                                  QXLength r1, QXColor col0, QXColor col1, bool e0, bool e1, float, float, QXColor) {
  creator().fillRadialShading(rect, c0, r0, c1, r1, col0, col1, e0, e1);
}

bool RenderPDF::setRadialShadingPattern(const UnicodeString& name, const QXPointT& c0, QXLength r0,
                                        const QXPointT& c1, QXLength r1, QXColor col0, QXColor col1,
                                        const QXTransMatrix& m, bool e0, bool e1, QXColor) {
  if (creator().isBeginPattern()) return false;
  creator().setRadialShadingPattern(name, c0, r0, c1, r1, col0, col1, m, e0, e1);
  return true;
}

RenderDevice* RenderPDF::beginForm(const QXRectT& box, const QXPDFName& blend, float opacity) {
  return openGroup(box, static_cast<int32_t>(static_cast<QXPDFNS::QXPDFNameEnum>(blend)), opacity, false);
}

RenderDevice* RenderPDF::openGroup(const QXRectT& box, int32_t mode, float opacity, bool formGroup) {
  // One object that blends by a mode, at full opacity, inside an open form is drawn there under
  // that mode (q gs ... Q): the same as a group of its own around it, in fewer objects. A form's
  // group holds several objects, which blend with each other first: it is a form of its own.
  if (!formGroup && !m_openForms.empty() && mode != QXPDFNS::QXPDFN_Normal && opacity >= 1 &&
      isEnableTransparency()) {
    saveDevice(false);
    PL_GraStateTD gs{};
    gs.renderingIntent = 2;
    gs.mask = 1;
    gs.blendMode = blendIndex(mode);
    creator().setGraphicState(gs);
    m_openForms.push_back({box, mode, opacity, true, 0, false, QXColor(), false});
    return this;
  }
  creator().beginForm(box);
  m_openForms.push_back({box, mode, opacity, false, 0, false, QXColor(), false});
  return this;
}

RenderDevice* RenderPDF::beginTransparencyGroup(const QXRectT& box, const QXPDFName& blend, float opacity,
                                               bool isolated, bool knockout) {
  const int32_t mode = static_cast<int32_t>(static_cast<QXPDFNS::QXPDFNameEnum>(blend));
  RenderDevice* group = openGroup(box, mode, opacity, true);
  if (!group || !isEnableTransparency()) return group;
  // A group drawn under a blend mode or an opacity composites its objects first, then blends the
  // result once: it is written as a group whatever its kind. A plain one under Normal at full
  // opacity is the same as its objects drawn in place, and stays a plain form unless a soft mask
  // comes to it.
  if (isolated || knockout || mode != QXPDFNS::QXPDFN_Normal || opacity < 1)
    creator().setFormGroup(isolated, knockout);
  else
    m_openForms.back().plainGroup = true;
  return group;
}

RenderDevice* RenderPDF::beginSoftMask(const QXPDFName& kind, const QXColor& backdrop, bool isolated,
                                       bool knockout) {
  const int32_t k = static_cast<int32_t>(static_cast<QXPDFNS::QXPDFNameEnum>(kind));
  if (m_openForms.empty() || m_openForms.back().drawnInline || m_openForms.back().maskContent ||
      (k != QXPDFNS::QXPDFN_Luminosity && k != QXPDFNS::QXPDFN_Alpha))
    return nullptr;
  PDFCreator& front = creator();
  // Where the output has no transparency the form is drawn without its mask.
  if (!front.isEnable() || front.getFormHandle() == 0 || !isEnableTransparency()) return nullptr;
  // The group's content is complete; the mask's group is a form of its own over the same box.
  OpenForm& open = m_openForms.back();
  // Masked, the group's objects are composited before the mask applies to them as one.
  if (open.plainGroup) front.setFormGroup(false, false);
  open.maskContent = front.endForm();
  if (!open.maskContent) {
    // The content's form is closed all the same: the group ends here, drawn without a mask.
    open.drawnInline = true;
    saveDevice(false);
    return nullptr;
  }
  open.maskLuminosity = k == QXPDFNS::QXPDFN_Luminosity;
  open.maskBackdrop = backdrop;
  front.beginForm(open.box);
  front.setMaskGroup(backdrop, isolated, knockout);
  return this;
}

bool RenderPDF::endForm(const QXPDFName&, QXPDFFunction* transfer) {
  if (m_openForms.empty()) return true;
  const OpenForm closed = m_openForms.back();
  m_openForms.pop_back();
  if (closed.drawnInline) {
    restoreDevice(false);
    return true;
  }
  PDFCreator& front = creator();
  int32_t form = front.endForm(), mask = 0;
  if (closed.maskContent) {
    mask = form;
    form = closed.maskContent;
  }
  const QXRectT& box = closed.box;
  const int32_t blend = closed.blendMode;
  const float opacity = closed.opacity;
  PL_GraStateTD gs{};
  gs.renderingIntent = 2;
  if (blend != QXPDFNS::QXPDFN_Normal) {
    gs.mask = 1;
    gs.blendMode = blendIndex(blend);
  }
  if (opacity < 1) {
    gs.mask |= 4;
    gs.fillAlpha = std::isfinite(opacity) && opacity > 0 ? opacity : 0;
  }
  if (gs.mask) {
    saveDevice(false);
    front.setGraphicState(gs);
  }
  front.putMaskedForm(form, mask, box, closed.maskLuminosity, closed.maskBackdrop, transfer);
  if (gs.mask) restoreDevice(false);
  return true;
}

}  // namespace QelRender
