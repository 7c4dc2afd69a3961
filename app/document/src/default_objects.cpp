/*
 * Holds the template objects that carry default attributes: one per object type, and a second set
 * for three special kinds. Both lists are indexed directly by type or kind, with slot 0 kept null
 * so that numbering starts at 1. The lists own their objects, and loading from XML replaces an
 * object in its slot, so a pointer from Get must not be kept across a load. A bad XML element is
 * skipped and the default it would have replaced survives.
 */
#include "document/default_objects.h"

#include "corelib/qxxml.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "foundation/cux_archive.h"

using namespace QXCommonNS;

namespace {

CPWObject* makeDefault(int32_t type) {
  return CPenwickDoc::NewPWObject3(true, RECT{0, 0, 0, 0}, type, 0, 0, {}, 0);
}

// Object type for each special kind, indexed by kind; entry 0 only fills the place of the unused
// kind.
const int32_t kSpcTypes[4] = {0, PWOBJ_RECT, PWOBJ_LINE, PWOBJ_LINE};

// Starts at 1 because slot 0 is the null placeholder.
void writeObjects(QXXmlSerializer* s, const std::vector<CPWObject*>& objects) {
  QXName prefix(GetAppContext().GetXmlPrefix());
  const QXName object("object");
  for (size_t i = 1; i < objects.size(); ++i) {
    if (!objects[i]) continue;
    s->startTag(QXName(), prefix, object);
    objects[i]->SaveToXml(s);
    s->endTag(QXName(), object);
  }
}

template <class Each>
void eachObjectElement(QXElement* element, Each each) {
  if (!element) return;
  const QXName object("object");
  for (QXNode* n = element->getFirstChild(); n; n = n->getNextSibling())
    if (n->isElementNode() && n->getLocalName() == object) each(static_cast<QXElement*>(n));
}

}  // namespace

CPWDefaultObjects::CPWDefaultObjects() {
  m_objects.push_back(nullptr);
  for (int32_t t = 1; t <= 16; ++t) {
    CPWObject* o = makeDefault(t);
    o->InitDefaultStyle();
    m_objects.push_back(o);
  }
}

CPWDefaultObjects::~CPWDefaultObjects() {
  for (CPWObject* o : m_objects) delete o;
  m_objects.clear();
}

// Copies into the existing objects instead of replacing them, so pointers obtained from Get stay
// valid.
CPWDefaultObjects& CPWDefaultObjects::operator=(const CPWDefaultObjects& other) {
  if (this == &other) return *this;
  for (int32_t t = 1; t <= 16; ++t)
    if (Get(t) && other.Get(t)) Get(t)->Copy(*other.Get(t));
  return *this;
}

CPWObject* CPWDefaultObjects::Get(int32_t type) const {
  return type >= 1 && type < static_cast<int32_t>(m_objects.size()) ? m_objects[type] : nullptr;
}

void CPWDefaultObjects::SaveToXml(QXXmlSerializer* s) const { writeObjects(s, m_objects); }

void CPWDefaultObjects::LoadFromXml(QXElement* element, int32_t version) {
  eachObjectElement(element, [&](QXElement* e) {
    QXValue type = e->getAttribute(QXName("type"));
    if (type.isNull() || type.getStringValue().isEmpty()) return;
    int32_t t = CPWObject::GetTypeFromName(e);
    if (t == 0) return;
    // Loaded into a new object first, so a failed load cannot leave the current default half
    // changed.
    CPWObject* o = makeDefault(t);
    if (!o->LoadFromXml(version, e, nullptr) || t < 1 || t > 16) {
      delete o;
      return;
    }
    delete m_objects[t];
    m_objects[t] = o;
  });
}

void CPWDefaultObjects::Serialize(CUXArchive& ar) {
  if (ar.IsStoring()) {
    // The count includes the empty slot 0: 17 is written, followed by 16 entries. Reading runs
    // from 1 to n - 1 to match.
    ar.WriteInt(static_cast<int32_t>(m_objects.size()));
    for (int32_t t = 1; t <= 16; ++t) {
      ar.WriteShort(static_cast<int16_t>(m_objects[t]->GetType()));
      m_objects[t]->Serialize(ar);
    }
    return;
  }
  int32_t n = 0;
  ar.ReadInt(n);
  if (n < 2) return;
  for (int32_t i = 1; i < n; ++i) {
    int16_t type = 0;
    ar.ReadShort(type);
    // Every entry is read in full, even one without a place, because the next entry starts where
    // this one ends in the archive.
    CPWObject* tmp = makeDefault(type);
    try {
      tmp->Serialize(ar);
    } catch (...) {
      // Frees the temporary before passing the error on; defaults copied from earlier entries keep
      // their new values.
      delete tmp;
      throw;
    }
    // The position decides, not the type; entries beyond the 16th have no place.
    if (i <= 16) m_objects[i]->Copy(*tmp);
    delete tmp;
  }
}

void CPWDefaultSpcObjects::RemoveAll() {
  for (CPWObject* o : m_objects) delete o;
  m_objects.clear();
}

// Fills slots 1 to 3, which LoadFromXml relies on being there. Kinds 2 and 3 are both lines and
// differ here only in their kind number.
void CPWDefaultSpcObjects::Reset() {
  RemoveAll();
  m_objects.push_back(nullptr);
  for (int32_t kind = 1; kind <= 3; ++kind) {
    CPWObject* o = makeDefault(kSpcTypes[kind]);
    o->SetSpcKind(kind);
    if (kind == 1) {
      o->SetLineColor(-1);
      o->SetFillColor(0xFFFF);
      o->SetFillTransparency(70);
    } else {
      o->SetLineColor(255);
    }
    m_objects.push_back(o);
  }
}

CPWObject* CPWDefaultSpcObjects::Get(int32_t kind) const {
  return kind >= 1 && kind < static_cast<int32_t>(m_objects.size()) ? m_objects[kind] : nullptr;
}

void CPWDefaultSpcObjects::SaveToXml(QXXmlSerializer* s) const { writeObjects(s, m_objects); }

void CPWDefaultSpcObjects::LoadFromXml(QXElement* element, int32_t version) {
  eachObjectElement(element, [&](QXElement* e) {
    int32_t kind = CPWObject::GetSpcKindFromName(e);
    // The kind picks the slot, so anything outside 1 to 3 is ignored; of several elements with the
    // same kind the last one that loads wins.
    if (kind < 1 || kind > 3) return;
    CPWObject* o = makeDefault(kSpcTypes[kind]);
    bool ok = o->LoadFromXml(version, e, nullptr);
    if (!ok) {
      delete o;
      return;
    }
    // The index fixes the class, whatever "type" said.
    o->SetType(kSpcTypes[kind]);
    delete m_objects[kind];
    m_objects[kind] = o;
  });
}
