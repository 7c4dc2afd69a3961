// The PDF device's graphics: raster images placed as they are, WMF and EMF
// replayed by their players as vector drawing, pages of embedded PDF files
// imported (or played through the page player when the writer cannot import
// them), repeated graphics as tiling patterns, and the broken-image picture for
// what cannot be used.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "drawout/emf_renderer.h"
#include "drawout/pdf_renderer.h"
#include "drawout/render_error.h"
#include "drawout/render_pdf.h"
#include "drawout/wmf_renderer.h"
#include "pdfcore/qxpdfpage.h"
#include "fpbase/scope_guard.h"
#include "imagesvc/gs_graphic.h"
#include "layengine/ql_graphic_convert.h"
#include "layengine/ql_graphic_wingdi.h"

namespace QelRender {

namespace {

enum class Source { None, Image, Pdf, Player };

// The resolution of parts of a converted graphic that must be rasterised.
constexpr int kRasterizeResolution = 192;

// The page player cached on the graphic, or a new one, loaded and cached. A file
// that does not open, a page it does not have, or a page that does not load (its
// error reported) gives no player.
QXCommonNS::QXPtr<QelRender_PDF::PdfRenderer> pagePlayerOf(QLGraphicImage* graphic, Formatter* formatter) {
  using QelRender_PDF::PdfRenderer;
  if (QXCommonNS::QXRCObject* o = graphic->getRenderObject(PdfRenderer::getStaticTypeID()))
    return static_cast<PdfRenderer*>(o);
  QelRender_PDF::QxPdfLib* lib = QelRender_PDF::QxPdfLib::forGraphic(graphic);
  if (!lib || !lib->getPage(graphic->getPageNumber())) return nullptr;
  QXCommonNS::QXPtr<PdfRenderer> player = new PdfRenderer(graphic, formatter);
  try {
    player->loaddata(nullptr);
  } catch (const QXCommonNS::QXError& e) {
    if (formatter) formatter->pushError(e);
    return nullptr;
  }
  graphic->setRenderObject(player.get());
  return player;
}

// The WMF or EMF player cached on the graphic, or a new one, loaded and cached; with the
// picture's size in points. A metafile that does not load (its error reported) or has no
// header gives no player.
QXCommonNS::QXPtr<GraphicRenderer> metafilePlayerOf(QLGraphicImage* graphic, Formatter* formatter,
                                                    const UnicodeString& family, QXLength size, int weight,
                                                    const QXName& style, const QXSizeT& target, float& width,
                                                    float& height) {
  using QelRender_EMF::EmfRenderer;
  using QelRender_WMF::WmfRenderer;
  const bool emf = graphic->getType() == QelGraphic::GRAPHIC_EMF;
  const unsigned int id = emf ? EmfRenderer::getStaticTypeID() : WmfRenderer::getStaticTypeID();
  QXCommonNS::QXPtr<GraphicRenderer> player = static_cast<GraphicRenderer*>(graphic->getRenderObject(id));
  if (!player) {
    try {
      if (emf) {
        QXCommonNS::QXPtr<EmfRenderer> e = new EmfRenderer(graphic, formatter, family, size, weight, style);
        e->loaddata();
        player = e.get();
      } else {
        QXCommonNS::QXPtr<WmfRenderer> w = new WmfRenderer(graphic, formatter, family, size, weight, style);
        w->loaddata();
        player = w.get();
      }
    } catch (const QXCommonNS::QXError& e) {
      if (formatter) formatter->pushError(e);
      return nullptr;
    }
    graphic->setRenderObject(player.get());
  }
  const bool sized = emf ? static_cast<EmfRenderer*>(player.get())->getPictureSize(width, height)
                         : static_cast<WmfRenderer*>(player.get())->getPictureSize(target, width, height);
  return sized ? player : nullptr;
}

// The re-encoding of a raster, made once and kept on it.
class ReencodedRaster : public QXCommonNS::QXRCObject {
  QX_DECLARE_TYPE_INFO(ReencodedRaster, QXRCObject, 0x2C71A9E5u)

public:
  QXCommonNS::QXPtr<QLGraphicImage> image;
  UnicodeString message;
};

// A raster read by the graphic service and written again as PNG, loaded as a graphic: what
// the writer places when it rejects the original. Null, with the service's message, when the
// raster does not load.
QXCommonNS::QXPtr<QLGraphicImage> reencode(QLGraphicImage* graphic, QLGraphicLoader* loader, UnicodeString& message) {
  QXCommonNS::QXMutex hold(graphic->getLocalStreamLock());
  std::istream* in = graphic->getLocalStream();
  fpbase::ScopeGuard release([graphic] { graphic->releaseLocalStream(); });
  if (!in || !loader) return nullptr;
  QXGraphicService_NS::GS_Graphic decoded(*in, 72);
  if (!decoded.Loaded() || !decoded.image) {
    message = UnicodeString::fromUTF8(decoded.errMessage());
    return nullptr;
  }
  std::stringstream png(std::ios::in | std::ios::out | std::ios::binary);
  if (decoded.image->gl_WritePNG(png) != 0) return nullptr;
  png.seekg(0);
  return loader->loadFromTempStream(png, nullptr);
}

QXCommonNS::QXPtr<QLGraphicImage> reencodedRaster(QLGraphicImage* graphic, QLGraphicLoader* loader,
                                                  UnicodeString& message) {
  auto* done = static_cast<ReencodedRaster*>(graphic->getRenderObject(ReencodedRaster::getStaticTypeID()));
  if (!done) {
    QXCommonNS::QXPtr<ReencodedRaster> made = new ReencodedRaster;
    made->image = reencode(graphic, loader, made->message);
    graphic->setRenderObject(made.get());
    done = made.get();
  }
  message = done->message;
  return done->image;
}

}  // namespace

float RenderPDF::playerScale(float m) {
  if (m > 32767) return 1.0f / (1 + std::floor(m / 32767));
  if (m == 0) return 1;
  const double n = std::floor(32767.0 / (double(m) * 1000));
  if (n < 1) return 1;
  if (n <= 2) return float(n * 100);
  if (n <= 5) return 500;
  return 1000;
}

void RenderPDF::drawGraphic(QLGraphicImage* graphic, const QXPointT& origin, QXLength width, QXLength height,
                            const QXRectT* clip, bool repeatX, bool repeatY, const UnicodeString& family,
                            QXLength fontSize, int weight, QXName style, QelCommon::QLLang lang) {
  PDFCreator& front = creator();
  if (!front.isEnable() || !graphic) return;
  if (!(width.getPoints() > 0) || !(height.getPoints() > 0)) return;

  Source source = Source::None;
  QXCommonNS::QXPtr<GraphicRenderer> player;
  // The player's box, (0, 0, boxWidth, boxHeight) in points.
  float boxWidth = 0, boxHeight = 0;
  bool metafile = false;
  QLGraphicImage* image = graphic;
  // Graphics made here for this drawing: a PDF rendition, a preview, a re-encoded raster.
  QXCommonNS::QXPtr<QLGraphicImage> made, alternative;
  UnicodeString remembered;
  QLGraphicLoader* loader = getLoader();
  const int32_t type = graphic->getType();
  auto report = [this](const std::vector<QXCommonNS::QXError>& errors) {
    if (Formatter* f = getFormatter())
      for (const QXCommonNS::QXError& e : errors) f->pushError(e);
  };
  // A PDF graphic: imported when the writer can, else played by the page player.
  auto pdfPath = [&](QLGraphicImage* pdf) {
    image = pdf;
    if (front.isImportablePdf(pdf)) {
      source = Source::Pdf;
      return;
    }
    if (!m_pdfImportErrorReported) {
      m_pdfImportErrorReported = true;
      pushError(getFormatter(), RENDER_PDF_IMPORT);
    }
    QXCommonNS::QXPtr<QelRender_PDF::PdfRenderer> page = pagePlayerOf(pdf, getFormatter());
    if (!page) return;
    // The page as it shows, in points.
    const bool turned = page->getPageRotation() % 180 != 0;
    boxWidth = (turned ? page->getPageHeight() : page->getPageWidth()).getPoints();
    boxHeight = (turned ? page->getPageWidth() : page->getPageHeight()).getPoints();
    player = page.get();
    source = Source::Player;
  };
  // Anything else: as it is when the writer takes it; a raster with a re-encoded copy for
  // the writer to fall back on; other graphics converted into PDF (an EPS that will not
  // convert by its preview).
  auto defaultPath = [&] {
    if (front.checkImage(graphic)) {
      source = Source::Image;
      return;
    }
    if (graphic->isRaster()) {
      source = Source::Image;
      try {
        alternative = reencodedRaster(graphic, loader, remembered);
      } catch (...) {
        alternative = nullptr;
      }
      return;
    }
    std::vector<QXCommonNS::QXError> errors;
    try {
      made = QelGraphic::QLGraphicPDFEmbed::convertFrom(loader, graphic, kRasterizeResolution, kRasterizeResolution,
                                                        errors);
      if (!errors.empty() && type == QelGraphic::GRAPHIC_EPS) {
        if (QXCommonNS::QXPtr<QLGraphicImage> preview = QelGraphic::QLGraphicEPS::getPreviewImage(graphic, loader)) {
          made = nullptr;
          if (front.checkImage(preview)) {
            made = preview;
            image = preview.get();
            source = Source::Image;
          } else {
            made = QelGraphic::QLGraphicPDFEmbed::convertFrom(loader, preview, kRasterizeResolution,
                                                              kRasterizeResolution, errors);
          }
        } else {
          errors.insert(errors.end(), graphic->getErrors().begin(), graphic->getErrors().end());
        }
      }
    } catch (...) {
      made = nullptr;
    }
    report(errors);
    if (source == Source::None && made) pdfPath(made.get());
  };

  if (type == QelGraphic::GRAPHIC_WMF || type == QelGraphic::GRAPHIC_EMF) {
    player = metafilePlayerOf(graphic, getFormatter(), family, fontSize, weight, style, QXSizeT(width, height),
                              boxWidth, boxHeight);
    if (player) source = Source::Player, metafile = true;
  } else if (type == QelGraphic::GRAPHIC_CGM && getFormatter() && getFormatter()->getSettings() &&
             getFormatter()->getSettings()->isCGM2EMFRenderer()) {
    // A CGM by its EMF conversion, both kept on the graphic; without one, the default path.
    using QelGraphic::QLGraphicEMF;
    using QelGraphic::QLGraphicWinGDI;
    QXCommonNS::QXPtr<QLGraphicImage> emf = static_cast<QLGraphicEMF*>(graphic->getRenderObject(QLGraphicEMF::getStaticTypeID()));
    if (!emf) {
      QXCommonNS::QXPtr<QLGraphicWinGDI> converted =
          static_cast<QLGraphicWinGDI*>(graphic->getRenderObject(QLGraphicWinGDI::getStaticTypeID()));
      if (!converted) {
        converted = QLGraphicWinGDI::convertFrom(loader, graphic, 0, 0, RGB(255, 255, 255), UnicodeString());
        graphic->setRenderObject(converted.get());
      }
      if ((emf = converted->loadEMF(graphic->getOrgFileName()))) graphic->setRenderObject(emf.get());
    }
    if (emf) player = metafilePlayerOf(emf.get(), getFormatter(), family, fontSize, weight, style,
                                       QXSizeT(width, height), boxWidth, boxHeight);
    if (player) source = Source::Player, metafile = true;
    else defaultPath();
  } else if (type == QelGraphic::GRAPHIC_PDF) {
    pdfPath(graphic);
  } else if (type == QelGraphic::GRAPHIC_EPS) {
    if ((made = QelGraphic::QLGraphicEPS::getPDFImage(graphic, loader))) {
      report(graphic->getErrors());
      pdfPath(made.get());
    } else if (graphic->hasError()) {
      report(graphic->getErrors());
    } else {
      defaultPath();
    }
  } else {
    defaultPath();
  }
  if (source == Source::None) {
    image = loader->getBrokenImage();
    const UnicodeString name = graphic->getOrgFileName();
    pushError(getFormatter(), RENDER_IMAGE_EMBED, remembered.isEmpty() ? name : remembered + u": " + name);
    if (!image) return;
    source = Source::Image;
  }

  // The player's box in numbers of a unit fine enough for the writer's precision and coarse
  // enough for its range.
  float scale = 1;
  if (player) {
    constexpr float kZero = 0.001f * 72 / 25.4f;
    if (std::fabs(boxWidth) < kZero || std::fabs(boxHeight) < kZero) return;
    const float unit = front.getCoordsUnit().getPoints();
    scale = playerScale(std::max(std::fabs(boxWidth), std::fabs(boxHeight)) / unit);
  }
  auto play = [&] {
    const QXLength unit = front.getCoordsUnit();
    front.saveState();
    front.setCoordsUnit(QXLength(unit.getPoints() / scale));
    front.setYCoordinate(boxHeight > 0);
    player->render(this, QXSizeT(width, height), lang);
    front.restoreState();
  };

  auto place = [&](const QXPointT& at) {
    if (source == Source::Pdf) {
      front.putPdfPage(image, at, width, height);
    } else {
      front.putImage(image, alternative.get(), at, width, height, image->getOrgFileName());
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
        if (player) {
          // The cell is the box in the player's numbers, given here in the front's unit.
          const QXLength cw(boxWidth * scale), ch(boxHeight * scale);
          front.beginPattern(record, tile, QXRectT(zero, zero, cw, ch), repeatX ? zero : QXLength(cw.getPoints() * 2),
                             repeatY ? zero : QXLength(ch.getPoints() * 2), QXTransMatrix());
          play();
        } else {
          front.beginPattern(record, tile, QXRectT(zero, zero, width, height), xStep, yStep, QXTransMatrix());
          place(QXPointT(zero, zero));
        }
        const int32_t pattern = front.endPattern(record, UnicodeString());
        front.setFillColor(pattern);
        QXRectT fill = tile;
        if (repeatX) fill.right = clip->right;
        if (repeatY) fill.bottom = clip->bottom;
        front.rectangle(fill);
        front.fillPath();
      }
    } else if (player) {
      // A metafile draws nothing outside its rectangle.
      if (metafile) setClipRect(QXRectT(origin.x, origin.y, origin.x + width, origin.y + height), true);
      // The box onto the target: its numbers are the player's, so the scale takes out the unit's factor.
      transform(width.getPoints() / (boxWidth * scale), 0, 0, height.getPoints() / (boxHeight * scale), origin.x,
                origin.y);
      play();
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
