// Walking image samples: iterators by bit depth, the caches of converted pixel values and
// the request the result encoders read.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfimagecomponent.h"

namespace QXPDFNS {

class QXPDFImageIterator {
public:
  class ImageIterator0 {
  public:
    virtual ~ImageIterator0() = default;
    // The next sample; 0 past the end of the buffer.
    virtual uint32_t next() = 0;
    const QXPDFBuffer* buffer = nullptr;
    int64_t total = 0;
    int64_t count = 0;
    int64_t bytePos = 0;
    int32_t bitIndex = 0;
    int64_t samplesPerRow = 0;
    int64_t posInRow = 0;
    bool alignRows = false;
    uint32_t xorMask = 0;
    // Bytes past the end of the buffer, repeated from there on; null for 0 bytes.
    const std::vector<unsigned char>* fill = nullptr;

    uint32_t byteAt(int64_t i) const {
      const int64_t size = buffer ? buffer->size() : 0;
      if (i >= 0 && i < size) return buffer->getBuffer()[i];
      if (i >= size && fill && !fill->empty()) return (*fill)[static_cast<size_t>((i - size) % int64_t(fill->size()))];
      return 0u;
    }

  protected:
    // Rows of fewer than 8 bits a sample start on a fresh byte.
    void align();
  };
  class ImageIterator1 : public ImageIterator0 { public: uint32_t next() override; };
  class ImageIterator2 : public ImageIterator0 { public: uint32_t next() override; };
  class ImageIterator4 : public ImageIterator0 { public: uint32_t next() override; };
  class ImageIterator8 : public ImageIterator0 { public: uint32_t next() override; };
  class ImageIterator16 : public ImageIterator0 { public: uint32_t next() override; };
  class ImageIterator24 : public ImageIterator0 { public: uint32_t next() override; };
  class ImageIterator32 : public ImageIterator0 { public: uint32_t next() override; };
};

// A new iterator for the component's depth (null for another depth). With a width, rows
// of width × components samples; without one, the whole buffer.
QXPDFImageIterator::ImageIterator0* makeImageIterator(const QXPDFBuffer* buffer, const QXPDFImageComponent& component,
                                                      int componentCount);

class QXPDFImageUnitCacheBase {
public:
  virtual ~QXPDFImageUnitCacheBase() = default;
  virtual uint32_t getComponent(int index) const = 0;
  virtual void setComponent(int index, uint32_t value) = 0;
  // 0xFF000000 when the key is not there.
  virtual uint32_t lookup() const = 0;
  virtual void insert(uint32_t color) = 0;
};

class QXPDFImageUnitCacheSmall : public QXPDFImageUnitCacheBase {
public:
  uint32_t getComponent(int index) const override { return (key_ >> (8 * index)) & 0xFF; }
  void setComponent(int index, uint32_t value) override {
    key_ = (key_ & ~(0xFFu << (8 * index))) | ((value & 0xFF) << (8 * index));
  }
  uint32_t lookup() const override;
  void insert(uint32_t color) override { map_.emplace(key_, color); }
  size_t size() const { return map_.size(); }

private:
  uint32_t key_ = 0;
  std::map<uint32_t, uint32_t> map_;
};

class QXPDFImageUnitCacheLarge : public QXPDFImageUnitCacheBase {
public:
  explicit QXPDFImageUnitCacheLarge(int components) : key_(static_cast<size_t>(components), 0) {}
  uint32_t getComponent(int index) const override { return key_[static_cast<size_t>(index)]; }
  void setComponent(int index, uint32_t value) override { key_[static_cast<size_t>(index)] = value; }
  uint32_t lookup() const override;
  void insert(uint32_t color) override { map_.emplace(key_, color); }

private:
  std::vector<uint32_t> key_;
  std::map<std::vector<uint32_t>, uint32_t> map_;
};

QXPDFImageUnitCacheBase* makeImageUnitCache(int bitsPerComponent, int componentCount);

// What an encoder writes: the samples (or converted RGB triples), their description and
// the colour table.
struct ImageOutputRequest {
  const QXPDFBuffer* source = nullptr;
  QXPDFImageComponent component;
  int32_t rowBytes = 0;
  int32_t paletteBytes = 0;
  const QXPDFBuffer* palette = nullptr;
  bool converted = false;
  const QXPDFBuffer* decoded = nullptr;
  // Short data: the source holds this many rows (-1: every row); each row after them is
  // `fillRow`, and the decoded samples past their end are 0xFF bytes.
  int64_t sourceRows = -1;
  std::vector<unsigned char> fillRow;
};

// A BMP file of the request (null when the source is too short for it).
QXPtr<QXPDFBuffer> makeBMP(const ImageOutputRequest& request);

}  // namespace QXPDFNS
