// The shape list handed to document converters: a node per drawn object with its box
// in twips, its order and, for text frames, the character grid of 210-twip cells.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "analyser.h"
#include "line.h"
#include "shape_fields.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {


// The fields every text frame shares: number, kind 0x100, class 3, no file, the flags,
// the identity matrix and the order after the page's drawings.
void frameHead(ShapeNodeTD& n, int32_t object, const CPDFPage& page) {
  put32(n, 0, object);
  put32(n, 4, 0x100);
  put32(n, 8, 3);
  put32(n, 12, -1);
  put32(n, 28, 1);
  put32(n, 32, 1);
  put32(n, 52, page.highestDrawOrder + 1);
  // Only the diagonal is written; the words at 64 and 72 are already zero because newListNode
  // value-initialises the node.
  putDouble(n, 56, 1);
  putDouble(n, 80, 1);
  put32(n, 104, 1);
  put32(n, 224, 210);
}

// The stored order is left, right, top, bottom, not the x1, y1, x2, y2 order of RectTD.
void setBox(ShapeNodeTD& n, int32_t l, int32_t r, int32_t t, int32_t b) {
  put32(n, 36, l);
  put32(n, 40, r);
  put32(n, 44, t);
  put32(n, 48, b);
}

void grid(ShapeNodeTD& n, int32_t perLine, int32_t lines, int32_t direction) {
  // A frame shorter than one 210-twip cell along its line divides to 0 and gets 80 characters
  // instead.
  put32(n, 228, perLine > 0 ? perLine : 80);
  put32(n, 232, lines);
  put32(n, 244, direction);
}

// On a vertical page left and right are taken from the page's right edge.
void mirror(ShapeNodeTD& n, const CPDFPage& page) {
  if (page.directionBalance >= 0) return;
  // After this the left field is the larger one: 1000 and 3000 on a page 12000 wide become 11000
  // and 9000. Sizes must therefore be taken before the call or as absolute values.
  put32(n, 36, page.pageWidth - get32(n, 36));
  put32(n, 40, page.pageWidth - get32(n, 40));
}

// The frame of a paragraph box of kind, size s and pitch i; top widened by the pitch
// beyond the size (weighted by weight).
void paragraphFrame(ShapeNodeTD& n, const CPDFPage& page, const RectTD& r, int32_t kind, float s, float i, int32_t rotation,
                    float weight) {
  // With size 10 and pitch 14 the frame gains 4 points on the far side. At weight 1.2 the top
  // moves up by only 14 - 12 = 2.
  const float D = std::fabs(std::fabs(i) - std::fabs(s));
  const float Dtop = std::fabs(std::fabs(i) - std::fabs(weight * s));
  const int32_t left = twips(r.x1), top = twips(r.y1 - Dtop);
  int32_t right, bottom;
  // Kind 1 swaps the axes: the pitch allowance goes to the right edge and the extra 100 twips to
  // the bottom. For other kinds it is the other way round. The 100 twips are added only if the
  // frame then still ends before the page edge.
  if (kind == 1) {
    right = twips(r.x2 + D);
    bottom = twips(r.y2) + 100 < page.pageHeight ? twips(r.y2) + 100 : twips(r.y2);
  } else {
    right = twips(r.x2) + 100 < page.pageWidth ? twips(r.x2) + 100 : twips(r.x2);
    bottom = twips(r.y2 + D);
  }
  setBox(n, left, right, top, bottom);
  const int32_t W = right - left, Ht = bottom - top;
  if (kind == 1) {
    // Each 210-twip cell counts as two characters along the line. A vertical frame 4200 high and
    // 2100 wide gets 40 per line and 10 lines.
    grid(n, (Ht / 210) * 2, W / 210, rotation == 270 && page.rotation == 0 ? 0 : 1);
  } else {
    int32_t direction = 0;
    if (page.rotation == 0 && rotation == 270) direction = 2;
    else if (page.rotation == 0 && rotation == 90) direction = 3;
    grid(n, (W / 210) * 2, Ht / 210, direction);
  }
  mirror(n, page);
}

}  // namespace

