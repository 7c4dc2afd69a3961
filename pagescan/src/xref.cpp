// The cross-reference tables and streams, the trailers, and the object table they fill.
#include <algorithm>
#include <cstring>

#include "engine.h"

namespace {

// Generations beyond the classic table's five digits are not entered.
constexpr int32_t kMaxGeneration = 65535;
// Sections read through /Prev at most: a longer chain is hostile.
constexpr size_t kMaxSections = 1024;

void addPosition(PdfDocTD* doc, int64_t position, int32_t number, int32_t generation) {
  if (position < 0 || position > INT32_MAX) return;
  doc->objectPositions.insert(PdfObjectPositionTD{static_cast<int32_t>(position), number, generation});
}

void addEntry(PdfDocTD* doc, const PdfXrefEntryTD& e) {
  if (e.generation < 0 || e.generation > kMaxGeneration) return;
  PdfXrefMapTD& map = doc->xrefTable[e.generation];
  map.emplace(e.objectNumber, e);  // the newest section is read first and wins
}

// Skips a value in a trailer: a nested dictionary or array as a whole.
int skipValue(std::istream* s) {
  const int64_t at = Pdf_TellStream(s);
  std::string t;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (t == "<<" || t == "[") {
    int depth = 1;
    while (depth > 0) {
      if (int rc = Pdf_ReadToken(s, t)) return rc;
      if (t == "<<" || t == "[") ++depth;
      else if (t == ">>" || t == "]") --depth;
      else if (t == "(") {
        std::string body;
        if (int rc = Pdf_ReadUntilString(s, '(', ')', body)) return rc;
      } else if (t == "obj" || t == "endobj") {
        break;
      }
    }
    return 0;
  }
  if (t == "(") {
    std::string body;
    return Pdf_ReadUntilString(s, '(', ')', body);
  }
  if (t == "<") {
    std::string body;
    return Pdf_ReadUntilString(s, '<', '>', body);
  }
  if (Pdf_IsNumberToken(t)) {
    // A reference is one value.
    Pdf_SeekStream(s, at, 0);
    PdfRefTD ref = {0, 0};
    Pdf_ReadReference(s, ref);
    if (ref.objectNumber < 1) Pdf_ReadToken(s, t);
  }
  return 0;
}

int readClassicTable(PdfDocTD* doc, int64_t position, std::vector<int64_t>& visited) {
  std::istream* s = doc->stream;
  visited.push_back(position + doc->headerOffset);
  std::string t;
  for (;;) {
    if (int rc = Pdf_ReadToken(s, t)) return rc;
    if (t == "trailer") break;
    if (!Pdf_IsNumberToken(t)) return PDF_ERR_NO_PAGES;
    const int32_t first = Pdf_TokenInteger(t);
    if (int rc = Pdf_ReadToken(s, t)) return rc;
    if (!Pdf_IsNumberToken(t)) return PDF_ERR_NO_PAGES;
    const int32_t count = Pdf_TokenInteger(t);
    for (int32_t k = 0; k < count; ++k) {
      std::string off, gen, use;
      if (int rc = Pdf_ReadToken(s, off)) return rc;
      if (off == "trailer") {
        t = off;
        break;
      }
      if (!Pdf_IsNumberToken(off)) return PDF_ERR_NO_PAGES;
      if (int rc = Pdf_ReadToken(s, gen)) return rc;
      if (int rc = Pdf_ReadToken(s, use)) return rc;
      int32_t g = Pdf_TokenInteger(gen);
      if (g < 0 || !Pdf_IsNumberToken(gen)) return PDF_ERR_NO_PAGES;
      if (g == 65535) g = 0;
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(int64_t(first) + k, INT32_MAX));
      const int32_t o = Pdf_TokenInteger(off);
      if (g > kMaxGeneration) continue;
      PdfXrefEntryTD e{0, 0, o, g, n, 0, use == "n" ? 1 : 0};
      const bool fresh = !doc->xrefTable.count(g) || !doc->xrefTable[g].count(n);
      addEntry(doc, e);
      if (fresh && e.inUse) addPosition(doc, o, n, g);
    }
    if (t == "trailer") break;
  }
  return 0;
}

