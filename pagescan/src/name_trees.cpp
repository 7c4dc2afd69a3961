// Name trees (embedded files, named destinations), embedded file data, the header
// comment block, the base URI and thumbnails.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "pagescan/pdf_api.h"

namespace {

// Reads "[" key value key value ... "]"; onPair gets each key's bytes (decrypted,
// escapes resolved) with the value at the stream position. False from onPair ends it.
int readNamesArray(PdfDocTD* doc, const std::function<int(const std::string&, bool&)>& onPair) {
  std::istream* s = doc->stream;
  std::string t;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (t != "[") return 0;
  for (;;) {
    const int64_t at = Pdf_TellStream(s);
    if (int rc = Pdf_ReadToken(s, t)) return rc;
    if (t != "(" && t != "<") {
      if (t != "]") Pdf_SeekStream(s, at, 0);
      return 0;
    }
    Pdf_SeekStream(s, at, 0);
    std::string key;
    const PdfRefTD holder = doc->currentObject;
    if (int rc = Pdf_ReadStringToText(doc, &holder, key)) return rc;
    bool go = true;
    if (int rc = onPair(key, go)) return rc;
    if (!go) return 0;
  }
}

// Each kid of a /Kids array (direct or by reference), entered once.
int forEachKid(PdfDocTD* doc, std::set<int32_t>& visited, const std::function<int(PdfDocTD*)>& reader) {
  std::vector<PdfRefTD> kids;
  const int rc = Pdf_ResolveAndCall(doc, [&kids](PdfDocTD* d) {
    std::string t;
    if (int r = Pdf_ReadToken(d->stream, t)) return r;
    if (t != "[") return 0;
    for (;;) {
      PdfRefTD ref = {0, 0};
      Pdf_ReadReference(d->stream, ref);
      if (ref.objectNumber > 0) {
        kids.push_back(ref);
        continue;
      }
      if (int r = Pdf_ReadToken(d->stream, t)) return r;
      if (t == "]" || t == "obj" || t == "endobj") return 0;
    }
  });
  if (rc) return rc;
  const int64_t resume = Pdf_TellStream(doc->stream);
  for (const PdfRefTD& kid : kids) {
    if (!visited.insert(kid.objectNumber).second) continue;
    const PdfRefTD saved = doc->currentObject;
    if (int r = Pdf_SeekObject(doc, kid.objectNumber, kid.generation)) {
      Pdf_SeekStream(doc->stream, resume, 0);
      return r;
    }
    const int r = reader(doc);
    Pdf_EndObjectRead(doc, resume);
    doc->currentObject = saved;
    if (r) return r;
  }
  return 0;
}

int walkEmbeddedFileTree(PdfDocTD* doc, std::set<int32_t>& visited) {
  return Pdf_ScanDictionary(doc, [doc, &visited](const std::string& key) -> int {
    if (key == "Names")
      return Pdf_ResolveAndCall(doc, [](PdfDocTD* d) {
        return readNamesArray(d, [d](const std::string& name, bool& go) {
          PdfRefTD ref = {0, 0};
          Pdf_ReadReference(d->stream, ref);
          if (ref.objectNumber < 1) {
            go = false;
            return 0;
          }
          return Pdf_AddEmbeddedFileName(d, name, ref);
        });
      });
    if (key == "Kids")
      return forEachKid(doc, visited, [&visited](PdfDocTD* d) { return walkEmbeddedFileTree(d, visited); });
    return kPdfSkipValue;
  });
}

// The header comment block from byte 8: from the first "%" up to a line that begins
// with a digit (the first object). `collect` null only counts.
int scanHeaderComment(std::istream* s, int32_t& count, std::string* collect) {
  count = 0;
  Pdf_SeekStream(s, 8, 0);
  bool inBlock = false, lineStart = false;
  for (;;) {
    unsigned char c;
    if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
    if (!inBlock) {
      if (c != '%') continue;
      inBlock = true;
    } else if (lineStart && c >= '1' && c <= '9') {
      return 0;
    }
    lineStart = c == '\n' || c == '\r' || (lineStart && c == ' ');
    ++count;
    if (collect) collect->push_back(static_cast<char>(c));
  }
}

}  // namespace