// Appends a zeroed node and chains it to the one before through next. The emitting methods fill it
// through lastNode() straight afterwards, so no other node may be added in between. A failed
// allocation returns false and leaves the list unchanged.
bool CLayoutscan::newListNode() {
  auto* n = new (std::nothrow) ShapeNodeTD{};
  if (!n) return false;
  if (!shapes_.empty()) shapes_.back()->next = n;
  shapes_.emplace_back(n);
  return true;
}

// Uses nextObjectId without advancing it; emitParagraph does that once the content is written.
bool CLayoutscan::fillParagraphNode(ShapeNodeTD& n, const CPDFPara& p) {
  frameHead(n, nextObjectId, page_);
  paragraphFrame(n, page_, p.rect, p.kind, p.charSize, p.linePitch, p.rotation, 1.0f);
  return true;
}

// Hands the union of the paragraphs' boxes back through box, which emitTable passes on to the
// writer. Indices without a paragraph are skipped.
bool CLayoutscan::fillParagraphGroupNode(RectTD& box, ShapeNodeTD& n, const std::vector<int32_t>& paragraphs) {
  box = RectTD{};
  const CPDFPara* first = nullptr;
  for (int32_t k : paragraphs) {
    auto it = page_.paragraphMap.find(k);
    if (it == page_.paragraphMap.end() || !it->second) continue;
    // Kind, size, pitch and rotation come from the paragraph listed first and from no other. If
    // that one is missing, the node keeps its head fields but gets no box or grid.
    if (!first && k == paragraphs.front()) first = it->second;
    UniteRect(box, it->second->rect);
  }
  frameHead(n, nextObjectId, page_);
  if (!first) return true;
  paragraphFrame(n, page_, box, first->kind, first->charSize, first->linePitch, first->rotation, 1.2f);
  return true;
}

bool CLayoutscan::fillLineNode(ShapeNodeTD& n, const CPDFLine& line) {
  frameHead(n, nextObjectId, page_);
  RectTD b = MakeRunRect(line);
  // Brings negative angles into 0 to 359, so -90 is handled as 270.
  const int32_t R = ((line.angle % 360) + 360) % 360;
  const float h = line.height;
  // Lines turned by 90 degrees on a page with negative directionBalance are laid out like vertical
  // ones.
  if (line.isVertical() || (R == 90 && page_.directionBalance < 0)) {
    b.x1 -= 0.1f * h;
    const int32_t bottom = twips(b.y2) + 100 < page_.pageHeight ? twips(b.y2) + 100 : twips(b.y2);
    setBox(n, twips(b.x1), twips(b.x2), twips(b.y1), bottom);
    int32_t direction = 1;
    if (R == 270 && page_.rotation == 0) direction = 0;
    else if (R == 0 && page_.rotation == 90) direction = 2;
    grid(n, ((bottom - twips(b.y1)) / 210) * 2, (twips(b.x2) - twips(b.x1)) / 210, direction);
  } else {
    b.y1 += 0.1f * h;
    const int32_t right = twips(b.x2) + 100 < page_.pageWidth ? twips(b.x2) + 100 : twips(b.x2);
    int32_t bottom = twips(b.y2);
    int32_t direction = 0;
    if (R == 270 && page_.rotation == 0) {
      // For a line turned by 270 degrees on an unrotated page, the bottom edge moves up by one
      // line height before the grid is counted.
      bottom -= twips(h);
      direction = 2;
    } else if (R == 90 && page_.rotation == 0) {
      direction = 3;
    }
    setBox(n, twips(b.x1), right, twips(b.y1), bottom);
    grid(n, ((right - twips(b.x1)) / 210) * 2, (bottom - twips(b.y1)) / 210, direction);
  }
  mirror(n, page_);
  return true;
}

