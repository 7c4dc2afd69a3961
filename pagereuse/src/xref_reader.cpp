// Cross-reference data and trailers of a source: tables, streams, hybrid files
// and the /Prev chain.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "file_info.h"
#include "pdftool_errors.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

namespace {

bool regularAt(const std::string& s, size_t i) {
  return i < s.size() && byteClass(static_cast<unsigned char>(s[i])) == 0;
}

// Position after the last "startxref" standing as a token in [from, to), or -1.
int64_t lastStartxref(CSourFile& s, int64_t from, int64_t to) {
  static const std::string kKey = "startxref";
  const int64_t kChunk = 1 << 20;
  int64_t found = -1;
  std::string buf;
  for (int64_t base = from; base < to; base += kChunk) {
    const int64_t end = std::min<int64_t>(to, base + kChunk + static_cast<int64_t>(kKey.size()));
    const int64_t begin = base > from ? base - 1 : base;
    if (!readRange(s, begin, end, buf)) break;
    size_t at = 0;
    while ((at = buf.find(kKey, at)) != std::string::npos) {
      const bool before = at == 0 ? begin == from || begin == 0 : !regularAt(buf, at - 1);
      if (before && !regularAt(buf, at + kKey.size())) found = begin + static_cast<int64_t>(at + kKey.size());
      at += 1;
    }
  }
  s.clear();
  return found;
}

bool readRefTokens(std::istream& s, int32_t& num, int32_t& gen) {
  if (!readInt(s, num) || !readInt(s, gen)) return false;
  std::string t;
  readToken(s, t);
  return s && t == "R"sv;
}

using Sections = XrefMap;

}  // namespace

// Reads the table sections after the keyword "xref" into local.
static bool readXrefTable(CSourFile& S, Sections& local) {
  while (true) {
    const int64_t mark = tell(S);
    int32_t first;
    if (!readInt(S, first)) {
      seekTo(S, mark);
      std::string t;
      readToken(S, t);
      if (S && t == "trailer"sv) {
        seekTo(S, mark);
        return true;
      }
      if (S && !t.empty() && t[0] == '%') {
        while (S) {
          const int64_t at = tell(S);
          readToken(S, t);
          if (S && t == "trailer"sv) {
            seekTo(S, at);
            return true;
          }
        }
      }
      return false;
    }
    int32_t count;
    if (!readInt(S, count) || count < 0 || first < 0) return false;
    for (int32_t i = 0; i < count; ++i) {
      int64_t off;
      int32_t gen;
      if (!readInt64(S, off) || !readInt(S, gen)) return false;
      const int letter = nextNonBlank(S);
      if (letter == EOF) return false;
      if (off <= 0) continue;
      if (first > std::numeric_limits<int32_t>::max() - i) return false;
      XrefEntry e;
      e.position = off + S.headerOffset;
      e.kind = XrefEntry::makeKind(letter == 'f' ? 0 : 1, static_cast<char>(letter));
      local.emplace(std::make_pair(first + i, gen), e);
    }
  }
}

// Reads the identifiers after /ID (the trailer or a cross-reference stream's
// dictionary). false when the value is no string. Only an array of two strings
// identifies the file: a string alone or an array of one is read and passed
// over, and the keys are then made with an empty identifier, as readers make them.
static bool readIds(CSourFile& S, CFileInfo::CFileID& id) {
  skipComments(S);
  int c = S.peek();
  const bool array = c == '[';
  if (array) {
    S.get();
    skipComments(S);
  }
  std::string t;
  readToken(S, t);
  if (!S || (t != "<"sv && t != "("sv)) return false;
  CStringType first(true);
  first.isHex = t == "<"sv;
  first.inSourceEncrypt = true;
  first.parseStream(S);
  const int64_t mark = tell(S);
  readToken(S, t);
  std::string second;
  const bool two = S && (t == "<"sv || t == "("sv);
  if (two) {
    CStringType s2(t == "<"sv);
    s2.parseStream(S);
    second = s2.value;
  } else {
    seekTo(S, mark);
  }
  if (id.firstId.empty() && array && two) {
    id.firstId = first.value;
    id.secondId = second;
    id.idLength = static_cast<int32_t>(first.value.size());
  }
  return true;
}

