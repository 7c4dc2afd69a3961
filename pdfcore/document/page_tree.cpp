// The page tree: nodes created as walks pass through them, pages by number and numbers by
// object, and the page boxes with their defaults.
#include <algorithm>
#include <map>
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

QXPDFImpl::PageTreeNodePages::PageTreeNodePages(QXPDFPageImpl* context, const QXPtr<QXPDFObjectDictionary>& dict,
                                                PageTreeNodePages* parent, int32_t index, int32_t firstPage)
    : PageTreeNode(context, dict, parent, index, firstPage, QXPDFN_Pages) {
  QXPDFObjectPtr count = context->getDictionaryValue(dict, QXPDFN_Count);
  if (count && count->isInteger()) declared_ = count->getInteger();
  else context->getReporter()->reportError(1067, static_cast<int32_t>(dict->getPosition()), QXPDFName(QXPDFN_Count));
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
  if (!isInnerNode(context_.get(), dict.get()) && typeOf(context_.get(), dict.get()) == QXPDFN_Page) {
    // /Pages names a page: a tree of that one page.
    reportError(1068, static_cast<int32_t>(dict->getPosition()), QXPDFName(QXPDFN_Type), QXPDFName(QXPDFN_Pages));
    QXPtr<QXPDFObjectArray> kids(new QXPDFObjectArray(0));
    QXPDFObjectPtr named = catalog_->get(QXPDFN_Pages);
    kids->append(named && named->getObjectType() == QXPDFObjectTypeIndirect ? named.get() : dict.get());
    QXPtr<QXPDFObjectDictionary> tree(new QXPDFObjectDictionary(0));
    tree->put(QXPDFName::toQXName(QXPDFN_Type), new QXPDFObjectName(QXPDFName(QXPDFN_Pages)));
    tree->put(QXPDFName::toQXName(QXPDFN_Kids), kids.get());
    tree->put(QXPDFName::toQXName(QXPDFN_Count), new QXPDFObjectInteger(1));
    dict = tree;
  }
  if (const uint32_t n = dict->getObjectId().getObjectNum()) innerNodes_.insert(n);
  pageTreeRoot_ = new PageTreeNodePages(context_.get(), dict, nullptr, 0, 1);
  // No page past a root's positive /Count is numbered.
  const int64_t declared = pageTreeRoot_->declared_;
  loadPageTree(declared > 0 ? static_cast<int32_t>(std::min<int64_t>(declared, INT32_MAX)) : INT32_MAX);
}

