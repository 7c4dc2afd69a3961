// Small value readers the dictionary readers share.
#include <cstdlib>

#include "engine.h"

int Pdf_ReadNumberArray(PdfDocTD* doc, float* values, int32_t maximum) {
  std::istream* s = doc->stream;
  PdfRefTD ref = {0, 0};
  Pdf_ReadReference(s, ref);
  const int64_t after = Pdf_TellStream(s);
  const bool entered = ref.objectNumber > 0 && Pdf_SeekObject(doc, ref.objectNumber, ref.generation) == 0;
  int32_t n = 0;
  std::string t;
  while (n < maximum) {
    if (Pdf_ReadToken(doc->stream, t) || t == "]" || t == "endobj") break;
    if (Pdf_IsNumberToken(t)) values[n++] = std::strtof(t.c_str(), nullptr);
  }
  if (entered) Pdf_EndObjectRead(doc, after);
  doc->stream->clear();
  return 0;
}

int Pdf_ReadObjStmCount(PdfDocTD* doc, int32_t& count) {
  std::string t;
  int depth = 0;
  for (;;) {
    if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
    if (t == "<<") {
      ++depth;
    } else if (t == ">>") {
      if (--depth < 1) return 0;
    } else if (t == "obj" || t == "endobj") {
      return 0;
    } else if (t == "N") {
      if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
      if (!Pdf_IsNumberToken(t)) return PDF_ERR_NOT_FOUND;
      count = Pdf_TokenInteger(t);
      return 0;
    }
  }
}

int Pdf_ReadBigEndianField(PdfBufferTD* buffer, int32_t bytes, uint32_t& value) {
  value = 0;
  for (int32_t i = 0; i < bytes; ++i) {
    const int b = Pdf_BufferGetByte(buffer);
    value = value << 8 | static_cast<uint32_t>(b < 0 ? 0 : b);
  }
  return 0;
}
