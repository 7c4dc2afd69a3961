// Annotations of a source page: reading /Annots, the annotation and widget
// filters, the annotation closure, link destinations and actions, and the
// copier of annotation objects.
#include "annot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dest_file.h"
#include "object_model.h"
#include "names.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

namespace {

constexpr int32_t kKeptBits = ERole::KeptAnnot | ERole::KeptField;
// Field /Parent chains followed for an inherited /FT or /Ff.
constexpr int kMaxFieldLevels = 32;

const char* const kSubtypes[24] = {
    "/Link",      "/Text",      "/Sound",          "/Movie",    "/Stamp",    "/Line",
    "/Square",    "/Circle",    "/StrikeOut",      "/Highlight", "/Underline", "/Ink",
    "/FileAttachment", "/FreeText", "/Popup",      "/Squiggly", "/PolyLine", "/Polygon",
    "/Caret",     "/Screen",    "/PrinterMark",    "/TrapNet",  "/WaterMark", "/3D"};

void skipStringBody(CSourFile& S, const std::string& t) {
  CStringType skip(t == "<"sv);
  skip.parseStream(S);
}

// Skips one value that starts at the next non-blank byte: an array, a
// dictionary, a string, a name or a plain token.
void skipValue(CSourFile& S) {
  skipComments(S);
  const int c = S.peek();
  std::string t;
  if (c == '[' || (c == '<' && [&] {
        S.get();
        const bool dict = S.peek() == '<';
        S.unget();
        return dict;
      }())) {
    int depth = 0;
    do {
      readToken(S, t);
      if (!S) return;
      if (t == "["sv || t == "<<"sv) ++depth;
      else if (t == "]"sv || t == ">>"sv) --depth;
      else if (t == "("sv || t == "<"sv) skipStringBody(S, t);
    } while (depth > 0);
    return;
  }
  readToken(S, t);
  if (S && (t == "("sv || t == "<"sv)) skipStringBody(S, t);
}

// The rotation of the page being copied: its own or inherited one.
int32_t currentRotation(CSourFile& M) {
  if (M.currentPage >= 1 && static_cast<size_t>(M.currentPage) <= M.pageList.size()) {
    auto it = M.pageRecords.find(M.pageList[static_cast<size_t>(M.currentPage - 1)]);
    if (it != M.pageRecords.end()) return it->second.rotation;
  }
  return M.pageRotate;
}

bool oddQuarter(int32_t rotate) { return (rotate / 90) % 4 != 0; }

// What the look-ahead of an annotation dictionary finds.
struct DictScan {
  ObjId parent;
  std::string subtype;
  std::string fieldType;
  int32_t fieldFlags = 0;
  bool hasFlags = false;
};

// Scans the dictionary at the reader's position; the position is kept.
DictScan scanDict(CSourFile& S) {
  DictScan r;
  PositionKeeper keep(S);
  int depth = 0;
  std::string t, key;
  while (true) {
    CObjRef ref;
    if (ref.parseStream(S)) {
      if (depth == 1 && key == "/Parent"sv) r.parent = ObjId{ref.refNo, ref.refGen, 0};
      key.clear();
      continue;
    }
    readToken(S, t);
    if (!S || t == "endobj"sv || t == "stream"sv) break;
    if (t == "<<"sv) {
      ++depth;
    } else if (t == ">>"sv) {
      if (--depth <= 0) break;
    } else if (t == "("sv || t == "<"sv) {
      skipStringBody(S, t);
    } else if (t == "/Subtype"sv && depth == 1) {
      readToken(S, t);
      if (S) r.subtype = t;
    } else if (t == "/FT"sv && r.fieldType.empty()) {
      readToken(S, t);
      if (S) r.fieldType = t;
    } else if (t == "/Ff"sv && !r.hasFlags) {
      readToken(S, t);
      if (S && isDigits(t) && t.size() < 11) {
        const long long v = std::strtoll(t.c_str(), nullptr, 10);
        r.fieldFlags = static_cast<int32_t>(static_cast<uint32_t>(v));
        r.hasFlags = true;
      }
    }
    key = t;
  }
  return r;
}

// Queues id (or moves it to the end of the queue when it is still waiting)
// and stores it with roles combined with what was stored.
void gatherRef(CSourFile& M, std::vector<ObjId>& work, size_t firstWaiting, ObjId r) {
  auto it = M.visitedRefs.find(r);
  if (it == M.visitedRefs.end()) {
    M.visitedRefs.insert(r);
    work.push_back(r);
    return;
  }
  r.roles |= it->roles;
  M.visitedRefs.erase(it);
  M.visitedRefs.insert(r);
  for (size_t i = firstWaiting; i < work.size(); ++i) {
    if (work[i].num == r.num && work[i].gen == r.gen) {
      work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
      work.push_back(r);
      break;
    }
  }
}

// The place of the object being read: its last entry in the queue (an
// annotation dropped and reached again later is queued twice).
size_t queueIndex(const std::vector<ObjId>& work, const ObjId& id) {
  for (size_t i = work.size(); i-- > 0;)
    if (work[i].num == id.num && work[i].gen == id.gen) return i;
  return 0;
}

// Parses the value at the reader's position as a destination (a reference
// is loaded) and records it under (owner, index). false: the stream failed.
bool readDestValue(CSourFile& S, const ObjId& holder, const ObjId& owner, int32_t index) {
  CSourFile& M = S.main();
  PositionKeeper keep(S);
  CObjRef ref;
  CDest d;
  if (ref.parseStream(S)) {
    d.setId(ObjId{ref.refNo, ref.refGen, 0});
    d.load(M);
  } else {
    d.setId(ObjId{holder.num, holder.gen, 0});
    d.parse(S);
  }
  if (S.bad() || M.bad()) return false;
  recordDest(M.destList, owner, index, d);
  return true;
}

// Reads one annotation dictionary: an object of its own (direct is null), or a
// dictionary written in an /Annots array, whose strings, limit and destination
// owner are its holder's (self's number) and whose record takes the roles an
// object keeps in visitedRefs. Entries of work from firstWaiting on are still
// to be read.
bool readAnnotDict(CSourFile& S, ObjId self, std::vector<ObjId>& work, size_t firstWaiting,
                   DirectAnnot* direct) {
  CSourFile& M = S.main();
  const int32_t destIndex = direct ? direct->index : 0;
  // 1. Nothing is kept.
  if (M.annotsEnable == 0 && M.formsEnable == 0) {
    if (!direct) M.visitedRefs.erase(self);
    return true;
  }
  // 2. and 3. The dictionary ahead, with a widget's field data from its parents.
  const DictScan scan = scanDict(S);
  std::string fieldType = scan.fieldType;
  int32_t fieldFlags = scan.fieldFlags;
  ObjId field{self.num, self.gen, 0};
  bool fieldIsParent = false;
  const bool widget = scan.subtype == "/Widget"sv;
  if (widget && (fieldType.empty() || !scan.hasFlags) && scan.parent.num >= 1) {
    std::string ft;
    int32_t ff = 0;
    bool ffFound = false;
    // Inherited values may sit further up: the /Parent chain is walked, once
    // per object and to a bounded depth.
    IdSet seen{ObjId{self.num, self.gen, 0}};
    ObjId at = scan.parent;
    for (int level = 0; level < kMaxFieldLevels && at.num >= 1; ++level) {
      if (!seen.insert(at).second) break;
      std::string t;
      int32_t f = 0;
      ObjId up;
      bool hasFf = false;
      {
        ObjectCursor cursor;
        PositionKeeper keep(S);
        if (!M.locateObject(cursor, at)) break;
        CSourFile& R = cursor.reader();
        if (!expectDictStart(R)) break;
        seekTo(R, tell(R) - 2);
        const DictScan ps = scanDict(R);
        t = ps.fieldType;
        f = ps.fieldFlags;
        hasFf = ps.hasFlags;
        up = ps.parent;
      }
      M.clear();
      if (ft.empty()) ft = t;
      if (!ffFound && hasFf) ff = f, ffFound = true;
      if (!ft.empty() && ffFound) break;
      at = up;
    }
    if (fieldType.empty()) fieldType = ft;
    if (!scan.hasFlags) fieldFlags = ff;
    field = ObjId{scan.parent.num, scan.parent.gen, 0};
    fieldIsParent = true;
  }
  // 4. The filters.
  bool link = false, popup = false;
  if (widget) {
    acceptWidget(fieldFlags, fieldType, M.formsEnable, self.roles);
    // A widget written in the array is no object a form could list.
    if ((self.roles & ERole::KeptField) && (!direct || fieldIsParent)) {
      field.roles |= ERole::KeptField;
      M.catalog.acroForm.keepField(field);
    }
  } else {
    link = scan.subtype == "/Link"sv;
    popup = scan.subtype == "/Popup"sv;
    acceptSubtype(scan.subtype, M.annotsEnable, self.roles, M.customSubtypes);
  }
  // 5. An annotation that is not kept is not copied, nor what it refers to.
  const bool dropped = (self.roles & ERole::Annotation) && !(self.roles & kKeptBits);
  if (direct) {
    direct->roles = self.roles;
    direct->kept = !dropped;
    if (dropped) return true;
  } else {
    auto it = M.visitedRefs.find(self);
    if (it != M.visitedRefs.end()) M.visitedRefs.erase(it);
    if (dropped) return true;
    M.visitedRefs.insert(self);
  }

  // 6. The references.
  const int64_t limit = objectLimit(S, self);
  const bool enc = isEncryptObject(S, self.num, self.gen);
  const bool annotLike = (self.roles & (ERole::AnnotArray | ERole::Annotation)) != 0;
  const bool linkAction = (self.roles & ERole::LinkAction) != 0;
  const bool hasFieldType = !scan.fieldType.empty();
  int depth = 0;        // "<<" levels
  int arrays = 0;       // "[" levels
  int subAt = 0;        // the level of an open sub-dictionary (/Resources, /AA ...)
  int mkAt = 0;         // the level of /MK
  int aAt = 0;          // the level of a link's direct /A
  int kidsAt = -1;      // the array level of /Kids
  std::string t, key;
  while (true) {
    if (tell(S) > limit) return true;
    CObjRef ref;
    if (ref.parseStream(S)) {
      ObjId r{ref.refNo, ref.refGen, 0};
      const std::string refKey = key;
      key.clear();
      const bool inKids = kidsAt >= 0 && arrays > kidsAt;
      if (r.num <= 0 || M.isPage(r)) continue;
      // A destination is replaced by the destination object when copied.
      if (refKey == "/Dest"sv && link) continue;
      if (refKey == "/D"sv && (aAt > 0 || linkAction)) continue;
      if (refKey == "/Parent"sv) {
        r.roles |= ERole::FieldParent;
        if (popup && M.visitedRefs.find(r) == M.visitedRefs.end()) continue;
      }
      if (inKids && (self.roles & ERole::FieldParent)) {
        r.roles |= ERole::FieldKid;
        if (!hasFieldType) continue;
      }
      if (subAt == 0) {
        if (annotLike) r.roles |= ERole::Annotation;
        r.roles |= self.roles & kKeptBits;
        if ((link && (refKey == "/A"sv || refKey == "/AA"sv)) || (linkAction && refKey == "/Next"sv))
          r.roles |= ERole::LinkAction;
        if (mkAt > 0 && (self.roles & kKeptBits) && !(self.roles & ERole::MkCarrier)) {
          self.roles |= ERole::MkCarrier;
          if (direct) {
            direct->roles = self.roles;
          } else {
            M.visitedRefs.erase(self);
            M.visitedRefs.insert(self);
          }
        }
      }
      gatherRef(M, work, firstWaiting, r);
      continue;
    }
    readToken(S, t);
    if (!S || t == "endobj"sv || t == "stream"sv) return true;
    if (t == "("sv || t == "<"sv) {
      CStringType str(self.num, self.gen, 0);
      str.isHex = t == "<"sv;
      str.inSourceEncrypt = enc;
      str.parseStream(S);
      key.clear();
      continue;
    }
    if (t == "<<"sv) {
      ++depth;
      continue;
    }
    if (t == ">>"sv) {
      if (subAt > 0 && depth == subAt) subAt = 0;
      if (mkAt > 0 && depth == mkAt) mkAt = 0;
      if (aAt > 0 && depth == aAt) aAt = 0;
      --depth;
      key.clear();
      if (direct && depth <= 0) return true;  // the end of the dictionary
      continue;
    }
    if (t == "["sv) {
      ++arrays;
      continue;
    }
    if (t == "]"sv) {
      --arrays;
      if (kidsAt >= 0 && arrays <= kidsAt) kidsAt = -1;
      continue;
    }
    if (t[0] != '/') {
      key.clear();
      continue;
    }
    key = t;
    if (t == "/Kids"sv && depth == 1) kidsAt = arrays;
    if (link && (t == "/A"sv || t == "/Dest"sv) && subAt == 0) {
      const int64_t valueStart = tell(S);
      if (t == "/A"sv) {
        CAction action;
        CObjRef aref;
        if (aref.parseStream(S)) {
          action.setId(ObjId{aref.refNo, aref.refGen, 0});
          action.ownerId = action.id();
          action.load(M);
        } else {
          seekTo(S, valueStart);
          skipComments(S);
          action.setId(ObjId{self.num, self.gen, 0});
          action.ownerId = action.id();
          action.ownerIndex = destIndex;
          if (expectDictStart(S)) action.parse(S);
        }
        if (S.bad() || M.bad()) return false;
        S.clear();
        seekTo(S, valueStart);
        skipComments(S);
        // A direct action is read over here, its /D left to the copy.
        if (S.peek() == '<') aAt = depth + 1;
      } else {
        if (!readDestValue(S, self, ObjId{self.num, self.gen, 0}, destIndex)) return false;
        seekTo(S, valueStart);
      }
      continue;
    }
    if (t == "/MK"sv && subAt == 0) {
      skipComments(S);
      if (S.peek() == '<') mkAt = depth + 1;
      continue;
    }
    const bool opensSub = t == "/Resources"sv || (t == "/A"sv && !link) || t == "/I"sv ||
                          (t == "/AA"sv && !link) || t == "/RI"sv || t == "/IX"sv || t == "/FS"sv;
    if (opensSub && subAt == 0) {
      skipComments(S);
      if (S.peek() == '<') subAt = depth + 1;
      else {
        // A value given by reference: that reference alone is the sub-dictionary.
        CObjRef sref;
        if (sref.parseStream(S)) {
          ObjId r{sref.refNo, sref.refGen, 0};
          if (r.num > 0 && !M.isPage(r)) gatherRef(M, work, firstWaiting, r);
        }
      }
      key.clear();
    }
  }
}

bool annotClosureStep(CSourFile& S, const ObjId& queued, std::vector<ObjId>& work) {
  return readAnnotDict(S, queued, work, queueIndex(work, queued) + 1, nullptr);
}

}  // namespace

