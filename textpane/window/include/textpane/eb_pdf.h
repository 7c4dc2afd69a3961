// Rich text into the page content of a PDF that the writer is producing:
// the formatter's lines, baselines and glyph positions as real PDF text with
// per-character fonts, colours and opacity, underlines and strike-outs.
// Character backgrounds are not written.
#pragma once
#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_text.h"
#include "textpane/eb_formatter.h"

namespace QxEditbox {

// The writer calls of one attribute record.
struct EbPdfAttr {
  // (RGB model, R/255, G/255, B/255, 0).
  static PL_ColorTD getPDFColor(QXColor color);
  static PL_ERROR setPDFFillColor(C_Pdf* pdf, QXColor color);
  static PL_ERROR setPDFStrokeColor(C_Pdf* pdf, QXColor color);
  static PL_ERROR setPDFLineWidth(C_Pdf* pdf, float width);
  // hdc has the character's design font selected; size in points.
  static PL_ERROR setPDFFont(const EbAttr& attr, HDC hdc, C_Pdf* pdf, float size);
  // The opacity (its result not looked at), then the fill colour.
  static PL_ERROR setPDFTextColor(const EbAttr& attr, C_Pdf* pdf);
  static PL_ERROR setPDFUnderlineColor(const EbAttr& attr, C_Pdf* pdf);
  static PL_ERROR setPDFStrikeoutColor(const EbAttr& attr, C_Pdf* pdf);
};

// The formatter's text stretched into rect (left, top, right, bottom, twips
// of the page). 0 on success or when there is nothing to draw, else the code
// of the first writer call that failed.
PL_ERROR drawPDF(EbFormatter& formatter, C_Pdf* pdf, const QXRectT<float>& rect);

}  // namespace QxEditbox
