// The object readers: "object" elements of every kind that has joined the
// factory in both project versions, and legacy archive records. The first
// byte picks the reader; the rest is the input.
#include <cstdint>
#include <memory>
#include <string>

#include "corelib/qxerror.h"
#include "corelib/qxxml.h"
#include "pageobjects/pw_object_factory.h"
#include "pageobjects/pw_rect_object.h"
#include "foundation/cux_archive.h"

using namespace QXCommonNS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0];
  ++data, --size;
  if (kind & 1) {
    for (int32_t type : {PWOBJ_RECT, PWOBJ_TAPE, PWOBJ_ELLIPSE, PWOBJ_LINE, PWOBJ_CURVE, PWOBJ_POLYLINE, PWOBJ_CONNECTOR, PWOBJ_GROUP, PWOBJ_CHECK, PWOBJ_TEXT, PWOBJ_FIELDBOX, PWOBJ_TABLE,
                         PWOBJ_IMAGE, PWOBJ_SEAL, PWOBJ_INKTOOL}) {
      std::unique_ptr<CPWObject> o(NewPWObjectOfType(true, RECT{0, 0, 0, 0}, type, 0, 0, {}, 0));
      try {
        CUXArchive ar(data, size);
        o->Serialize(ar);
      } catch (const CUXArchiveException&) {
        // data that ends inside a record
      }
    }
    return 0;
  }
  try {
    QXPtr<QXDocument> doc(new QXDocument());
    doc->loadXml(icu::UnicodeString::fromUTF8(std::string(reinterpret_cast<const char*>(data), size)));
    QXElement* root = doc->getDocumentElement();
    for (QXNode* n = root ? root : nullptr; n; n = n == root ? root->getFirstChild() : n->getNextSibling()) {
      if (!n->isElementNode()) continue;
      auto* e = static_cast<QXElement*>(n);
      int32_t type = CPWObject::GetTypeFromName(e);
      std::unique_ptr<CPWObject> o(NewPWObjectOfType(true, RECT{0, 0, 0, 0}, type, 0, 0, {}, 0));
      o->LoadFromXml((kind & 2) ? 6 : 1, e, nullptr);
      POINT p{0, 0};
      o->GetAnchorPoint(p);
      RECT r;
      o->GetRect(r, 1);
    }
  } catch (const QXError&) {
    // not well-formed XML
  }
  return 0;
}
