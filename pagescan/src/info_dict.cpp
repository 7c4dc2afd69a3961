// String values into fixed fields, and the document information dictionary.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine.h"
#include "pagescan/pdf_api.h"

namespace {

bool isUtf16Name(const char* name) {
  return name && (std::strcmp(name, "UTF-16") == 0 || std::strcmp(name, "ISO-10646-UCS-2") == 0);
}

}  // namespace

int Pdf_ReadStringValue(PdfDocTD* doc, const PdfRefTD* holder, const char* target, std::string& out,
                        bool convert, size_t limit) {
  out.clear();
  std::istream* s = doc->stream;
  PdfRefTD ref = {0, 0};
  Pdf_ReadReference(s, ref);
  if (ref.objectNumber > 0) {
    const int64_t after = Pdf_TellStream(s);
    const PdfRefTD saved = doc->currentObject;
    if (int rc = Pdf_SeekObject(doc, ref.objectNumber, ref.generation)) {
      Pdf_SeekStream(s, after, 0);
      return rc;
    }
    const int rc = Pdf_ReadStringValue(doc, &ref, target, out, convert, limit);
    Pdf_EndObjectRead(doc, after);
    doc->currentObject = saved;
    return rc;
  }
  const PdfRefTD key = holder ? *holder : doc->infoRef;
  std::string text;
  if (int rc = Pdf_ReadStringToText(doc, &key, text)) return rc;
  if (convert) Pdf_ConvertTextString(doc, text, target);
  const char* to = target && *target ? target : doc->codeSetName.c_str();
  const bool utf16 = convert && (isUtf16Name(to) || !*to);
  const bool bigEndian = std::strcmp(to, "ISO-10646-UCS-2") == 0 || doc->options.byteOrder > 0;
  Pdf_CutText(text, limit, utf16, bigEndian);
  out = text;
  return 0;
}

int Pdf_ReadInfoDictionary(PdfDocTD* doc) {
  const bool direct = doc->infoRef.objectNumber < 1;
  if (direct && doc->infoDirectPosition <= 0) return 0;
  std::istream* start = doc->stream;
  const int64_t back = Pdf_TellStream(start);
  if (direct) {
    Pdf_EnterFileStream(doc, 1);
    Pdf_SeekStream(doc->stream, doc->infoDirectPosition, 0);
  } else if (Pdf_SeekObject(doc, doc->infoRef.objectNumber, doc->infoRef.generation)) {
    return PDF_ERR_NOT_FOUND;
  }
  struct Field {
    const char* key;
    char* field;
    size_t size;
    const char* codeSet;
  };
  PdfInfoTD& info = doc->info;
  const Field fields[] = {
      {"Author", info.author, sizeof info.author, "UTF-16"},
      {"CreationDate", info.creationDate, sizeof info.creationDate, "Shift_JIS"},
      {"ModDate", info.modDate, sizeof info.modDate, "Shift_JIS"},
      {"Creator", info.creator, sizeof info.creator, "UTF-16"},
      {"Producer", info.producer, sizeof info.producer, "UTF-16"},
      {"Title", info.title, sizeof info.title, "UTF-16"},
      {"Subject", info.subject, sizeof info.subject, "UTF-16"},
      {"Keywords", info.keywords, sizeof info.keywords, "UTF-16"},
  };
  // The trailer is no object: its strings are stored as they are.
  const int32_t savedEncrypted = doc->encrypted;
  if (direct) doc->encrypted = 0;
  int rc = 0;
  std::string t;
  int depth = 0;
  for (;;) {
    if ((rc = Pdf_ReadToken(doc->stream, t))) break;
    if (t == "<<") {
      ++depth;
      continue;
    }
    if (t == ">>") {
      if (--depth <= 0) break;
      continue;
    }
    if (t == "obj" || t == "endobj") break;
    if (depth != 1) continue;
    const Field* f = nullptr;
    for (const Field& k : fields)
      if (t == k.key) f = &k;
    if (!f) {
      if ((rc = Pdf_SkipValue(doc))) break;
      continue;
    }
    std::string value;
    if ((rc = Pdf_ReadStringValue(doc, direct ? nullptr : &doc->infoRef, f->codeSet, value, true, 254))) break;
    std::memset(f->field, 0, f->size);
    std::memcpy(f->field, value.data(), value.size());
  }
  doc->encrypted = savedEncrypted;
  Pdf_EndObjectRead(doc, 0);
  Pdf_SeekStream(doc->stream, back, 0);
  return rc;
}

extern "C" {

PDF_API int32_t Pdf_GetInfoDic(PdfDocTD* doc, PdfInfoTD* out) {
  if (!doc || !out) return PDF_ERR_ARGUMENT;
  int rc;
  try {
    rc = Pdf_ReadInfoDictionary(doc);
  } catch (const std::bad_alloc&) {
    rc = PDF_ERR_MEMORY;
  }
  doc->info.permissions = doc->encrypted ? doc->security.P : 0;
  *out = doc->info;
  std::memset(out->paperSize, 0, sizeof out->paperSize);
  const PdfPageInfoTD& p = doc->pageInfo;
  const int32_t rotation = ((p.rotation % 360) + 360) % 360;
  const float* box = nullptr;
  if (p.cropBox[2] > 0 && p.cropBox[3] > 0) box = p.cropBox;
  else if (p.mediaBox[2] > 0 && p.mediaBox[3] > 0) box = p.mediaBox;
  if (box) {
    double w = (box[2] - box[0]) / 72.0 * 25.4, h = (box[3] - box[1]) / 72.0 * 25.4;
    if (rotation == 90 || rotation == 270) std::swap(w, h);
    std::snprintf(out->paperSize, sizeof out->paperSize, "%.2f mm X %.2f mm", w, h);
  }
  return rc;
}

}  // extern "C"
