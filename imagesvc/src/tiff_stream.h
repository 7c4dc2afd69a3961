// libtiff over standard streams: client procedures for reading the caller's input
// stream and for writing an input-output stream, without files or mappings.
#pragma once
#include <iosfwd>
#include <string>

#include <tiffio.h>

#include "fpbase/lazy_library.h"

namespace QXGraphicService_NS {

// libtiff, opened at the first TIFF read or written: IMAGESVC_TIFF(TIFFGetField)(...).
fpbase::LazyLibrary& tiffLibrary();
#define IMAGESVC_TIFF(name) FPBASE_LAZY(QXGraphicService_NS::tiffLibrary, name)

// Largest block libtiff may allocate at once for one handle of ours.
constexpr tmsize_t kTiffMaxSingleAlloc = tmsize_t(256) << 20;

// Mode "r" (or "r+"), "w" or "a"; null for any other mode or when libtiff cannot
// open the stream. libtiff's errors on the handle go to `messages` when given
// (the last one kept), never to the process's standard error.
TIFF* Tif_OpenInputStream(std::istream* stream, const char* mode, std::string* messages = nullptr);
TIFF* Tif_OpenOutputStream(std::iostream* stream, const char* mode, std::string* messages = nullptr);

// The client procedures, exposed for tests.
namespace tiff_io {
tmsize_t readInput(thandle_t h, void* buffer, tmsize_t size);
tmsize_t readOutput(thandle_t h, void* buffer, tmsize_t size);
tmsize_t write(thandle_t h, void* buffer, tmsize_t size);
tmsize_t writeInput(thandle_t h, void* buffer, tmsize_t size);
toff_t seekInput(thandle_t h, toff_t offset, int origin);
toff_t seekOutput(thandle_t h, toff_t offset, int origin);
toff_t sizeInput(thandle_t h);
toff_t sizeOutput(thandle_t h);
}  // namespace tiff_io

}  // namespace QXGraphicService_NS
