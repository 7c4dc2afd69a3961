#include "path_split.h"

#include <cmath>
#include <new>

#include "page.h"

namespace LAYOUTSCAN {

namespace {

std::unique_ptr<CPDFGraphic> makePiece(const CPDFGraphic& whole, int32_t from, int32_t to, bool close, int line) {
  std::vector<PdfPathSegmentTD> segs;
  try {
    segs.reserve(static_cast<size_t>(whole.segmentCount()));
    for (int32_t i = from; i < to && i < whole.segmentCount(); ++i) segs.push_back(whole.segments()[i]);
    if (close && !segs.empty() && segs.back().kind != 7) {
      PdfPathSegmentTD c;
      c.kind = 7;
      segs.push_back(c);
    }
    return std::make_unique<CPDFGraphic>(whole, std::move(segs));
  } catch (const std::bad_alloc&) {
    throw LAYOUTSCAN_Error{5001, "lyscn_page", line};
  }
}

bool within50(const RectTD& a, const RectTD& b) {
  return std::fabs(a.x1 - b.x1) < 50 && std::fabs(a.y1 - b.y1) < 50 && std::fabs(a.x2 - b.x2) < 50 &&
         std::fabs(a.y2 - b.y2) < 50;
}

}  // namespace

bool splitPath(const CPDFPage& page, CPDFGraphic& g, std::vector<std::unique_ptr<CPDFGraphic>>& pieces) {
  std::vector<int32_t>& ends = g.closeIndices;
  if (!ends.empty()) {
    const size_t firstPiece = pieces.size();
    for (size_t k = 1; k <= ends.size(); ++k) {
      const int32_t to = k < ends.size() ? ends[k] : g.segmentCount();
      auto piece = makePiece(g, ends[k - 1] + 1, to, true, 324);
      if (piece->segmentCount() == 0) continue;
      piece->clipList = g.clipList;
      piece->path.clipCount = static_cast<int32_t>(piece->clipList.size());
      piece->path.clipRefs = piece->clipList.empty() ? nullptr : piece->clipList.data();
      piece->computeBounds();
      pieces.push_back(std::move(piece));
    }
    g.computeBounds();
    bool whole = false;
    for (size_t i = firstPiece; i < pieces.size(); ++i) whole = whole || within50(pieces[i]->rect, g.rect);
    if (whole) {
      pieces.resize(firstPiece);
    } else {
      g.rect = RectTD{0, 0, 0, 0};
      const int32_t first = ends[0];
      if (first < g.segmentCount()) {
        g.segmentAt(first).kind = 7;
        g.truncate(first + 1);
      }
    }
    ends.clear();
    g.rectCount = 0;
    return true;
  }

  g.computeBounds();
  const float pageHeight = static_cast<float>(page.pageHeight / 20);
  if (g.rectCount == g.segmentCount() && g.clipList.empty() && g.rect.y2 - g.rect.y1 > 0.6f * pageHeight &&
      g.rect.x2 - g.rect.x1 > 150) {
    for (int32_t i = 0; i < g.segmentCount(); ++i) {
      const PdfPathSegmentTD& s = g.segments()[i];
      if (s.kind == 2 && std::fabs(s.x1 - s.x2) > 100 && std::fabs(s.y1 - s.y2) > 100) ends.push_back(i);
    }
  }
  if (ends.size() >= 2) {
    for (size_t k = 1;; ++k) {
      const int32_t to = k < ends.size() ? ends[k] + 1 : g.segmentCount();
      auto piece = makePiece(g, ends[k - 1] + 1, to, false, 278);
      if (piece->segmentCount() > 0) {
        piece->computeBounds();
        pieces.push_back(std::move(piece));
      }
      if (to >= g.segmentCount()) break;
    }
    g.truncate(ends[0] + 1);
  }
  ends.clear();
  g.rect = RectTD{0, 0, 0, 0};
  g.rectCount = 0;
  return true;
}

}  // namespace LAYOUTSCAN