// ---- Filters ---------------------------------------------------------------------------

void acceptSubtype(const std::string& subtype, int32_t enable, int32_t& roles,
                   const std::vector<std::string>& custom) {
  if ((roles & ERole::KeptAnnot) || enable == 0) return;
  if (enable == -1) {
    roles |= ERole::KeptAnnot;
    return;
  }
  const uint32_t bits = static_cast<uint32_t>(enable);
  bool known = false;
  for (int i = 0; i < 24; ++i) {
    if (subtype != kSubtypes[i]) continue;
    known = true;
    if (bits & (1u << i)) {
      roles |= ERole::KeptAnnot;
      return;
    }
  }
  if (bits & 0x40000000u) {
    if (!known) roles |= ERole::KeptAnnot;
  } else if (bits & 0x80000000u) {
    if (std::find(custom.begin(), custom.end(), subtype) != custom.end()) roles |= ERole::KeptAnnot;
  }
}

int fieldKind(int32_t ff, const std::string& ft) {
  const uint32_t f = static_cast<uint32_t>(ff);
  if (ft == "/Btn"sv) {
    if (f & 0x10000u) return 0;
    if (f & 0x8000u) return 1;
    return 2;
  }
  if (ft == "/Ch"sv) return (f & 0x20000u) ? 4 : 3;
  if (ft == "/Tx"sv) return 5;
  if (ft == "/Sig"sv) return 6;
  return 8;
}

