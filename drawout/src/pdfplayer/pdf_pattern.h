// Patterns of the PDF page player (private to drawout): tiling cells played into the
// device's pattern, shading patterns painted inside the path they fill.
#pragma once
#include <string>

#include "pdf_operators.h"
#include "pdf_shading.h"

namespace QXPDFNS {
class QXPDFPattern;
}  // namespace QXPDFNS

namespace QelRender_PDF {

class PdfPattern : public QXRCObject {
  QX_DECLARE_TYPE_INFO(PdfPattern, QXRCObject, 0x03D3276Fu)
public:
  int patternType = 0;
  int id = 0;
  // "PDFPattern:" and the identifier.
  virtual UnicodeString getPatternName(const QXColor& colour) const;
  // The name the device now knows the pattern by; empty when it draws itself (paint) or
  // the device refused it.
  virtual UnicodeString registerPattern(RenderDevice* d, const QXColor& colour, float alpha, const QXTransMatrix& base,
                                        const QXTransMatrix& content, bool stroke) = 0;
  // Paints the pattern over the box (in the content's space), base mapping the page's
  // default space onto the device's.
  virtual void paint(RenderDevice*, float, const QXTransMatrix& /*base*/, const QXTransMatrix& /*content*/,
                     const PdfBox&) const {}
  virtual bool isColored() const { return true; }
};

class PdfTilingPattern : public PdfPattern {
  QX_DECLARE_TYPE_INFO(PdfTilingPattern, PdfPattern, 0xDEFB0AECu)
public:
  PdfOperatorList cell;
  int paintType = 1, tilingType = 1;
  PdfBox drawingBox, cellBox;
  float xStep = 0, yStep = 0;
  QXTransMatrix matrix;

  UnicodeString getPatternName(const QXColor& colour) const override;
  UnicodeString registerPattern(RenderDevice* d, const QXColor& colour, float alpha, const QXTransMatrix& base,
                                const QXTransMatrix& content, bool stroke) override;
  bool isColored() const override { return paintType == 1; }
};

class PdfShadingPattern : public PdfPattern {
  QX_DECLARE_TYPE_INFO(PdfShadingPattern, PdfPattern, 0x40C7D8C6u)
public:
  QXTransMatrix matrix;
  float alpha = 1;
  QXPtr<PdfShading> shading;

  UnicodeString registerPattern(RenderDevice* d, const QXColor& colour, float alpha, const QXTransMatrix& base,
                                const QXTransMatrix& content, bool stroke) override;
  void paint(RenderDevice* d, float alpha, const QXTransMatrix& base, const QXTransMatrix& content,
             const PdfBox& box) const override;
};

// Inverse of an affine matrix; the identity for one that cannot be inverted.
QXTransMatrix invert(const QXTransMatrix& m);

}  // namespace QelRender_PDF
