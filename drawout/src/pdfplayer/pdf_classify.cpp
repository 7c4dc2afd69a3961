// What devices ask the PDF page player before they choose how to draw its page: the
// resolution its images need, whether it is a compressed scan (a background image, mask
// layers and invisible text), and its images one by one. All walk the operator list.
#include <algorithm>

#include "drawout/pdf_renderer.h"
#include "pdf_image.h"
#include "pdf_operators.h"
#include "pdf_shading.h"
#include "pdf_text.h"

namespace QelRender_PDF {

namespace {

constexpr int kInvisibleText = 3;

// The rendering mode of a text run; -1 for other operators.
int textRenderMode(const PdfRenderOperator* op) {
  if (!op->isA(PdfRenderText::getStaticTypeID())) return -1;
  return static_cast<const PdfRenderText*>(op)->renderMode;
}

enum class Kind { Other, Painting, Text, Shading, FormStart, Image };

Kind kindOf(const PdfRenderOperator* op) {
  if (op->isA(PdfRenderPainting::getStaticTypeID())) return Kind::Painting;
  if (op->isA(PdfRenderText::getStaticTypeID())) return Kind::Text;
  if (op->isA(PdfRenderShading::getStaticTypeID())) return Kind::Shading;
  if (op->isA(PdfRenderStartForm::getStaticTypeID())) return Kind::FormStart;
  if (op->isA(PdfRenderImage::getStaticTypeID())) return Kind::Image;
  return Kind::Other;
}

bool isBackgroundFill(const PdfRenderOperator* op) {
  if (!op->isA(PdfRenderPainting::getStaticTypeID())) return false;
  const auto* p = static_cast<const PdfRenderPainting*>(op);
  // White by its value, in whichever colour space it was given.
  return (p->name == "f" || p->name == "f*") && p->style().fillColour.getRGB() == 0xFFFFFFu;
}

bool isInvisibleText(const PdfRenderOperator* op) { return textRenderMode(op) == kInvisibleText; }

bool isStencilImage(const PdfRenderOperator* op) {
  return op->isA(PdfRenderImage::getStaticTypeID()) && static_cast<const PdfRenderImage*>(op)->stencil;
}

}  // namespace

int PdfRenderer::getRasterizeDPI() {
  int best = 0, pngs = 0;
  for (const auto& o : m_operators) {
    switch (kindOf(o.get())) {
      case Kind::Painting:
      case Kind::Shading:
      case Kind::FormStart:
      case Kind::Text:
        return 0;
      case Kind::Image: {
        const auto* image = static_cast<const PdfRenderImage*>(o.get());
        if (image->repeatCount > 1 || image->joinsHorizontally || image->joinsVertically ||
            !image->repeatImages.empty())
          return 0;
        if (!image->image) break;
        const float placed = image->place.x2 - image->place.x1;
        const double dpi = placed > 0 ? double(image->image->getPixelWidth()) / (placed / 72.0) + 0.5 : 0;
        const int resolution = dpi > 0 ? (dpi < 1e9 ? int(dpi) : 1000000000) : 0;
        best = std::max(best, resolution);
        if (image->image->getType() == QelGraphic::GRAPHIC_PNG) ++pngs;
        break;
      }
      case Kind::Other:
        break;
    }
  }
  return pngs > 0 ? best : 0;
}

bool PdfRenderer::isCompressedPDF() {
  size_t i = 0;
  const size_t n = m_operators.size();
  // Before the first image: background fills, invisible text and what does not draw.
  for (; i < n; ++i) {
    const PdfRenderOperator* op = m_operators[i].get();
    const Kind k = kindOf(op);
    if (k == Kind::Image) break;
    if (k == Kind::Other || isBackgroundFill(op) || isInvisibleText(op)) continue;
    return false;
  }
  if (i == n) return true;
  // After it: masks too, up to the first other drawing.
  for (++i; i < n; ++i) {
    const PdfRenderOperator* op = m_operators[i].get();
    const Kind k = kindOf(op);
    if (k == Kind::FormStart) return false;
    if (k == Kind::Other || isBackgroundFill(op) || isInvisibleText(op) || isStencilImage(op)) continue;
    break;
  }
  // From there no further mask.
  for (; i < n; ++i)
    if (isStencilImage(m_operators[i].get())) return false;
  return true;
}

QLGraphicImage* PdfRenderer::enumGraphic(int& index) const {
  while (index >= 0 && size_t(index) < m_operators.size()) {
    const PdfRenderOperator* op = m_operators[size_t(index)].get();
    ++index;
    // An image that could not be read is passed over: null ends a caller's walk.
    if (!op->isA(PdfRenderImage::getStaticTypeID())) continue;
    if (QLGraphicImage* image = static_cast<const PdfRenderImage*>(op)->image.get()) return image;
  }
  return nullptr;
}

}  // namespace QelRender_PDF
