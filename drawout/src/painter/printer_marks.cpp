// Printer's marks in the margin between the bleed box and the paper.
#include <algorithm>
#include <cmath>

#include "area_painter.h"
#include "geometry_constants.h"
#include "corelib/qxerror.h"
#include "corelib/qxuri.h"

namespace QelRender {

namespace {

using QelCommon::QLSide;

// Gives the trait in points. Both a null trait and one whose value in points is NaN end in the
// fallback, so callers need no check of their own.
QXLength lengthTrait(const Area* page, const char* name, float fallback) {
  const QXValue v = page->getTrait(QXName(name));
  if (v.isNull()) return QXLength(fallback);
  const double d = v.getRealValue(QXCommonNS::QXUnitPt);
  return QXLength(std::isnan(d) ? fallback : static_cast<float>(d));
}

}  // namespace

// Works with three nested rectangles: content C, bleed box B and paper P. Marks go into the strip
// between B and P, and only then is the clip set to B. The device state saved here is still open
// on return, so the shifted origin and the clip stay in force for what is painted next, until a
// matching restore.
void AreaPainter::paintPrinterMarks(const Area* page) {
  m_device->saveDevice(false);
  const QXRectT C = page->getContentRect();
  const QXRectT P(C.left - page->getPaperOffset(QLSide(QelCommon::SIDE_LEFT)),
                  C.top - page->getPaperOffset(QLSide(QelCommon::SIDE_TOP)),
                  C.right + page->getPaperOffset(QLSide(QelCommon::SIDE_RIGHT)),
                  C.bottom + page->getPaperOffset(QLSide(QelCommon::SIDE_BOTTOM)));
  const QXRectT B(C.left - page->getBleed(QLSide(QelCommon::SIDE_LEFT)), C.top - page->getBleed(QLSide(QelCommon::SIDE_TOP)),
                  C.right + page->getBleed(QLSide(QelCommon::SIDE_RIGHT)),
                  C.bottom + page->getBleed(QLSide(QelCommon::SIDE_BOTTOM)));
  // Drawing coordinates stay relative to the content, so positions in the top and left margins are
  // negative. With P.left = -20 the horizontal shift is 20, which makes up for the paper starting
  // outside the content.
  m_device->offsetWorldOrg(-P.left, -P.top);
  // The order is top, right, bottom, left and must agree with kTop, kRight, kBottom and kLeft,
  // which index this array. An entry is true only where paper is left beyond the bleed edge.
  const bool margin[4] = {B.top > P.top, B.right < P.right, B.bottom < P.bottom, B.left > P.left};
  const QXValue marks = page->getTrait(QXName("printer-marks"));
  const bool anyMargin = margin[0] || margin[1] || margin[2] || margin[3];
  if (!marks.isNull() && marks.getStringValue() != u"none" && anyMargin) {
    QXColor color = page->getTrait(QXName("printer-marks-line-color")).getColorValue();
    const QXLength w = lengthTrait(page, "printer-marks-line-width", 0.3f);
    const QXLength s = lengthTrait(page, "printer-marks-spine-width", 0) / 2.0f;
    const QXLength n = lengthTrait(page, "printer-marks-line-length", 0);
    const QXLength z = lengthTrait(page, "printer-marks-zero-margin", 0);
    std::vector<QXValue> tokens;
    // A typed value that is not a string is already one token. Anything else is split from its
    // string form, dropping character tokens; the counter ends the loop after 1000 tokens even if
    // no null value comes.
    if (marks.getUnitType() != QXCommonNS::QXUnitNone && !marks.isString()) {
      tokens.push_back(marks);
    } else {
      QXCommonNS::QXTokenizer tok(marks.getStringValue());
      for (int guard = 0; guard < 1000; ++guard) {
        const QXValue v = tok.nextTokenValue();
        if (v.isNull()) break;
        if (!v.isCharacter()) tokens.push_back(v);
      }
    }
    bool crop = false, cross = false;
    for (const QXValue& t : tokens) {
      const UnicodeString text = t.getStringValue();
      // The try block sits inside the loop, so a token that fails does not keep later marks, or
      // the clip below, from being applied.
      try {
        if (t.isName() && text == u"crop") {
          // The flags make repeated names harmless: "crop cross crop" draws the crop marks once.
          // An image is drawn for each mention.
          if (!crop) cropMarks(C, P, B, margin, w, color, n, z);
          crop = true;
        } else if (t.isName() && text == u"cross") {
          if (!cross) crossMarks(C, P, B, margin, w, color, s, n, z);
          cross = true;
        } else {
          marksImage(page, text, P, B);
        }
      } catch (const QXCommonNS::QXError& e) {
        if (m_formatter) m_formatter->pushError(e);
      } catch (...) {
      }
    }
  }
  // This has to come after the marks, which lie outside B and would be cut away by the clip.
  if (B != P) m_device->setClipRect(B, false);
}

// On each side with a margin, lines start at distance e and run outwards by L. Lines at the
// content edges are added only where the adjoining side has bleed; without bleed the line at the B
// edge alone marks the corner.
void AreaPainter::cropMarks(const QXRectT& C, const QXRectT& P, const QXRectT& B, const bool margin[4], QXLength w,
                            const QXColor& color, QXLength n, QXLength z) {
  auto line = [&](float x1, float y1, float x2, float y2) {
    m_device->drawRegistrationLine(QXPointT(x1, y1), QXPointT(x2, y2), w, &color);
  };
  // Top and left are compared with 0 rather than with C, here and in the line starts below, so the
  // content rectangle is expected to begin at 0,0.
  const bool bleedTop = B.top < 0, bleedLeft = B.left < 0, bleedRight = C.right < B.right, bleedBottom = C.bottom < B.bottom;
  if (margin[kTop]) {
    const float e = bleedTop ? static_cast<float>(B.top) : static_cast<float>(-z);
    // The length is limited by the room up to the paper edge. With B.top = -9, P.top = -30 and n =
    // 15, e is -9 and L is min(21, 15) = 15, so the mark ends at -24. A line length of 0, the
    // default, draws nothing.
    const float L = std::min<float>(e - P.top, n);
    if (L > 0) {
      if (bleedLeft) line(C.left, e, C.left, e - L);
      // With bleed on the left this line starts at the content edge, 0, and crosses the bleed
      // strip. Without it the line starts at e, which keeps the zero margin z free.
      if (margin[kLeft]) line(B.left, bleedLeft ? 0.0f : e, B.left, e - L);
      if (bleedRight) line(C.right, e, C.right, e - L);
      if (margin[kRight]) line(B.right, bleedRight ? 0.0f : e, B.right, e - L);
    }
  }
  if (margin[kBottom]) {
    const float e = bleedBottom ? static_cast<float>(B.bottom) : static_cast<float>(C.bottom + z);
    const float L = std::min<float>(P.bottom - e, n);
    if (L > 0) {
      if (bleedLeft) line(C.left, e, C.left, e + L);
      if (margin[kLeft]) line(B.left, bleedLeft ? static_cast<float>(C.bottom) : e, B.left, e + L);
      if (bleedRight) line(C.right, e, C.right, e + L);
      if (margin[kRight]) line(B.right, bleedRight ? static_cast<float>(C.bottom) : e, B.right, e + L);
    }
  }
  // For the right and left sides the axes swap: e and L are measured along x, and the top and
  // bottom bleed decide about the extra lines.
  if (margin[kRight]) {
    const float e = bleedRight ? static_cast<float>(B.right) : static_cast<float>(C.right + z);
    const float L = std::min<float>(P.right - e, n);
    if (L > 0) {
      if (bleedTop) line(e, C.top, e + L, C.top);
      if (margin[kTop]) line(bleedTop ? static_cast<float>(C.right) : e, B.top, e + L, B.top);
      if (bleedBottom) line(e, C.bottom, e + L, C.bottom);
      if (margin[kBottom]) line(bleedBottom ? static_cast<float>(C.right) : e, B.bottom, e + L, B.bottom);
    }
  }
  if (margin[kLeft]) {
    const float e = bleedLeft ? static_cast<float>(B.left) : static_cast<float>(-z);
    const float L = std::min<float>(e - P.left, n);
    if (L > 0) {
      if (bleedTop) line(e, C.top, e - L, C.top);
      if (margin[kTop]) line(bleedTop ? 0.0f : e, B.top, e - L, B.top);
      if (bleedBottom) line(e, C.bottom, e - L, C.bottom);
      if (margin[kBottom]) line(bleedBottom ? 0.0f : e, B.bottom, e - L, B.bottom);
    }
  }
}

// Puts a cross at the middle of each side that has a margin: one line outwards and one bar across
// it. Start e and length L follow the same rule as in cropMarks. The middles are half the content
// size, which again relies on content starting at 0,0.
void AreaPainter::crossMarks(const QXRectT& C, const QXRectT& P, const QXRectT& B, const bool margin[4], QXLength w,
                             const QXColor& color, QXLength s, QXLength n, QXLength z) {
  auto line = [&](float x1, float y1, float x2, float y2) {
    m_device->drawRegistrationLine(QXPointT(x1, y1), QXPointT(x2, y2), w, &color);
  };
  const float xm = (C.right - C.left) / 2, ym = (C.bottom - C.top) / 2;
  if (margin[kTop]) {
    const float e = B.top < 0 ? static_cast<float>(B.top) : static_cast<float>(-z);
    float L = std::min<float>(e - P.top, n);
    if (L > 0) {
      // The bar lies one bleed width beyond e, but no farther than L. With C.top = 0, B.top = -9
      // and L = 15, k is 9 and the bar is at -18; without bleed it lies at e itself.
      const float k = std::min<float>(C.top - B.top, L);
      // The two spine lines use the old L. Then L grows so that the bar reaches past them: L = 15,
      // s = 5 and n = 15 give 20. Since k is already fixed, the bar keeps its distance from e.
      if (s > 0) {
        line(xm - s, e, xm - s, e - L), line(xm + s, e, xm + s, e - L);
        L = std::max<float>(L + s, n);
      }
      line(xm, e, xm, e - L);
      line(xm - L, e - k, xm + L, e - k);
    }
  }
  if (margin[kBottom]) {
    const float e = C.bottom < B.bottom ? static_cast<float>(B.bottom) : static_cast<float>(C.bottom + z);
    float L = std::min<float>(P.bottom - e, n);
    if (L > 0) {
      const float k = std::min<float>(B.bottom - C.bottom, L);
      if (s > 0) {
        line(xm - s, e, xm - s, e + L), line(xm + s, e, xm + s, e + L);
        L = std::max<float>(L + s, n);
      }
      line(xm, e, xm, e + L);
      line(xm - L, e + k, xm + L, e + k);
    }
  }
  // The right and left sides have no spine lines, so L stays as first computed.
  if (margin[kRight]) {
    const float e = C.right < B.right ? static_cast<float>(B.right) : static_cast<float>(C.right + z);
    const float L = std::min<float>(P.right - e, n);
    if (L > 0) {
      const float k = std::min<float>(B.right - C.right, L);
      line(e, ym, e + L, ym);
      line(e + k, ym - L, e + k, ym + L);
    }
  }
  if (margin[kLeft]) {
    const float e = B.left < 0 ? static_cast<float>(B.left) : static_cast<float>(-z);
    const float L = std::min<float>(e - P.left, n);
    if (L > 0) {
      const float k = std::min<float>(C.left - B.left, L);
      line(e, ym, e - L, ym);
      line(e - k, ym - L, e - k, ym + L);
    }
  }
}

// Draws the image at the size of the whole paper but lets it show only between paper edge and
// bleed box. Without a formatter or settings there is no loader, and nothing is drawn.
void AreaPainter::marksImage(const Area* page, const UnicodeString& uri, const QXRectT& P, const QXRectT& B) {
  QLSettings* settings = m_formatter ? m_formatter->getSettings() : nullptr;
  if (!settings) return;
  QLGraphicLoader* loader = settings->getGraphicLoader();
  QXCommonNS::QXDataUri resolved(QXCommonNS::QXUri(page->getBaseUri()), uri);
  const UnicodeString key = resolved.toString();
  // Images are looked up by resolved URI, so pages naming the same image share one load.
  QLGraphicImage* image = loader->getPrinterMarksImage(key);
  if (!image) {
    QelGraphic::QELParameters params;
    params.pageWidth = P.right - P.left;
    params.pageHeight = P.bottom - P.top;
    params.fontSize = page->getFontSize();
    params.halfFontSize = page->getFontSize() / 2.0f;
    params.unitPx = settings->getUnitPx();
    params.foreground = QXColor(0, 0, 0);
    if (const QelEngine::PDFSettings* pdf = settings->getPDFSettings()) {
      params.eps.processor = pdf->getEPSProcessor();
      params.eps.ghostscript = pdf->getGhostscript();
      params.eps.gsAddOptions = pdf->getGsAddOptions();
      params.eps.joboptions = pdf->getJoboptions();
    }
    QXCommonNS::QXPtr<QLGraphicImage> loaded;
    try {
      // A data URI carries the image in itself.
      const int32_t at = resolved.getDataPos();
      loaded = at < 0 ? loader->loadFromFile(key, &params)
                      : loader->loadFromBase64(UnicodeString(key, at), &params);
    } catch (const QXCommonNS::QXError& e) {
      if (m_formatter) m_formatter->pushError(e);
      // The broken image is stored under the key like a good one, so a URI that failed is not
      // loaded again while the entry lasts. Other exceptions pass on to paintPrinterMarks.
      loaded = loader->getBrokenImage();
    }
    loader->setPrinterMarksImage(key, loaded);
    // This raw pointer is used after loaded has gone out of scope, so it depends on the loader's
    // entry made just before to keep the image alive.
    image = loaded;
  }
  m_device->saveDevice(false);
  // Under the even-odd rule a point inside both rectangles counts twice and falls outside the
  // clip, which leaves just the ring between P and B. The surrounding save and restore keep this
  // clip from cutting later marks.
  m_device->setFillMode(RenderDevice::FILL_EVENODD);
  m_device->rectangle(P.left, P.top, P.right, P.bottom);
  m_device->rectangle(B.left, B.top, B.right, B.bottom);
  m_device->clipPath();
  m_device->startGraphic(page);
  m_device->drawGraphic(image, P, nullptr, false, false, UnicodeString(), QXLength(0.0f), 0, QXName(),
                        QelCommon::QLLang());
  m_device->endGraphic();
  m_device->restoreDevice(false);
}

}  // namespace QelRender
