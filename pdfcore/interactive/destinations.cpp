// Destinations, the named-destination lookup and the document outline.
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "interactive_state.h"
#include "interactive_util.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfdestination.h"
#include "pdfcore/qxpdferror.h"
#include "pdfcore/qxpdfimpl.h"

namespace QXPDFNS {

using namespace interactive;

QXPDFDestination::~QXPDFDestination() { delete impl_; }

int QXPDFDestination::pageNumberOf(const QXPDF& document) const { return impl_->getPageNumber(document.getImpl()); }

QXPDFExplicitDestination::QXPDFExplicitDestination() : QXPDFDestination(new QXPDFExplicitDestinationImpl) {}
QXPDFNamedDestination::QXPDFNamedDestination() : QXPDFDestination(new QXPDFNamedDestinationImpl) {}

int32_t QXPDFExplicitDestinationImpl::getPageNumber(QXPDFImpl* document) {
  if (pageNumber == 0 && pageObject && document) {
    pageNumber = document->getPageNumber(pageObject->getObjectId().getObjectNum());
  }
  return pageNumber;
}

int32_t QXPDFNamedDestinationImpl::getPageNumber(QXPDFImpl* document) {
  if (pageNumber == 0 && document) {
    QXPtr<QXPDFDestination> target = document->resolveNamedDestination(name);
    if (target && target->getDestinationType() == QXPDFDestination::DestinationExplicit) {
      pageNumber = static_cast<QXPDFExplicitDestination*>(target.get())->impl()->getPageNumber(document);
    }
  }
  return pageNumber;
}

QXPtr<QXPDFDestination> QXPDFPageImpl::readDestination(const QXPDFObjectPtr& object) {
  QXPDFObjectPtr o = resolveIndirect(object);
  if (!o || o->isNull()) return nullptr;
  if (QXPtr<QXPDFObjectArray> a = arrayOf(o)) {
    if (a->size() < 1) return nullptr;
    QXPDFObjectPtr page = elementOf(this, a, 0);
    QXPtr<QXPDFExplicitDestination> dest(new QXPDFExplicitDestination());
    QXPDFExplicitDestinationImpl* impl = dest->impl();
    if (QXPtr<QXPDFObjectDictionary> d = dictOf(page)) {
      QXPDFObjectPtr type = valueOf(this, d, QXPDFN_Type);
      if (!type || type->getPDFName() != QXPDFN_Page) {
        Warn{this}.invalid(d, QXPDFN_Type, QXPDFName(QXPDFN_Page));
        return nullptr;
      }
      impl->pageObject = page;
      QXPDFImpl* document = getDocument();
      if (document && page->getObjectId().getObjectNum() != 0) {
        impl->pageNumber = document->getPageNumber(page->getObjectId().getObjectNum());
      }
    } else if (page && page->isInteger()) {
      const int64_t n = static_cast<int64_t>(page->getInteger()) + 1;
      impl->pageNumber = n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
    } else if (!page || !page->isNull()) {
      return nullptr;
    }
    QXPDFObjectPtr kind = elementOf(this, a, 1);
    if (!kind || !kind->isName()) return nullptr;
    switch (kind->getPDFName()) {
      case QXPDFN_Fit: case QXPDFN_FitB: case QXPDFN_FitBH: case QXPDFN_FitBV:
      case QXPDFN_FitH: case QXPDFN_FitR: case QXPDFN_FitV: case QXPDFN_XYZ: break;
      default: return nullptr;
    }
    impl->kind = kind->getPDFName();
    for (int i = 2; i < a->size(); ++i) {
      QXPDFObjectPtr v = a->getAt(i);
      impl->params.push_back(v && v->isNumber() ? v->getNumber() : std::numeric_limits<float>::quiet_NaN());
    }
    return QXPtr<QXPDFDestination>(dest.get());
  }
  if (o->isName() || o->isString()) {
    QXPtr<QXPDFNamedDestination> dest(new QXPDFNamedDestination());
    if (o->isName()) {
      dest->impl()->name = o->getQXString();
    } else {
      QXPDFTextString text;
      text.setData(o->getString());
      dest->impl()->name = text.getConnectedString();
    }
    return QXPtr<QXPDFDestination>(dest.get());
  }
  return nullptr;
}

QXPtr<QXPDFDestination> QXPDFImpl::resolveNamedDestination(const UnicodeString& name) {
  QXCommonNS::QXMutex guard(getDocumentLock());
  QXPDFPageImpl* context = getMainContext();
  if (!context) return nullptr;
  QXPDFObjectPtr value = getNamedDestinationValue(name);
  if (!getNames()) {
    // The catalog's /Dests: whatever the reader makes of the value; nothing reported.
    return value ? context->readDestination(value) : nullptr;
  }
  if (QXPtr<QXPDFObjectDictionary> d = dictOf(value)) value = valueOf(context, d, QXPDFN_D);
  else if (!value || !value->isArray()) value = nullptr;
  if (!value) {
    reportError(1119, 0, QXCommonNS::QXName(name));
    return nullptr;
  }
  return context->readDestination(value);
}

QXPtr<QXPDFDestination> QXPDFImpl::resolveNamedDestination(QXPDFDestination* destination) {
  if (destination && destination->getDestinationType() == QXPDFDestination::DestinationNamed) {
    return resolveNamedDestination(static_cast<QXPDFNamedDestination*>(destination)->getName());
  }
  return QXPtr<QXPDFDestination>(destination);
}

// Outline items.
QXPDFOutlineItem::QXPDFOutlineItem() : impl_(new QXPDFOutlineItemImpl) {}
QXPDFOutlineItem::~QXPDFOutlineItem() { delete impl_; }
QXPDFOutlineItem* QXPDFOutlineItem::getParentItem() const { return impl_->parent; }
QXPDFOutlineItem* QXPDFOutlineItem::getPrevItem() const { return impl_->prev; }
QXPDFOutlineItem* QXPDFOutlineItem::getNextItem() const { return impl_->next; }
QXPDFOutlineItem* QXPDFOutlineItem::getFirstChildItem() const { return impl_->first; }
QXPDFOutlineItem* QXPDFOutlineItem::getLastChildItem() const { return impl_->last; }
int QXPDFOutlineItem::getChildItemCount() const { return impl_->count; }
const QXPDFTextString& QXPDFOutlineItem::getTitle() const { return impl_->title; }
QXPDFAction* QXPDFOutlineItem::getAction() const { return impl_->action.get(); }
QXCommonNS::QXColor QXPDFOutlineItem::getColorValue() const { return impl_->color; }
unsigned int QXPDFOutlineItem::getFlags() const { return impl_->flags; }
bool QXPDFOutlineItem::isRoot() const { return impl_->root; }

int QXPDFOutlineItem::getIndent() const {
  if (impl_->root) return 0;
  // Parent links may loop; a chain longer than the outline cannot be real.
  int indent = 0;
  std::set<const QXPDFOutlineItem*> seen{this};
  for (const QXPDFOutlineItem* p = impl_->parent; p && seen.insert(p).second; p = p->impl_->parent) ++indent;
  return indent;
}

QXPDFDocumentOutline::~QXPDFDocumentOutline() = default;

QXPtr<QXPDFDocumentOutline> QXPDFImpl::readDocumentOutline() {
  QXCommonNS::QXMutex guard(getDocumentLock());
  QXPDFPageImpl* c = getMainContext();
  if (!c || !catalog_) return nullptr;
  QXPDFObjectPtr outlines = valueOf(c, catalog_, QXPDFN_Outlines);
  QXPtr<QXPDFObjectDictionary> root = dictOf(outlines);
  if (!root) return nullptr;
  QXPtr<QXPDFDocumentOutline> outline(new QXPDFDocumentOutline());
  uint32_t synthetic = 0;
  // Items by their dictionaries' keys; a dictionary without one gets a key of its own.
  auto keyOf = [&](const QXPDFObjectImpl* d) {
    const uint32_t k = d->getCacheKey();
    return k != 0 ? k : ++synthetic;
  };
  QXPtr<QXPDFOutlineItem> top(new QXPDFOutlineItem());
  top->impl_->root = true;
  outline->items_.emplace(keyOf(root), top);
  outline->top_ = top.get();
  checkType(c, root, QXPDFN_Outlines);
  QXPDFObjectPtr count = valueOf(c, root, QXPDFN_Count);
  if (count && count->isInteger()) top->impl_->count = count->getInteger();

  // Items are read from a work list, each once: links to an item not yet read create it
  // in the table and queue its dictionary, so neither long sibling chains nor deep
  // nesting recurse, and every cycle ends at an item already in the table.
  std::vector<std::pair<QXPDFOutlineItem*, QXPDFObjectPtr>> pending;
  std::set<QXPDFOutlineItem*> failed;
  auto itemFor = [&](const QXPDFObjectPtr& value) -> QXPDFOutlineItem* {
    QXPtr<QXPDFObjectDictionary> d = dictOf(value);
    if (!d) return nullptr;
    const uint32_t k = keyOf(d);
    auto it = outline->items_.find(k);
    if (it != outline->items_.end()) return it->second.get();
    QXPtr<QXPDFOutlineItem> item(new QXPDFOutlineItem());
    outline->items_.emplace(k, item);
    pending.emplace_back(item.get(), value);
    return item.get();
  };
  auto link = [&](const QXPDFObjectDictionary* d, QXPDFNameEnum key) -> QXPDFOutlineItem* {
    try {
      return itemFor(valueOf(c, d, key));
    } catch (const QXPDFError& e) {
      reportAsWarning(e);
      return nullptr;
    }
  };
  top->impl_->first = link(root, QXPDFN_First);
  top->impl_->last = link(root, QXPDFN_Last);
  while (!pending.empty()) {
    auto [item, value] = pending.back();
    pending.pop_back();
    QXPtr<QXPDFObjectDictionary> d = dictOf(value);
    QXPDFOutlineItemImpl* impl = item->impl_;
    try {
      impl->parent = link(d, QXPDFN_Parent);
      impl->prev = link(d, QXPDFN_Prev);
      impl->next = link(d, QXPDFN_Next);
      impl->first = link(d, QXPDFN_First);
      impl->last = link(d, QXPDFN_Last);
      QXPDFObjectPtr title = valueOf(c, d, QXPDFN_Title);
      if (title && title->isString()) impl->title.setData(title->getString());
      QXPDFObjectPtr n = valueOf(c, d, QXPDFN_Count);
      if (n && n->isInteger()) impl->count = n->getInteger();
      if (QXPtr<QXPDFObjectDictionary> a = dictOf(valueOf(c, d, QXPDFN_A))) impl->action = c->readAction(a);
      if (d->contains(QXPDFName::toQXName(QXPDFN_Dest))) {
        QXPtr<QXPDFActionGoTo> go(QXPDFPageImpl::makeInteractive<QXPDFActionGoTo>(false));
        go->data()->destination = c->readDestination(valueOf(c, d, QXPDFN_Dest));
        impl->action = QXPtr<QXPDFAction>(go.get());
      }
      valueOf(c, d, QXPDFN_SE);
      if (QXPtr<QXPDFObjectArray> color = arrayOf(valueOf(c, d, QXPDFN_C))) color->getColor(impl->color);
      QXPDFObjectPtr f = valueOf(c, d, QXPDFN_F);
      if (f && f->isInteger()) impl->flags = static_cast<uint32_t>(f->getInteger());
    } catch (const QXPDFError& e) {
      reportAsWarning(e);
      failed.insert(item);
    }
  }
  // An item whose entries could not be read stays in the table; its holders get null.
  if (!failed.empty()) {
    for (auto& [key, item] : outline->items_) {
      QXPDFOutlineItemImpl* impl = item->impl_;
      for (QXPDFOutlineItem** p : {&impl->parent, &impl->prev, &impl->next, &impl->first, &impl->last}) {
        if (*p && failed.count(*p)) *p = nullptr;
      }
    }
  }
  return outline;
}

}  // namespace QXPDFNS
