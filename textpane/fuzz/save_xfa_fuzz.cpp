// XFA rich text read from any text. Whatever is read must keep one attribute
// per unit and lay out; written again it must read back to the same text,
// short of one trailing line feed.
#include <cstddef>
#include <cstdint>

#include "textpane/eb_formatter.h"

using namespace QxEditbox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const UnicodeString text =
      UnicodeString::fromUTF8(icu::StringPiece(reinterpret_cast<const char*>(data), int32_t(size)));
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(2400, 4000));
  const bool ok = f.loadFromXFAXml(text);
  if (f.getAttribute().size() != size_t(f.getLength())) __builtin_trap();
  if (!ok) return 0;
  f.getLineCount();

  EbFormatter g;
  if (!g.loadFromXFAXml(f.saveToXFAXml())) __builtin_trap();
  UnicodeString want = f.getText();
  if (want.endsWith(UnicodeString(u'\n'))) want.truncate(want.length() - 1);
  if (g.getText() != want) __builtin_trap();
  return 0;
}
