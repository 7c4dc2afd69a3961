// Page-tree nodes, pages and their dictionaries.
#include <algorithm>

#include "annot_state.h"
#include "pdf_context.h"

void C_Pdf::createPagesNode() {
  auto node = std::make_unique<PagesNode>();
  node->ref = ObjRef{newObjectNumber(), 0};
  if (PagesNode* parent = currentNode()) {
    parent->kids.push_back(node->ref);
    node->parent = parent;
    node->parentRef = parent->ref;
  } else {
    pagesRoot = node->ref;
  }
  nodes.push_back(std::move(node));
}

std::vector<ObjRef> C_Pdf::orderedKids(const std::vector<ObjRef>& kids) const {
  const int n = static_cast<int>(kids.size());
  std::vector<std::pair<int32_t, int32_t>> moves = pageMoves;
  std::sort(moves.begin(), moves.end());
  const int m = static_cast<int>(moves.size());
  std::vector<ObjRef> out;
  out.reserve(kids.size());
  auto kid = [&](int pos) { out.push_back(kids[static_cast<size_t>(pos - 1)]); };
  if (!pageOrder) {
    int ci = 0;
    auto pairAt = [&](int i) { return i < m ? moves[static_cast<size_t>(i)] : std::make_pair(n + 1, n + 1); };
    for (int t = 1; t <= n;) {
      auto [first, last] = pairAt(ci);
      if (t == first) {
        while (ci < m && pairAt(ci).first <= t) ++ci;
        if (t < last) {
          int e = std::min(last, n);
          for (int k = e; k >= t; --k) kid(k);
          t = e + 1;
          continue;
        }
      }
      kid(t);
      ++t;
    }
  } else {
    int ci = m - 1;
    auto pairAt = [&](int i) { return i >= 0 ? moves[static_cast<size_t>(i)] : std::make_pair(0, 0); };
    for (int t = n; t >= 1;) {
      auto [first, last] = pairAt(ci);
      if (t == last) {
        while (ci >= 0 && pairAt(ci).second >= t) --ci;
        if (first < t) {
          int s = std::max(first, 1);
          for (int k = s; k <= t; ++k) kid(k);
          t = s - 1;
          continue;
        }
      }
      kid(t);
      --t;
    }
  }
  return out;
}

int32_t C_Pdf::writePagesNode(const PagesNode& node) {
  if (int32_t e = putRaw("<<\n/Type /Pages\n")) return e;
  if (int32_t e = putRaw("/Kids [")) return e;
  for (const ObjRef& r : orderedKids(node.kids))
    if (int32_t e = putRef(r)) return e;
  if (int32_t e = putFormat("]\n/Count %i\n", node.pageCount)) return e;
  if (int32_t e = writeBoxes(node.boxes)) return e;
  if (node.parentRef.number != 0) {
    if (int32_t e = putName("Parent")) return e;
    if (int32_t e = putRef(node.parentRef)) return e;
  }
  return putToken(">>", 'r');
}

int32_t C_Pdf::closePagesNode() {
  PagesNode* node = currentNode();
  // A node is not written while a page below it is still open.
  if (!node || pageOpen) return fail(kErrEmptyPointer, 52, 15);
  int32_t e = 0;
  {
    ObjectScope obj(*this, 1504, node->ref.number);
    e = writePagesNode(*node);
    if (!e) e = obj.end();
  }
  if (!e) e = flushObjectStreams(false);
  if (node->parent) nodes.pop_back();
  return e;
}

