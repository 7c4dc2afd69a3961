// The raw lookups the page and document facades share: the object's implementation of the
// required kind, the entry read and resolved through a reading context, a new view of it.
#pragma once
#include <string>

#include "pdfcore/qxpdfobject.h"
#include "pdfcore/qxpdfpageimpl.h"

namespace QXPDFNS::lookups {

inline const QXPDFObjectDictionary* dictionaryOf(const QXPDFObject* object) {
  QXPDFObjectImpl* impl = object ? object->getImpl() : nullptr;
  return impl && impl->isDictionary() ? static_cast<const QXPDFObjectDictionary*>(impl) : nullptr;
}

// A value that resolves to nothing (a missing or unreadable object, null) gives no view.
inline QXPtr<QXPDFObject> wrap(const QXPDFObjectPtr& value) {
  return value && !value->isNull() ? QXPDFObject::create(value) : nullptr;
}

inline QXPtr<QXPDFObject> byKey(QXPDFPageImpl& context, const QXPDFObject* object, const QXName& key) {
  const QXPDFObjectDictionary* dict = dictionaryOf(object);
  QXPDFObjectPtr value = dict ? dict->get(key) : nullptr;
  return value ? wrap(context.resolveIndirect(value)) : nullptr;
}

inline QXPtr<QXPDFObject> at(QXPDFPageImpl& context, const QXPDFObject* object, int index, QXName* key,
                             std::string* text, bool raw) {
  const QXPDFObjectDictionary* dict = dictionaryOf(object);
  if (!dict || index < 0 || index >= dict->size()) return nullptr;
  if (text) return wrap(context.getDictionaryEntryAt(dict, index, *text, raw));
  QXName name;
  QXPtr<QXPDFObject> out = wrap(context.getDictionaryEntryAt(dict, index, name));
  if (key) *key = name;
  return out;
}

inline QXPtr<QXPDFObject> element(QXPDFPageImpl& context, const QXPDFObject* object, int index) {
  QXPDFObjectImpl* impl = object ? object->getImpl() : nullptr;
  if (!impl || !impl->isArray()) return nullptr;
  const auto* array = static_cast<const QXPDFObjectArray*>(impl);
  if (index < 0 || index >= array->size()) return nullptr;
  return wrap(context.getArrayElement(array, index));
}

}  // namespace QXPDFNS::lookups
