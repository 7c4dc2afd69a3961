// Type 3 glyph procedures, interpreted once per font in a glyph context of their own.
#include "content.h"
#include "fonts.h"

#include <algorithm>
#include <cstring>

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
    std::fill(glyphs.glyphMetrics, glyphs.glyphMetrics + 6, 0.0f);
    glyphs.glyphMetrics[0] = glyphs.glyphMetrics[3] = 1;
    PdfBufferTD data{};
    // A glyph that cannot be read or interpreted keeps the items it drew.
    if (Pdf_ReadStreamObject(doc, g.objectNumber, g.generation, &data) == 0) Pdf_InterpretContent(doc, &data);
    Pdf_FreeBuffer(&data);
    g.endItem = glyphs.orderNumber;
    std::copy(glyphs.glyphMetrics, glyphs.glyphMetrics + 6, g.matrix);
  }
  Pdf_FinishTextRuns(doc);
  doc->formDepth = savedDepth;
  doc->pageContent = page;
  doc->currentObject = savedObject;
  Pdf_SeekStream(doc->stream, back, 0);
  font.glyphContext = std::move(ctx);
  return 0;
}

extern "C" {

PDF_API int32_t Pdf_Type3GlyphBegin(PdfDocTD* doc, int32_t font, int32_t code, int32_t /*reserved*/, int32_t* index,
                                    float* width, float* pairA, float* pairB) {
  if (!doc) return PDF_ERR_ARGUMENT;
  try {
    if (width) *width = 0;
    if (pairA) pairA[0] = pairA[1] = 0;
    if (pairB) pairB[0] = pairB[1] = 0;
    PdfFontEntryTD* f = Pdf_FontAt(doc, font);
    if (!f) return 7000;
    // The glyph name of the code: the first /Differences slot that has it.
    std::string name;
    for (const PdfFontCodeTD& slot : f->pub.codes)
      if (slot.code == code && slot.glyphName[0]) {
        name.assign(slot.glyphName, strnlen(slot.glyphName, sizeof slot.glyphName));
        break;
      }
    if (!f->glyphContext && !f->glyphs.empty())
      if (int rc = Pdf_ReadType3Glyphs(doc, *f, -1)) return rc;
    if (name.empty() || f->glyphs.empty() || !f->glyphContext) return 7000;
    auto& sel = Pdf_PageContent(doc).glyphSelection;
    sel.font = font;
    sel.code = code;
    sel.glyph = -1;
    sel.finished = false;
    for (size_t i = 0; i < f->glyphs.size(); ++i) {
      if (f->glyphs[i].name != name) continue;
      const PdfType3GlyphTD& g = f->glyphs[i];
      sel.glyph = static_cast<int32_t>(i);
      sel.savedIndex = index ? *index : 0;
      if (index) *index = g.firstItem;
      if (width) *width = g.matrix[0];
      if (pairA) pairA[0] = g.matrix[2], pairA[1] = g.matrix[3];
      if (pairB) pairB[0] = g.matrix[4], pairB[1] = g.matrix[5];
      break;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

PDF_API int32_t Pdf_Type3GlyphEnd(PdfDocTD* doc) {
  if (!doc) return PDF_ERR_ARGUMENT;
  auto& sel = Pdf_PageContent(doc).glyphSelection;
  sel.font = sel.code = sel.glyph = sel.savedIndex = -1;
  sel.finished = false;
  return 0;
}

}  // extern "C"
