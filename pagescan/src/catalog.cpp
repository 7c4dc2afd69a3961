// The catalog pass, the page tree and the page boxes.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine.h"
#include "forms.h"
#include "pagescan/pdf_api.h"

int Pdf_SkipValue(PdfDocTD* doc) {
  std::istream* s = doc->stream;
  PdfRefTD ref = {0, 0};
  Pdf_ReadReference(s, ref);
  if (ref.objectNumber > 0) return 0;
  std::string t;
  int depth = 0;
  do {
    if (int rc = Pdf_ReadToken(s, t)) return rc;
    if (t == "(" || t == "<") {
      std::string body;
      int32_t n = 0;
      if (int rc = Pdf_ReadUntilStringMax(s, t[0], t[0] == '(' ? ')' : '>', body, n)) return rc;
    } else if (t == "[" || t == "<<") {
      ++depth;
    } else if (t == "]" || t == ">>") {
      --depth;
    } else if (t == "obj" || t == "endobj") {
      return 0;
    }
  } while (depth > 0);
  return 0;
}

int Pdf_ScanDictionary(PdfDocTD* doc, const std::function<int(const std::string&)>& onKey) {
  std::string t;
  if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
  if (t != "<<") return 0;
  // A damaged table can lead a value's reader back into this dictionary; the
  // scan then never reaches its end. No real dictionary holds this many tokens.
  constexpr int kMostTokens = 1 << 20;
  for (int tokens = 0;; ++tokens) {
    if (tokens == kMostTokens) return PDF_ERR_NOT_FOUND;
    if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
    if (t == ">>" || t == "obj" || t == "endobj") return 0;
    if (t == "(" || t == "<") {
      // Not a key: a damaged dictionary; pass the string over.
      std::string body;
      int32_t n = 0;
      if (int rc = Pdf_ReadUntilStringMax(doc->stream, t[0], t == "(" ? ')' : '>', body, n)) return rc;
      continue;
    }
    if (t == "[" || t == "]" || t == "<<") continue;
    int rc = onKey(t);
    if (rc == kPdfSkipValue) rc = Pdf_SkipValue(doc);
    if (rc) return rc;
  }
}

int32_t Pdf_MaxObjectNumber(const PdfDocTD* doc) {
  int32_t best = -1;
  for (const auto& [gen, map] : doc->xrefTable)
    if (!map.empty()) best = std::max(best, map.rbegin()->first);
  return best;
}

int Pdf_ReadBaseUri(PdfDocTD* doc) {
  return Pdf_ScanDictionary(doc, [doc](const std::string& key) {
    if (key != "Base") return kPdfSkipValue;
    std::string base;
    const PdfRefTD holder = doc->currentObject;
    if (int rc = Pdf_ReadStringValue(doc, &holder, nullptr, base, false, 65535)) return rc;
    doc->baseUri = base;
    return 0;
  });
}

int Pdf_ReadDestsDictionary(PdfDocTD* doc) {
  return Pdf_ScanDictionary(doc, [doc](const std::string& key) {
    PdfDestinationTD dest;
    if (int rc = Pdf_ReadDestinationValue(doc, dest)) return rc;
    doc->dictDestinations.emplace(key, dest);
    return 0;
  });
}

namespace {

enum BoxKind { kMedia, kCrop, kBleed, kTrim, kArt, kBoxCount };

int boxOfKey(const std::string& key) {
  static const char* const kNames[kBoxCount] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
  for (int i = 0; i < kBoxCount; ++i)
    if (key == kNames[i]) return i;
  return -1;
}

float* boxOf(PdfPageInfoTD& p, int kind) {
  switch (kind) {
    case kMedia: return p.mediaBox;
    case kCrop: return p.cropBox;
    case kBleed: return p.bleedBox;
    case kTrim: return p.trimBox;
    default: return p.artBox;
  }
}

// A rectangle value, direct or by reference; false when none stands there.
bool readBox(PdfDocTD* doc, float box[4]) {
  float r[4] = {0, 0, 0, 0};
  bool ok = false;
  Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) {
    std::string t;
    if (Pdf_ReadToken(d->stream, t) || t != "[") return 0;
    int n = 0;
    for (;;) {
      if (Pdf_ReadToken(d->stream, t)) return 0;
      if (t == "]") break;
      if (!Pdf_IsNumberToken(t) || n >= 4) return 0;
      r[n++] = std::strtof(t.c_str(), nullptr);
    }
    ok = n == 4;
    return 0;
  });
  if (ok) std::memcpy(box, r, sizeof r);
  return ok;
}

