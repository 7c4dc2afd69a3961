// The interactive form and its fields, and the catalog's open action.
#include <set>

#include "interactive_state.h"
#include "interactive_util.h"
#include "pdfcore/qxpdfacroform.h"
#include "pdfcore/qxpdfannotation.h"
#include "pdfcore/qxpdfimpl.h"

namespace QXPDFNS {

using namespace interactive;
using QXCommonNS::QXName;

QXPDFFieldImpl::~QXPDFFieldImpl() = default;
QXPDFField::~QXPDFField() { delete impl_; }

const std::vector<int>& QXPDFFieldChoice::getIndices() const {
  QXPDFFieldChoiceImpl* d = data();
  if (!d->indices.empty()) return d->indices;
  for (const QXPDFTextString& value : d->values) {
    const UnicodeString wanted = value.getConnectedString();
    for (size_t i = 0; i < d->options.size(); ++i) {
      const auto& [exportValue, display] = d->options[i];
      const UnicodeString text = display.empty() ? exportValue.getConnectedString() : display.getConnectedString();
      if (text == wanted) {
        d->indices.push_back(static_cast<int>(i));
        break;
      }
    }
  }
  return d->indices;
}

namespace {

// A field without a kind (no /FT): the common members only.
class QXPDFFieldKindless : public QXPDFField {
public:
  QXPDFFieldKindless() { impl_ = new QXPDFFieldImpl; }
};

QXPDFTextString joined(const QXPDFTextString& parent, const QXPDFTextString& partial) {
  UnicodeString text = parent.getConnectedString();
  text += u'.';
  text += partial.getConnectedString();
  QXPDFTextString out;
  out.push_back(QXPDFTextString::LangStr(text, QXCommonNS::QXLang()));
  return out;
}

// The nearest value of a key: the field's own, else up its /Parent chain (each
// dictionary asked once, the chain bounded).
QXPDFObjectPtr nearest(QXPDFPageImpl* c, const QXPDFObjectDictionary* d, QXPDFNameEnum key) {
  std::set<const QXPDFObjectImpl*> seen;
  std::vector<QXPtr<QXPDFObjectDictionary>> chain;  // keeps the parents read alive
  for (int depth = 0; d && depth <= QXPDFInteractiveState::MAX_FIELD_DEPTH && seen.insert(d).second; ++depth) {
    if (d->contains(QXPDFName::toQXName(key))) return valueOf(c, d, key);
    chain.push_back(dictOf(valueOf(c, d, QXPDFN_Parent)));
    d = chain.back();
  }
  return nullptr;
}

void readFieldEntries(QXPDFPageImpl* c, const QXPDFObjectDictionary* d, QXPDFFieldImpl* f) {
  textOf(valueOf(c, d, QXPDFN_T), f->partialName);
  textOf(valueOf(c, d, QXPDFN_TU), f->alternateName);
  textOf(valueOf(c, d, QXPDFN_TM), f->mappingName);
  QXPDFObjectPtr ff = valueOf(c, d, QXPDFN_Ff);
  if (ff && ff->isInteger()) f->flags = static_cast<uint32_t>(ff->getInteger());
  if (QXPtr<QXPDFObjectDictionary> aa = dictOf(valueOf(c, d, QXPDFN_AA))) f->triggerEvents = c->readTriggerEvents(aa);
}

QXName buttonValue(const QXPDFObjectPtr& v) {
  if (v && v->isName()) return v->getQXName();
  if (v && v->isString()) {
    QXPDFTextString t;
    t.setData(v->getString());
    return QXName(t.getConnectedString());
  }
  return QXName();
}

bool readSignatureValue(QXPDFPageImpl* c, const QXPDFObjectDictionary* s, QXPDFSignatureValue& r) {
  Warn w{c};
  QXPDFObjectPtr filter = nearest(c, s, QXPDFN_Filter);
  if (filter && filter->isName()) r.filter = filter->getQXName();
  else w.missing(s, QXPDFN_Filter);
  QXPDFObjectPtr v = valueOf(c, s, QXPDFN_SubFilter);
  if (v && v->isName()) r.subFilter = v->getQXName();
  v = valueOf(c, s, QXPDFN_Contents);
  if (v && v->isString()) r.contents = v->getString();
  else w.missing(s, QXPDFN_Contents);
  if (QXPtr<QXPDFObjectArray> range = arrayOf(valueOf(c, s, QXPDFN_ByteRange))) {
    for (int i = 0; i < range->size(); ++i) {
      QXPDFObjectPtr e = elementOf(c, range, i);
      r.byteRange.push_back(e && e->isInteger() ? e->getInteger() : 0);
    }
  } else {
    w.missing(s, QXPDFN_ByteRange);
  }
  v = valueOf(c, s, QXPDFN_M);
  if (v && v->isString()) QXPDFDate::parse(v->getString(), r.signingTime);
  textOf(valueOf(c, s, QXPDFN_Name), r.name);
  textOf(valueOf(c, s, QXPDFN_Location), r.location);
  textOf(valueOf(c, s, QXPDFN_Reason), r.reason);
  textOf(valueOf(c, s, QXPDFN_ContactInfo), r.contactInfo);
  v = valueOf(c, s, QXPDFN_R);
  if (v && v->isInteger()) r.r = v->getInteger();
  v = valueOf(c, s, QXPDFN_V);
  if (v && v->isInteger()) r.v = v->getInteger();
  for (QXPDFNameEnum k : {QXPDFN_Cert, QXPDFN_Reference, QXPDFN_Changes}) valueOf(c, s, k);
  return true;
}

// The kind's own entries; false when the kind's reading failed.
bool readKind(QXPDFPageImpl* c, const QXPDFObjectDictionary* d, QXPDFField* field) {
  Warn w{c};
  switch (field->getFieldType()) {
    case QXPDFN_Tx: {
      auto* f = static_cast<QXPDFFieldText*>(field)->data();
      textOf(nearest(c, d, QXPDFN_V), f->value);
      QXPDFObjectPtr max = nearest(c, d, QXPDFN_MaxLen);
      if (max && max->isInteger()) f->maxLen = max->getInteger();
      return true;
    }
    case QXPDFN_Btn: {
      auto* f = static_cast<QXPDFFieldButton*>(field)->data();
      f->value = buttonValue(valueOf(c, d, QXPDFN_V));
      f->defaultValue = buttonValue(valueOf(c, d, QXPDFN_DV));
      if (QXPtr<QXPDFObjectArray> opt = arrayOf(valueOf(c, d, QXPDFN_Opt))) {
        for (int i = 0; i < opt->size(); ++i) {
          QXPDFObjectPtr e = elementOf(c, opt, i);
          if (!e || !e->isString()) {
            w.element(opt, i);
            return false;
          }
          QXPDFTextString t;
          t.setData(e->getString());
          f->options.push_back(t);
        }
      }
      return true;
    }
    case QXPDFN_Ch: {
      auto* f = static_cast<QXPDFFieldChoice*>(field)->data();
      QXPDFObjectPtr v = nearest(c, d, QXPDFN_V);
      if (v && v->isString()) {
        f->values.emplace_back();
        f->values.back().setData(v->getString());
      } else if (QXPtr<QXPDFObjectArray> list = arrayOf(v)) {
        for (int i = 0; i < list->size(); ++i) {
          QXPDFObjectPtr e = elementOf(c, list, i);
          if (!e || !e->isString()) {
            w.element(list, i);
            return false;
          }
          f->values.emplace_back();
          f->values.back().setData(e->getString());
        }
      }
      QXPDFObjectPtr ti = valueOf(c, d, QXPDFN_TI);
      if (ti && ti->isInteger()) f->topIndex = ti->getInteger();
      if (QXPtr<QXPDFObjectArray> list = arrayOf(valueOf(c, d, QXPDFN_I))) {
        for (int i = 0; i < list->size(); ++i) {
          QXPDFObjectPtr e = elementOf(c, list, i);
          if (!e || !e->isInteger()) {
            w.element(list, i);
            return false;
          }
          f->indices.push_back(e->getInteger());
        }
      }
      if (QXPtr<QXPDFObjectArray> opt = arrayOf(valueOf(c, d, QXPDFN_Opt))) {
        for (int i = 0; i < opt->size(); ++i) {
          QXPDFObjectPtr e = elementOf(c, opt, i);
          std::pair<QXPDFTextString, QXPDFTextString> option;
          if (e && e->isString()) {
            option.first.setData(e->getString());
          } else if (QXPtr<QXPDFObjectArray> pair = arrayOf(e)) {
            textOf(elementOf(c, pair, 0), option.first);
            textOf(elementOf(c, pair, 1), option.second);
          }
          f->options.push_back(option);
        }
      }
      return true;
    }
    case QXPDFN_Sig: {
      auto* f = static_cast<QXPDFFieldSignature*>(field)->data();
      if (QXPtr<QXPDFObjectDictionary> v = dictOf(nearest(c, d, QXPDFN_V))) readSignatureValue(c, v, f->value);
      if (QXPtr<QXPDFObjectDictionary> v = dictOf(nearest(c, d, QXPDFN_DV))) readSignatureValue(c, v, f->defaultValue);
      return true;
    }
    default: return true;
  }
}

// A facade of the kind /FT names; null for a name of no kind (warned), a plain field when
// /FT is absent and plain is allowed.
QXPDFField* makeField(QXPDFPageImpl* c, const QXPDFObjectDictionary* d, bool plainAllowed) {
  QXPDFObjectPtr ft = valueOf(c, d, QXPDFN_FT);
  if (!ft || !ft->isName()) {
    if (plainAllowed) return QXPDFPageImpl::makeInteractive<QXPDFFieldKindless>();
    Warn{c}.missing(d, QXPDFN_FT);
    return nullptr;
  }
  switch (ft->getPDFName()) {
    case QXPDFN_Btn: return QXPDFPageImpl::makeInteractive<QXPDFFieldButton>();
    case QXPDFN_Tx: return QXPDFPageImpl::makeInteractive<QXPDFFieldText>();
    case QXPDFN_Ch: return QXPDFPageImpl::makeInteractive<QXPDFFieldChoice>();
    case QXPDFN_Sig: return QXPDFPageImpl::makeInteractive<QXPDFFieldSignature>();
    default: Warn{c}.name(1126, d, ft->getQXName()); return nullptr;
  }
}

}  // namespace

QXPtr<QXPDFField> QXPDFPageImpl::readField(const QXPDFObjectDictionary* dict, QXPDFField* parent,
                                           std::vector<QXPtr<QXPDFField>>* list) {
  QXPDFInteractiveState& state = getInteractiveState();
  bool found = false;
  QXPtr<QXPDFField> cached = state.fields.find(dict, found);
  if (found) {
    // Met again: the caller's list gets what the first reading listed.
    if (cached && list) {
      for (QXPDFField* f : cached->impl()->listed) state.appendUnique(list, f);
    }
    return cached;
  }
  // A dictionary met again below itself (a /Kids cycle) or a tree too deep ends here.
  if (state.fieldsReading.count(dict)) return nullptr;
  NestingGuard depth(state.fieldDepth, QXPDFInteractiveState::MAX_FIELD_DEPTH);
  if (!depth.ok) return nullptr;
  state.fieldsReading.insert(dict);
  struct Done {
    QXPDFInteractiveState& s;
    const QXPDFObjectDictionary* d;
    ~Done() { s.fieldsReading.erase(d); }
  } done{state, dict};

  std::vector<QXPtr<QXPDFField>> scratch;
  std::vector<QXPtr<QXPDFField>>* out = list ? list : &scratch;
  const size_t start = out->size();
  QXPtr<QXPDFField> field(makeField(this, dict, true));
  if (!field) return nullptr;
  QXPDFFieldImpl* f = field->impl();
  Warn w{this};

  // Common part.
  f->dictionary = QXPtr<QXPDFObjectDictionary>(const_cast<QXPDFObjectDictionary*>(dict));
  readFieldEntries(this, dict, f);
  if (!f->partialName.empty()) f->fullName = parent ? joined(parent->impl()->fullName, f->partialName) : f->partialName;
  if (QXPtr<QXPDFObjectArray> kids = arrayOf(valueOf(this, dict, QXPDFN_Kids))) {
    for (int i = 0; i < kids->size(); ++i) {
      QXPtr<QXPDFObjectDictionary> kid = dictOf(elementOf(this, kids, i));
      if (!kid) {
        w.element(kids, i);
        return nullptr;
      }
      readField(kid, field.get(), out);
    }
  }
  readKind(this, dict, field.get());

  if (dict->contains(QXPDFName::toQXName(QXPDFN_Subtype))) {
    if (parent) {
      QXPDFFieldImpl* p = parent->impl();
      p->partialName = p->fullName;
      bool parentCached = false;
      state.fields.find(p->dictionary.get(), parentCached);
      if (!parentCached) {
        state.appendUnique(out, parent);
        state.fields.insert(p->dictionary.get(), QXPtr<QXPDFField>(parent));
      }
    } else {
      state.appendUnique(out, field.get());
    }
    QXPtr<QXPDFAnnotationWidget> widget(readWidgetAnnotation(dict).get());
    if (widget) {
      f->widget = widget.get();
      widget->data()->field = field;
    }
    if (parent) {
      f->parent = parent;
      QXPDFFieldImpl* p = parent->impl();
      if (!p->kids) p->kids.reset(new std::vector<QXPtr<QXPDFField>>);
      p->kids->push_back(field);
    }
  }
  for (size_t i = start; i < out->size(); ++i) f->listed.push_back((*out)[i].get());
  state.fields.insert(dict, field);
  return field;
}

QXPtr<QXPDFField> QXPDFPageImpl::readFieldAlone(const QXPDFObjectDictionary* dict) {
  QXPDFInteractiveState& state = getInteractiveState();
  bool found = false;
  QXPtr<QXPDFField> cached = state.fields.find(dict, found);
  if (found) return cached;
  QXPtr<QXPDFField> field(makeField(this, dict, false));
  if (field) {
    QXPDFFieldImpl* f = field->impl();
    f->dictionary = QXPtr<QXPDFObjectDictionary>(const_cast<QXPDFObjectDictionary*>(dict));
    readFieldEntries(this, dict, f);
    f->fullName = f->partialName;
    if (!readKind(this, dict, field.get())) field = nullptr;
  }
  state.fields.insert(dict, field);
  return field;
}

void QXPDFPageImpl::readFieldIntoList(const QXPDFObjectDictionary* dict, std::vector<QXPtr<QXPDFField>>* list) {
  readField(dict, nullptr, list);
}

QXPtr<QXPDFAcroForm> QXPDFImpl::readAcroForm() {
  QXCommonNS::QXMutex guard(getDocumentLock());
  QXPDFPageImpl* c = getMainContext();
  if (!c || !catalog_) return nullptr;
  QXPtr<QXPDFObjectDictionary> acro = dictOf(valueOf(c, catalog_, QXPDFN_AcroForm));
  if (!acro) return nullptr;
  QXPtr<QXPDFAcroForm> form(new QXPDFAcroForm());
  Warn w{c};
  QXPDFInteractiveState& state = c->getInteractiveState();
  auto readList = [&](const QXPDFObjectArray* fields, std::vector<QXPtr<QXPDFField>>* out) {
    state.forgetList();
    for (int i = 0; i < fields->size(); ++i) {
      QXPtr<QXPDFObjectDictionary> d = dictOf(elementOf(c, fields, i));
      if (!d) {
        w.element(fields, i);
        continue;
      }
      c->readFieldIntoList(d, out);
    }
    state.forgetList();
  };
  QXPtr<QXPDFObjectArray> fields = arrayOf(valueOf(c, acro, QXPDFN_Fields));
  if (!fields) {
    w.missing(acro, QXPDFN_Fields);
    return nullptr;
  }
  readList(fields, form->impl_->fields.get());
  QXPDFObjectPtr need = valueOf(c, acro, QXPDFN_NeedAppearances);
  if (need) form->impl_->needAppearances = need->isTrue();
  QXPDFObjectPtr sig = valueOf(c, acro, QXPDFN_SigFlags);
  if (sig) form->impl_->sigFlags = static_cast<uint32_t>(sig->isNumber() ? sig->getInteger() : 0);
  if (QXPtr<QXPDFObjectArray> co = arrayOf(valueOf(c, acro, QXPDFN_CO))) {
    form->impl_->calculationOrder.reset(new std::vector<QXPtr<QXPDFField>>);
    readList(co, form->impl_->calculationOrder.get());
  }
  return form;
}

QXPtr<QXPDFAction> QXPDFImpl::readOpenAction() {
  QXCommonNS::QXMutex guard(getDocumentLock());
  QXPDFPageImpl* c = getMainContext();
  if (!c || !catalog_) return nullptr;
  QXPDFObjectPtr open = valueOf(c, catalog_, QXPDFN_OpenAction);
  if (QXPtr<QXPDFObjectDictionary> d = dictOf(open)) return c->readAction(d);
  if (open && open->isArray()) {
    QXPtr<QXPDFActionGoTo> go(QXPDFPageImpl::makeInteractive<QXPDFActionGoTo>(false));
    go->data()->destination = c->readDestination(open);
    return QXPtr<QXPDFAction>(go.get());
  }
  return nullptr;
}

}  // namespace QXPDFNS
