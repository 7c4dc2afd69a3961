/*
 * Owns one malloc'd byte block together with a used size and a capacity. Every route that replaces
 * the block frees the old one first, so data_ has to be null or a malloc pointer whenever
 * setBuffer runs, the constructors included. Size never exceeds capacity, and an emptied buffer
 * has a null pointer with both counts at 0.
 */
#include "pdfcore/qxpdfbuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace QXPDFNS {

QXPDFBuffer::QXPDFBuffer(int length) { setBuffer(length); }

QXPDFBuffer::QXPDFBuffer(const std::string& bytes) {
  copyBuffer(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

QXPDFBuffer::~QXPDFBuffer() { std::free(data_); }

// Takes ownership of bytes, which must come from malloc and must not be the block already held, as
// that one is freed first.
unsigned char* QXPDFBuffer::setBuffer(unsigned char* bytes, int length) {
  std::free(data_);
  data_ = bytes;
  size_ = bytes && length > 0 ? length : 0;
  capacity_ = size_;
  return bytes;
}

unsigned char* QXPDFBuffer::setBuffer(int length) {
  std::free(data_);
  // Cleared before malloc so that a throw leaves an empty buffer and the destructor has nothing
  // stale to free.
  data_ = nullptr;
  size_ = capacity_ = 0;
  if (length <= 0) return nullptr;
  data_ = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length)));
  if (!data_) throw std::bad_alloc();
  size_ = capacity_ = length;
  return data_;
}

unsigned char* QXPDFBuffer::copyBuffer(const unsigned char* bytes, int length) {
  unsigned char* storage = setBuffer(bytes ? length : 0);
  if (storage) std::memcpy(storage, bytes, static_cast<size_t>(length));
  return storage;
}

void QXPDFBuffer::clrBuffer() { setBuffer(0); }

// Never reallocates: with capacity 10, setSize(4) then setSize(20) ends at 10, the bytes
// untouched.
void QXPDFBuffer::setSize(int length) {
  if (length < 0) length = 0;
  size_ = length < capacity_ ? length : capacity_;
}

void QXPDFBuffer::takeover(QXPDFBuffer* other) {
  if (!other || other == this) return;
  std::free(data_);
  data_ = other->data_;
  size_ = other->size_;
  capacity_ = other->capacity_;
  other->data_ = nullptr;
  other->size_ = other->capacity_ = 0;
}

QXPtr<QXPDFBuffer> QXPDFBuffer::clone() const {
  QXPtr<QXPDFBuffer> copy(new QXPDFBuffer());
  copy->copyBuffer(data_, size_);
  return copy;
}

// Length decides before content, so {0xFF} sorts below {0x00, 0x00}. A null other counts as empty.
int QXPDFBuffer::compare(const QXPDFBuffer* other) const {
  const int otherSize = other ? other->size_ : 0;
  if (size_ != otherSize) return size_ - otherSize;
  if (size_ == 0) return 0;
  if (!data_) return -1;
  if (!other->data_) return 1;
  for (int i = 0; i < size_; ++i) {
    if (data_[i] != other->data_[i]) return data_[i] > other->data_[i] ? 1 : -1;
  }
  return 0;
}

void QXPDFBuffer::outputStream(std::ostream& out) const {
  if (size_ > 0) out.write(reinterpret_cast<const char*>(data_), size_);
}

bool operator<(const QXPtr<QXPDFBuffer>& a, const QXPtr<QXPDFBuffer>& b) {
  // Null and empty are equivalent in this order; null is less only than a buffer holding bytes.
  if (!a) return b && b->size() > 0;
  return a->compare(b.get()) < 0;
}

}  // namespace QXPDFNS
