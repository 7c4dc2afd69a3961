// The image operator of the PDF page player (private to drawout).
#pragma once
#include <string>
#include <vector>

#include "pdf_operators.h"

namespace QXPDFNS {
class QXPDFOperatorXObjectImage;
class QXPDFOperatorInlineImageData;
class QXPDFGraphicState;
}  // namespace QXPDFNS

namespace QelRender_PDF {

// Paints the opaque palette entries of a stencil PNG in the colour (0xRRGGBB), mending the
// chunk's CRC; false when the bytes are no palette PNG.
bool recolourStencilPng(std::vector<uint8_t>& png, uint32_t rgb);

class PdfRenderImage : public PdfDataOperator {
  QX_DECLARE_TYPE_INFO(PdfRenderImage, PdfDataOperator, 0xE7E99367u)
public:
  QXPtr<QLGraphicImage> image;
  // Further images drawn to the right of the copies, one tile each.
  std::vector<QXPtr<QLGraphicImage>> repeatImages;
  PdfBox place;
  QXTransMatrix matrix;
  QXTransMatrix ctm;  // where the content placed it (for runs of images)
  float alpha = 1;
  bool stencil = false;
  int repeatCount = 1;
  bool joinsHorizontally = false, joinsVertically = false;
  std::string blendMode = "Normal";
  std::string transparencyCS;

  // The operator of an image XObject; without an image when it cannot be had.
  static QXPtr<PdfRenderImage> fromXObject(const QXPDFNS::QXPDFOperatorXObjectImage* op,
                                           QXPDFNS::QXPDFContent* content, PdfRenderer* player);
  // The operator of an inline image (its ID operator).
  static QXPtr<PdfRenderImage> fromInline(const QXPDFNS::QXPDFOperatorInlineImageData* op,
                                          QXPDFNS::QXPDFContent* content, PdfRenderer* player);
  bool hasBlending() const override { return blendMode != "Normal"; }
  void render(RenderDevice* d, const Context& c) override;
  std::string describe() const override;

private:
  static QXPtr<QLGraphicImage> load(PdfRenderer* player, const std::vector<uint8_t>& bytes, int key);
  void placeFrom(const QXPDFNS::QXPDFGraphicState& gs, PdfRenderer* player);
};

}  // namespace QelRender_PDF
