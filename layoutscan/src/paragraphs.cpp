// Paragraphs of a page from its lines, their merging and line pitch; overprinted runs
// and the rules that underline or frame runs.
#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <vector>

#include "graphic.h"
#include "line.h"
#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

void CPDFPara::estimateLinePitch(const std::map<int32_t, CPDFObj*>& lines) {
  if (lineNumbers.empty()) return;
  count1 = 0;
  count3 = 0;
  float r = 0, m = 0, a = 0;
  bool found = false;
  int32_t lastSeen = -1;
  for (int32_t n : lineNumbers) {
    auto it = lines.find(n);
    if (it == lines.end() || !it->second) continue;
    lastSeen = n;
    const auto& l = *static_cast<const CPDFLine*>(it->second);
    if (l.flags & 0x40) continue;
    count1 += l.count1;
    count3 += l.count3;
    if (found) continue;
    m = std::max(m, l.height);
    if (r <= 0.01f) {
      r = l.base;
      a = l.start;
      m = l.height;
      continue;
    }
    const float d = std::fabs(l.base - r);
    const bool onward = (kind == 0 && r < l.base) || (kind == 1 && r > l.base);
    if ((d > 0.5f * l.height && onward) || m < 1.5f) {
      linePitch = -d;
      a = l.start;
      found = true;
    }
  }
  if (std::fabs(linePitch) < 0.01f) {
    linePitch = -1.1f * m;
    if (lastSeen >= 0) {
      auto next = lines.upper_bound(lastSeen);
      if (next != lines.end() && next->second) {
        const float b = static_cast<const CPDFLine*>(next->second)->base;
        if (b > r && b - r < 2 * m && m < 10 && b - r > 0.8f * m) linePitch = -(b - r);
      }
    }
  }
  if (kind == 1) linePitch *= 0.97f;
  if (0.8f * static_cast<float>(count1) < static_cast<float>(count3)) linePitch *= 0.92f;
  else if (kind == 0) linePitch *= 1.01f;
  if (std::fabs(linePitch) > 40) linePitch *= 0.95f;
  indentLineValue = a;
}

void CPDFPage::markHeaderFooterLine(int32_t line, int32_t kind) {
  if (kind == 0x10000) headerLines[line] = kind;
  else footerLines[line] = kind;
}

