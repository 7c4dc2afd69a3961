// Form XObjects and transparency groups.
#include "pdfcore/qxpdfform.h"
#include "pdfcore/qxpdfobject.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "content_util.h"

namespace QXPDFNS {
namespace form_reader {

using content_util::familyOf;

// Reads form XObject dictionaries and their transparency groups into the records that the form
// facade exposes. readFormDictionary reports most oddities and carries on, failing only when the
// form has no usable dictionary, bounding box or matrix. It hands a Group dictionary to readGroup,
// which returns null unless the group is a transparency group. The facade getters read the stored
// results and don't go back to the document.
QXName textOf(const QXPDFObjectPtr& v) {
  if (!v) return QXName();
  if (v->isName()) return v->getQXName();
  if (v->isInteger()) return QXName(QXPDFReporter::decimal(v->getInteger()));
  return QXName(v->getQXString());
}

}  // namespace form_reader

using namespace form_reader;

namespace form_reader {

// A missing dictionary gives a null facade, not an empty object, so callers have to test the
// result.
QXPtr<QXPDFObject> facadeOf(const QXPtr<QXPDFObjectDictionary>& d) {
  return d ? QXPDFObject::create(QXPDFObjectPtr(d.get())) : nullptr;
}

}  // namespace form_reader

QXPtr<QXPDFObject> QXPDFForm::getResources() const { return facadeOf(impl_->resources); }
QXPtr<QXPDFObject> QXPDFForm::getPieceInfo() const { return facadeOf(impl_->pieceInfo); }
QXPtr<QXPDFObject> QXPDFForm::getOC() const { return facadeOf(impl_->oc); }

// A form without a transparency group answers false here, the same as a group whose flag is off.
bool QXPDFForm::isTransparencyIsolated() const {
  const QXPDFTransparencyGroupImpl* g = getTransparencyGroup();
  return g && g->isolated;
}

bool QXPDFForm::isTransparencyKnockout() const {
  const QXPDFTransparencyGroupImpl* g = getTransparencyGroup();
  return g && g->knockout;
}

const QXPDFTransparencyGroupImpl* QXPDFForm::getTransparencyGroup() const {
  // The group is held through its base type, so the type ID has to match before the static_cast
  // below is valid.
  if (!impl_->group || !impl_->group->isA(QXPDFTransparencyGroup::getStaticTypeID())) return nullptr;
  return static_cast<QXPDFTransparencyGroup*>(impl_->group.get())->impl();
}

// Fields are written as they are read, so a false result can leave position, bbox or matrix
// already changed. Use the record only after a true result.
bool QXPDFFormImpl::readFormDictionary(QXPDFPageImpl* context, QXPDFObjectStream* s) {
  if (!context || !s) return false;
  QXPtr<QXPDFObjectDictionary> d = s->getDictionary();
  if (!d) return false;
  QXPDFReporter* r = context->getReporter();
  const int32_t at = static_cast<int32_t>(d->getPosition());
  position = s->getPosition();
  auto warn = [&](int32_t code, QXPDFNameEnum key, const QXPDFObjectPtr& value = nullptr) {
    if (!r) return;
    if (value) r->reportError(code, at, QXPDFName(key), textOf(value));
    else r->reportError(code, at, QXPDFName(key));
  };
  QXPDFObjectPtr v = context->getDictionaryValue(d, QXPDFN_Type);
  // Type may be absent without a warning, while an absent Subtype is reported below. Code 1068
  // marks a name with the wrong value and 1067 a missing or mistyped entry.
  if (v && !(v->isName() && v->getPDFName() == QXPDFN_XObject)) {
    if (v->isName()) warn(1068, QXPDFN_Type, v);
    else warn(1067, QXPDFN_Type);
  }
  v = context->getDictionaryValue(d, QXPDFN_Subtype);
  if (v && v->isName()) {
    if (v->getPDFName() != QXPDFN_Form) warn(1068, QXPDFN_Subtype, v);
  } else {
    warn(1067, QXPDFN_Subtype);
  }
  v = context->getDictionaryValue(d, QXPDFN_FormType);
  if (v && v->isInteger() && v->getInteger() != 1) warn(1068, QXPDFN_FormType, v);
  v = context->getDictionaryValue(d, QXPDFN_BBox);
  // The box is required: [0 0 100] has three elements, so it is reported and the whole form is
  // rejected.
  if (!v || !v->isArray() || static_cast<const QXPDFObjectArray*>(v.get())->size() < 4 ||
      !static_cast<const QXPDFObjectArray*>(v.get())->getRect(bbox)) {
    warn(1067, QXPDFN_BBox);
    return false;
  }
  v = context->getDictionaryValue(d, QXPDFN_Matrix);
  // A Matrix that is absent or not an array leaves the matrix as it was. An array with five
  // elements is an error and rejects the form.
  if (v && v->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(v.get());
    matrix = QXCommonNS::QXTransMatrix();
    if (a->size() < 6 || !a->getMatrix(matrix)) {
      warn(1067, QXPDFN_Matrix);
      return false;
    }
  }
  // Yields null when the key is absent or holds another type, so a mistyped entry is dropped
  // without a report.
  auto dictOf = [&](QXPDFNameEnum key) {
    QXPDFObjectPtr e = context->getDictionaryValue(d, key);
    return e && e->isDictionary() ? QXPtr<QXPDFObjectDictionary>(static_cast<QXPDFObjectDictionary*>(e.get()))
                                  : QXPtr<QXPDFObjectDictionary>();
  };
  resources = dictOf(QXPDFN_Resources);
  if (QXPtr<QXPDFObjectDictionary> g = dictOf(QXPDFN_Group)) group = readGroup(context, g.get());
  reference = dictOf(QXPDFN_Ref);
  pieceInfo = dictOf(QXPDFN_PieceInfo);
  opi = dictOf(QXPDFN_OPI);
  oc = dictOf(QXPDFN_OC);
  v = context->getDictionaryValue(d, QXPDFN_Metadata);
  if (v && v->isStream()) {
    if (QXPDFBuffer* b = static_cast<QXPDFObjectStream*>(v.get())->getDecodedStream(context)) metadata = b;
  }
  v = context->getDictionaryValue(d, QXPDFN_LastModified);
  if (v && v->isString()) QXPDFDate::parse(v->getString(), lastModified);
  v = context->getDictionaryValue(d, QXPDFN_StructParent);
  if (v && v->isInteger()) structParent = v->getInteger();
  v = context->getDictionaryValue(d, QXPDFN_StructParents);
  if (v && v->isInteger()) structParents = v->getInteger();
  // A body that gives no buffer doesn't fail the read: the result is still true and stream keeps
  // its earlier value.
  if (QXPDFBuffer* b = s->getDecodedStream(context)) stream = b;
  return true;
}

QXPtr<QXPDFGroup> readGroup(QXPDFPageImpl* context, const QXPDFObjectDictionary* g) {
  if (!context || !g) return nullptr;
  QXPDFReporter* r = context->getReporter();
  const int32_t at = static_cast<int32_t>(g->getPosition());
  QXPDFObjectPtr v = context->getDictionaryValue(g, QXPDFN_Type);
  // Type is optional but has to be Group when present, whereas S is mandatory.
  if (v && !(v->isName() && v->getPDFName() == QXPDFN_Group)) {
    if (r) r->reportError(2092, at, QXPDFName(QXPDFN_Type), textOf(v));
    return nullptr;
  }
  v = context->getDictionaryValue(g, QXPDFN_S);
  if (!v || !v->isName()) {
    if (r) r->reportError(2091, at, QXPDFName(QXPDFN_S));
    return nullptr;
  }
  if (v->getPDFName() != QXPDFN_Transparency) {
    if (r) r->reportError(2092, at, QXPDFName(QXPDFN_S), textOf(v));
    return nullptr;
  }
  QXPtr<QXPDFTransparencyGroup> group(new QXPDFTransparencyGroup);
  QXPDFTransparencyGroupImpl* impl = group->impl();
  v = context->getDictionaryValue(g, QXPDFN_CS);
  if (v) {
    // The colour space stays an unparsed object with only its family worked out. For [/ICCBased
    // stream] the family is ICCBased.
    impl->colorSpace = v;
    impl->colorSpaceFamily = familyOf(context, v);
  }
  for (QXPDFNameEnum key : {QXPDFN_I, QXPDFN_K}) {
    v = context->getDictionaryValue(g, key);
    if (!v) continue;
    if (v->isBoolean()) (key == QXPDFN_I ? impl->isolated : impl->knockout) = v->isTrue();
    else if (r) r->reportError(2096, at, QXPDFName(key));
  }
  return group;
}

}  // namespace QXPDFNS
