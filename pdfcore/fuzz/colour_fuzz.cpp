// Every colour space, function and image of a document read from outside bytes: each object
// of the table is resolved; a function dictionary or stream is read and evaluated at a few
// inputs, an image XObject gets its result stream, and an array or name is read as a colour
// space whose colour is made from a few operands and whose conversion runs over a few samples.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcolor.h"
#include "pdfcore/qxpdfcolorspace.h"
#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdffunction.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfpageimpl.h"

using namespace QXPDFNS;

namespace {

void tryFunction(QXPDFPageImpl* context, const QXPDFObjectPtr& object) {
  QXPtr<QXPDFFunction> f = context->readFunction(object);
  if (!f) return;
  for (float x : {0.0f, 0.5f, 1.0f}) {
    QXPDFParser parser(context, nullptr, 16, 1);
    for (int i = 0; i < 4; ++i) parser.pushObject(new QXPDFObjectReal(x));
    f->evaluate(parser, true);
  }
  const double in[2] = {0.25, 0.75};
  applyFunction(f.get(), 2, in);
}

void trySpace(QXPDFPageImpl* context, const QXPDFObjectPtr& object) {
  QXPDFColorSpace space;
  if (context->readColorSpace(object, space).isEmpty()) return;
  QXPDFParser parser(context, nullptr, 16, 4);
  for (int i = 0; i < 4; ++i) parser.pushObject(new QXPDFObjectReal(0.5f));
  uint32_t packed = 0;
  parser.getColor(space, QXPDFName(), 0, &packed);
  parser.truncateObjects(0);
  for (int i = 0; i < 4; ++i) parser.pushObject(new QXPDFObjectReal(0.25f));
  parser.getColor(space, QXPDFName(std::string("sc")), 0, nullptr);
  QXPDFImageComponent c;
  c.width = 2;
  c.height = 2;
  QXPtr<QXPDFBuffer> samples(new QXPDFBuffer(std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0\xd0\xe0\xf0\xff", 16)));
  space.convertRGB(samples.get(), c, context);
  space.convertBMP(samples.get(), c, context);
  if (auto* index = space.getParamAs<QXPDFColorSpaceParamIndex>()) index->getRGBLookup(context, nullptr);
}

// Images of at most 2^22 samples: a larger one's result is a bitmap of that size, made
// whatever data it has (300 of 16384 x 16384 over 10 bytes each would take minutes).
bool fewSamples(const QXPDFObjectDictionary* dict) {
  QXPDFObjectPtr w = dict->get(QXPDFN_Width), h = dict->get(QXPDFN_Height);
  if (!w || !h || !w->isInteger() || !h->isInteger()) return true;
  return int64_t(w->getInteger()) * h->getInteger() <= (int64_t(1) << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Streams decode to 16 MB at most here, as in the other entries (the library's 512 MB bound
  // grows its buffer past the entry's memory).
  QXPDFStreamFilters::setMaxDecodedBytes(size_t(16) << 20);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes);
  QXPtr<QXPDF> pdf(new QXPDF);
  try {
    if (pdf->begin(in, true, static_cast<int>(bytes.size())) != 0) return 0;
    QXPDFImpl* impl = pdf->getImpl();
    QXPDFPageImpl* context = impl->getMainContext();
    if (QXPtr<QXPDFPage> page = pdf->getPage(1)) context->setPageResources(page->getResources());
    const int count = std::min(impl->getObjectCount(), 2000);
    for (int n = 1; n < count; ++n) {
      QXPDFObjectPtr o = context->resolve(new QXPDFObjectIndirect(QXPDFObjectIdPair(static_cast<uint32_t>(n), 0)));
      if (!o) continue;
      if (o->isArray() || o->isName()) trySpace(context, o);
      if (!o->isDictionaryOrStream()) continue;
      const QXPDFObjectDictionary* dict =
          o->isStream() ? static_cast<QXPDFObjectStream*>(o.get())->getDictionary().get()
                        : static_cast<const QXPDFObjectDictionary*>(o.get());
      if (!dict) continue;
      if (dict->contains(QXPDFName::toQXName(QXPDFN_FunctionType))) tryFunction(context, o);
      QXPDFObjectPtr subtype = dict->get(QXPDFN_Subtype);
      if (o->isStream() && subtype && subtype->getPDFName() == QXPDFN_Image && fewSamples(dict)) {
        QXPDFOperatorXObjectImageImpl image;
        image.readImageXObject(static_cast<QXPDFObjectStream*>(o.get()), context);
        image.getResultStream();
        if (image.softMask) image.softMask->getResultStream();
        if (image.explicitMask) image.explicitMask->getResultStream();
      }
      if (QXPDFObjectPtr cs = dict->get(QXPDFN_ColorSpace)) trySpace(context, context->resolve(cs));
    }
  } catch (const QXPDFError&) {
  }
  return 0;
}
