#include "filters/stream_ops.h"

#include <istream>

extern "C" {

int Pdf_SeekByOrigin(std::istream* stream, int32_t offset, int origin) {
  return Pdf_SeekInputStream(stream, offset, origin);
}

int64_t Pdf_StreamTell(std::istream* stream) {
  if (!stream) return -1;
  return static_cast<int64_t>(std::streamoff(stream->tellg()));
}

int64_t Stream_GetSize(std::istream* stream) {
  if (!stream || stream->bad()) return -1;
  stream->clear();
  std::streampos at = stream->tellg();
  stream->seekg(0, std::ios_base::end);
  std::streampos end = stream->tellg();
  stream->seekg(at);
  if (std::streamoff(at) < 0 || std::streamoff(end) < 0 || stream->fail()) return -1;
  return static_cast<int64_t>(std::streamoff(end));
}

int Pdf_StreamIsBad(const std::ios* stream) { return Pdf_IsStreamBad(stream); }

}  // extern "C"
