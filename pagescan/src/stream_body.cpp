// Stream bodies: the /Length checked against the file and repaired from "endstream",
// the raw data, its decryption and the filter chain.
#include <algorithm>
#include <cstring>

#include "engine.h"

namespace {

// Bytes left in the stream from the current position.
int64_t remainingBytes(std::istream* s) {
  const int64_t at = Pdf_TellStream(s);
  Pdf_SeekStream(s, 0, 2);
  const int64_t end = Pdf_TellStream(s);
  Pdf_SeekStream(s, at, 0);
  return at < 0 || end < at ? 0 : end - at;
}

// After the "stream" keyword (already read, with the byte that ended it): the data begin
// after its line end, CR LF, LF or a lone CR.
int skipStreamLineEnd(std::istream* s) {
  Pdf_SeekStream(s, -1, 1);
  unsigned char c;
  if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
  if (c == '\r') {
    if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
    if (c != '\n') Pdf_UngetByte(s);
  } else if (c != '\n') {
    Pdf_UngetByte(s);
  }
  return 0;
}

}  // namespace

int Pdf_RepairStreamLength(PdfDocTD* doc, int32_t number, int32_t generation) {
  const PdfXrefEntryTD* e = Pdf_FindXrefEntry(doc, number, generation);
  if (!e || e->kind == 2 || Pdf_InObjectStream(doc)) return 0;
  std::istream* s = doc->stream;
  const int64_t start = Pdf_TellStream(s);
  const int64_t L = doc->streamLength;
  const int64_t slack = int64_t(e->nextPosition) - L - start;
  if (L >= 0 && (slack == 0 || slack == 17)) return 0;
  std::string t;
  if (L >= 0) {
    Pdf_SeekStream(s, start + L, 0);
    if (Pdf_ReadToken(s, t) == 0 && t == "endstream") {
      Pdf_SeekStream(s, start, 0);
      return 0;
    }
  }
  // The data end before the last "endstream" ahead of "endobj", less the line end before it.
  Pdf_SeekStream(s, start, 0);
  int rc = Pdf_SkipToToken(s, "endobj", 0);
  if (rc && rc != PDF_ERR_NOT_FOUND) return rc;
  if (rc) Pdf_SeekStream(s, 0, 2);
  const int64_t stop = Pdf_TellStream(s);
  std::string window;
  if (stop > start) {
    window.resize(static_cast<size_t>(stop - start));
    Pdf_SeekStream(s, start, 0);
    s->read(window.data(), static_cast<std::streamsize>(window.size()));
    window.resize(static_cast<size_t>(std::max<std::streamsize>(s->gcount(), 0)));
  }
  const size_t at = window.rfind("endstream");
  Pdf_SeekStream(s, start, 0);
  if (at == std::string::npos) return 0;  // the declared length stays
  int64_t end = static_cast<int64_t>(at);
  if (end >= 1 && window[end - 1] == '\n') end -= (end >= 2 && window[end - 2] == '\r') ? 2 : 1;
  else if (end >= 1 && (window[end - 1] == '\r' || window[end - 1] == ' ')) end -= 1;
  doc->streamLength = static_cast<int32_t>(end);
  return 0;
}

int Pdf_ReadStreamData(PdfDocTD* doc, const PdfRefTD* object, PdfBufferTD* buffer, bool skip) {
  std::istream* s = doc->stream;
  if (skip) {
    if (int rc = Pdf_SkipToToken(s, "stream", 1)) return rc == 1 ? PDF_ERR_NOT_FOUND : rc;
  }
  if (int rc = skipStreamLineEnd(s)) return rc;
  if (object && object->objectNumber > 0)
    if (int rc = Pdf_RepairStreamLength(doc, object->objectNumber, object->generation)) return rc;
  // A /Length beyond the data reads what there is.
  const int64_t n = std::min<int64_t>(std::max<int32_t>(doc->streamLength, 0), remainingBytes(s));
  if (int rc = Pdf_BufferReset(buffer, static_cast<int32_t>(n + 1))) return rc;
  if (n > 0) {
    s->read(reinterpret_cast<char*>(buffer->data), static_cast<std::streamsize>(n));
    buffer->length = static_cast<int32_t>(std::max<std::streamsize>(s->gcount(), 0));
    s->clear();
  }
  return 0;
}

int Pdf_ReadStreamBody(PdfDocTD* doc, PdfBufferTD* out, PdfFilterListTD& filters, bool skip,
                       const PdfRefTD* lengthObject) {
  const PdfRefTD owner = doc->currentObject;
  if (int rc = Pdf_ReadStreamData(doc, lengthObject, out, skip)) return rc;
  if (int rc = Pdf_DecryptStream(doc, owner, out)) {
    Pdf_FreeBuffer(out);
    return rc;
  }
  PdfBufferTD work{0, 0, 0, nullptr};
  const int rc = Pdf_DecodeFilterChain(out, &work, filters);
  Pdf_FreeBuffer(&work);
  return rc;
}

