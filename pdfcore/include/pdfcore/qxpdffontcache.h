// The document's font cache: one font object (or the null of a failed read) per font
// dictionary. An indirect dictionary is keyed by its object number; a direct one by a
// serial number with the top bit set, and the cache keeps a reference to it, so its
// address is never reused for another dictionary while the document lives.
#pragma once
#include <cstdint>
#include <map>
#include <utility>

#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

class QXPDFFontCache {
public:
  // 0 when the dictionary cannot be cached.
  uint32_t keyOf(const QXPDFObjectDictionary* dict);
  // True when the key has an entry (possibly null).
  bool lookup(uint32_t key, QXPtr<QXPDFFont>& out) const;
  void enter(uint32_t key, const QXPtr<QXPDFFont>& font);
  void remove(uint32_t key);
  // The one Helvetica that stands in for every font a content names and its resources
  // lack; *read is true once it was read (null when it did not read).
  QXPtr<QXPDFFont>& standIn(bool*& read) {
    read = &standInRead_;
    return standIn_;
  }

private:
  QXPtr<QXPDFFont> standIn_;
  bool standInRead_ = false;
  std::map<uint32_t, QXPtr<QXPDFFont>> fonts_;
  std::map<const QXPDFObjectDictionary*, std::pair<QXPDFObjectPtr, uint32_t>> direct_;
  uint32_t nextSerial_ = 1;
};

}  // namespace QXPDFNS