void QXPDFImpl::loadPageTree(int32_t most) {
  // Depth first, every kid in its order: a page takes the next number, an inner node is
  // entered, and each node's count is the pages found below it. A node met before is read
  // again under each parent it stands in; kids that are no dictionary, nodes that are their
  // own ancestors (a cycle), nodes past the depth bound and what shared nodes give past their
  // bound are passed over; the pages found before and after them keep their numbers. Shared
  // nodes give no page past the file's count of objects (as many pages as those can be without
  // sharing) and their kids are bounded in all: nodes shared at every level multiply. A node
  // read whole without a page (nothing below it passed over for the path it stood on) gives
  // none where it stands again as deep or deeper, and is not read again.
  struct Frame {
    PageTreeNodePages* node;
    QXPDFObjectPtr kids;
    int next;
    uint32_t object;  // the node's object number (0: none)
    bool repeated;    // read again: the node, or one above it, was met before
    int64_t cuts;     // `cuts` when the node was entered
  };
  std::vector<Frame> path;
  std::set<uint32_t> ancestors;  // the object numbers of the nodes on the path
  int64_t number = 1;
  int64_t repeatedKids = 0;
  bool sharedFull = false;  // shared nodes gave all the pages they may
  int64_t cuts = 0;         // kids passed over for the path they stand on (a cycle, the bounds)
  std::map<uint32_t, int32_t> empty;  // nodes read whole without a page, by the least depth
  auto markEmpty = [&](const PageTreeNodePages* node, uint32_t object, int64_t cutsBefore) {
    if (object == 0 || node->count_ != 0 || cuts != cutsBefore) return;
    auto [at, added] = empty.emplace(object, node->getDepth());
    if (!added) at->second = std::min(at->second, node->getDepth());
  };
  auto enter = [&](PageTreeNodePages* node, bool repeated) {
    ++loadedNodes_;
    const QXPtr<QXPDFObjectDictionary>& dict = node->getDictionary();
    QXPDFObjectPtr kids = context_->getDictionaryValue(dict, QXPDFN_Kids);
    if (!kids || !kids->isArray()) {
      reportError(1067, static_cast<int32_t>(dict->getPosition()), QXPDFName(QXPDFN_Kids));
      return;
    }
    const uint32_t n = dict->getObjectId().getObjectNum();
    if (n != 0) ancestors.insert(n);
    path.push_back({node, kids, 0, n, repeated, cuts});
  };
  auto leave = [&](PageTreeNodePages* node) {
    node->count_ = static_cast<int32_t>(number - node->getFirstPage());
    // A /Count that counts nothing over kids that hold pages.
    if (node->count_ > 0 && node->declared_ <= 0 && node->declared_ != PageTreeNodePages::kNoCount) {
      reportError(1067, static_cast<int32_t>(node->getDictionary()->getPosition()), QXPDFName(QXPDFN_Count));
    }
  };
  enter(pageTreeRoot_.get(), false);
  if (path.empty()) leave(pageTreeRoot_.get());
  while (!path.empty()) {
    Frame& top = path.back();
    const auto* array = static_cast<const QXPDFObjectArray*>(top.kids.get());
    if (top.next >= array->size() || number > most) {
      PageTreeNodePages* node = top.node;
      const uint32_t object = top.object;
      const int64_t cutsBefore = top.cuts;
      if (object != 0) ancestors.erase(object);
      path.pop_back();
      leave(node);
      markEmpty(node, object, cutsBefore);
      continue;
    }
    PageTreeNodePages* node = top.node;
    const int i = top.next++;
    QXPDFObjectPtr element = array->getAt(i);
    const int32_t where =
        static_cast<int32_t>(element ? element->getPosition() : node->getDictionary()->getPosition());
    // Shared nodes inside shared nodes multiply: what they give is bounded.
    if (top.repeated && (sharedFull || ++repeatedKids > MAX_SHARED_PAGE_TREE_KIDS)) {
      reportError(1044, where);
      ++cuts;
      top.next = array->size();
      continue;
    }
    QXPDFObjectPtr kid = context_->getArrayElement(array, i);
    if (!kid || !kid->isDictionary() || node->getDepth() >= MAX_PAGE_TREE_DEPTH) {
      reportError(1044, where);
      if (kid && kid->isDictionary()) ++cuts;
      continue;
    }
    QXPtr<QXPDFObjectDictionary> kidDict(kid);
    const int32_t first = static_cast<int32_t>(number);
    if (isInnerNode(context_.get(), kidDict.get())) {
      const uint32_t n = kidDict->getObjectId().getObjectNum();
      if (n != 0 && ancestors.count(n)) {
        reportError(1044, where);  // its own ancestor: a cycle
        ++cuts;
        continue;
      }
      if (auto at = empty.find(n); n != 0 && at != empty.end() && at->second <= node->getDepth() + 1) continue;
      const bool repeated = top.repeated || (n != 0 && !innerNodes_.insert(n).second);
      QXPtr<PageTreeNodePages> pages(new PageTreeNodePages(context_.get(), kidDict, node, i, first));
      node->kids_.push_back(QXPtr<PageTreeNode>(pages.get()));
      const int64_t cutsBefore = cuts;
      enter(pages.get(), repeated);  // `top` is not used past here: the path may have moved
      if (path.back().node != pages.get()) {
        leave(pages.get());
        markEmpty(pages.get(), n, cutsBefore);
      }
    } else {
      if (top.repeated && number > std::max<int64_t>(getObjectCount(), 1)) {
        reportError(1044, where);
        ++cuts;
        sharedFull = true;
        top.next = array->size();
        continue;
      }
      node->kids_.push_back(QXPtr<PageTreeNode>(new PageTreeNodePage(context_.get(), kidDict, node, i, first)));
      ++number;
    }
  }
}

int32_t QXPDFImpl::getPageCount() const {
  if (isFastAccess()) return std::max(linearization_->pageCount, 0);
  return pageTreeRoot_ ? pageTreeRoot_->getPageCount() : 0;
}

bool QXPDFImpl::findPage(PageRef& out, int32_t number, PageTreeNodePages* node) {
  QXMutex guard(pageTreeLock_);
  while (node) {
    const int64_t first = node->getFirstPage();
    if (number < first || number >= first + node->getPageCount()) return false;
    // The last kid starting at or before the number: a node holding no pages starts where
    // the kid after it does.
    const auto& kids = node->kids_;
    auto after = std::upper_bound(kids.begin(), kids.end(), number,
                                  [](int32_t n, const QXPtr<PageTreeNode>& kid) { return n < kid->getFirstPage(); });
    if (after == kids.begin()) return false;
    PageTreeNode* kid = std::prev(after)->get();
    if (kid->isA(PageTreeNodePages::getStaticTypeID())) {
      node = static_cast<PageTreeNodePages*>(kid);
      continue;
    }
    if (kid->getFirstPage() != number) return false;
    out.node = static_cast<PageTreeNodePage*>(kid);
    out.dictionary = kid->getDictionary();
    out.number = number;
    return true;
  }
  return false;
}

int32_t QXPDFImpl::findPageNumber(uint32_t objectNumber, PageTreeNodePages* node) {
  QXMutex guard(pageTreeLock_);
  if (!node || objectNumber == 0) return 0;
  for (const auto& kid : node->kids_) {
    if (kid->isA(PageTreeNodePages::getStaticTypeID())) {
      if (int32_t n = findPageNumber(objectNumber, static_cast<PageTreeNodePages*>(kid.get()))) return n;
    } else if (kid->getDictionary()->getObjectId().getObjectNum() == objectNumber) {
      return kid->getFirstPage();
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
