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
  const int32_t mode = static_cast<int32_t>(static_cast<QXPDFNS::QXPDFNameEnum>(blend));
  if (!m_openForms.empty()) {
    // A group inside a soft mask is drawn directly; its opacity is not the masked form's.
    if (m_maskContent) return nullptr;
    // Forms are not nested: a group that blends by a mode, at full opacity, is drawn in the
    // open form under that mode, so that it blends with what the form holds (drawn directly it
    // would lose its mode).
    if (mode != QXPDFNS::QXPDFN_Normal && opacity >= 1 && isEnableTransparency()) {
      saveDevice(false);
      PL_GraStateTD gs{};
      gs.renderingIntent = 2;
      gs.mask = 1;
      gs.blendMode = blendIndex(mode);
      creator().setGraphicState(gs);
      m_openForms.push_back({box, mode, opacity, true});
      return this;
    }
    // Forms are not nested: a group over the same box merges its opacity.
    const float tolerance = 0.001f * 72.0f / 25.4f;
    const QXRectT& open = m_openForms.back().box;
    auto near = [tolerance](QXLength a, QXLength b) {
      const float d = a.getPoints() - b.getPoints();
      return d > -tolerance && d < tolerance;
    };
    if (near(box.left, open.left) && near(box.top, open.top) && near(box.right, open.right) &&
        near(box.bottom, open.bottom))
      m_openForms.back().opacity *= opacity;
    return nullptr;
  }
  creator().beginForm(box);
  m_openForms.push_back({box, mode, opacity, false});
  return this;
}

RenderDevice* RenderPDF::beginTransparencyGroup(const QXRectT& box, const QXPDFName& blend, float opacity,
                                               bool isolated, bool knockout) {
  const size_t open = m_openForms.size();
  RenderDevice* group = beginForm(box, blend, opacity);
  // A group of its own (not one merged into the form already open) keeps the form's kind.
  if (group && m_openForms.size() > open && !m_openForms.back().drawnInline && (isolated || knockout) && isEnableTransparency())
    creator().setFormGroup(isolated, knockout);
  return group;
}

RenderDevice* RenderPDF::beginSoftMask(const QXPDFName& kind, const QXColor& backdrop, bool isolated,
                                       bool knockout) {
  const int32_t k = static_cast<int32_t>(static_cast<QXPDFNS::QXPDFNameEnum>(kind));
  if (m_openForms.empty() || m_openForms.back().drawnInline || m_maskContent ||
      (k != QXPDFNS::QXPDFN_Luminosity && k != QXPDFNS::QXPDFN_Alpha))
    return nullptr;
  PDFCreator& front = creator();
  // Where the output has no transparency the form is drawn without its mask.
  if (!front.isEnable() || front.getFormHandle() == 0 || !isEnableTransparency()) return nullptr;
  // The group's content is complete; the mask's group is a form of its own over the same box.
  m_maskContent = front.endForm();
  if (!m_maskContent) return nullptr;
  m_maskLuminosity = k == QXPDFNS::QXPDFN_Luminosity;
  m_maskBackdrop = backdrop;
  front.beginForm(m_openForms.back().box);
  front.setMaskGroup(backdrop, isolated, knockout);
  return this;
}

bool RenderPDF::endForm(const QXPDFName&, QXPDFFunction* transfer) {
  if (m_openForms.empty()) return true;
  if (m_openForms.back().drawnInline) {
    m_openForms.pop_back();
    restoreDevice(false);
    return true;
  }
  PDFCreator& front = creator();
  int32_t form = front.endForm(), mask = 0;
  if (m_maskContent) {
    mask = form;
    form = m_maskContent;
    m_maskContent = 0;
  }
  const OpenForm closed = m_openForms.back();
  m_openForms.pop_back();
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
  front.putMaskedForm(form, mask, box, m_maskLuminosity, m_maskBackdrop, transfer);
  if (gs.mask) restoreDevice(false);
  return true;
}

}  // namespace QelRender