// What a page-tree node says about itself.
struct NodeAttrs {
  bool leaf = false;
  bool hasBox[kBoxCount] = {};
  float box[kBoxCount][4] = {};
  bool hasRotate = false;
  int32_t rotate = 0;
  bool hasCount = false;
  int32_t count = 0;
  PdfRefTD parent = {0, 0};
  std::vector<PdfRefTD> kids;
};

int readKidsArray(PdfDocTD* doc, std::vector<PdfRefTD>& kids) {
  std::string t;
  if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
  if (t != "[") return 0;
  for (;;) {
    PdfRefTD ref = {0, 0};
    Pdf_ReadReference(doc->stream, ref);
    if (ref.objectNumber > 0) {
      kids.push_back(ref);
      continue;
    }
    if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
    if (t == "]" || t == "endobj" || t == "obj") return 0;
  }
}

int readNode(PdfDocTD* doc, const PdfRefTD& ref, NodeAttrs& a) {
  std::istream* s0 = doc->stream;
  const int64_t back = Pdf_TellStream(s0);
  const PdfRefTD saved = doc->currentObject;
  if (int rc = Pdf_SeekObject(doc, ref.objectNumber, ref.generation)) return rc;
  const int rc = Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
    if (key == "Type") {
      std::string t;
      if (int r = Pdf_ReadToken(doc->stream, t)) return r;
      if (t == "Page") a.leaf = true;
      return 0;
    }
    if (key == "Kids") return Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) { return readKidsArray(d, a.kids); });
    if (key == "Parent") {
      Pdf_ReadReference(doc->stream, a.parent);
      return a.parent.objectNumber > 0 ? 0 : kPdfSkipValue;
    }
    if (key == "Count") {
      int32_t v = 0;
      if (Pdf_ReadInteger(doc->stream, v) == 0) {
        a.hasCount = true;
        a.count = v;
        return 0;
      }
      return kPdfSkipValue;
    }
    if (key == "Rotate") {
      return Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) {
        int32_t v = 0;
        if (Pdf_ReadInteger(d->stream, v) == 0) {
          a.hasRotate = true;
          a.rotate = v;
          return 0;
        }
        return Pdf_SkipValue(d);
      });
    }
    const int kind = boxOfKey(key);
    if (kind >= 0) {
      if (readBox(doc, a.box[kind])) a.hasBox[kind] = true;
      return 0;
    }
    return kPdfSkipValue;
  });
  Pdf_EndObjectRead(doc, back);
  doc->currentObject = saved;
  return rc;
}

bool degenerate(const float b[4]) { return std::fabs(b[2] - b[0]) < 0.1f || std::fabs(b[3] - b[1]) < 0.1f; }

// At most this many nodes above a page are followed for inherited values.
constexpr int kMaxAncestors = 256;

}  // namespace

// The root's /Count, unless no file of as many objects could hold that many pages: then the
// pages the tree holds, walked from the root.
static void setPageCount(PdfDocTD* doc, const PdfRefTD& root, const NodeAttrs& a) {
  doc->pageCount = a.hasCount && a.count > 0 ? a.count : 0;
  if (doc->pageCount <= Pdf_MaxObjectNumber(doc)) return;
  doc->pageTable.clear();
  doc->pageObjects.clear();
  Pdf_WalkPageTree(doc, root);
  doc->pageCount = static_cast<int32_t>(doc->pageTable.size());
}

int Pdf_ReadPageTreeRoot(PdfDocTD* doc, int32_t number, int32_t generation) {
  NodeAttrs a;
  if (int rc = readNode(doc, {number, generation}, a)) return rc;
  setPageCount(doc, {number, generation}, a);
  PdfPageInfoTD info{};
  bool any = false;
  for (int k = 0; k < kBoxCount; ++k)
    if (a.hasBox[k]) {
      std::memcpy(boxOf(info, k), a.box[k], sizeof a.box[k]);
      any = true;
    }
  info.rotation = a.hasRotate ? a.rotate : 0;
  info.portrait = (info.rotation / 90) % 2 == 0;
  if (any) {
    info.nodeRef = {number, generation};
    if (doc->nodeInfos.empty()) doc->nodeInfos.push_back(info);
  }
  doc->pageInfo = info;
  return 0;
}

