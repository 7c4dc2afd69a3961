// The PDF device's graphics: raster images placed as they are, pages of
// embedded PDF files imported, repeated graphics as tiling patterns, and the
// broken-image picture for what cannot be used.
#include "drawout/render_error.h"
#include "drawout/render_pdf.h"

namespace QelRender {

namespace {

enum class Source { None, Image, Pdf };

}  // namespace

void RenderPDF::drawGraphic(QLGraphicImage* graphic, const QXPointT& origin, QXLength width, QXLength height,
                            const QXRectT* clip, bool repeatX, bool repeatY, const UnicodeString&, QXLength, int,
                            QXName, QelCommon::QLLang) {
  PDFCreator& front = creator();
  if (!front.isEnable() || !graphic) return;
  if (!(width.getPoints() > 0) || !(height.getPoints() > 0)) return;

  // Players of metafiles and of pages that cannot be imported are not part of
  // this device yet: such graphics get the broken-image picture.
  Source source = Source::None;
  QLGraphicImage* image = graphic;
  const int32_t type = graphic->getType();
  if (type == QelGraphic::GRAPHIC_PDF) {
    if (front.isImportablePdf(graphic)) {
      source = Source::Pdf;
    } else if (!m_pdfImportErrorReported) {
      m_pdfImportErrorReported = true;
      pushError(getFormatter(), RENDER_PDF_IMPORT);
    }
  } else if (type != QelGraphic::GRAPHIC_WMF && type != QelGraphic::GRAPHIC_EMF &&
             type != QelGraphic::GRAPHIC_EPS) {
    // A raster image the writer rejects still goes in: the writer's own
    // substitute path reports it and places the broken image.
    if (front.checkImage(graphic) || graphic->isRaster()) source = Source::Image;
  }
  if (source == Source::None) {
    image = getLoader()->getBrokenImage();
    pushError(getFormatter(), RENDER_IMAGE_EMBED, graphic->getOrgFileName());
    if (!image) return;
    source = Source::Image;
  }

  auto place = [&](const QXPointT& at) {
    if (source == Source::Pdf) {
      front.putPdfPage(image, at, width, height);
    } else {
      front.putImage(image, nullptr, at, width, height, image->getOrgFileName());
    }
  };

  try {
    saveDevice(false);
    if (clip) setClipRect(*clip, false);
    if ((repeatX || repeatY) && clip) {
      const QXRectT tile(origin.x, origin.y, origin.x + width, origin.y + height);
      const QXLength zero(0.0f);
      const QXLength xStep = repeatX ? zero : QXLength(width.getPoints() * 2);
      const QXLength yStep = repeatY ? zero : QXLength(height.getPoints() * 2);
      if (!front.isBeginPattern()) {
        PL_Pattern1TD record{};
        front.beginPattern(record, tile, QXRectT(zero, zero, width, height), xStep, yStep, QXTransMatrix());
        place(QXPointT(zero, zero));
        const int32_t pattern = front.endPattern(record, UnicodeString());
        front.setFillColor(pattern);
        QXRectT fill = tile;
        if (repeatX) fill.right = clip->right;
        if (repeatY) fill.bottom = clip->bottom;
        front.rectangle(fill);
        front.fillPath();
      }
    } else {
      place(origin);
    }
  } catch (QXCommonNS::QXError& e) {
    // Name the graphic in the message where the message asks for it.
    UnicodeString m = e.getRawMessage();
    const int32_t at = m.indexOf(u"Graphic name is:");
    if (at >= 0) {
      const int32_t from = at + 16;
      int32_t end = m.indexOf(u'\n', from);
      if (end < 0) end = m.length();
      m.replaceBetween(from, end, UnicodeString(u" ") + graphic->getOrgFileName());
      e.setRawMessage(m);
    }
    throw;
  }
  restoreDevice(false);
}

}  // namespace QelRender
