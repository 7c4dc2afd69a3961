// The reading context's lookups by position, resources, and the readers of the dictionary
// shapes that several kinds of objects share.
#include "corelib/qxstring.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdftextutil.h"

namespace QXPDFNS {
namespace {

const QXPDFObjectDictionary* asDict(const QXPDFObjectPtr& o) {
  return o && o->isDictionary() ? static_cast<const QXPDFObjectDictionary*>(o.get()) : nullptr;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

QXPDFObjectPtr QXPDFPageImpl::getDictionaryValueAt(const QXPDFObjectDictionary* dict, int index) {
  QXName key;
  return getDictionaryEntryAt(dict, index, key);
}

QXPDFObjectPtr QXPDFPageImpl::getDictionaryEntryAt(const QXPDFObjectDictionary* dict, int index, QXName& key) {
  if (!dict) return QXPDFObjectPtr();
  key = dict->getKeyAt(index);
  QXPDFObjectPtr v = dict->getValueAt(index);
  return v ? resolveIndirect(v) : v;
}

QXPDFObjectPtr QXPDFPageImpl::getDictionaryEntryAt(const QXPDFObjectDictionary* dict, int index, std::string& key,
                                                   bool raw) {
  QXName name;
  QXPDFObjectPtr v = getDictionaryEntryAt(dict, index, name);
  key = QXCommonNS::QXCStr::toBytes(name.toString(), getDefaultCodePage());
  if (raw) return v;
  std::string decoded;
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '#' && i + 2 < key.size() && hexDigit(key[i + 1]) >= 0 && hexDigit(key[i + 2]) >= 0) {
      decoded += static_cast<char>(hexDigit(key[i + 1]) * 16 + hexDigit(key[i + 2]));
      i += 2;
    } else {
      decoded += key[i];
    }
  }
  const auto* b = reinterpret_cast<const unsigned char*>(decoded.data());
  const int32_t n = static_cast<int32_t>(decoded.size());
  if (!isSevenBit(b, n) && isUTF8(b, n)) {
    decoded = QXCommonNS::QXCStr::toBytes(UnicodeString::fromUTF8(decoded), getDefaultCodePage());
  }
  key = decoded;
  return v;
}

QXPtr<QXPDFObjectDictionary> QXPDFPageImpl::findResource(QXPDFName category) {
  for (auto it = resourceStack_.rbegin(); it != resourceStack_.rend(); ++it) {
    if (!*it) continue;
    QXPtr<QXPDFObjectDictionary> found(getDictionaryValue(*it, category));
    if (found && found->size() > 0) return found;
  }
  if (!pageResources_) {
    if (reporter_) {
      reporter_->reportError(1067, pageDictionary_ ? static_cast<int32_t>(pageDictionary_->getPosition()) : 0,
                             QXPDFName(QXPDFN_Resources));
    }
    return nullptr;
  }
  return QXPtr<QXPDFObjectDictionary>(getDictionaryValue(pageResources_, category));
}

bool QXPDFPageImpl::readLineEndings(const QXPDFObjectDictionary* dict, QXPDFLineEnding& out) {
  out = QXPDFLineEnding();
  QXPDFObjectPtr le = getDictionaryValue(dict, QXPDFN_LE);
  if (!le) return false;
  if (le->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(le.get());
    QXPDFObjectPtr first = getArrayElement(a, 0), second = getArrayElement(a, 1);
    if (first) out.start = first->getPDFName();
    if (second) out.end = second->getPDFName();
  } else if (le->isName()) {
    out.start = le->getPDFName();
  }
  return true;
}

UnicodeString QXPDFPageImpl::toDosPath(const UnicodeString& text) {
  if (text.length() >= 3 && text.charAt(0) == u'/' && text.charAt(2) == u'/') {
    const UChar c = text.charAt(1);
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      UnicodeString out;
      out += c;
      out += u':';
      out += UnicodeString(text, 2);
      return out;
    }
  }
  return text;
}

