// The metafile devices: a metafile context per page, the header scaled back
// after recording, and the page's bytes to a stream or a file.
#include "screenview/render_emf.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_print.h"
#include "page_file_name.h"
#include "raster_error.h"

namespace QelGdiCtl {

namespace render_emf {

double inches(QXLength l) { return l.getPoints() / 72.0; }
int32_t roundAway(double v) { return static_cast<int32_t>(std::lround(v)); }

// Builds the value low byte first, so neither the host's byte order nor the alignment of the
// offset matters: bytes 10 27 00 00 give 10000. The caller makes sure that all four bytes lie
// within b.
int32_t getI32(const std::vector<BYTE>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

void putI32(std::vector<BYTE>& b, size_t at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// Header fields: the frame at 24 (left, top, right, bottom), the reference
// size in pixels at 72, in millimetres at 80 and in micrometres at 100.
constexpr size_t kFrame = 24, kDevice = 72, kMillimetres = 80, kMicrometres = 100, kHeaderWithMicrometres = 108;

}  // namespace render_emf

// The base gets an open recording context at once, so the first startPage finds m_hdc set and
// creates none.
RenderEMF::RenderEMF(Formatter* formatter)
    : RenderWIN(formatter, CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr), 1.0f, QXColor::getTransparent()) {}

RenderEMF::~RenderEMF() {
  // An unfinished page is dropped.
  if (m_hdc) DeleteEnhMetaFile(CloseEnhMetaFile(m_hdc));
  m_hdc = nullptr;
  if (m_lastMetafile) DeleteEnhMetaFile(m_lastMetafile);
  if (m_outputIStream) m_outputIStream->Release();
}

void RenderEMF::createContext() { m_hdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr); }

void RenderEMF::setOutputStream(IStream* out) {
  // Taken before the old reference is released, so setting the stream already held cannot destroy
  // it.
  if (out) out->AddRef();
  if (m_outputIStream) m_outputIStream->Release();
  m_outputIStream = out;
}

void RenderEMF::setOutputFile(const UnicodeString& path, const UnicodeString& numberFormat, bool numberEveryFile) {
  m_outputFileName = path;
  m_pageNumberFormat = numberFormat;
  m_numberEveryFile = numberEveryFile;
}

UnicodeString RenderEMF::makeOutputFileName(int page) const {
  return pageFileName(m_outputFileName, m_pageNumberFormat, m_numberEveryFile, page);
}

// The caller owns the copy and deletes it. Null from startPage until endPage has closed the page,
// since startPage lets the previous metafile go.
HENHMETAFILE RenderEMF::copyEnhMetaFile() const {
  return m_lastMetafile ? CopyEnhMetaFileW(m_lastMetafile, nullptr) : nullptr;
}

// Reaches only the file of the last finished page: startPage forgets the name, so once the next
// page begins, earlier files stay.
void RenderEMF::abort() {
  if (!m_lastFileName.empty()) ::unlink(m_lastFileName.c_str());
  m_lastFileName.clear();
}

void RenderEMF::startPage(const Area* page) {
  m_lastFileName.clear();
  if (m_lastMetafile) DeleteEnhMetaFile(m_lastMetafile);
  m_lastMetafile = nullptr;
  if (!m_hdc) createContext();
  if (!m_hdc) rasterFail(u"Cannot create metafile.");
  double pw = 0, ph = 0;
  if (page) {
    const QelRender::QXSizeT paper = getPaperSize(page);
    pw = render_emf::inches(paper.width), ph = render_emf::inches(paper.height);
  }
  const int w = render_emf::roundAway(pw * GetDeviceCaps(m_hdc, LOGPIXELSX));
  const int h = render_emf::roundAway(ph * GetDeviceCaps(m_hdc, LOGPIXELSY));
  // A page never records larger than the screen.
  HDC screen = GetDC(nullptr);
  if (w > 0 && h > 0) {
    const float sx = static_cast<float>(GetDeviceCaps(screen, HORZRES)) / w;
    const float sy = static_cast<float>(GetDeviceCaps(screen, VERTRES)) / h;
    // One scale serves both axes. The second test compares with what the first just set, so the
    // smaller ratio wins: from scale 1, a 1632 x 2112 page on a 1920 x 1080 screen gets 1080 /
    // 2112 = 0.511 and records as 835 x 1080.
    if (sx < m_scaleX) m_scaleX = m_scaleY = sx;
    if (sy < m_scaleX) m_scaleX = m_scaleY = sy;
  }
  ReleaseDC(nullptr, screen);
  const int right = render_emf::roundAway(m_scaleX * w), bottom = render_emf::roundAway(m_scaleY * h);
  if (m_drawPaper) {
    IntersectClipRect(m_hdc, 0, 0, right, bottom);
    PatBlt(m_hdc, 0, 0, right, bottom, WHITENESS);
  } else if (!m_frameSize) {
    PatBlt(m_hdc, 0, 0, right, bottom, DSTCOPY);  // only the page's extent
  }
  setBoundingBox(RECT{0, 0, right, bottom});
  RenderWIN::startPage(page);
}

void RenderEMF::write(const BYTE* data, size_t size) {
  if (m_outputStream) {
    m_outputStream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!m_outputStream->good()) rasterFail(u"Cannot write stream");
    return;
  }
  ULONG done = 0;
  // A short write counts as a failure too. m_outputIStream is not tested here; endPage calls this
  // only when one of the two streams is set.
  if (m_outputIStream->Write(data, static_cast<ULONG>(size), &done) != S_OK || done != size)
    rasterFail(u"Cannot write stream");
}

