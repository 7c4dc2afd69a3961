// The walk from the catalog through every reachable object, the groups of
// the first page, the other pages, the shared and the document objects, and
// the write order with its output numbers.
#include "grouping.h"

#include <algorithm>
#include <tuple>

namespace PDF_Linearizer {

namespace {

// Decides which objects are written, in what order and under which numbers. Run walks from the
// catalog: WalkObject makes a node for each new object, AdoptReference finds objects met before
// and moves them to a shared group, and the Place methods enter a node in a group map once its
// children are done. Classify then turns the maps into writeOrder and renumbering, the main
// section first, and finally swaps the first-page section to the front. The walk must be complete
// before that, because a late reference can still change an object's group. currentPage and
// inFirstPage carry the walk's place in the page list.
constexpr uint32_t kPageKinds[] = {kKindAnnot,        kKindBead,    kKindContents,
                                   kKindResources,    kKindFont,    kKindOtherResource,
                                   kKindXObject,      kKindFontProgram, kKindOther};

// The kind a node is pooled and laid out by: without the shared mark; a node
// of no kind counts as another object.
uint32_t PoolKind(uint32_t kind) {
  // The pool is searched by exact value, so a shared font must lose its extra bit to be found
  // among the fonts.
  uint32_t k = kind & ~static_cast<uint32_t>(kKindShared);
  return k == 0 ? static_cast<uint32_t>(kKindOther) : k;
}

// Accepts null for an object without an entry. For an object in an object stream the offset is
// that stream's number, so zero is unusable there too.
bool Usable(const XrefEntry* e) { return e && e->offset != 0 && e->type() != 0 && e->letter() != 'f'; }

void SkipWhite(std::istream& in) {
  while (IsPdfSpace(in.peek())) in.get();
}

struct DepthGuard {
  explicit DepthGuard(int& d) : d_(d) {
    if (++d_ > CPDFGrouping::kMaxWalkDepth) {
      // The destructor does not run for a guard whose constructor is left by a failure, so the
      // count is taken back here.
      --d_;
      Fail(PDFLINEARIZE_ERR_STRUCTURE);
    }
  }
  ~DepthGuard() { --d_; }
  int& d_;
};

}  // namespace

// Orders children by number instead of by address, so that the same source gives the same walk and
// write order in every run.
bool ChildLess::operator()(const GroupNode* a, const GroupNode* b) const {
  return std::tie(a->objNum, a->genNum, a->kind) < std::tie(b->objNum, b->genNum, b->kind);
}

CPDFGrouping::~CPDFGrouping() { ReleaseNodes(); }

void CPDFGrouping::ReleaseNodes() {
  for (NodeMap* m : {&documentNodes, &singlePageNodes, &sharedNodes, &kind8Nodes, &structTreePageNodes,
                     &acroFormPageNodes, &sharedThumbnailNodes, &catalogEntryNodes, &acroFormNodes,
                     &structTreeNodes})
    m->clear();
  // These containers hold plain pointers into nodes_, which owns the nodes, so they are emptied
  // before it.
  thumbnailSet.reset();
  thumbnailSets.clear();
  pageNodes.clear();
  pool_.clear();
  nodes_.clear();
  catalogNode = currentNode = nullptr;
}

GroupNode* CPDFGrouping::NewNode(const ObjectId& id) {
  // Each node has its own allocation, so pointers to it stay good while the vector grows. It lives
  // until ReleaseNodes, even if no parent adopts it.
  nodes_.push_back(std::make_unique<GroupNode>());
  GroupNode* n = nodes_.back().get();
  n->objNum = id.num;
  n->genNum = id.gen;
  n->kind = id.kind;
  return n;
}

// requested counts from 1: a request for 3 of 10 pages gives index 2. Zero, a negative number or
// one beyond the last page selects the first page and leaves requestedFirstPage at -1. The list
// and the map are not copied and must outlive the run.
void CPDFGrouping::SelectFirstPage(const std::vector<ObjRef>* pages, const std::map<RefKey, PageData>* map,
                                   int32_t requested) {
  pageList = pages;
  pageMap = map;
  pageCount = pages ? static_cast<uint32_t>(pages->size()) : 0;
  if (requested > 0 && static_cast<uint32_t>(requested) <= pageCount) {
    firstPageIndex = static_cast<uint32_t>(requested - 1);
    requestedFirstPage = requested - 1;
  } else {
    firstPageIndex = 0;
    requestedFirstPage = -1;
  }
  if (pageCount) {
    const ObjRef& r = (*pages)[firstPageIndex];
    firstPageRef = ObjectId{r.num, r.gen, kKindPage};
  }
}

// The flag decides where Classify lays the outlines: in the first-page section when set, otherwise
// in the main section. The list is kept by pointer.
void CPDFGrouping::SetOutlineList(const std::vector<ObjRef>* list, bool flag) {
  outlineList = list;
  outlineFlag = flag;
}

// Entered in documentNodes at once, so that a reference back to the catalog finds this node and
// does not start a second walk.
void CPDFGrouping::MakeCatalogNode(const ObjectId& id) {
  catalogRef = id;
  catalogNode = NewNode(id);
  documentNodes[id.key()] = catalogNode;
}

bool CPDFGrouping::Run(CSourFile& in, CFileInfo& info, uint32_t catalogNum, uint32_t catalogGen,
                       uint32_t catalogFlags) {
  sourceFile = &in;
  source = &in;
  fileInfo = &info;
  // nextNewNumber holds the highest number in use and is raised before a new object takes it. With
  // 40 as the highest entry and a /Size of 50 it becomes 49, so the first new object gets 50.
  nextNewNumber = info.index.empty() ? 0 : info.index.rbegin()->first.num;
  if (info.size > 0) nextNewNumber = std::max(nextNewNumber, info.size - 1);
  nextNewNumber = std::max(nextNewNumber, in.catalog.outlines.directNumber);
  if (!Build(in, ObjectId{catalogNum, catalogGen, catalogFlags})) return false;
  return GatherFirstPageAttributes(in);
}

bool CPDFGrouping::Build(std::istream& in, const ObjectId& catalog) {
  xrefIndex = &fileInfo->index;
  MakeCatalogNode(catalog);
  // One place more than there are pages: currentPage is 0 before the first page and counts from 1
  // once a page has been entered.
  perPageSets.assign(pageCount + 1, {});
  perPageCounts.assign(pageCount + 1, 0);
  const XrefEntry* e = fileInfo->FindXref(catalog.num, catalog.gen);
  in.clear();
  if (e && e->type() == 1) SeekTo(in, e->offset);
  WalkCatalog(in);
  if (!catalogNode) return false;
  if (compressObjects && !streamObjects.empty()) {
    // IsStreamObject searches this list by halving, so it has to be sorted before Classify asks.
    // The order by key alone is enough, as the search ignores the kind.
    std::sort(streamObjects.begin(), streamObjects.end(),
              [](const ObjectId& a, const ObjectId& b) { return a.key() < b.key(); });
  }
  Classify();
  return true;
}

// Starts with the node itself, so a reference to itself counts as well. The step limit ends the
// search even if the parent links form a ring.
bool CPDFGrouping::IsAncestor(const RefKey& ref, const GroupNode* node) const {
  for (size_t steps = 0; node && steps < nodes_.size() + 1; node = node->parent, ++steps) {
    if (node->key() == ref) return true;
  }
  return false;
}

// Links a child to a parent and returns false for the object itself or a child already there. The
// first parent stays the parent; later ones just list the child.
bool CPDFGrouping::Adopt(GroupNode* parent, GroupNode* child) {
  if (child->key() == parent->key()) return false;
  if (parent->children.count(child)) return false;
  if (!child->parent) child->parent = parent;
  parent->children.insert(child);
  // The page index is overwritten on a repeated adoption too. AdoptReference compares the old
  // value and therefore has to run before this.
  parent->pageIndex = child->pageIndex = currentPage;
  parent->useCount = 1;
  if (child->useCount == 0) child->useCount = 1;
  return true;
}

// ---- The walk -----------------------------------------------------------------------

bool CPDFGrouping::WalkCatalog(std::istream& in) {
  const XrefEntry* ce = fileInfo->FindXref(catalogRef.num, catalogRef.gen);
  std::istream* s = &in;
  MemStream* mem = nullptr;
  // A catalog inside an object stream is read from its unpacked text. Unpacking moves the file
  // stream, so its position is saved and put back.
  if (ce && ce->type() == 2) {
    auto it = objectStreamCache.find(catalogRef.num);
    if (it == objectStreamCache.end()) {
      CObj block(ObjRef{catalogRef.num, catalogRef.gen, 0}, kBlockIndirect);
      block.source = sourceFile;
      int64_t back = Tell(in);
      auto m = WrapObjectFromStream(block, *ce);
      in.clear();
      SeekTo(in, back);
      if (!m) Fail(PDFLINEARIZE_ERR_STRUCTURE);
      it = objectStreamCache.emplace(catalogRef.num, std::move(m)).first;
    }
    mem = it->second.get();
    mem->clear();
    mem->seekg(0);
    s = mem;
  }
  std::string t, topKey;
  int depth = 0;
  while (s->good()) {
    ObjRef r;
    // topKey changes at depth 1 alone, so in /Names << /Dests 12 0 R >> object 12 is handled under
    // /Names.
    if (depth >= 1 && !topKey.empty() && TryReference(*s, r)) {
      // A reference under a key of the catalog, directly or inside its value.
      const std::string key = topKey;
      // Outline objects come from outlineList instead, and the other two keys lead to no group.
      if (key == "/Outlines" || key == "/PageLayout" || key == "/PageMode") continue;
      RefKey k{r.num, r.gen};
      const bool usable = Usable(fileInfo->FindXref(r.num, r.gen));
      const bool isPage = pageMap && pageMap->count(k);
      if (!usable) continue;
      uint32_t kind = kKindOther | kKindInherit;
      NodeMap* map = nullptr;
      if (key == "/Pages") {
        kind = kKindPageTree;
        map = &catalogEntryNodes;
      } else if (key == "/ViewerPreferences") {
        kind = kKindViewerPrefs;
        map = &documentNodes;
      } else if (key == "/OpenAction") {
        openActionRef = ObjectId{r.num, r.gen, kKindOpenAction};
        // A page named as the open action gets no node here; the page tree brings it in at its
        // proper place.
        if (isPage) {
          openActionKind = kKindPage;
          continue;
        }
        openActionKind = kKindOpenAction;
        kind = kKindOpenAction;
        map = &documentNodes;
      } else if (key == "/URI") {
        kind = kKindUri;
        map = &catalogEntryNodes;
      } else {
        if (isPage) continue;
        if (key == "/AcroForm") {
          kind = kKindAcroForm;
          map = &acroFormNodes;
        } else if (key == "/StructTreeRoot") {
          kind = kKindStructTree;
          map = &structTreeNodes;
        } else if (key == "/Names") {
          kind = kKindNames;
          map = &catalogEntryNodes;
        } else if (key == "/Dests") {
          kind = kKindDests;
          map = &catalogEntryNodes;
        } else if (key == "/Threads") {
          kind = kKindThread;
        } else if (key == "/PageLabels") {
          kind = kKindPageLabels;
        } else if (key == "/Metadata") {
          metadataRef = ObjectId{r.num, r.gen, kind};
        }
      }
      if (!catalogNode) continue;
      GroupNode* node = NewNode(ObjectId{r.num, r.gen, kind});
      currentNode = node;
      if (!Adopt(catalogNode, node)) continue;
      // Entered before the walk, so that objects below which point back to this one find it.
      if (map) map->emplace(k, node);
      if (key == "/ViewerPreferences") hasViewerPrefsNode = true;
      if (key == "/OpenAction") hasOpenActionNode = true;
      if (!WalkObject(in, node)) {
        // A failed walk takes the node out of the catalog's children again, and out of the form
        // and structure maps.
        catalogNode->children.erase(node);
        if (map && map != &documentNodes && map != &catalogEntryNodes) map->erase(k);
        continue;
      }
      if (key == "/AcroForm") hasAcroForm = true;
      else if (key == "/StructTreeRoot") hasStructTree = true;
      else if (key == "/Names" || key == "/Dests") hasNames = true;
      else if (key == "/Threads") hasThreads = true;
      else if (key == "/PageLabels") hasPageLabels = true;
      continue;
    }
    ReadToken(*s, t);
    if (t == "endobj" || t == "endstream") break;
    if (t == "<<" || t == "[") {
      ++depth;
    } else if (t == ">>" || t == "]") {
      --depth;
    } else if (depth == 1 && !t.empty() && t[0] == '/') {
      topKey = t;
      if (t == "/PageMode") {
        ReadToken(*s, t);
        if (t == "/UseOutlines") outlinesFirst = true;
      }
    }
  }
  hasInfo = fileInfo->info.objNum != 0 || fileInfo->info.filled;
  // The set still open after the last page is stored as well, because Classify reads the stored
  // sets alone.
  if (thumbnailSet) {
    longestThumbnailRun = std::max(longestThumbnailRun, currentPage - thumbnailRunStart);
    thumbnailRunStart = currentPage;
    thumbnailSets[currentPage] = std::move(*thumbnailSet);
    thumbnailSet.reset();
  }
  if (mem) {
    mem->clear();
    mem->seekg(0);
  }
  return true;
}

// Chooses a new node's kind from the parent's kind F, the resource state S and the last key. S is
// 1 outside resource entries, 2 under /XObject, 3 under /Font and 10 under the other resource
// keys. A /Thumb also opens a new thumbnail set, so one reference must lead to one call.
uint32_t CPDFGrouping::ChildKind(uint32_t F, int& S, const std::string& key, bool refIsPage, bool& ignore) {
  if ((F & kKindResources) || (S != 1 && !(F & kKindThumbnail))) {
    return S == 2 ? kKindXObject : S == 3 ? kKindFont : S == 10 ? kKindOtherResource : 0u;
  }
  if (F & kKindXObject) return kKindXObject;
  if (F & kKindFont) {
    // All that a font refers to counts as font, except the embedded program, which is laid out
    // apart.
    return key == "/FontFile" || key == "/FontFile2" || key == "/FontFile3" ? kKindFontProgram : kKindFont;
  }
  if (F & kKindThread) return key == "/I" ? (kKindThreadInfo | kKindInherit) : kKindThread;
  if (F & kKindInherit) return F;
  if (F & (kKindAnnot | kKindNames | kKindDests)) {
    if (refIsPage) ignore = true;
    return F;
  }
  if (F & kKindPageTree) return key == "/Kids" ? kKindPageTree : key == "/Resources" ? kKindResources : 0u;
  if (F & kKind8) {
    hasKind8 = true;
    return F;
  }
  if (F & (kKindAcroForm | kKindThumbnail | kKindPageLabels | kKindViewerPrefs | kKindOpenAction |
           kKindStructTree))
    return F;
  S = 1;
  if (key == "/Annots") return kKindAnnot;
  if (key == "/B") return kKindBead;
  if (key == "/Contents") return kKindContents;
  if (key == "/Resources") return kKindResources;
  if (key == "/Thumb") {
    if (thumbnailSet) {
      // Counts the pages between two thumbnails: a set begun at page 1 and a next one at page 4
      // give 4 - 1 - 1 = 2.
      uint32_t run = currentPage > thumbnailRunStart ? currentPage - thumbnailRunStart - 1 : 0;
      longestThumbnailRun = std::max(longestThumbnailRun, run);
      thumbnailSets[thumbnailRunStart] = std::move(*thumbnailSet);
    }
    thumbnailSet = std::make_unique<NodeMap>();
    thumbnailRunStart = currentPage;
    hasThumbnails = true;
    return kKindThumbnail;
  }
  return kKindOther;
}

// Reads one object, walks the objects it refers to, and then places its node. A false result means
// that the object could not be read or is not to be walked from here; the node then enters no
// group.
bool CPDFGrouping::WalkObject(std::istream& in, GroupNode* node) {
  DepthGuard guard(depth_);
  const XrefEntry* e = fileInfo->FindXref(node->objNum, node->genNum);
  if (!e || e->offset == 0) return false;
  std::istream* s = &in;
  // The parent goes on reading the same file stream after this call, so the position must be back
  // in place on return. A stream in a failed state reports -1 and is asked again once cleared.
  int64_t back = Tell(in);
  if (back < 0) {
    in.clear();
    back = Tell(in);
  }
  if (e->type() == 2) {
    if (sourceFile->keptObjectTexts.count(node->objNum)) return false;
    auto it = objectStreamCache.find(node->objNum);
    if (it == objectStreamCache.end()) {
      // A page copy has a number of its own, but its text is stored under the original's. The
      // header check further down compares with the stored number for the same reason.
      const RefKey stored = sourceFile->StoredKey(node->key());
      CObj block(ObjRef{stored.num, stored.gen, 0}, kBlockIndirect);
      block.source = sourceFile;
      auto m = WrapObjectFromStream(block, *e);
      if (!m) Fail(PDFLINEARIZE_ERR_STRUCTURE);
      it = objectStreamCache.emplace(node->objNum, std::move(m)).first;
    }
    in.clear();
    SeekTo(in, back);
    // The cached text may have been read before, so it is rewound.
    it->second->clear();
    it->second->seekg(0);
    s = it->second.get();
  } else {
    in.clear();
    if (!SeekTo(in, e->offset)) {
      in.clear();
      SeekTo(in, back);
      return false;
    }
  }
  auto restore = [&] {
    in.clear();
    SeekTo(in, back);
  };
  if (!ReadObjectHeader(*s)) {
    restore();
    return false;
  }
  if (RefKey{hdrObjNum, hdrGenNum} != sourceFile->StoredKey(node->key())) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  // Pages are recognised in list order: a node is a page when it is the next one expected.
  if (currentPage < pageCount) {
    const ObjRef& p = (*pageList)[currentPage];
    if (p.num == node->objNum && p.gen == node->genNum) {
      // A page reached from anything but a page tree node is not walked here, so currentPage does
      // not advance before the tree gets to it.
      if (!node->parent || !(node->parent->kind & kKindPageTree)) {
        restore();
        return false;
      }
      inFirstPage = currentPage == firstPageIndex;
      node->kind = (node->kind & ~static_cast<uint32_t>(kKindPageTree)) | kKindPage;
      pageNodes[node->key()] = node;
      // inFirstPage is set from the index before this step. While the page with index 0 is walked,
      // currentPage is already 1, and both stay so until the next page is met.
      ++currentPage;
      if (sourceFile->streamPages.count(node->key())) {
        // Nothing its dictionary names belongs to the page.
        PlacePageObject(node);
        restore();
        return true;
      }
    }
  }
  // A working copy, as /Type and /Kids below can change how the children are judged.
  uint32_t F = node->kind;
  int S = 1;
  // A resource key's state lasts until the dictionary holding the key closes
  // (a /Thumb after a page's /Resources is no font).
  int depth = 0, stateDepth = 0;
  // Inside this node's /Kids array: the depth of its entries and the place of the next one.
  int kidsDepth = 0;
  uint32_t kidPlace = 0;
  const bool hasCopies = !sourceFile->pageCopies.empty();
  auto setState = [&](int value) {
    S = value;
    stateDepth = depth;
  };
  std::string last, t;
  while (s->good()) {
    ObjRef r;
    if (TryReference(*s, r)) {
      if (kidsDepth != 0 && depth == kidsDepth) {
        // The place counts each direct reference in /Kids, including those skipped further down,
        // so it stays the entry's position. A result other than 0 replaces the page by its copy.
        if (uint32_t copy = sourceFile->PageCopyIn(node->key(), kidPlace++)) r = ObjRef{copy, 0, 0};
      }
      // These lead back up, to another page or to a mere number, and add nothing to the group.
      if (last == "/Parent" || last == "/Page" || last == "/Length") continue;
      RefKey k{r.num, r.gen};
      const bool refIsPage = pageMap && pageMap->count(k);
      if (refIsPage && !(F & kKindPageTree)) continue;
      // As a rule a node enters its group map after its children, so until then this test is what
      // stops a cycle.
      if (IsAncestor(k, node)) continue;
      // A reference to an object the source lacks is null, even where its
      // number is one an object of the output's own stands for.
      if (!Usable(fileInfo->FindXref(r.num, r.gen))) continue;
      bool skip = false;
      GroupNode* existing = AdoptReference(r, skip);
      if (skip) continue;
      if (existing) {
        ++existing->useCount;
        Adopt(node, existing);
        continue;
      }
      bool ignore = false;
      uint32_t K = ChildKind(F, S, last, refIsPage, ignore);
      if (ignore) continue;
      GroupNode* child = NewNode(ObjectId{r.num, r.gen, K});
      // The child must have its parent before it is walked, because the page test and IsAncestor
      // both look at it.
      if (!Adopt(node, child)) continue;
      WalkObject(in, child);
      continue;
    }
    ReadToken(*s, t);
    if (t == "[" || t == "<<") {
      ++depth;
      last = t;
      continue;
    }
    if (t == "]" || t == ">>") {
      if (depth == kidsDepth) kidsDepth = 0;
      // In /Resources << /Font << /F1 5 0 R >> >> inside a page the state is set at depth 2. The
      // first >> returns to 2 and keeps it, the second goes to 1 and ends it.
      if (--depth < stateDepth && S != 1) S = 1;
      last = t;
      continue;
    }
    if (t == "endobj") break;
    if (t == "stream" || t == "endstream") {
      // Streams cannot be stored inside an object stream, so they are noted here for the choice
      // made in Classify.
      if (compressObjects) streamObjects.push_back(ObjectId{node->objNum, node->genNum, node->kind});
      break;
    }
    if (t == "/Annots" || t == "/Contents") {
      SkipWhite(*s);
      // The bracket is taken here so that last stays at the key for every reference in the array;
      // read as a token it would replace the key. The depth is raised by hand to match the closing
      // bracket.
      if (s->peek() == '[') {
        s->get();
        ++depth;
      }
      s->clear(s->rdstate() & ~std::ios::eofbit);
      S = 1;
    } else if (t == "/XObject") {
      setState(2);
    } else if (t == "/Font") {
      setState(3);
    } else if (t == "/ExtGState" || t == "/ColorSpace" || t == "/Pattern" || t == "/Shading" ||
               t == "/ProcSet" || t == "/Properties") {
      setState(10);
    } else if (t == "/Type") {
      std::string v;
      ReadToken(*s, v);
      if (v == "/Pages" && !(node->kind & kKindPage)) F = kKindPageTree;
      else if (v == "/Page") F = kKindPage;
    } else if (t == "/Kids") {
      SkipWhite(*s);
      if (s->peek() == '[') {
        s->get();
        ++depth;
        if (hasCopies) {
          kidsDepth = depth;
          kidPlace = 0;
        }
      }
      s->clear(s->rdstate() & ~std::ios::eofbit);
      // A node with /Kids is a tree node, even if it was taken for a page before.
      if (F & (kKindPage | kKindPageTree)) {
        F = kKindPageTree;
        node->kind = kKindPageTree;
      }
    }
    last = t;
  }
  const uint32_t docKinds = kKindInherit | kKindAcroForm | kKindThumbnail | kKindPageTree | kKindPageLabels |
                            kKindStructTree | kKind8 | kKindNames | kKindDests;
  // Font programs and other objects met outside the first page go to catalogEntryNodes. IsPrivate
  // looks in that map too, so CollectPrivate still lays them behind the page that uses them first.
  if ((F & docKinds) || ((F & (kKindFontProgram | kKindOther)) && !inFirstPage)) {
    PlaceDocumentObject(node);
  } else {
    PlacePageObject(node);
  }
  restore();
  return true;
}

// ---- Groups ---------------------------------------------------------------------------

void CPDFGrouping::AddReached(GroupNode* node, uint32_t page, std::set<const GroupNode*>& visited) {
  std::vector<GroupNode*> stack{node};
  while (!stack.empty()) {
    GroupNode* n = stack.back();
    stack.pop_back();
    if (!visited.insert(n).second) continue;
    for (GroupNode* c : n->children) {
      // A key already in the page's set is not followed again, which together with visited ends
      // the loop on cycles. The count covers the keys added here.
      if (perPageSets[page].insert(c->key()).second) {
        ++perPageCounts[page];
        stack.push_back(c);
      }
    }
  }
}

void CPDFGrouping::EnterPerPageSets(GroupNode* node) {
  // Both the page that reaches the object now and the page noted on the node get it, along with
  // everything below it. If the two are the same, the second pass finds the key present and does
  // nothing.
  for (uint32_t page : {currentPage, node->pageIndex}) {
    if (page >= perPageSets.size()) continue;
    if (perPageSets[page].insert(node->key()).second) {
      std::set<const GroupNode*> visited;
      AddReached(node, page, visited);
    }
  }
}

// Moves a node and, from there, its descendants into another group, since what a shared object
// refers to is shared as well. Objects in documentNodes stay, and an explicit stack replaces
// recursion.
void CPDFGrouping::Move(GroupNode* node, NodeMap& from, NodeMap& to, std::set<const GroupNode*>& visited) {
  std::vector<std::pair<GroupNode*, NodeMap*>> stack{{node, &from}};
  while (!stack.empty()) {
    auto [n, src] = stack.back();
    stack.pop_back();
    if (!visited.insert(n).second) continue;
    src->erase(n->key());
    to[n->key()] = n;
    for (GroupNode* c : n->children) {
      const RefKey k = c->key();
      if (documentNodes.count(k)) continue;
      for (NodeMap* g : {&singlePageNodes, &sharedNodes, &catalogEntryNodes, &acroFormNodes, &structTreeNodes}) {
        // Without the test for the target, children already moved would be taken out and put in
        // again.
        if (g != &to && g->count(k)) {
          stack.push_back({c, g});
          break;
        }
      }
    }
  }
}

// Looks for the object in all groups and regroups it when a second user turns up. Null with isPage
// unset means that the object is new and must be walked; null with isPage set means that the
// reference is to be skipped.
GroupNode* CPDFGrouping::AdoptReference(const ObjRef& ref, bool& isPage) {
  const RefKey k{ref.num, ref.gen};
  std::set<const GroupNode*> visited;
  if (auto it = documentNodes.find(k); it != documentNodes.end()) {
    GroupNode* n = it->second;
    n->kind |= kKindShared;
    // A node without a page index counts as met on page 1.
    uint32_t pi = n->pageIndex ? n->pageIndex : 1;
    if (pi != currentPage && currentPage != 0) EnterPerPageSets(n);
    return n;
  }
  if (auto it = singlePageNodes.find(k); it != singlePageNodes.end()) {
    GroupNode* n = it->second;
    if (n->kind & kKindPage) {
      isPage = true;
      return nullptr;
    }
    // What the first page needs goes to documentNodes even if an earlier page reached it first,
    // which happens when the first page to show is a later one.
    if (inFirstPage) {
      EnterPerPageSets(n);
      Move(n, singlePageNodes, documentNodes, visited);
      n->kind |= kKindShared;
      return n;
    }
    // The object is still used by one page alone. If object 20 came from page 2 and page 5 now
    // refers to it, 2 differs from 5 and it moves on to sharedNodes below.
    if (n->pageIndex == currentPage) return n;
    EnterPerPageSets(n);
    n->kind |= kKindShared;
    Move(n, singlePageNodes, sharedNodes, visited);
    return n;
  }
  if (auto it = sharedNodes.find(k); it != sharedNodes.end()) {
    GroupNode* n = it->second;
    if (n->kind & kKindPage) {
      isPage = true;
      return nullptr;
    }
    if (inFirstPage) EnterPerPageSets(n);
    return n;
  }
  for (NodeMap* m : {&catalogEntryNodes, &structTreePageNodes, &acroFormPageNodes}) {
    if (auto it = m->find(k); it != m->end()) return it->second;
  }
  if (auto it = acroFormNodes.find(k); it != acroFormNodes.end()) {
    GroupNode* n = it->second;
    // A second reference moves a form object to a map of its own; thumbnails below are treated
    // alike.
    Move(n, acroFormNodes, acroFormPageNodes, visited);
    return n;
  }
  for (NodeMap* m : {&structTreeNodes, &sharedThumbnailNodes, &kind8Nodes}) {
    if (auto it = m->find(k); it != m->end()) return it->second;
  }
  for (auto& [page, set] : thumbnailSets) {
    (void)page;
    if (auto it = set.find(k); it != set.end()) {
      GroupNode* n = it->second;
      // Move erases from the set being searched, so the method returns at once and does not touch
      // the iterator again.
      Move(n, set, sharedThumbnailNodes, visited);
      return n;
    }
  }
  return nullptr;
}

// Puts a node into the map for its kind; catalogEntryNodes takes what has no map of its own.
// emplace keeps a node entered earlier by WalkCatalog.
void CPDFGrouping::PlaceDocumentObject(GroupNode* node) {
  const RefKey k = node->key();
  const uint32_t kind = node->kind;
  if ((kind & kKindThumbnail) && !sharedThumbnailNodes.count(k)) {
    if (!thumbnailSet) thumbnailSet = std::make_unique<NodeMap>();
    (*thumbnailSet)[k] = node;
    return;
  }
  if ((kind & kKindAcroForm) && !acroFormPageNodes.count(k)) {
    acroFormNodes[k] = node;
    return;
  }
  if ((kind & kKindStructTree) && !structTreePageNodes.count(k)) {
    structTreeNodes[k] = node;
    return;
  }
  if (kind & kKind8) {
    kind8Nodes[k] = node;
    return;
  }
  catalogEntryNodes.emplace(k, node);
}

void CPDFGrouping::PlacePageObject(GroupNode* node) {
  const RefKey k = node->key();
  // An entry made for the catalog keeps its place, even if a page refers to the object as well.
  if (catalogEntryNodes.count(k)) return;
  const uint32_t kind = node->kind;
  // Resources met while currentPage is still 0 or 1 go to documentNodes, even when the first page
  // to show is another one.
  const bool resourceLike = kind & (kKindResources | kKindFont | kKindXObject | kKindOtherResource);
  if (!inFirstPage && !(kind & (kKindThread | 0x2000000u | kKindViewerPrefs | kKindOpenAction)) &&
      (!resourceLike || currentPage > 1)) {
    // An object that already has a group is not entered again as private.
    if (!documentNodes.count(k) && !singlePageNodes.count(k) && !sharedNodes.count(k)) singlePageNodes[k] = node;
    return;
  }
  if (!documentNodes.count(k)) {
    node->pageIndex = currentPage;
    documentNodes[k] = node;
  }
}

// ---- Write order ----------------------------------------------------------------------

bool CPDFGrouping::IsStreamObject(const RefKey& id) const {
  return std::binary_search(streamObjects.begin(), streamObjects.end(), ObjectId{id.num, id.gen, 0},
                            [](const ObjectId& a, const ObjectId& b) { return a.key() < b.key(); });
}

// Plain objects are numbered apart and kept out of object streams. The catalog, the open action,
// the viewer preferences and the encryption dictionary count as plain in the first-page section
// alone.
bool CPDFGrouping::IsPlain(const ObjectId& id) const {
  const uint32_t k = id.kind;
  if (k & (kKindPage | kKindObjStm)) return true;
  if (IsStreamObject(id.key())) return true;
  if (inMainSection) return false;
  return (k & (kKindOpenAction | kKindViewerPrefs | kKindNewEncrypt)) || id.key() == catalogRef.key();
}

// The size of the map supplies the next number: with 7 objects entered in the main section the
// next one gets 8. It must therefore be asked before the new entry is made.
uint32_t CPDFGrouping::NumberFor() const {
  return static_cast<uint32_t>(renumbering.size()) + (inMainSection ? 1u : static_cast<uint32_t>(firstPageNumberBase));
}

// Enters a new object stream in the order ahead of the objects it will hold. It is a plain object
// itself and is counted as one.
void CPDFGrouping::StartObjectStream() {
  ++nextNewNumber;
  ObjectId id{nextNewNumber, 0, kKindObjStm};
  const uint32_t number = NumberFor();
  renumbering[id.key()] = RenumberEntry{number, 0, kKindObjStm};
  writeOrder.push_back(id);
  ++orderCount;
  currentObjStmId = id;
  objStmFill = 0;
  ++(inMainSection ? mainPlainCount : firstPagePlainCount);
}

void CPDFGrouping::CountForObjectStream(const ObjectId& id) {
  if (IsPlain(id)) {
    ++(inMainSection ? mainPlainCount : firstPagePlainCount);
    objStmFill = 0;
    return;
  }
  // The object that brings the count to 100 is entered after this call and so follows the new
  // stream uncounted. The first stream of a run gets 99 objects, a stream started here up to 100.
  if (++objStmFill >= 100) StartObjectStream();
}

// A stream is needed when a plain object stands last and one that can be packed follows. An object
// that has its number already would be passed over by Enter and leave the stream empty, so it
// starts none.
bool CPDFGrouping::NeedsNewObjectStream(const ObjectId& id) const {
  if (!compressObjects || writeOrder.empty()) return false;
  const ObjectId& prev = writeOrder.back();
  const uint32_t plainKinds = kKindPage | kKindOpenAction | kKindViewerPrefs | kKindNewEncrypt;
  const bool prevPlain = IsStreamObject(prev.key()) || prev.key() == catalogRef.key() || (prev.kind & plainKinds);
  if (!prevPlain || (prev.kind & kKindObjStm)) return false;
  if (IsStreamObject(id.key()) || (id.kind & (plainKinds | kKindObjStm)) || id.key() == catalogRef.key())
    return false;
  return !renumbering.count(id.key());
}

// The first entry of an object decides its place and number; later calls do nothing. Classify
// relies on this when it offers the same object from several maps.
void CPDFGrouping::Enter(const ObjectId& id) {
  if (renumbering.count(id.key())) return;
  // Entering the catalog starts the first-page section. This must come first, as the counting and
  // the numbering below depend on the section.
  if (id.key() == catalogRef.key()) inMainSection = false;
  if (compressObjects) CountForObjectStream(id);
  const uint32_t number = NumberFor();
  renumbering[id.key()] = RenumberEntry{number, 0, id.kind};
  writeOrder.push_back(id);
  ++orderCount;
}

void CPDFGrouping::EnterWithBreak(const ObjectId& id) {
  if (NeedsNewObjectStream(id)) StartObjectStream();
  Enter(id);
}

// Entered nodes stay in the pool, and a later pass over them is harmless because Enter drops
// repeats.
void CPDFGrouping::AppendPool(uint32_t kind) {
  for (auto [it, end] = pool_.equal_range(kind); it != end; ++it) {
    const GroupNode* n = it->second;
    EnterWithBreak(ObjectId{n->objNum, n->genNum, n->kind});
  }
}

void CPDFGrouping::AppendPageKinds() {
  // The order of kPageKinds is the order in which a page's objects are laid out, from annotations
  // to other objects.
  for (uint32_t k : kPageKinds) AppendPool(k);
}

void CPDFGrouping::AppendRest() {
  // Goes by ascending kind and picks up whatever no earlier call asked for, including kinds made
  // of several bits.
  for (auto& [kind, n] : pool_) {
    (void)kind;
    EnterWithBreak(ObjectId{n->objNum, n->genNum, n->kind});
  }
}

// An object used by a second page has left singlePageNodes through Move and is therefore not
// private.
bool CPDFGrouping::IsPrivate(const RefKey& k) const {
  return (singlePageNodes.count(k) || catalogEntryNodes.count(k)) && !documentNodes.count(k);
}

// Fills the pool with what belongs to one page. It also goes on through shared objects, since
// private ones may lie below them, and visited ends cycles.
void CPDFGrouping::CollectPrivate(GroupNode* node, std::set<const GroupNode*>& visited) {
  std::vector<GroupNode*> stack{node};
  while (!stack.empty()) {
    GroupNode* n = stack.back();
    stack.pop_back();
    if (!visited.insert(n).second) continue;
    // Pushed in reverse, so that the child with the lowest number is taken from the stack first.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
      GroupNode* c = *it;
      if (visited.count(c)) continue;
      if (IsPrivate(c->key()) && !(c->kind & kKindPage)) pool_.emplace(PoolKind(c->kind), c);
      stack.push_back(c);
    }
  }
}