// The trailer dictionary. Result: /Prev or -1; 0 for an /ID that is no string.
static int64_t readTrailer(CSourFile& S, CFileInfo& fi, bool keyword, int64_t& xrefStm) {
  std::string t;
  if (keyword) {
    readToken(S, t);
    if (!S || t != "trailer"sv) return -1;
  }
  if (!expectDictStart(S)) return -1;
  int64_t prev = -1;
  int depth = 1;
  while (S) {
    readToken(S, t);
    if (!S) break;
    if (t == "<<"sv) {
      ++depth;
    } else if (t == ">>"sv) {
      if (--depth == 0) break;
    } else if (t == "("sv || t == "<"sv) {
      CStringType skip(t == "<"sv);
      skip.parseStream(S);
    } else if (t == "/Size"sv) {
      int32_t v;
      if (readInt(S, v) && !fi.sizeSet) fi.size = v, fi.sizeSet = true;
    } else if (t == "/Prev"sv) {
      int64_t v;
      if (readInt64(S, v)) prev = v;
      else fi.prevUnreadable = true;
    } else if (t == "/XRefStm"sv) {
      int64_t v;
      if (readInt64(S, v)) xrefStm = v;
    } else if (t == "/Root"sv) {
      int32_t n, g;
      if (readRefTokens(S, n, g) && fi.rootNo <= 0) fi.rootNo = n, fi.rootGen = g;
    } else if (t == "/Encrypt"sv) {
      if (fi.encryptSet) continue;
      skipComments(S);
      const int c = S.peek();
      if (c >= '0' && c <= '9') {
        int32_t n, g;
        if (readRefTokens(S, n, g)) {
          fi.encryption.objNo = n, fi.encryption.genNo = g;
          fi.encryptSet = true;
        }
      } else if (c == '<') {
        fi.encryption.direct = true;
        fi.encryption.objNo = fi.encryption.genNo = 0;
        fi.encryption.securityState = CEncrypt::kOpened;
        fi.encryptSet = true;
        fi.encryption.parse(S);
      }
    } else if (t == "/Info"sv) {
      if (fi.infoSet) continue;
      skipComments(S);
      if (S.peek() == '<') {
        // A direct information dictionary is passed over.
        int d = 0;
        while (S) {
          readToken(S, t);
          if (t == "<<"sv) ++d;
          else if (t == ">>"sv && --d == 0) break;
          else if (t == "("sv || t == "<"sv) {
            CStringType skip(t == "<"sv);
            skip.parseStream(S);
          }
        }
      } else {
        int32_t n, g;
        if (readRefTokens(S, n, g)) {
          fi.info.objNo = n, fi.info.genNo = g;
          fi.infoSet = true;
        }
      }
    } else if (t == "/ID"sv) {
      if (!readIds(S, fi.fileId)) return 0;
    }
  }
  return prev;
}

