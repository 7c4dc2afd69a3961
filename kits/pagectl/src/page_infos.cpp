// Page boxes and rotations as the file gives them, through the page re-use
// tool (the renderer does not tell them), settled the way viewers settle
// them: missing boxes take their defaults and every box lies within the
// media box.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "pagereuse/pdftool_page.h"
#include "pdfctrl_impl.h"

namespace Viewkit {

namespace {

FloatRect normalised(float x1, float y1, float x2, float y2) {
  return FloatRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

FloatRect clipTo(const FloatRect& r, const FloatRect& m) {
  FloatRect c{std::max(r.left, m.left), std::max(r.top, m.top), std::min(r.right, m.right),
              std::min(r.bottom, m.bottom)};
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

}  // namespace

bool readPageInfos(const std::string& path, const std::string& password, int32_t pageCount,
                   std::vector<PageInfo>& out) {
  out.clear();
  try {
    PDF_TOOL::CPDFToolPage tool(path.c_str(), password);
    if (tool.init() != 0 || tool.getPageCount() != pageCount) return false;
    out.resize(static_cast<size_t>(pageCount));
    using Box = PDF_TOOL::CPDFToolPage::EBox;
    for (int32_t page = 1; page <= pageCount; ++page) {
      PageInfo& pi = out[static_cast<size_t>(page - 1)];
      for (int k = kMediaBox; k <= kArtBox; ++k) {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (tool.getPageBox(page, static_cast<Box>(k), x1, y1, x2, y2) != 0) return false;
        pi.boxes[k] = normalised(x1, y1, x2, y2);
      }
      const FloatRect media = pi.boxes[kMediaBox];
      if (!(media.right - media.left > 0) || !(media.bottom - media.top > 0)) return false;
      for (int k = kCropBox; k <= kArtBox; ++k) pi.boxes[k] = clipTo(pi.boxes[k], media);
      int32_t r = 0;
      if (tool.getPageRotate(page, r) != 0) return false;
      r %= 360;
      if (r < 0) r += 360;
      pi.fileRotation = r % 90 == 0 ? r : 0;
    }
    return true;
  } catch (...) {
    out.clear();
    return false;
  }
}

bool looksLikePdf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[1024];
  in.read(head, sizeof head);
  const std::string bytes(head, static_cast<size_t>(in.gcount()));
  return bytes.find("%PDF-") != std::string::npos;
}

}  // namespace Viewkit