int Pdf_WalkPageTree(PdfDocTD* doc, const PdfRefTD& node) {
  // Depth first without recursion: a deep tree needs no stack, a node met again
  // (a cycle, or a kid listed twice) is not entered again.
  std::set<int32_t> visited;
  struct Frame {
    std::vector<PdfRefTD> kids;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  int32_t counter = 0;
  auto enter = [&](const PdfRefTD& ref) -> int {
    if (!visited.insert(ref.objectNumber).second) return 0;
    NodeAttrs a;
    if (int rc = readNode(doc, ref, a)) return rc;
    if (a.leaf) {
      ++counter;
      if (counter <= doc->pageCount) {
        doc->pageObjects[ref.objectNumber] = counter;
        doc->pageTable[counter] = ref;
      }
    } else if (!a.kids.empty()) {
      stack.push_back(Frame{std::move(a.kids), 0});
    }
    return 0;
  };
  int rc = enter(node);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.kids.size()) {
      stack.pop_back();
      continue;
    }
    const PdfRefTD kid = f.kids[f.next++];
    if (int r = enter(kid); r && !rc) rc = r;
  }
  doc->pageTreeWalked = true;
  return rc;
}

void Pdf_BuildPageTable(PdfDocTD* doc) {
  if (doc->pageTreeWalked) return;
  const PdfRefTD* pages = nullptr;
  auto it = doc->catalogRefs.find("Pages");
  if (it != doc->catalogRefs.end() && it->second.objectNumber > 0) pages = &it->second;
  if (pages) Pdf_WalkPageTree(doc, *pages);
  doc->pageTreeWalked = true;
}

int32_t Pdf_PageNumberOfObject(PdfDocTD* doc, int32_t objectNumber) {
  auto it = doc->pageObjects.find(objectNumber);
  if (it == doc->pageObjects.end() && static_cast<int32_t>(doc->pageObjects.size()) < doc->pageCount) {
    Pdf_BuildPageTable(doc);
    it = doc->pageObjects.find(objectNumber);
  }
  return it == doc->pageObjects.end() ? 0 : it->second;
}