bool CPDFGrouping::Classify() {
  if (!pageList) return false;
  // The other pages, each with its own objects.
  for (uint32_t i = 0; i < pageCount; ++i) {
    if (i == firstPageIndex) continue;
    const ObjRef& p = (*pageList)[i];
    auto it = pageNodes.find(RefKey{p.num, p.gen});
    // A page that the walk did not reach is left out.
    if (it == pageNodes.end()) continue;
    Enter(ObjectId{p.num, p.gen, kKindPage});
    std::set<const GroupNode*> visited;
    CollectPrivate(it->second, visited);
    AppendPageKinds();
    pool_.clear();
  }
  // An index into the order as it stands now; it is shifted when the sections change places at the
  // end.
  pagesEnd = writeOrder.size();
  // The shared objects.
  if (!sharedNodes.empty()) {
    const GroupNode* f = sharedNodes.begin()->second;
    firstSharedObject = ObjectId{f->objNum, f->genNum, f->kind};
    for (auto& [k, n] : sharedNodes) {
      (void)k;
      EnterWithBreak(ObjectId{n->objNum, n->genNum, n->kind});
    }
  }
  sharedEnd = writeOrder.size();
  // The remaining document objects.
  for (auto& [k, n] : catalogEntryNodes) {
    (void)k;
    // Without this a plain other object would carry a second bit, and AppendPool, which compares
    // the whole value, would not find it.
    n->kind &= ~static_cast<uint32_t>(kKindInherit);
    pool_.emplace(PoolKind(n->kind), n);
  }
  // Besides the fonts, every object of one page that no page's group took
  // (resources a page tree node names after its kids) is laid out here.
  for (auto& [k, n] : singlePageNodes) {
    (void)k;
    if (!(n->kind & kKindPage)) pool_.emplace(PoolKind(n->kind), n);
  }
  // With a single page the order can still be empty here, and NeedsNewObjectStream starts nothing
  // in an empty order.
  if (compressObjects && pageCount == 1) StartObjectStream();
  AppendPool(kKindPageTree);
  AppendPool(kKindFont);
  for (auto& [page, set] : thumbnailSets) {
    (void)page;
    for (auto& [k, n] : set) {
      (void)k;
      EnterWithBreak(ObjectId{n->objNum, n->genNum, n->kind});
    }
  }
  for (auto& [k, n] : sharedThumbnailNodes) {
    (void)k;
    EnterWithBreak(ObjectId{n->objNum, n->genNum, n->kind});
  }
  // Counts the pool's nodes of the given kinds and notes the first one, in the order of the kinds.
  // It must run before the pool is cleared.
  auto record = [&](std::initializer_list<uint32_t> kinds, int32_t& count, ObjectId& first) {
    count = 0;
    for (uint32_t kind : kinds) {
      for (auto [it, end] = pool_.equal_range(kind); it != end; ++it) {
        if (count++ == 0) first = ObjectId{it->second->objNum, it->second->genNum, it->second->kind};
      }
    }
  };
  record({kKindThreadInfo}, threadInfoCount, firstThreadInfo);
  record({kKindNames, kKindDests}, namesCount, firstNames);
  record({kKindPageLabels}, pageLabelsCount, firstPageLabels);
  for (uint32_t kind : {kKindPageLabels, kKindThreadInfo, kKindNames, kKindDests, kKindFontProgram,
                        kKindOtherResource, kKindUri})
    AppendPool(kind);
  auto enterOutlines = [&] {
    outlineObjectCount = 0;
    for (const ObjRef& r : *outlineList) {
      // Outline objects that another group has entered are neither counted nor taken as the first.
      if (renumbering.count(RefKey{r.num, r.gen})) continue;
      if (outlineObjectCount++ == 0) firstOutlineObject = ObjectId{r.num, r.gen, 0};
      EnterWithBreak(ObjectId{r.num, r.gen, 0});
    }
  };
  if (!outlineFlag && outlineList) enterOutlines();
  for (NodeMap* m : {&structTreeNodes, &structTreePageNodes, &acroFormNodes, &acroFormPageNodes}) {
    for (auto& [k, n] : *m) {
      (void)k;
      EnterWithBreak(ObjectId{n->objNum, n->genNum, n->kind});
    }
  }
  AppendPool(kKindOther);
  AppendRest();
  std::vector<ObjRef>& infoRefs = fileInfo->infoRefs;
  bool newInfo = false;
  // Information that exists in memory alone has no object in the source, so it gets a new number
  // and a reference here.
  if (fileInfo->info.objNum == 0 && fileInfo->info.filled && infoRefs.empty()) {
    ++nextNewNumber;
    infoRefs.push_back(ObjRef{nextNewNumber, 0, kRefInfo});
    newInfo = true;
  }
  if (!infoRefs.empty()) {
    const XrefEntry* e = fileInfo->FindXref(infoRefs[0].num, infoRefs[0].gen);
    if (newInfo || (e && e->type() != 0)) {
      for (const ObjRef& r : infoRefs) EnterWithBreak(ObjectId{r.num, r.gen, kKindInfo});
    }
  }
  for (auto& [k, n] : kind8Nodes) {
    (void)k;
    EnterWithBreak(ObjectId{n->objNum, n->genNum, n->kind});
  }
  pool_.clear();
  if (compressObjects) ++orderCount;

  // The first-page section: the document part, then the first page.
  const size_t mainEnd = writeOrder.size();
  // Taken before the catalog is entered, while the map still holds the main section alone.
  mainSectionCount = static_cast<int32_t>(renumbering.size());
  orderCount = 1;
  // This has to be the first entry of the section, because it switches the numbering over.
  Enter(catalogRef);
  if (encryptionDisposition == 1 || (encryptionDisposition == 4 && fileInfo->encryptNum != 0)) {
    ++nextNewNumber;
    EnterWithBreak(ObjectId{nextNewNumber, 0, kKindNewEncrypt});
  }
  const GroupNode* firstPageNode = nullptr;
  if (auto it = pageNodes.find(firstPageRef.key()); it != pageNodes.end()) firstPageNode = it->second;
  for (auto& [k, n] : documentNodes) {
    // The first page has a place of its own further down, and entering it here would fix it too
    // early.
    if (n == catalogNode || n == firstPageNode || k == firstPageRef.key()) continue;
    // Kinds in this mask stand ahead of the page object; the rest of the map follows it.
    if (n->kind & 0xa030400u) EnterWithBreak(ObjectId{n->objNum, n->genNum, n->kind});
  }
  for (auto& [k, n] : catalogEntryNodes) {
    (void)k;
    if (n->kind & 0xe030000u) EnterWithBreak(ObjectId{n->objNum, n->genNum, n->kind});
  }
  if (pageCount) Enter(firstPageRef);
  if (outlineFlag && outlineList && !outlineList->empty()) {
    // The outlines begin with a fresh object stream, so they do not share one with the objects
    // before them.
    if (compressObjects) StartObjectStream();
    enterOutlines();
  }
  for (auto& [k, n] : documentNodes) {
    if (n == catalogNode || n == firstPageNode || k == firstPageRef.key()) continue;
    uint32_t kind = PoolKind(n->kind);
    // A font that also carries the mark for other objects is pooled as a font, so that the exact
    // search finds it.
    if ((kind & kKindOther) && kind != kKindOther) kind &= ~static_cast<uint32_t>(kKindOther);
    pool_.emplace(kind, n);
  }
  AppendPageKinds();
  AppendRest();
  pool_.clear();

  // Output order: the catalog, the rest of the first-page section, the main section.
  std::vector<ObjectId> order;
  order.reserve(writeOrder.size());
  // Numbers were given with the main section first, so it keeps the low ones although it now
  // stands behind.
  order.insert(order.end(), writeOrder.begin() + static_cast<std::ptrdiff_t>(mainEnd), writeOrder.end());
  order.insert(order.end(), writeOrder.begin(), writeOrder.begin() + static_cast<std::ptrdiff_t>(mainEnd));
  writeOrder.swap(order);
  firstSectionEnd = writeOrder.size() - mainEnd;
  // With 42 objects and 30 of them in the main section, firstSectionEnd is 12, and a pagesEnd of
  // 20 becomes 32.
  pagesEnd += firstSectionEnd;
  sharedEnd += firstSectionEnd;
  if (compressObjects) {
    // Within each section plain objects are numbered before packed ones. With 20 objects in the
    // main section, 5 of them plain, these get 1 to 5 and the others 7 to 21. Four plain ones in
    // the first-page section get 23 to 26, and the rest start at 28. The numbers 6, 22 and 27 are
    // given to no object here.
    uint32_t fpPlain = static_cast<uint32_t>(mainSectionCount) + 3;
    uint32_t fpOther = static_cast<uint32_t>(mainSectionCount + firstPagePlainCount) + 4;
    uint32_t mainPlain = 1;
    uint32_t mainOther = static_cast<uint32_t>(mainPlainCount) + 2;
    const size_t fpCount = writeOrder.size() - mainEnd;
    for (size_t i = 0; i < writeOrder.size(); ++i) {
      const ObjectId& id = writeOrder[i];
      auto it = renumbering.find(id.key());
      if (it == renumbering.end()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
      const bool plain = (id.kind & (kKindObjStm | kKindPage | kKindOpenAction | kKindViewerPrefs | kKindNewEncrypt)) ||
                         id.key() == catalogRef.key() || IsStreamObject(id.key());
      if (i < fpCount) it->second.number = plain ? fpPlain++ : fpOther++;
      else it->second.number = plain ? mainPlain++ : mainOther++;
    }
  }
  return true;
}

// Leaves the stream at the first page's object if that has a file position of its own. False means
// that the index does not know the page, and Run passes this on.
bool CPDFGrouping::GatherFirstPageAttributes(std::istream& in) {
  const XrefEntry* e = fileInfo->FindXref(firstPageRef.num, firstPageRef.gen);
  if (!e) return false;
  in.clear();
  if (e->type() == 1) SeekTo(in, e->offset);
  return true;
}

}  // namespace PDF_Linearizer
