// Stream data handed out through the object facade, and raw catalog entries.
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfimpl.h"

namespace QXPDFNS {

QXPDFObjectPtr QXPDFImpl::getCatalogValue(QXPDFNameEnum key) {
  return catalog_ && context_ ? context_->getDictionaryValue(catalog_, key) : QXPDFObjectPtr();
}

// The pointer returned is a bare one: for images the buffer is held by the cached image, whose
// entry a later call may drop. `takeResultStream` returns a holding pointer instead.
QXPDFBuffer* QXPDFImpl::getResultStream(QXPDFObjectStream* stream, bool withMasks) {
  if (!stream || !context_) return nullptr;
  const QXPDFObjectDictionary* dict = stream->getDictionary().get();
  if (!dict) return nullptr;
  QXPDFPageImpl* c = context_.get();
  QXPDFObjectPtr subtype = c->getDictionaryValue(dict, QXPDFN_Subtype);
  QXPDFObjectPtr bits = c->getDictionaryValue(dict, QXPDFN_BitsPerComponent);
  // A stream counts as an image by its /Subtype or by a non-null /BitsPerComponent; others give
  // their plain decoded data.
  if (!(subtype && subtype->getPDFName() == QXPDFN_Image) && !(bits && !bits->isNull())) {
    return stream->getDecodedStream(c);
  }
  // Images: built once for each raw data and mask choice. The entry holds the raw data, so
  // its address is not reused for another stream while the entry lives.
  QXPtr<QXPDFBuffer> raw = stream->getRawData();
  if (!raw) return nullptr;
  // Held from the lookup until the result is stored, so two threads asking for the same image do
  // not both build it.
  QXCommonNS::QXMutex guard(imageResultsLock_);
  const auto key = std::make_pair(static_cast<const QXPDFBuffer*>(raw.get()), withMasks);
  auto hit = imageResults_.find(key);
  if (hit != imageResults_.end()) return hit->second.image->getResultStream();
  if (largeImageResult_.image && largeImageResult_.raw.get() == raw.get() && largeImageResult_.withMasks == withMasks)
    return largeImageResult_.image->getResultStream();
  auto image = std::make_shared<QXPDFOperatorXObjectImageImpl>();
  image->sourcePosition = stream->getPosition();
  image->objectNumber = stream->getObjectId().getObjectNum();
  image->generation = stream->getObjectId().getGenerationNum();
  const auto value = [&](QXPDFNameEnum k) { return c->getDictionaryValue(dict, k); };
  image->readWidth(value(QXPDFN_Width).get());
  image->readHeight(value(QXPDFN_Height).get());
  image->readImageMask(value(QXPDFN_ImageMask).get());
  image->readBitsPerComponent(value(QXPDFN_BitsPerComponent).get(), c, QXPDFName(QXPDFN_BitsPerComponent));
  if (withMasks) {
    image->readMask(value(QXPDFN_Mask), c);
    image->readSMask(value(QXPDFN_SMask), c);
  }
  image->readInterpolate(value(QXPDFN_Interpolate).get());
  image->readIntent(value(QXPDFN_Intent).get());
  image->readColorSpace(value(QXPDFN_ColorSpace), c);
  image->readDecode(value(QXPDFN_Decode).get(), c, QXPDFName(QXPDFN_Decode));
  // Samples decoded here only for the result are let go once it is made.
  const bool decodedBefore = stream->isDecoded();
  image->decodeData(stream, c);
  if (!decodedBefore) stream->releaseDecoded();
  QXPDFBuffer* result = image->getResultStream();
  // A missing result counts as 0 bytes and is kept like the others, so a failing image is not
  // built again on each call.
  const int64_t bytes = result ? result->size() : 0;
  // The single large slot is emptied whenever a new image is built, even a small one; cache hits
  // leave it alone.
  largeImageResult_ = ImageResult();
  if (bytes > kKeptImageResultBytes) {
    largeImageResult_ = ImageResult{raw, image, withMasks, bytes};
    return result;
  }
  // Drops the oldest built first, as hits do not move an entry back. If the limit were 100, with
  // 40 and 30 kept, a new 50 would push out the 40 and leave 80.
  while (imageResultBytes_ + bytes > kKeptImageResultBytes && !imageResultOrder_.empty()) {
    auto old = imageResults_.find(imageResultOrder_.front());
    imageResultOrder_.pop_front();
    if (old == imageResults_.end()) continue;
    imageResultBytes_ -= old->second.bytes;
    imageResults_.erase(old);
  }
  // The map, the order list and the byte total change together; eviction relies on the three
  // agreeing.
  imageResults_.emplace(key, ImageResult{raw, image, withMasks, bytes});
  imageResultOrder_.push_back(key);
  imageResultBytes_ += bytes;
  return result;
}

// The result is held here before the large slot is emptied, so it outlives the slot. Comparing
// buffers keeps the slot when it belongs to another image, and smaller results stay cached.
QXPtr<QXPDFBuffer> QXPDFImpl::takeResultStream(QXPDFObjectStream* stream, bool withMasks) {
  QXPtr<QXPDFBuffer> result(getResultStream(stream, withMasks));
  QXCommonNS::QXMutex guard(imageResultsLock_);
  if (result && largeImageResult_.image && largeImageResult_.image->resultStream.get() == result.get())
    largeImageResult_ = ImageResult();
  return result;
}

}  // namespace QXPDFNS
