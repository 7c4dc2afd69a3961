// What a document keeps of its functions, decoded colour data and colour profiles.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "corelib/qxlock.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfcolorprofile.h"
#include "pdfcore/qxpdffunction.h"

namespace QXPDFNS {

class QXPDFPageImpl;

struct QXPDFColourCaches {
  // An object number, or the identity of a direct object with the top bit set; the entry
  // holds the direct object, so its address cannot be taken by another while cached.
  struct FunctionEntry {
    QXPDFObjectPtr key;
    QXPtr<QXPDFFunction> function;
  };
  QXCommonNS::QXLock functionLock;
  std::map<uint64_t, FunctionEntry> functions;
  int readDepth = 0;

  // Decoded ICC profiles and Indexed lookup streams by object number.
  QXCommonNS::QXLock decodedLock;
  std::map<uint32_t, QXPtr<QXPDFBuffer>> decoded;

  // One transform per distinct ICC profile (null: the profile was refused).
  QXCommonNS::QXLock profileLock;
  std::map<QXPtr<QXPDFBuffer>, QXPtr<QXPDFColorProfile>> profiles;

  QXPDFExtColorProfile deviceProfiles;

  // Shadings and patterns of the content model, keyed as the functions (null: a failed read).
  struct ObjectEntry {
    QXPDFObjectPtr key;
    QXPtr<QXRCObject> value;
  };
  QXCommonNS::QXLock shadingLock;
  std::map<uint64_t, ObjectEntry> shadings;
  QXCommonNS::QXLock patternLock;
  std::map<uint64_t, ObjectEntry> patterns;

  static uint64_t keyOf(const QXPDFObjectImpl* object);
  // The caches of the context's document; null for a context of no document.
  static QXPDFColourCaches* of(QXPDFPageImpl* context);
};

}  // namespace QXPDFNS