// A cross-reference stream whose object number was just read. prev: its /Prev.
static bool readXrefStream(CSourFile& S, CFileInfo& fi, int32_t num, Sections& local, int64_t& prev) {
  prev = -1;
  int32_t gen;
  std::string t;
  if (!readInt(S, gen)) return false;
  readToken(S, t);
  if (!S || t != "obj"sv) return false;
  S.xrefStreams.insert(ObjId{num, gen, ERole::XrefStream});
  if (!expectDictStart(S)) return false;
  CStreamType st(num, gen, ERole::XrefStream);
  st.clearInSource = true;
  int32_t w[3] = {0, 0, 0};
  bool haveW = false, haveData = false, typeOk = false;
  int32_t size = -1;
  std::vector<std::pair<int64_t, int64_t>> index;
  int64_t dpPos = 0;
  int depth = 1;
  while (S) {
    const int64_t tokStart = tell(S);
    readToken(S, t);
    if (!S || t == "endobj"sv) break;
    if (t == "<<"sv) {
      ++depth;
    } else if (t == ">>"sv) {
      --depth;
    } else if (t == "("sv || t == "<"sv) {
      CStringType skip(t == "<"sv);
      skip.parseStream(S);
    } else if (t == "/Type"sv && depth == 1) {
      readToken(S, t);
      if (t != "/XRef"sv) return false;
      typeOk = true;
    } else if (t == "/Size"sv) {
      if (!readInt(S, size)) return false;
      if (!fi.sizeSet) fi.size = size, fi.sizeSet = true;
    } else if (t == "/Length"sv) {
      if (!S.readIndirectInt(st.length)) return false;
    } else if (t == "/DecodeParms"sv) {
      dpPos = tokStart;
    } else if (t == "/Filter"sv) {
      if (!st.parseFilter(S, dpPos)) return false;
    } else if (t == "/W"sv) {
      if (nextNonBlank(S) != '[') return false;
      for (int32_t& v : w)
        if (!readInt(S, v) || v < 0 || v > 8) return false;
      if (nextNonBlank(S) != ']') return false;
      haveW = true;
    } else if (t == "/Index"sv) {
      if (nextNonBlank(S) != '[') return false;
      while (true) {
        int c = nextNonBlank(S);
        if (c == ']' || c == EOF) break;
        S.unget();
        int64_t a, b;
        if (!readInt64(S, a) || !readInt64(S, b)) return false;
        index.emplace_back(a, b);
      }
    } else if (t == "/Prev"sv) {
      if (!readInt64(S, prev)) return false;
    } else if (t == "/Root"sv || t == "/Info"sv || t == "/Encrypt"sv) {
      int32_t n, g;
      if (!readRefTokens(S, n, g)) continue;
      if (t == "/Root"sv && fi.rootNo <= 0) fi.rootNo = n, fi.rootGen = g;
      if (t == "/Info"sv && !fi.infoSet) fi.info.objNo = n, fi.info.genNo = g, fi.infoSet = true;
      if (t == "/Encrypt"sv && !fi.encryptSet)
        fi.encryption.objNo = n, fi.encryption.genNo = g, fi.encryptSet = true;
    } else if (t == "/ID"sv) {
      if (!readIds(S, fi.fileId)) return false;
    } else if (t == "stream"sv) {
      if (!S.readStreamData(st)) return false;
      if (st.hasFilters() && st.decodeData(st.data, st.length) != 0) return false;
      haveData = true;
      std::string e;
      readToken(S, e);  // endstream
    }
  }
  if (!haveData || !haveW || !typeOk) return false;
  if (index.empty()) index.emplace_back(0, size < 0 ? 0 : size);
  const size_t wsum = static_cast<size_t>(w[0]) + w[1] + w[2];
  if (wsum == 0) return false;
  const std::string& d = st.data;
  size_t pos = 0;
  auto field = [&](int32_t width, int64_t def) {
    if (width == 0) return def;
    uint64_t v = 0;
    for (int32_t i = 0; i < width; ++i) v = v << 8 | static_cast<unsigned char>(d[pos++]);
    return static_cast<int64_t>(v);
  };
  for (const auto& [firstNo, count] : index) {
    if (firstNo < 0 || count < 0) return false;
    for (int64_t i = 0; i < count; ++i) {
      if (pos + wsum > d.size()) return true;
      const int64_t number = firstNo + i;
      // A missing type field means an object stored in the file.
      const int64_t type = field(w[0], 1);
      const int64_t f2 = field(w[1], 0);
      const int64_t f3 = field(w[2], 0);
      if (number > std::numeric_limits<int32_t>::max()) return true;
      if (f3 < 0 || f3 > std::numeric_limits<int32_t>::max()) continue;
      XrefEntry e;
      int32_t g = static_cast<int32_t>(f3);
      if (type == 0 || type == 1) {
        e.position = f2 + S.headerOffset;
        e.aux = g;
      } else if (type == 2) {
        e.position = f2;
        e.aux = g;
        g = 0;
      } else {
        e.position = 0;
      }
      e.kind = XrefEntry::makeKind(static_cast<int32_t>(std::min<int64_t>(type, 255)), 0);
      local.emplace(std::make_pair(static_cast<int32_t>(number), g), e);
    }
  }
  return true;
}

// Merges one section into the map: the first entry read for an object wins,
// so newer sections take precedence. Within a hybrid section the table's
// in-use entries come first, then its hidden stream, then its free entries.
static void mergeSection(CFileInfo& fi, const Sections& table, const Sections& hidden) {
  auto put = [&](const std::pair<int32_t, int32_t>& key, const XrefEntry& e) {
    if (fi.xrefMap.emplace(key, e).second && e.type() == 1) fi.objectStarts.insert(e.position);
  };
  for (const auto& [k, e] : table)
    if (e.type() == 1) put(k, e);
  for (const auto& [k, e] : hidden) put(k, e);
  for (const auto& [k, e] : table)
    if (e.type() != 1) put(k, e);
}

// Cross-reference data that led to no catalog, or to sections it cannot name (a /Prev that is
// no number): every "N G obj" of the file stands in for it, and the last trailer dictionary
// gives the root.
void CFileInfo::repairByScan(CSourFile& S) {
  int64_t ignored;
  S.findByScan(ObjId{0, 0, 0}, ignored);
  for (const auto& [key, pos] : S.scannedObjects_) {
    XrefEntry e;
    e.position = pos;
    e.kind = XrefEntry::makeKind(1, 'n');
    xrefMap[key] = e;
    objectStarts.insert(pos);
  }
  const int64_t size = S.fileSize();
  const int64_t kChunk = 1 << 20;
  std::string buf;
  int64_t trailerAt = -1;
  for (int64_t end = size; end > 0 && trailerAt < 0; end -= kChunk) {
    const int64_t from = std::max<int64_t>(0, end - kChunk - 16);
    if (!readRange(S, from, end, buf)) break;
    for (size_t at = buf.rfind("trailer"); at != std::string::npos; at = at ? buf.rfind("trailer", at - 1) : std::string::npos) {
      if (regularAt(buf, at + 7) || (at > 0 && regularAt(buf, at - 1))) continue;
      trailerAt = from + static_cast<int64_t>(at);
      break;
    }
  }
  S.clear();
  if (trailerAt >= 0 && seekTo(S, trailerAt)) {
    int64_t xrefStm;
    readTrailer(S, *this, true, xrefStm);
  }
  S.clear();
}

