// Indirect objects: positioning the input at an object's body, compressed objects
// through their object stream, and the resolvers of values that may be references.
#include <cstring>

#include "engine.h"
#include "memstream/memstream.h"

const PdfXrefEntryTD* Pdf_FindXrefEntry(const PdfDocTD* doc, int32_t number, int32_t generation) {
  auto g = doc->xrefTable.find(generation);
  if (g == doc->xrefTable.end()) return nullptr;
  auto e = g->second.find(number);
  return e == g->second.end() ? nullptr : &e->second;
}

void Pdf_EnterFileStream(PdfDocTD* doc, int push) {
  for (auto& [level, l] : doc->streamTable)
    if (!l.memory && l.stream != doc->stream) {
      doc->stream = l.stream;
      break;
    }
  if (push > 0) {
    const int32_t next = static_cast<int32_t>(doc->streamTable.size());
    doc->streamTable[next].stream = doc->stream;
  }
}

void Pdf_EndObjectRead(PdfDocTD* doc, int64_t saved) {
  if (doc->streamTable.size() > 1) doc->streamTable.erase(std::prev(doc->streamTable.end()));
  doc->stream = doc->streamTable.rbegin()->second.stream;
  if (saved > 0) Pdf_SeekStream(doc->stream, saved, 0);
}

bool Pdf_InObjectStream(const PdfDocTD* doc) {
  const PdfStreamLevelTD& top = doc->streamTable.rbegin()->second;
  return top.memory && top.stream == doc->stream;
}

namespace {

// The stream current again at the place it was read at, the level table as it was: the
// state after a failed seek. A caller reading on after a failed seek must not find itself
// where the bad entry pointed: that may be the dictionary it is reading, over and over.
struct SeekState {
  PdfDocTD* doc;
  std::istream* stream;
  int64_t at;
  size_t levels;
  explicit SeekState(PdfDocTD* d)
      : doc(d), stream(d->stream), at(Pdf_TellStream(d->stream)), levels(d->streamTable.size()) {}
  int fail(int rc) {
    while (doc->streamTable.size() > levels && doc->streamTable.size() > 1)
      doc->streamTable.erase(std::prev(doc->streamTable.end()));
    doc->stream = stream;
    if (at >= 0) Pdf_SeekStream(stream, at, 0);
    return rc;
  }
};

}  // namespace

int Pdf_SeekObject(PdfDocTD* doc, int32_t n, int32_t g) {
  auto map = doc->xrefTable.find(g);
  if (g < 0 || map == doc->xrefTable.end() || map->second.empty()) return PDF_ERR_NOT_FOUND;
  if (n < 1 || n > map->second.rbegin()->first) return PDF_ERR_NOT_FOUND;
  if (doc->streamTable.size() >= kMaxStreamLevels) return PDF_ERR_NOT_FOUND;
  auto it = map->second.find(n);
  if (it == map->second.end()) return PDF_ERR_NOT_FOUND;
  const PdfXrefEntryTD entry = it->second;
  SeekState state(doc);
  doc->currentObject = {n, g};
  if (entry.kind == 2) {
    // The object stream must itself lie at a file position.
    const PdfXrefEntryTD* holder = Pdf_FindXrefEntry(doc, entry.offset, 0);
    if (!holder || holder->kind == 2 || !holder->inUse || holder->offset <= 0 || entry.offset == n)
      return state.fail(PDF_ERR_NOT_FOUND);
    Pdf_EnterFileStream(doc, 0);
    Pdf_SeekStream(doc->stream, holder->offset, 0);
    const int rc = Pdf_OpenObjectStream(doc);
    doc->currentObject = {n, g};
    return rc ? state.fail(rc) : 0;
  }
  if (!entry.inUse || entry.offset <= 0) return state.fail(PDF_ERR_NOT_FOUND);
  Pdf_EnterFileStream(doc, 1);
  Pdf_SeekStream(doc->stream, entry.offset, 0);
  std::string t;
  if (int rc = Pdf_ReadToken(doc->stream, t)) return state.fail(rc);
  if (!Pdf_IsNumberToken(t) || Pdf_TokenInteger(t) != n) return state.fail(PDF_ERR_NOT_FOUND);
  if (int rc = Pdf_ReadToken(doc->stream, t)) return state.fail(rc);
  if (!Pdf_IsNumberToken(t)) return state.fail(PDF_ERR_NOT_FOUND);
  if (int rc = Pdf_ReadToken(doc->stream, t)) return state.fail(rc);
  if (t != "obj") return state.fail(PDF_ERR_NOT_FOUND);
  return 0;
}

