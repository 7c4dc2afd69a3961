// Catalog, page-tree nodes, mark information, the page-tree walk and the
// reference closure.
#include "page_tree.h"

#include <deque>

#include "dest_file.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

namespace {
void skipString(CSourFile& S, const std::string& t) {
  CStringType skip(t == "<"sv);
  skip.parseStream(S);
}
}  // namespace

// ---- CMarkInfo ------------------------------------------------------------------------

bool CMarkInfo::parse(CSourFile& source) {
  CSourFile& S = source;
  CObjRef ref;
  if (ref.parseStream(S)) return S.readReferenced(ref.ref(), [&](CSourFile& r) { return parse(r); });
  int depth = 0;
  std::string t;
  while (S) {
    readToken(S, t);
    if (!S || t == "endobj"sv) break;
    if (t == "<<"sv) {
      ++depth;
    } else if (t == ">>"sv) {
      if (--depth <= 0) break;
    } else if (t == "/Marked"sv && depth == 1) {
      readToken(S, t);
      marked = t == "true"sv;
    } else if (t == "("sv || t == "<"sv) {
      skipString(S, t);
    }
  }
  return true;
}

// ---- CCatalog -----------------------------------------------------------------------------

bool CCatalog::parse(CSourFile& source) {
  CSourFile& S = source;
  CObjExtent extent(S);
  const bool stored = !S.inObjectStream && extent.entryKind(id()) == 1;
  const int64_t next = stored ? extent.nextStart(id()) : kNoPosition;
  const bool namesOnly = namesPending;
  bool sawNames = false;
  int depth = 1;
  std::string t;
  auto finish = [&]() {
    if (!namesOnly) namesPending = sawNames;
    return true;
  };
  while (S) {
    readToken(S, t);
    if (!S || t == "endobj"sv) break;
    if (stored && tell(S) > next) break;
    if (t == "<<"sv) {
      ++depth;
      continue;
    }
    if (t == ">>"sv) {
      if (--depth <= 0) break;
      continue;
    }
    if (t == "("sv || t == "<"sv) {
      skipString(S, t);
      continue;
    }
    if (depth != 1) continue;
    if (namesOnly) {
      if (t != "/Names"sv) continue;
      // The name dictionary is read once it has a number; a direct one is
      // read in place (its entries are then the catalog's tokens again).
      const int64_t valueStart = tell(S);
      CObjRef ref;
      if (names.objNo <= 0) {
        if (ref.parseStream(S)) {
          ObjId r = ref.ref();
          r.roles = 0;
          names.setId(r);
          namesRef = r;
          const int64_t after = tell(S);
          names.load(S);
          if (S.fail()) return false;
          seekTo(S, after);
        } else {
          names.parse(S);
          if (S.fail()) return false;
          seekTo(S, valueStart);
        }
      }
      namesPending = false;
      return true;
    }
    if (t == "/Pages"sv || t == "/Metadata"sv) {
      CObjRef ref;
      if (!ref.parseStream(S)) return finish() && false;
      (t == "/Pages"sv ? pagesNo : metadataNo) = ref.refNo;
      (t == "/Pages"sv ? pagesGen : metadataGen) = ref.refGen;
    } else if (t == "/AcroForm"sv) {
      hasAcroForm = true;
      const int64_t valueStart = tell(S);
      CObjRef ref;
      if (ref.parseStream(S)) {
        acroFormRef = ref.ref();
        acroFormRef.roles = 0;
        acroForm.setId(acroFormRef);
        acroForm.indirect = true;
        const int64_t after = tell(S);
        if (S.main().enter()) {
          acroForm.load(S);
          S.main().leave();
        }
        S.clear();
        seekTo(S, after);
      } else {
        acroFormRef = ObjId{};
        acroForm.setId(ObjId{});
        acroForm.indirect = false;
        acroForm.parse(S);
        S.clear();
        // The catalog reads over the dictionary's tokens itself.
        seekTo(S, valueStart);
      }
    } else if (t == "/MarkInfo"sv) {
      markInfo.load(S);
      if (S.fail()) return finish() && false;
    } else if (t == "/Names"sv) {
      sawNames = true;
    }
  }
  return finish();
}

bool CCatalog::write(CDestFile& dest, CSourFile&) {
  dest.beginDictionaryObject(objNo, genNo, roles);
  dest.currentObject = id();
  dest.append("/Type/Catalog/Pages ");
  dest.appendRef(dest.pages.objNo, dest.pages.genNo);
  if (acroFormRef.num > 0) {
    dest.append("/AcroForm ");
    dest.appendRef(acroFormRef.num, acroFormRef.gen);
  }
  if (namesRef.num > 0) {
    dest.append("/Names ");
    dest.appendRef(namesRef.num, namesRef.gen);
  }
  dest.append(">>endobj\n");
  dest.objectEnd = static_cast<int64_t>(dest.outputText.size());
  return true;
}