int Pdf_ReadEmbeddedFileSpec(PdfDocTD* doc, const PdfEmbedFileNameTD* entry, PdfEmbeddedFileTD& out) {
  out.clear();
  if (!entry || !entry->name || entry->length <= 0) return -1;
  const std::string key(reinterpret_cast<const char*>(entry->name), static_cast<size_t>(entry->length));
  auto it = doc->embedFileRefs.find(key);
  if (it == doc->embedFileRefs.end()) return -1;
  std::istream* s0 = doc->stream;
  const int64_t back = Pdf_TellStream(s0);
  const PdfRefTD saved = doc->currentObject;
  if (int rc = Pdf_SeekObject(doc, it->second.objectNumber, it->second.generation)) return rc;
  const PdfRefTD spec = it->second;
  PdfRefTD stream = {0, 0};
  std::string name;
  bool unicodeName = false;
  int rc = Pdf_ScanDictionary(doc, [doc, &stream, &name, &unicodeName, &spec](const std::string& k) -> int {
    if ((k == "F" && !unicodeName && name.empty()) || k == "UF") {
      std::string text;
      if (int r = Pdf_ReadStringValue(doc, &spec, "", text, true, sizeof out.fileName - 1)) return r;
      if (!text.empty()) {
        name = text;
        unicodeName = k == "UF";
      }
      return 0;
    }
    if (k != "EF") return kPdfSkipValue;
    return Pdf_ResolveAndCall(doc, [&stream](PdfDocTD* d) {
      return Pdf_ScanDictionary(d, [d, &stream](const std::string& f) -> int {
        if ((f != "F" && f != "UF") || stream.objectNumber > 0) return kPdfSkipValue;
        Pdf_ReadReference(d->stream, stream);
        return stream.objectNumber > 0 ? 0 : kPdfSkipValue;
      });
    });
  });
  Pdf_EndObjectRead(doc, back);
  doc->currentObject = saved;
  if (rc) return rc;
  std::memcpy(out.fileName, name.data(), std::min(name.size(), sizeof out.fileName - 1));
  out.nameLength = static_cast<int32_t>(std::min(name.size(), sizeof out.fileName - 1));
  if (stream.objectNumber < 1) return PDF_ERR_NO_DATA;
  rc = Pdf_ReadStreamObject(doc, stream.objectNumber, stream.generation, &out.data);
  if (rc == 0 && !out.data.data) return PDF_ERR_NO_DATA;
  return rc;
}

int Pdf_AddEmbeddedFileName(PdfDocTD* doc, const std::string& name, const PdfRefTD& ref) {
  std::string ucs2 = name;
  if (!ucs2.empty()) Pdf_ConvertTextString(doc, ucs2, "ISO-10646-UCS-2");
  doc->embedFileRefs.emplace(ucs2, ref);
  PdfEmbedFileListTD& list = doc->embedFiles;
  void* block = list.entries;
  if (Pdf_ReserveElements(&block, list.count + 1, &list.capacity, sizeof(PdfEmbedFileNameTD), 10))
    return 0;
  list.entries = static_cast<PdfEmbedFileNameTD*>(block);
  PdfEmbedFileNameTD& e = list.entries[list.count];
  e = {nullptr, 0};
  if (!ucs2.empty()) {
    const size_t even = ucs2.size() & ~size_t(1);
    auto* copy = static_cast<unsigned char*>(std::calloc(even + 2, 1));
    if (!copy) return 0;
    std::memcpy(copy, ucs2.data(), even);
    e = {copy, static_cast<int32_t>(even)};
  }
  ++list.count;
  return 0;
}