void acceptWidget(int32_t ff, const std::string& ft, int32_t enable, int32_t& roles) {
  if ((roles & ERole::KeptField) || enable == 0) return;
  static const uint32_t kBits[] = {0x2, 0x1, 0x4, 0x8, 0x10, 0x20, 0x40};
  bool accept = enable == -1;
  if (!accept) {
    const int kind = fieldKind(ff, ft);
    accept = kind <= 6 && (static_cast<uint32_t>(enable) & kBits[kind]) != 0;
  }
  if (accept) roles |= ERole::KeptAnnot | ERole::KeptField;
}

bool readFieldTypeAndFlags(CSourFile& source, const ObjId& id, std::string& ft, int32_t& ff) {
  CSourFile& M = source.main();
  PositionKeeper keep(source);
  ObjectCursor cursor;
  ft.clear();
  ff = 0;
  if (!M.locateObject(cursor, id)) {
    M.clear();
    return false;
  }
  const DictScan s = scanDict(cursor.reader());
  M.clear();
  ft = s.fieldType;
  ff = s.fieldFlags;
  return true;
}

// ---- Geometry ----------------------------------------------------------------------------

void transformPoints(const std::vector<PointTD>& in, const float m[6], std::vector<PointTD>& out) {
  out.clear();
  out.reserve(in.size());
  for (const PointTD& p : in)
    out.push_back(PointTD{m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]});
}

