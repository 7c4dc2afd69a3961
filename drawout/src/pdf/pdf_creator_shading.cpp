// The front's gradients, tiling patterns, form XObjects and soft masks.
#include <algorithm>
#include <cmath>

#include "drawout/render_pdf.h"
#include "fpbase/scope_guard.h"
#include "pdfcore/qxpdffunction.h"

namespace QelRender {

// Returns the handle of a new shading, or 0 when a coordinate or the box is unusable or the writer
// hands none back; callers then paint or register nothing. The coordinates must already be in
// writer units, while box is converted here. The pattern callers pass a null box, which leaves the
// bounding box at zeros.
int32_t RenderPDF::PDFCreator::createShading(int type, const float* coords, int count, const QXColor& c0,
                                             const QXColor& c1, bool e0, bool e1, const QXRectT* box) {
  // Checked before any object is made for this gradient.
  for (int i = 0; i < count; ++i)
    if (!usable({coords[i]})) return 0;
  int32_t colorType = 0, colorSpace = 0;
  const int32_t function = createShadingFunction(c0, c1, colorType, colorSpace);
  PL_ShadingTD sh{};
  sh.type = type;
  sh.deviceFamily = colorType;
  sh.colorSpace = colorSpace;
  if (box) {
    const float x1 = getLogLength(box->left), y1 = getLogLength(box->top);
    const float x2 = getLogLength(box->right), y2 = getLogLength(box->bottom);
    if (!usable({x1, y1, x2, y2})) return 0;
    // Goes out as left, bottom, right, top. At a unit of one point, left 10, top 90, right 60 and
    // bottom 20 give 10, 20, 60, 90.
    sh.bbox[0] = x1;
    sh.bbox[1] = y2;
    sh.bbox[2] = x2;
    sh.bbox[3] = y1;
  }
  sh.domainCount = 2;
  sh.domain[0] = 0;
  sh.domain[1] = 1;
  sh.coordsCount = count;
  for (int i = 0; i < count; ++i) sh.coords[i] = coords[i];
  sh.extendStart = e0 ? 1 : 0;
  sh.extendEnd = e1 ? 1 : 0;
  sh.functionCount = 1;
  sh.functions = &function;
  int32_t handle = 0;
  onCreatorError(pl_CreateShading(m_pdf, &sh, &handle));
  return handle;
}

// Paints the gradient at once, limited to rect by the shading's own box, so it needs no pattern
// name.
void RenderPDF::PDFCreator::fillLinearShading(const QXRectT& rect, const QXPointT& from, const QXPointT& to,
                                              const QXColor& c0, const QXColor& c1, bool extendStart,
                                              bool extendEnd) {
  clearPath();
  if (!m_pdf) return;
  const float coords[] = {getLogLength(from.x), getLogLength(from.y), getLogLength(to.x), getLogLength(to.y)};
  // Type 2 is PDF's axial shading; its four coordinates are the two end points of the axis.
  if (const int32_t sh = createShading(2, coords, 4, c0, c1, extendStart, extendEnd, &rect))
    onCreatorError(pl_Shading(m_pdf, sh));
}

void RenderPDF::PDFCreator::fillRadialShading(const QXRectT& rect, const QXPointT& c0, QXLength r0, const QXPointT& c1,
                                              QXLength r1, const QXColor& col0, const QXColor& col1,
                                              bool extendStart, bool extendEnd) {
  clearPath();
  if (!m_pdf) return;
  const float coords[] = {getLogLength(c0.x), getLogLength(c0.y), getLogLength(r0),
                          getLogLength(c1.x), getLogLength(c1.y), getLogLength(r1)};
  // Type 3 is PDF's radial shading; its six coordinates are centre and radius of the starting
  // circle, then of the ending one.
  if (const int32_t sh = createShading(3, coords, 6, col0, col1, extendStart, extendEnd, &rect))
    onCreatorError(pl_Shading(m_pdf, sh));
}

namespace {

// The given matrix with its translation in writer units, then the current one.
QXTransMatrix patternMatrix(const QXTransMatrix& given, float e, float f, const QXTransMatrix& current) {
  // The order matters. With a given shift of 10 and a current scale of 2, x = 5 becomes 15 and
  // then 30; the other way round it would be 20.
  return QXTransMatrix::multiply(QXTransMatrix(given.a, given.b, given.c, given.d, e, f), current);
}

void fillMatrix(const QXTransMatrix& m, int32_t& flag, float* out) {
  flag = m.isIdentity() ? 0 : 1;
  out[0] = m.a, out[1] = m.b, out[2] = m.c, out[3] = m.d, out[4] = m.e, out[5] = m.f;
}

}  // namespace

// The translation in m is a length and needs the unit conversion, while a to d are plain ratios.
// The current matrix is folded in because PDF places a pattern from the space of the page or form
// it belongs to, not from the matrix in force when it is used.
void RenderPDF::PDFCreator::registerShadingPattern(const UnicodeString& name, int32_t sh, const QXTransMatrix& m) {
  PL_Pattern2TD p{};
  p.shading = sh;
  fillMatrix(patternMatrix(m, getLogLength(QXLength(m.e)), getLogLength(QXLength(m.f)), m_state.getMatrix()),
             p.matrixGiven, p.matrix);
  int32_t handle = 0;
  onCreatorError(pl_CreatePattern2(m_pdf, &p, &handle));
  registerPattern(name, handle);
}

void RenderPDF::PDFCreator::setLinearShadingPattern(const UnicodeString& name, const QXPointT& from,
                                                    const QXPointT& to, const QXColor& c0, const QXColor& c1,
                                                    const QXTransMatrix& m, bool extendStart, bool extendEnd) {
  clearPath();
  if (!m_pdf) return;
  const float coords[] = {getLogLength(from.x), getLogLength(from.y), getLogLength(to.x), getLogLength(to.y)};
  const int32_t sh = createShading(2, coords, 4, c0, c1, extendStart, extendEnd, nullptr);
  if (sh) registerShadingPattern(name, sh, m);
}

void RenderPDF::PDFCreator::setRadialShadingPattern(const UnicodeString& name, const QXPointT& c0, QXLength r0,
                                                    const QXPointT& c1, QXLength r1, const QXColor& col0,
                                                    const QXColor& col1, const QXTransMatrix& m, bool extendStart,
                                                    bool extendEnd) {
  clearPath();
  if (!m_pdf) return;
  const float coords[] = {getLogLength(c0.x), getLogLength(c0.y), getLogLength(r0),
                          getLogLength(c1.x), getLogLength(c1.y), getLogLength(r1)};
  const int32_t sh = createShading(3, coords, 6, col0, col1, extendStart, extendEnd, nullptr);
  if (sh) registerShadingPattern(name, sh, m);
}

// Opens a tiling cell that takes the drawing up to endPattern, which needs the same record. The
// state is saved even without a writer, because endPattern restores it in both cases.
void RenderPDF::PDFCreator::beginPattern(PL_Pattern1TD& record, const QXRectT& placement, const QXRectT& cell,
                                         QXLength xStep, QXLength yStep, const QXTransMatrix& m) {
  clearPath();
  saveState();
  if (m_pdf) {
    const float x1 = getLogLength(cell.left), y1 = getLogLength(cell.top);
    const float x2 = getLogLength(cell.right), y2 = getLogLength(cell.bottom);
    const float X1 = getLogLength(placement.left), Y1 = getLogLength(placement.top);
    const float X2 = getLogLength(placement.right), Y2 = getLogLength(placement.bottom);
    record = PL_Pattern1TD{};
    record.paintType = 1;
    record.tilingType = 1;
    record.bbox[0] = x1, record.bbox[1] = y1, record.bbox[2] = x2, record.bbox[3] = y2;
    const float xs = getLogLength(xStep), ys = getLogLength(yStep);
    // A step of zero makes the tiles touch: a cell from 0 to 20 then repeats every 20 units.
    record.xStep = xs == 0 ? x2 - x1 : xs;
    record.yStep = ys == 0 ? y2 - y1 : ys;
    const float w = x2 - x1, h = y2 - y1;
    const QXTransMatrix cellMatrix(w != 0 ? (X2 - X1) / w : 1, 0, 0, h != 0 ? (Y2 - Y1) / h : 1, X1 - x1, Y1 - y1);
    const QXTransMatrix placed = QXTransMatrix::multiply(cellMatrix, m_state.getMatrix());
    // The pattern's own matrix applies first, then the placement, then the current matrix.
    const QXTransMatrix full = QXTransMatrix::multiply(
        QXTransMatrix(m.a, m.b, m.c, m.d, getLogLength(QXLength(m.e)), getLogLength(QXLength(m.f))), placed);
    record.matrixGiven = 1;
    record.matrix[0] = full.a, record.matrix[1] = full.b, record.matrix[2] = full.c;
    record.matrix[3] = full.d, record.matrix[4] = full.e, record.matrix[5] = full.f;
    onCreatorError(pl_BgnPattern1(m_pdf, &record));
    ++m_patternDepth;
  }
  // The cell keeps the page's y axis; its writing direction is sent again inside.
  const bool y = m_state.isYCoordinate();
  // The text setters skip a value equal to the remembered one, so state kept from the page would
  // hold back operators that the cell needs.
  m_state.clearState();
  m_state.setYCoordinate(y);
  m_state.setTextDirection(-1);
}

// Returns the pattern's handle, or 0 without a writer or when none was made. With an empty name
// nothing is registered, and the handle is the caller's only way to the pattern.
int32_t RenderPDF::PDFCreator::endPattern(PL_Pattern1TD& record, const UnicodeString& name) {
  clearPath();
  if (!m_pdf) {
    restoreState();
    return 0;
  }
  int32_t handle = 0;
  --m_patternDepth;
  onCreatorError(pl_EndPattern1(m_pdf, &record, &handle));
  restoreState();
  if (!name.isEmpty()) registerPattern(name, handle);
  return handle;
}

// The box is sent in points, without the unit conversion used for shadings. Without a writer
// neither this nor endForm touches the stack or the state, so the pair stays balanced.
void RenderPDF::PDFCreator::beginForm(const QXRectT& box) {
  clearPath();
  if (!m_pdf) return;
  PL_RectangleTD r{box.left.getPoints(), box.top.getPoints(), box.right.getPoints(), box.bottom.getPoints()};
  // Pushed before the call, so that each endForm meets its own begin even when the writer refused.
  m_forms.push_back(0);
  onCreatorError(pl_BgnForm(m_pdf, &r, &m_forms.back()));
  // A form's content starts from the initial graphics state: nothing sent to the page is in
  // force there, and its patterns are placed from the form's own space. Its y axis runs as
  // the page's.
  const bool y = m_state.isYCoordinate();
  saveState();
  m_state.clearState();
  m_state.setYCoordinate(y);
  // The writing direction is sent again inside.
  m_state.setTextDirection(-1);
}

int32_t RenderPDF::PDFCreator::endForm() {
  clearPath();
  if (!m_pdf) return 0;
  if (m_forms.empty()) return 0;
  // Comes before the test of the handle, since beginForm saved the state even when the writer
  // refused the form and left 0.
  restoreState();
  const int32_t form = m_forms.back();
  m_forms.pop_back();
  if (form == 0) return 0;
  onCreatorError(pl_EndForm(m_pdf, form));
  return form;
}

// Space becomes 1 for gray, 2 for RGB and 3 for CMYK. A colour in some other model is converted to
// RGB, so that the colour and its space agree.
PL_ColorTD RenderPDF::PDFCreator::maskBackdrop(const QXColor& backdrop, int32_t& space) const {
  const PL_ColorTD c = getPDFColor(backdrop);
  switch (c.model) {
    case PL_CS_DEVICE_GRAY: space = 1; return c;
    case PL_CS_DEVICE_CMYK: space = 3; return c;
    case PL_CS_DEVICE_RGB: space = 2; return c;
    default: space = 2; return getPDFColorRGB(backdrop);
  }
}

// Acts on the form that is open, so it belongs between beginForm and endForm. Only the space is
// used here; the colour follows in putMaskedForm, which has to get the same backdrop for its
// components to fit the group.
void RenderPDF::PDFCreator::setMaskGroup(const QXColor& backdrop, bool isolated, bool knockout) {
  if (!m_pdf || getFormHandle() == 0) return;
  int32_t space = 2;
  maskBackdrop(backdrop, space);
  const PL_GroupTD group{space, static_cast<uint8_t>(isolated), static_cast<uint8_t>(knockout)};
  onCreatorError(pl_SetFormGroup(m_pdf, getFormHandle(), &group));
}

void RenderPDF::PDFCreator::setFormGroup(bool isolated, bool knockout) {
  if (!m_pdf || getFormHandle() == 0) return;
  const PL_GroupTD group{0, static_cast<uint8_t>(isolated), static_cast<uint8_t>(knockout)};
  onCreatorError(pl_SetFormGroup(m_pdf, getFormHandle(), &group));
}

// Turns the function into a table of 256 samples. The result is 0 when there is nothing to apply:
// no function, no writer, a curve that changes none of the samples, or no object made.
int32_t RenderPDF::PDFCreator::createTransferFunction(QXPDFFunction* transfer) {
  if (!transfer || !m_pdf) return 0;
  uint8_t samples[256];
  bool identity = true;
  for (int i = 0; i < 256; ++i) {
    const double in = i / 255.0;
    float v = QXPDFNS::applyFunction(transfer, 1, &in);
    // The negated test also catches NaN, which fails every comparison and so becomes 0 like a
    // negative result.
    if (!(v >= 0)) v = 0;
    v = std::min(v, 1.0f);
    samples[i] = static_cast<uint8_t>(std::lround(v * 255));
    identity = identity && samples[i] == i;
  }
  if (identity) return 0;
  PL_FunctionTD* f = nullptr;
  onCreatorError(pl_InitFunction(m_pdf, PL_FUN_SAMPLED, 1, 1, &f));
  if (!f) return 0;
  // Frees the writer's record on each way out from here, a thrown error included.
  fpbase::ScopeGuard release([&] { pl_FreeFunction(m_pdf, &f); });
  f->domain[0] = 0, f->domain[1] = 1;
  f->range[0] = 0, f->range[1] = 1;
  f->size[0] = 256;
  f->bitsPerSample = 8;
  f->data = samples;
  f->dataLength = sizeof samples;
  int32_t number = 0;
  onCreatorError(pl_CreateFunction(m_pdf, f, &number));
  return number;
}

void RenderPDF::PDFCreator::putMaskedForm(int32_t form, int32_t mask, const QXRectT& box, bool luminosity,
                                          const QXColor& backdrop, QXPDFFunction* transfer) {
  if (mask == 0) return putForm(form, box);
  clearPath();
  if (!m_pdf || form == 0) return;
  const float x = box.left.getPoints(), y = box.top.getPoints();
  const float w = (box.right - box.left).getPoints(), h = (box.bottom - box.top).getPoints();
  if (!usable({x, y, w, h})) return;
  int32_t space = 2;
  const PL_ColorTD c = maskBackdrop(backdrop, space);
  PL_SoftMaskTD m{luminosity ? 1 : 0, mask, 0, {0, 0, 0, 0}, createTransferFunction(transfer)};
  if (!backdrop.isTransparent()) {
    // Gray has one component, RGB three and CMYK four. A transparent backdrop leaves the count at
    // 0.
    m.backdropCount = space == 1 ? 1 : space == 2 ? 3 : 4;
    std::copy(c.c, c.c + m.backdropCount, m.backdrop);
  }
  // The mask's group fills the unit square of the space in force, as the form does.
  onCreatorError(pl_PushState(m_pdf));
  // Maps the unit square onto the box: with x 100, y 200, w 50 and h 30 the corner (1, 1) lands at
  // (150, 230). It has to precede the soft mask, because PDF fixes the mask's space by the matrix
  // in force when the mask is set.
  onCreatorError(pl_SetCm(m_pdf, w, 0, 0, h, x, y));
  onCreatorError(pl_SetSoftMask(m_pdf, &m));
  onCreatorError(pl_PutForm(m_pdf, form, 0, 0, 1, 1));
  // Drops the matrix and the mask together, so that neither reaches later drawing.
  onCreatorError(pl_PopState(m_pdf));
}

void RenderPDF::PDFCreator::putForm(int32_t form, const QXRectT& box) {
  clearPath();
  if (!m_pdf || form == 0) return;
  const float x = box.left.getPoints(), y = box.top.getPoints();
  const float w = (box.right - box.left).getPoints(), h = (box.bottom - box.top).getPoints();
  if (!usable({x, y, w, h})) return;
  onCreatorError(pl_PutForm(m_pdf, form, x, y, w, h));
}

}  // namespace QelRender