bool CLayoutscan::fillTableNode(ShapeNodeTD& n, CPDFTable& t) {
  frameHead(n, nextObjectId, page_);
  int32_t bottom;
  // Without 0x200 the frame grows by one point per entry: 12 entries add 240 twips. The count is
  // also stored in the table, so this call changes t.
  if (t.flags & 0x200) {
    bottom = twips(t.rect.y2);
  } else {
    t.entryListSize = static_cast<int32_t>(t.entries.size());
    bottom = twips(t.rect.y2 + static_cast<float>(t.entryListSize));
  }
  setBox(n, twips(t.rect.x1), twips(t.rect.x2), twips(t.rect.y1), bottom);
  mirror(n, page_);
  // The edges are read back after mirror, which may have put left beyond right, hence the absolute
  // values.
  const int32_t W = std::abs(get32(n, 40) - get32(n, 36)), Ht = std::abs(get32(n, 48) - get32(n, 44));
  grid(n, (W / 210) * 2, Ht / 210, 0);
  return true;
}

// Turns the image matrix into a box, a rotation and a size in twips. It reads extFileCounter and
// nextObjectId as they stand, so emitImage must advance them only afterwards.
bool CLayoutscan::fillImageNode(PdfImageTD im, ShapeNodeTD& n) {
  const double a = finiteOr0(im.matrix[0]), b = finiteOr0(im.matrix[1]), c = finiteOr0(im.matrix[2]),
               d = finiteOr0(im.matrix[3]);
  const double sx = std::sqrt(a * a + b * b), sy = std::sqrt(c * c + d * d);
  put32(n, 0, nextObjectId);
  put32(n, 4, 0x3001);
  put32(n, 8, 1);
  put32(n, 12, extFileCounter);
  put32(n, 28, 1);
  put32(n, 32, 1);
  put32(n, 104, 1);
  int32_t pw = twips(sx), ph = twips(sy);
  // A matrix whose first row has no length counts as unrotated, which avoids a division by zero.
  double sine = sx > 0 ? b / sx : 0, cosine = sx > 0 ? a / sx : 1;
  if (sine > 0.99) sine = 1;
  if (sine < -0.99) sine = -1;
  if (cosine > 0.99) cosine = 1;
  if (cosine < -0.99) cosine = -1;
  // The arcsine covers only -90 to 90 degrees, and the sign of the cosine unfolds the rest. For
  // 150 degrees the sine is 0.5 and the cosine negative, so v = 30 becomes 180 - 30 = 150.
  const int32_t v = truncToInt(std::asin(sine) / 3.14159 * 180);
  const int32_t w = cosine >= 0 ? v : sine >= 0 ? 180 - v : -v - 180;
  put32(n, 132, im.kind == 1 ? 6 : im.kind == 2 ? 3 : (im.kind == 3 || im.kind == 4) ? 2 : 0);
  // B is the image's turn in the opposite sense, A the page's and C their sum, each kept within 0
  // to 359. An image at 90 degrees on a page at 270 gives B = 270 and C = 180.
  const int32_t B = ((360 - w) % 360 + 360) % 360, A = ((page_.rotation % 360) + 360) % 360, C = (B + A) % 360;
  float width = im.width, height = im.height, scaleX = im.scaleX, scaleY = im.scaleY;
  // Width and height change places when the turns add up to an odd quarter: B = 90 with A = 0
  // swaps them, B = 90 with A = 90 does not.
  if ((B == 90 || B == 270 || A == 90 || A == 270) && (B + A) % 180 > 1) {
    std::swap(width, height);
    std::swap(scaleX, scaleY);
  }
  put32(n, 52, im.itemNumber);
  float F = std::fabs(scaleX * width), Hs = std::fabs(scaleY * height);
  MatrixTD m{static_cast<float>(a), static_cast<float>(b), static_cast<float>(c), static_cast<float>(d), im.matrix[4],
             im.matrix[5]};
  RotateMatrix(m, B);
  // A negative a left after the rotation means a mirrored axis. If it cancels the width to within
  // 3 points, as -99 does with 100, the width takes the sign; otherwise the height does.
  if (m.a < 0) {
    if (std::fabs(F + m.a) < 3) F = -F;
    else Hs = -Hs;
  }
  if (m.d < 0) {
    if (std::fabs(F + m.d) < 3) F = -F;
    else Hs = -Hs;
  }
  const float I = C == 180 || C == 270 ? -1.0f : 1.0f, J = C == 90 || C == 180 ? 1.0f : -1.0f;
  float K = Hs;
  if (m.d < -0.1f && std::fabs(Hs) - 1 > std::fabs(m.d) && Hs < -0.1f && J < -0.1f) K = -Hs;
  const float x = finiteOr0(im.x), y = finiteOr0(im.y);
  const float R = x + F * I, X = y + J * K;
  // F and K can be negative, so the edges are put in order before they are stored.
  setBox(n, twips(std::min(x, R)), twips(std::max(x, R)), twips(std::min(y, X)), twips(std::max(y, X)));
  put32(n, 136, pw);
  put32(n, 140, ph);
  // When the image itself is turned, the box is stored unrotated around its centre and the matrix
  // below turns it. A quarter turn of 2000 by 1000 twips keeps a box 2000 wide and 1000 high.
  if (C != 0 && C != A && !(B == 270 && A == 270)) {
    const double r = B * 3.1415925 / 180, s = std::sin(r), co = std::cos(r);
    const double hw = pw / 2.0, hh = ph / 2.0;
    const double cx = (x + (s * hh + co * hw) / 20) * 20, cy = (y - (co * hh - s * hw) / 20) * 20;
    setBox(n, truncToInt(cx - hw), truncToInt(cx + hw), truncToInt(cy - hh), truncToInt(cy + hh));
  }
  const double rc = C * 3.1415925 / 180;
  putDouble(n, 56, std::cos(rc));
  putDouble(n, 64, std::sin(rc));
  putDouble(n, 72, -std::sin(rc));
  putDouble(n, 80, std::cos(rc));
  // A half turn on an unrotated page is stored as an upright box moved up by the image height,
  // with the identity matrix in place of the rotation.
  if (C == 180 && A == 0) {
    put32(n, 44, get32(n, 44) - ph);
    put32(n, 48, get32(n, 48) - ph);
    putDouble(n, 56, 1);
    putDouble(n, 64, 0);
    putDouble(n, 72, 0);
    putDouble(n, 80, 1);
  }
  return true;
}