void turnRect(double r[4], int32_t rotate) {
  const double x1 = r[0], y1 = r[1], x2 = r[2], y2 = r[3];
  const double w = x2 - x1, h = y2 - y1;
  int q = (rotate / 90) % 4;
  if (q < 0) q += 4;
  if (q == 1) r[0] = x1, r[1] = y2, r[2] = x1 + h, r[3] = y2 + w;
  else if (q == 2) r[0] = x1 - w, r[1] = y2, r[2] = x1, r[3] = y2 + h;
  else if (q == 3) r[0] = x1 - h, r[1] = y2 - w, r[2] = x1, r[3] = y2;
}

std::string annotNumber(double v) {
  if (v > -5e-7 && v < 5e-7) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace PDF_TOOL

namespace PDF_TOOL {

// ---- Actions -------------------------------------------------------------------------------

bool CAction::parse(CSourFile& source) {
  CSourFile& S = source;
  CSourFile& M = S.main();
  const int64_t limit = objectLimit(S, id());
  IdSet localSeen;
  IdSet& seen = chainSeen ? *chainSeen : localSeen;
  seen.insert(ObjId{objNo, genNo, 0});
  int depth = 1;
  bool haveDest = false;
  CDest dest;
  std::string t;
  auto follow = [&](const ObjId& next) {
    // A /Next chain is followed once per action and to a bounded length.
    if (next.num <= 0 || chainDepth + 1 >= kMaxChain || !seen.insert(next).second) return true;
    CAction a;
    a.setId(next);
    a.ownerId = a.id();
    a.chainDepth = chainDepth + 1;
    a.chainSeen = &seen;
    PositionKeeper keep(S);
    a.load(M);
    return !M.bad();
  };
  while (true) {
    if (tell(S) > limit) break;
    readToken(S, t);
    if (!S || t == "endobj"sv) break;
    if (t == "<<"sv) {
      ++depth;
    } else if (t == ">>"sv) {
      if (--depth <= 0) break;
    } else if (t == "("sv || t == "<"sv) {
      skipStringBody(S, t);
    } else if (t == "stream"sv) {
      break;
    } else if (depth == 1 && t == "/S"sv) {
      readToken(S, t);
      actionKind = t == "/GoTo"sv ? 0 : 8;
    } else if (depth == 1 && t == "/D"sv) {
      const int64_t valueStart = tell(S);
      CObjRef ref;
      if (ref.parseStream(S)) {
        dest.setId(ObjId{ref.refNo, ref.refGen, 0});
        dest.load(M);
        if (M.bad()) return false;
        M.clear();
      } else {
        dest.setId(ObjId{objNo, genNo, 0});
        dest.parse(S);
        if (S.bad()) return false;
        // The direct value's tokens are read over.
        seekTo(S, valueStart);
      }
      haveDest = true;
    } else if (depth == 1 && t == "/Next"sv) {
      const int64_t valueStart = tell(S);
      CObjRef ref;
      if (ref.parseStream(S)) {
        const int64_t after = tell(S);
        if (!follow(ObjId{ref.refNo, ref.refGen, 0})) return false;
        seekTo(S, after);
        continue;
      }
      skipComments(S);
      if (S.peek() == '[') {
        S.get();
        while (true) {
          CObjRef r;
          if (!r.parseStream(S)) break;
          const int64_t after = tell(S);
          if (!follow(ObjId{r.refNo, r.refGen, 0})) return false;
          seekTo(S, after);
        }
      } else {
        seekTo(S, valueStart);
      }
    }
  }
  S.clear();
  if (actionKind == 0 && haveDest) recordDest(M.destList, ownerId, ownerIndex, dest);
  return true;
}

// ---- The /Annots array ---------------------------------------------------------------------

bool CAnnot::parse(CSourFile& source) {
  CSourFile& S = source;
  CSourFile& M = S.main();
  const ObjId arrayId{objNo, genNo, roles};
  const int64_t limit = direct ? kNoPosition : objectLimit(S, arrayId);
  const int32_t kept = roles & kKeptBits;
  std::vector<ObjId> queue;
  IdSet queued;
  int depth = 0;
  int32_t dictIndex = 0;
  std::string t, key;
  while (true) {
    if (tell(S) > limit) break;
    CObjRef ref;
    if (ref.parseStream(S)) {
      ObjId r{ref.refNo, ref.refGen, ERole::Annotation | kept};
      const bool parentKey = key.find("/Parent") != std::string::npos;
      key.clear();
      if (parentKey) {
        r.roles = ERole::ParentLink;
        M.parentLinks.emplace(ObjId{objNo, genNo, 0}, r);
        continue;
      }
      if (M.isPage(r)) {
        // A page listed as an annotation is refused; one met inside a direct
        // annotation dictionary (its /P) is only not followed.
        if (depth == 0) throw 1000;
        continue;
      }
      if (r.num == 0) continue;
      auto it = M.visitedRefs.find(r);
      if (it == M.visitedRefs.end()) M.visitedRefs.insert(r);
      if (queued.insert(r).second) queue.push_back(r);
      continue;
    }
    readToken(S, t);
    if (!S || t == "endobj"sv) break;
    if (t == "]"sv && depth == 0) break;
    if (t == "stream"sv) {
      skipStreamData(S);
    } else if (t == "("sv || t == "<"sv) {
      skipStringBody(S, t);
    } else if (t == "/Rotate"sv) {
      int32_t v;
      if (S.readIndirectInt(v)) M.pageRotate = v % 90 == 0 ? v : 0;
      else S.clear();
    } else if (t == "<<"sv) {
      if (depth == 0) {
        // A dictionary written into the array: filtered and followed as an
        // annotation object is, recorded under the array with its place, and
        // read over here.
        DirectAnnot rec;
        rec.owner = ObjId{objNo, genNo, 0};
        rec.index = dictIndex;
        rec.position = tell(S) - 2;
        seekTo(S, rec.position);
        const size_t before = queue.size();
        if (!readAnnotDict(S, ObjId{objNo, genNo, ERole::Annotation | kept}, queue, 0, &rec))
          return false;
        for (size_t i = before; i < queue.size(); ++i) queued.insert(queue[i]);
        M.directAnnots.push_back(rec);
        S.clear();
        seekTo(S, rec.position);
        skipValue(S);
        ++dictIndex;
        key.clear();
        continue;
      }
      ++depth;
    } else if (t == ">>"sv) {
      if (--depth == 0) ++dictIndex;
      if (depth < 0) depth = 0;
    }
    key = t;
  }
  S.clear();
  return followReferences(M, queue, annotClosureStep, true);
}

void beginPageAnnots(CSourFile& source) {
  CSourFile& M = source.main();
  // Annotations go with the page that shows them, copied at each of its placements: those
  // gathered for the page read before are no part of this one (unless it shows them too, and
  // gathers them again); left gathered, every later page would copy them once more.
  // An id with an annotation's roles was inserted so after the last page's call erased those
  // it had: only the ids inserted since can be such.
  for (const GatheredIds::Key& k : M.visitedRefs.take(GatheredIds::kAnnotations)) {
    auto it = M.visitedRefs.find(ObjId{k.first, k.second, 0});
    if (it != M.visitedRefs.end() && copiedAsAnnotation(it->roles)) M.visitedRefs.erase(it);
  }
  M.destList.clear();
  M.directAnnots.clear();
  M.directArrayOwner = ObjId();
  M.directArrayAt = 0;
}

bool gatherAnnotArray(CSourFile& source, const ObjId& arrayId) {
  CSourFile& M = source.main();
  PositionKeeper keep(source);
  CAnnot annots;
  annots.setId(arrayId);
  ObjectCursor cursor;
  if (!M.locateObject(cursor, arrayId)) {
    M.clear();
    return true;  // a missing array is no annotation
  }
  CSourFile& r = cursor.reader();
  if (!expectDictStart(r)) return true;
  const bool ok = annots.parse(r);
  M.clear();
  return ok;
}

bool gatherDirectAnnots(CSourFile& reader, const ObjId& pageId) {
  CSourFile& M = reader.main();
  M.directArrayOwner = ObjId{pageId.num, pageId.gen, 0};
  M.directArrayAt = tell(reader) - 1;  // its "["
  PositionKeeper keep(reader);
  CAnnot annots;
  annots.setId(pageId);
  annots.direct = true;
  const bool ok = annots.parse(reader);
  reader.main().clear();
  return ok;
}

DestMap buildDestMap(const CSourFile& source, int32_t sourceIndex) {
  DestMap map;
  for (const auto& [key, r] : const_cast<CSourFile&>(source).main().destList)
    if (r.destObjNo > 0) map[destMapKeyOf(r, sourceIndex)] = {r.destObjNo, r.destGenNo};
  return map;
}

bool copyAnnotObject(CDestFile& dest, CSourFile& source, const ObjId& id, int32_t pageObjNo,
                     int32_t pageGenNo, const DestMap* destMap) {
  CAnnot a;
  a.setId(id);
  a.pageObjNo = pageObjNo;
  a.pageGenNo = pageGenNo;
  a.destMap = destMap;
  return a.fetchAndCopy(dest, source);
}

namespace {

// Copies with a at the position pos of holder's text; true when the copy ended where a's
// value ends.
bool copyInHolder(CDestFile& dest, CSourFile& source, const ObjId& holder, int64_t pos,
                  char opening, CAnnot& a) {
  CSourFile& M = source.main();
  M.clear();
  ObjectCursor cursor;
  if (!M.locateObject(cursor, holder)) {
    M.clear();
    return false;
  }
  CSourFile& r = cursor.reader();
  bool ok = seekTo(r, pos) && r.peek() == opening;
  if (ok) ok = a.copyBody(dest, r) && a.ended;
  M.clear();
  return ok;
}

}  // namespace

bool copyDirectAnnot(CDestFile& dest, CSourFile& source, const DirectAnnot& annot,
                     int32_t pageObjNo, int32_t pageGenNo, const DestMap* destMap) {
  CAnnot a;
  a.setId(ObjId{annot.owner.num, annot.owner.gen, annot.roles});
  a.oneDictionary = true;
  a.firstDictIndex = annot.index;
  a.pageObjNo = pageObjNo;
  a.pageGenNo = pageGenNo;
  a.destMap = destMap;
  return copyInHolder(dest, source, annot.owner, annot.position, '<', a);
}

bool copyDirectAnnotArray(CDestFile& dest, CSourFile& source, int32_t pageObjNo,
                          int32_t pageGenNo, const DestMap* destMap) {
  CSourFile& M = source.main();
  if (M.directArrayAt <= 0) return false;
  CAnnot a;
  a.setId(ObjId{M.directArrayOwner.num, M.directArrayOwner.gen, ERole::AnnotArray});
  a.direct = true;
  a.pageObjNo = pageObjNo;
  a.pageGenNo = pageGenNo;
  a.destMap = destMap;
  return copyInHolder(dest, source, M.directArrayOwner, M.directArrayAt, '[', a);
}

}  // namespace PDF_TOOL

namespace PDF_TOOL {

namespace {

// Reads the numbers of an array value (direct or by reference).
bool readNumbers(CSourFile& S, std::vector<float>& v) {
  if (S.readIndirectNumbers(v)) return true;
  S.clear();
  return false;
}

void appendNumbers(std::string& out, const std::vector<double>& v, bool trailingSpace) {
  out += "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += " ";
    out += annotNumber(v[i]);
  }
  if (trailingSpace && !v.empty()) out += " ";
  out += "]";
}

bool writePoints(CDestFile& W, const std::vector<float>& v, const float m[6]) {
  if (v.size() % 2 != 0) return false;
  std::vector<PointTD> in, out;
  for (size_t i = 0; i + 1 < v.size(); i += 2) in.push_back(PointTD{v[i], v[i + 1]});
  transformPoints(in, m, out);
  W.append("[");
  for (const PointTD& p : out) {
    W.append(annotNumber(p.x));
    W.append(" ");
    W.append(annotNumber(p.y));
    W.append(" ");
  }
  W.append("]");
  return true;
}

}  // namespace

bool CAnnot::copyBody(CDestFile& W, CSourFile& source) {
  CSourFile& S = source;
  CSourFile& M = S.main();
  const ObjId self{objNo, genNo, 0};
  const int64_t limit = objectLimit(S, self);
  const bool keep = W.keepNumbers();
  const float* m = M.pageMatrix;
  const int32_t rotate = currentRotation(M);
  const CFileInfo& info = M.fileInfo;
  const bool isSourceEncrypt = isEncryptObject(S, objNo, genNo);
  const bool annotLike = (roles & (ERole::AnnotArray | ERole::Annotation)) != 0;
  const bool linkAction = (roles & ERole::LinkAction) != 0;

  // 1. The look-ahead: flags, type and whether this is a remote link.
  int32_t annotFlags = 0;
  std::string type = "/Annot";
  bool remote = false;
  const int64_t start = tell(S);
  {
    int depth = 0;
    std::string t;
    while (true) {
      CObjRef ref;
      if (ref.parseStream(S)) continue;
      readToken(S, t);
      if (!S || t == "endobj"sv || t == "stream"sv) break;
      if (t == "<<"sv) {
        ++depth;
      } else if (t == ">>"sv) {
        if (--depth <= 0) break;
      } else if (t == "("sv || t == "<"sv) {
        skipStringBody(S, t);
      } else if (t == "/GoToR"sv) {
        remote = true;
      } else if (depth == 1 && t == "/F"sv) {
        readToken(S, t);
        if (S && isDigits(t) && t.size() < 11)
          annotFlags = static_cast<int32_t>(std::strtoll(t.c_str(), nullptr, 10));
      } else if (depth == 1 && t == "/Type"sv) {
        readToken(S, t);
        if (S) type = t;
      }
    }
    S.clear();
    seekTo(S, start);
  }

  CStreamType stream(objNo, genNo, roles);
  std::string seg, tok, prev;
  int64_t D = start;
  int64_t phPos = -1, phWidth = 0;
  auto copy = [&](int64_t from, int64_t to) {
    if (to > from && readRange(S, from, to, seg)) W.outputText += seg;
  };
  int depth = 0;
  int32_t dictIndex = firstDictIndex;
  // The dictionaries written in an /Annots array are objects of their own in
  // the copy: the array refers to them.
  const bool holdsDirect = !oneDictionary && (direct || (roles & ERole::AnnotArray));
  ended = false;
  bool haveDest = false;
  std::array<int32_t, 2> destNew{0, 0};
  int aAt = 0, mkAt = 0, threeDAt = 0;
  int arrays = 0;  // "[" levels
  bool in3DA = false, mkHasR = false;
  auto writeDest = [&]() {
    if (haveDest) {
      W.append(" ");
      W.appendInt(destNew[0]);
      W.append(" ");
      W.appendInt(destNew[1]);
      W.append(" R");
    } else {
      W.append(" null");
    }
  };
  auto isDestKey = [&](const std::string& k) {
    return k == "/Dest"sv || (k == "/D"sv && (aAt > 0 || linkAction));
  };
  const auto rotateR = [&](int32_t v) {
    int32_t r = (v - rotate) % 360;
    return r < 0 ? r + 360 : r;
  };

  while (true) {
    // Past the start of the next stored object: this one never ended.
    if (tell(S) > limit) return true;
    const int64_t before = tell(S);
    if (!keep || prev == "/Length"sv) {
      CObjRef ref;
      if (ref.parseStream(S)) {
        const int64_t end = tell(S);
        if (prev == "/Length"sv) {
          copy(D, before);
          phPos = static_cast<int64_t>(W.outputText.size());
          phWidth = end - before;
          W.outputText.append(static_cast<size_t>(phWidth), ' ');
        } else if (prev == "/Annots"sv) {
          // Dropped with its key (the key's text was held back).
        } else if (prev == "/P"sv && depth == 1 && type == "/Annot"sv) {
          copy(D, before);
          if (pageObjNo > 0) {
            W.append(" ");
            W.appendInt(pageObjNo);
            W.append(" ");
            W.appendInt(pageGenNo);
            W.append(" R");
          } else {
            W.append(" null");
          }
        } else if (isDestKey(prev)) {
          if (remote) {
            copy(D, end);
          } else {
            copy(D, before);
            writeDest();
          }
        } else {
          copy(D, before);
          CDestFile::NewValue nv;
          if (W.lookup(ref.refNo, ref.refGen, nv)) {
            W.append(" ");
            W.appendInt(nv[0]);
            W.append(" ");
            W.appendInt(nv[1]);
            W.append(" R");
          } else if (!annotLike || ((roles & kKeptBits) && !(roles & ERole::FieldParent)) ||
                     arrays == 0) {
            // A dictionary value keeps its key: null, never a key alone.
            W.append(" null ");
          }
          // Otherwise (the /Annots array, a field's /Kids) the entry is dropped.
        }
        D = end;
        prev = "R";
        continue;
      }
    }
    readToken(S, tok);
    if (S.fail()) {
      S.clear();
      copy(D, tell(S));
      return true;
    }
    const int64_t after = tell(S);
    const int64_t tokStart = after - static_cast<int64_t>(tok.size());
    if (tok == "/Length"sv) {
      int32_t len = 0;
      if (!S.readIndirectInt(len)) return false;
      stream.length = len;
      seekTo(S, after);
      prev = tok;
      continue;
    }
    if (prev == "/Length"sv) {
      copy(D, before);
      D = before;
      phPos = static_cast<int64_t>(W.outputText.size());
      phWidth = after - before;
      prev = tok;
      continue;
    }
    if (tok == "stream"sv) {
      copy(D, after);
      if (!S.readStreamData(stream)) return false;
      if (!stream.writeData(W, S, phPos, phWidth)) return false;
      phPos = -1;
      phWidth = 0;
      D = tell(S);
      prev = tok;
      continue;
    }
    if (tok == "endobj"sv) {
      copy(D, after);
      W.append("\n");
      W.objectEnd = static_cast<int64_t>(W.outputText.size());
      return true;
    }
    if (tok == "("sv || tok == "<"sv) {
      copy(D, after);
      CStringType str(objNo, genNo, roles);
      str.inSourceEncrypt = isSourceEncrypt;
      str.isHex = tok == "<"sv;
      if (!str.parse(S)) return false;
      if (prev == "/DA"sv) str.scaleFontSizes(m);
      // Every string is written for the output object, encrypted when the
      // output is (rich text in /RC and /DS included).
      if (!str.write(W, S)) return false;
      D = tell(S);
      prev = "string";
      continue;
    }
    if (tok == "<<"sv) {
      if (depth == 0 && arrays == 1 && holdsDirect && !keep) {
        const DirectAnnot* rec = nullptr;
        for (const DirectAnnot& d : M.directAnnots)
          if (d.owner.num == objNo && d.owner.gen == genNo && d.index == dictIndex) rec = &d;
        if (rec) {
          copy(D, tokStart);
          if (rec->kept && rec->newNum > 0) {
            W.append(" ");
            W.appendInt(rec->newNum);
            W.append(" ");
            W.appendInt(rec->newGen);
            W.append(" R");
          }
          seekTo(S, tokStart);
          skipValue(S);
          D = tell(S);
          ++dictIndex;
          prev = "R";
          continue;
        }
      }
      ++depth;
      if (depth == 1 && !keep) {
        // A top-level dictionary: its destination object, if it has one.
        haveDest = false;
        if (destMap) {
          auto it = destMap->find(DestMapKey{dictIndex, W.sourceIndex, objNo, genNo});
          if (it != destMap->end()) haveDest = true, destNew = it->second;
        }
      }
      if (prev == "/A"sv) aAt = depth;
      if (prev == "/MK"sv) mkAt = depth, mkHasR = false;
      if (prev == "/3DA"sv || prev == "/3DV"sv) threeDAt = depth, in3DA = prev == "/3DA"sv;
      prev = tok;
      continue;
    }
    if (tok == ">>"sv) {
      if (mkAt > 0 && depth == mkAt) {
        if (!mkHasR && oddQuarter(rotate) && !keep) {
          copy(D, tokStart);
          W.append("/R ");
          W.appendInt(rotateR(0));
          D = tokStart;
        }
        mkAt = 0;
      }
      if (aAt > 0 && depth == aAt) aAt = 0;
      if (threeDAt > 0 && depth == threeDAt) threeDAt = 0, in3DA = false;
      if (--depth == 0) {
        ++dictIndex;
        if (oneDictionary) {
          copy(D, after);
          ended = true;
          return true;
        }
      }
      prev = tok;
      continue;
    }
    if (tok == "["sv) {
      ++arrays;
    } else if (tok == "]"sv && arrays > 0) {
      --arrays;
      if (direct && arrays == 0 && depth == 0) {
        copy(D, after);
        ended = true;
        return true;
      }
    }
    if (keep || tok.empty() || tok[0] != '/') {
      prev = tok;
      continue;
    }

    // Keys whose values are rewritten.
    if (tok == "/Annots"sv) {
      copy(D, tokStart);
      D = tokStart;
      skipComments(S);
      if (S.peek() == '[') {
        skipValue(S);
        D = tell(S);
        prev.clear();
        continue;
      }
      CObjRef ref;
      if (ref.parseStream(S)) {
        D = tell(S);
        prev.clear();
        continue;
      }
      seekTo(S, after);
      prev = tok;
      continue;
    }
    if (isDestKey(tok) && !remote) {
      skipComments(S);
      const int64_t valueAt = tell(S);
      CObjRef ref;
      if (ref.parseStream(S)) {
        seekTo(S, valueAt);
        prev = tok;
        continue;  // the reference is replaced above
      }
      copy(D, after);
      writeDest();
      skipValue(S);
      D = tell(S);
      prev = "value";
      continue;
    }
    const bool rectLike = tok == "/Rect"sv || (tok == "/L"sv && !in3DA);
    if (rectLike || tok == "/RD"sv || tok == "/Matrix"sv) {
      const int64_t valueAt = tell(S);
      std::vector<float> v;
      if (!readNumbers(S, v)) {
        seekTo(S, valueAt);
        prev = tok;
        continue;  // not an array of numbers: copied as it is
      }
      const size_t need = tok == "/Matrix"sv ? 6 : 4;
      if (v.size() < need) return false;
      std::vector<double> out;
      if (rectLike) {
        float r[4] = {v[0], v[1], v[2], v[3]};
        if (tok == "/Rect"sv && (annotFlags & 0x10) && oddQuarter(rotate)) {
          double d[4] = {r[0], r[1], r[2], r[3]};
          turnRect(d, rotate);
          for (int i = 0; i < 4; ++i) r[i] = static_cast<float>(d[i]);
        }
        float o[4];
        CObj::transformRect(r, m, o, tok == "/Rect"sv);
        out.assign(o, o + 4);
      } else if (tok == "/RD"sv) {
        out = {double(m[0]) * v[0], double(m[3]) * v[1], double(m[0]) * v[2], double(m[3]) * v[3]};
      } else {
        // The placement's linear part after the form's own matrix; the
        // form's translation stays (the bounding box is fitted to /Rect).
        const double a = m[0], b = m[1], c = m[2], d = m[3];
        out = {v[0] * a + v[1] * c, v[0] * b + v[1] * d, v[2] * a + v[3] * c,
               v[2] * b + v[3] * d, v[4], v[5]};
      }
      copy(D, after);
      appendNumbers(W.outputText, out, false);
      D = tell(S);
      prev = "value";
      continue;
    }
    if (tok == "/QuadPoints"sv || tok == "/Vertices"sv || tok == "/CL"sv) {
      const int64_t valueAt = tell(S);
      std::vector<float> v;
      if (!readNumbers(S, v)) {
        seekTo(S, valueAt);
        prev = tok;
        continue;
      }
      copy(D, after);
      if (!writePoints(W, v, m)) return false;
      D = tell(S);
      prev = "value";
      continue;
    }
    if (tok == "/InkList"sv) {
      skipComments(S);
      if (S.peek() != '[') {
        prev = tok;
        continue;
      }
      copy(D, after);
      S.get();
      W.append("[");
      while (true) {
        skipComments(S);
        const int c = S.peek();
        if (c == ']') {
          S.get();
          break;
        }
        std::vector<float> v;
        if (c != '[' || !readNumbers(S, v)) return false;
        if (!writePoints(W, v, m)) return false;
      }
      W.append("]");
      D = tell(S);
      prev = "value";
      continue;
    }
    if (tok == "/R"sv && mkAt > 0 && depth == mkAt && oddQuarter(rotate)) {
      const int64_t valueAt = tell(S);
      int32_t v;
      if (S.readIndirectInt(v)) {
        copy(D, after);
        W.append(" ");
        W.appendInt(rotateR(v));
        mkHasR = true;
        D = tell(S);
        prev = "value";
        continue;
      }
      S.clear();
      seekTo(S, valueAt);
    }
    if (tok == "/Metadata"sv && prev == "/Type"sv && !info.encryption.encryptMetadata)
      stream.clearInSource = true;
    prev = tok;
  }
}

}  // namespace PDF_TOOL