bool CPDFPage::buildParagraphs(bool output) {
  if (lineMap.empty()) return true;
  const bool vertical = directionBalance < 0;
  const bool detect = headerArea > 0;
  const bool option10 = owner && (owner->options & 0x10);
  const float a = marginLeft / 20, b = marginTop / 20;
  const float c = (static_cast<float>(pageWidth) - marginRight) / 20;
  const float d = (static_cast<float>(pageHeight) - marginBottom) / 20;
  const RectTD margins = vertical ? RectTD{b, a, d, c} : RectTD{a, b, c, d};

  std::vector<std::pair<int32_t, CPDFLine*>> lines;
  lines.reserve(lineMap.size());
  for (auto& kv : lineMap) lines.emplace_back(kv.first, static_cast<CPDFLine*>(kv.second));
  for (auto& l : lines)
    if (!l.second) return false;

  CPDFLine* P = lines[0].second;
  int32_t pNumber = lines[0].first;
  bool taken = false;
  int32_t first = lines[0].first;
  RectTD paraRect = P->rect;
  RectTD textRect{};
  ParagraphStateTD stats{};
  auto openWith = [&](int32_t number, CPDFLine* l) {
    P = l;
    pNumber = number;
    taken = false;
    stats = ParagraphStateTD{};
    stats.firstStart = l->start;
    stats.refBase = l->base;
    stats.refEnd = l->end;
    paraRect = l->rect;
  };
  auto noPrevious = [&] {
    P = nullptr;
    taken = false;
    stats = ParagraphStateTD{};
    paraRect = RectTD{};
  };
  // A paragraph of lines [from, to]; none when to < from. Allocation failures throw.
  auto makeParagraph = [&](int32_t from, int32_t to, const RectTD& box, int sourceLine) {
    auto fl = lineMap.find(from);
    CPDFPara* para = new (std::nothrow) CPDFPara(static_cast<int32_t>(paragraphMap.size()));
    if (!para) throw LAYOUTSCAN_Error{5001, "lyscn_page", sourceLine};
    if (fl != lineMap.end() && fl->second) {
      const auto& l = *static_cast<const CPDFLine*>(fl->second);
      if ((l.listFlags & 1) && l.listId != 0) {
        para->flags |= 0x1000;
        para->alternateAttribute = l.listId;
      }
      para->kind = l.vertical & 1;
      para->charSize = l.height;
      para->rotation = l.angle;
      para->firstLineValue = l.start;
    }
    para->rect = box;
    for (auto it = lineMap.lower_bound(from); it != lineMap.end() && it->first <= to; ++it)
      para->addLine(it->first, &standAloneLines);
    // A paragraph that received no lines would be an empty box in the output.
    if (para->lineNumbers.empty()) {
      delete para;
      return;
    }
    para->estimateLinePitch(lineMap);
    UniteRect(textRect, para->rect);
    registerParagraph(para, vertical);
  };

  for (size_t k = 1; k < lines.size(); ++k) {
    const int32_t hNumber = lines[k].first;
    CPDFLine* H = lines[k].second;
    CPDFLine* N = k + 1 < lines.size() ? lines[k + 1].second : H;
    uint32_t side = 0;
    int code = 0;
    bool continues = false;
    if (P) {
      continues = continuesParagraph(*H, vertical ? 1 : 0, *P, *N, stats, side, code, hNumber - first > 1,
                                     detect ? &margins : nullptr, option10);
    }
    if (P && !continues) {
      if (side == 0x10000 || side == 0x20000) {
        headerFooterCandidates[pNumber] = static_cast<int32_t>(side);
        markHeaderFooterLine(pNumber, static_cast<int32_t>(side));
        taken = true;
      }
      const bool alone = hNumber - first <= 1;
      if (alone && (side == 1 || taken)) {
        if (side == 1 && !taken && !setAsideLine(pNumber, output)) return false;
        first = hNumber;
        if (code == 1) {
          if (!setAsideLine(hNumber, output)) return false;
          noPrevious();
        } else {
          openWith(hNumber, H);
        }
        continue;
      }
      if (code == 1 || code == 4) {
        makeParagraph(first, (taken ? pNumber : hNumber) - 1, paraRect, 2937);
        first = hNumber;
        if (code == 4) {
          openWith(hNumber, H);
        } else {
          if (!setAsideLine(hNumber, output)) return false;
          noPrevious();
        }
      } else if (code == 2) {
        UniteRect(paraRect, H->rect);
        makeParagraph(first, hNumber, paraRect, 2937);
        noPrevious();
      } else {
        // No code: the lines so far stay with the paragraph in progress.
      }
      continue;
    }
    if (code == 1) {
      if (!setAsideLine(hNumber, output)) return false;
      if (P && side == 1) {
        if (!setAsideLine(pNumber, output)) return false;
        noPrevious();
      }
      continue;
    }
    if (!P) {
      if ((H->vertical & 1) != (vertical ? 1 : 0)) {
        if (!setAsideLine(hNumber, output)) return false;
        continue;
      }
      first = hNumber;
      openWith(hNumber, H);
      continue;
    }
    if (stats.fourth < 0.01f) stats.fourth = H->start;
    UniteRect(paraRect, H->rect);
    P = H;
    pNumber = hNumber;
    taken = false;
  }

  if (P) {
    int32_t mark = 0;
    if (margins.x1 > 0.1f && margins.x2 > 0.1f && detect) {
      if (!vertical) {
        if (P->base - margins.y1 < kNear) mark = 0x10000;
        else if (P->base > margins.y2) mark = 0x20000;
      } else {
        if (margins.x2 - P->base < kNear) mark = 0x10000;
        else if (P->base - margins.x1 < kNear) mark = 0x20000;
      }
    }
    if (mark) {
      headerFooterCandidates[pNumber] = mark;
      markHeaderFooterLine(pNumber, mark);
      taken = true;
    }
    if (P->height < 3.5f && P->count1 <= 2) {
      if (!setAsideLine(pNumber, output)) return false;
      // The lines before it still make their paragraph.
      makeParagraph(first, pNumber - 1, paraRect, 3065);
    } else {
      // A header or footer line leaves the lines before it their paragraph.
      makeParagraph(first, taken ? pNumber - 1 : pNumber, paraRect, 3065);
    }
  }
  if (vertical) bodyBox = textRect;
  mergeParagraphs();
  return true;
}

