// Destinations, the name dictionary and the named-destination lookup.
#include "names.h"

#include <cstdlib>
#include <deque>

#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

namespace {

struct FitName {
  const char* name;
  int32_t kind;
  int numbers;
};
constexpr FitName kFits[] = {{"/XYZ", 1, 3},   {"/Fit", 2, 0},  {"/FitH", 3, 1},
                             {"/FitV", 4, 1},  {"/FitR", 5, 4}, {"/FitB", 6, 0},
                             {"/FitBH", 7, 1}, {"/FitBV", 8, 1}};

}  // namespace

void skipStreamData(std::istream& s) {
  std::string t;
  while (s) {
    readToken(s, t);
    if (s && t == "endstream"sv) return;
  }
}

int compareNames(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

void recordDest(DestList& list, const ObjId& owner, int32_t index, const CDest& d) {
  DestRecord r;
  r.owner = owner;
  r.index = index;
  r.name = d.name;
  r.kind = d.kind;
  r.p[0] = d.p1, r.p[1] = d.p2, r.p[2] = d.p3, r.p[3] = d.p4;
  r.page = d.page;
  list.emplace(destKeyOf(owner, index), r);
}

// ---- CDest ----------------------------------------------------------------------------

bool CDest::parse(CSourFile& source) {
  CSourFile& S = source;
  CSourFile& M = S.main();
  const int64_t limit = objectLimit(S, id());
  int depth = startDepth;
  int dicts = inDictionary ? 1 : 0;
  bool sawRef = depth > 0;
  bool first = !inDictionary;
  std::string t, prev;
  if (depth > 0) prev.assign(1, '[');
  while (true) {
    if (tell(S) > limit) break;
    CObjRef ref;
    if (ref.parseStream(S)) {
      if (depth == 0 && !sawRef) depth = 1;
      if (depth == 1) {
        ObjId r = ref.ref();
        r.roles = 0;
        page = M.pageIndex(r);
      }
      sawRef = true;
      prev.assign(1, 'R');
      first = false;
      continue;
    }
    readToken(S, t);
    if (!S || t == "endobj"sv || t == "stream"sv) break;
    if (t == "["sv) {
      ++depth;
    } else if (t == "]"sv) {
      // The array of the destination is over.
      if (--depth <= 0) break;
    } else if (t == "<<"sv) {
      ++dicts;
    } else if (t == ">>"sv) {
      if (--dicts <= 0) break;
    } else if (t == "null"sv) {
      if (prev == "["sv) page = 0;
    } else if (depth == 1 && t.size() > 1 && t[0] == '/') {
      const FitName* fit = nullptr;
      for (const FitName& f : kFits)
        if (t == f.name) fit = &f;
      if (fit) {
        kind = fit->kind;
        float* slots[4] = {&p1, &p2, &p3, &p4};
        for (int i = 0; i < fit->numbers; ++i) {
          const int64_t at = tell(S);
          std::string v;
          readToken(S, v);
          if (!S) {
            S.clear();
            break;
          }
          if (v == "null"sv && fit->kind == 1) {
            *slots[i] = kNullNumber;
            continue;
          }
          char* end = nullptr;
          const float x = std::strtof(v.c_str(), &end);
          if (v.empty() || !end || *end != 0) {
            // Not a number: the value stays, the token is read again by nobody.
            seekTo(S, at);
            break;
          }
          *slots[i] = x;
        }
        return true;
      }
    } else if (depth == 0 && dicts == 0 && first && t.size() > 1 && t[0] == '/') {
      // A name as the whole destination: nothing to record.
      break;
    } else if (depth != 1 && (t == "("sv || t == "<"sv)) {
      CStringType str(objNo, genNo, 0);
      str.isHex = t == "<"sv;
      str.inSourceEncrypt = isEncryptObject(S, objNo, genNo);
      if (!str.parse(S)) return false;
      name = str.value;
      return true;
    }
    prev = t;
    first = false;
  }
  S.clear();
  return true;
}

void CDest::load(CSourFile& source) {
  ObjectCursor cursor;
  PositionKeeper keep(source);
  if (!source.main().enter()) return;
  if (source.main().locateObject(cursor, id())) {
    if (cursor.temporary()) flags |= kFromObjectStream;
    CSourFile& r = cursor.reader();
    skipComments(r);
    // An array's "[" is taken here; a dictionary or a string is read by parse.
    if (r.peek() == '[') {
      r.get();
      startDepth = 1;
    } else if (expectDictStart(r)) {
      inDictionary = true;
    }
    parse(r);
  }
  source.main().leave();
}

// ---- CNames --------------------------------------------------------------------------

bool CNames::parse(CSourFile& source) {
  CSourFile& S = source;
  CSourFile& M = S.main();
  const int64_t limit = objectLimit(S, id());
  std::vector<ObjId> queue;
  // A direct dictionary is read from its "<<" to the matching ">>".
  int depth = 0;
  if (objNo == 0) {
    skipComments(S);
    if (expectDictStart(S)) depth = 1;
  } else {
    depth = 1;
  }
  std::string t, key;
  while (true) {
    if (tell(S) > limit) break;
    CObjRef ref;
    if (ref.parseStream(S)) {
      ObjId r = ref.ref();
      r.roles = 0;
      if (depth == 1 && key == "/Dests"sv) {
        destsRoot = r;
      } else if (depth == 1 && (key == "/IDS"sv || key == "/URLS"sv)) {
        // passed over
      } else if (r.num > 0 && !M.isPage(r) && M.visitedRefs.insert(r).second) {
        queue.push_back(r);
      }
      key.clear();
      continue;
    }
    readToken(S, t);
    if (!S || t == "endobj"sv) break;
    if (t == "stream"sv) {
      skipStreamData(S);
      continue;
    }
    if (t == "<<"sv) {
      ++depth;
    } else if (t == ">>"sv) {
      if (--depth <= 0 && objNo == 0) break;
    } else if (t == "("sv || t == "<"sv) {
      CStringType skip(t == "<"sv);
      skip.parseStream(S);
    } else if (t[0] == '/') {
      key = t;
      continue;
    }
    key.clear();
  }
  S.clear();
  // Everything the name dictionary refers to joins the gathered objects.
  // Page objects are not gathered: a /Pages or /Templates tree would take
  // whole pages (and with them the page tree) into the copy.
  auto step = [](CSourFile& R, const ObjId& id, std::vector<ObjId>& work) {
    CSourFile& Mn = R.main();
    const int64_t lim = objectLimit(R, id);
    const bool enc = isEncryptObject(R, id.num, id.gen);
    std::string tok;
    while (true) {
      if (tell(R) > lim) return true;
      CObjRef rr;
      if (rr.parseStream(R)) {
        ObjId x = rr.ref();
        x.roles = 0;
        if (x.num > 0 && !Mn.isPage(x) && Mn.visitedRefs.insert(x).second) work.push_back(x);
        continue;
      }
      readToken(R, tok);
      if (!R || tok == "endobj"sv || tok == "stream"sv) return true;
      if (tok == "("sv || tok == "<"sv) {
        CStringType str(id.num, id.gen, 0);
        str.isHex = tok == "<"sv;
        str.inSourceEncrypt = enc;
        str.parseStream(R);
      }
    }
  };
  return followReferences(M, queue, step, false);
}

// ---- CDests ----------------------------------------------------------------------------

bool CDests::readNode(CSourFile& R, std::vector<std::pair<ObjId, int>>& work, int level) {
  const ObjId self = id();
  const int64_t limit = objectLimit(R, self);
  const bool enc = isEncryptObject(R, objNo, genNo);
  enum { kNone, kKids, kLimits, kNames } mode = kNone;
  int depth = 0;     // "[" inside the mode's array
  int dicts = 0;     // "<<" below the node's own dictionary
  std::string lastKey;
  bool keyMatches = false;
  int limitsRead = 0;
  std::string low;
  std::string t;
  while (true) {
    if (tell(R) > limit) return true;
    CObjRef ref;
    if (ref.parseStream(R)) {
      ObjId r = ref.ref();
      r.roles = 0;
      if (mode == kKids && depth == 1) {
        work.emplace_back(r, level + 1);
      } else if (mode == kNames && depth == 1 && keyMatches) {
        target = r;
        found = true;
        return true;
      }
      keyMatches = false;
      continue;
    }
    readToken(R, t);
    if (!R || t == "endobj"sv || t == "stream"sv) return true;
    if (t == "("sv || t == "<"sv) {
      CStringType str(objNo, genNo, 0);
      str.isHex = t == "<"sv;
      str.inSourceEncrypt = enc;
      if (!str.parse(R)) return false;
      if (mode == kLimits && depth == 1) {
        if (limitsRead++ == 0) {
          low = str.value;
        } else if (compareNames(name, low) < 0 || compareNames(name, str.value) > 0) {
          return true;  // the name is not below this node
        }
      } else if (mode == kNames && depth == 1) {
        lastKey = str.value;
        keyMatches = lastKey == name;
      }
      continue;
    }
    if (t == "["sv) {
      ++depth;
      if (mode == kNames && depth == 2) {
        // A destination array written as the value itself.
        if (keyMatches) {
          CDest d(self);
          d.startDepth = 1;
          d.parse(R);
          result.page = d.page;
          result.kind = d.kind;
          result.p[0] = d.p1, result.p[1] = d.p2, result.p[2] = d.p3, result.p[3] = d.p4;
          found = true;
          directResult = true;
          return true;
        }
        // Skip the whole value.
        int inner = 1;
        while (R && inner > 0) {
          readToken(R, t);
          if (t == "["sv) ++inner;
          else if (t == "]"sv) --inner;
          else if (t == "("sv || t == "<"sv) {
            CStringType skip(t == "<"sv);
            skip.parseStream(R);
          }
        }
        --depth;
        keyMatches = false;
      }
      continue;
    }
    if (t == "]"sv) {
      if (--depth <= 0) {
        mode = kNone;
        depth = 0;
      }
      continue;
    }
    if (t == "<<"sv) {
      if (mode == kNames && depth == 1 && keyMatches) {
        // A dictionary value << /D [...] >> read in place.
        CDest d(self);
        d.inDictionary = true;
        d.parse(R);
        result.page = d.page;
        result.kind = d.kind;
        result.p[0] = d.p1, result.p[1] = d.p2, result.p[2] = d.p3, result.p[3] = d.p4;
        found = true;
        directResult = true;
        return true;
      }
      ++dicts;
      continue;
    }
    if (t == ">>"sv) {
      if (dicts == 0 && mode == kNone) return true;
      if (dicts > 0) --dicts;
      continue;
    }
    if (mode == kNone && dicts == 0) {
      if (t == "/Kids"sv) mode = kKids;
      else if (t == "/Limits"sv) mode = kLimits, limitsRead = 0;
      else if (t == "/Names"sv) mode = kNames;
    }
  }
}

bool CDests::parse(CSourFile& source) {
  CSourFile& M = source.main();
  std::vector<std::pair<ObjId, int>> work;
  IdSet seen;  // a /Kids cycle or a shared node is read once
  bool ok = true;
  {
    const ObjId root = id();
    seen.insert(root);
    if (!readNode(source, work, 0)) ok = false;
  }
  for (size_t i = 0; ok && !found && i < work.size(); ++i) {
    const auto [kid, level] = work[i];
    if (level > kMaxLevels || seen.size() > kMaxNodes) break;
    if (!seen.insert(kid).second) continue;
    ObjectCursor cursor;
    PositionKeeper keep(M);
    if (!M.locateObject(cursor, kid) || !expectDictStart(cursor.reader())) {
      ok = false;
      break;
    }
    const ObjId back = id();
    setId(kid);
    const bool read = readNode(cursor.reader(), work, level);
    setId(back);
    if (!read) ok = false;
  }
  M.clear();
  if (!ok) return false;
  if (found && !directResult && target.num > 0) {
    CDest d(target);
    d.load(M);
    result.page = d.page;
    result.kind = d.kind;
    result.p[0] = d.p1, result.p[1] = d.p2, result.p[2] = d.p3, result.p[3] = d.p4;
  }
  return !M.bad();
}

bool findNamedDest(CSourFile& source, const std::string& name, DestResultTD& out) {
  out = DestResultTD();
  if (name.empty()) return false;
  CSourFile& M = source.main();
  const ObjId root = M.catalog.names.destsRoot;
  if (root.num <= 0) return true;
  PositionKeeper keep(source);
  CDests lookup;
  lookup.name = name;
  lookup.setId(ObjId{root.num, root.gen, 0});
  ObjectCursor cursor;
  if (M.locateObject(cursor, lookup.id()) && expectDictStart(cursor.reader()) &&
      lookup.parse(cursor.reader()))
    out = lookup.result;
  M.clear();
  return true;
}

}  // namespace PDF_TOOL