int readTrailer(PdfDocTD* doc, std::vector<int64_t>& visited) {
  std::istream* s = doc->stream;
  std::string t;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (t != "<<") return 0;
  for (;;) {
    const int64_t keyAt = Pdf_TellStream(s);
    if (int rc = Pdf_ReadToken(s, t)) return rc;
    if (t == ">>") return 0;
    if (t == "Prev") {
      int32_t prev = 0;
      if (Pdf_ReadInteger(s, prev)) continue;
      const int64_t back = Pdf_TellStream(s);
      if (int rc = Pdf_ReadXrefSection(doc, prev, visited)) return rc;
      Pdf_SeekStream(s, back, 0);
    } else if (t == "Root") {
      if (doc->rootRef.objectNumber >= 1) {
        if (int rc = skipValue(s)) return rc;
        continue;
      }
      Pdf_ReadReference(s, doc->rootRef);
      if (doc->rootRef.objectNumber < 1) return PDF_ERR_NOT_FOUND;
    } else if (t == "Info") {
      if (keyAt >= doc->infoPosition) {
        const int64_t valueAt = Pdf_TellStream(s);
        PdfRefTD ref = {0, 0};
        Pdf_ReadReference(s, ref);
        if (ref.objectNumber >= 1) {
          doc->infoPosition = keyAt;
          doc->infoRef = ref;
          continue;
        }
        Pdf_SeekStream(s, valueAt, 0);
        // A direct dictionary: the information reader reads it in place.
        doc->infoPosition = keyAt;
        doc->infoRef = {0, 0};
        doc->infoDirectPosition = valueAt;
      }
      if (int rc = skipValue(s)) return rc;
    } else if (t == "ID") {
      if (doc->security.ID2.empty() && doc->security.ID.empty()) {
        if (int rc = Pdf_ResolveAndCall(doc, Pdf_ReadTrailerID)) return rc;
      } else if (int rc = skipValue(s)) {
        return rc;
      }
    } else if (t == "Encrypt") {
      if (doc->security.keyLength >= 1) {
        if (int rc = skipValue(s)) return rc;
        continue;
      }
      const int64_t valueAt = Pdf_TellStream(s);
      PdfRefTD ref = {0, 0};
      Pdf_ReadReference(s, ref);
      if (ref.objectNumber < 1) {
        Pdf_SeekStream(s, valueAt, 0);
        if (int rc = Pdf_ReadEncryptEntry(doc)) return rc;
        continue;
      }
      const PdfXrefEntryTD* e = Pdf_FindXrefEntry(doc, ref.objectNumber, ref.generation);
      if (e && e->offset > 0) {
        Pdf_SeekStream(s, valueAt, 0);
        if (int rc = Pdf_ReadEncryptEntry(doc)) return rc;
        // On past the reference, to the next key.
        Pdf_SeekStream(s, valueAt, 0);
        PdfRefTD again = {0, 0};
        Pdf_ReadReference(s, again);
      }
    } else {
      if (int rc = skipValue(s)) return rc;
    }
  }
}

}  // namespace

int Pdf_ReadEncryptEntry(PdfDocTD* doc) {
  std::istream* s = doc->stream;
  const int64_t at = Pdf_TellStream(s);
  PdfSecurityTD& sec = doc->security;
  if (sec.encryptRef.objectNumber > 0) return 0;
  Pdf_ReadReference(s, sec.encryptRef);
  if (sec.encryptRef.objectNumber < 1) return Pdf_ReadEncryptDict(doc);
  doc->encrypted = 1;
  const PdfXrefEntryTD* e = Pdf_FindXrefEntry(doc, sec.encryptRef.objectNumber, sec.encryptRef.generation);
  if (!e) return 0;
  if (e->kind == 2) {
    // The security dictionary in an object stream: its data are not encrypted.
    Pdf_SeekStream(s, at, 0);
    const int32_t saved = doc->encrypted;
    doc->encrypted = 0;
    const int rc = Pdf_ResolveAndCall(doc, Pdf_ReadEncryptDict);
    if (doc->encrypted == 0) doc->encrypted = saved;
    return rc;
  }
  if (e->offset <= 0) return 0;
  Pdf_SeekStream(s, int64_t(e->offset) + doc->headerOffset, 0);
  if (int rc = Pdf_SkipToToken(s, "obj", 0)) return rc;
  if (int rc = Pdf_ReadEncryptDict(doc)) return rc;
  Pdf_SeekStream(s, at, 0);
  return 0;
}

