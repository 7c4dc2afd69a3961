// The PDF device behind the entry a program resolves when it opens this library.
#include "drawout/render_pdf_module.h"

#include "drawout/render_pdf.h"

extern "C" void drawout_pdf_write(QelEngine::Formatter* formatter, const char* path,
                                  void (*play)(QelRender::RenderDevice& device, void* context), void* context) {
  QelRender::RenderPDF device(formatter);
  device.open(path);
  play(device, context);
  device.finish();
}
