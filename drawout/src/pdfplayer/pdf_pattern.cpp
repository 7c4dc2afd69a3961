// Tiling and shading patterns: registered with the device under their names, uncoloured
// cells once per colour; shading patterns paint themselves inside the filled path.
#include "pdf_pattern.h"

#include <cmath>

#include "pdf_image.h"

namespace QelRender_PDF {

QXTransMatrix invert(const QXTransMatrix& m) {
  // Worked in double, as float products can overflow or cancel; the finite test also turns away
  // NaN entries. For scale 2 with a shift of 10 in x, det is 4 and the inverse has scale 0.5 and
  // shift -5.
  const double det = double(m.a) * m.d - double(m.b) * m.c;
  if (det == 0 || !std::isfinite(det)) return QXTransMatrix();
  return QXTransMatrix(float(m.d / det), float(-m.b / det), float(-m.c / det), float(m.a / det),
                       float((double(m.c) * m.f - double(m.d) * m.e) / det),
                       float((double(m.b) * m.e - double(m.a) * m.f) / det));
}

// The base name leaves the colour out: pattern 7 is "PDFPattern:7" whatever is painted with it.
UnicodeString PdfPattern::getPatternName(const QXColor&) const {
  return UnicodeString(u"PDFPattern:") + UnicodeString::fromUTF8(std::to_string(id));
}

UnicodeString PdfTilingPattern::getPatternName(const QXColor& colour) const {
  UnicodeString name = PdfPattern::getPatternName(colour);
  // An uncoloured cell is played in the colour asked for, so each colour needs a registration, and
  // therefore a name, of its own.
  if (paintType == 2 && !colour.isTransparent()) name += colour.toString();
  return name;
}

namespace {

// The count of cells for a step below 24 units on printers: at least one, by the step's size.
int cellCount(float step) {
  const float s = std::fabs(step);
  // Written as !(s > 0) so that NaN returns here as well as zero, before the division. A step of 5
  // gives int(4.8) + 1 = 5 cells, 25 units in all; a step of 24 or more stays at one.
  if (!(s > 0) || s >= 24) return 1;
  return std::max(1, int(24 / s) + 1);
}

}  // namespace

UnicodeString PdfTilingPattern::registerPattern(RenderDevice* d, const QXColor& colour, float alpha,
                                                const QXTransMatrix& base, const QXTransMatrix& content, bool) {
  const UnicodeString name = getPatternName(colour);
  if (d->isPatternRegistered(name)) return name;
  // The device places a pattern from the space in force when it is begun: the pattern
  // matrix, then back from the content's matrices to the list's default space.
  (void)base;
  // With content scaling by 2 and an identity pattern matrix, m scales by 0.5 and cancels what the
  // device already applies.
  const QXTransMatrix m = QXTransMatrix::multiply(matrix, invert(content));
  bool smallStencils = false;
  if (d->isPrinterDevice() && cell.size() < 10) {
    int images = 0, stencils = 0;
    for (const auto& op : cell)
      if (op->isA(PdfRenderImage::getStaticTypeID())) {
        ++images;
        stencils += static_cast<const PdfRenderImage*>(op.get())->stencil;
      }
    // Looks at images alone: other operators in the cell do not count against it, but one image
    // that is not a stencil does.
    smallStencils = images > 0 && images == stencils;
  }
  if (smallStencils) {
    const int nx = cellCount(xStep), ny = cellCount(yStep);
    PdfBox draw = drawingBox, box = cellBox;
    // The boxes grow by the same factors as the steps passed to beginPattern, so the larger cell
    // still tiles alike: five cells of a box 0 to 5 with step 5 become 0 to 25 with step 25.
    draw.x2 = draw.x1 + float(nx) * (draw.x2 - draw.x1), draw.y2 = draw.y1 + float(ny) * (draw.y2 - draw.y1);
    box.x2 = box.x1 + float(nx) * (box.x2 - box.x1), box.y2 = box.y1 + float(ny) * (box.y2 - box.y1);
    if (!d->beginPattern(name, draw.toRect(), box.toRect(), float(nx) * xStep, float(ny) * yStep, m))
      return UnicodeString();
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const float tx = float(i) * xStep, ty = float(j) * yStep;
        // The shift goes both to the device and into the content matrix handed to the replay, so
        // the two agree. It is taken back after each cell, or the offsets would add up.
        d->translate(tx, ty);
        PdfRenderer::renderContents(d, cell, content, QXTransMatrix(1, 0, 0, 1, tx, ty), colour, alpha, 1);
        d->translate(-tx, -ty);
      }
    d->endPattern();
    return name;
  }
  if (!d->beginPattern(name, drawingBox.toRect(), cellBox.toRect(), xStep, yStep, m)) return UnicodeString();
  PdfRenderer::renderContents(d, cell, content, QXTransMatrix(), colour, alpha, 1);
  d->endPattern();
  return name;
}

UnicodeString PdfShadingPattern::registerPattern(RenderDevice* d, const QXColor& colour, float, const QXTransMatrix&,
                                                 const QXTransMatrix& content, bool stroke) {
  // Only strokes are registered; the empty name for a fill leaves the painting to paint().
  if (!stroke || !shading) return UnicodeString();
  const UnicodeString name = getPatternName(colour);
  if (d->isPatternRegistered(name)) return name;
  bool ok = false;
  d->saveDevice(false);
  d->transform(invert(content));
  ok = shading->registerStroke(d, name, matrix);
  d->restoreDevice(false);
  return ok ? name : UnicodeString();
}

void PdfShadingPattern::paint(RenderDevice* d, float a, const QXTransMatrix& base, const QXTransMatrix& content,
                              const PdfBox& box) const {
  if (!shading) return;
  d->saveDevice(false);
  d->transform(QXTransMatrix::multiply(matrix, invert(content)));
  // The box moves from the content's space through the default space into the pattern's, matching
  // the transform just set. With content shifting x by 10 and the pattern scaling by 2, x from 0
  // to 20 becomes 5 to 15.
  const PdfBox area = box.transformed(QXTransMatrix::multiply(content, invert(matrix)));
  shading->paint(d, area, a * alpha, 1.0f, PdfShading::pixelIn(d, QXTransMatrix::multiply(matrix, base)));
  d->restoreDevice(false);
}

}  // namespace QelRender_PDF
