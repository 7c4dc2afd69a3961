// The kit over arbitrary bytes as a paper: opened (as a PDF or a picture),
// its boxes and rotations read, its first page drawn small.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "pagectl/pdfctrl_document.h"

// The system PDF library's image drawing leaves cairo patterns behind for an image it cannot make
// (a surface pattern, colour patterns after it; tools/sanitizer/lsan.supp names the library for
// stacks unwound fully). Neither library keeps frame pointers, so the stack of such a block, unwound
// fast, is the cairo frame that allocated it and no more: allocations of cairo are set aside by
// the module for this entry only (the kit's own page surface and its context are checked by the
// kit's tests). Unwinding every allocation fully would cost most of the entry's executions.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcairo.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char name[] = "/tmp/pagectl-fuzz-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return 0;
  const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  if (written) {
    Viewkit::PDFCtrlDocument doc;
    const icu::UnicodeString none;
    if (doc.openDocument(icu::UnicodeString::fromUTF8(name), icu::UnicodeString(u"u"), 0, none, none, none)) {
      if (doc.getPageCount() < 1) std::abort();
      for (int k = 0; k < 5; ++k) {
        const Viewkit::FloatRect r = doc.getPageBox(1, k);
        if (r.right < r.left || r.bottom < r.top) std::abort();
      }
      doc.setPageRotation(1, 90);
      if (cairo_surface_t* s = doc.renderPage(1, 0.1, 72)) cairo_surface_destroy(s);
    } else if (doc.m_errorCode == Viewkit::PDFCtrlDocument::kErrorNone) {
      std::abort();
    }
  }
  ::unlink(name);
  return 0;
}
