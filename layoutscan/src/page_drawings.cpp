// The page's drawings: graphics that leave as records of the graphics work file, each
// with the engine's path record (312 bytes, in the engine's 32-bit layout with its
// pointer words 0), the segment count and the segments.
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "analyser.h"
#include "graphic.h"
#include "record_block.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

void word(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}
void f32(std::string& b, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  word(b, u);
}
void colour(std::string& b, const PdfColorTD& c) {
  f32(b, c.red);
  f32(b, c.green);
  f32(b, c.blue);
  word(b, static_cast<uint32_t>(c.space));
  for (int32_t w : c.words) word(b, static_cast<uint32_t>(w));
}

}  // namespace

// The path record of the graphics work file; on a vertical page the points' x are taken
// from the page's right edge, and point counts carrying the analysis's marks keep their
// low byte (both in the graphic's own segments, as the record says).
void WritePathRecord(std::ostream& out, CPDFGraphic& g, int32_t pageWidthTwips, bool vertical) {
  if (!out.good()) return;
  const PdfGraphicTD& p = g.path;
  std::string b;
  word(b, static_cast<uint32_t>(g.segmentCount()));
  word(b, static_cast<uint32_t>(p.pointCount));
  word(b, 0);
  const PdfPathStateTD& st = p.state;
  f32(b, st.lineWidth);
  word(b, static_cast<uint32_t>(st.dashCount));
  f32(b, st.dashPhase);
  for (float d : st.dashLengths) f32(b, d);
  word(b, static_cast<uint32_t>(st.lineCap));
  word(b, static_cast<uint32_t>(st.lineJoin));
  f32(b, st.miterLimit);
  for (int32_t w : st.words) word(b, static_cast<uint32_t>(w));
  colour(b, st.stroke);
  colour(b, st.fill);
  for (int32_t w : st.tail) word(b, static_cast<uint32_t>(w));
  word(b, static_cast<uint32_t>(p.clipCount));
  word(b, 0);
  word(b, static_cast<uint32_t>(p.itemNumber));
  b.append(p.name, sizeof p.name);
  word(b, static_cast<uint32_t>(p.paintOp));
  b.resize(312, '\0');
  const int32_t n = g.segmentCount();
  word(b, static_cast<uint32_t>(n > 0 ? n : 0));
  const float edge = static_cast<float>(pageWidthTwips / 20);
  for (int32_t i = 0; i < n; ++i) {
    PdfPathSegmentTD& s = g.segmentAt(i);
    // The second word is the point count; above 255 it carries the analysis's marks.
    if (s.flags > 255) s.flags &= 0xFF;
    const int32_t points = s.flags;
    if (vertical) {
      float* xs[3] = {&s.x1, &s.x2, &s.x3};
      for (int32_t k = 0; k < points && k < 3; ++k) *xs[k] = edge - *xs[k];
    }
    word(b, static_cast<uint32_t>(s.kind));
    word(b, static_cast<uint32_t>(s.flags));
    for (float v : {s.x1, s.y1, s.x2, s.y2, s.x3, s.y3}) f32(b, v);
    word(b, static_cast<uint32_t>(s.extra[0]));
    word(b, static_cast<uint32_t>(s.extra[1]));
  }
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
}

bool CLayoutscan::isDrawing(const CPDFGraphic& g) {
  const int32_t n = g.segmentCount();
  int32_t drawn = 0;
  for (int32_t i = 0; i < n; ++i) {
    const PdfPathSegmentTD& s = g.segments()[i];
    if (s.flags < 256 && s.kind >= 1 && s.kind <= 5) ++drawn;
  }
  return drawn >= 1 && 3 * drawn >= n;
}

namespace {

// Whether the graphic lies on the page's tables: within one (or its near box), or
// within tables that continue one another to the right or downwards.
bool onTables(const CPDFPage& page, const RectTD& in) {
  RectTD P{};
  for (const auto& [tk, t] : page.objectMap) {
    if (!t || (t->flags & 0x8000)) continue;
    RectTD B = t->rect;
    if (t->flags & 0x200) {
      B.x1 -= 25;
      B.x2 += 25;
      B.y1 -= 15;
      B.y2 += 15;
    }
    if (t->containsRect(in.x1, in.y1, in.x2, in.y2) || CPDFObj::RectContainsNear(&in, B.x1, B.y1, B.x2, B.y2))
      return true;
    if (std::fabs(B.y1 - P.y1) < kNear && std::fabs(B.x1 - P.x2) < 25) {
      P.x2 = B.x2;
    } else if (std::fabs(B.x1 - P.x1) < kNear && std::fabs(B.x2 - P.x2) < kNear && std::fabs(B.y1 - P.y2) < 25) {
      P.y2 = B.y2;
    } else {
      P = B;
      continue;
    }
    if (CPDFObj::RectContainsNear(&in, P.x1, P.y1, P.x2, P.y2)) return true;
  }
  return false;
}

// The points' x taken from the page's right edge (a point count without the rule mark).
void mirrorPoints(CPDFGraphic& g, int32_t pageWidthTwips) {
  const float edge = static_cast<float>(pageWidthTwips / 20);
  for (int32_t i = 0; i < g.segmentCount(); ++i) {
    PdfPathSegmentTD& s = g.segmentAt(i);
    const int32_t points = s.flags & 0xFF;
    float* xs[3] = {&s.x1, &s.x2, &s.x3};
    for (int32_t k = 0; k < points && k < 3; ++k) *xs[k] = edge - *xs[k];
  }
}

}  // namespace

