// Drawing a text operator: Type 3 glyphs as nested lists, outline glyphs of the embedded
// program through the device's path, or device text one character at a time at the PDF's
// positions; clipping text joins the device path and becomes the clip after its run.
#include <algorithm>
#include <cmath>

#include "corelib/qxchar.h"
#include "glyphsvc/font_info.h"
#include "pdf_text.h"
#include "pdf_util.h"

namespace QelRender_PDF {

namespace {

struct Matrix {
  float a, b, c, d, e, f;
  void map(float x, float y, float& ox, float& oy) const {
    ox = a * x + c * y + e;
    oy = b * x + d * y + f;
  }
};

// The glyph's contours into the device path through m (and, in clip mode, the text matrix).
bool writeGlyph(RenderDevice* d, const GLYPHINFO& g, const Matrix& m) {
  bool any = false;
  for (const auto& contour : g.contours) {
    if (contour.points.empty()) continue;
    float x, y;
    size_t p = 0;
    m.map(contour.points[p].x, contour.points[p].y, x, y);
    ++p;
    d->moveTo(QXLength(x), QXLength(y));
    for (int32_t kind : contour.kinds) {
      if (kind == QXFontService_NS::FS_SEGMENT_LINE && p < contour.points.size()) {
        m.map(contour.points[p].x, contour.points[p].y, x, y);
        d->lineTo(QXLength(x), QXLength(y));
        p += 1;
      } else if (kind == QXFontService_NS::FS_SEGMENT_CONIC && p + 1 < contour.points.size()) {
        // The quadratic as the cubic that draws the same curve (its controls two thirds of the
        // way from each end to the quadratic's control point).
        float cx, cy;
        const float x0 = x, y0 = y;
        m.map(contour.points[p].x, contour.points[p].y, cx, cy);
        m.map(contour.points[p + 1].x, contour.points[p + 1].y, x, y);
        d->bezierTo(QXLength(x0 + 2.0f / 3 * (cx - x0)), QXLength(y0 + 2.0f / 3 * (cy - y0)),
                    QXLength(x + 2.0f / 3 * (cx - x)), QXLength(y + 2.0f / 3 * (cy - y)), QXLength(x), QXLength(y));
        p += 2;
      } else if (kind == QXFontService_NS::FS_SEGMENT_CUBIC && p + 2 < contour.points.size()) {
        float x1, y1, x2, y2;
        m.map(contour.points[p].x, contour.points[p].y, x1, y1);
        m.map(contour.points[p + 1].x, contour.points[p + 1].y, x2, y2);
        m.map(contour.points[p + 2].x, contour.points[p + 2].y, x, y);
        d->bezierTo(QXLength(x1), QXLength(y1), QXLength(x2), QXLength(y2), QXLength(x), QXLength(y));
        p += 3;
      } else {
        break;
      }
    }
    d->closePath();
    any = true;
  }
  return any;
}

void paintPath(RenderDevice* d, unsigned flags) {
  if (flags == 1) {
    d->fillTextPath();
  } else if (flags == 2) {
    d->strokeTextPath();
  } else if (flags == 3) {
    d->fillAndStrokeTextPath();
  }
}

Matrix compose(const QXTransMatrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

}  // namespace

// The colours, patterns and paint flags of one drawing, and the coloured selection runs met
// on the way: a run paints its background in the second colour and its characters in the
// first, then the operator's own paint comes back.
struct PdfRenderText::TextPaint {
  QXColor fill, stroke;
  UnicodeString fillName, strokeName;
  float fillAlpha = 0, strokeAlpha = 0;
  unsigned ownFlags = 0, flags = 0;
  const PdfRenderText* text = nullptr;
  size_t active = 0;
  bool inRun = false;

