/*
 * Keeps one heap-allocated record of five boxes per page, each box moved to the corner of the
 * first box and turned by the page rotation. Pages are numbered from 1. Size queries use box 1 and
 * fall back on box 0 when box 1 is empty.
 */
#include "pdfwriter/page_bounds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

bool isEmpty(const PWFloatRect& r) { return r.right - r.left <= 0 || r.bottom - r.top <= 0; }

}  // namespace

CPWAllPageBounds::~CPWAllPageBounds() {
  // m_pages owns the records that AddPageBounds allocates.
  for (CPWPageBounds* p : m_pages) delete p;
}

CPWPageBounds CPWAllPageBounds::MakePageBounds(const PWFloatRect& b0, const PWFloatRect& b1, const PWFloatRect& b2,
                                               const PWFloatRect& b3, const PWFloatRect& b4, int rotation) {
  CPWPageBounds rec;
  rec.boxes[0] = b0, rec.boxes[1] = b1, rec.boxes[2] = b2, rec.boxes[3] = b3, rec.boxes[4] = b4;
  const float bx0 = std::min(b0.left, b0.right), bx1 = std::max(b0.left, b0.right);
  const float by0 = std::min(b0.top, b0.bottom), by1 = std::max(b0.top, b0.bottom);
  for (PWFloatRect& r : rec.boxes) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    float w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) {
      r = PWFloatRect{};
      continue;
    }
    // Distances from the box to the four sides of the first box; a rotation only changes which two
    // become the new left and top. In a first box of 100 x 200, a box from (10, 20) to (40, 60)
    // has dl 10 and db 140, so at 90 degrees it becomes (140, 10) to (180, 40).
    float dl = r.left - bx0, dt = r.top - by0, dr = bx1 - r.right, db = by1 - r.bottom;
    switch (rotation) {
      case 0: r = PWFloatRect{dl, dt, dl + w, dt + h}; break;
      case 90: case -270: r = PWFloatRect{db, dl, db + h, dl + w}; break;
      case 180: case -180: r = PWFloatRect{dr, db, dr + w, db + h}; break;
      case 270: case -90: r = PWFloatRect{dt, dr, dt + h, dr + w}; break;
      default: break;
    }
  }
  return rec;
}

void CPWAllPageBounds::AddPageBounds(int rotation, const PWFloatRect& b0, const PWFloatRect& b1,
                                     const PWFloatRect& b2, const PWFloatRect& b3, const PWFloatRect& b4) {
  m_pages.push_back(new CPWPageBounds(MakePageBounds(b0, b1, b2, b3, b4, rotation)));
}

PWFloatRect CPWAllPageBounds::GetPageBounds(int page) const {
  if (page < 1 || page > static_cast<int>(m_pages.size())) throw std::out_of_range("page bounds");
  const CPWPageBounds& rec = *m_pages[page - 1];
  return isEmpty(rec.boxes[1]) ? rec.boxes[0] : rec.boxes[1];
}

const CPWPageBounds& CPWAllPageBounds::GetPageRecord(int page) const {
  if (page < 1 || page > static_cast<int>(m_pages.size())) throw std::out_of_range("page bounds");
  return *m_pages[page - 1];
}

void CPWAllPageBounds::GetPageSize(const CPWPageBounds& rec, float& width, float& height) {
  const PWFloatRect& r = isEmpty(rec.boxes[1]) ? rec.boxes[0] : rec.boxes[1];
  width = std::fabs(r.right - r.left);
  height = std::fabs(r.bottom - r.top);
}
