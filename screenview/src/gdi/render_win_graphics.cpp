// Embedded graphics on the GDI device: metafiles replayed by their players
// under a transform onto the destination, snapped to device pixels and tiled
// over the clip rectangle when repeated.
#include <cmath>
#include <exception>
#include <vector>

#include "drawout/emf_renderer.h"
#include "drawout/pdf_renderer.h"
#include "drawout/render_error.h"
#include "drawout/wmf_renderer.h"
#include "gdi/gdi_dc.h"
#include "pdfcore/qxpdfname.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "pattern_record.h"
#include "screenview/render_win.h"

namespace QelGdiCtl {

namespace {

constexpr double kEpsilonMm = 0.001;

double mmOf(QXLength v) { return v.getPoints() * 25.4 / 72.0; }
QXLength lengthOfMm(double mm) { return QXLength(static_cast<float>(mm * 72.0 / 25.4)); }

}  // namespace

std::vector<long> RenderWIN::tilePositions(long origin, long tile, long areaStart, long areaEnd, bool repeat) {
  std::vector<long> out{origin};
  if (!repeat || tile <= 0) return out;
  // Bounded: a tile thinner than the area allows no more than this many positions.
  constexpr size_t kMaxTiles = 100000;
  long x = origin;
  while (out.size() < kMaxTiles) {
    const long next = (x <= origin && x > areaStart) ? x - tile : std::max(x, origin) + tile;
    if (next >= areaEnd) break;
    out.push_back(next);
    x = next;
  }
  return out;
}

void RenderWIN::drawRepeatedGraphic(QLGraphicImage* graphic, const QXRectT& rect) {
  const bool saved = m_gdiPlusImage;
  // Unsmoothed, so that abutting tiles meet without a seam; but see tileCoversWholePixels.
  if (!tileCoversWholePixels(graphic, rect)) m_gdiPlusImage = false;
  RenderDevice::drawGraphic(graphic, rect, nullptr, false, false, UnicodeString(), QXLength(0.0f), 0, QXName(),
                            QelCommon::QLLang());
  m_gdiPlusImage = saved;
}

void RenderWIN::drawGraphic(QLGraphicImage* graphic, const QXPointT& position, QXLength width, QXLength height,
                            const QXRectT* clip, bool repeatX, bool repeatY, const UnicodeString& family,
                            QXLength fontSize, int weight, QXName style, QelCommon::QLLang lang) {
  if (!graphic || m_fillOpacity == 0) return;
  if (!clip && !repeatX && !repeatY) {
    QXPointT partAt;
    QXLength partWidth, partHeight;
    // The part is drawn as it is: asked again, it would be cut from itself without end.
    if (QXCommonNS::QXPtr<QLGraphicImage> part =
            shownStencilPart(graphic, position, width, height, partAt, partWidth, partHeight)) {
      drawWholeGraphic(part.get(), partAt, partWidth, partHeight, nullptr, false, false, family, fontSize, weight,
                       style, lang);
      return;
    }
  }
  drawWholeGraphic(graphic, position, width, height, clip, repeatX, repeatY, family, fontSize, weight, style, lang);
}

void RenderWIN::drawWholeGraphic(QLGraphicImage* graphic, const QXPointT& position, QXLength width, QXLength height,
                                 const QXRectT* clip, bool repeatX, bool repeatY, const UnicodeString& family,
                                 QXLength fontSize, int weight, QXName style, QelCommon::QLLang lang) {
  // The coverage of an open group learns what the graphic covers.
  if (m_mirrorDC) {
    try {
      paintGraphicCoverage(graphic, position, width, height, clip, repeatX || repeatY);
    } catch (...) {
      // the coverage is a help for groups; drawing goes on
    }
  }
  const bool raster = graphic->isRaster();
  if (raster) ++m_patternRasterCount;

  // Sizes snapped to device pixels.
  double wMm = mmOf(width), hMm = mmOf(height);
  const double givenWMm = wMm, givenHMm = hMm;
  const double pw = getPixelSizeX() / (100.0 * m_logScale), ph = getPixelSizeY() / (100.0 * m_logScale);
  if (m_recordingPattern.isEmpty() && !isEmfDC() && !isWmfDC()) {
    auto snap = [&](double& size, double px, bool repeat, int pixels) {
      if (!std::isfinite(size)) return;
      if (repeat) {
        const int n = (raster && (pixels == 1 || pixels == 2)) ? pixels : 3;
        size = size - n * px < kEpsilonMm ? n * px : px * (std::trunc(size / px) + 1);
      } else {
        size = size < 1.5 * px ? 1.5 * px : size + 0.5 * px;
      }
    };
    snap(wMm, pw, repeatX, graphic->getPixelWidth());
    snap(hMm, ph, repeatY, graphic->getPixelHeight());
  }
  const QXLength w = lengthOfMm(wMm), h = lengthOfMm(hMm);
  // Culling on a window.
  if (isDC() && !isPrinting() && m_recordingPattern.isEmpty()) {
    if (clip ? !isVisible(*clip) : !isVisible(QXRectT(position.x, position.y, position.x + w, position.y + h))) return;
  }

  const int type = graphic->getType();
  if (type != QelGraphic::GRAPHIC_EMF && type != QelGraphic::GRAPHIC_WMF && type != QelGraphic::GRAPHIC_PDF) {
    drawPictureGraphic(graphic, position, wMm, hMm, std::isfinite(wMm - givenWMm) ? wMm - givenWMm : 0,
                       std::isfinite(hMm - givenHMm) ? hMm - givenHMm : 0, clip, repeatX, repeatY);
    return;
  }
  bool saved = false;
  try {
    // The player, made once and kept on the graphic.
    QXCommonNS::QXPtr<QelRender::GraphicRenderer> player;
    if (type == QelGraphic::GRAPHIC_EMF) {
      const unsigned id = QelRender_EMF::EmfRenderer::getStaticTypeID();
      player = static_cast<QelRender::GraphicRenderer*>(graphic->getRenderObject(id));
      if (!player) {
        auto* emf = new QelRender_EMF::EmfRenderer(graphic, getFormatter(), family, fontSize, weight, style);
        player = emf;
        emf->loaddata();
        graphic->setRenderObject(emf);
      }
    } else if (type == QelGraphic::GRAPHIC_PDF) {
      const unsigned id = QelRender_PDF::PdfRenderer::getStaticTypeID();
      player = static_cast<QelRender::GraphicRenderer*>(graphic->getRenderObject(id));
      if (!player) {
        auto* pdf = new QelRender_PDF::PdfRenderer(graphic, getFormatter());
        player = pdf;
        graphic->setRenderObject(pdf);
        pdf->loaddata();
      }
    } else {
      const unsigned id = QelRender_WMF::WmfRenderer::getStaticTypeID();
      player = static_cast<QelRender::GraphicRenderer*>(graphic->getRenderObject(id));
      if (!player) {
        auto* wmf = new QelRender_WMF::WmfRenderer(graphic, getFormatter(), family, fontSize, weight, style);
        player = wmf;
        wmf->loaddata();
        graphic->setRenderObject(wmf);
      }
    }
    const float wL = static_cast<float>(wMm * 100 * m_logScale), hL = static_cast<float>(hMm * 100 * m_logScale);
    // A frame of no size draws nothing.
    if (std::fabs(wL) < 0.0028346f || std::fabs(hL) < 0.0028346f) return;
    const int dstW = adjustLengthByPixel(wL + (repeatX ? 0 : getPixelSizeX() / 2));
    const int dstH = adjustLengthByPixel(hL + (repeatY ? 0 : getPixelSizeY() / 2));
    if (dstW < 1 || dstH < 1) return;

    const POINT origin = getLP(position.x, position.y);
    const QXPointF originF(getLogLengthF(position.x), getLogLengthF(position.y));
    RECT area = clip ? getLP(*clip) : RECT{origin.x, origin.y, origin.x + dstW, origin.y + dstH};
    saveDevice(false);
    saved = true;
    if (clip) setClipRect(*clip, repeatX || repeatY);
    else if (type != QelGraphic::GRAPHIC_PDF) setClipRect(QXRectT(position.x, position.y, position.x + w, position.y + h), false);
    const bool repeat = repeatX || repeatY;
    POINT o = origin;
    if (repeat) {
      LPtoDP(m_hdc, &o, 1);
      DPtoLP(m_hdc, &o, 1);
    }
    // Tiling patterns of the player are phased to its frame. The players draw their frame from
    // the tile's corner, where pattern space starts, so the frame's corner is there too.
    m_patternOffsetX = 0;
    m_patternOffsetY = 0;
    const QXLength tileW = repeat ? lengthOfMm(dstW / (100.0 * m_logScale)) : w;
    const QXLength tileH = repeat ? lengthOfMm(dstH / (100.0 * m_logScale)) : h;
    for (long y : tilePositions(o.y, dstH, area.top, area.bottom, repeatY)) {
      for (long x : tilePositions(o.x, dstW, area.left, area.right, repeatX)) {
        saveDevice(false);
        struct Restore {
          RenderWIN* device;
          ~Restore() { device->restoreDevice(false); }
        } restore{this};
        if (repeat) {
          // Each tile is clipped a device pixel wider so that neighbours meet.
          POINT c[2] = {{static_cast<LONG>(x), static_cast<LONG>(y)},
                        {static_cast<LONG>(x + dstW), static_cast<LONG>(y + dstH)}};
          LPtoDP(m_hdc, c, 2);
          c[1].x += 1;
          c[1].y += 1;
          DPtoLP(m_hdc, c, 2);
          IntersectClipRect(m_hdc, c[0].x, c[0].y, c[1].x, c[1].y);
          if (m_mirrorDC) IntersectClipRect(m_mirrorDC, c[0].x, c[0].y, c[1].x, c[1].y);
          offsetWorldOrg(static_cast<float>(x), static_cast<float>(y));
        } else {
          offsetWorldOrg(originF.x, originF.y);
        }
        GetWorldTransform(m_hdc, &m_patternSpaceTransform);
        const QelRender::QXSizeT tileSize(tileW, tileH);
        renderPlayer(player.get(), getLogLengthF(tileW), getLogLengthF(tileH), tileSize, lang);
      }
    }
  } catch (const std::exception&) {
    // A graphic that cannot be drawn is reported, not lost without a word.
    QelRender::pushError(getFormatter(), QelRender::RENDER_IMAGE_EMBED, graphic->getOrgFileName());
  } catch (...) {
    QelRender::pushError(getFormatter(), QelRender::RENDER_IMAGE_EMBED, graphic->getOrgFileName());
  }
  if (saved) restoreDevice(false);
  // Patterns a player registered do not outlive its playback.
  clearPatterns();
}

}  // namespace QelGdiCtl
