// Counted byte buffers and the document information record.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>

#include "pdfcore/qxpdfdate.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdftextstring.h"

namespace QXPDFNS {

// The size never exceeds the storage: a negative length gives an empty buffer, and
// setSize only shortens. The storage is the C heap's (a decoder may grow it in place).
class QXPDFBuffer : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFBuffer, QXRCObject, 0x1596D3F2u)
public:
  explicit QXPDFBuffer(int length = 0);
  explicit QXPDFBuffer(const std::string& bytes);
  ~QXPDFBuffer() override;
  QXPDFBuffer(const QXPDFBuffer&) = delete;
  QXPDFBuffer& operator=(const QXPDFBuffer&) = delete;

  int size() const { return size_; }
  unsigned char* getBuffer() const { return data_; }
  // Takes ownership of bytes (allocated with malloc or realloc) of the given length.
  unsigned char* setBuffer(unsigned char* bytes, int length);
  unsigned char* setBuffer(int length);
  unsigned char* copyBuffer(const unsigned char* bytes, int length);
  void clrBuffer();
  // Drops trailing bytes; a length beyond the storage or below 0 is clamped.
  void setSize(int length);
  void takeover(QXPDFBuffer* other);
  QXPtr<QXPDFBuffer> clone() const;
  int compare(const QXPDFBuffer* other) const;
  void outputStream(std::ostream& out) const;
  std::string toString() const {
    return data_ ? std::string(reinterpret_cast<const char*>(data_), size_) : std::string();
  }

private:
  unsigned char* data_ = nullptr;
  int size_ = 0;
  int capacity_ = 0;
};

bool operator<(const QXPtr<QXPDFBuffer>& a, const QXPtr<QXPDFBuffer>& b);

class QXPDFDocumentInfo : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFDocumentInfo, QXRCObject, 0xE50099CEu)
public:
  QXPDFDocumentInfo() = default;
  ~QXPDFDocumentInfo() override = default;

  QXPDFTextString title;
  QXPDFTextString author;
  QXPDFTextString subject;
  QXPDFTextString keywords;
  QXPDFTextString creator;
  QXPDFTextString producer;
  QXPDFDate creationDate;
  QXPDFDate modDate;
  QXPDFName trapped;
};

}  // namespace QXPDFNS