bool CFileInfo::parse(CSourFile& source) {
  CSourFile& S = source.main();
  sectionsRead.clear();
  const int64_t size = S.fileSize();
  int64_t after = lastStartxref(S, std::max<int64_t>(0, size - 300), size);
  bool whole = false;
  if (after < 0) {
    after = lastStartxref(S, 0, size);
    whole = true;
  }
  int64_t start = -1;
  if (after >= 0) {
    seekTo(S, after);
    objectStarts.insert(after);
    std::string t;
    readToken(S, t);
    int64_t value = S && isDigits(t) && !t.empty() && t.size() < 19 ? std::atoll(t.c_str()) : 0;
    if (value >= 10) {
      start = value;
    } else if (!whole) {
      S.clear();
      while (tell(S) < size) {
        findToken(S, "startxref");  // CFileError at the end of the data
        readToken(S, t);
        if (S && isDigits(t) && !t.empty()) {
          value = t.size() < 19 ? std::atoll(t.c_str()) : 0;
          if (value > 10) start = value;
          break;
        }
      }
    }
  }
  int64_t next = start;
  while (next >= 0) {
    if (sectionsRead.count(next) || static_cast<int64_t>(sectionsRead.size()) >= CSourFile::kMaxXrefSections)
      break;  // a /Prev chain that comes back ends here
    sectionsRead.insert(next);
    if (!seekTo(S, next + S.headerOffset)) break;
    std::string t;
    readToken(S, t);
    if (!S) break;
    Sections table, hidden;
    int64_t prev = -1;
    if (t == "xref"sv) {
      const bool ok = readXrefTable(S, table);
      if (ok) {
        int64_t xrefStm = -1;
        prev = readTrailer(S, *this, true, xrefStm);
        if (xrefStm >= 0 && !sectionsRead.count(xrefStm) && seekTo(S, xrefStm + S.headerOffset)) {
          sectionsRead.insert(xrefStm);
          std::string n;
          readToken(S, n);
          int64_t ignored;
          if (S && isDigits(n) && !n.empty() && n.size() < 10)
            readXrefStream(S, *this, std::atoi(n.c_str()), hidden, ignored);
        }
      }
      mergeSection(*this, table, hidden);
      if (!ok) break;
    } else if (!t.empty() && isDigits(t) && t.size() < 10) {
      const bool ok = readXrefStream(S, *this, std::atoi(t.c_str()), hidden, prev);
      mergeSection(*this, table, hidden);
      if (!ok) break;
    } else {
      break;
    }
    next = prev;
  }
  S.clear();
  if (rootNo <= 0 || prevUnreadable) repairByScan(S);

  // The information dictionary, where the cross-reference data can find it.
  if (info.objNo > 0) {
    const XrefEntry e = S.findXrefEntry(info.objNo, info.genNo);
    if (e.type() == 1 || e.type() == 2) {
      ObjectCursor cursor;
      if (S.locateObject(cursor, info.id())) info.parse(cursor.reader());
    }
    S.clear();
  }
  if (encryption.objNo > 0 || encryption.direct) {
    if (!encryption.direct) {
      encryption.securityState = CEncrypt::kOpened;
      ObjectCursor cursor;
      if (S.locateObject(cursor, encryption.id())) encryption.parse(cursor.reader());
      S.clear();
    }
    // The handler takes the first identifier of the trailer; one longer than
    // the record holds cannot give the right key and is not cut silently.
    const std::string& fid = fileId.firstId;
    std::memset(encryption.fileId, 0, sizeof encryption.fileId);
    if (fid.size() <= sizeof encryption.fileId) {
      std::memcpy(encryption.fileId, fid.data(), fid.size());
      encryption.fileIdLength = static_cast<int32_t>(fid.size());
    } else {
      encryption.fileIdLength = 0;
    }
    if (encryption.revision >= 1) encryption.checkPassword();
  }
  S.clear();
  return true;
}

}  // namespace PDF_TOOL
