// The PDF device's flat entry, for a program that links it or opens its library (libdrawout_pdf)
// at the first PDF it writes, so that drawing only bitmaps maps neither the device nor the writer:
//
//   FPBASE_LAZY(pdfDeviceLibrary, drawout_pdf_write)(formatter, "out.pdf", play, &pages);
#pragma once

#include "drawout/drawout_api.h"

namespace QelEngine {
class Formatter;
}
namespace QelRender {
class RenderDevice;
}

extern "C" {
// Opens the PDF device on path, hands it to play (which plays the pages into it) and finishes
// the file. The device's errors are thrown as its open and finish throw them.
DRAWOUT_API void drawout_pdf_write(QelEngine::Formatter* formatter, const char* path,
                                   void (*play)(QelRender::RenderDevice& device, void* context), void* context);
}