void CPDFPage::mergeParagraphs() {
  if (paragraphMap.empty()) return;
  paragraphPositions.clear();
  std::vector<std::pair<int32_t, CPDFPara*>> copy(paragraphMap.begin(), paragraphMap.end());
  std::set<int32_t> absorbed;
  std::map<int32_t, CPDFPara*> result;
  auto inside = [](const RectTD& inner, const RectTD& outer) {
    return CPDFObj::RectContainsNear(&inner, outer.x1, outer.y1, outer.x2, outer.y2);
  };
  for (size_t i = 0; i < copy.size(); ++i) {
    const int32_t cNumber = copy[i].first;
    CPDFPara* C = copy[i].second;
    if (!C || absorbed.count(cNumber)) continue;
    RectTD B = C->rect;
    bool gone = false;
    for (size_t j = i + 1; j < copy.size(); ++j) {
      const int32_t nNumber = copy[j].first;
      CPDFPara* N = copy[j].second;
      if (absorbed.count(nNumber)) continue;
      if (!N) break;
      const RectTD& NB = N->rect;
      if (N->kind == C->kind && inside(NB, B)) {
        mergeParagraphInto(nNumber, cNumber);
        absorbed.insert(nNumber);
      } else if (N->kind == C->kind && inside(B, NB)) {
        mergeParagraphInto(cNumber, nNumber);
        absorbed.insert(cNumber);
        gone = true;
        break;
      } else if (N->kind == 0 && C->kind == 0 && std::fabs(NB.y1 - B.y1) < kNear && std::fabs(NB.y2 - B.y2) < kNear &&
                 std::fabs(NB.x1 - B.x2) < kNear) {
        mergeParagraphInto(nNumber, cNumber);
        UniteRect(B, NB);
        C->rect = B;
        absorbed.insert(nNumber);
      } else if (N->kind == 1 && C->kind == 1 && std::fabs(NB.x1 - B.x1) < kNear && std::fabs(NB.x2 - B.x2) < kNear &&
                 std::fabs(NB.y1 - B.y2) < kNear) {
        mergeParagraphInto(nNumber, cNumber);
        UniteRect(B, NB);
        C->rect = B;
        absorbed.insert(nNumber);
      } else {
        break;
      }
    }
    if (gone) continue;
    registerParagraph(C, result, C->kind == 1);
  }
  if (result.size() == paragraphMap.size()) return;
  for (int32_t n : absorbed) {
    auto it = paragraphMap.find(n);
    if (it != paragraphMap.end()) delete it->second;
  }
  paragraphMap.swap(result);
}

bool CPDFPage::markOverprintedRuns() {
  if (readingOrder.empty()) return false;
  auto runAt = [&](size_t i) -> CPDFText* {
    auto it = runMap.find(readingOrder[i].payload);
    return it == runMap.end() ? nullptr : it->second;
  };
  CPDFText* D = runAt(0);
  if (!D) return false;
  std::set<int32_t> handedOut;
  size_t p = 1;
  while (p < readingOrder.size()) {
    while ((D->flags & 0x200) && p < readingOrder.size()) {
      CPDFText* next = runAt(p++);
      if (!next) return true;
      D = next;
    }
    if (p >= readingOrder.size()) break;
    for (size_t q = p; q < readingOrder.size(); ++q) {
      CPDFText* V = runAt(q);
      if (!V) break;
      if (V->flags & 0x200) continue;
      const float third = V->prop.size / 3;
      if (std::fabs(V->prop.x - D->prop.x) > third && std::fabs(V->prop.y - D->prop.y) > third) {
        if (D->prop.size > 60) continue;
        break;
      }
      if (V != D && V->isRepeatOf(*D)) {
        if (D->flags & 0x200) V->prop.styleFlags |= 1;
        else D->prop.styleFlags |= 1;
      }
    }
    CPDFText* W = runAt(p);
    if (!W) return true;
    if (!handedOut.count(W->itemNumber)) {
      W->itemNumber = highestDrawOrder;
      handedOut.insert(highestDrawOrder);
      ++highestDrawOrder;
    }
    D = W;
    ++p;
  }
  return true;
}

bool CPDFPage::markPathPartAsRule(int32_t graphic, int32_t part) {
  if (graphic < 0 || part < 0) return false;
  auto it = graphicMap.find(graphic);
  if (it == graphicMap.end() || !it->second) return false;
  auto* g = static_cast<CPDFGraphic*>(it->second);
  if (part >= g->segmentCount()) return false;
  g->flags |= 0x100;
  PdfPathSegmentTD& s = g->segmentAt(part);
  if (s.kind == 2 && std::fabs(s.x2 - s.x1) > 8 && std::fabs(s.y2 - s.y1) > 8) return false;
  if (s.flags < 4096) s.flags |= 0x1000;
  return true;
}

