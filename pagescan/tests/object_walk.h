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
  Pdf_EndObjectRead(doc, 0);
  if (w.stream) {
    PdfBufferTD out{0, 0, 0, nullptr};
    w.rc = Pdf_ReadStreamObject(doc, number, generation, &out);
    if (out.data && out.length > 0) w.data.assign(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
    Pdf_FreeBuffer(&out);
  }
  return w;
}

}  // namespace pstest
