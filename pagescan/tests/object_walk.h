// Reads one object of an open document the way the engine's readers do: its tokens
// (strings as their bytes) and, for a stream, its decoded data.
#pragma once
#include <string>
#include <vector>

#include "engine.h"

namespace pstest {

struct WalkedObject {
  int rc = 0;                       // of the seek, or of reading the stream
  std::vector<std::string> tokens;  // strings as "\x01" followed by their bytes
  bool stream = false;
  std::string data;                 // decoded stream data
};

inline WalkedObject walkObject(PdfDocTD* doc, int32_t number, int32_t generation, size_t tokenLimit = 100000) {
  WalkedObject w;
  if ((w.rc = Pdf_SeekObject(doc, number, generation))) return w;
  const int64_t start = Pdf_TellStream(doc->stream);
  std::string t;
  while (w.tokens.size() < tokenLimit) {
    const int64_t at = Pdf_TellStream(doc->stream);
    if (Pdf_ReadToken(doc->stream, t)) {
      if (!t.empty() && t != "endobj") w.tokens.push_back(t);
      break;
    }
    if (t == "endobj") break;
    if (t == "stream") {
      w.stream = true;
      break;
    }
    if (t == "(" || t == "<") {
      Pdf_SeekStream(doc->stream, at, 0);
      std::string bytes;
      Pdf_ReadStringToText(doc, nullptr, bytes);
      w.tokens.push_back("\x01" + bytes);
      continue;
    }
    w.tokens.push_back(t);
  }
  if (w.stream) {
    // Second pass over the dictionary for the entries the body reader needs.
    Pdf_SeekStream(doc->stream, start, 0);
    PdfFilterListTD filters;
    int depth = 0;
    for (;;) {
      if (Pdf_ReadToken(doc->stream, t)) break;
      if (t == "<<") ++depth;
      else if (t == ">>") {
        if (--depth <= 0) break;
      } else if (t == "stream" || t == "endobj") {
        break;
      } else if (depth == 1 && (t == "Length" || t == "Filter" || t == "DecodeParms")) {
        Pdf_ReadStreamDictEntry(doc, filters, t);
      } else if (t == "(" || t == "<") {
        std::string body;
        int32_t n = 0;
        Pdf_ReadUntilStringMax(doc->stream, t[0], t[0] == '(' ? ')' : '>', body, n);
      }
    }
    PdfBufferTD out{0, 0, 0, nullptr};
    const PdfRefTD self = {number, generation};
    doc->currentObject = self;
    w.rc = Pdf_ReadStreamBody(doc, &out, filters, t != "stream", &self);
    if (out.data && out.length > 0) w.data.assign(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
    Pdf_FreeBuffer(&out);
  }
  Pdf_EndObjectRead(doc, 0);
  return w;
}

}  // namespace pstest