int Pdf_ReadXrefStream(PdfDocTD* doc, std::vector<int64_t>& visited) {
  std::istream* s = doc->stream;
  std::string t;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (!Pdf_IsNumberToken(t)) return PDF_ERR_NO_PAGES;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (t != "obj") return PDF_ERR_NO_PAGES;
  PdfFilterListTD filters;
  int32_t w[3] = {0, 0, 0};
  bool haveW = false;
  int32_t size = 0;
  std::vector<std::pair<int32_t, int32_t>> index;
  int32_t prev = 0;
  int64_t encryptAt = -1;
  bool isXref = false, atStream = false;
  doc->streamLength = 0;
  int depth = 0;
  for (;;) {
    if (int rc = Pdf_ReadRawToken(s, t)) return rc;
    if (t == "<<") {
      ++depth;
    } else if (t == ">>") {
      if (--depth <= 0) break;
    } else if (t == "obj" || t == "endobj") {
      break;
    } else if (t == "stream") {
      atStream = true;
      break;
    } else if (t == "/Type") {
      if (int rc = Pdf_ReadRawToken(s, t)) return rc;
      if (t != "/XRef") return PDF_ERR_NO_PAGES;
      isXref = true;
    } else if (t == "/Size") {
      if (int rc = Pdf_ReadRawToken(s, t)) return rc;
      if (Pdf_IsNumberToken(t)) size = Pdf_TokenInteger(t);
    } else if (t == "/W") {
      if (int rc = Pdf_ReadRawToken(s, t)) return rc;
      if (t != "[") return PDF_ERR_NO_PAGES;
      for (int i = 0; i < 3; ++i) {
        if (int rc = Pdf_ReadRawToken(s, t)) return rc;
        if (!Pdf_IsNumberToken(t)) return PDF_ERR_NO_PAGES;
        w[i] = Pdf_TokenInteger(t);
        if (w[i] < 0 || w[i] > 8) return PDF_ERR_NO_PAGES;
      }
      if (int rc = Pdf_ReadRawToken(s, t)) return rc;
      if (t != "]") return PDF_ERR_NO_PAGES;
      haveW = true;
    } else if (t == "/Index") {
      if (int rc = Pdf_ReadRawToken(s, t)) return rc;
      if (t != "[") return PDF_ERR_NO_PAGES;
      for (;;) {
        if (int rc = Pdf_ReadRawToken(s, t)) return rc;
        if (t == "]") break;
        std::string c;
        if (int rc = Pdf_ReadRawToken(s, c)) return rc;
        if (!Pdf_IsNumberToken(t) || !Pdf_IsNumberToken(c)) return PDF_ERR_NO_PAGES;
        index.emplace_back(Pdf_TokenInteger(t), Pdf_TokenInteger(c));
      }
    } else if (t == "/Prev") {
      if (int rc = Pdf_ReadRawToken(s, t)) return rc;
      if (Pdf_IsNumberToken(t)) prev = Pdf_TokenInteger(t);
    } else if (t == "/Root" && doc->rootRef.objectNumber < 1) {
      Pdf_ReadReference(s, doc->rootRef);
    } else if (t == "/Info" && doc->infoRef.objectNumber < 1) {
      Pdf_ReadReference(s, doc->infoRef);
    } else if (t == "/ID") {
      if (doc->security.ID.empty())
        if (int rc = Pdf_ResolveAndCall(doc, Pdf_ReadTrailerID)) return rc;
    } else if (t == "/Length") {
      if (int rc = Pdf_ResolveAndCall(doc, Pdf_ReadLengthValue)) return rc;
    } else if (t == "/Filter") {
      if (Pdf_ParseFilters(doc, filters)) return 0;
    } else if (t == "/DecodeParms") {
      if (Pdf_ReadDecodeParms(doc, filters)) break;
    } else if (t == "/Encrypt") {
      encryptAt = Pdf_TellStream(s);
    }
  }
  if (!isXref || !haveW) return PDF_ERR_NO_PAGES;
  PdfBufferTD data{0, 0, 0, nullptr};
  struct Guard {
    PdfBufferTD* b;
    ~Guard() { Pdf_FreeBuffer(b); }
  } guard{&data};
  if (int rc = Pdf_ReadStreamData(doc, nullptr, &data, !atStream)) return rc;
  PdfBufferTD work{0, 0, 0, nullptr};
  const int rc = Pdf_DecodeFilterChain(&data, &work, filters);
  Pdf_FreeBuffer(&work);
  if (rc) return rc;
  if (data.length <= 0) return PDF_ERR_NO_PAGES;
  if (index.empty()) index.emplace_back(0, size);
  const int64_t rowBytes = int64_t(w[0]) + w[1] + w[2];
  int64_t pos = 0;
  auto field = [&](int width, int64_t dflt) -> int64_t {
    if (width == 0) return dflt;
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | data.data[pos++];
    return static_cast<int64_t>(v);
  };
  for (const auto& [first, count] : index) {
    for (int64_t k = 0; k < count; ++k) {
      if (rowBytes == 0 || pos + rowBytes > data.length) break;
      const int64_t type = field(w[0], 1);
      const int64_t f2 = field(w[1], 0);
      const int64_t f3 = field(w[2], 0);
      const int64_t n = int64_t(first) + k;
      if (n < 0 || n > INT32_MAX || f2 > INT32_MAX) continue;
      if (type == 0 || type == 1) {
        if (f3 > kMaxGeneration) continue;
        const bool fresh = !Pdf_FindXrefEntry(doc, static_cast<int32_t>(n), static_cast<int32_t>(f3));
        addEntry(doc, PdfXrefEntryTD{static_cast<int32_t>(type), 0, static_cast<int32_t>(f2),
                                     static_cast<int32_t>(f3), static_cast<int32_t>(n), 0, type != 0});
        if (type == 1 && fresh) addPosition(doc, f2, static_cast<int32_t>(n), static_cast<int32_t>(f3));
      } else if (type == 2) {
        if (f3 > INT32_MAX) continue;
        addEntry(doc, PdfXrefEntryTD{2, static_cast<int32_t>(f3), static_cast<int32_t>(f2), 0,
                                     static_cast<int32_t>(n), 0, 1});
      }
    }
  }
  if (prev > 0)
    if (int rc2 = Pdf_ReadXrefSection(doc, prev, visited)) return rc2;
  if (encryptAt >= 0) {
    const int64_t back = Pdf_TellStream(s);
    Pdf_SeekStream(s, encryptAt, 0);
    const int rc3 = Pdf_ReadEncryptEntry(doc);
    if (rc3 == 0) Pdf_SeekStream(s, back, 0);
    return rc3;
  }
  return 0;
}

