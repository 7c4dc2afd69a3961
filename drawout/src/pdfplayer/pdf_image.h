// The image operator of the PDF page player (private to drawout).
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pdf_operators.h"

namespace QXPDFNS {
class QXPDF;
class QXPDFObjectStream;
class QXPDFOperatorXObjectImage;
class QXPDFOperatorInlineImageData;
class QXPDFGraphicState;
}  // namespace QXPDFNS

namespace QelRender_PDF {

// Paints the opaque palette entries of a stencil PNG in the colour (0xRRGGBB), mending the
// chunk's CRC; false when the bytes are no palette PNG.
bool recolourStencilPng(std::vector<uint8_t>& png, uint32_t rgb);

class PdfDeferredImage;

// The decoded images of a player's deferred images, the last drawn kept up to a budget
// together; one that alone is larger is kept until another is drawn.
class PdfDrawnImages {
public:
  static constexpr int64_t kKeptBytes = int64_t(128) << 20;
  // The image for a draw of the stand-in, its sides divided by `reduction` (a power of two, 1
  // for the whole image): one kept at that reduction or a finer one serves, and one decoded
  // finer replaces the coarser ones. Null when it cannot be decoded.
  QXPtr<QLGraphicImage> get(const PdfDeferredImage* standIn, int reduction = 1);
  void clear();
  // Drops what is kept for a stand-in that goes.
  void forget(const PdfDeferredImage* standIn);
  // Bytes of the decoded images kept.
  int64_t keptBytes() const;

private:
  struct Kept {
    const PdfDeferredImage* standIn;
    int reduction;
    QXPtr<QLGraphicImage> image;
  };
  mutable std::mutex m_lock;
  std::deque<Kept> m_kept;  // least recently drawn first
  int64_t m_bytes = 0;
};

// Stands for a large image XObject in the operators (its pixel size, no bytes): the image is
// decoded from its stream only to be drawn (PdfRenderImage::shown).
class PdfDeferredImage : public QLGraphicImage {
public:
  PdfDeferredImage(QXPDFNS::QXPDFObjectStream* stream, QXPDFNS::QXPDF* document, Formatter* formatter,
                   int key, int64_t bytes, std::shared_ptr<PdfDrawnImages> drawn);
  ~PdfDeferredImage() override;
  // Decoded now; null when that fails (reported as a load failure is, once: a stand-in that
  // failed is not decoded again). An opaque image is then averaged down to its sides divided by
  // `reduction`, rounded up; one with transparency stays whole.
  QXPtr<QLGraphicImage> decode(int reduction = 1) const;
  int64_t expectedBytes() const { return m_bytes; }
  PdfDrawnImages* drawnImages() const { return m_drawn.get(); }
  // The image is a stencil mask painted in the colour (0xRRGGBB): decoded, it is coloured, and
  // reduced it keeps for each pixel the share of its block that paints.
  void paintsAsStencil(uint32_t rgb) {
    m_stencil = true;
    m_rgb = rgb;
  }
  // The image's samples are rows of 8-bit grey (1) or RGB (3) components inflated from the
  // stream alone: decoded, they are averaged down a row at a time as they come, and the whole
  // samples are never held (images past what the stream filters decode at once are drawn so).
  void decodesByRows(int components) { m_rowComponents = components; }

private:
  QXPtr<QXPDFNS::QXPDFObjectStream> m_stream;
  QXPtr<QXPDFNS::QXPDF> m_document;
  Formatter* m_formatter;
  int m_key;
  int64_t m_bytes;
  std::shared_ptr<PdfDrawnImages> m_drawn;
  bool m_stencil = false;
  uint32_t m_rgb = 0;
  int m_rowComponents = 0;
  QXPtr<QLGraphicImage> decodeByRows(int reduction) const;
  mutable std::atomic<bool> m_failed{false};
};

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
  // Image XObjects whose samples take more than this are decoded only to be drawn; so are
  // stencil masks of more pixels (drawn, a stencil takes a byte a pixel at least).
  static constexpr int64_t kDeferredBytes = int64_t(32) << 20;
  // The image to draw for one of the operator's images into rect of the device's current space:
  // a deferred image decoded, reduced to what the device shows of it (an image other than a
  // stencil never below kFewestPixels a side, where it has them), or the image.
  static QXPtr<QLGraphicImage> shown(QLGraphicImage* image, RenderDevice* device, const QelRender::QXRectT& rect);
  static constexpr int kFewestPixels = 1024;
  bool hasBlending() const override { return blendMode != "Normal"; }
  bool hasBlendMode() const override { return blendMode != "Normal"; }
  void render(RenderDevice* d, const Context& c) override;
  std::string describe() const override;

private:
  friend class PdfDeferredImage;
  static QXPtr<QLGraphicImage> load(PdfRenderer* player, std::vector<uint8_t> bytes, int key);
  static QXPtr<QLGraphicImage> load(Formatter* formatter, QelGraphic::QLGraphicLoader* loader,
                                    std::vector<uint8_t> bytes, int key);
  void placeFrom(const QXPDFNS::QXPDFGraphicState& gs, PdfRenderer* player);
};

}  // namespace QelRender_PDF
