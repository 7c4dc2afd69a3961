#include "object_model.h"

#include <cmath>
#include <limits>

#include "dest_file.h"
#include "filters/filters.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

int decodeWithFilter(const std::string& input, std::string& output, PdfFilterTD& record) {
  if (input.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return FT_ERR_MEMORY;
  FtCMemBlockTD in;
  in.capacity = in.length = static_cast<int32_t>(input.size());
  in.position = 0;
  in.data = reinterpret_cast<unsigned char*>(const_cast<char*>(input.data()));
  FtCMemBlockTD out;
  MemInit(&out);
  const int rc = InflateStream(&in, &out, record);
  if (rc == FT_OK && out.data && out.length > 0)
    output.append(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
  MemClear(&out);
  return rc;
}

// ---- CFileBlock ---------------------------------------------------------------

void CFileBlock::load(CSourFile& source) { parse(source); }

bool CFileBlock::writeCurrent(CDestFile& dest) {
  CSourFile* s = dest.currentSource();
  if (!s) return false;
  s->clear();
  return write(dest, *s);
}

// ---- CObj -----------------------------------------------------------------------

void CObj::load(CSourFile& source) {
  if (!loadByNumber()) {
    parse(source);
    return;
  }
  ObjectCursor cursor;
  if (!source.locateObject(cursor, id())) {
    source.clear();
    return;
  }
  if (cursor.temporary()) flags |= kFromObjectStream;
  CSourFile& r = cursor.reader();
  if (!expectDictStart(r)) return;
  parse(r);
  if (cursor.temporary()) source.clear();
}

bool CObj::writeCurrent(CDestFile& dest) {
  CSourFile* s = dest.currentSource();
  if (!s) return false;
  s->clear();
  return write(dest, *s);
}

bool CObj::write(CDestFile& dest, CSourFile& source) {
  if (dest.keepNumbers()) {
    dest.appendInt(objNo);
    dest.append(" ");
    dest.appendInt(genNo);
    dest.append(" obj ");
  } else {
    CDestFile::NewValue nv;
    if (!dest.lookup(objNo, genNo, nv)) return false;
    dest.recordOffset(nv[0], nv[1], nv[2]);
    dest.appendInt(nv[0]);
    dest.append(" ");
    dest.appendInt(nv[1]);
    dest.append(" obj ");
    dest.currentObject = ObjId{nv[0], nv[1], 0};
  }
  // A body that could not be copied is a failed write.
  return fetchAndCopy(dest, source);
}

bool CObj::fetchAndCopy(CDestFile& dest, CSourFile& source) {
  source.clear();
  ObjectCursor cursor;
  if (!source.locateObject(cursor, id())) {
    source.clear();
    return false;
  }
  const bool ok = copyBody(dest, cursor.reader());
  source.clear();
  return ok;
}

bool CObj::copyBody(CDestFile& dest, CSourFile& source) {
  return copyObjectBody(*this, dest, source, CopyRules{});
}

namespace {

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a name token holds a "#" not followed by two hexadecimal digits.
bool hasStrayNumberSign(const std::string& name) {
  for (size_t i = 1; i < name.size(); ++i)
    if (name[i] == '#' && !(i + 2 < name.size() && isHexDigit(name[i + 1]) && isHexDigit(name[i + 2])))
      return true;
  return false;
}

std::string escapeStrayNumberSigns(const std::string& name) {
  std::string out;
  out.reserve(name.size() + 8);
  for (size_t i = 0; i < name.size(); ++i) {
    out += name[i];
    if (i > 0 && name[i] == '#' && !(i + 2 < name.size() && isHexDigit(name[i + 1]) && isHexDigit(name[i + 2])))
      out += "23";
  }
  return out;
}

}  // namespace

bool copyObjectBody(const CObj& self, CDestFile& dest, CSourFile& source, const CopyRules& rules) {
  CSourFile& S = source;
  CObjExtent extent(S);
  const ObjId selfId{self.objNo, self.genNo, 0};
  const bool stored = !S.inObjectStream && extent.entryKind(selfId) == 1;
  const int64_t next = stored ? extent.nextStart(selfId) : kNoPosition;
  CStreamType stream(self.objNo, self.genNo, self.roles);
  const CFileInfo& info = S.main().fileInfo;
  const bool isSourceEncrypt = info.encryption.objNo > 0 && info.encryption.objNo == self.objNo &&
                               info.encryption.genNo == self.genNo && !S.inObjectStream;
  const CEncrypt& outEnc = dest.fileInfo.encryption;
  const bool isOutputEncrypt = outEnc.objNo > 0 && outEnc.objNo == dest.currentObject.num &&
                               outEnc.genNo == dest.currentObject.gen;
  const bool keep = dest.keepNumbers();
  auto dropped = [&](const std::string& k) {
    return rules.dropPageEntries && !keep &&
           (k == "/Annots"sv || k == "/Contents"sv || k == "/MediaBox"sv || k == "/CropBox"sv);
  };

  // D: start of the text not yet copied; P: end of the token before the
  // previous one; U: end of the previous token.
  int64_t D = tell(S), P = D, U = D;
  std::string prev, tok, seg;
  int64_t phPos = -1, phWidth = 0;
  // Names rewritten in place: (start, end, text) in source positions, in order. Copying a
  // range writes their new text, whichever of the paths below copies the token.
  struct Edit {
    int64_t start, end;
    std::string text;
  };
  std::vector<Edit> edits;
  auto copyRaw = [&](int64_t from, int64_t to) {
    if (to > from && readRange(S, from, to, seg)) dest.outputText += seg;
  };
  auto copy = [&](int64_t from, int64_t to) {
    size_t used = 0;
    for (const Edit& e : edits) {
      if (e.end > to) break;
      ++used;
      if (e.start < from) continue;
      copyRaw(from, e.start);
      dest.outputText += e.text;
      from = e.end;
    }
    copyRaw(from, to);
    edits.erase(edits.begin(), edits.begin() + static_cast<std::ptrdiff_t>(used));
  };

  while (true) {
    // References are renumbered; with keepNumbers only the one after /Length
    // is recognised, so that its place can take the real length.
    if (!keep || prev == "/Length"sv) {
      CObjRef ref;
      if (ref.parseStream(S)) {
        const int64_t end = tell(S);
        copy(D, P);
        if (prev == "/Length"sv) {
          copy(P, U);
          phPos = static_cast<int64_t>(dest.outputText.size());
          phWidth = end - U;
          dest.outputText.append(static_cast<size_t>(phWidth), ' ');
        } else if (keep) {
          copy(P, end);
        } else {
          CDestFile::NewValue nv;
          if (dest.lookup(ref.refNo, ref.refGen, nv)) {
            copy(P, U);
            dest.append(" ");
            dest.appendInt(nv[0]);
            dest.append(" ");
            dest.appendInt(nv[1]);
            dest.append(" R");
          } else if (rules.nullForUnknown) {
            copy(P, U);
            dest.append(" null ");
          } else if (prev.empty() || prev[0] != '/') {
            // Not the value of a key (an element of an array): the reference goes alone, so
            // the brackets stay paired.
            copy(P, U);
          }
        }
        D = P = U = end;
        prev = "R";
        if (stored && end > next) return true;
        continue;
      }
    }
    readToken(S, tok);
    if (S.fail()) return false;  // the object breaks off without "endobj"
    const int64_t after = tell(S);
    if (dropped(tok)) {
      // The key goes with its value: an array up to its "]", or a reference.
      copy(D, U);
      CObjRef ref;
      if (!ref.parseStream(S)) {
        skipComments(S);
        if (S.peek() == '[') {
          int depth = 0;
          int c;
          while ((c = S.get()) != EOF) {
            if (c == '[') ++depth;
            else if (c == ']' && --depth == 0) break;
          }
        } else {
          std::string v;
          readToken(S, v);
        }
      }
      S.clear();
      D = P = U = tell(S);
      prev.clear();
      continue;
    }
    if (tok == "endstream"sv && prev != "stream"sv) {
      // A stray keyword after a dictionary: the output object stays sound without it.
      copy(D, U);
      D = P = U = after;
      if (stored && after > next) return true;
      continue;
    }
    if (tok.size() > 1 && tok[0] == '/' && hasStrayNumberSign(tok)) {
      // A "#" that starts no escape reads wrongly from PDF 1.2 on: write it as "#23".
      const int64_t start = after - static_cast<int64_t>(tok.size());
      tok = escapeStrayNumberSigns(tok);
      edits.push_back(Edit{start, after, tok});
    }
    if (tok == "/Length"sv) {
      int32_t len = 0;
      if (!S.readIndirectInt(len)) return false;
      stream.length = len;
      seekTo(S, after);
    } else if (prev == "/Length"sv) {
      copy(D, U);
      D = U;
      phPos = static_cast<int64_t>(dest.outputText.size());
      phWidth = after - U;
    } else if (tok == "/Metadata"sv && prev == "/Type"sv) {
      if (!info.encryption.encryptMetadata) stream.clearInSource = true;
    } else if (tok == "stream"sv) {
      copy(D, after);
      if (!S.readStreamData(stream)) return false;
      if (!stream.writeData(dest, S, phPos, phWidth)) return false;
      phPos = -1;
      phWidth = 0;
      D = tell(S);
      P = U = D;
      prev = tok;
      continue;
    } else if (tok == "("sv || tok == "<"sv) {
      copy(D, after);
      CStringType str(self.objNo, self.genNo, self.roles);
      str.inSourceEncrypt = isSourceEncrypt;
      str.inOutputEncrypt = isOutputEncrypt;
      str.isHex = tok == "<"sv;
      if (!str.parse(S)) return false;
      if (!str.write(dest, S)) return false;
      D = tell(S);
      P = U = D;
      prev = "string";
      if (stored && D > next) return true;
      continue;
    } else if (tok == "endobj"sv) {
      copy(D, after);
      dest.append("\n");
      dest.objectEnd = static_cast<int64_t>(dest.outputText.size());
      return true;
    } else if (!rules.nullForUnknown && (tok == "/Fields"sv || tok == "/Annots"sv)) {
      // Inside these arrays a reference without a new number goes alone.
      int c = nextNonBlank(S);
      if (c == '[') {
        P = U = tell(S);
        prev = tok;
        continue;
      }
      if (c != EOF) S.unget();
      S.clear();
      seekTo(S, after);
    }
    if (stored && after > next) {
      // No "endobj" before the next object: the object ends with the token
      // before, as readers end it.
      copy(D, U);
      dest.append("\n");
      dest.objectEnd = static_cast<int64_t>(dest.outputText.size());
      return true;
    }
    P = U;
    U = after;
    prev = tok;
  }
}

void CObj::transformRect(const float in[4], const float m[6], float out[4], bool order) {
  float x1 = in[0] * m[0] + in[1] * m[2] + m[4];
  float y1 = in[0] * m[1] + in[1] * m[3] + m[5];
  float x2 = in[2] * m[0] + in[3] * m[2] + m[4];
  float y2 = in[2] * m[1] + in[3] * m[3] + m[5];
  auto tidy = [](float& v) {
    if (std::fabs(v) < 0.0001f) v = 0;
  };
  tidy(x1), tidy(y1), tidy(x2), tidy(y2);
  if (order) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
  }
  out[0] = x1, out[1] = y1, out[2] = x2, out[3] = y2;
}

// ---- CObjRef ----------------------------------------------------------------------

bool CObjRef::parseStream(std::istream& s) {
  if (s.eof() && !s.fail()) s.clear();
  // Only a number can start a reference; anything else leaves the stream
  // just past the white space before it.
  int c;
  while ((c = peekByte(s)) != EOF &&
         (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'))
    getByte(s);
  if (c == EOF) {
    s.clear();
    return false;
  }
  if (!((c >= '0' && c <= '9') || c == '+' || c == '-')) return false;
  const int64_t start = tell(s);
  int32_t n, g;
  if (readInt(s, n) && readInt(s, g)) {
    int r = nextNonBlank(s);
    if (r == 'R') {
      int after = peekByte(s);
      if (after == EOF || byteClass(static_cast<unsigned char>(after)) != 0) {
        if (after == EOF) s.clear();
        isRef = true;
        refNo = n;
        refGen = g;
        return true;
      }
    }
  }
  seekTo(s, start);
  return false;
}

bool CObjRef::parse(CSourFile& source) { return parseStream(source); }

bool CObjRef::write(CDestFile& dest, CSourFile&) {
  dest.appendRef(refNo, refGen);
  return true;
}

// ---- CObjExtent ---------------------------------------------------------------------

int64_t objectLimit(CSourFile& S, const ObjId& id) {
  CObjExtent extent(S);
  const ObjId self{id.num, id.gen, 0};
  if (S.inObjectStream || extent.entryKind(self) != 1) return kNoPosition;
  return extent.nextStart(self);
}

bool isEncryptObject(CSourFile& S, int32_t num, int32_t gen) {
  const CEncrypt& e = S.main().fileInfo.encryption;
  return e.objNo > 0 && e.objNo == num && e.genNo == gen && !S.inObjectStream;
}

CObjExtent::CObjExtent(CSourFile& source) : source_(source.main()) {
  CFileInfo& info = source_.fileInfo;
  if (info.objectPositionsBuilt) return;
  for (const auto& [key, e] : info.xrefMap)
    if (e.type() == 1) info.objectPositions.insert(e.position);
  for (int64_t p : info.objectStarts) info.objectPositions.insert(p);
  info.objectPositionsBuilt = true;
}

int64_t CObjExtent::entryPosition(const ObjId& id) const {
  auto it = source_.fileInfo.xrefMap.find({id.num, id.gen});
  return it == source_.fileInfo.xrefMap.end() ? kNoPosition : it->second.position;
}

int32_t CObjExtent::entryKind(const ObjId& id) const {
  auto it = source_.fileInfo.xrefMap.find({id.num, id.gen});
  return it == source_.fileInfo.xrefMap.end() ? 0 : it->second.type();
}

int64_t CObjExtent::nextStart(const ObjId& id) const {
  const int64_t pos = entryPosition(id);
  if (pos == kNoPosition) return kNoPosition;
  const auto& set = source_.fileInfo.objectPositions;
  auto it = set.find(pos);
  if (it == set.end()) return kNoPosition;
  ++it;
  return it == set.end() ? kNoPosition : *it;
}

}  // namespace PDF_TOOL
