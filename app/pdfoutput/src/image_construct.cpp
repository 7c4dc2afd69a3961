/*
 * Turns a picture file into the files a seal needs: a bitmap, a small square preview and a PNG
 * mask in the seal's colour. Failures are reported through a bool, and the three methods that open
 * pictures or build the seal also turn standard exceptions into false. ConvertToBitmap and
 * MakeSealImage share m_bConverted, which tells whether the picture had to be rewritten as a
 * bitmap or can be read where it is. MakeSealImage commits the finished mask first and colours it
 * in place afterwards, so the colour step needs the file on disk.
 */
#include "pdfoutput/image_construct.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <sstream>

#include "corelib/qxcolor.h"
#include "corelib/qxtempfile.h"
#include "fpbase/atomic_file.h"
#include "pdfwriter/seal_mask.h"
#include "seals/seal_data.h"
#include "seals/seal_preview.h"
#include "viewkit/image_document.h"

namespace {

std::string constructPath(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The lowest byte is the first component: 0x00332211 gives (0x11, 0x22, 0x33). The top byte is
// dropped.
QXCommonNS::QXColor constructColor(int32_t c) { return QXCommonNS::QXColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

CImageConstruct::~CImageConstruct() = default;

bool CImageConstruct::ConvertToBitmap(const icu::UnicodeString& source, const icu::UnicodeString& bitmap) {
  try {
    Viewkit::ImageDocument doc;
    // A source that does not open still answers true and leaves m_bConverted as the caller set it.
    if (!doc.openDocument(source)) return true;
    if (doc.getType() == Viewkit::ImageDocument::kTypeBmp) {
      m_bConverted = false;
    } else {
      const SIZE size = doc.getSize();
      doc.makeBmp(96, icu::UnicodeString(u"500px"), RECT{0, 0, size.cx, size.cy}, bitmap);
      m_bConverted = true;
    }
    doc.closeDocument();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CImageConstruct::LoadPreviewImage(const RECT* rect, const icu::UnicodeString& image,
                                       const icu::UnicodeString& bitmap) {
  try {
    Viewkit::ImageDocument doc;
    if (!doc.openDocument(image)) return true;
    int width = 0, height = 0;
    // Just the size of the rectangle counts, not its position, and abs accepts swapped edges.
    if (rect) {
      width = std::abs(rect->right - rect->left);
      height = std::abs(rect->bottom - rect->top);
    } else {
      width = doc.getSize().cx;
      height = doc.getSize().cy;
    }
    // A square of the larger side, centred on the smaller.
    RECT square;
    // The offset on the shorter axis is negative, so the square reaches past the picture on both
    // sides. A 200 by 100 picture gives (0, -50, 200, 150).
    if (height < width)
      square = RECT{0, (height - width) / 2, width, width + (height - width) / 2};
    else
      square = RECT{(width - height) / 2, 0, height + (width - height) / 2, height};
    doc.makeBmp(96, icu::UnicodeString(u"32px"), square, bitmap);
    doc.closeDocument();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CImageConstruct::MakeSealImage(CSealData& seal, const icu::UnicodeString& path) {
  bool answer = true;
  try {
    icu::UnicodeString source = seal.m_strFileName;
    QXCommonNS::QXTempFile temp(nullptr, icu::UnicodeString(u"wbk"), icu::UnicodeString(u".img"));
    // With any other m_nWork no mask is made, and the file already at path just gets the colour.
    if (seal.m_nWork == 0) {
      m_bConverted = true;
      if (!ConvertToBitmap(source, temp.getFileName())) return false;
      if (m_bConverted) source = temp.getFileName();
      std::ifstream in(constructPath(source), std::ios::binary);
      if (!in) return false;
      // Typed percentages outside 0..100 give a clear or a full ink.
      const double opacity = std::clamp(1.0 - seal.m_nOpacity / 100.0, 0.0, 1.0);
      std::ostringstream mask;
      QXCommonNS::QXColor placeholder;
      answer = DibToMaskPng(in, mask, placeholder, opacity, 0);
      if (answer) {
        fpbase::AtomicFile out(constructPath(path));
        answer = out.open() && out.write(mask.str()) && out.commit();
      }
    }
    if (answer) {
      // Opening for both reading and writing keeps the content and creates nothing. If the file
      // cannot be opened, the colour is skipped and the answer stays true.
      std::fstream io(constructPath(path), std::ios::in | std::ios::out | std::ios::binary);
      if (io) PatchPngColor(io, seal.m_crColor);
    }
  } catch (const std::exception&) {
    return false;
  }
  return answer;
}

bool CImageConstruct::RenderSealPreview(CSealData& seal, const icu::UnicodeString& path, void*) {
  return WriteSealImageFile(seal, path);
}

bool PatchPngColor(std::iostream& io, int32_t color) { return SetPngMaskColor(io, constructColor(color)); }

bool PatchPngTransparency(std::iostream& io, double factor) { return SetPngMaskOpacity(io, factor); }
