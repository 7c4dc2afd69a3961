#include "page.h"

#include "annot.h"
#include "dest_file.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

namespace {

int32_t roleOfKey(const std::string& t, const std::string& prev, int32_t current) {
  if (t.find("/Resources") != std::string::npos) return ERole::Resources;
  if (t.find("/Contents") != std::string::npos) return ERole::Contents;
  if (t.find("/Parent") != std::string::npos) return ERole::ParentLink;
  if (t.find("/Annots") != std::string::npos) return ERole::AnnotArray;
  if (t.find("/Thumb") != std::string::npos) return ERole::Thumbnail;
  if (t.find("/Illustrator") != std::string::npos) return ERole::PrivateData;
  if (t.find('[') != std::string::npos) return prev == "/Annots"sv ? ERole::Annotation : current;
  return 0;
}

// The closure step of a page: every reference not yet gathered is gathered,
// except references to pages; strings are read whole; stream data is not searched.
bool pageClosureStep(CSourFile& S, const ObjId& id, std::vector<ObjId>& work) {
  CSourFile& M = S.main();
  CObjExtent extent(S);
  const bool stored = !S.inObjectStream && extent.entryKind(id) == 1;
  const int64_t next = stored ? extent.nextStart(id) : kNoPosition;
  const CEncrypt& enc = M.fileInfo.encryption;
  const bool isEncrypt = enc.objNo > 0 && enc.objNo == id.num && enc.genNo == id.gen;
  std::string t;
  while (true) {
    CObjRef ref;
    if (ref.parseStream(S)) {
      ObjId r = ref.ref();
      r.roles = 0;
      if (!M.isPage(r) && r.num > 0 && M.visitedRefs.insert(r).second) work.push_back(r);
      continue;
    }
    readToken(S, t);
    if (!S || t == "endobj"sv || t == "stream"sv) return true;
    if (stored && tell(S) > next) return true;
    if (t == "("sv || t == "<"sv) {
      CStringType str(id.num, id.gen, 0);
      str.isHex = t == "<"sv;
      str.inSourceEncrypt = isEncrypt;
      str.parseStream(S);
    }
  }
}

}  // namespace

bool CPage::gatherContents(CSourFile& source, const ObjId& contents, int32_t) {
  CSourFile& M = source.main();
  PositionKeeper keep(source);
  std::vector<ObjId> queue{contents};
  for (size_t i = 0; i < queue.size(); ++i) {
    ObjectCursor cursor;
    if (!M.locateObject(cursor, queue[i])) return false;
    CSourFile& r = cursor.reader();
    skipComments(r);
    if (r.peek() != '[') return true;  // a content stream
    r.get();
    while (true) {
      CObjRef ref;
      if (!ref.parseStream(r)) break;
      ObjId id = ref.ref();
      id.roles = 0;
      if (M.contentsSet.insert(id).second) {
        M.contentsList.push_back(id);
        queue.push_back(id);
      }
    }
  }
  return true;
}

bool CPage::inheritedResources(CSourFile& source, const ObjId& node, ObjId& resources,
                               std::vector<ObjId>& refs) {
  CSourFile& M = source.main();
  IdSet seen;  // a /Parent chain that comes back ends
  ObjId at = node;
  for (int depth = 0; at.num > 0 && depth <= CSourFile::kMaxTreeDepth; ++depth) {
    if (!seen.insert(at).second) return false;
    CPages p;
    p.setId(at);
    {
      PositionKeeper keep(source);
      p.load(M);
    }
    if (p.ownResources.num > 0) {
      resources = p.ownResources;
      return true;
    }
    if (!p.inlineResourceRefs.empty()) {
      refs = p.inlineResourceRefs;
      return false;
    }
    at = p.parent;
  }
  return false;
}

