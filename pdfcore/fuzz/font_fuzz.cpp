// Every font of a document from outside bytes: each object of the table that is a font
// dictionary is read through the document's font reader (twice, the second from the cache),
// and every font answers widths, glyphs, names and the Unicode text of sample strings and of
// the input's own bytes; every page's font resources are read through the page's context.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"

using namespace QXPDFNS;

namespace {

void exercise(const QXPDFFont* font, const std::vector<std::string>& samples) {
  if (!font) return;
  font->isVertical();
  font->getWMode();
  font->getVerticalPosition();
  font->getBaseFont();
  font->getEncoding();
  font->getBase14Font();
  font->getCJKScript();
  if (const QXPDFFontDescriptor* d = font->getFontDescriptor()) {
    d->getFontBBox();
    if (const QXPDFEmbeddedFont* program = d->getFontFile()) program->getFontBuffer();
  }
  for (const std::string& codes : samples) {
    for (int pos = 0; pos < static_cast<int>(codes.size());) {
      const int before = pos;
      float vx = 0, vy = 0;
      font->getGlyphWidthV(codes, pos, vx, vy);
      if (pos <= before) __builtin_trap();  // every code moves the position
    }
    QXPDFUnicodeString u;
    font->getUnicodeString(codes, u);
    size_t sum = 0;
    for (uint8_t n : u.nchars) sum += n;
    if (sum != static_cast<size_t>(u.text.length())) __builtin_trap();
    if (font->getFontType() == QXPDFN_Type0) {
      const auto* t0 = static_cast<const QXPDFFontType0*>(font);
      for (int pos = 0; pos < static_cast<int>(codes.size());) {
        const int before = pos;
        t0->getGID(codes, pos);
        if (pos <= before) __builtin_trap();
      }
    }
    if (font->isSimpleFont()) {
      const auto* simple = static_cast<const QXPDFSimpleFont*>(font);
      for (unsigned char c : codes) simple->getCharName(c);
      if (font->isA(QXPDFFontType1::getStaticTypeID()))
        static_cast<const QXPDFFontType1*>(font)->getCharNameString(codes, QXPDFName(QXPDFN_WinAnsiEncoding));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> samples = {std::string("\x00\x41\x30\x42\xFF\xFF\x81\x40", 8), "Hello", std::string(1, '\0'),
                                      bytes.substr(0, 64)};
  std::istringstream in(bytes);
  QXPtr<QXPDF> pdf(new QXPDF);
  try {
    if (pdf->begin(in, true, static_cast<int>(bytes.size())) != 0) return 0;
    QXPDFPageImpl* context = pdf->getImpl()->getMainContext();
    const int count = std::min(pdf->getObjectCount(), 2000);
    for (int n = 1; n < count; ++n) {
      try {
        QXPDFObjectPtr object = context->resolve(QXPDFObjectPtr(new QXPDFObjectIndirect(QXPDFObjectIdPair(n, 0))));
        if (!object || !object->isDictionary()) continue;
        QXPtr<QXPDFObjectDictionary> dict(object.get());
        QXPDFObjectPtr type = context->getDictionaryValue(dict.get(), QXPDFN_Type);
        if (!type || type->getPDFName() != QXPDFN_Font) continue;
        QXPtr<QXPDFFont> font = context->readFont(object);
        if (context->readFont(object) != font) __builtin_trap();  // one font per dictionary
        exercise(font, samples);
      } catch (const QXPDFError&) {
      }
    }
    QXPtr<QXPDFPage> page;
    for (int n = 0; n < 50; ++n) {
      page = pdf->getNextPage(page);
      if (!page) break;
      QXPDFPageImpl* pc = page->getContext();
      QXPtr<QXPDFObjectDictionary> fonts(pc->getDictionaryValue(page->getResources().get(), QXPDFN_Font).get());
      for (int i = 0; fonts && i < fonts->size() && i < 64; ++i) {
        try {
          exercise(pc->readFont(pc->getDictionaryValueAt(fonts.get(), i)), samples);
        } catch (const QXPDFError&) {
        }
      }
    }
  } catch (const QXPDFError&) {
  }
  return 0;
}