// ---- CPages -----------------------------------------------------------------------------------

bool CPages::readDirectResources(CSourFile& S) {
  // "<<" already read.
  int depth = 1;
  std::string t;
  while (S && depth > 0) {
    CObjRef ref;
    if (ref.parseStream(S)) {
      inlineResourceRefs.push_back(ref.ref());
      continue;
    }
    readToken(S, t);
    if (!S) return false;
    if (t == "<<"sv) ++depth;
    else if (t == ">>"sv) --depth;
    else if (t == "("sv || t == "<"sv) skipString(S, t);
  }
  return true;
}

bool CPages::parse(CSourFile& source) {
  CSourFile& S = source;
  CSourFile& M = S.main();
  CObjExtent extent(S);
  const bool stored = !S.inObjectStream && extent.entryKind(id()) == 1;
  const int64_t next = stored ? extent.nextStart(id()) : kNoPosition;
  static const char* const kBoxes[] = {"/MediaBox", "/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"};
  int depth = 1;
  std::string t;
  while (S) {
    readToken(S, t);
    if (!S || t == "endobj"sv) break;
    if (stored && tell(S) > next) break;
    if (t == "<<"sv) {
      ++depth;
      continue;
    }
    if (t == ">>"sv) {
      if (--depth <= 0) break;
      continue;
    }
    if (t == "("sv || t == "<"sv) {
      skipString(S, t);
      continue;
    }
    if (t == "stream"sv) break;
    if (depth != 1) continue;
    if (t == "/Type"sv) {
      std::string v;
      readToken(S, v);
      if (typeText != "/Pages"sv && typeText != "/Page"sv) typeText = v;
    } else if (t == "/Parent"sv) {
      CObjRef ref;
      if (ref.parseStream(S)) {
        parent = ref.ref();
        M.parentLinks.emplace(id(), parent);
      }
    } else if (t == "/Resources"sv) {
      hasResources = true;
      CObjRef ref;
      if (ref.parseStream(S)) {
        ownResources = ref.ref();
        ownResources.roles |= ERole::Resources;
        M.refLinks.emplace(ownResources, id());
      } else {
        skipComments(S);
        if (S.peek() == '<') {
          std::string open;
          readToken(S, open);
          if (open == "<<"sv && !readDirectResources(S)) return false;
        }
      }
    } else if (t == "/Font"sv || t == "/XObject"sv) {
      CObjRef ref;
      if (ref.parseStream(S)) {
        ObjId r = ref.ref();
        r.roles |= t == "/Font"sv ? ERole::Font : ERole::XObject;
        M.refLinks.emplace(r, id());
        (t == "/Font"sv ? fontRef : xobjectRef) = r;
      }
    } else if (t == "/Contents"sv) {
      CObjRef ref;
      if (ref.parseStream(S)) {
        ObjId r = ref.ref();
        r.roles |= ERole::Contents;
        M.refLinks.emplace(r, id());
      }
    } else if (t == "/Rotate"sv) {
      int32_t v;
      if (S.readIndirectInt(v)) {
        rotation = v % 90 == 0 ? v : 0;
        hasRotation = true;
      } else {
        S.clear();
      }
    } else if (t == "/Kids"sv) {
      if (!S.readIndirectRefs(kids)) return false;
    } else if (t == "/Count"sv) {
      if (!S.readIndirectInt(count)) return false;
    } else {
      for (int b = 0; b < 5; ++b) {
        if (t != kBoxes[b]) continue;
        std::vector<float> v;
        if (S.readIndirectNumbers(v)) {
          if (v.size() >= 4) {
            for (int i = 0; i < 4; ++i) boxes[b][i] = v[static_cast<size_t>(i)];
            hasBox[b] = true;
          }
        } else {
          S.clear();
        }
        break;
      }
    }
  }
  return true;
}

bool CPages::write(CDestFile& dest, CSourFile&) {
  dest.beginDictionaryObject(objNo, genNo, roles);
  dest.currentObject = id();
  dest.append("/Type/Pages/Count ");
  dest.appendInt(count);
  dest.append("/Kids[");
  for (const ObjId& k : kids) {
    dest.appendRef(k.num, k.gen);
  }
  dest.append("]\n>>endobj\n");
  dest.objectEnd = static_cast<int64_t>(dest.outputText.size());
  return true;
}

// ---- The page-tree walk ---------------------------------------------------------------------------

