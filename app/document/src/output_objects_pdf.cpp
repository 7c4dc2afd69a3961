/*
 * Draws the objects of one page into a PDF: a hook makes a canvas for the creator, and
 * DrawPageObjects paints on it. The hooks are shared by the whole process and must be set first,
 * since without makeCanvas the output fails with an error text in the creator.
 */
#include "document/output_objects_pdf.h"

#include "document/page_painter.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_canvas.h"
#include "pdfwriter/pw_pdf_creator.h"

CPWOutputObjectsHooks& GetOutputObjectsHooks() {
  static CPWOutputObjectsHooks hooks;
  return hooks;
}

void SetOutputObjectsHooks(const CPWOutputObjectsHooks& hooks) { GetOutputObjectsHooks() = hooks; }

bool CPenwickDoc::OutputObjectsToPdf(CPWPdfCreator& creator, int32_t page, int32_t option) {
  const CPWOutputObjectsHooks& hooks = GetOutputObjectsHooks();
  if (!hooks.makeCanvas) {
    creator.m_strError = u"PDF canvas is not available\n";
    return false;
  }
  std::unique_ptr<CPWCanvas> canvas = hooks.makeCanvas(creator);
  if (!canvas) return false;
  PWPagePaint paint;
  paint.flags = PWPagePaint::kOutput | (option != 0 ? PWPagePaint::kMarked : 0);
  paint.listed = hooks.isListed;
  paint.marker = hooks.drawMarker;
  // Lets the painting ask about creator errors while it runs.
  paint.stop = [&creator] { return creator.HasError(); };
  return DrawPageObjects(*this, page, *canvas, paint);
}
