// The page tree: nodes created as walks pass through them, pages by number and numbers by
// object, and the page boxes with their defaults.
#include <algorithm>
#include <set>

#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"

namespace QXPDFNS {

using QXCommonNS::QXMutex;

namespace {

QXPDFName typeOf(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict) {
  QXPDFObjectPtr type = context->getDictionaryValue(dict, QXPDFN_Type);
  return type && type->isName() ? type->getPDFName() : QXPDFName();
}

// A kid that is an inner node: /Type /Pages with kids of its own. One typed /Pages
// without /Kids is a page that says the wrong type.
bool isInnerNode(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict) {
  if (typeOf(context, dict) != QXPDFN_Pages) return false;
  QXPDFObjectPtr kids = context->getDictionaryValue(dict, QXPDFN_Kids);
  return kids && kids->isArray();
}

}  // namespace

QXPDFImpl::PageTreeNode::PageTreeNode(QXPDFPageImpl* context, const QXPtr<QXPDFObjectDictionary>& dict,
                                      PageTreeNodePages* parent, int32_t index, int32_t firstPage,
                                      QXPDFNameEnum expectedType)
    : dictionary_(dict), parent_(parent), index_(index), firstPage_(firstPage),
      depth_(parent ? parent->getDepth() + 1 : 0) {
  if (typeOf(context, dict.get()) != expectedType) {
    context->getReporter()->reportError(1068, static_cast<int32_t>(dict->getPosition()), QXPDFName(QXPDFN_Type),
                                        QXPDFName(expectedType));
  }
}

namespace {

// The leaves below a /Pages dictionary, for a node whose /Count cannot be right; nodes
// met twice (a cycle, a shared node) and those too deep are not counted.
int64_t countLeaves(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict, std::set<uint32_t>& seen, int depth) {
  if (depth >= QXPDFImpl::MAX_PAGE_TREE_DEPTH) return 0;
  QXPDFObjectPtr kids = context->getDictionaryValue(dict, QXPDFN_Kids);
  if (!kids || !kids->isArray()) return 0;
  const auto* array = static_cast<const QXPDFObjectArray*>(kids.get());
  int64_t leaves = 0;
  for (int i = 0; i < array->size() && leaves < INT32_MAX; ++i) {
    QXPDFObjectPtr kid = context->getArrayElement(array, i);
    if (!kid || !kid->isDictionary()) continue;
    const auto* kidDict = static_cast<const QXPDFObjectDictionary*>(kid.get());
    if (!isInnerNode(context, kidDict)) {
      ++leaves;
      continue;
    }
    const uint32_t n = kidDict->getObjectId().getObjectNum();
    if (n != 0 && !seen.insert(n).second) continue;
    leaves += countLeaves(context, kidDict, seen, depth + 1);
  }
  return leaves;
}

}  // namespace

QXPDFImpl::PageTreeNodePages::PageTreeNodePages(QXPDFPageImpl* context, const QXPtr<QXPDFObjectDictionary>& dict,
                                                PageTreeNodePages* parent, int32_t index, int32_t firstPage)
    : PageTreeNode(context, dict, parent, index, firstPage, QXPDFN_Pages) {
  QXPDFObjectPtr count = context->getDictionaryValue(dict, QXPDFN_Count);
  int64_t value = 0;
  if (count && count->isInteger() && count->getInteger() > 0) {
    value = count->getInteger();
  } else {
    if (!count || !count->isInteger()) {
      context->getReporter()->reportError(1067, static_cast<int32_t>(dict->getPosition()), QXPDFName(QXPDFN_Count));
    }
    // No pages counted over kids that hold some: the kids are counted instead.
    std::set<uint32_t> seen;
    if (const uint32_t n = dict->getObjectId().getObjectNum()) seen.insert(n);
    value = countLeaves(context, dict.get(), seen, getDepth());
    if (value > 0 && count && count->isInteger()) {
      context->getReporter()->reportError(1067, static_cast<int32_t>(dict->getPosition()), QXPDFName(QXPDFN_Count));
    }
  }
  // No range may reach past the largest page number.
  count_ = static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX - static_cast<int64_t>(firstPage) + 1));
}