bool QXPDFPageImpl::readEmbeddedFile(const QXPDFObjectDictionary* ef, QXPDFEmbededFileStream& out) {
  if (!ef) return false;
  QXPDFObjectPtr s = getDictionaryValue(ef, QXPDFN_DOS);
  if (!s || !s->isStream()) s = getDictionaryValue(ef, QXPDFN_F);
  if (!s || !s->isStream()) return false;
  auto* stream = static_cast<QXPDFObjectStream*>(s.get());
  out.data = stream->getDecodedStream(this);
  QXPtr<QXPDFObjectDictionary> dict = stream->getDictionary();
  QXPDFObjectPtr subtype = getDictionaryValue(dict, QXPDFN_Subtype);
  if (subtype && subtype->isName()) out.subtype = subtype->getQXName();
  if (const QXPDFObjectDictionary* params = asDict(getDictionaryValue(dict, QXPDFN_Params))) {
    QXPDFObjectPtr size = getDictionaryValue(params, QXPDFN_Size);
    if (size && size->isInteger()) out.params.size = size->getInteger();
    QXPDFObjectPtr created = getDictionaryValue(params, QXPDFN_CreationDate);
    if (created && created->isString()) QXPDFDate::parse(created->getString(), out.params.creationDate);
    QXPDFObjectPtr modified = getDictionaryValue(params, QXPDFN_ModDate);
    if (modified && modified->isString()) QXPDFDate::parse(modified->getString(), out.params.modDate);
    QXPDFObjectPtr sum = getDictionaryValue(params, QXPDFN_CheckSum);
    if (sum && sum->isString()) out.params.checkSum.setData(sum->getString());
  }
  return true;
}

bool QXPDFPageImpl::readFileSpecification(const QXPDFObjectPtr& object, QXPDFFileSpec& out) {
  QXPDFObjectPtr o = resolveIndirect(object);
  if (o && o->isString()) {
    out.fileName = QXCommonNS::QXUri(toDosPath(o->getQXString()), QXCommonNS::QXUri::FILE_PATH);
  } else if (const QXPDFObjectDictionary* d = asDict(o)) {
    const int32_t pos = static_cast<int32_t>(d->getPosition());
    QXPDFObjectPtr type = getDictionaryValue(d, QXPDFN_Type);
    if (type && type->getPDFName() != QXPDFN_Filespec && type->getPDFName() != QXPDFN_F && reporter_) {
      reporter_->reportError(1068, pos, QXPDFName(QXPDFN_Type), QXPDFName(QXPDFN_Filespec));
    }
    UnicodeString path;
    QXPDFObjectPtr dos = getDictionaryValue(d, QXPDFN_DOS);
    QXPDFObjectPtr f = getDictionaryValue(d, QXPDFN_F);
    if (dos && dos->isString()) path = dos->getQXString();
    else if (f && f->isString()) path = f->getQXString();
    QXPDFObjectPtr fs = getDictionaryValue(d, QXPDFN_FS);
    if (fs && fs->getPDFName() == QXPDFN_URL) {
      out.fileName = QXCommonNS::QXUri(path, QXCommonNS::QXUri::URI_STRING);
    } else {
      QXPDFObjectPtr uf = getDictionaryValue(d, QXPDFN_UF);
      if (uf && uf->isString()) path = uf->getQXString();
      out.fileName = QXCommonNS::QXUri(toDosPath(path), QXCommonNS::QXUri::FILE_PATH);
    }
    QXPDFObjectPtr id = getDictionaryValue(d, QXPDFN_ID);
    if (id && id->isArray()) {
      const auto* a = static_cast<const QXPDFObjectArray*>(id.get());
      for (int i = 0; i < 2; ++i) {
        QXPDFObjectPtr e = getArrayElement(a, i);
        if (e && e->isString()) out.id.id[i] = e->getString();
      }
    }
    QXPDFObjectPtr v = getDictionaryValue(d, QXPDFN_V);
    if (v && v->isBoolean()) out.isVolatile = v->isTrue();
    QXPDFObjectPtr desc = getDictionaryValue(d, QXPDFN_Desc);
    if (desc && desc->isString()) out.description.setData(desc->getString());
    if (const QXPDFObjectDictionary* ef = asDict(getDictionaryValue(d, QXPDFN_EF))) readEmbeddedFile(ef, out.embeddedFile);
    if (asDict(getDictionaryValue(d, QXPDFN_RF)) && reporter_) reporter_->reportNotImplemented("/RF");
    if (asDict(getDictionaryValue(d, QXPDFN_CI)) && reporter_) reporter_->reportNotImplemented("/CI");
  }
  if (out.fileName.isEmpty()) {
    if (reporter_) reporter_->reportError(1120, o ? static_cast<int32_t>(o->getPosition()) : 0);
    return false;
  }
  return true;
}

