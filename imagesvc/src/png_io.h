// libpng over standard streams: read and write callbacks and silent error
// handlers (an error jumps back to the caller's setjmp).
#pragma once
#include <iosfwd>

#include <png.h>

namespace QXGraphicService_NS {

// Read structure reading the stream from its current position.
png_structp PngCreateRead();
png_structp PngCreateWrite();
void PngSetReadStream(png_structp png, std::istream* in);
void PngSetWriteStream(png_structp png, std::ostream* out);

}  // namespace QXGraphicService_NS