namespace {

// The dictionary and decoded body of object stream `header`, into the cache.
int readObjectStreamData(PdfDocTD* doc, const PdfRefTD& wanted, const PdfRefTD& header, PdfObjStmCacheTD& cache) {
  // The dictionary and the body are read on a level of the file stream of their own, so
  // that a /Length by reference comes back to it.
  Pdf_EnterFileStream(doc, 1);
  struct LevelGuard {
    PdfDocTD* doc;
    ~LevelGuard() {
      if (doc) Pdf_EndObjectRead(doc, 0);
    }
  } guard{doc};
  PdfFilterListTD filters;
  int32_t first = -1, count = -1;
  doc->streamLength = 0;
  std::string t;
  int depth = 0;
  for (;;) {
    if (int rc = Pdf_ReadRawToken(doc->stream, t)) return rc;
    if (t == "<<") {
      ++depth;
    } else if (t == ">>") {
      if (--depth <= 0) break;
    } else if (t == "obj" || t == "endobj" || t == "stream") {
      break;
    } else if (t == "/Type") {
      if (int rc = Pdf_ReadRawToken(doc->stream, t)) return rc;
      if (t != "/ObjStm") return PDF_ERR_NO_PAGES;
    } else if (t == "/Length") {
      if (int rc = Pdf_ResolveAndCall(doc, Pdf_ReadLengthValue)) return rc;
    } else if (t == "/Filter") {
      if (int rc = Pdf_ParseFilters(doc, filters)) return rc == PDF_ERR_FILTER ? PDF_ERR_NOT_FOUND : rc;
    } else if (t == "/DecodeParms") {
      if (int rc = Pdf_ResolveAndReadNoRestore(doc, [&filters](PdfDocTD* d) { return Pdf_ReadDecodeParms(d, filters); }))
        return rc;
    } else if (t == "/First" || t == "/N") {
      const bool isFirst = t == "/First";
      if (int rc = Pdf_ReadRawToken(doc->stream, t)) return rc;
      if (!Pdf_IsNumberToken(t)) return PDF_ERR_NO_PAGES;
      (isFirst ? first : count) = Pdf_TokenInteger(t);
    }
  }
  if (!Pdf_FindXrefEntry(doc, wanted.objectNumber, wanted.generation)) return PDF_ERR_NOT_FOUND;
  doc->currentObject = {header.objectNumber, 0};
  PdfBufferTD data{0, 0, 0, nullptr};
  struct BufferGuard {
    PdfBufferTD* b;
    ~BufferGuard() { Pdf_FreeBuffer(b); }
  } dataGuard{&data};
  // Data that cannot be read or decoded hold no objects.
  if (Pdf_ReadStreamBody(doc, &data, filters, true, nullptr)) return PDF_ERR_NOT_FOUND;
  doc->currentObject = wanted;
  cache.number = header.objectNumber;
  cache.fileKey = doc->security.fileKey;
  cache.first = first;
  cache.count = count;
  if (data.length > 0) cache.data.assign(data.data, data.data + data.length);
  return 0;
}

}  // namespace

