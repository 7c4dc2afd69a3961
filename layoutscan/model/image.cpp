#include "image.h"

#include <algorithm>
#include <cmath>

#include "fpbase/atomic_file.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {
// Clip references and data beyond these are not taken from one image record.
constexpr int32_t kMaxClipRefs = 1 << 20;
}  // namespace

CPDFImgPty::CPDFImgPty(const PdfImageTD& s) {
  if (s.clipRefs && s.clipCount > 0) clipRefs.assign(s.clipRefs, s.clipRefs + std::min(s.clipCount, kMaxClipRefs));
  kind = s.kind;
  const float x = finiteOr0(s.x), y = finiteOr0(s.y);
  const float w = finiteOr0(s.width), h = finiteOr0(s.height);
  const float sx = finiteOr0(s.scaleX), sy = finiteOr0(s.scaleY);
  top = sy < 0 ? y : y - h * sy;
  left = sx < 0 ? x - w * sx : x;
  if (std::fabs(left) < 0.001f) left = 0;
  if (std::fabs(top) < 0.001f) top = 0;
  const float g[6] = {s.width, s.height, s.extra[0], s.extra[1], s.scaleX, s.scaleY};
  std::copy(g, g + 6, geometry);
}

RectTD imageRect(const PdfImageTD& s) {
  const float x = finiteOr0(s.x), y = finiteOr0(s.y);
  RectTD r{x, y - finiteOr0(s.height) * finiteOr0(s.scaleY), x + finiteOr0(s.width) * finiteOr0(s.scaleX), y};
  NormalizeRect(r);
  return r;
}

const char* CPDFImage::extensionOf(int32_t kind) {
  switch (kind) {
    case 1: return ".bmp";
    case 2: return ".jpeg";
    case 3: case 4: return ".png";
    default: return "";
  }
}

CPDFImage::CPDFImage(const PdfImageTD& source) : property(source) {
  objKind = 11;
  state = -1;
}

CPDFImage::CPDFImage(const PdfImageTD& source, const std::string& filePrefix, int32_t number)
    : imageNumber(number), property(source) {
  objKind = 11;
  fileName = filePrefix + std::to_string(number) + extensionOf(property.kind);
  // The engine's count never reaches past what its buffer holds.
  int32_t n = source.data.data && source.data.length > 0 ? source.data.length : 0;
  if (source.data.capacity > 0) n = std::min(n, source.data.capacity);
  fpbase::AtomicFile out(fileName);
  // A file that cannot be written leaves the object whole: the page goes on without it.
  written = out.open() && (n == 0 || out.write(source.data.data, static_cast<size_t>(n))) && out.commit();
  state = -1;
}

}  // namespace LAYOUTSCAN