int32_t C_Pdf::createPage() {
  PagesNode* node = currentNode();
  if (!node || !outputStream) {
    setErrorMessage(52);
    errorCode = kErrEmptyPointer;
    return kErrEmptyPointer;
  }
  if (pageOpen) return fail(kErrEmptyPointer, 52, 14);
  page = PageSettings{};
  page.transparencyMode = docTransparencyMode;
  pageOpen = true;
  if (!pageTarget) pageTarget = std::make_unique<ContentTarget>();
  // Every page's content starts from the PDF defaults, so the tracked state starts there too.
  *pageTarget = ContentTarget{};
  openContentState(*pageTarget);
  pushContentTarget(pageTarget.get());
  page.ref = ObjRef{objectNumberFor(pageCount), 0};
  page.parent = node;
  for (PagesNode* n = node; n; n = n->parent) n->pageCount += 1;
  beginPageContent();
  pagesBegun += 1;
  return 0;
}

void C_Pdf::resetPageState() {
  page.parent = nullptr;
  page.contents.clear();
}

int32_t C_Pdf::writeTransition(const PageTransition& t) {
  static const char* const kStyles[] = {"R",     "Split", "Blinds", "Box",  "Wipe",    "Dissolve",
                                        "Glitter", "Fly", "Push",   "Cover", "Uncover", "Fade"};
  const int s = t.style;
  const bool v15 = version >= 5;
  if (int32_t e = putToken("<<")) return e;
  if (s > 0 && s <= 11 && (s < 7 || v15)) {
    if (int32_t e = putName("S")) return e;
    if (int32_t e = putName(kStyles[s])) return e;
  }
  if (!pdfw_nearlyEqual(t.duration, 0, decimalPlaces)) {
    if (int32_t e = putName("D")) return e;
    if (int32_t e = putReal(t.duration)) return e;
  }
  if (t.dimension != 0 && (s == 1 || s == 2)) {
    if (int32_t e = putName("Dm")) return e;
    if (int32_t e = putName("V")) return e;
  }
  if (t.motion != 0 && (s == 1 || s == 3 || s == 7)) {
    if (int32_t e = putName("M")) return e;
    if (int32_t e = putName("O")) return e;
  }
  if (!pdfw_nearlyEqual(t.scale, 1.0f, decimalPlaces) && v15 && s == 7) {
    if (int32_t e = putName("SS")) return e;
    if (int32_t e = putReal(t.scale)) return e;
  }
  if (t.direction != 0 && (s == 4 || s == 6 || s == 7 || s == 8 || s == 9 || s == 10)) {
    if (int32_t e = putName("Di")) return e;
    if (int32_t e = putInt(t.direction)) return e;
  }
  if (t.opaque && v15 && s == 7) {
    if (int32_t e = putName("B")) return e;
    if (int32_t e = putBool(true)) return e;
  }
  return putToken(">>", 'r');
}

int32_t C_Pdf::writeTransparencyGroup() {
  if (page.transparencyMode == 2) return putRaw("/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>\n");
  if (page.transparencyMode == 3) return putRaw("/Group<</Type/Group/S/Transparency/CS/DeviceCMYK>>\n");
  return 0;
}