bool CLayoutscan::writePageDrawings() {
  if (options & kOptNoDrawing) return true;
  if (!drawFile_.good()) return false;
  CPDFPage& page = page_;
  // A group whose picture cannot be made is left out; the page goes on.
  for (const auto& [n, group] : page.shapeGroups) writeGroupEmf(group.items);
  const bool vertical = page.directionBalance < 0;
  for (auto it = page.graphicMap.begin(); it != page.graphicMap.end();) {
    auto* g = dynamic_cast<CPDFGraphic*>(it->second);
    if (!g) break;
    if (g->flags & 0x900) {
      ++it;
      continue;
    }
    const RectTD& r = g->rect;
    RectTD in{0, 0, r.x2 - (r.x2 - r.x1) / 20, r.y2 - (r.y2 - r.y1) / 20};
    in.x1 = r.x1 + (in.x2 - r.x1) / 6;
    in.y1 = r.y1 + (in.y2 - r.y1) / 6;
    bool passed = onTables(page, in);
    for (const RectTD& k : page.protectedRects) passed = passed || CPDFObj::RectContainsNear(&r, k.x1, k.y1, k.x2, k.y2);
    if (passed || !isDrawing(*g)) {
      ++it;
      continue;
    }
    auto start = it, end = it;
    int32_t bridges = 0, rectFill = 0;
    if (!page.findFigureRun(start, end, bridges, rectFill) || start != it || end == it) {
      emitGraphic(page.graphicMap, it, true);
      ++it;
      continue;
    }
    // The run is one picture; its points are mirrored here on a vertical page (the
    // picture writer draws them as they are).
    std::vector<KeyedListTD> items;
    for (auto k = it; k != end; ++k) {
      auto* member = dynamic_cast<CPDFGraphic*>(k->second);
      if (!member) continue;
      if (vertical) mirrorPoints(*member, page.pageWidth);
      KeyedListTD item(21, member->path.itemNumber);
      item.value = k->first;
      items.push_back(std::move(item));
    }
    writeGroupEmf(items);
    it = end;
  }
  return true;
}

bool CLayoutscan::emitGraphic(ObjectMapTD& graphics, ObjectMapTD::iterator at, bool enlist) {
  auto* g = at == graphics.end() ? nullptr : dynamic_cast<CPDFGraphic*>(at->second);
  if (!g) return false;
  if (enlist) {
    page_.outputItems.emplace_back(21, at->first);
    return true;
  }
  if (!newListNode()) return false;
  fillGraphicNode(*lastNode(), g->path);
  RecordBlock<12> head;
  head.put32<0>(graphicRecordCounter);
  head.put32<4>(nextObjectId);
  head.put32<8>(graphicRecordCounter);
  drawFile_.write(reinterpret_cast<const char*>(head.bytes), 12);
  page_.shapeIds.insert(nextObjectId);
  ++graphicRecordCounter;
  // The clip references are positions in the clip table; the record carries them
  // counted from the clip map's first entry. One the table does not hold stays as it is.
  if (g->path.clipRefs && g->path.clipCount > 0) {
    std::vector<int32_t> positions;
    const int32_t base = clipIndexMap.empty() ? 0 : clipIndexMap.begin()->second;
    for (int32_t i = 0; i < g->path.clipCount; ++i) {
      int32_t& r = g->path.clipRefs[i];
      if (r < 0 || r >= static_cast<int32_t>(clips.size()) || r - base < 0) continue;
      r -= base;
      positions.push_back(r);
    }
    if (!positions.empty()) page_.shapeClipRefs[nextObjectId] = std::move(positions);
  }
  ++nextObjectId;
  std::ostringstream block;
  WritePathRecord(block, *g, page_.pageWidth, page_.directionBalance < 0);
  const std::string bytes = block.str();
  RecordBlock<4> length;
  length.put32<0>(static_cast<int32_t>(bytes.size()));
  drawFile_.write(reinterpret_cast<const char*>(length.bytes), 4);
  drawFile_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  drawFile_.flush();
  return drawFile_.good();
}

}  // namespace LAYOUTSCAN
