#include "tiff_stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

#include "memstream/stream_io.h"

namespace QXGraphicService_NS {

namespace {

// libtiff's process-wide handlers stay off from the first handle on, so that nothing
// of libtiff's reaches standard error; the previous ones come back on unload.
struct QuietLibtiff {
  TIFFErrorHandler error;
  TIFFErrorHandler warning;
  QuietLibtiff()
      : error(IMAGESVC_TIFF(TIFFSetErrorHandler)(nullptr)), warning(IMAGESVC_TIFF(TIFFSetWarningHandler)(nullptr)) {}
  ~QuietLibtiff() {
    IMAGESVC_TIFF(TIFFSetErrorHandler)(error);
    IMAGESVC_TIFF(TIFFSetWarningHandler)(warning);
  }
};

void quietLibtiff() { static QuietLibtiff quiet; }

int keepError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  if (auto* text = static_cast<std::string*>(user)) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    *text = module && *module ? std::string(module) + ": " + buffer : std::string(buffer);
  }
  return 1;  // handled: the process-wide handler is not called
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::istream* inputOf(thandle_t h) { return static_cast<std::istream*>(h); }
std::iostream* outputOf(thandle_t h) { return static_cast<std::iostream*>(h); }

int closeProc(thandle_t) { return 0; }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

bool validMode(const char* mode) { return mode && (mode[0] == 'r' || mode[0] == 'w' || mode[0] == 'a'); }

// Offsets travel as 32-bit values through the stream functions.
bool toOffset(toff_t offset, int origin, int32_t& out) {
  const int64_t v = static_cast<int64_t>(offset);
  if (origin == 0 && (v < 0 || v > std::numeric_limits<int32_t>::max())) return false;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

TIFF* open(thandle_t h, const char* mode, TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek,
           TIFFSizeProc size, std::string* messages) {
  if (!h || !validMode(mode)) return nullptr;
  quietLibtiff();
  TIFFOpenOptions* opts = IMAGESVC_TIFF(TIFFOpenOptionsAlloc)();
  if (!opts) return nullptr;
  IMAGESVC_TIFF(TIFFOpenOptionsSetMaxSingleMemAlloc)(opts, kTiffMaxSingleAlloc);
  IMAGESVC_TIFF(TIFFOpenOptionsSetErrorHandlerExtR)(opts, keepError, messages);
  IMAGESVC_TIFF(TIFFOpenOptionsSetWarningHandlerExtR)(opts, dropWarning, nullptr);
  TIFF* tif =
      IMAGESVC_TIFF(TIFFClientOpenExt)("", mode, h, read, write, seek, closeProc, size, mapProc, unmapProc, opts);
  IMAGESVC_TIFF(TIFFOpenOptionsFree)(opts);
  return tif;
}

}  // namespace

namespace tiff_io {

tmsize_t readInput(thandle_t h, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(Pdf_ReadInputStream(buffer, 1, static_cast<size_t>(size), inputOf(h)));
}

tmsize_t readOutput(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t write(thandle_t h, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  std::ostream* out = outputOf(h);
  return static_cast<tmsize_t>(Pdf_WriteBlock(buffer, 1, static_cast<size_t>(size), out));
}

tmsize_t writeInput(thandle_t h, void* buffer, tmsize_t size) {
  // Only a stream that also writes can take libtiff's output.
  auto* out = dynamic_cast<std::ostream*>(inputOf(h));
  if (size <= 0 || !out) return 0;
  return static_cast<tmsize_t>(Pdf_WriteBlock(buffer, 1, static_cast<size_t>(size), out));
}

toff_t seekInput(thandle_t h, toff_t offset, int origin) {
  if (offset == static_cast<toff_t>(-1)) return static_cast<toff_t>(-1);
  std::istream* in = inputOf(h);
  int32_t off;
  if (!toOffset(offset, origin, off) || Pdf_SeekInputStream(in, off, origin) != 0) return 0;
  const int32_t pos = Pdf_TellInputStream(in);
  return pos < 0 ? 0 : static_cast<toff_t>(pos);
}

toff_t seekOutput(thandle_t h, toff_t offset, int origin) {
  if (offset == static_cast<toff_t>(-1)) return static_cast<toff_t>(-1);
  std::iostream* out = outputOf(h);
  int32_t off;
  if (!toOffset(offset, origin, off)) return 0;
  // libtiff may seek past the end (to align a directory); the gap is filled with zeros.
  if (origin == 0) {
    const toff_t end = sizeOutput(h);
    if (static_cast<toff_t>(off) > end) {
      if (Pdf_SeekOutputStream(out, 0, 2) != 0) return 0;
      static const char zeros[64] = {};
      for (toff_t gap = static_cast<toff_t>(off) - end; gap > 0;) {
        const size_t n = gap < sizeof zeros ? static_cast<size_t>(gap) : sizeof zeros;
        if (Pdf_WriteBlock(zeros, 1, n, out) != n) return 0;
        gap -= n;
      }
    }
  }
  if (Pdf_SeekOutputStream(out, off, origin) != 0) return 0;
  const int64_t pos = Pdf_TellOutputStream(out);
  return pos < 0 ? 0 : static_cast<toff_t>(pos);
}

toff_t sizeInput(thandle_t h) {
  std::istream* in = inputOf(h);
  if (!in->bad()) in->clear();
  const int32_t saved = Pdf_TellInputStream(in);
  if (saved < 0 || Pdf_SeekInputStream(in, 0, 2) != 0) return 0;
  const int32_t end = Pdf_TellInputStream(in);
  Pdf_SeekInputStream(in, saved, 0);
  return end < 0 ? 0 : static_cast<toff_t>(end);
}

toff_t sizeOutput(thandle_t h) {
  std::iostream* out = outputOf(h);
  if (!out->bad()) out->clear();
  const int64_t saved = Pdf_TellOutputStream(out);
  if (saved < 0 || saved > std::numeric_limits<int32_t>::max() || Pdf_SeekOutputStream(out, 0, 2) != 0) return 0;
  const int64_t end = Pdf_TellOutputStream(out);
  Pdf_SeekOutputStream(out, static_cast<int32_t>(saved), 0);
  return end < 0 ? 0 : static_cast<toff_t>(end);
}

}  // namespace tiff_io

fpbase::LazyLibrary& tiffLibrary() {
  static fpbase::LazyLibrary library(IMAGESVC_TIFF_FILE);
  return library;
}

TIFF* Tif_OpenInputStream(std::istream* stream, const char* mode, std::string* messages) {
  return open(stream, mode, tiff_io::readInput, tiff_io::writeInput, tiff_io::seekInput, tiff_io::sizeInput, messages);
}

TIFF* Tif_OpenOutputStream(std::iostream* stream, const char* mode, std::string* messages) {
  return open(stream, mode, tiff_io::readOutput, tiff_io::write, tiff_io::seekOutput, tiff_io::sizeOutput, messages);
}

}  // namespace QXGraphicService_NS