int Pdf_OpenObjectStream(PdfDocTD* doc) {
  const PdfRefTD wanted = doc->currentObject;
  PdfRefTD header = {0, 0};
  Pdf_ReadReference(doc->stream, header);
  if (header.objectNumber < 1) return PDF_ERR_NO_PAGES;
  PdfObjStmCacheTD& cache = doc->objStmCache;
  if (cache.number != header.objectNumber || cache.fileKey != doc->security.fileKey) {
    cache = PdfObjStmCacheTD();
    if (int rc = readObjectStreamData(doc, wanted, header, cache)) return rc;
  } else if (!Pdf_FindXrefEntry(doc, wanted.objectNumber, wanted.generation)) {
    return PDF_ERR_NOT_FOUND;
  }
  PdfBufferTD data{static_cast<int32_t>(cache.data.size()), static_cast<int32_t>(cache.data.size()), 0,
                   cache.data.data()};
  const int32_t first = cache.first, count = cache.count;
  if (first < 0 || count < 1 || first > data.length) return PDF_ERR_NOT_FOUND;
  // The pairs: object number and offset, N of them, all before /First.
  int32_t pos = 0;
  int64_t start = -1, end = data.length;
  for (int32_t i = 0; i < count; ++i) {
    std::string num, off;
    Pdf_ReadEscapedToken(data.data, pos, first, num);
    Pdf_ReadEscapedToken(data.data, pos, first, off);
    if (num.empty() || off.empty()) break;
    if (!Pdf_IsNumberToken(num) || !Pdf_IsNumberToken(off)) return PDF_ERR_NO_PAGES;
    const int64_t at = int64_t(first) + Pdf_TokenInteger(off);
    if (start >= 0) {
      end = at;
      break;
    }
    if (Pdf_TokenInteger(num) == wanted.objectNumber) start = at;
  }
  if (start < 0 || start > data.length) return PDF_ERR_NOT_FOUND;
  if (end > data.length) end = data.length;
  if (end < start) end = start;
  std::unique_ptr<memstream::QXMemStream> memory(QXMemStream_Create(static_cast<unsigned>(end - start + 9)));
  if (!memory) return PDF_ERR_MEMORY;
  memory->write(reinterpret_cast<const char*>(data.data + start), static_cast<std::streamsize>(end - start));
  memory->write("\r\nendobj ", 9);
  memory->clear();
  memory->seekg(0);
  // The object's bytes become current.
  const int32_t next = static_cast<int32_t>(doc->streamTable.size());
  PdfStreamLevelTD& level = doc->streamTable[next];
  level.stream = memory.get();
  level.memory = std::move(memory);
  doc->stream = level.stream;
  return 0;
}

int Pdf_ResolveAndCall(PdfDocTD* doc, const PdfVisitor& visitor) {
  std::istream* s = doc->stream;
  const int64_t p0 = Pdf_TellStream(s);
  PdfRefTD ref = {0, 0};
  Pdf_ReadReference(s, ref);
  if (ref.objectNumber < 1) {
    Pdf_SeekStream(s, p0, 0);
    return visitor(doc);
  }
  const PdfRefTD saved = doc->currentObject;
  const int64_t p1 = Pdf_TellStream(s);
  if (int rc = Pdf_SeekObject(doc, ref.objectNumber, ref.generation)) {
    doc->currentObject = saved;
    Pdf_SeekStream(doc->stream, p1, 0);
    return rc;
  }
  const int64_t savedReference = doc->referencePosition;
  doc->referencePosition = p0;
  const int rc = visitor(doc);
  Pdf_EndObjectRead(doc, p1);
  doc->referencePosition = savedReference;
  doc->currentObject = saved;
  return rc;
}

int Pdf_ResolveAndReadNoRestore(PdfDocTD* doc, const PdfVisitor& reader) {
  std::istream* s = doc->stream;
  const int64_t p0 = Pdf_TellStream(s);
  PdfRefTD ref = {0, 0};
  Pdf_ReadReference(s, ref);
  if (ref.objectNumber < 1) {
    Pdf_SeekStream(s, p0, 0);
    return reader(doc);
  }
  const int64_t p1 = Pdf_TellStream(s);
  if (int rc = Pdf_SeekObject(doc, ref.objectNumber, ref.generation)) return rc;
  const int64_t savedReference = doc->referencePosition;
  doc->referencePosition = p0;
  const int rc = reader(doc);
  Pdf_EndObjectRead(doc, p1);
  doc->referencePosition = savedReference;
  return rc;
}

int Pdf_ReadLengthValue(PdfDocTD* doc) {
  std::string t;
  if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
  if (!Pdf_IsNumberToken(t)) return PDF_ERR_NOT_FOUND;
  doc->streamLength = Pdf_TokenInteger(t);
  return 0;
}