int Pdf_ReadNameDictionary(PdfDocTD* doc, std::set<int32_t>& visited, int depth) {
  return Pdf_ScanDictionary(doc, [doc, &visited, depth](const std::string& key) -> int {
    if (key == "EmbeddedFiles")
      return Pdf_ResolveAndCall(doc, [&visited](PdfDocTD* d) { return walkEmbeddedFileTree(d, visited); });
    if (key == "Dests")
      return Pdf_ResolveAndCall(doc, [&visited, depth](PdfDocTD* d) { return Pdf_ReadNameDictionary(d, visited, depth + 1); });
    if (key == "Kids")
      return forEachKid(doc, visited, [&visited, depth](PdfDocTD* d) { return Pdf_ReadNameDictionary(d, visited, depth + 1); });
    if (key == "Names")
      return Pdf_ResolveAndCall(doc, [](PdfDocTD* d) {
        return readNamesArray(d, [d](const std::string& name, bool& go) {
          PdfRefTD ref = {0, 0};
          Pdf_ReadReference(d->stream, ref);
          if (ref.objectNumber > 0) {
            d->destinationRefs.emplace(name, ref);
            return 0;
          }
          // A destination written in place.
          PdfDestinationTD dest;
          const int64_t at = Pdf_TellStream(d->stream);
          std::string t;
          if (int rc = Pdf_ReadToken(d->stream, t)) return rc;
          Pdf_SeekStream(d->stream, at, 0);
          if (t != "[" && t != "<<") {
            go = false;
            return 0;
          }
          if (t == "[") {
            Pdf_ReadToken(d->stream, t);
            if (int rc = Pdf_ReadDestinationValue(d, dest)) return rc;
          } else if (int rc = Pdf_ScanDictionary(d, [d, &dest](const std::string& k) -> int {
                       return k == "D" ? Pdf_ReadDestinationValue(d, dest) : kPdfSkipValue;
                     })) {
            return rc;
          }
          d->dictDestinations.emplace("(" + name, dest);
          return 0;
        });
      });
    return kPdfSkipValue;
  });
}

int Pdf_FindNamedDestination(PdfDocTD* doc, const std::string& name, PdfRefTD& ref) {
  if (name.empty()) return 0;
  auto it = doc->destinationRefs.find(name);
  if (it == doc->destinationRefs.end() && doc->destinationRefs.empty() && !doc->namesRead) {
    doc->namesRead = true;
    auto names = doc->catalogRefs.find("Names");
    if (names != doc->catalogRefs.end() && names->second.objectNumber > 0) {
      std::istream* s0 = doc->stream;
      const int64_t back = Pdf_TellStream(s0);
      const PdfRefTD saved = doc->currentObject;
      if (Pdf_SeekObject(doc, names->second.objectNumber, names->second.generation) == 0) {
        std::set<int32_t> visited;
        Pdf_ReadNameDictionary(doc, visited, 0);
        Pdf_EndObjectRead(doc, back);
      }
      doc->currentObject = saved;
    }
    it = doc->destinationRefs.find(name);
  }
  if (it != doc->destinationRefs.end()) ref = it->second;
  return 0;
}