void RenderEMF::endPage(const Area* page) {
  RenderWIN::endPage(page);
  // Read while the context is still open: closing it below ends it, and the frame computation
  // needs both values.
  const int dpiX = GetDeviceCaps(m_hdc, LOGPIXELSX), dpiY = GetDeviceCaps(m_hdc, LOGPIXELSY);
  m_lastMetafile = CloseEnhMetaFile(m_hdc);
  m_hdc = nullptr;
  if (!m_lastMetafile) rasterFail(u"Cannot create metafile.");

  std::vector<BYTE> bits;
  // Loads the bytes once, on the first edit; later calls keep what was already changed, so both
  // edits below add up. A metafile too short for the micrometre fields is left unedited, and bits
  // goes back to empty, which the output step tests.
  auto readBits = [&] {
    if (!bits.empty()) return true;
    const UINT size = GetEnhMetaFileBits(m_lastMetafile, 0, nullptr);
    bits.resize(size);
    if (size < render_emf::kHeaderWithMicrometres || GetEnhMetaFileBits(m_lastMetafile, size, bits.data()) != size) {
      bits.clear();
      return false;
    }
    return true;
  };
  auto replace = [&] {
    if (HENHMETAFILE changed = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data())) {
      DeleteEnhMetaFile(m_lastMetafile);
      m_lastMetafile = changed;
    }
  };
  // Undoes the shrinking of startPage for whoever plays the page: frame and reference sizes are
  // divided by the scale, the pixel counts stay. At scale 0.5 a frame edge of 10000 becomes 20000
  // and a reference width of 320 mm becomes 640.
  if ((m_scaleX != 1 || m_scaleY != 1) && readBits()) {
    const double s[4] = {m_scaleX, m_scaleY, m_scaleX, m_scaleY};
    for (int i = 0; i < 4; ++i) render_emf::putI32(bits, render_emf::kFrame + 4 * i, render_emf::roundAway(render_emf::getI32(bits, render_emf::kFrame + 4 * i) / s[i]));
    for (size_t at : {render_emf::kMillimetres, render_emf::kMicrometres}) {
      render_emf::putI32(bits, at, render_emf::roundAway(render_emf::getI32(bits, at) / m_scaleX));
      render_emf::putI32(bits, at + 4, render_emf::roundAway(render_emf::getI32(bits, at + 4) / m_scaleY));
    }
    replace();
  }
  if (m_frameSize && page) {
    const QelRender::QXSizeT paper = getPaperSize(page);
    if (paper.width.getPoints() >= 7 && paper.height.getPoints() >= 7 && readBits()) {
      const double devW = render_emf::getI32(bits, render_emf::kDevice), devH = render_emf::getI32(bits, render_emf::kDevice + 4);
      const double mmW = render_emf::getI32(bits, render_emf::kMillimetres), mmH = render_emf::getI32(bits, render_emf::kMillimetres + 4);
      if (devW > 0 && devH > 0) {
        render_emf::putI32(bits, render_emf::kFrame, 0);
        render_emf::putI32(bits, render_emf::kFrame + 4, 0);
        // Paper in device pixels times the header's millimetres per pixel, in hundredths of a
        // millimetre: 8.5 inches at 96 dpi are 816 pixels, and with 320 mm over 1280 pixels the
        // edge is 20400. The millimetres read above already include the scale step.
        render_emf::putI32(bits, render_emf::kFrame + 8, render_emf::roundAway(mmW * (render_emf::inches(paper.width) * dpiX) * 100 / devW));
        render_emf::putI32(bits, render_emf::kFrame + 12, render_emf::roundAway(mmH * (render_emf::inches(paper.height) * dpiY) * 100 / devH));
        replace();
      }
    }
  }

  const BYTE* data = bits.data();
  size_t size = bits.size();
  if (bits.empty()) data = gdi::metafileBytes(m_lastMetafile, &size);  // the metafile's own bytes, not copied
  if (m_outputStream || m_outputIStream) {
    write(data, size);
  } else if (!m_outputFileName.isEmpty()) {
    UnicodeString name = makeOutputFileName(page ? page->getPageNumber() : 0);
    std::string path;
    name.toUTF8String(path);
    // Copying to a name writes the file; deleting the returned handle leaves it on disk.
    HENHMETAFILE written = CopyEnhMetaFileW(m_lastMetafile, reinterpret_cast<LPCWSTR>(name.getTerminatedBuffer()));
    if (!written) rasterFail(UnicodeString(u"Cannot write file\n") + name);
    DeleteEnhMetaFile(written);
    // Set only after success, so abort removes no file that this page failed to write.
    m_lastFileName = path;
  }
}

}  // namespace QelGdiCtl