void QXPDFImpl::buildPageTreeRoot() {
  QXMutex guard(pageTreeLock_);
  pageTreeRoot_ = nullptr;
  innerNodes_.clear();
  loadedNodes_ = 0;
  QXPDFObjectPtr pages = catalog_->get(QXPDFN_Pages) ? context_->getDictionaryValue(catalog_, QXPDFN_Pages) : nullptr;
  if (!pages || !pages->isDictionary()) {
    // The tree is lost: the page objects found among the file's objects, in its order.
    if (QXPtr<QXPDFObjectDictionary> found = xref_->scannedPageTree()) {
      reportError(2501, 0);
      pages = found.get();
    }
  }
  if (!catalog_->get(QXPDFN_Pages) && (!pages || !pages->isDictionary())) {
    reportError(219, static_cast<int32_t>(catalog_->getPosition()), QXPDFName(QXPDFN_Pages));
    return;
  }
  if (!pages || !pages->isDictionary()) {
    reportError(218, static_cast<int32_t>(pages ? pages->getPosition() : catalog_->getPosition()));
    return;
  }
  QXPtr<QXPDFObjectDictionary> dict(pages);
  if (const uint32_t n = dict->getObjectId().getObjectNum()) innerNodes_.insert(n);
  pageTreeRoot_ = new PageTreeNodePages(context_.get(), dict, nullptr, 0, 1);
}

int32_t QXPDFImpl::getPageCount() const {
  if (isFastAccess()) return std::max(linearization_->pageCount, 0);
  return pageTreeRoot_ ? pageTreeRoot_->getPageCount() : 0;
}

bool QXPDFImpl::loadKids(PageTreeNodePages* node, PageRef* out, int32_t number, uint32_t objectNumber,
                         int32_t& found) {
  node->loaded_ = true;
  ++loadedNodes_;
  const QXPtr<QXPDFObjectDictionary>& dict = node->getDictionary();
  QXPDFObjectPtr kids = context_->getDictionaryValue(dict, QXPDFN_Kids);
  if (!kids || !kids->isArray()) {
    reportError(1067, static_cast<int32_t>(dict->getPosition()), QXPDFName(QXPDFN_Kids));
    return false;
  }
  const auto* array = static_cast<const QXPDFObjectArray*>(kids.get());
  const bool cut = node->getDepth() + 1 >= MAX_PAGE_TREE_DEPTH;
  int64_t d = node->getFirstPage();
  bool result = false;
  PageTreeNodePages* enter = nullptr;  // the inner kid holding the page, entered after the loop
  for (int i = 0; i < array->size(); ++i) {
    QXPDFObjectPtr element = array->getAt(i);
    QXPDFObjectPtr kid = context_->getArrayElement(array, i);
    const int32_t where = static_cast<int32_t>(element ? element->getPosition() : dict->getPosition());
    if (!kid || !kid->isDictionary() || cut) {
      reportError(1044, where);
      continue;
    }
    QXPtr<QXPDFObjectDictionary> kidDict(kid);
    const int32_t first = static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX));
    if (isInnerNode(context_.get(), kidDict.get())) {
      const uint32_t n = kidDict->getObjectId().getObjectNum();
      if (n != 0 && !innerNodes_.insert(n).second) {
        reportError(1044, where);  // already in the tree: a cycle or a shared node
        continue;
      }
      QXPtr<PageTreeNodePages> pages(new PageTreeNodePages(context_.get(), kidDict, node, i, first));
      node->kids_.push_back(QXPtr<PageTreeNode>(pages.get()));
      if (objectNumber != 0) {
        // The whole subtree is read, also once the page has been found.
        const int32_t n = findPageNumber(objectNumber, pages.get());
        if (found == 0) found = n;
      } else if (number >= d && number < d + pages->getPageCount() && !enter) {
        enter = pages.get();
      }
      d += pages->getPageCount();
    } else {
      QXPtr<PageTreeNodePage> page(new PageTreeNodePage(context_.get(), kidDict, node, i, first));
      node->kids_.push_back(QXPtr<PageTreeNode>(page.get()));
      if (objectNumber != 0 && found == 0 && kidDict->getObjectId().getObjectNum() == objectNumber) {
        found = first;
      }
      if (out && number == d && !result && !enter) {
        out->node = page;
        out->dictionary = kidDict;
        out->number = number;
        result = true;
      }
      d += 1;
    }
  }
  if (enter && out) result = findPage(*out, number, enter);
  return result;
}

