// Type 3 glyph procedures, interpreted once per font in a glyph context of their own.
#include "content.h"
#include "fonts.h"

int Pdf_ReadType3Glyphs(PdfDocTD* doc, PdfFontEntryTD& font, int64_t resourcesAt) {
  PdfPageContentTD& outer = Pdf_PageContent(doc);
  // A glyph whose resources name its own font (or another Type 3 font) reads that font
  // without interpreting its glyphs again.
  if (outer.glyphDepth > 0) return 0;
  auto ctx = std::make_shared<PdfGlyphContextTD>();
  ctx->content = std::make_shared<PdfPageContentTD>();
  PdfPageContentTD& glyphs = *ctx->content;
  glyphs.reset();
  glyphs.glyphDepth = 1;
  glyphs.resourceOwner = font.objectNumber + 65536;
  glyphs.formExclusion = outer.formExclusion;
  std::istream* s = doc->stream;
  const int64_t back = Pdf_TellStream(s);
  const PdfRefTD savedObject = doc->currentObject;
  std::shared_ptr<PdfPageContentTD> page = doc->pageContent;
  doc->pageContent = ctx->content;
  const int32_t savedDepth = doc->formDepth;
  doc->formDepth = 1;
  if (resourcesAt >= 0 && Pdf_SeekStream(doc->stream, resourcesAt, 0) == 0)
    Pdf_ReadResources(doc, glyphs.xobjects.front(), &glyphs.resources.front());
  doc->currentObject = savedObject;
  for (PdfType3GlyphTD& g : font.glyphs) {
    g.firstItem = glyphs.orderNumber;
    glyphs.stack.assign(1, PdfGStateTD{});
    glyphs.current = 0;
    glyphs.hasPending = false;
    PdfBufferTD data{};
    // A glyph that cannot be read or interpreted keeps the items it drew.
    if (Pdf_ReadStreamObject(doc, g.objectNumber, g.generation, &data) == 0) Pdf_InterpretContent(doc, &data);
    Pdf_FreeBuffer(&data);
    g.endItem = glyphs.orderNumber;
    const float* m = glyphs.state().ctm;
    std::copy(m, m + 6, g.matrix);
  }
  Pdf_FinishTextRuns(doc);
  doc->formDepth = savedDepth;
  doc->pageContent = page;
  doc->currentObject = savedObject;
  Pdf_SeekStream(doc->stream, back, 0);
  font.glyphContext = std::move(ctx);
  return 0;
}