int Pdf_ReadXrefSection(PdfDocTD* doc, int64_t p, std::vector<int64_t>& visited) {
  std::istream* s = doc->stream;
  // A chain that comes back to a section read already ends there.
  std::vector<int64_t>& read = doc->sectionsRead;
  if (std::find(read.begin(), read.end(), p) != read.end() || read.size() >= kMaxSections) return 0;
  read.push_back(p);
  addPosition(doc, p, 0, 0);
  Pdf_SeekStream(s, p + doc->headerOffset, 0);
  std::string t;
  const int64_t at = Pdf_TellStream(s);
  if (int rc = Pdf_ReadToken(s, t)) {
    if (t.empty()) return rc;
  }
  if (t == "xref") {
    if (int rc = readClassicTable(doc, p, visited)) return rc;
    return readTrailer(doc, visited);
  }
  if (Pdf_IsNumberToken(t)) {
    Pdf_SeekStream(s, at, 0);
    if (Pdf_ReadXrefStream(doc, visited) == 0) return 0;
  }
  // Recovery: the nearest "xref" from 100 bytes before, away from the tables read.
  Pdf_SeekStream(s, std::max<int64_t>(p + doc->headerOffset - 100, 0), 0);
  for (;;) {
    if (int rc = Pdf_SkipToToken(s, "xref", 0)) return rc;
    const int64_t hit = Pdf_TellStream(s);
    const bool near = std::any_of(visited.begin(), visited.end(),
                                  [hit](int64_t v) { return hit - 4 >= v - 100 && hit - 4 < v + 100; });
    if (!near) break;
  }
  if (int rc = readClassicTable(doc, p, visited)) return rc;
  return readTrailer(doc, visited);
}

