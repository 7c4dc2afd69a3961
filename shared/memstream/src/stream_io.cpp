#include "memstream/stream_io.h"

#include <istream>
#include <limits>
#include <ostream>

namespace {

bool byteCount(size_t size, size_t count, std::streamsize& out) {
  size_t n;
  if (__builtin_mul_overflow(size, count, &n)) return false;
  if (n > static_cast<size_t>(std::numeric_limits<std::streamsize>::max())) return false;
  out = static_cast<std::streamsize>(n);
  return true;
}

bool seekDir(int origin, std::ios_base::seekdir& dir) {
  switch (origin) {
    case 0: dir = std::ios_base::beg; return true;
    case 1: dir = std::ios_base::cur; return true;
    case 2: dir = std::ios_base::end; return true;
    default: return false;
  }
}

}  // namespace

extern "C" {

size_t Pdf_ReadInputStream(void* buffer, size_t size, size_t count, std::istream* stream) {
  std::streamsize n;
  if (!stream || !buffer || stream->eof() || !byteCount(size, count, n)) return 0;
  stream->read(static_cast<char*>(buffer), n);
  return static_cast<size_t>(stream->gcount());
}

size_t Pdf_WriteBlock(const void* data, size_t size, size_t count, std::ostream* stream) {
  std::streamsize n;
  if (!stream || !byteCount(size, count, n)) return 0;
  if (n == 0) return 0;
  if (!data) return 0;
  stream->write(static_cast<const char*>(data), n);
  // A failed write is reported, so that the codec sees it.
  return stream->fail() ? 0 : static_cast<size_t>(n);
}

// Seeking clears an end-of-file state first, as fseek does for the codecs.
int Pdf_SeekInputStream(std::istream* stream, int32_t offset, int origin) {
  std::ios_base::seekdir dir;
  if (!seekDir(origin, dir) || !stream) return 1;
  if (!stream->bad()) stream->clear();
  stream->seekg(offset, dir);
  return stream->fail() ? 1 : 0;
}

int Pdf_SeekOutputStream(std::ostream* stream, int32_t offset, int origin) {
  std::ios_base::seekdir dir;
  if (!seekDir(origin, dir) || !stream) return 1;
  if (!stream->bad()) stream->clear();
  stream->seekp(offset, dir);
  return stream->fail() ? 1 : 0;
}

int Pdf_FlushStream(std::ostream* stream) {
  if (stream) stream->flush();
  return 0;
}

int Pdf_IsStreamBad(const std::ios* stream) {
  return stream && stream->bad() ? 1 : 0;
}

int32_t Pdf_TellInputStream(std::istream* stream) {
  if (!stream) return -1;
  std::streamoff pos = stream->tellg();
  if (pos < 0 || pos > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(pos);
}

int64_t Pdf_TellOutputStream(std::ostream* stream) {
  if (!stream) return -1;
  return static_cast<int64_t>(std::streamoff(stream->tellp()));
}

int Pdf_DeleteStream(std::ios_base* stream) {
  delete stream;
  return 0;
}

}  // extern "C"