void CPDFPage::markRuleDecoration(CPDFText& run) {
  CPDFTxtProp& pr = run.prop;
  const float L = pr.box.x1, T = pr.box.y1, R = pr.box.x2, B = pr.box.y2;
  const float f = pr.size;
  const int n = run.count1;
  const bool narrow = n > 0 && f > 0 && pr.width / f / static_cast<float>(n) < 0.5f;
  uint8_t bits = 0;
  CPDFGraphic* graphic = nullptr;
  auto graphicOf = [&](const RuleRecordTD& rule) -> CPDFGraphic* {
    auto it = graphicMap.find(rule.graphicNumber);
    return it == graphicMap.end() ? nullptr : static_cast<CPDFGraphic*>(it->second);
  };
  bool searched = false;
  if (!pr.isVertical()) {
    if (directionBalance <= 0) return;
    searched = true;
    const float t = T + (B - T) * 0.15f;
    const float a = L + (R - L) * 0.15f;
    const float b = R - (R - a) * 0.15f;
    for (const RuleRecordTD& rule : horizontalRules) {
      const float y = rule.key;
      if (B + f < y) break;
      if (y >= t && y > t + 0.2f * f && y < B + 0.25f * f && rule.from < a && b < rule.to + 5 &&
          markPathPartAsRule(rule.graphicNumber, rule.segmentPosition)) {
        bits = B - 0.31f * f > y ? 0x2 : 0x1;
        graphic = graphicOf(rule);
        break;
      }
    }
  } else {
    searched = true;
    const float t = T + (B - T) * 0.15f;
    const float u = B - (B - t) * 0.15f;
    for (const RuleRecordTD& rule : verticalRules) {
      const float x = rule.key;
      if (R + f < x) break;
      if (!(L - f / 1.7f <= x && x <= R - 0.3f * f) && !(std::fabs(x - L) <= 0.3f * f)) continue;
      if (!(x > L - f / 1.5f && x < R + 0.5f * f)) continue;
      const bool covers = (rule.from - t < kNear && u < rule.to + 5) || (t - rule.from < kNear && rule.from - u < kNear);
      if (!covers) continue;
      const float s = std::fabs(x - L);
      uint8_t here = 0;
      if (narrow) here = s < 0.25f * f ? 0x1 : 0x2;
      else if (s < 0.25f * f) here = 0x2;
      else if (x < L - 0.5f * f || x > L + 0.5f * f) here = 0x1;
      if (!here && !bits) continue;
      bits |= here;
      if (markPathPartAsRule(rule.graphicNumber, rule.segmentPosition)) {
        graphic = graphicOf(rule);
        break;
      }
    }
  }
  if (!searched || !bits) return;
  // A rule along the edge of a table or paragraph object belongs to it, not to the text.
  for (const auto& [num, obj] : objectMap) {
    if (!obj) continue;
    if (std::fabs(obj->rect.y1 - B) < 6 || std::fabs(T - obj->rect.y2) < 6) {
      bits = 0;
      break;
    }
  }
  if (graphic) {
    int32_t w = truncToInt(static_cast<double>(graphic->path.state.lineWidth) * 20);
    pr.decorationWidth = std::max(w, 20);
    const bool stroked = graphic->path.paintOp == 9 || graphic->path.paintOp == 10 ||
                         (graphic->path.paintOp >= 15 && graphic->path.paintOp <= 18);
    const PdfColorTD& col = stroked ? graphic->path.state.stroke : graphic->path.state.fill;
    const float rgb[3] = {col.red, col.green, col.blue};
    pr.decorationColour = static_cast<int16_t>(owner ? owner->colourIndexOf(rgb) & 0xFFFF : 0);
    pr.decorationSet = 1;
    pr.decorationSpare = 0;
  }
  pr.decoration = bits;
  if (!bits) return;
  const float bottom = B + 1.2f * f;
  if (!decoratedAreas.empty()) {
    RectTD& lastArea = decoratedAreas.back();
    if (std::fabs(T - lastArea.y1) < kNear && std::fabs(bottom - lastArea.y2) < kNear && std::fabs(L - lastArea.x2) < kNear) {
      lastArea.x2 = R;
      return;
    }
  }
  decoratedAreas.push_back(RectTD{L, T, R, bottom});
}

}  // namespace LAYOUTSCAN