extern "C" {

PDF_API int32_t Pdf_GetEmbedFilesList(PdfDocTD* doc, PdfEmbedFileListTD* list) {
  if (!doc || !list) return PDF_ERR_ARGUMENT;
  *list = doc->embedFiles;
  return 0;
}

PDF_API int32_t Pdf_GetEmbedFilePath(PdfDocTD* doc, const PdfEmbedFileNameTD* name, char* path, int32_t capacity) {
  if (!doc || !path || capacity <= 0) return PDF_ERR_ARGUMENT;
  PdfBufferTD data{0, 0, 0, nullptr};
  struct Guard {
    PdfBufferTD* b;
    ~Guard() { Pdf_FreeBuffer(b); }
  } guard{&data};
  int rc;
  try {
    PdfEmbeddedFileTD file;
    rc = Pdf_ReadEmbeddedFileSpec(doc, name, file);
    data = file.data;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
  if (rc) return rc;
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/fpembed-XXXXXX";
  if (pattern.size() + 1 > static_cast<size_t>(capacity)) return PDF_ERR_CREATE_FILE;
  // The name is made and the file created in one step.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return PDF_ERR_CREATE_FILE;
  size_t done = 0;
  const size_t total = static_cast<size_t>(data.length);
  while (done < total) {
    const ssize_t n = write(fd, data.data + done, total - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == total && close(fd) == 0;
  if (!ok) {
    unlink(pattern.c_str());
    return PDF_ERR_CREATE_FILE;
  }
  std::memcpy(path, pattern.c_str(), pattern.size() + 1);
  return 0;
}

PDF_API int32_t Pdf_GetEmbedFileStream(PdfDocTD* doc, const PdfEmbedFileNameTD* name, std::ostream* out) {
  if (!doc || !out) return PDF_ERR_ARGUMENT;
  PdfBufferTD data{0, 0, 0, nullptr};
  int rc;
  try {
    PdfEmbeddedFileTD file;
    rc = Pdf_ReadEmbeddedFileSpec(doc, name, file);
    data = file.data;
  } catch (const std::bad_alloc&) {
    rc = PDF_ERR_MEMORY;
  }
  if (rc == 0) out->write(reinterpret_cast<const char*>(data.data), data.length);
  Pdf_FreeBuffer(&data);
  return rc;
}

PDF_API int32_t Pdf_CheckHeaderComment(std::istream** stream, int32_t* length) {
  if (!stream || !*stream || !length) return PDF_ERR_ARGUMENT;
  *length = 0;
  std::istream* s = *stream;
  const int64_t back = Pdf_TellStream(s);
  const int rc = scanHeaderComment(s, *length, nullptr);
  if (rc == 0) Pdf_SeekStream(s, back, 0);
  return rc;
}

PDF_API int32_t Pdf_GetHeaderComment(std::istream** stream, char* buffer, int32_t length) {
  if (!stream || !*stream || !buffer || length <= 0) return PDF_ERR_ARGUMENT;
  std::memset(buffer, 0, static_cast<size_t>(length));
  std::istream* s = *stream;
  const int64_t back = Pdf_TellStream(s);
  Pdf_SeekStream(s, 8, 0);
  unsigned char c;
  do {
    if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
  } while (c != '%');
  buffer[0] = '%';
  for (int32_t i = 1; i < length; ++i) {
    if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
    buffer[i] = static_cast<char>(c);
  }
  Pdf_SeekStream(s, back, 0);
  return 0;
}

PDF_API int32_t Pdf_GetHeaderCommentStream(std::istream** stream, std::ostream* out) {
  if (!stream || !*stream || !out) return PDF_ERR_ARGUMENT;
  std::istream* s = *stream;
  const int64_t back = Pdf_TellStream(s);
  std::string block;
  int32_t n = 0;
  try {
    if (int rc = scanHeaderComment(s, n, &block)) return rc;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
  Pdf_SeekStream(s, back, 0);
  if (block.empty()) return PDF_ERR_ARGUMENT;
  out->write(block.data(), static_cast<std::streamsize>(block.size()));
  return 0;
}

PDF_API const char* Pdf_GetBaseURI(PdfDocTD* doc, int32_t* length) {
  if (!doc || doc->baseUri.empty()) return nullptr;
  if (length) *length = static_cast<int32_t>(doc->baseUri.size());
  return doc->baseUri.c_str();
}

PDF_API int32_t Pdf_GetThumbNailCount(PdfDocTD* doc) {
  if (!doc) return PDF_ERR_ARGUMENT;
  const size_t n = doc->thumbnails.size();
  return n >= 1 && n <= 65534 ? static_cast<int32_t>(n) : PDF_NONE;
}

PDF_API int32_t Pdf_GetThumbNail(PdfDocTD* doc) { return doc ? 0 : PDF_ERR_ARGUMENT; }

}  // extern "C"