bool QXPDFPageImpl::getPointArray(const QXPDFObjectPtr& object, std::vector<QXCommonNS::QXPointT<float>>& out) {
  out.clear();
  QXPDFObjectPtr o = resolveIndirect(object);
  if (!o || !o->isArray()) return false;
  const auto* a = static_cast<const QXPDFObjectArray*>(o.get());
  for (int i = 0; i + 1 < a->size(); i += 2) {
    QXPDFObjectPtr x = getArrayElement(a, i), y = getArrayElement(a, i + 1);
    if (!x || !y || !x->isNumber() || !y->isNumber()) break;
    out.emplace_back(x->getNumber(), y->getNumber());
  }
  return true;
}

QXPDFObjectPtr QXPDFPageImpl::findInherited(QXPDFObjectDictionary* dict, QXPDFName key, bool reportMissing,
                                            const QXPDFParentChain& parents, bool nullIsMissing, int32_t& where) {
  QXPDFObjectDictionary* d = dict;
  size_t next = 0;
  int32_t last = 0;
  while (d) {
    last = static_cast<int32_t>(d->getPosition());
    QXPDFObjectPtr v = d->contains(key.toQXName()) ? resolve(d->get(key.toQXName())) : nullptr;
    if (v && nullIsMissing && v->isNull()) {
      d->remove(key.toQXName());
      v = nullptr;
    }
    if (v) {
      where = last;
      return v;
    }
    d = next < parents.size() ? parents[next++].get() : nullptr;
  }
  if (reportMissing && reporter_) reporter_->reportError(1066, last, key);
  return QXPDFObjectPtr();
}

QXPDFObjectPtr QXPDFPageImpl::inheritedOfKind(QXPDFObjectDictionary* dict, QXPDFName key, bool reportMissing,
                                              const QXPDFParentChain& parents, bool nullIsMissing,
                                              bool (QXPDFObjectImpl::*isKind)() const, int32_t wrongKind,
                                              int32_t& where) {
  QXPDFObjectPtr v = findInherited(dict, key, reportMissing, parents, nullIsMissing, where);
  if (v && !(v.get()->*isKind)()) {
    if (reporter_) reporter_->reportError(wrongKind, where, key);
    return QXPDFObjectPtr();
  }
  return v;
}

bool QXPDFPageImpl::getIntegerAttribute(QXPDFObjectDictionary* dict, int32_t& out, QXPDFName key, bool reportMissing,
                                        const QXPDFParentChain& parents) {
  int32_t where = 0;
  QXPDFObjectPtr v = inheritedOfKind(dict, key, reportMissing, parents, false, &QXPDFObjectImpl::isInteger, 1073, where);
  out = v ? v->getInteger() : 0;
  return v;
}

bool QXPDFPageImpl::getNumberAttribute(QXPDFObjectDictionary* dict, float& out, QXPDFName key, bool reportMissing,
                                       const QXPDFParentChain& parents) {
  int32_t where = 0;
  QXPDFObjectPtr v = inheritedOfKind(dict, key, reportMissing, parents, false, &QXPDFObjectImpl::isNumber, 1074, where);
  out = v ? v->getNumber() : 0;
  return v;
}

bool QXPDFPageImpl::getRectangleAttribute(QXPDFObjectDictionary* dict, QXPDFRect& out, QXPDFName key,
                                          bool reportMissing, const QXPDFParentChain& parents) {
  out = QXPDFRect();
  int32_t where = 0;
  QXPDFObjectPtr v = inheritedOfKind(dict, key, reportMissing, parents, false, &QXPDFObjectImpl::isArray, 1075, where);
  if (!v) return false;
  if (!static_cast<QXPDFObjectArray*>(v.get())->getRect(out)) {
    if (reporter_) reporter_->reportError(1078, where, key);
    out = QXPDFRect();
    return false;
  }
  return true;
}

bool QXPDFPageImpl::getDictionaryAttribute(QXPDFObjectDictionary* dict, QXPtr<QXPDFObjectDictionary>& out,
                                           QXPDFName key, bool reportMissing, const QXPDFParentChain& parents) {
  int32_t where = 0;
  QXPDFObjectPtr v = inheritedOfKind(dict, key, reportMissing, parents, true, &QXPDFObjectImpl::isDictionary, 1076, where);
  out = v ? QXPtr<QXPDFObjectDictionary>(v) : QXPtr<QXPDFObjectDictionary>();
  return v;
}

