// The front's raster images and the pages of embedded PDF files.
#include <sstream>

#include "drawout/render_error.h"
#include "drawout/render_pdf.h"
#include "pdfmaker/pl_image.h"

namespace QelRender {

namespace {

// A graphic's local stream for the length of a scope, under its lock.
class LocalStream {
public:
  // The lock is taken in the initializer list, before the body fetches the stream, so the stream
  // is never requested without it.
  explicit LocalStream(QLGraphicImage* g) : m_graphic(g), m_lock(g->getLocalStreamLock()) {
    m_stream = g->getLocalStream();
  }
  // The destructor body runs before the members are destroyed, so the stream is handed back while
  // m_lock still exists.
  ~LocalStream() { m_graphic->releaseLocalStream(); }
  // A copy would release the same stream a second time.
  LocalStream(const LocalStream&) = delete;
  LocalStream& operator=(const LocalStream&) = delete;
  std::istream* get() const { return m_stream; }

private:
  QLGraphicImage* m_graphic;
  QXCommonNS::QXMutex m_lock;
  std::istream* m_stream = nullptr;
};

}  // namespace

// Only probes the image: the result code is the answer, and nothing is drawn or reported.
bool RenderPDF::PDFCreator::checkImage(QLGraphicImage* image) {
  if (!m_pdf || !image) return false;
  LocalStream in(image);
  if (!in.get()) return false;
  const PL_ERROR rc = pl_CheckImage_Stream(m_pdf, *in.get(), 0);
  // The error state is wiped so that a rejected image does not show up as the failure of a later
  // writer call.
  pl_ClearErrCode(m_pdf);
  pl_ClearErrorMessage(m_pdf);
  return rc == 0;
}

// Tries up to three sources in turn: the image, then the alternative if there is one, then the
// loader's broken image. Each round opens its own stream and handle, and the first success ends
// the loop.
void RenderPDF::PDFCreator::putImage(QLGraphicImage* image, QLGraphicImage* alternative, const QXPointT& at,
                                     QXLength width, QXLength height, const UnicodeString& text) {
  clearPath();
  if (!m_pdf || !image) return;
  const float x = getLogLength(at.x), y = getLogLength(at.y);
  const float w = getLogLength(width), h = getLogLength(height);
  if (!usable({x, y, w, h})) return;
  std::string name;
  text.toUTF8String(name);
  QLGraphicImage* source = image;
  bool allowed = true;
  while (source) {
    LocalStream in(source);
    if (!in.get()) return;
    C_Image* handle = nullptr;
    PL_ERROR rc = 0;
    try {
      rc = pl_InitImage(m_pdf, &handle, allowed);
      if (rc == 0) rc = pl_OpenImage_Stream(m_pdf, *in.get(), handle, name.c_str());
      // The box is given from its far edge with a negative height: y = 100 and h = 50 become 150
      // and -50, which covers the same 100 to 150.
      if (rc == 0) rc = pl_PutImage(m_pdf, handle, x, y + h, w, -h);
      // The first rejection is a warning: the substitute follows.
      onCreatorError(rc, text, handle ? pl_CanReprocessImage(handle) : allowed);
      if (rc == 0) onCreatorError(pl_CloseImage(m_pdf, handle), text);
    } catch (...) {
      // onCreatorError may throw, so the handle is finished here as well as on the normal path
      // below.
      pl_FinishImage(m_pdf, &handle);
      throw;
    }
    pl_FinishImage(m_pdf, &handle);
    if (rc == 0) return;
    pl_ClearErrCode(m_pdf);
    // From the second round on, the writer is told that no further substitute is allowed.
    allowed = false;
    QLGraphicImage* next = alternative ? alternative : m_formatter->getSettings()->getGraphicLoader()->getBrokenImage();
    // The alternative is used up after one try, so the next failure moves on to the broken image.
    alternative = nullptr;
    // The broken image itself was rejected; without this test the loop would retry it forever.
    if (next == source) return;
    source = next;
  }
}

// The import handle is finished before the buffer it was opened on is destroyed. Calling this with
// no import open is harmless.
void RenderPDF::PDFCreator::finishImport() {
  if (m_import) pl_ImpPdf_Finish(m_pdf, &m_import);
  m_import = nullptr;
  m_importBuffer.reset();
  m_importSource = 0;
}

// Keeps one import open at a time, keyed by the graphic's id, so several pages of one file are
// placed without reopening it.
bool RenderPDF::PDFCreator::openImport(QLGraphicImage* pdf, bool check) {
  if (m_import && m_importSource == pdf->getId()) return true;
  finishImport();
  {
    LocalStream in(pdf);
    if (!in.get()) return false;
    // The bytes are copied because the local stream is released at the end of this block, while
    // the import stays open across calls.
    m_importBuffer = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
    *m_importBuffer << in.get()->rdbuf();
    m_importBuffer->seekg(0);
  }
  ++m_importOpens;
  m_importSource = pdf->getId();
  const std::u16string name(reinterpret_cast<const char16_t*>(pdf->getOrgFileName().getBuffer()),
                            static_cast<size_t>(pdf->getOrgFileName().length()));
  try {
    onCreatorError(pl_ImpPdf_Initial_Stream(m_pdf, m_importBuffer.get(), &m_import, name.c_str()),
                   pdf->getOrgFileName());
    if (check) onCreatorError(pl_ImpPdf_Check(m_pdf, m_import), pdf->getOrgFileName());
  } catch (...) {
    finishImport();
    throw;
  }
  return true;
}

// A successful open is left in place, so a following putPdfPage for the same graphic reuses it.
bool RenderPDF::PDFCreator::isImportablePdf(QLGraphicImage* pdf) {
  if (!m_pdf || !pdf) return false;
  // A file the writer cannot open is not importable: the caller decides what to draw.
  bool open = false;
  try {
    open = openImport(pdf, false);
  } catch (const QXCommonNS::QXError&) {
    open = false;
  }
  if (!open) {
    pl_ClearErrCode(m_pdf);
    pl_ClearErrorMessage(m_pdf);
    return false;
  }
  const PL_ERROR rc = pl_ImpPdf_Confirm(m_pdf, m_import);
  pl_ClearErrCode(m_pdf);
  pl_ClearErrorMessage(m_pdf);
  return rc == 0;
}

void RenderPDF::PDFCreator::putPdfPage(QLGraphicImage* pdf, const QXPointT& at, QXLength width, QXLength height) {
  clearPath();
  if (!m_pdf || !pdf) return;
  const float x = getLogLength(at.x), y = getLogLength(at.y);
  const float w = getLogLength(width), h = getLogLength(height);
  if (!usable({x, y, w, h})) return;
  try {
    if (!openImport(pdf, true)) return;
    onCreatorError(pl_ImpPdf_SetPgNo(m_pdf, m_import, pdf->getPageNumber()), pdf->getOrgFileName());
    onCreatorError(pl_ImpPdf_Do(m_pdf, m_import, x, y + h, w, -h), pdf->getOrgFileName());
  } catch (...) {
    // Dropping the import makes the next call for this file start from a fresh open.
    finishImport();
    throw;
  }
}

}  // namespace QelRender
