// Boxed text: a coloured filled shape around a paragraph, or behind runs inside one,
// becomes the paragraph's (or the runs') shading.
#include "graphic.h"
#include "layout_objects.h"
#include "line.h"
#include "page.h"
#include "tables.h"

namespace LAYOUTSCAN {

// Compares each filled shape with each paragraph. A paragraph inside the shape is shaded as a
// whole; if the shape lies inside the paragraph instead, only the runs it encloses are. Paragraphs
// out of the flow (0x40) are left alone.
void CPDFPage::markBoxedText() {
  if (graphicMap.empty() || paragraphPositions.empty()) return;
  const float H = static_cast<float>(pageHeight / 20);
  for (auto& [gn, object] : graphicMap) {
    auto* G = dynamic_cast<CPDFGraphic*>(object);
    if (!G) continue;
    const PdfGraphicTD& path = G->path;
    const int32_t parts = G->segmentCount();
    const PdfColorTD& fill = path.state.fill;
    if (path.paintOp <= 12 || parts > 10 || parts == 3) continue;
    if (fill.red > 0.99f && fill.green > 0.99f && fill.blue > 0.99f) continue;  // white shows nothing
    if (!G->hasSingleFrames()) continue;
    const RectTD g = G->rect;
    const float gh = g.y2 - g.y1;
    // The shape's colours in the colour table: the fill always, the stroke for a shape
    // that is stroked too.
    auto colourOf = [&](int16_t& first, int16_t& second) {
      const float rgb[3] = {fill.red, fill.green, fill.blue};
      const int32_t index = owner ? owner->colourIndexOf(rgb) : 0;
      if (path.paintOp != 13 && path.paintOp != 14 && owner) {
        const float stroke[3] = {path.state.stroke.red, path.state.stroke.green, path.state.stroke.blue};
        owner->colourIndexOf(stroke);
      }
      first = second = static_cast<int16_t>(index);
      // Set only here, so a shape that encloses nothing suitable does not get the mark.
      G->flags |= 0x100;
    };
    for (const ParaPositionTD& pos : paragraphPositions) {
      auto pi = paragraphMap.find(pos.key.payload);
      if (pi == paragraphMap.end()) break;
      CPDFPara* P = pi->second;
      if (!P || (P->flags & 0x40)) continue;
      const RectTD p = P->rect;
      const float ph = p.y2 - p.y1;
      // A tall shape shades only a paragraph more than a third of its height. On a page 842 high,
      // a shape of 500 takes a paragraph of 200 (600 > 500) but not one of 100; a shape under 421
      // takes any paragraph inside it.
      if (CPDFObj::RectContainsNear(&p, g.x1, g.y1, g.x2, g.y2) && (ph * 3 > gh || gh < 0.5f * H)) {
        P->boxedMark = 1;
        P->boxStrength = 100;
        colourOf(P->firstColourIndex, P->secondColourIndex);
        continue;
      }
      if (!CPDFObj::RectContainsNear(&g, p.x1, p.y1, p.x2, p.y2)) continue;
      for (int32_t ln : P->lineNumbers) {
        auto li = lineMap.find(ln);
        const auto* line = li == lineMap.end() ? nullptr : dynamic_cast<const CPDFLine*>(li->second);
        if (!line) continue;
        for (int32_t tn : line->textIndices) {
          auto ti = runMap.find(tn);
          CPDFText* t = ti == runMap.end() ? nullptr : ti->second;
          if (!t || !CPDFObj::RectContainsNear(&t->rect, g.x1, g.y1, g.x2, g.y2)) continue;
          // Shapes come in graphicMap order, so where several enclose the same run the last one's
          // colour stays.
          t->boxedMark = 1;
          t->boxStrength = 100;
          colourOf(t->firstColourIndex, t->secondColourIndex);
        }
      }
    }
  }
}

}  // namespace LAYOUTSCAN