  void apply(RenderDevice* d) const {
    if (ownFlags & 1) {
      d->setFillColor(fill);
      if (!fillName.isEmpty()) d->setFillColor(fillName);
    }
    if (ownFlags & 2) {
      d->setLineCap(RenderDevice::LINECAP(text->lineCap));
      d->setLineJoin(RenderDevice::LINEJOIN(text->lineJoin));
      d->setMiterLimit(text->miterLimit);
      d->setStrokeLine(stroke, QXLength(text->lineWidth), nullptr, 0, QXLength(0.0f));
      if (!strokeName.isEmpty()) d->setStrokeLine(strokeName, QXLength(text->lineWidth), nullptr, 0, QXLength(0.0f));
    }
  }
  bool selecting() const { return ownFlags != 0 && !text->colouredSelections.empty(); }
  // The run starting at character i, if any.
  const ColouredSelection* startsAt(int i) const {
    if (!selecting() || inRun || active >= text->colouredSelections.size()) return nullptr;
    const ColouredSelection& r = text->colouredSelections[active];
    return r.start == i && r.count > 0 ? &r : nullptr;
  }
  void begin(RenderDevice* d, const ColouredSelection& r, const PdfBox& background) {
    d->rectangle(QXLength(background.x1), QXLength(background.y1), QXLength(background.x2), QXLength(background.y2));
    d->setFillColor(r.second);
    d->fillPath();
    d->setFillColor(r.first);
    d->setStrokeLine(r.first, QXLength(0.0f), nullptr, 0, QXLength(0.0f));
    flags = 3;
    inRun = true;
  }
  bool endsAt(int i) const {
    return inRun && active < text->colouredSelections.size() &&
           i >= text->colouredSelections[active].start + text->colouredSelections[active].count - 1;
  }
  void end(RenderDevice* d) {
    ++active;
    inRun = false;
    flags = ownFlags;
    apply(d);
  }
};

float PdfRenderText::runWidth(const std::vector<float>& a, const std::vector<float>& p, size_t from,
                              size_t count) const {
  float w = 0;
  for (size_t k = from; k < from + count && k < a.size(); ++k)
    w += a[k] + (k + 1 < from + count && k < p.size() ? p[k] : 0);
  return w;
}

void PdfRenderText::render(RenderDevice* d, const Context& c) { drawText(d, c, renderMode); }

void PdfRenderText::renderClip(RenderDevice* d, const Context& c) {
  if (renderMode >= 4 && renderMode <= 6) drawText(d, c, 7);
}

void PdfRenderText::finish(RenderDevice* d, const PdfRenderOperator* next) {
  if (renderMode < 4) return;
  if (next && next->isA(PdfRenderText::getStaticTypeID()) && static_cast<const PdfRenderText*>(next)->renderMode == 7)
    return;
  d->clipPath();
}

bool PdfRenderText::painted(int index) const {
  if (!colouredSelections.empty()) return true;
  if (rangeStart < 0) return true;
  return rangeCount > 0 && index >= rangeStart && index < rangeStart + rangeCount;
}

void PdfRenderText::renderType3Glyph(RenderDevice* d, const PdfType3Char* glyph, const QXColor& colour, float alpha) {
  if (!glyph) return;
  PdfRenderer::renderContents(d, glyph->operators, QXTransMatrix(), QXTransMatrix(), colour, alpha, 2);
}

void PdfRenderText::drawText(RenderDevice* d, const Context& c, int mode) const {
  if (std::fabs(textMatrix.a) + std::fabs(textMatrix.b) + std::fabs(textMatrix.c) + std::fabs(textMatrix.d) == 0)
    return;
  QXColor fill = fillColour, stroke = strokeColour;
  if (!c.colour.isTransparent()) fill = stroke = c.colour;
  const float fa = fillAlpha * c.alpha, sa = strokeAlpha * c.alpha;
  UnicodeString fillName, strokeName;
  if (fillPattern) {
    fillName = fillPattern->registerPattern(d, fill, fa, c.base, c.content, true);
    if (fillName.isEmpty()) return;
  }
  if (strokePattern) {
    strokeName = strokePattern->registerPattern(d, stroke, sa, c.base, c.content, true);
    if (strokeName.isEmpty()) return;
  }
  const bool canFill = !fillName.isEmpty() || (fa > 0 && !fill.isTransparent());
  const bool canStroke = !strokeName.isEmpty() || (sa > 0 && !stroke.isTransparent());
  unsigned flags = 0;
  switch (mode) {
    case 0:
    case 4:
      if (!canFill) return;
      flags = 1;
      break;
    case 1:
    case 5:
      if (!canStroke) return;
      flags = 2;
      break;
    case 2:
    case 6:
      flags = (canFill ? 1u : 0u) | (canStroke ? 2u : 0u);
      if (!flags) return;
      break;
    case 7:
      flags = 0;
      break;
    default:
      return;
  }
  const bool clip = mode == 7;
  TextPaint paint;
  paint.fill = fill, paint.stroke = stroke, paint.fillName = fillName, paint.strokeName = strokeName;
  paint.fillAlpha = fa, paint.strokeAlpha = sa, paint.ownFlags = paint.flags = flags, paint.text = this;
  paint.apply(d);
  QXColor current;
  float currentAlpha = 0;
  if (flags & 1) current = fill, currentAlpha = fa;
  if ((flags & 2) && currentAlpha == 0) current = stroke, currentAlpha = sa;
  if (!clip) d->setOpacity(fa, sa);
  // In clip mode the glyphs go into the path in the space in force, so the text matrix is
  // applied to their points rather than to the device.
  // Outline and Type 3 glyphs in a horizontal run sit on the device's pixel rows where it asks
  // for that (device text is placed by the device itself).
  QXTransMatrix placed = textMatrix;
  bool snapped = false;
  if (!clip && !writingMode.isVertical() &&
      (!type3Glyphs.empty() || (!glyphs.empty() && !(allCharsAvailable && d->isCharacterDevice())))) {
    d->setTextBaselineSteps(baselineSteps.get(), baselineY);
    snapped = d->snapTextBaseline(placed);
    d->setTextBaselineSteps(nullptr, 0);
  }
  const bool transformed = !placed.isIdentity() && !clip;
  if (transformed) {
    d->saveDevice(false);
    d->transform(placed);
  }
  const QXTransMatrix space = clip ? textMatrix : QXTransMatrix();
  if (!type3Glyphs.empty()) {
    if (!clip) {
      QXTransMatrix m = QXTransMatrix::multiply(fontMatrix, QXTransMatrix(fontSize, 0, 0, -fontSize, 0, 0));
      for (size_t i = 0; i < type3Glyphs.size(); ++i) {
        if (const ColouredSelection* r = paint.startsAt(int(i))) {
          const size_t n = size_t(std::max(0, r->count));
          float w = runWidth(advances, spacings, i, n);
          if (i + n >= advances.size() && !spacings.empty()) w += spacings.back();
          paint.begin(d, *r, PdfBox{m.e, 0, m.e + w, fontSize});
        }
        if (type3Glyphs[i] && painted(int(i))) {
          d->saveDevice(false);
          QXTransMatrix at = m;
          if (snapped) d->snapGlyphOrigin(QXTransMatrix(), at.e, 0);
          d->transform(at);
          // A glyph in colours of its own keeps them unless the text itself is drawn in one
          // colour (inside a d1 glyph or an uncoloured pattern) or selected.
          const PdfType3Char* glyph = type3Glyphs[i].get();
          const QXColor& colour = paint.inRun ? colouredSelections[paint.active].first
                                  : glyph->ownColours && c.colour.isTransparent() ? QXColor::getTransparent()
                                                                                    : current;
          renderType3Glyph(d, glyph, colour, currentAlpha);
          d->restoreDevice(false);
        }
        if (paint.endsAt(int(i))) paint.end(d);
        m.e += (i < advances.size() ? advances[i] : 0) + (i < spacings.size() ? spacings[i] : 0);
      }
    }
  } else if (!glyphs.empty() && !(allCharsAvailable && d->isCharacterDevice())) {
    drawOutlines(d, paint, space, snapped);
  } else if (renderFont) {
    drawDeviceText(d, paint, space);
  }
  if (transformed) d->restoreDevice(false);
  if (!clip) d->setOpacity(1, 1);
}

void PdfRenderText::drawOutlines(RenderDevice* d, TextPaint& paint, const QXTransMatrix& space, bool snapped) const {
  const unsigned& flags = paint.flags;
  d->setFillMode(RenderDevice::FILL_NONZERO);
  int rule = 0;
  const float k = fontSize / float(unitsPerEm > 0 ? unitsPerEm : 1000);
  const float u = float(unitsPerEm > 0 ? unitsPerEm : 1000);
  float ex = 0, ey = 0;
  const float boxHeight = (glyphBox[3] - glyphBox[1]) * k;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GLYPHINFO* g = glyphs[i];
    if (const ColouredSelection* r = paint.startsAt(int(i))) paint.begin(d, *r, getCharRect(r->start, r->count));
    if (g && painted(int(i))) {
      if (g->fillRule != rule && flags != 0) {
        rule = g->fillRule;
        d->setFillMode(rule ? RenderDevice::FILL_EVENODD : RenderDevice::FILL_NONZERO);
      }
      QXTransMatrix gm(k, 0, 0, -k, ex, ey);
      // On a baseline the device snapped, each glyph starts where the device puts glyphs along
      // it (the device draws in text space here).
      if (snapped) d->snapGlyphOrigin(QXTransMatrix(), gm.e, boxHeight);
      if (writingMode.isVertical()) {
        // The pen is the vertical origin; the glyph's own origin lies the position vector away.
        if (verticalPosition == 0) {
          gm.e = ex + descender * k;
          gm.f = ey + ascender * k;
        } else if (i < verticalOrigins.size()) {
          gm.e = ex - verticalOrigins[i].x;
          gm.f = ey + verticalOrigins[i].y;
        } else {
          gm.e = ex - fontSize / 2;
          gm.f = ey + verticalPosition * fontSize;
        }
        // Down a column each glyph stands on its own baseline, placed as along a line.
        QXTransMatrix origin(1, 0, 0, 1, gm.e, gm.f);
        if (flags != 0 && d->snapTextBaseline(origin)) {
          gm.e = origin.e;
          gm.f = origin.f;
          d->snapGlyphOrigin(QXTransMatrix(1, 0, 0, 1, 0, gm.f), gm.e, boxHeight);
        }
      }
      PdfBox box = PdfBox{glyphBox[0], glyphBox[1], glyphBox[2], glyphBox[3]}.transformed(gm);
      if (box.isEmpty()) {
        float x, y;
        gm.transform(u, u, x, y);
        box = box.unite(PdfBox{x, y, x, y});
      }
      const QXTransMatrix at = QXTransMatrix::multiply(gm, space);
      // A plain fill from the device's kept drawing of the glyph where it has one (which draws
      // and keeps only what lies whole inside the clip); else the outline, where it may show.
      // The device draws in text space here (outside clip mode).
      if ((flags != 1 ||
           !d->fillKeptGlyph(QelRender::KeptGlyphOutline{&g->contours, g->fillRule != 0, g->id, g->check}, at)) &&
          (flags == 0 || box.isEmpty() || d->isVisible(box.toRect()))) {
        d->glyphFillOnly(flags == 1);
        if (writeGlyph(d, *g, compose(at))) paintPath(d, flags);
        d->glyphFillOnly(false);
      }
    }
    if (paint.endsAt(int(i))) paint.end(d);
    const float step = (i < advances.size() ? advances[i] : 0) + (i < spacings.size() ? spacings[i] : 0);
    if (writingMode.isVertical()) {
      ey += step;
    } else {
      ex += step;
    }
  }
  if (rule != 0) d->setFillMode(RenderDevice::FILL_NONZERO);
}

void PdfRenderText::drawDeviceText(RenderDevice* d, TextPaint& paint, const QXTransMatrix& space) const {
  const unsigned& flags = paint.flags;
  QLFont* font = renderFont.get();
  const QXFontService_NS::FS_FontInfo* face = font->getFontInfo();
  // Clipping text: the device font's outlines join the path.
  auto clipGlyph = [&](UChar32 ch, float x, float y) {
    if (!face) return;
    const uint16_t g = face->getGlyphID(ch, false);
    QXFontService_NS::FS_GlyphDrawInfo info;
    if (g == 0xFFFF || !face->getGlyphDrawInfo(g, info, false)) return;
    GLYPHINFO glyph;
    glyph.contours = std::move(info.contours);
    const float k = fontSize / float(face->getUnitsPerEm() > 0 ? face->getUnitsPerEm() : 1000);
    writeGlyph(d, glyph, compose(QXTransMatrix::multiply(QXTransMatrix(k, 0, 0, -k, x, y), space)));
  };
  // The background of a selection run from the pen over its width, from the font's altitude
  // above the line to its depth below.
  const float altitude = float(font->getAltitude(QXLength(fontSize))), depth = float(font->getDepth(QXLength(fontSize)));
  auto background = [&](float x, float y, float w, const QXWritingMode& mode) {
    return mode.isVertical() ? PdfBox{x - depth, y, x + altitude, y + w} : PdfBox{x, y - altitude, x + w, y + depth};
  };
  if (!symbolText.isEmpty()) {
    float x = 0, y = 0;
    for (int32_t i = 0; i < symbolText.length(); ++i) {
      if (const ColouredSelection* r = paint.startsAt(i))
        paint.begin(d, *r, background(x, y, runWidth(advances, spacings, size_t(i), size_t(r->count)), writingMode));
      if (painted(i)) {
        if (flags == 0) {
          clipGlyph(symbolText[i], x, y);
        } else {
          d->showText(font, QXLength(fontSize), QXLength(x), QXLength(y), UnicodeString(symbolText[i]), writingMode,
                      flags);
        }
      }
      if (paint.endsAt(i)) paint.end(d);
      const float step = (size_t(i) < advances.size() ? advances[size_t(i)] : 0) +
                         (size_t(i) < spacings.size() ? spacings[size_t(i)] : 0);
      if (writingMode.isVertical()) {
        y += step;
      } else {
        x += step;
      }
    }
    return;
  }
  const bool vertical = renderWritingMode.isVertical();
  const float upem = float(font->getUnitsPerEm() > 0 ? font->getUnitsPerEm() : 1000);
  const float scaledAscent = font->getAscent() * fontSize / upem;
  const float scaledDescent = font->getDescent() * fontSize / upem;
  float x = 0, y = 0;
  if (writingMode != renderWritingMode) x = scaledDescent, y = -scaledAscent;
  // Upright characters of a vertical font's column: the family's vertical font, whose cell runs
  // from its descent left of the baseline to its ascent right of it, centred on the column half
  // an em right of the pen (the text matrix starts at the em's left edge).
  QLFont* column = vertical ? verticalDeviceFont(font) : nullptr;
  float columnShift = 0;
  if (column && writingMode == renderWritingMode) {
    const float units = float(column->getUnitsPerEm() > 0 ? column->getUnitsPerEm() : 1000);
    columnShift = (column->getAscent() - column->getDescent()) / 2 * fontSize / units - fontSize / 2;
  }
  size_t n = 0;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1), ++n) {
    UChar32 ch = text.char32At(i);
    const float A = n < charAdvances.size() ? charAdvances[n] : 0;
    const float P = n < charSpacings.size() ? charSpacings[n] : 0;
    if (const ColouredSelection* r = paint.startsAt(i)) {
      const int32_t units = std::min(r->count, text.length() - i);
      paint.begin(d, *r, background(x, y, runWidth(charAdvances, charSpacings, n, size_t(text.countChar32(i, units))),
                                    renderWritingMode));
    }
    if (painted(i)) {
      if (vertical && ch == 0x2010) {
        ch = u'-';
      } else if (ch < 0x20) {
        ch = u' ';
      }
      if (!font->hasGlyph(ch)) {
        if ((ch >= 0x2010 && ch <= 0x2015) || ch == 0x2212) {
          const bool wide = font->hasGlyph(0xFF0D) &&
                            float(font->getTextWidth1(QXLength(fontSize), UnicodeString(UChar32(0xFF0D)), 0, 1)) - A <
                                kEpsilon;
          ch = wide ? 0xFF0D : 0x2010;
        } else if (ch == 0x223C) {
          const bool wide = font->hasGlyph(0xFF5E) &&
                            float(font->getTextWidth1(QXLength(fontSize), UnicodeString(UChar32(0xFF5E)), 0, 1)) - A <
                                kEpsilon;
          ch = wide ? 0xFF5E : 0x7E;
        }
      }
      const UnicodeString one(ch);
      const float W = float(font->getTextWidth1(QXLength(fontSize), one, 0, one.length()));
      const QLFont* initial = initialRenderFont ? initialRenderFont.get() : font;
      const float O = float(initial->getTextWidth1(QXLength(fontSize), one, 0, one.length()));
      float h = 0;
      bool turned = false;
      const bool turnedSign = ch == u'-' || ch == u'<' || ch == u'=' || ch == u'>' || ch == u'_' || ch == u'|' || ch == u'~';
      if (QXCommonNS::QXChar::isCloseParenEtc(ch)) {
        h = (O - W) / 2;
      } else if (QXCommonNS::QXChar::isOpenParenEtc(ch)) {
        h = A - (W + O) / 2;
        if (h > 0) h = 0;
      } else if (QXCommonNS::QXChar::isZenkaku(ch) || W > A || (writingMode.isVertical() && turnedSign)) {
        h = (A - W) / 2;
      } else if (writingMode.isVertical() && fontSize - A < kEpsilon && (ch <= 0x1FFF || (ch >= 0xFF60 && ch <= 0xFF9F)) &&
                 colouredSelections.empty() && textMatrix.a != 0) {
        turned = true;
      }
      if (flags == 0) {
        clipGlyph(ch, x + (vertical ? 0 : h), y + (vertical ? h : 0));
      } else if (turned) {
        d->saveDevice(false);
        d->transform(0, -1, 1, 0, QXLength(x - scaledDescent + fontSize / 2 - W / 2), QXLength(y + scaledAscent));
        d->showText(font, QXLength(fontSize), QXLength(0.0f), QXLength(0.0f), one, QXWritingMode(), flags);
        d->restoreDevice(false);
      } else {
        float dx = x, dy = y;
        if (std::fabs(h) >= kEpsilon) {
          if (vertical) {
            dy += h;
          } else {
            dx += h;
          }
        }
        d->showText(column ? column : font, QXLength(fontSize), QXLength(dx - columnShift), QXLength(dy), one,
                    renderWritingMode, flags);
      }
    }
    if (paint.endsAt(text.moveIndex32(i, 1) - 1)) paint.end(d);
    if (vertical) {
      y += A + P;
    } else {
      x += A + P;
    }
  }
}

}  // namespace QelRender_PDF
