// Byte access to the document's input stream, and the header check.
#include <cstring>

#include "engine.h"

int Pdf_ReadByte(std::istream* s, unsigned char& byte) {
  byte = 0;
  const int c = s->get();
  if (c == std::char_traits<char>::eof() || !*s) return PDF_ERR_NOT_FOUND;
  byte = static_cast<unsigned char>(c);
  return 0;
}

int Pdf_UngetByte(std::istream* s) {
  if (!*s) return PDF_ERR_NOT_FOUND;
  if (s->unget()) return 0;
  s->clear();
  const std::streamoff at = s->tellg();
  if (at <= 0) return PDF_ERR_NOT_FOUND;
  s->seekg(at - 1);
  return *s ? 0 : PDF_ERR_NOT_FOUND;
}

int Pdf_ReadBlock(void* buffer, size_t size, size_t count, std::istream* s) {
  const size_t n = size * count;
  s->read(static_cast<char*>(buffer), static_cast<std::streamsize>(n));
  return (!*s || static_cast<size_t>(s->gcount()) != n) ? PDF_ERR_NOT_FOUND : 0;
}

int64_t Pdf_TellStream(std::istream* s) {
  const std::streamoff at = s->tellg();
  return at;
}

int Pdf_SeekStream(std::istream* s, int64_t position, int mode) {
  s->clear();
  switch (mode) {
    case 0: s->seekg(position, std::ios_base::beg); break;
    case 1: s->seekg(position, std::ios_base::cur); break;
    case 2: s->seekg(position, std::ios_base::end); break;
    default: break;
  }
  s->clear();
  return 0;
}

// Headers of later versions are read like 1.7: their syntax is the same for what the
// engine reads.
int Pdf_CheckHeaderVersion(PdfDocTD* doc, std::istream* s) {
  static const char* const kHeaders[] = {"%PDF-1.7", "%PDF-1.6", "%PDF-1.5", "%PDF-1.4", "%PDF-1.3",
                                         "%PDF-1.2", "%PDF-1.1", "%PDF-1.0", "%PDF-1.8", "%PDF-2.0"};
  for (;;) {
    unsigned char c;
    if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
    if (c == '%') {
      const int64_t after = Pdf_TellStream(s);
      char head[9] = {};
      head[0] = '%';
      size_t held = 1;
      while (held < 8) {
        unsigned char d;
        if (Pdf_ReadByte(s, d)) break;
        head[held++] = static_cast<char>(d);
      }
      if (std::memcmp(head, "%PDF-", 5) != 0) {
        if (held < 8) return PDF_ERR_NOT_FOUND;
        continue;
      }
      const int64_t offset = after - 1;
      if (offset < 0 || offset > INT32_MAX) return PDF_ERR_NO_PAGES;
      doc->headerOffset = static_cast<int32_t>(offset);
      for (size_t i = 0; i < sizeof kHeaders / sizeof kHeaders[0]; ++i)
        if (held == 8 && std::memcmp(head, kHeaders[i], 8) == 0) {
          doc->version = i < 8 ? std::string(kHeaders[i] + 5) : std::string("1.7");
          return 0;
        }
      return PDF_ERR_VERSION;
    }
    if (Pdf_TellStream(s) > 1024) return PDF_ERR_NO_PAGES;
  }
}
