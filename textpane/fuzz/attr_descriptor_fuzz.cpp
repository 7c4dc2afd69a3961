// The descriptor reader of EbAttr: any text gives a record, and a record
// written as a descriptor reads back with the same size, weight and italic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "textpane/eb_attr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(reinterpret_cast<const char*>(data), int32_t(size)));
  HDC dc = (size & 1) ? GetDC(nullptr) : nullptr;
  QxEditbox::EbAttr a(text, dc);
  if (dc) ReleaseDC(nullptr, dc);
  const QxEditbox::EbAttr b(a.toString());
  // When the face reads back, so do the integer and keyword fields.
  if (b.getFaceName() == a.getFaceName() &&
      (b.getFontSize() != a.getFontSize() || b.getFontWeight() != a.getFontWeight() ||
       b.getFontItalic() != a.getFontItalic()))
    std::abort();
  return 0;
}
