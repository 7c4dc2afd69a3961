// Pictures become one-page papers: the viewer kit's image document writes
// the picture as a PDF page of its own size, which is then opened as any
// paper.
#include <cstring>
#include <fstream>

#include "pdfctrl_impl.h"

#if __has_include("viewkit/image_document.h")
#include "viewkit/image_document.h"
#define PAGECTL_HAS_PICTURES 1
#endif

namespace Viewkit {

namespace {

// The signatures of the picture formats a paper may come from.
bool hasPictureSignature(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[8] = {};
  in.read(reinterpret_cast<char*>(b), sizeof b);
  const auto n = in.gcount();
  if (n < 2) return false;
  if (b[0] == 0xFF && b[1] == 0xD8) return true;             // JPEG
  if (b[0] == 'B' && b[1] == 'M') return true;               // BMP
  if (n >= 4 && std::memcmp(b, "\x89PNG", 4) == 0) return true;
  if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0)) return true;
  if (n >= 4 && std::memcmp(b, "GIF8", 4) == 0) return true;
  return false;
}

}  // namespace

bool pictureToPdf(const std::string& path, const std::string& pdfPath, bool& recognised, std::string& message) {
  recognised = hasPictureSignature(path);
#ifdef PAGECTL_HAS_PICTURES
  ImageDocumentExt image;
  if (!image.openDocument(icu::UnicodeString::fromUTF8(path))) {
    image.getErrorMessage().toUTF8String(message);
    return false;
  }
  recognised = true;
  if (!image.makePdf(icu::UnicodeString::fromUTF8(pdfPath))) {
    image.getErrorMessage().toUTF8String(message);
    return false;
  }
  return true;
#else
  (void)pdfPath;
  message = "この版では画像を用紙として開けません。";
  return false;
#endif
}

}  // namespace Viewkit