int Pdf_ReadCatalog(PdfDocTD* doc) {
  doc->catalogRefs.clear();
  const PdfRefTD root = doc->rootRef;
  std::istream* s0 = doc->stream;
  const int64_t back = Pdf_TellStream(s0);
  if (int rc = Pdf_SeekObject(doc, root.objectNumber, root.generation)) return rc;
  bool noPages = false;
  const int rc = Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
    std::istream* s = doc->stream;
    if (key == "Pages") {
      PdfRefTD ref = {0, 0};
      Pdf_ReadReference(s, ref);
      if (ref.objectNumber < 1) {
        noPages = true;
        return 1;
      }
      doc->catalogRefs[key] = ref;
      return 0;
    }
    if (key == "Outlines" || key == "Names" || key == "Dests" || key == "AcroForm") {
      PdfRefTD ref = {0, 0};
      Pdf_ReadReference(s, ref);
      if (ref.objectNumber > 0) {
        doc->catalogRefs[key] = ref;
        return 0;
      }
      // A direct dictionary: the catalog stands for it.
      doc->catalogRefs[key] = root;
      if (key != "AcroForm") return kPdfSkipValue;
      // A /Pages met inside a form dictionary that is never closed still counts.
      std::string t;
      int depth = 0;
      do {
        if (int r = Pdf_ReadToken(s, t)) return r;
        if (t == "<<") ++depth;
        else if (t == ">>") --depth;
        else if (t == "obj" || t == "endobj") return 1;
        else if (t == "(" || t == "<") {
          std::string body;
          int32_t n = 0;
          if (int r = Pdf_ReadUntilStringMax(s, t[0], t[0] == '(' ? ')' : '>', body, n)) return r;
        } else if (t == "Pages" && !doc->catalogRefs.count("Pages")) {
          PdfRefTD pages = {0, 0};
          Pdf_ReadReference(s, pages);
          if (pages.objectNumber > 0) doc->catalogRefs["Pages"] = pages;
        }
      } while (depth > 0);
      return 0;
    }
    if (key == "URI") return Pdf_ResolveAndCall(doc, Pdf_ReadBaseUri);
    return kPdfSkipValue;
  });
  Pdf_EndObjectRead(doc, back);
  if (noPages) return PDF_ERR_NO_PAGES;
  if (rc && rc != 1) return rc;
  doc->objectLimit = Pdf_MaxObjectNumber(doc) + 1;
  const bool whole = doc->options.flags & 1u;
  auto recorded = [doc](const char* key) -> const PdfRefTD* {
    auto it = doc->catalogRefs.find(key);
    return it != doc->catalogRefs.end() && it->second.objectNumber > 0 ? &it->second : nullptr;
  };
  if (const PdfRefTD* pages = recorded("Pages")) {
    if (int r = Pdf_ReadPageTreeRoot(doc, pages->objectNumber, pages->generation)) return r;
    if (whole) Pdf_WalkPageTree(doc, *pages);
  }
  auto note = [doc](int r) {
    if (r && !doc->beginFault) doc->beginFault = r;
  };
  // The old-style destinations first: outline items name them.
  if (const PdfRefTD* d = recorded("Dests")) {
    if (Pdf_SeekObject(doc, d->objectNumber, d->generation) == 0) {
      if (d->objectNumber == root.objectNumber) {
        note(Pdf_ScanDictionary(doc, [doc](const std::string& key) -> int {
          if (key != "Dests") return kPdfSkipValue;
          return Pdf_ResolveAndCall(doc, Pdf_ReadDestsDictionary);
        }));
      } else {
        note(Pdf_ReadDestsDictionary(doc));
      }
      Pdf_EndObjectRead(doc, back);
    }
  }
  // The form's fields, read once for the document; what was read before a fault stays,
  // and the fault is reported as the outline's is.
  if (whole)
    if (const PdfRefTD* a = recorded("AcroForm")) note(Pdf_ReadAcroForm(doc, *a));
  if (whole) {
    if (const PdfRefTD* o = recorded("Outlines")) note(Pdf_ReadOutlineRoot(doc, o->objectNumber, o->generation));
    if (const PdfRefTD* n = recorded("Names")) {
      if (int r = Pdf_SeekObject(doc, n->objectNumber, n->generation)) {
        note(r);
      } else {
        std::set<int32_t> visited;
        // The catalog's own dictionary stands for a direct name dictionary.
        if (n->objectNumber == root.objectNumber) {
          note(Pdf_ScanDictionary(doc, [doc, &visited](const std::string& key) -> int {
            if (key != "Names") return kPdfSkipValue;
            return Pdf_ResolveAndCall(doc, [&visited](PdfDocTD* d) { return Pdf_ReadNameDictionary(d, visited, 0); });
          }));
        } else {
          note(Pdf_ReadNameDictionary(doc, visited, 0));
        }
        Pdf_EndObjectRead(doc, back);
      }
    }
  }
  Pdf_SeekStream(doc->stream, back, 0);
  return 0;
}

