// The archive save form: any bytes loaded into a formatter. Damage is the
// archive's exception; what is read has one attribute per unit.
#include <cstddef>
#include <cstdint>

#include "textpane/edit_box_wnd.h"

using namespace QxEditbox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(2400, 4000));
  CArchive ar(data, size);
  try {
    EditBoxWnd::SerializeText(ar, f);
  } catch (const CArchiveException&) {
  }
  if (f.getAttribute().size() != size_t(f.getLength())) __builtin_trap();
  f.getLineCount();
  return 0;
}
