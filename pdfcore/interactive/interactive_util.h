// Small helpers the interactive readers share.
#pragma once
#include <cstdint>

#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfreporter.h"

namespace QXPDFNS {
namespace interactive {

// The object as a dictionary, array or stream; the pointer holds a reference, so a value
// that nothing else keeps (an indirect object the cache does not hold) stays alive.
inline QXPtr<QXPDFObjectDictionary> dictOf(const QXPDFObjectPtr& o) {
  return o && o->isDictionary() ? static_cast<QXPDFObjectDictionary*>(o.get()) : nullptr;
}
inline QXPtr<QXPDFObjectArray> arrayOf(const QXPDFObjectPtr& o) {
  return o && o->isArray() ? static_cast<QXPDFObjectArray*>(o.get()) : nullptr;
}
inline QXPtr<QXPDFObjectStream> streamOf(const QXPDFObjectPtr& o) {
  return o && o->isStream() ? static_cast<QXPDFObjectStream*>(o.get()) : nullptr;
}
inline int32_t originOf(const QXPDFObjectImpl* o) { return o ? static_cast<int32_t>(o->getPosition()) : 0; }

// The value of a key, resolved.
inline QXPDFObjectPtr valueOf(QXPDFPageImpl* c, const QXPDFObjectDictionary* d, QXPDFNameEnum key) {
  return d ? c->getDictionaryValue(d, key) : nullptr;
}
inline QXPDFObjectPtr elementOf(QXPDFPageImpl* c, const QXPDFObjectArray* a, int i) {
  return a ? c->getArrayElement(a, i) : nullptr;
}

// Warnings through the context's reporter (none for a context without one).
struct Warn {
  QXPDFPageImpl* c;
  QXPDFReporter* r() const { return c->getReporter(); }
  void missing(const QXPDFObjectImpl* where, QXPDFNameEnum key) const {
    if (r()) r()->reportError(1067, originOf(where), QXPDFName(key));
  }
  void invalid(const QXPDFObjectImpl* where, QXPDFNameEnum key, QXPDFName value) const {
    if (r()) r()->reportError(1068, originOf(where), QXPDFName(key), value);
  }
  void invalidText(const QXPDFObjectImpl* where, QXPDFNameEnum key, const QXCommonNS::QXName& value) const {
    if (r()) r()->reportError(1068, originOf(where), QXPDFName(key), value);
  }
  void element(const QXPDFObjectImpl* where, int index) const {
    if (r()) r()->reportError(1088, originOf(where), static_cast<int64_t>(index), static_cast<int64_t>(0));
  }
  void name(int32_t code, const QXPDFObjectImpl* where, const QXCommonNS::QXName& text) const {
    if (r()) r()->reportError(code, originOf(where), text);
  }
  void key(int32_t code, const QXPDFObjectImpl* where, QXPDFNameEnum key) const {
    if (r()) r()->reportError(code, originOf(where), QXPDFName(key));
  }
  void keyText(int32_t code, const QXPDFObjectImpl* where, QXPDFNameEnum key, const UnicodeString& text) const {
    if (r()) r()->reportError(code, originOf(where), QXPDFName(key), text);
  }
};

// The /Type check shared by the readers: present and not the name warns 1068.
inline void checkType(QXPDFPageImpl* c, const QXPDFObjectDictionary* d, QXPDFNameEnum expected) {
  QXPDFObjectPtr type = valueOf(c, d, QXPDFN_Type);
  if (type && type->getPDFName() != expected) Warn{c}.invalid(d, QXPDFN_Type, QXPDFName(expected));
}

// Text of a string object as a text string.
inline bool textOf(const QXPDFObjectPtr& o, QXPDFTextString& out) {
  if (!o || !o->isString()) return false;
  return out.setData(o->getString());
}

// Counts a nested read; the read goes on only below the bound.
struct NestingGuard {
  NestingGuard(int& depth, int bound) : depth_(depth), ok(++depth <= bound) {}
  ~NestingGuard() { --depth_; }
  int& depth_;
  bool ok;
};

}  // namespace interactive
}  // namespace QXPDFNS
