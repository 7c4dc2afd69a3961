// Images: the dictionary readers, mask images and the result stream (stored JPEG data,
// BMP or PNG), with the PNG encoders for stencil masks, colour keys and masks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "corelib/qxmemstream.h"
#include "fpbase/checked.h"
#include "imagesvc/gs_png.h"
#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfpageimpl.h"

namespace QXPDFNS {
namespace {

// The most colour components a sample holds, as for DeviceN colourants.
constexpr int kMaxComponents = 32;

// The components a sample of the colour space holds (1 without one).
int componentsOf(const QXPDFColorSpace& space) { return space.family == 0 ? 1 : space.getColorComponentCount(); }

// Whether the samples have a layout that can be read: a depth of the format and a size whose
// samples (of n components) are within the limit. Row lengths and the data length's
// reconciliation divide by these values.
bool readableLayout(const QXPDFImageComponent& c, int n) {
  switch (c.bitsPerComponent) {
    case 1: case 2: case 4: case 8: case 16: break;
    default: return false;
  }
  // The size tests can't be left to sampleBytes(): it gives 0 for a width or height of zero or
  // less, and 0 would pass the limit.
  return c.width > 0 && c.height > 0 && n >= 1 &&
         QXPDFOperatorXObjectImageImpl::sampleBytes(c.width, c.height, c.bitsPerComponent, n) <=
             QXPDFOperatorXObjectImageImpl::kMaxImageBytes;
}

// What the invalid-image error gives as needed: the samples' bytes of a sound depth and size.
int64_t neededBytes(const QXPDFImageComponent& c, int n) {
  // An unusable depth gives 0, which never exceeds the decoding limit in decodeData(). Such an
  // image is therefore refused later, by readableLayout().
  if (c.bitsPerComponent <= 0 || c.bitsPerComponent > 16 || n < 1) return 0;
  return QXPDFOperatorXObjectImageImpl::sampleBytes(c.width, c.height, c.bitsPerComponent, n);
}

// Finds the filter anywhere in the chain, unlike the tests on a single filter in
// makeResultStream(). A null list counts as no filters.
bool imageHasFilter(const std::vector<QXPDFName>* filters, QXPDFNameEnum name) {
  if (!filters) return false;
  for (const QXPDFName& f : *filters)
    if (f == name) return true;
  return false;
}

uint32_t pixelsPerMetre(int32_t pixels) { return static_cast<uint32_t>(static_cast<float>(pixels) / 0.00035277778f); }

}  // namespace

// Rows are rounded up to whole bytes: 10 pixels of 1 bit and 1 component are 10 bits, so 2 bytes a
// row, and 5 such rows take 10 bytes. A product that overflows gives the largest int64_t, so a
// comparison with a limit fails instead of passing on a wrapped value. Values of zero or less give
// 0.
int64_t QXPDFOperatorXObjectImageImpl::sampleBytes(int64_t width, int64_t height, int32_t bits, int32_t components) {
  if (width <= 0 || height <= 0 || bits <= 0 || components <= 0) return 0;
  constexpr int64_t kNoRoom = std::numeric_limits<int64_t>::max();
  int64_t rowBits = 0, bytes = 0;
  if (!fpbase::checkedMul(width, int64_t(bits) * components, rowBits)) return kNoRoom;
  const int64_t rowBytes = rowBits / 8 + (rowBits % 8 != 0);
  if (!fpbase::checkedMul(rowBytes, height, bytes)) return kNoRoom;
  return bytes;
}

QXPDFOperatorXObjectImageImpl::QXPDFOperatorXObjectImageImpl()
    : resultStream(new QXPDFBuffer()), decode_(std::make_unique<QXPDFDecodeList>()) {
  // The component gets a pointer to the list this object owns, so the /Decode pairs must not be
  // used through it once this object is gone.
  component.setDecodeRanges(decode_.get());
}

// Without a context or a reporter the code comes back unchanged; otherwise the reporter's own
// answer is returned.
int32_t QXPDFOperatorXObjectImageImpl::warn(QXPDFPageImpl* context, int32_t code) {
  QXPDFReporter* r = context ? context->getReporter() : nullptr;
  return r ? r->reportError(code, static_cast<int32_t>(sourcePosition)) : code;
}

// Takes the integer as it stands, zero or negative included; readableLayout() turns such sizes
// away before samples are read. On a missing or non-integer value the old width stays.
bool QXPDFOperatorXObjectImageImpl::readWidth(const QXPDFObjectImpl* v) {
  if (!v || !v->isInteger()) return false;
  component.width = v->getInteger();
  return true;
}

bool QXPDFOperatorXObjectImageImpl::readHeight(const QXPDFObjectImpl* v) {
  if (!v || !v->isInteger()) return false;
  component.height = v->getInteger();
  return true;
}

// Has to run before readBitsPerComponent(), which consults imageMask when the depth entry is
// missing.
bool QXPDFOperatorXObjectImageImpl::readImageMask(const QXPDFObjectImpl* v) {
  if (!v || !v->isBoolean()) return false;
  imageMask = v->isTrue();
  if (imageMask) component.setBits(1);
  return true;
}

// A missing or non-integer depth is accepted for a stencil mask, which then has 1 bit, and fails
// for other images without a report.
bool QXPDFOperatorXObjectImageImpl::readBitsPerComponent(const QXPDFObjectImpl* v, QXPDFPageImpl* context,
                                                        QXPDFName key) {
  if (!v || !v->isInteger()) {
    if (!imageMask) return false;
    component.setBits(1);
    return true;
  }
  const int32_t b = v->getInteger();
  component.setBits(b > 0 && b <= 32 ? b : 0);
  // The depth as written replaces what setBits() was given, so that a bad one is still seen later.
  // A depth of 40 calls setBits(0) but leaves 40 here, and readableLayout() then refuses the
  // image.
  component.bitsPerComponent = b;
  if (b == 1 || b == 2 || b == 4 || b == 8 || b == 16) return true;
  if (QXPDFReporter* r = context ? context->getReporter() : nullptr)
    r->reportError(1068, static_cast<int32_t>(sourcePosition), key, b);
  return false;
}

// A stream becomes an explicit mask, decoded at once, and needs a context. An array becomes colour
// key ranges, one pair for each component: [10 20 30] gives the single range 10 to 20, as the odd
// last element has no partner. Elements that are not numbers count as 0.
bool QXPDFOperatorXObjectImageImpl::readMask(const QXPDFObjectPtr& v, QXPDFPageImpl* context) {
  if (v && v->isStream()) {
    explicitMask = readMaskImage(static_cast<QXPDFObjectStream*>(v.get()), context);
    return true;
  }
  if (v && v->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(v.get());
    for (int i = 0; 2 * i + 1 < a->size(); ++i) {
      QXPDFObjectPtr lo = context ? context->getArrayElement(a, 2 * i) : a->getAt(2 * i);
      QXPDFObjectPtr hi = context ? context->getArrayElement(a, 2 * i + 1) : a->getAt(2 * i + 1);
      colorKey.emplace_back(lo && lo->isNumber() ? lo->getNumber() : 0.0f, hi && hi->isNumber() ? hi->getNumber() : 0.0f);
    }
    return true;
  }
  return false;
}

bool QXPDFOperatorXObjectImageImpl::readSMask(const QXPDFObjectPtr& v, QXPDFPageImpl* context) {
  if (!v || !v->isStream()) return false;
  softMask = readMaskImage(static_cast<QXPDFObjectStream*>(v.get()), context);
  return true;
}

bool QXPDFOperatorXObjectImageImpl::readInterpolate(const QXPDFObjectImpl* v) {
  if (!v || !v->isBoolean()) return false;
  interpolate = v->isTrue();
  return true;
}

bool QXPDFOperatorXObjectImageImpl::readIntent(const QXPDFObjectImpl* v) {
  if (!v || !v->isName()) return false;
  intent = v->getQXName();
  return true;
}

// Reads into a fresh object so that a failure leaves colorSpace as it was. The unknownColorSpace
// flag then tells a space that could not be read from one that is absent: makeResultStream() drops
// the first, but can still draw the second from its samples.
bool QXPDFOperatorXObjectImageImpl::readColorSpace(const QXPDFObjectPtr& v, QXPDFPageImpl* context) {
  if (!v || !context || !(v->isName() || v->isArray())) return false;
  QXPDFColorSpace fresh;
  if (context->readColorSpace(v, fresh).isEmpty()) {
    unknownColorSpace = true;
    return false;
  }
  unknownColorSpace = false;
  colorSpace = fresh;
  return true;
}

// An odd count is refused before anything is appended. Pairs are then added one at a time, up to
// the first that is not two numbers.
bool QXPDFOperatorXObjectImageImpl::readDecode(const QXPDFObjectImpl* v, QXPDFPageImpl* context, QXPDFName) {
  if (!v || !v->isArray()) return false;
  const auto* a = static_cast<const QXPDFObjectArray*>(v);
  if (a->size() % 2) {
    warn(context, 1089);
    return false;
  }
  for (int i = 0; i + 1 < a->size(); i += 2) {
    QXPDFObjectPtr lo = context ? context->getArrayElement(a, i) : a->getAt(i);
    QXPDFObjectPtr hi = context ? context->getArrayElement(a, i + 1) : a->getAt(i + 1);
    if (!lo || !lo->isNumber() || !hi || !hi->isNumber()) {
      QXPDFReporter* r = context ? context->getReporter() : nullptr;
      // The report points at the lower bound if that is the bad one, otherwise at the upper. A
      // missing element has no position, so 0 is given.
      const QXPDFObjectImpl* bad = (!lo || !lo->isNumber()) ? lo.get() : hi.get();
      if (r) r->reportError(1041, bad ? static_cast<int32_t>(bad->getPosition()) : 0);
      return false;
    }
    component.appendDecodeRange(lo->getNumber(), hi->getNumber());
  }
  return true;
}

// The values matter in makeMaskPNG(), which undoes the blending when there are exactly three and
// all are 0.
bool QXPDFOperatorXObjectImageImpl::readMatte(const QXPDFObjectImpl* v, QXPDFPageImpl* context) {
  if (!v || !v->isArray()) return false;
  const auto* a = static_cast<const QXPDFObjectArray*>(v);
  for (int i = 0; i < a->size(); ++i) {
    QXPDFObjectPtr e = context ? context->getArrayElement(a, i) : a->getAt(i);
    if (!e || !e->isNumber()) {
      warn(context, 1041);
      return false;
    }
    component.matte.push_back(e->getNumber());
  }
  return true;
}

// Keeps a copy of the list, so the caller's may go away afterwards. A null list clears the stored
// one.
void QXPDFOperatorXObjectImageImpl::setFilters(const std::vector<QXPDFName>* list) {
  filters.reset(list ? new std::vector<QXPDFName>(*list) : nullptr);
}

void QXPDFOperatorXObjectImageImpl::setDecodeParms(const std::vector<QXPDFObjectPtr>* list) {
  decodeParms.reset(list ? new std::vector<QXPDFObjectPtr>(*list) : nullptr);
}

// Decodes the stream for an image. The fax decoder already writes samples in the image's
// sense (/BlackIs1 applied), so nothing is turned round here.
static QXPDFBuffer* decodeForImage(QXPDFObjectStream* stream, QXPDFPageImpl* context, QXPDFImageComponent& c,
                                   int32_t& status, int64_t expectedBytes = 0) {
  QXPDFImageInfo info;
  info.width = c.width;
  info.height = c.height;
  info.expectedBytes = expectedBytes;
  status = 0;
  return stream->decode(context, &info, status);
}

// Builds a separate image object for a mask. Its own /Mask and /SMask are not read, so masks can't
// nest or recurse. The samples are decoded right away into decodedData; if that gives nothing,
// makeMaskPNG() refuses the mask later. The context is used without a null check and must be
// given.
std::shared_ptr<QXPDFOperatorXObjectImageImpl> QXPDFOperatorXObjectImageImpl::readMaskImage(QXPDFObjectStream* stream,
                                                                                           QXPDFPageImpl* c) {
  auto mask = std::make_shared<QXPDFOperatorXObjectImageImpl>();
  mask->sourcePosition = stream->getPosition();
  QXPtr<QXPDFObjectDictionary> d = stream->getDictionary();
  const auto value = [&](QXPDFNameEnum key) { return c->getDictionaryValue(d.get(), key); };
  mask->readWidth(value(QXPDFN_Width).get());
  mask->readHeight(value(QXPDFN_Height).get());
  mask->readImageMask(value(QXPDFN_ImageMask).get());
  mask->readBitsPerComponent(value(QXPDFN_BitsPerComponent).get(), c, QXPDFName(QXPDFN_BitsPerComponent));
  mask->readInterpolate(value(QXPDFN_Interpolate).get());
  mask->readColorSpace(value(QXPDFN_ColorSpace), c);
  mask->setFilters(&stream->getFilters());
  mask->readDecode(value(QXPDFN_Decode).get(), c, QXPDFName(QXPDFN_Decode));
  mask->readMatte(value(QXPDFN_Matte).get(), c);
  int32_t status = 0;
  mask->decodedData = decodeForImage(stream, c, mask->component, status);
  return mask;
}

bool QXPDFOperatorXObjectImageImpl::readImageXObject(QXPDFObjectStream* stream, QXPDFPageImpl* c) {
  readImageDictionary(stream, c);
  return decodeData(stream, c);
}

// Reads the dictionary now, including any masks, and leaves the image's own samples for settle().
// The context is used again at that point, so it must still be valid then.
void QXPDFOperatorXObjectImageImpl::readImageXObjectDeferred(QXPDFObjectStream* stream, QXPDFPageImpl* c) {
  readImageDictionary(stream, c);
  pendingStream_ = stream;
  pendingContext_ = c;
}

// Does the postponed decoding once. Later calls, and calls on an image with nothing pending, just
// tell whether there is a result.
bool QXPDFOperatorXObjectImageImpl::settle() {
  if (!pendingStream_) return resultStream && resultStream->size() > 0;
  // The local pointer keeps the stream alive while the member is cleared. Clearing before decoding
  // means that a failed attempt is not repeated on the next call.
  QXPtr<QXPDFObjectStream> stream = pendingStream_;
  pendingStream_ = nullptr;
  return decodeData(stream.get(), pendingContext_);
}

// The order matters for /ImageMask and /BitsPerComponent: the second relies on the flag set by the
// first. Failed reads are not fatal here; makeResultStream() decides whether what was gathered can
// be drawn.
void QXPDFOperatorXObjectImageImpl::readImageDictionary(QXPDFObjectStream* stream, QXPDFPageImpl* c) {
  QXPtr<QXPDFObjectDictionary> d = stream->getDictionary();
  sourcePosition = stream->getPosition();
  objectNumber = stream->getObjectId().getObjectNum();
  generation = stream->getObjectId().getGenerationNum();
  const auto value = [&](QXPDFNameEnum key) { return c->getDictionaryValue(d.get(), key); };
  readWidth(value(QXPDFN_Width).get());
  readHeight(value(QXPDFN_Height).get());
  readImageMask(value(QXPDFN_ImageMask).get());
  readBitsPerComponent(value(QXPDFN_BitsPerComponent).get(), c, QXPDFName(QXPDFN_BitsPerComponent));
  readMask(value(QXPDFN_Mask), c);
  readSMask(value(QXPDFN_SMask), c);
  readAlternates(value(QXPDFN_Alternates).get());
  readInterpolate(value(QXPDFN_Interpolate).get());
  readIntent(value(QXPDFN_Intent).get());
  readColorSpace(value(QXPDFN_ColorSpace), c);
  readDecode(value(QXPDFN_Decode).get(), c, QXPDFName(QXPDFN_Decode));
}

bool QXPDFOperatorXObjectImageImpl::decodeData(QXPDFObjectStream* stream, QXPDFPageImpl* c) {
  QXPtr<QXPDFBuffer> raw = stream->getRawData();
  if (!raw || raw->size() <= 0) return false;
  setFilters(&stream->getFilters());
  // Tried first without samples. With none given, the one way to succeed is to keep JPEG data as
  // it is, which spares the decoding.
  if (makeResultStream(raw.get(), stream->getPosition(), nullptr, filters.get(), c)) return true;
  // Filtered samples past what the stream filters decode at once are refused before any is
  // decoded: the filters would give up on them after decoding that much.
  const int64_t needed = neededBytes(component, componentsOf(colorSpace));
  if (filters && !filters->empty() && needed > static_cast<int64_t>(QXPDFStreamFilters::getMaxDecodedBytes())) {
    if (QXPDFReporter* r = c ? c->getReporter() : nullptr)
      r->reportError(1151, static_cast<int32_t>(stream->getPosition()), int64_t(raw->size()), needed);
    return false;
  }
  int32_t status = 0;
  QXPDFBuffer* decoded = decodeForImage(stream, c, component, status, needed);
  // Other statuses go on with whatever was decoded: makeResultStream() refuses an empty result and
  // may pad a short one.
  if (status == 1096) return false;
  return makeResultStream(raw.get(), stream->getPosition(), decoded, filters.get(), c);
}

bool QXPDFOperatorXObjectImageImpl::useJpegAsResult(const QXPDFBuffer* raw) {
  if (!raw || raw->size() < 1) return false;
  resultStream = new QXPDFBuffer();
  resultStream->copyBuffer(raw->getBuffer(), raw->size());
  return true;
}

// Turns samples into the final stream. Suitable JPEG data is stored untouched. Otherwise the
// /Decode ranges are adapted to the filter, the data length is reconciled with the declared
// layout, and the samples are described in a request, converted to RGB where no small colour table
// will do. An image with masks is then tried as PNG, and BMP is used for the rest. The changes are
// made on the copies work and space; the colorSpace member follows when the length shows another
// component count.
bool QXPDFOperatorXObjectImageImpl::makeResultStream(const QXPDFBuffer* raw, uint32_t position,
                                                     const QXPDFBuffer* decoded,
                                                     const std::vector<QXPDFName>* filterList, QXPDFPageImpl* c) {
  if (position) sourcePosition = position;
  QXPDFReporter* r = c ? c->getReporter() : nullptr;
  const int32_t pos = static_cast<int32_t>(sourcePosition);
  QXPDFName single;
  // Set for exactly one filter. With a chain such as ASCII85Decode followed by DCTDecode the raw
  // bytes are still text, not a JPEG file, so they can't be stored as one.
  if (filterList && filterList->size() == 1) single = (*filterList)[0];
  if (single == QXPDFN_DCTDecode && raw) {
    jpegStream = new QXPDFBuffer();
    jpegStream->copyBuffer(raw->getBuffer(), raw->size());
  }
  bool hasMasks = imageMask || explicitMask || !colorKey.empty() || softMask;
  QXPDFImageComponent work = component;
  work.setTransferFunctions(transfer_);
  QXPDFColorSpace space = colorSpace;
  const int32_t family = space.family;
  // Stored JPEG data carry no mask, /Decode or transfer function of the PDF, so any of these
  // forces the way through decoded samples. So does a colour space other than none, grey or RGB.
  if (single == QXPDFN_DCTDecode && !hasMasks && component.identityDecode && work.noTransfer &&
      (family == 0 || family == QXPDFN_DeviceGray || family == QXPDFN_DeviceRGB)) {
    if (useJpegAsResult(raw)) {
      resultStreamType = RESULT_JPEG;
      return true;
    }
  }
  if (!decoded || decoded->size() <= 0) return false;
  if (!readableLayout(work, componentsOf(space))) {
    if (r) r->reportError(1151, pos, int64_t(decoded->size()), neededBytes(work, componentsOf(space)));
    return false;
  }
  // Samples of a space no one knows have no colours: the image is left out (the space's
  // reading warned), not drawn in grey.
  if (unknownColorSpace && !imageMask) return false;
  const auto* alternate = space.getAlternateColorSpace();
  if (filterList && imageHasFilter(filterList, QXPDFN_DCTDecode) &&
      (family == QXPDFN_DeviceCMYK || (family == QXPDFN_ICCBased && alternate && alternate->family == QXPDFN_DeviceCMYK))) {
    // For CMYK JPEG data each range is turned round: a pair (0, 1) becomes (1, 0), and without
    // pairs four ranges (1, 0) are used. The list is a member because work keeps a pointer to it.
    workDecode_.clear();
    if (component.hasDecodePairs()) {
      for (const auto& p : *component.decode) workDecode_.emplace_back(p.second, p.first);
    } else {
      workDecode_.assign(4, {1.0f, 0.0f});
    }
    work.setDecodeRanges(&workDecode_);
  }
  if (single == QXPDFN_JBIG2Decode && work.bitsPerComponent == 1) {
    workDecode_.clear();
    // Swaps what the two sample values mean. Without a special /Decode the range becomes (1, 0); a
    // range that was (1, 0) becomes (0, 1), since sample 1 decoded to 0 and sample 0 to 1.
    if (work.identityDecode) workDecode_.emplace_back(1.0f, 0.0f);
    else workDecode_.emplace_back(work.getDecodedValue(1, 0), work.getDecodedValue(0, 0));
    work.setDecodeRanges(&workDecode_);
  }
  const int64_t pixels = static_cast<int64_t>(work.width) * work.height;
  // The decoder may have delivered colours where the dictionary promises palette indexes, which
  // the size gives away. For 10 by 10 pixels, 100 bytes are indexes and left alone, 300 bytes are
  // taken as RGB and 400 as CMYK.
  if (single == QXPDFN_JPXDecode && work.bitsPerComponent == 8 && family == QXPDFN_Indexed &&
      decoded->size() >= pixels * 3) {
    const QXPDFNameEnum now = decoded->size() < pixels * 4 ? QXPDFN_DeviceRGB : QXPDFN_DeviceCMYK;
    space.setDeviceColorSpace(QXPDFName(now));
    if (r) r->reportError(2176, pos, int64_t(0), QXPDFName(QXPDFN_Indexed), QXPDFName(now));
    // Key ranges written for palette indexes can't be compared with colour samples, so keying is
    // given up and the image goes on without transparency.
    if (hasMasks && !colorKey.empty()) {
      if (r) r->reportError(2178, pos);
      hasMasks = false;
    }
    // An emptied list keeps a /Decode meant for indexes from being applied to the colours.
    workDecode_.clear();
    work.setDecodeRanges(&workDecode_);
  }
  int n = space.family == 0 ? 1 : space.getColorComponentCount();
  // Must precede the length checks, which divide by n.
  if (n < 1 || n > kMaxComponents) {
    if (r) r->reportError(1151, pos, int64_t(decoded->size()), int64_t(0));
    return false;
  }
  int64_t rowBytes = (static_cast<int64_t>(work.width) * work.bitsPerComponent * n + 7) / 8;
  const int64_t length = decoded->size();
  // Data too short for the image are reported and padded with 0xFF bytes: the rows that are
  // there are drawn, as viewers draw them, rather than the whole image lost. Only the row the
  // data end in is padded here; the rows after it (from dataRows on) stay implicit, so that
  // what is kept follows the data, and the encoders write them from one fill row. Samples
  // that no stream may decode to are not made up either.
  QXPtr<QXPDFBuffer> padded;
  int64_t dataRows = work.height;
  // A stencil's padding paints nothing, whichever way its /Decode turns the samples.
  const unsigned char fill = imageMask && !work.identityDecode ? 0x00 : 0xFF;
  // Reports the short data, then completes the last row begun. With rows of 300 bytes, a height of
  // 50 and 1000 bytes of data, need is 15000, dataRows becomes 4 and kept 1200, so 200 bytes are
  // filled and 46 rows stay implicit. It returns false when the full image would be too large. The
  // buffer is held outside the lambda because decoded points into it afterwards.
  auto pad = [&] {
    if (r) r->reportError(1151, pos, length, rowBytes * work.height);
    const int64_t need = rowBytes * work.height;
    if (need <= length || need > INT32_MAX || rowBytes <= 0 ||
        static_cast<uint64_t>(need) > QXPDFStreamFilters::getMaxDecodedBytes())
      return false;
    dataRows = std::max<int64_t>(1, (length + rowBytes - 1) / rowBytes);
    const int64_t kept = dataRows * rowBytes;
    padded = new QXPDFBuffer();
    unsigned char* bytes = padded->setBuffer(static_cast<int>(kept));
    std::memcpy(bytes, decoded->getBuffer(), static_cast<size_t>(length));
    std::memset(bytes + length, fill, static_cast<size_t>(kept - length));
    decoded = padded.get();
    return true;
  };
  // The data length is checked at every depth; other depths may be reconciled. One-bit
  // samples (a stencil's among them) have no other depth: short, they are padded.
  if (work.bitsPerComponent == 1) {
    // A one-bit image with neither a colour space nor the mask flag is not padded; if short, it is
    // refused by the size check after this block.
    if (length < rowBytes * work.height && (space.family != 0 || imageMask) && !pad()) return false;
  } else if (length < rowBytes * work.height || space.family == 0) {
    // What no reconciliation explains: padded, or refused for an image without a colour space.
    auto unexplained = [&] {
      if (space.family != 0) return pad();
      if (r) r->reportError(1151, pos, length, rowBytes * work.height);
      return false;
    };
    // A length that does not divide into equal rows can't be explained by another depth or
    // component count.
    if (length % work.height) {
      if (!unexplained()) return false;
    } else {
      const int64_t M = length / work.height;
      const int64_t f = static_cast<int64_t>(work.width) * n;
      bool done = false;
      // First guess: the components are right and the depth is wrong. An RGB image of 100 by 50
      // declared with 16 bits needs 30000 bytes. Given 15000, M is 300 and f is 300, which fits k
      // = 8, so e = 300 * 8 / 100 / 3 = 8 replaces the 16.
      for (int k : {1, 2, 4, 8}) {
        if (M == (f * k + 7) / 8) {
          const int e = static_cast<int>(M * 8 / work.width / n);
          if (e != work.bitsPerComponent) {
            if (r) r->reportError(2177, pos, int64_t(work.bitsPerComponent), int64_t(e));
            work.setBits(e);
            rowBytes = (static_cast<int64_t>(work.width) * e * n + 7) / 8;
          }
          done = true;
          break;
        }
      }
      // Second guess: the depth is right and the component count is wrong. For width 100 at 8
      // bits, M = 100 under DeviceRGB gives cc = 1 and the space becomes DeviceGray; M = 300
      // without a colour space gives cc = 3 and DeviceRGB. A guess equal to the present family
      // explains nothing and counts as failed.
      if (!done) {
        const int64_t K = static_cast<int64_t>(work.width) * work.bitsPerComponent;
        const int64_t cc = M * 8 / work.width / work.bitsPerComponent;
        const int32_t now = cc == 1 ? QXPDFN_DeviceGray : cc == 3 ? QXPDFN_DeviceRGB : cc == 4 ? QXPDFN_DeviceCMYK : 0;
        if ((M != (K + 7) / 8 && M != (3 * K + 7) / 8 && M != (4 * K + 7) / 8) || now == space.family) {
          if (!unexplained()) return false;
        } else {
          if (r) r->reportError(2176, pos, int64_t(0), space.getFamily(), QXPDFName(static_cast<QXPDFNameEnum>(now)));
          space.setDeviceColorSpace(QXPDFName(static_cast<QXPDFNameEnum>(now)));
          // The member has to follow, since makeColorKeyPNG() takes the number of key samples in a
          // pixel from it.
          colorSpace = space;
          n = now == 0 ? 1 : space.getColorComponentCount();
          rowBytes = (static_cast<int64_t>(work.width) * work.bitsPerComponent * n + 7) / 8;
        }
      }
    }
  }
  // From here on, dataRows full rows are known to be in the buffer, which the row copying and the
  // converters depend on.
  if (decoded->size() < rowBytes * dataRows) {
    if (r) r->reportError(1151, pos, length, rowBytes * work.height);
    return false;
  }
  const bool implicitRows = dataRows < work.height;

  ImageOutputRequest q;
  q.source = decoded;
  q.decoded = decoded;
  // The encoders read a sourceRows of zero or more as the sign that rows from that number on come
  // from fillRow. It is set just for padded images.
  if (implicitRows) {
    q.sourceRows = dataRows;
    q.fillRow.assign(static_cast<size_t>(rowBytes), fill);
  }
  // Declared at this level to live until the encoders are done, as the request is handed their raw
  // pointers.
  QXPtr<QXPDFBuffer> converted, palette;
  int64_t paletteBytes = 0;
  const int32_t f2 = space.family;
  if (f2 == 0 || (f2 == QXPDFN_DeviceGray && work.noTransfer && work.bitsPerComponent <= 8)) {
    // Four bytes for each table entry: 8 for 1-bit samples, 64 for 4-bit and 1024 for 8-bit. A
    // paletteBytes other than 0 also tells ColourReader that a pixel is one sample, not three.
    paletteBytes = work.bitsPerComponent <= 8 ? 4LL << work.bitsPerComponent : 1024;
    if (work.bitsPerComponent > 8) {
      // Wider samples are widened to bytes: the table stays within 256 entries.
      paletteBytes = 1024;
    }
  } else if (f2 == QXPDFN_Indexed) {
    auto* p = space.getParamAs<QXPDFColorSpaceParamIndex>();
    if (p) palette = p->getRGBLookup(c, work.transfer);
    if (!palette || palette->size() <= 0) {
      // Nothing to convert by: refused as a broken image.
      if (r) r->reportError(1151, pos, length, int64_t(0));
      return false;
    }
    // The lookup holds three bytes a colour. With 30 bytes and a maxValue of 15, min(10, 16) gives
    // 10 entries, so 40 bytes.
    paletteBytes = 4 * std::min<int64_t>(palette->size() / 3, std::min<int64_t>(work.maxValue, 255) + 1);
  } else {
    // The direct conversion has no place for alpha or for a fill row, so both cases take the RGB
    // route below. That route also serves when convertBMP() gives nothing.
    if (!hasMasks && !implicitRows) {
      QXPtr<QXPDFBuffer> bmp = space.convertBMP(decoded, work, c);
      if (bmp) {
        resultStream = bmp;
        resultStreamType = RESULT_BMP;
        return true;
      }
    }
    // The rows of data are converted; the padding's colour once, from one pixel of 0xFF bytes.
    QXPDFImageComponent part = work;
    // The height is cut to the rows that exist in the buffer; with the full height the conversion
    // would expect samples past its end.
    part.height = static_cast<int32_t>(dataRows);
    converted = space.convertRGB(decoded, part, c);
    if (!converted || converted->size() < dataRows * work.width * 3) {
      if (r) r->reportError(1151, pos, length, int64_t(0));
      return false;
    }
    if (implicitRows) {
      QXPDFImageComponent one = work;
      one.width = one.height = 1;
      const size_t pixelBytes = static_cast<size_t>((work.bitsPerComponent * n + 7) / 8);
      QXPtr<QXPDFBuffer> ones(new QXPDFBuffer(std::string(pixelBytes, '\xFF')));
      QXPtr<QXPDFBuffer> colour = space.convertRGB(ones.get(), one, c);
      if (!colour || colour->size() < 3) {
        if (r) r->reportError(1151, pos, length, int64_t(0));
        return false;
      }
      // Replaces the fill row set above, which had the layout of the original samples. The source
      // rows are now RGB, so the one converted colour is repeated across the width.
      q.fillRow.resize(static_cast<size_t>(work.width) * 3);
      for (size_t x = 0; x < q.fillRow.size(); ++x) q.fillRow[x] = colour->getBuffer()[x % 3];
    }
    q.source = converted.get();
    // The conversion has used up the depth, the /Decode ranges and the inversion. Left in place,
    // they would be applied to the RGB bytes a second time. q.decoded still refers to the
    // unconverted samples, which the colour key needs.
    work.setBits(8);
    work.setDecodeRanges(nullptr);
    work.invert = false;
    rowBytes = static_cast<int64_t>(work.width) * 3;
    q.converted = true;
  }
  q.component = work;
  q.rowBytes = static_cast<int32_t>(rowBytes);
  q.paletteBytes = static_cast<int32_t>(paletteBytes);
  q.palette = palette.get();
  if (hasMasks && makePNG(q)) {
    resultStreamType = RESULT_PNG;
    return true;
  }
  // Reached without masks, and also when makePNG() returned false: the image is then drawn without
  // its transparency.
  QXPtr<QXPDFBuffer> bmp = makeBMP(q);
  if (bmp) {
    resultStream = bmp;
    resultStreamType = RESULT_BMP;
  }
  return true;
}

// Finishes postponed decoding first. An object that has just decodedData, such as one from
// readMaskImage(), gets a BMP made straight from its samples. That is stored in resultStream, so
// the next call returns it without more work.
QXPDFBuffer* QXPDFOperatorXObjectImageImpl::getResultStream() {
  settle();
  if (resultStream && resultStream->size() > 0) return resultStream.get();
  const int n = componentsOf(colorSpace);
  if (!decodedData || n > kMaxComponents || !readableLayout(component, n)) return nullptr;
  ImageOutputRequest q;
  q.source = decodedData.get();
  q.decoded = decodedData.get();
  q.component = component;
  q.rowBytes = static_cast<int32_t>((static_cast<int64_t>(component.width) * component.bitsPerComponent * n + 7) / 8);
  q.paletteBytes = component.bitsPerComponent <= 8 ? 4 << component.bitsPerComponent : 1024;
  QXPtr<QXPDFBuffer> bmp = makeBMP(q);
  if (!bmp) return nullptr;
  resultStream = bmp;
  return resultStream.get();
}

// PNG encoders.

namespace {

// Wraps one PNG being written to memory. The order is start(), then a palette or compression
// settings if needed, then writeBegin(), the rows and finish().
struct PngOut {
  QXGraphicService_NS::GS_PNG png{true};
  QXCommonNS::QXMemStream stream{nullptr, 8192};
  bool start(int32_t width, int32_t height, int depth, int colorType) {
    png.init(&stream);
    if (!png.isSuccess()) return false;
    if (!png.setHeader(static_cast<uint32_t>(width), static_cast<uint32_t>(height), depth, colorType)) return false;
    return png.setPhys(pixelsPerMetre(width), pixelsPerMetre(height), 1);
  }
  bool finish(QXPtr<QXPDFBuffer>& out) {
    if (!png.writeEnd()) return false;
    std::string bytes;
    // Buffered bytes have to be flushed before they are collected, or the end of the file would be
    // missing.
    stream.rdbuf()->pubsync();
    static_cast<QXCommonNS::QXMemStreamBuf*>(stream.rdbuf())->appendToString(bytes);
    out = new QXPDFBuffer(bytes);
    return !bytes.empty();
  }
};

// Reads the colour of one pixel from the request's source.
struct ColourReader {
  // A reference, so the request must outlive the reader. The iterator also points into its fill
  // row.
  const ImageOutputRequest& q;
  std::unique_ptr<QXPDFImageIterator::ImageIterator0> it;
  QXPDFImageComponent comp;
  bool rgb;
  ColourReader(const ImageOutputRequest& request) : q(request) {
    comp = q.component;
    // Converted samples are plain RGB, so a fresh component with just the size is used, and
    // nothing of the image's own settings is applied again.
    if (q.converted) {
      comp = QXPDFImageComponent();
      comp.width = q.component.width;
      comp.height = q.component.height;
    }
    rgb = q.paletteBytes == 0;
    it.reset(makeImageIterator(q.source, comp, rgb ? 3 : 1));
    if (it && q.sourceRows >= 0) it->fill = &q.fillRow;
  }
  // The colour, and for a palette image the index.
  void read(unsigned char out[3], uint32_t* index = nullptr) {
    if (!it) {
      out[0] = out[1] = out[2] = 0;
      return;
    }
    if (q.palette) {
      // The mask is applied to the value read, which turns the sample round for inverted images.
      const uint32_t k = it->next() ^ it->xorMask;
      if (index) *index = k;
      // /Decode maps the sample to its index; colour keys compare the sample itself.
      int64_t entry = k;
      if (comp.hasDecodePairs())
        entry = std::clamp<int64_t>(std::lround(comp.getDecodedValue(k, 0)), 0, q.palette->size() / 3 - 1);
      // Without /Decode pairs the index is not clamped, so one past the end of the palette gives
      // black. For example, index 12 in a palette of 10 colours asks for byte 36 of 30.
      const int64_t at = entry * 3;
      for (int i = 0; i < 3; ++i)
        out[i] = at + 2 < q.palette->size() ? q.palette->getBuffer()[at + i] : 0;
    } else if (!rgb) {
      const uint32_t s = it->next() ^ it->xorMask;
      if (index) *index = s;
      float v = comp.getDecodedValue(s, 0);
      int g = static_cast<int>(v * 255.0f);
      out[0] = out[1] = out[2] = static_cast<unsigned char>(std::clamp(g, 0, 255));
    } else {
      for (int i = 0; i < 3; ++i) out[i] = static_cast<unsigned char>(it->next() ^ it->xorMask);
    }
  }
  int perPixel() const { return rgb ? 3 : 1; }
};

}  // namespace

// The order sets the precedence: a stencil, then a soft mask, an explicit mask and the colour key.
// A soft mask that is not DeviceGray, or an explicit one deeper than 1 bit, is passed over in
// favour of what follows. False sends the caller to BMP.
bool QXPDFOperatorXObjectImageImpl::makePNG(const ImageOutputRequest& q) {
  if (imageMask) return makeStencilPNG(q);
  if (softMask && softMask->colorSpace.family == QXPDFN_DeviceGray) return makeMaskPNG(q, true);
  if (explicitMask && explicitMask->component.bitsPerComponent == 1) return makeMaskPNG(q, false);
  if (!colorKey.empty()) return makeColorKeyPNG(q);
  return false;
}

// Writes the one-bit rows unchanged and lets a two-entry palette do the work. Here p is the sample
// value that paints and k the one that leaves the page clear. By default p is 0 and k is 1; a
// /Decode of [1 0] gives p = 1 and k = 0.
bool QXPDFOperatorXObjectImageImpl::makeStencilPNG(const ImageOutputRequest& q) {
  const QXPDFImageComponent& c = q.component;
  if (c.bitsPerComponent != 1) return false;
  int p = 0, k = 1;
  if (!c.identityDecode) {
    p = c.getDecodedValue(0, 0) >= 0.5f ? 1 : 0;
    k = c.getDecodedValue(1, 0) >= 0.5f ? 1 : 0;
  }
  if (c.invert) std::swap(p, k);
  uint32_t fill = fillColor_;
  // White, or a value with any of its top eight bits set, is replaced by black.
  if ((fill & 0xFF000000u) || fill == 0xFFFFFFu) fill = 0;
  PngOut out;
  if (!out.start(c.width, c.height, 1, PNG_COLOR_TYPE_PALETTE)) return false;
  png_color palette[2];
  png_byte alpha[2];
  palette[p] = {static_cast<png_byte>(fill >> 16), static_cast<png_byte>(fill >> 8), static_cast<png_byte>(fill)};
  palette[k] = {255, 255, 255};
  alpha[p] = 255;
  alpha[k] = 0;
  // Both samples decoded alike, as with [0 0], where p and k are 0. Entry 0 has already been made
  // clear by the lines above; entry 1 is set the same way, so nothing is painted and both entries
  // are defined.
  if (p == k) palette[1 - p] = {255, 255, 255}, alpha[1 - p] = 0;
  png_set_PLTE(out.png.getPng(), out.png.getInfo(), palette, 2);
  png_set_tRNS(out.png.getPng(), out.png.getInfo(), alpha, 2, nullptr);
  if (!out.png.writeBegin()) return false;
  const unsigned char* src = q.source->getBuffer();
  for (int32_t y = 0; y < c.height; ++y) {
    const bool fill = q.sourceRows >= 0 && y >= q.sourceRows;
    // The rows can be passed on directly because PDF and PNG both pack one-bit samples from the
    // high bit and start each row on a byte.
    if (!out.png.writeRow(fill ? q.fillRow.data() : src + static_cast<int64_t>(y) * q.rowBytes)) return false;
  }
  if (!out.finish(resultStream)) return false;
  stencil = true;
  return true;
}

// Runs two readers side by side: one gives the colour to show, the other the original samples to
// compare with the ranges, before any /Decode. A pixel is transparent when all its components are
// within range. With ranges of 250 to 255, the samples 255, 252, 251 give alpha 0 and 255, 252,
// 100 give 255.
bool QXPDFOperatorXObjectImageImpl::makeColorKeyPNG(const ImageOutputRequest& q) {
  const int32_t w = q.component.width, h = q.component.height;
  ColourReader colour(q);
  const int keys = colorSpace.family == 0 ? 1 : std::max(1, colorSpace.getColorComponentCount());
  std::unique_ptr<QXPDFImageIterator::ImageIterator0> keyIt(makeImageIterator(q.decoded, component, keys));
  if (!colour.it || !keyIt) return false;
  // Static, so that the pointer given to the iterator stays valid.
  static const std::vector<unsigned char> kPadding{0xFF};
  if (q.sourceRows >= 0) keyIt->fill = &kPadding;
  PngOut out;
  if (!out.start(w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA)) return false;
  if (!out.png.writeBegin()) return false;
  std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      unsigned char* px = &row[static_cast<size_t>(x) * 4];
      uint32_t index = 0;
      colour.read(px, q.palette ? &index : nullptr);
      int alpha = 0;
      for (int i = 0; i < keys; ++i) {
        // The next sample is taken even when alpha is already settled; stopping early would leave
        // the iterator in the middle of a pixel and shift all that follow. Palette images compare
        // the index that colour.read() returned.
        const uint32_t s = q.palette ? index : keyIt->next() ^ keyIt->xorMask;
        if (alpha == 0 && static_cast<size_t>(i) < colorKey.size()) {
          const float v = static_cast<float>(s);
          if (v < colorKey[static_cast<size_t>(i)].first || v > colorKey[static_cast<size_t>(i)].second) alpha = 255;
        } else if (alpha == 0 && static_cast<size_t>(i) >= colorKey.size()) {
          alpha = 255;
        }
      }
      px[3] = static_cast<unsigned char>(alpha);
    }
    if (!out.png.writeRow(row.data())) return false;
  }
  return out.finish(resultStream);
}