bool QXPDFImpl::findPage(PageRef& out, int32_t number, PageTreeNodePages* node) {
  QXMutex guard(pageTreeLock_);
  if (!node) return false;
  const int64_t first = node->getFirstPage();
  if (number < first || number >= first + node->getPageCount()) return false;
  if (!node->kidsLoaded()) {
    int32_t unused = 0;
    return loadKids(node, &out, number, 0, unused);
  }
  size_t lo = 0, hi = node->kids_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    PageTreeNode* kid = node->kids_[mid].get();
    const int64_t kidFirst = kid->getFirstPage();
    if (kid->isA(PageTreeNodePages::getStaticTypeID())) {
      if (number >= kidFirst && number < kidFirst + kid->getPageCount()) {
        return findPage(out, number, static_cast<PageTreeNodePages*>(kid));
      }
    } else if (kidFirst == number) {
      out.node = static_cast<PageTreeNodePage*>(kid);
      out.dictionary = kid->getDictionary();
      out.number = number;
      return true;
    }
    if (kidFirst < number) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return false;
}

int32_t QXPDFImpl::findPageNumber(uint32_t objectNumber, PageTreeNodePages* node) {
  QXMutex guard(pageTreeLock_);
  if (!node || objectNumber == 0) return 0;
  if (!node->kidsLoaded()) {
    int32_t found = 0;
    loadKids(node, nullptr, 0, objectNumber, found);
    return found;
  }
  int64_t c = node->getFirstPage();
  for (const auto& kid : node->kids_) {
    if (kid->isA(PageTreeNodePages::getStaticTypeID())) {
      if (int32_t n = findPageNumber(objectNumber, static_cast<PageTreeNodePages*>(kid.get()))) return n;
      c += kid->getPageCount();
    } else {
      if (kid->getDictionary()->getObjectId().getObjectNum() == objectNumber) return static_cast<int32_t>(c);
      c += 1;
    }
  }
  return 0;
}

QXPDFParentChain QXPDFImpl::parentChain(const PageTreeNode* node) {
  QXPDFParentChain chain;
  for (const PageTreeNode* p = node ? node->getParent() : nullptr; p; p = p->getParent()) {
    chain.push_back(p->getDictionary());
  }
  return chain;
}

QXPDFPageImpl* QXPDFImpl::createPageContext() {
  auto* context = new QXPDFPageImpl(input_, this, context_->getLexer().getBaseOffset());
  context->setXref(xref_.get());
  context->setBegun(true);
  context->setDecryptor(this);
  context->setDocument(this);
  return context;
}

QXPtr<QXPDFPage> QXPDFImpl::getPage(int32_t number) {
  completeDocument();
  if (number <= 0 || number > getPageCount()) return nullptr;
  PageRef ref;
  if (!findPage(ref, number, pageTreeRoot_.get())) return nullptr;
  return QXPtr<QXPDFPage>(new QXPDFPage(this, ref));
}

int32_t QXPDFImpl::getPageNumber(uint32_t objectNumber) {
  completeDocument();
  return findPageNumber(objectNumber, pageTreeRoot_.get());
}

bool QXPDFImpl::readBox(QXPDFPageImpl& context, QXPDFObjectDictionary* page, const QXPDFParentChain& parents,
                        QXPDFNameEnum key, QXPDFRect& out) {
  if (key != QXPDFN_MediaBox && key != QXPDFN_CropBox) {
    if (context.getRectangleAttribute(page, out, QXPDFName(key), false)) return true;
  }
  if (key != QXPDFN_MediaBox && context.getRectangleAttribute(page, out, QXPDFName(QXPDFN_CropBox), false, parents)) {
    return true;
  }
  return context.getRectangleAttribute(page, out, QXPDFName(QXPDFN_MediaBox), true, parents);
}

int32_t QXPDFImpl::readRotate(QXPDFPageImpl& context, QXPDFObjectDictionary* page, const QXPDFParentChain& parents) {
  int32_t rotate = 0;
  return context.getIntegerAttribute(page, rotate, QXPDFName(QXPDFN_Rotate), false, parents) ? rotate : 0;
}

float QXPDFImpl::readUserUnit(QXPDFPageImpl& context, QXPDFObjectDictionary* page, const QXPDFParentChain& parents) {
  float unit = 1.0f;
  return context.getNumberAttribute(page, unit, QXPDFName(QXPDFN_UserUnit), false, parents) ? unit : 1.0f;
}

bool QXPDFImpl::getPageBox(int32_t number, QXPDFNameEnum key, QXPDFRect& out) {
  completeDocument();
  PageRef ref;
  if (!findPage(ref, number, pageTreeRoot_.get())) return false;
  return readBox(*context_, ref.dictionary.get(), parentChain(ref.node.get()), key, out);
}

int32_t QXPDFImpl::getPageRotate(int32_t number) {
  completeDocument();
  PageRef ref;
  if (!findPage(ref, number, pageTreeRoot_.get())) return 0;
  return readRotate(*context_, ref.dictionary.get(), parentChain(ref.node.get()));
}

}  // namespace QXPDFNS