extern "C" {

PDF_API int32_t Pdf_GetPageCount(PdfDocTD* doc, int32_t* count) {
  if (!doc || !count) return PDF_ERR_ARGUMENT;
  *count = doc->pageCount;
  return 0;
}

PDF_API int32_t Pdf_GetPagesNumber(PdfDocTD* doc, int32_t* count) {
  if (!doc || !count) return PDF_ERR_ARGUMENT;
  if (doc->pageCount >= 1) {
    *count = doc->pageCount;
    return 0;
  }
  try {
    PdfRefTD pages = {0, 0};
    auto it = doc->catalogRefs.find("Pages");
    if (it != doc->catalogRefs.end()) {
      pages = it->second;
    } else {
      if (int rc = Pdf_SeekObject(doc, doc->rootRef.objectNumber, doc->rootRef.generation)) return rc;
      const int rc = Pdf_ScanDictionary(doc, [&](const std::string& key) {
        if (key != "Pages") return kPdfSkipValue;
        Pdf_ReadReference(doc->stream, pages);
        return 0;
      });
      Pdf_EndObjectRead(doc, 0);
      if (rc) return rc;
    }
    if (pages.objectNumber < 1) return PDF_ERR_NO_PAGES;
    NodeAttrs a;
    if (int rc = readNode(doc, pages, a)) return rc;
    if (a.hasCount && a.count > 0) setPageCount(doc, pages, a);
    *count = doc->pageCount;
    return 0;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

PDF_API int32_t Pdf_GetPaperInfo(PdfDocTD* doc, int32_t page, PdfPageInfoTD* out) {
  if (!doc || !out) return PDF_ERR_ARGUMENT;
  if (page < 1 || page > doc->pageCount) return PDF_NONE;
  try {
    auto it = doc->pageTable.find(page);
    if (it == doc->pageTable.end()) {
      Pdf_BuildPageTable(doc);
      it = doc->pageTable.find(page);
      if (it == doc->pageTable.end()) return 0;
    }
    const PdfRefTD pageRef = it->second;
    // The page and the nodes above it, page first.
    std::vector<NodeAttrs> chain(1);
    if (int rc = readNode(doc, pageRef, chain[0])) return rc;
    std::set<int32_t> seen = {pageRef.objectNumber};
    bool reachedRoot = chain[0].parent.objectNumber < 1;
    while (!reachedRoot && chain.size() <= kMaxAncestors) {
      const PdfRefTD parent = chain.back().parent;
      if (!seen.insert(parent.objectNumber).second) break;
      NodeAttrs a;
      if (readNode(doc, parent, a)) break;
      chain.push_back(std::move(a));
      reachedRoot = chain.back().parent.objectNumber < 1;
    }
    PdfPageInfoTD r{};
    bool has[kBoxCount] = {};
    // Media box, crop box and rotation are inherited; the nearest node that has one wins.
    // A degenerate box counts as none: the one above stands.
    for (const NodeAttrs& a : chain) {
      for (int k : {kMedia, kCrop})
        if (!has[k] && a.hasBox[k] && !degenerate(a.box[k])) {
          std::memcpy(boxOf(r, k), a.box[k], sizeof a.box[k]);
          has[k] = true;
        }
    }
    for (const NodeAttrs& a : chain)
      if (a.hasRotate) {
        r.rotation = a.rotate;
        break;
      }
    for (int k : {kBleed, kTrim, kArt})
      if (chain[0].hasBox[k] && !degenerate(chain[0].box[k])) {
        std::memcpy(boxOf(r, k), chain[0].box[k], sizeof chain[0].box[k]);
        has[k] = true;
      }
    // No usable media box up to the root: US Letter. A page without a parent keeps its own.
    if (!has[kMedia] && chain[0].hasBox[kMedia] && chain[0].parent.objectNumber < 1)
      std::memcpy(r.mediaBox, chain[0].box[kMedia], sizeof r.mediaBox);
    else if (!has[kMedia] && chain[0].parent.objectNumber > 0 && reachedRoot) {
      r.mediaBox[0] = r.mediaBox[1] = 0;
      r.mediaBox[2] = 612;
      r.mediaBox[3] = 792;
    }
    if (!has[kCrop] || degenerate(r.cropBox)) std::memcpy(r.cropBox, r.mediaBox, sizeof r.cropBox);
    for (int k : {kBleed, kTrim, kArt})
      if (!has[k] || degenerate(boxOf(r, k))) std::memcpy(boxOf(r, k), r.cropBox, sizeof r.cropBox);
    r.portrait = (r.rotation / 90) % 2 == 0;
    const float* c = r.cropBox;
    r.visibleBox[0] = std::min(c[0], c[2]);
    r.visibleBox[1] = std::min(c[1], c[3]);
    r.visibleBox[2] = std::max(c[0], c[2]);
    r.visibleBox[3] = std::max(c[1], c[3]);
    if (!r.portrait) {
      std::swap(r.visibleBox[0], r.visibleBox[1]);
      std::swap(r.visibleBox[2], r.visibleBox[3]);
    }
    for (int k = 0; k < kBoxCount; ++k) std::swap(boxOf(r, k)[1], boxOf(r, k)[3]);
    r.nodeRef = pageRef;
    *out = r;
    return 0;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

}  // extern "C"