// Returns 0 when the image is left out, 1 when it was emitted and 5000 when no node could be made;
// emitOutputOrder treats only values above 1 as failure.
int32_t CLayoutscan::emitImage(const PdfImageTD& image, const std::string& name) {
  if (name.empty()) return 0;
  ExtFileEntryTD entry;
  // A name the entry cannot hold whole leaves the image out rather than cut.
  if (!entry.set(name, nextObjectId)) return 0;
  if (!newListNode()) return 5000;
  fillImageNode(image, *lastNode());
  if (image.clipRefs && image.clipCount > 0) {
    std::vector<int32_t> positions;
    // Clip positions are stored relative to the entry with the lowest key; references that are not
    // in the map or come before that base are dropped.
    const int32_t base = clipIndexMap.empty() ? 0 : clipIndexMap.begin()->second;
    for (int32_t i = 0; i < image.clipCount; ++i) {
      auto it = clipIndexMap.find({page_.pageNumber(), image.clipRefs[i]});
      if (it != clipIndexMap.end() && it->second - base >= 0) positions.push_back(it->second - base);
    }
    page_.shapeClipRefs[nextObjectId] = std::move(positions);
  }
  // Both counters move only now, because the node and the clip list above were written with their
  // current values.
  externalFileMap[extFileCounter++] = entry;
  page_.shapeIds.insert(nextObjectId++);
  return 1;
}

// The node covers the whole page instead of the graphic's own rectangle; the graphic is referred
// to by the file and record counters.
void CLayoutscan::fillGraphicNode(ShapeNodeTD& n, const PdfGraphicTD& path) {
  put32(n, 0, nextObjectId);
  put32(n, 4, 1);
  put32(n, 8, 0);
  put32(n, 12, extFileCounter);
  put32(n, 16, graphicRecordCounter);
  put32(n, 28, 1);
  put32(n, 32, 1);
  put32(n, 52, path.itemNumber);
  putDouble(n, 56, 1);
  putDouble(n, 80, 1);
  put32(n, 104, 1);
  // The same result mirror would give for a full-width box: left at the page width, right at 0.
  if (page_.directionBalance < 0) setBox(n, page_.pageWidth, 0, 0, page_.pageHeight);
  else setBox(n, 0, page_.pageWidth, 0, page_.pageHeight);
}

}  // namespace LAYOUTSCAN