// Combines the image with its mask at the larger of the two widths and heights, repeating pixels
// of the smaller one. With an image 2 wide and a mask 4 wide, W is 4 and sx is 2: colours are read
// at x = 0 and 2 and carried to 1 and 3, while the mask is read at every x.
bool QXPDFOperatorXObjectImageImpl::makeMaskPNG(const ImageOutputRequest& q, bool soft) {
  const QXPDFOperatorXObjectImageImpl& mask = soft ? *softMask : *explicitMask;
  const QXPDFImageComponent& mc = mask.component;
  if (!mask.decodedData || !readableLayout(mc, 1)) return false;
  const int64_t need = (static_cast<int64_t>(mc.width) * mc.bitsPerComponent + 7) / 8 * mc.height;
  // Short mask data are not padded as the image's are: the mask is refused and the caller falls
  // back to BMP.
  if (mask.decodedData->size() < need) return false;
  ColourReader colour(q);
  // Changes go to a copy, so the mask object keeps its own ranges. The list jbig must outlive the
  // iterator made from this copy.
  QXPDFImageComponent maskComp = mc;
  QXPDFDecodeList jbig;
  if (mask.filters && !mask.filters->empty() && (*mask.filters)[0] == QXPDFN_JBIG2Decode) {
    if (mc.hasDecodePairs()) jbig.emplace_back(mc.getDecodedValue(1, 0), mc.getDecodedValue(0, 0));
    else jbig.emplace_back(1.0f, 0.0f);
    maskComp.setDecodeRanges(&jbig);
  }
  std::unique_ptr<QXPDFImageIterator::ImageIterator0> maskIt(makeImageIterator(mask.decodedData.get(), maskComp, 1));
  if (!colour.it || !maskIt) return false;
  const int32_t iw = q.component.width, ih = q.component.height;
  const int32_t W = std::max(iw, mc.width), H = std::max(ih, mc.height);
  // Held to the limit as the image's colour alone, at 8 bits a component.
  if (sampleBytes(W, H, 8, 3) > kMaxImageBytes) return false;
  const float sx = static_cast<float>(W) / iw, sy = static_cast<float>(H) / ih;
  const float mx = static_cast<float>(W) / mc.width, my = static_cast<float>(H) / mc.height;
  PngOut out;
  if (!out.start(W, H, 8, PNG_COLOR_TYPE_RGB_ALPHA)) return false;
  out.png.setFilter(0, 0);
  // Level 1 is zlib's fastest. These settings affect the file's size and the time taken, not the
  // pixels.
  out.png.setCompressionLevel(1);
  out.png.setCompressionMemLevel(9);
  out.png.setCompressionStrategy(4);
  if (!out.png.writeBegin()) return false;
  // Three zeros mean that the colours were blended with black beforehand, so they have to be
  // divided by alpha again to get the real ones.
  const bool unpremultiply = mask.component.matte.size() == 3 && mask.component.matte[0] == 0 &&
                             mask.component.matte[1] == 0 && mask.component.matte[2] == 0;
  // Kept from one output row to the next: when a row takes no new colour or alpha, the bytes of
  // the row before remain and are written again.
  std::vector<unsigned char> row(static_cast<size_t>(W) * 4, 0);
  int a = 0;
  int32_t imageRows = 0, maskRows = 0;
  for (int32_t y = 0; y < H; ++y) {
    // True when the output row has reached the next unread image row. With ih = 2 and H = 4, sy is
    // 2, so rows 0 and 2 read and rows 1 and 3 repeat.
    const bool colourRow = static_cast<int32_t>(y / sy) >= imageRows && imageRows < ih;
    const bool maskRow = static_cast<int32_t>(y / my) >= maskRows && maskRows < mc.height;
    unsigned char carried[3] = {0, 0, 0};
    int32_t ic = 0, mcount = 0;
    for (int32_t x = 0; x < W; ++x) {
      if (maskRow && mcount < mc.width && static_cast<int32_t>(x / mx) >= mcount) {
        const float d = maskComp.getDecodedValue(maskIt->next() ^ maskIt->xorMask, 0);
        // A soft mask's value scales to the alpha, so 0.5 gives 127. An explicit mask works the
        // other way round: a decoded 0 is opaque and a 1 is transparent.
        a = soft ? static_cast<int>(d * 255.0f) : (d < 0.5f ? 255 : 0);
        a = std::clamp(a, 0, 255);
        ++mcount;
      }
      if (colourRow && ic < iw && static_cast<int32_t>(x / sx) >= ic) {
        colour.read(carried);
        // A colour byte of 64 under alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0 is left out to
        // avoid dividing by zero, and min() catches colours brighter than their alpha allows. The
        // mask is read first in this loop so that a fits the pixel.
        if (unpremultiply && colour.rgb && a != 0)
          for (unsigned char& ch : carried) ch = static_cast<unsigned char>(std::min(255, ch * 255 / a));
        ++ic;
      }
      unsigned char* px = &row[static_cast<size_t>(x) * 4];
      if (colourRow) std::memcpy(px, carried, 3);
      if (maskRow) px[3] = static_cast<unsigned char>(a);
    }
    if (!out.png.writeRow(row.data())) return false;
    if (colourRow) {
      ++imageRows;
      // Rounding in x / sx may leave samples of this row unread. They are skipped here so that the
      // next row starts at its own first pixel; the mask is treated the same way below.
      for (int32_t k = ic; k < iw; ++k) {
        for (int i = 0; i < colour.perPixel(); ++i) colour.it->next();
      }
    }
    if (maskRow) {
      ++maskRows;
      for (int32_t k = mcount; k < mc.width; ++k) maskIt->next();
    }
  }
  return out.finish(resultStream);
}

}  // namespace QXPDFNS
