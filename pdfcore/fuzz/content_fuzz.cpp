// Content interpretation over outside bytes: the bytes as a content of their own under a
// lone context, then as a document: every object read and written back as syntax, and
// every page's content interpreted with every category asked for, the glyphs laid out,
// images and forms read, with a cap on the operators of a page.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfpageimpl.h"

using namespace QXPDFNS;

namespace {

constexpr int kMaxOperators = 200000;

void play(const QXPtr<QXPDFContent>& content) {
  if (!content) return;
  QXPDFGraphicState gs = content->getGraphicState();
  for (int n = 0; n < kMaxOperators; ++n) {
    QXPtr<QXPDFOperator> op = content->nextOperator(0x3FFFF);
    if (!op) break;
    op->serialize();
    gs.getCTM();
    content->getPath();
    content->getTextState().getTextMatrix();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  QXPDFStreamFilters::setMaxDecodedBytes(size_t(16) << 20);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream none;
    QXPDFReporter reporter;
    QXPDFPageImpl context(&none, &reporter);
    try {
      play(QXPDFContentFactory::forBuffer(&context, new QXPDFBuffer(bytes), false));
    } catch (const QXPDFError&) {
    }
  }
  std::istringstream in(bytes);
  QXPtr<QXPDF> pdf(new QXPDF);
  try {
    if (pdf->begin(in, true, static_cast<int>(size)) != 0) return 0;
  } catch (const QXPDFError&) {
    return 0;
  }
  try {
    QXPDFPageImpl* main = pdf->getImpl()->getMainContext();
    for (uint32_t num = 1; num < 2000; ++num) {
      QXPDFObjectPtr o = main->resolve(new QXPDFObjectIndirect(QXPDFObjectIdPair(num, 0)));
      if (o) o->serialize();
    }
  } catch (const QXPDFError&) {
  }
  int pages = 0;
  try {
    pages = pdf->getPageCount();
  } catch (const QXPDFError&) {
    return 0;
  }
  for (int p = 1; p <= pages && p <= 50; ++p) {
    try {
      QXPtr<QXPDFPage> page = pdf->getPage(p);
      if (!page) continue;
      QXPtr<QXPDFContent> content = page->beginContent();
      content->getResultStream();
      play(content);
    } catch (const QXPDFError&) {
    }
  }
  return 0;
}