QXPtr<QXPDFAppearanceCharacteristics> QXPDFPageImpl::readAppearanceCharacteristics(const QXPDFObjectDictionary* mk) {
  QXPtr<QXPDFAppearanceCharacteristics> out(new QXPDFAppearanceCharacteristics);
  if (!mk) return out;
  QXPDFAppearanceCharacteristics::Record& r = *out->record_;
  QXPDFObjectPtr rotation = getDictionaryValue(mk, QXPDFN_R);
  if (rotation && rotation->isInteger()) r.rotation = rotation->getInteger();
  const std::pair<QXPDFNameEnum, QXCommonNS::QXColor QXPDFAppearanceCharacteristics::Record::*> colours[] = {
      {QXPDFN_BC, &QXPDFAppearanceCharacteristics::Record::borderColor},
      {QXPDFN_BG, &QXPDFAppearanceCharacteristics::Record::backgroundColor}};
  for (const auto& [key, field] : colours) {
    QXPDFObjectPtr v = getDictionaryValue(mk, key);
    // Elements resolved first, so a reference counts as its number.
    if (v && v->isArray()) {
      const auto* a = static_cast<const QXPDFObjectArray*>(v.get());
      QXPDFObjectArray numbers;
      for (int i = 0; i < a->size(); ++i) {
        QXPDFObjectPtr e = getArrayElement(a, i);
        numbers.append(e && e->isNumber() ? e : QXPDFObjectPtr(new QXPDFObjectInteger(0)));
      }
      QXCommonNS::QXColor colour;
      if (numbers.getColor(colour)) r.*field = colour;
    }
  }
  const std::pair<QXPDFNameEnum, QXPDFTextString QXPDFAppearanceCharacteristics::Record::*> captions[] = {
      {QXPDFN_CA, &QXPDFAppearanceCharacteristics::Record::caption},
      {QXPDFN_RC, &QXPDFAppearanceCharacteristics::Record::rolloverCaption},
      {QXPDFN_AC, &QXPDFAppearanceCharacteristics::Record::alternateCaption}};
  for (const auto& [key, field] : captions) {
    QXPDFObjectPtr v = getDictionaryValue(mk, key);
    if (v && v->isString()) (r.*field).setData(v->getString());
  }
  const std::pair<QXPDFNameEnum, QXPtr<QXPDFBuffer> QXPDFAppearanceCharacteristics::Record::*> icons[] = {
      {QXPDFN_I, &QXPDFAppearanceCharacteristics::Record::icon},
      {QXPDFN_RI, &QXPDFAppearanceCharacteristics::Record::rolloverIcon},
      {QXPDFN_IX, &QXPDFAppearanceCharacteristics::Record::alternateIcon}};
  for (const auto& [key, field] : icons) {
    QXPDFObjectPtr v = getDictionaryValue(mk, key);
    if (v && v->isStream()) r.*field = static_cast<QXPDFObjectStream*>(v.get())->getDecodedStream(this);
  }
  QXPDFObjectPtr fit = getDictionaryValue(mk, QXPDFN_IF);
  if (fit && fit->isDictionary()) readIconFit(static_cast<const QXPDFObjectDictionary*>(fit.get()), r.iconFit);
  QXPDFObjectPtr position = getDictionaryValue(mk, QXPDFN_TP);
  if (position && position->isInteger()) r.textPosition = position->getInteger();
  return out;
}

bool QXPDFPageImpl::readIconFit(const QXPDFObjectDictionary* dict, QXPDFIconFit& out) {
  QXPDFIconFit::Record& r = *out.record_;
  QXPDFObjectPtr sw = getDictionaryValue(dict, QXPDFN_SW);
  if (sw && sw->isName()) r.scaledInside = sw->getPDFName();
  QXPDFObjectPtr s = getDictionaryValue(dict, QXPDFN_S);
  if (s && s->isName()) r.scalingType = s->getPDFName();
  QXPDFObjectPtr a = getDictionaryValue(dict, QXPDFN_A);
  if (a && a->isArray()) {
    const auto* array = static_cast<const QXPDFObjectArray*>(a.get());
    QXPDFObjectPtr x = getArrayElement(array, 0), y = getArrayElement(array, 1);
    r.leftOver.x = x && x->isNumber() ? x->getNumber() : 0.0f;
    r.leftOver.y = y && y->isNumber() ? y->getNumber() : 0.0f;
  }
  QXPDFObjectPtr fb = getDictionaryValue(dict, QXPDFN_FB);
  if (fb && fb->isBoolean()) r.fullyFit = fb->isTrue();
  return true;
}

}  // namespace QXPDFNS