int32_t C_Pdf::writePageDict() {
  if (int32_t e = putRaw("<</Type /Page\n")) return e;
  if (page.rotation != 0) {
    if (int32_t e = putName("Rotate")) return e;
    if (int32_t e = putInt(page.rotation)) return e;
  }
  if (!pdfw_nearlyEqual(page.userUnit, 1.0f, decimalPlaces)) {
    if (int32_t e = putName("UserUnit")) return e;
    if (int32_t e = putReal(page.userUnit)) return e;
  }
  const PagePresentation& pr = page.presentation;
  if (!pdfw_isDefaultPresentation(pr)) {
    if (!pdfw_nearlyEqual(pr.displayDuration, 0, decimalPlaces)) {
      if (int32_t e = putName("Dur")) return e;
      if (int32_t e = putReal(pr.displayDuration)) return e;
    }
    if (!pdfw_isDefaultTransition(pr.transition)) {
      if (int32_t e = putName("Trans")) return e;
      if (int32_t e = writeTransition(pr.transition)) return e;
    }
  }
  if (int32_t e = putName("Parent")) return e;
  if (int32_t e = putRef(page.parent->ref)) return e;
  if (int32_t e = putName("Resources")) return e;
  if (int32_t e = writeResourceDict(pageTarget->resources)) return e;
  if (int32_t e = writeBoxes(page.boxes)) return e;
  if (int32_t e = writeTransparencyGroup()) return e;
  if (!page.contents.empty()) {
    if (int32_t e = putRaw("/Contents[")) return e;
    for (const ObjRef& r : page.contents)
      if (int32_t e = putRef(r)) return e;
    if (int32_t e = putRaw("]\n")) return e;
  }
  // The page's own annotations follow the ones copied onto it.
  std::vector<ObjRef> own;
  if (annotState) own.swap(annots().pageRefs);
  if (page.separateAnnots) {
    int32_t a = newObjectNumber();
    if (int32_t e = putName("Annots")) return e;
    if (int32_t e = putRef(a, 0)) return e;
    deferredAnnotArrays[pageCount + 1] = {a, {}};
    std::vector<ObjRef>& refs = deferredAnnotArrays[pageCount + 1].second;
    takeImportedAnnots(pageCount + 1, &refs);
    refs.insert(refs.end(), own.begin(), own.end());
  } else if (own.empty()) {
    if (int32_t e = writeImportedAnnots(pageCount + 1)) return e;
  } else {
    std::vector<ObjRef> refs;
    takeImportedAnnots(pageCount + 1, &refs);
    refs.insert(refs.end(), own.begin(), own.end());
    if (int32_t e = putRaw("/Annots [")) return e;
    for (const ObjRef& r : refs)
      if (int32_t e = putRef(r)) return e;
    if (int32_t e = putRaw("]\n")) return e;
  }
  if (page.reserveBeads) {
    int32_t b = newObjectNumber();
    if (int32_t e = putName("B")) return e;
    if (int32_t e = putRef(b, 0)) return e;
    reservedBeadArrays[pageCount] = b;
  }
  return putToken(">>", 'r');
}

int32_t C_Pdf::closePage(bool separateAnnots, bool reserveBeads) {
  dropOpenPatternCells();
  if (!pageOpen || !page.parent) {
    resetPageState();
    return fail(kErrEmptyPointer, 52, 14);
  }
  int32_t e = endPageContent();
  if (!e) {
    // The page content's buffer is the top one while the page is open.
    std::string content;
    if (!pending.empty() && pending.back().number == page.contentNumber) {
      content.swap(pending.back().body);
      pending.pop_back();
    }
    current.column = 0;
    if (!content.empty()) {
      ObjectScope obj(*this, 14, page.contentNumber);
      e = putToken("<<");
      if (!e) e = writeStreamData(content, documentFilters());
      if (!e) e = obj.end();
    }
  } else if (!pending.empty() && pending.back().number == page.contentNumber) {
    pending.pop_back();
  }
  // The page's annotations and the appearance forms they use come before the page object.
  if (!e) e = pdfw_writePageAnnots(*this);
  if (!e) {
    page.parent->kids.push_back(page.ref);
    page.separateAnnots = separateAnnots;
    page.reserveBeads = reserveBeads;
    ObjectScope obj(*this, 1900, page.ref.number);
    e = writePageDict();
    if (!e) e = obj.end();
  }
  if (!e) e = flushObjectStreams(false);
  pageOpen = false;
  if (!e) pageCount += 1;
  popContentTarget();
  resetPageState();
  return e;
}

int32_t C_Pdf::writeDeferredPageArrays() {
  for (const auto& [pageNo, entry] : deferredAnnotArrays) {
    ObjectScope obj(*this, 1205, entry.first);
    if (int32_t e = putToken("[")) return e;
    for (const ObjRef& r : entry.second)
      if (int32_t e = putRef(r)) return e;
    if (int32_t e = putToken("]", 'r')) return e;
    if (int32_t e = obj.end()) return e;
  }
  deferredAnnotArrays.clear();
  return 0;
}
