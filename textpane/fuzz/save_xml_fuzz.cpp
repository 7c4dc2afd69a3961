// The XML save form: any document whose element is read into a formatter.
// What is read must be a prefix of the element's last text, laid out whole.
#include <cstddef>
#include <cstdint>

#include "corelib/qxerror.h"
#include "textpane/edit_box_wnd.h"

using namespace QxEditbox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  QXPtr<QXCommonNS::QXDocument> doc = new QXCommonNS::QXDocument;
  try {
    doc->loadXml(UnicodeString::fromUTF8(icu::StringPiece(reinterpret_cast<const char*>(data), int32_t(size))));
  } catch (const QXCommonNS::QXError&) {
    return 0;
  }
  QXCommonNS::QXElement* root = doc->getDocumentElement();
  if (!root) return 0;
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(2400, 4000));
  EditBoxWnd::LoadFromXml(*root, f);
  if (f.getAttribute().size() != size_t(f.getLength())) __builtin_trap();
  f.getLineCount();
  return 0;
}
