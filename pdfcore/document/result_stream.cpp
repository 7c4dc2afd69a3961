// Stream data handed out through the object facade, and raw catalog entries.
#include "pdfcore/qxpdfimpl.h"

namespace QXPDFNS {

QXPDFObjectPtr QXPDFImpl::getCatalogValue(QXPDFNameEnum key) {
  return catalog_ && context_ ? context_->getDictionaryValue(catalog_, key) : QXPDFObjectPtr();
}

QXPDFBuffer* QXPDFImpl::getResultStream(QXPDFObjectStream* stream, bool withMasks) {
  (void)withMasks;
  if (!stream || !context_) return nullptr;
  const QXPDFObjectDictionary* dict = stream->getDictionary().get();
  if (!dict) return nullptr;
  QXPDFObjectPtr subtype = context_->getDictionaryValue(dict, QXPDFN_Subtype);
  QXPDFObjectPtr bits = context_->getDictionaryValue(dict, QXPDFN_BitsPerComponent);
  if ((subtype && subtype->getPDFName() == QXPDFN_Image) || (bits && !bits->isNull())) {
    // The image reader builds the samples as an image file and caches them here.
    reportNotImplemented("image result stream");
    return nullptr;
  }
  return stream->getDecodedStream(context_.get());
}

}  // namespace QXPDFNS