int Pdf_ReadCrossReference(PdfDocTD* doc) {
  std::istream* s = doc->stream;
  Pdf_SeekStream(s, 0, 2);
  const int64_t length = Pdf_TellStream(s);
  Pdf_SeekStream(s, std::max<int64_t>(length - 200, 0), 0);
  int rc = Pdf_SkipToToken(s, "startxref", 0);
  if (rc) {
    Pdf_SeekStream(s, 0, 0);
    int64_t last = -1;
    while (Pdf_SkipToToken(s, "startxref", 0) == 0) last = Pdf_TellStream(s);
    if (last < 0) return PDF_ERR_NOT_FOUND;
    Pdf_SeekStream(s, last, 0);
  }
  int32_t start = 0;
  if (Pdf_ReadInteger(s, start) || start < 10) {
    // A missing or nonsense value: the first "startxref" in the file with a value above 10.
    Pdf_SeekStream(s, 0, 0);
    int32_t found = -1;
    for (;;) {
      rc = Pdf_SkipToToken(s, "startxref", 0);
      if (rc) break;
      std::string t;
      if (Pdf_ReadToken(s, t) == 0 && Pdf_IsNumberToken(t) && Pdf_TokenInteger(t) > 10) {
        found = Pdf_TokenInteger(t);
        break;
      }
    }
    if (found < 0) return rc ? rc : PDF_ERR_NOT_FOUND;
    start = found;
  }
  doc->sectionsRead.clear();
  std::vector<int64_t> visited;
  rc = Pdf_ReadXrefSection(doc, start, visited);
  doc->sectionsRead.clear();
  if (rc) return rc;
  Pdf_FinishXrefTable(doc);
  doc->infoPosition = 0;
  return 0;
}

void Pdf_FinishXrefTable(PdfDocTD* doc) {
  if (doc->encrypted && Pdf_SetupFileKey(doc) != 0) doc->encrypted = 1;
  // Each entry's end bound: the next recorded position, the smallest one after the last.
  for (auto& [gen, map] : doc->xrefTable)
    for (auto& [num, e] : map) {
      if (doc->objectPositions.empty()) break;
      auto next = doc->objectPositions.upper_bound(PdfObjectPositionTD{e.offset, 0, 0});
      e.nextPosition = next == doc->objectPositions.end() ? doc->objectPositions.begin()->position : next->position;
    }
  if (doc->headerOffset > 0) {
    for (auto& [gen, map] : doc->xrefTable)
      for (auto& [num, e] : map) {
        if (e.kind != 0 && e.kind != 1) continue;
        // Positions past the range stay at its end, where no object is read.
        auto shift = [&](int32_t& v) {
          if (v > 0) v = v > INT32_MAX - doc->headerOffset ? INT32_MAX : v + doc->headerOffset;
        };
        shift(e.offset);
        shift(e.nextPosition);
      }
    doc->headerOffset = 0;
  }
}