bool CPage::parse(CSourFile& source) {
  CSourFile& S = source;
  CSourFile& M = S.main();
  M.contentsSet.clear();
  M.contentsList.clear();
  M.resourcesSet.clear();
  M.annotArrays.clear();
  beginPageAnnots(M);
  bool annotsOk = true;
  CObjExtent extent(S);
  const ObjId self{objNo, genNo, 0};
  const bool stored = !S.inObjectStream && extent.entryKind(self) == 1;
  const int64_t next = stored ? extent.nextStart(self) : kNoPosition;
  const CEncrypt& enc = M.fileInfo.encryption;
  int32_t role = 0;
  int opens = 0, closes = 0;
  int annotsDepth = 0;  // brackets open in a direct /Annots array
  bool ownResources = false;
  ObjId parentId;
  std::vector<ObjId> queue;
  std::string t, prev;
  groupText.clear();
  while (true) {
    CObjRef ref;
    if (ref.parseStream(S)) {
      ObjId r = ref.ref();
      const int32_t rrole = opens != closes ? 0 : role;
      r.roles = rrole;
      if (rrole & (ERole::Thumbnail | ERole::PrivateData)) continue;
      // A direct /Annots array was read by the annotation reader, which gathered what it
      // keeps: neither an entry it dropped nor what a dictionary written in the array
      // refers to (its /P, destinations into pages) is gathered with the page.
      if (annotsDepth > 0) {
        if (opens == closes) M.parentLinks.emplace(self, ObjId{r.num, r.gen, ERole::Annotation});
        continue;
      }
      if (rrole & (ERole::ParentLink | ERole::Annotation)) {
        M.parentLinks.emplace(self, r);
        if (rrole & ERole::ParentLink) parentId = r;
        continue;
      }
      if (M.isPage(r)) throw 1000;
      if (M.visitedRefs.insert(r).second && !(rrole & (ERole::Contents | ERole::AnnotArray)) &&
          r.num != 0)
        queue.push_back(r);
      if (rrole & ERole::Contents) {
        ObjId c = r;
        c.roles = 0;
        if (M.contentsSet.insert(c).second) {
          M.contentsList.push_back(c);
          gatherContents(S, c, rrole);
        }
      }
      if (rrole & ERole::Resources) {
        ownResources = true;
        M.resourcesSet.insert(r);
      }
      if ((rrole & ERole::AnnotArray) && M.annotArrays.insert(r).second && !gatherAnnotArray(S, r))
        annotsOk = false;
      continue;
    }
    readToken(S, t);
    if (!S || t == "endobj"sv) break;
    if (stored && tell(S) > next) break;
    role = roleOfKey(t, prev, role);
    if (annotsDepth > 0) {
      if (t == "["sv) ++annotsDepth;
      else if (t == "]"sv) --annotsDepth;
    } else if (t == "["sv && prev == "/Annots"sv && opens == closes) {
      annotsDepth = 1;
    }
    if (t == "["sv && prev == "/Annots"sv && opens == closes && !gatherDirectAnnots(S, self))
      annotsOk = false;
    if (t == "/Resources"sv && opens == closes) {
      skipComments(S);
      if (S.peek() == '<') ownResources = true;  // a direct dictionary of its own
    }
    if (t == "<<"sv) {
      ++opens;
    } else if (t == ">>"sv) {
      ++closes;
    } else if (t == "("sv || t == "<"sv) {
      CStringType str(objNo, genNo, 0);
      str.isHex = t == "<"sv;
      str.inSourceEncrypt = enc.objNo > 0 && enc.objNo == objNo && enc.genNo == genNo;
      str.parseStream(S);
    } else if (t == "/Group"sv && opens == closes) {
      const int64_t keyEnd = tell(S);
      std::string v;
      readToken(S, v);
      if (S && v == "<<"sv) {
        int depth = 1;
        while (S && depth > 0) {
          readToken(S, v);
          if (v == "<<"sv) ++depth;
          else if (v == ">>"sv) --depth;
          else if (v == "("sv || v == "<"sv) {
            CStringType skip(v == "<"sv);
            skip.parseStream(S);
          }
        }
        const int64_t end = tell(S);
        if (S && depth == 0 && end - keyEnd <= static_cast<int64_t>(kMaxGroupText))
          readRange(S, keyEnd, end, groupText);
      }
      role = 0;
    } else if (t == "stream"sv) {
      findToken(S, "endstream");
    } else if (t == "/Rotate"sv && opens == closes) {
      int32_t v;
      if (S.readIndirectInt(v)) M.pageRotate = v % 90 == 0 ? v : 0;
      else S.clear();
    }
    prev = t;
  }
  S.clear();
  if (!ownResources) {
    ObjId res;
    std::vector<ObjId> refs;
    if (inheritedResources(S, parentId, res, refs) && res.num > 0) {
      res.roles = ERole::Resources;
      if (M.isPage(res)) throw 1000;
      if (M.visitedRefs.insert(res).second) queue.push_back(res);
      M.resourcesSet.insert(res);
    }
    for (ObjId r : refs) {
      r.roles = 0;
      if (!M.isPage(r) && M.visitedRefs.insert(r).second) queue.push_back(r);
    }
  }
  parsed = followReferences(M, queue, pageClosureStep, true) && annotsOk;
  return parsed;
}

bool CPage::copyBody(CDestFile& dest, CSourFile& source) {
  CopyRules rules;
  rules.nullForUnknown = true;
  rules.dropPageEntries = true;
  return copyObjectBody(*this, dest, source, rules);
}

bool CPage::write(CDestFile& dest, CSourFile& source) {
  if (dest.keepNumbers()) {
    dest.appendInt(objNo);
    dest.append(" ");
    dest.appendInt(genNo);
    dest.append(" obj ");
  } else {
    CDestFile::NewValue nv;
    if (!dest.lookup(objNo, genNo, nv)) return false;
    dest.recordOffset(nv[0], nv[1], 0);
    dest.pages.kids.push_back(ObjId{nv[0], nv[1], 0});
    ++dest.pages.count;
    dest.appendInt(nv[0]);
    dest.append(" ");
    dest.appendInt(nv[1]);
    dest.append(" obj ");
    dest.currentObject = ObjId{nv[0], nv[1], 0};
  }
  return fetchAndCopy(dest, source);
}

}  // namespace PDF_TOOL