int Pdf_ReadStreamObject(PdfDocTD* doc, int32_t number, int32_t generation, PdfBufferTD* out,
                         PdfFilterListTD* rawFilters) {
  const int64_t back = Pdf_TellStream(doc->stream);
  const PdfRefTD saved = doc->currentObject;
  if (int rc = Pdf_SeekObject(doc, number, generation)) return rc;
  PdfFilterListTD own;
  PdfFilterListTD& filters = rawFilters ? *rawFilters : own;
  std::string t;
  int depth = 0;
  int rc = 0;
  for (;;) {
    if ((rc = Pdf_ReadToken(doc->stream, t))) break;
    if (t == "<<") {
      ++depth;
    } else if (t == ">>") {
      if (--depth <= 0) break;
    } else if (t == "stream" || t == "endobj" || t == "obj") {
      break;
    } else if (depth == 1 && (t == "Length" || t == "Filter" || t == "DecodeParms")) {
      if ((rc = Pdf_ReadStreamDictEntry(doc, filters, t))) break;
    } else if (t == "(" || t == "<") {
      std::string body;
      int32_t n = 0;
      Pdf_ReadUntilStringMax(doc->stream, t[0], t[0] == '(' ? ')' : '>', body, n);
    }
  }
  if (rc == 0 && t == "endobj") rc = PDF_ERR_NOT_FOUND;  // no stream
  if (rc == 0) {
    const PdfRefTD self = {number, generation};
    doc->currentObject = self;
    PdfFilterListTD none;
    rc = Pdf_ReadStreamBody(doc, out, rawFilters ? none : filters, t != "stream", &self);
  }
  Pdf_EndObjectRead(doc, back > 0 ? back : 0);
  doc->currentObject = saved;
  return rc;
}

namespace {

// White space and zero bytes before a content token.
bool skippedBeforeToken(unsigned char c) { return c == 9 || c == 10 || c == 13 || c == 32 || c == 0; }

// The next content stream of the page into the buffer, followed by a CR; false when
// there is none to load.
int loadNextContent(PdfDocTD* doc, PdfBufferTD* buffer, int32_t& pos, bool& loaded) {
  loaded = false;
  if (doc->formDepth != 0 || doc->nextContent < 0 || static_cast<size_t>(doc->nextContent) >= doc->contentRefs.size())
    return 0;
  const PdfRefTD ref = doc->contentRefs[static_cast<size_t>(doc->nextContent)];
  if (int rc = Pdf_BufferReset(buffer, 0)) return rc;
  doc->contentSeparators.clear();
  doc->separatorBuffer = buffer;
  if (int rc = Pdf_ReadStreamObject(doc, ref.objectNumber, ref.generation, buffer)) {
    Pdf_FreeBuffer(buffer);
    return rc;
  }
  buffer->position = buffer->length;
  doc->contentSeparators.push_back(buffer->length);
  if (int rc = Pdf_BufferAppend(buffer, "\r", 1)) return rc;
  pos = 0;
  ++doc->nextContent;
  loaded = true;
  return 0;
}

bool endsContentToken(unsigned char c) { return Pdf_IsDelimiter(c) || c == '/'; }

}  // namespace

int Pdf_ExtendContent(PdfDocTD* doc, PdfBufferTD* buffer, bool& extended) {
  extended = false;
  if (doc->formDepth != 0 || doc->nextContent < 0 || static_cast<size_t>(doc->nextContent) >= doc->contentRefs.size())
    return 0;
  const PdfRefTD ref = doc->contentRefs[static_cast<size_t>(doc->nextContent++)];
  PdfBufferTD next{};
  // An unreadable stream reads as empty, as when the page's streams are joined.
  int rc = 0;
  if (Pdf_ReadStreamObject(doc, ref.objectNumber, ref.generation, &next) == 0 && next.length > 0)
    rc = Pdf_BufferAppend(buffer, next.data, next.length);
  Pdf_FreeBuffer(&next);
  if (!rc) {
    if (doc->separatorBuffer != buffer) doc->contentSeparators.clear();
    doc->separatorBuffer = buffer;
    doc->contentSeparators.push_back(buffer->length);
    rc = Pdf_BufferAppend(buffer, "\r", 1);
  }
  extended = rc == 0;
  return rc;
}

int Pdf_NextContentToken(PdfDocTD* doc, PdfBufferTD* buffer, int32_t& pos, std::string& token) {
  token.clear();
  bool loaded = false;
  for (;;) {
    while (pos < buffer->length && skippedBeforeToken(buffer->data[pos])) ++pos;
    if (pos < buffer->length) break;
    if (int rc = loadNextContent(doc, buffer, pos, loaded)) return rc;
    if (!loaded) return 0;
  }
  const unsigned char c = buffer->data[pos++];
  token.push_back(static_cast<char>(c));
  if (pos >= buffer->length) return loadNextContent(doc, buffer, pos, loaded);
  if (Pdf_IsDelimiter(c)) {
    if ((c == '<' || c == '>') && buffer->data[pos] == c) token.push_back(static_cast<char>(buffer->data[pos++]));
  } else {
    while (pos < buffer->length) {
      const unsigned char d = buffer->data[pos];
      if (d == 9 || d == 10 || d == 13 || d == 32) {
        ++pos;
        break;
      }
      if (endsContentToken(d)) break;
      token.push_back(static_cast<char>(d));
      ++pos;
    }
  }
  if (pos >= buffer->length) return loadNextContent(doc, buffer, pos, loaded);
  return 0;
}
