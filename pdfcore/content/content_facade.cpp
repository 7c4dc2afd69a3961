// Where the page and document facades start interpreters and read tiling patterns.
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfacroform.h"
#include "pdfcore/qxpdfannotation.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfencoding.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfshading.h"

namespace QXPDFNS {

// Starts content interpreters for pages, tiling patterns, Type 3 glyphs, annotation appearances
// and forms, and reads tiling patterns for the document. Each page overload asks the content
// factory for an interpreter and then records the page as its owner. That step dereferences the
// result unchecked, so a factory has to return an object even for unusable input. The glyph and
// annotation factories do so by building one over a null buffer.
QXPtr<QXPDFContent> QXPDFContentFactory::forType3Glyph(QXPDFPageImpl* context, QXPDFFontType3* font,
                                                       const std::string& glyph) {
  QXPDFContentImpl* impl = nullptr;
  const QXPDFCharacterEncoding* encoding = font ? font->getCharacterEncoding() : nullptr;
  if (!context || !encoding) return overBuffer(nullptr, nullptr, nullptr, false, impl);
  // A non-null encoding implies a non-null font, so the font needs no second check here.
  QXPtr<QXPDFObjectDictionary> resources(font->getResources().get());
  return overBuffer(context, encoding->getGlyphProcedure(glyph), resources, true, impl);
}

QXPtr<QXPDFContent> QXPDFContentFactory::forAnnotation(QXPDFPageImpl* context, QXPDFAnnotation* annotation,
                                                       QXPDFName kind) {
  QXPDFContentImpl* impl = nullptr;
  // Kinds other than N, R and D end here, before the annotation is asked for a stream.
  if (!context || !annotation || (kind != QXPDFN_N && kind != QXPDFN_R && kind != QXPDFN_D))
    return overBuffer(nullptr, nullptr, nullptr, false, impl);
  QXPtr<QXPDFObjectStream> stream = annotation->getAppearanceStream(kind, 0);
  QXPtr<QXPDFForm> form(new QXPDFForm);
  if (!stream || !form->getImpl()->readFormDictionary(context, stream.get()))
    return overBuffer(nullptr, nullptr, nullptr, false, impl);
  QXPtr<QXPDFContent> content = forForm(context, form->getImpl(), nullptr);
  content->getImpl()->owner = form.get();
  return content;
}

QXPtr<QXPDFContent> QXPDFPage::beginContent() {
  // Bit 0 of contentFlags_ bars a second interpreter on the page's own content. The throw happens
  // with or without a reporter, and the other overloads don't test the bit.
  if (contentFlags_ & 1) {
    if (QXPDFReporter* r = context_->getReporter()) r->reportError(9, 0);
    throw QXPDFError(9, 0);
  }
  // The factory gets the address of contentFlags_, not a copy, so what it writes there is what the
  // next call tests.
  QXPtr<QXPDFContent> c = QXPDFContentFactory::forPage(context_.get(), 1, &contentFlags_);
  c->getImpl()->owner = this;
  return c;
}

QXPtr<QXPDFContent> QXPDFPage::beginContent(QXPDFPatternTiling* pattern) {
  QXPtr<QXPDFContent> c = QXPDFContentFactory::forPattern(context_.get(), pattern ? pattern->getImpl() : nullptr);
  c->getImpl()->owner = this;
  return c;
}

QXPtr<QXPDFContent> QXPDFPage::beginContent(QXPDFFontType3* font, const std::string& glyphName) {
  QXPtr<QXPDFContent> c = QXPDFContentFactory::forType3Glyph(context_.get(), font, glyphName);
  c->getImpl()->owner = this;
  return c;
}

QXPtr<QXPDFContent> QXPDFPage::beginContent(QXPDFAnnotation* annotation, QXPDFName kind) {
  QXPtr<QXPDFContent> c = QXPDFContentFactory::forAnnotation(context_.get(), annotation, kind);
  c->getImpl()->owner = this;
  return c;
}

QXPtr<QXPDFContent> QXPDFPage::beginContent(QXPDFForm* form, QXPDFContent* parent) {
  QXPtr<QXPDFContent> c = QXPDFContentFactory::forForm(context_.get(), form ? form->getImpl() : nullptr, parent);
  c->getImpl()->owner = this;
  return c;
}

QXPtr<QXPDFPatternTiling> QXPDF::getTillingPattern(QXPDFObject* patternStream) {
  QXCommonNS::QXMutex guard(impl_->getDocumentLock());
  // Both checks run under the lock but outside the try block, so what they throw reaches the
  // caller. A QXPDFError raised while reading the pattern becomes a warning and a null result.
  impl_->checkBegun();
  impl_->checkPassword();
  if (!patternStream || !patternStream->getImpl() || !patternStream->getImpl()->isStream()) return nullptr;
  try {
    QXPtr<QXPDFPattern> p = QXPDFPattern::read(impl_->getMainContext(), patternStream->getImpl());
    return QXPtr<QXPDFPatternTiling>(p.get());
  } catch (const QXPDFError& e) {
    impl_->reportAsWarning(e);
    return nullptr;
  }
}

}  // namespace QXPDFNS