int walkPageTree(CSourFile& source) {
  CSourFile& S = source.main();
  S.pageList.clear();
  S.pageRecords.clear();
  S.refLinks.clear();
  struct Item {
    ObjId id;
    InheritedValues inherited;
    int depth;
  };
  std::deque<Item> work;
  work.push_back(Item{ObjId{S.catalog.pagesNo, S.catalog.pagesGen, 0}, InheritedValues{}, 0});
  IdSet seen, knownPages;
  // Repeated page entries are bounded, whatever the tree says.
  constexpr size_t kMaxRepeatedPages = 1u << 20;
  const bool passwordNeeded = S.fileInfo.encryption.securityState == CEncrypt::kNeedsPassword;
  while (!work.empty()) {
    Item item = std::move(work.front());
    work.pop_front();
    // A tree node met again (a /Kids cycle or a shared subtree) is not walked
    // twice; a page listed again is a page again, as readers count it.
    const bool again = !seen.insert(item.id).second;
    if (again && knownPages.count(item.id) == 0) continue;
    if (again && S.pageList.size() >= kMaxRepeatedPages) continue;
    CPages node;
    node.setId(item.id);
    S.inherited = item.inherited;
    bool readable = false;
    {
      ObjectCursor cursor;
      if (item.id.num > 0 && item.depth <= CSourFile::kMaxTreeDepth && S.locateObject(cursor, item.id) &&
          expectDictStart(cursor.reader())) {
        readable = node.parse(cursor.reader()) || !node.typeText.empty();
      }
      S.clear();
    }
    std::string type = node.typeText;
    if (readable && type.empty()) type = node.kids.empty() ? "/Page" : "/Pages";
    if (readable && type == "/Pages"sv) {
      InheritedValues inh = item.inherited;
      for (int b = 0; b < 5; ++b) {
        if (node.hasBox[b]) {
          for (int i = 0; i < 4; ++i) inh.boxes[b][i] = node.boxes[b][i];
          inh.hasBox[b] = true;
        }
      }
      if (node.hasRotation) inh.rotation = node.rotation, inh.hasRotation = true;
      if (node.ownResources.num > 0) inh.resources = node.ownResources;
      if (node.fontRef.num > 0) inh.font = node.fontRef;
      if (node.xobjectRef.num > 0) inh.xobject = node.xobjectRef;
      std::vector<Item> kids;
      kids.reserve(node.kids.size());
      for (const ObjId& k : node.kids) kids.push_back(Item{k, inh, item.depth + 1});
      work.insert(work.begin(), kids.begin(), kids.end());
    } else if (readable && type == "/Page"sv) {
      PageRecord rec;
      for (int b = 0; b < 5; ++b)
        for (int i = 0; i < 4; ++i)
          rec.boxes[b][i] = node.hasBox[b] ? node.boxes[b][i]
                            : item.inherited.hasBox[b] ? item.inherited.boxes[b][i]
                                                       : 0.0f;
      // Without a media box anywhere readers take US Letter.
      if (!node.hasBox[0] && !item.inherited.hasBox[0]) {
        static const float kLetter[4] = {0, 0, 612, 792};
        for (int i = 0; i < 4; ++i) rec.boxes[0][i] = kLetter[i];
      }
      rec.rotation = node.hasRotation ? node.rotation : item.inherited.rotation;
      S.pageRotate = rec.rotation;
      if (!node.hasResources) {
        if (item.inherited.resources.num > 0) S.refLinks.emplace(item.inherited.resources, item.id);
        if (item.inherited.font.num > 0) S.refLinks.emplace(item.inherited.font, item.id);
        if (item.inherited.xobject.num > 0) S.refLinks.emplace(item.inherited.xobject, item.id);
      }
      ObjId pid = item.id;
      pid.roles = 0;
      S.pageRecords[pid] = rec;
      S.pageList.push_back(pid);
      knownPages.insert(item.id);
    } else if (!passwordNeeded) {
      return 1000;
    }
  }
  return 0;
}

// ---- Reference closure ------------------------------------------------------------------------------

bool followReferences(CSourFile& source, std::vector<ObjId>& work, const ClosureStep& step,
                      bool skipMissingAnnots) {
  CSourFile& S = source.main();
  for (size_t i = 0; i < work.size(); ++i) {
    const ObjId id = work[i];
    const XrefEntry e = S.findXrefEntry(id.num, id.gen);
    // An object the file does not define is null: nothing to read.
    if (e.type() != 1 && e.type() != 2) continue;
    if (e.type() == 1 && e.position < 1) {
      if (skipMissingAnnots && (id.roles & (ERole::AnnotArray | ERole::Annotation))) continue;
      S.clear();
      work.clear();
      return false;
    }
    ObjectCursor cursor;
    if (!S.locateObject(cursor, id) || !step(cursor.reader(), id, work)) {
      S.clear();
      if (skipMissingAnnots && (id.roles & (ERole::AnnotArray | ERole::Annotation))) continue;
      work.clear();
      return false;
    }
    S.clear();
  }
  work.clear();
  return true;
}

}  // namespace PDF_TOOL
