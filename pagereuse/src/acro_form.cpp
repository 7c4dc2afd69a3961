// The interactive form dictionary of a source.
#include "acro_form.h"

#include "dest_file.h"
#include "object_model.h"
#include "names.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

namespace {

// One object of the form closure: every reference not yet gathered is
// gathered, page objects excepted (a widget's /P would take its page and the
// page tree with it); strings are read whole.
// The /Type of the dictionary at the reader's position; the position is kept.
std::string dictionaryType(CSourFile& R) {
  PositionKeeper keep(R);
  int depth = 0;
  std::string t;
  while (true) {
    readToken(R, t);
    if (!R || t == "endobj"sv || t == "stream"sv) return std::string();
    if (t == "<<"sv) {
      ++depth;
    } else if (t == ">>"sv) {
      if (--depth <= 0) return std::string();
    } else if (t == "("sv || t == "<"sv) {
      CStringType skip(t == "<"sv);
      skip.parseStream(R);
    } else if (depth == 1 && t == "/Type"sv) {
      readToken(R, t);
      return R ? t : std::string();
    }
  }
}

bool formClosureStep(CSourFile& R, const ObjId& id, std::vector<ObjId>& work) {
  CSourFile& M = R.main();
  // The form is read before the page tree is known: a page or page-tree
  // node reached through a widget's /P is given back, not followed.
  const std::string type = dictionaryType(R);
  if (type == "/Page"sv || type == "/Pages"sv) {
    M.visitedRefs.erase(id);
    return true;
  }
  CObjExtent extent(R);
  const ObjId self{id.num, id.gen, 0};
  const bool stored = !R.inObjectStream && extent.entryKind(self) == 1;
  const int64_t next = stored ? extent.nextStart(self) : kNoPosition;
  const bool enc = isEncryptObject(R, id.num, id.gen);
  std::string t;
  while (true) {
    if (tell(R) > next) return true;
    CObjRef ref;
    if (ref.parseStream(R)) {
      ObjId r = ref.ref();
      r.roles = 0;
      if (r.num > 0 && !M.isPage(r) && M.visitedRefs.insert(r).second) work.push_back(r);
      continue;
    }
    readToken(R, t);
    if (!R || t == "endobj"sv || t == "stream"sv) return true;
    if (t == "("sv || t == "<"sv) {
      CStringType str(id.num, id.gen, 0);
      str.isHex = t == "<"sv;
      str.inSourceEncrypt = enc;
      if (!str.parse(R)) return false;
    }
  }
}

}  // namespace

void CAcroForm::keepField(const ObjId& field) {
  keptFields.erase(field);
  keptFields.insert(field);
}

bool CAcroForm::parse(CSourFile& source) {
  CSourFile& S = source;
  CSourFile& M = S.main();
  CObjExtent extent(S);
  const bool stored = indirect && !S.inObjectStream && extent.entryKind(id()) == 1;
  const int64_t next = stored ? extent.nextStart(id()) : kNoPosition;
  std::vector<ObjId> queue;
  auto gather = [&](ObjId r) {
    r.roles = 0;
    if (r.num > 0 && !M.isPage(r) && M.visitedRefs.insert(r).second) queue.push_back(r);
  };
  // The form read in place starts at its "<<"; one loaded by number after it.
  int depth = indirect ? 1 : 0;
  int fontDepth = 0;  // inside the /Font dictionary of /DR
  bool inDR = false;
  int drDepth = 0;
  std::string t, key;
  while (true) {
    if (tell(S) > next) break;
    CObjRef ref;
    if (ref.parseStream(S)) {
      ObjId r = ref.ref();
      if (fontDepth > 0) {
        fontRefs.emplace_back(key, ObjId{r.num, r.gen, 0});
        gather(r);
      } else if (key == "/Fields"sv) {
        r.roles = 0;
        keptFields.insert(r);  // an entry kept earlier keeps its roles
      } else {
        gather(r);
      }
      key.clear();
      continue;
    }
    readToken(S, t);
    if (!S) break;
    if (t == "endobj"sv) break;
    if (t == "stream"sv) {
      skipStreamData(S);
      continue;
    }
    if (t == "("sv || t == "<"sv) {
      CStringType str(objNo, genNo, 0);
      str.isHex = t == "<"sv;
      str.inSourceEncrypt = isEncryptObject(S, objNo, genNo);
      str.parseStream(S);
      key.clear();
      continue;
    }
    if (t == "<<"sv) {
      ++depth;
      if (fontDepth > 0) ++fontDepth;
      continue;
    }
    if (t == ">>"sv) {
      if (fontDepth > 0 && --fontDepth == 0) {
        key.clear();
        continue;
      }
      if (inDR && depth == drDepth) inDR = false;
      if (--depth <= 0 && !indirect) break;
      continue;
    }
    if (t == "/Fields"sv && fontDepth == 0 && depth == 1) {
      const int c = nextNonBlank(S);
      if (c == '[') {
        // The direct array's references are fields.
        while (true) {
          CObjRef f;
          if (f.parseStream(S)) {
            ObjId r = f.ref();
            r.roles = 0;
            keptFields.insert(r);  // an entry kept earlier keeps its roles
            continue;
          }
          const int d = nextNonBlank(S);
          if (d == ']' || d == EOF) break;
        }
        S.clear();
        key.clear();
        continue;
      }
      if (c != EOF) S.unget();
      CObjRef arr;
      // The indirect /Fields array: gathered, so that every field it lists is.
      if (arr.parseStream(S)) gather(arr.ref());
      key.clear();
      continue;
    }
    if (t == "/DR"sv && depth == 1) {
      inDR = true;
      drDepth = depth + 1;
    } else if (t == "/Font"sv && inDR && fontDepth == 0 && depth == drDepth) {
      skipComments(S);
      if (S.peek() == '<') {
        std::string open;
        readToken(S, open);
        if (open == "<<"sv) fontDepth = 1;
      }
      key.clear();
      continue;
    }
    key = t;
  }
  S.clear();
  const bool ok = followReferences(M, queue, formClosureStep, false);
  return ok;
}

bool CAcroForm::write(CDestFile& dest, CSourFile&) {
  dest.beginDictionaryObject(objNo, genNo, roles);
  dest.currentObject = id();
  dest.append("/Fields[");
  for (const auto& [index, src] : dest.sources) {
    if (!src) continue;
    for (const ObjId& f : src->catalog.acroForm.keptFields) {
      if (f.roles & 0x200) continue;
      auto it = dest.old2new.find(CDestFile::OldKey{0, index, f.num, f.gen});
      if (it == dest.old2new.end()) return false;
      dest.append(" ");
      dest.appendInt(it->second[0]);
      dest.append(" ");
      dest.appendInt(it->second[1]);
      dest.append(" R ");
    }
  }
  dest.append("] >>endobj\n");
  dest.objectEnd = static_cast<int64_t>(dest.outputText.size());
  return true;
}

}  // namespace PDF_TOOL
