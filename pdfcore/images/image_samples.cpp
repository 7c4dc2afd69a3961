// Image components, sample iterators and unit caches.
#include "pdfcore/qxpdffunction.h"
#include "pdfcore/qxpdfimagesamples.h"
#include "pdfcore/qxpdfparser.h"

namespace QXPDFNS {

// Turns packed image data into sample numbers and gives those numbers a meaning. A component holds
// the bit depth, decode ranges and transfer functions, and keeps flags that let converters skip
// identity steps. makeImageIterator picks a reader for the bit depth, and each next() call returns
// one raw sample and raises count, which callers compare with total. Callers then invert, decode
// or scale the sample through the component. The unit caches map a tuple of samples to a finished
// colour, so repeated tuples need not be converted again.
void QXPDFImageComponent::setBits(int32_t bits) {
  bitsPerComponent = bits;
  // Depths of 32 and more are handled apart because shifting a 32-bit value by 32 is undefined. 4
  // bits give 15, and zero or negative depths give 0.
  maxValue = bits >= 32 ? 0xFFFFFFFFu : bits <= 0 ? 0u : ((uint32_t(1) << bits) - 1);
  maxValueF = static_cast<float>(maxValue);
}

void QXPDFImageComponent::setDecodeRanges(QXPDFDecodeList* list) {
  // The list is kept by pointer, so it must outlive its use here, and appendDecodeRange later
  // writes into it.
  decode = list;
  identityDecode = true;
  if (list)
    for (const auto& p : *list)
      if (p.first != 0.0f || p.second != 1.0f) identityDecode = false;
}

void QXPDFImageComponent::setTransferFunctions(const QXPDFTransferList* list) {
  transfer = list;
  // A list made up of null entries counts as no transfer at all.
  noTransfer = true;
  if (list)
    for (const auto& f : *list)
      if (f) noTransfer = false;
}

float QXPDFImageComponent::getDecodedValue(uint32_t s, int index) const {
  if (decode && index >= 0 && static_cast<size_t>(index) < decode->size()) {
    const auto& p = (*decode)[static_cast<size_t>(index)];
    // Both end samples return their bounds exactly, without rounding error. This also keeps a
    // maxValue of 0 from reaching the division. With 8 bits and the range 0 to 100, sample 51
    // gives 51 * 100 / 255 = 20.
    if (s == 0) return p.first;
    if (s >= maxValue) return p.second;
    return p.first + static_cast<float>(s) * (p.second - p.first) / maxValueF;
  }
  if (s == 0) return 0.0f;
  if (s >= maxValue) return 1.0f;
  return static_cast<float>(s) / maxValueF;
}

uint32_t QXPDFImageComponent::scaleTo8Bits(uint32_t s) const {
  switch (bitsPerComponent) {
    case 1: return s ? 255 : 0;
    // The factors spread the range evenly up to 255: 3 * 85 for two bits and 15 * 17 for four.
    case 2: return s * 85;
    case 4: return s * 17;
    case 8: return s;
    case 16: return s >> 8;
    // Other depths above 8 keep their top eight bits, so a 24-bit sample is shifted right by 16.
    default: return bitsPerComponent > 8 ? (s >> (bitsPerComponent - 8)) & 0xFF : s & 0xFF;
  }
}

float QXPDFImageComponent::applyTransferFunction(QXPDFParser& parser, float v, int index) const {
  if (!transfer || transfer->empty()) return v;
  // The index is clamped to the list, so a single function serves all channels.
  const size_t i = std::min(static_cast<size_t>(index < 0 ? 0 : index), transfer->size() - 1);
  auto* f = QXPtr<QXPDFFunctionImpl>((*transfer)[i].get()).get();
  if (!f) return v;
  // The stack height is noted so that both exits can drop whatever the function left behind. A
  // failed evaluation or an empty result hands back the input value.
  const int32_t mark = parser.getObjectCount();
  QXPtr<QXPDFObjectReal> slot = parser.getSlotCount() > 0 ? parser.getInputSlot(0) : QXPtr<QXPDFObjectReal>(new QXPDFObjectReal());
  slot->value = v;
  parser.pushObject(QXPDFObjectPtr(slot.get()));
  if (!f->evaluate(parser, true)) {
    parser.truncateObjects(mark);
    return v;
  }
  QXPDFObjectPtr top = parser.popObject();
  parser.truncateObjects(mark);
  return top ? top->getNumber() : v;
}

void QXPDFImageComponent::appendDecodeRange(float min, float max) {
  if (!decode) return;
  decode->emplace_back(min, max);
  if (min != 0.0f || max != 1.0f) identityDecode = false;
}

// Iterators.

void QXPDFImageIterator::ImageIterator0::align() {
  if (!alignRows) return;
  // Runs before each packed sample is read. When the previous row is used up, the coming sample is
  // already the first of the next row, hence 1 and not 0. A row of ten 1-bit samples stops inside
  // its second byte, and the rest of that byte is skipped.
  const int64_t old = posInRow++;
  if (old >= samplesPerRow) {
    posInRow = 1;
    if (bitIndex != 0) {
      ++bytePos;
      bitIndex = 0;
    }
  }
}

template <int Bits>
static uint32_t nextPacked(QXPDFImageIterator::ImageIterator0& it, int64_t& bytePos, int32_t& bitIndex) {
  constexpr int perByte = 8 / Bits;
  constexpr uint32_t mask = (1u << Bits) - 1;
  const uint32_t b = it.byteAt(bytePos);
  // Samples are taken from the high bits down, and bitIndex counts samples, not bits. For two
  // bits, byte 0xB4 yields 2, 3, 1, 0; the second is (0xB4 >> 4) & 3 = 3.
  const uint32_t s = (b >> (8 - Bits * (bitIndex + 1))) & mask;
  if (++bitIndex == perByte) {
    bitIndex = 0;
    ++bytePos;
  }
  return s;
}

uint32_t QXPDFImageIterator::ImageIterator1::next() {
  align();
  ++count;
  return nextPacked<1>(*this, bytePos, bitIndex);
}
uint32_t QXPDFImageIterator::ImageIterator2::next() {
  align();
  ++count;
  return nextPacked<2>(*this, bytePos, bitIndex);
}
uint32_t QXPDFImageIterator::ImageIterator4::next() {
  align();
  ++count;
  return nextPacked<4>(*this, bytePos, bitIndex);
}
uint32_t QXPDFImageIterator::ImageIterator8::next() {
  // Samples of whole bytes cannot end a row inside a byte, so this and the wider readers need no
  // align().
  ++count;
  return byteAt(bytePos++);
}
uint32_t QXPDFImageIterator::ImageIterator16::next() {
  ++count;
  // Multi-byte samples are stored with the high byte first.
  const uint32_t v = (byteAt(bytePos) << 8) | byteAt(bytePos + 1);
  bytePos += 2;
  return v;
}
uint32_t QXPDFImageIterator::ImageIterator24::next() {
  ++count;
  const uint32_t v = (byteAt(bytePos) << 16) | (byteAt(bytePos + 1) << 8) | byteAt(bytePos + 2);
  bytePos += 3;
  return v;
}
uint32_t QXPDFImageIterator::ImageIterator32::next() {
  ++count;
  const uint32_t v = (byteAt(bytePos) << 24) | (byteAt(bytePos + 1) << 16) | (byteAt(bytePos + 2) << 8) |
                     byteAt(bytePos + 3);
  bytePos += 4;
  return v;
}

QXPDFImageIterator::ImageIterator0* makeImageIterator(const QXPDFBuffer* buffer, const QXPDFImageComponent& c,
                                                      int componentCount) {
  QXPDFImageIterator::ImageIterator0* it;
  switch (c.bitsPerComponent) {
    case 1: it = new QXPDFImageIterator::ImageIterator1(); break;
    case 2: it = new QXPDFImageIterator::ImageIterator2(); break;
    case 4: it = new QXPDFImageIterator::ImageIterator4(); break;
    case 8: it = new QXPDFImageIterator::ImageIterator8(); break;
    case 16: it = new QXPDFImageIterator::ImageIterator16(); break;
    case 24: it = new QXPDFImageIterator::ImageIterator24(); break;
    case 32: it = new QXPDFImageIterator::ImageIterator32(); break;
    // Any other depth has no reader; callers must check for null. Otherwise the caller owns the
    // returned iterator.
    default: return nullptr;
  }
  it->buffer = buffer;
  const int n = componentCount > 0 ? componentCount : 1;
  if (c.width > 0) {
    it->samplesPerRow = static_cast<int64_t>(c.width) * n;
    it->total = it->samplesPerRow * (c.height > 0 ? c.height : 0);
    it->alignRows = c.bitsPerComponent < 8;
    // The iterator only stores the mask, and callers apply it. XOR with the maximum mirrors a
    // sample: at 8 bits, 10 becomes 245.
    it->xorMask = c.invert ? c.maxValue : 0;
  } else {
    const int64_t length = buffer ? buffer->size() : 0;
    // Without a width, the buffer length sets the total, rounded down to whole tuples: 256 bytes
    // with three components give 255.
    it->total = static_cast<int64_t>(n) * (length / n);
  }
  return it;
}

uint32_t QXPDFImageUnitCacheSmall::lookup() const {
  auto it = map_.find(key_);
  // 0xFF000000 marks a miss. Callers set all components first and compare the result with this
  // value before they convert.
  return it == map_.end() ? 0xFF000000u : it->second;
}

uint32_t QXPDFImageUnitCacheLarge::lookup() const {
  auto it = map_.find(key_);
  return it == map_.end() ? 0xFF000000u : it->second;
}

QXPDFImageUnitCacheBase* makeImageUnitCache(int bitsPerComponent, int componentCount) {
  // Four components of 8 bits make at most 32 bits per unit; anything larger goes to the large
  // cache. The caller owns the result.
  if (bitsPerComponent > 8 || componentCount > 4) return new QXPDFImageUnitCacheLarge(componentCount);
  return new QXPDFImageUnitCacheSmall();
}

}  // namespace QXPDFNS
