// Text items of the engine into the page's runs: totals, pieces, duplicates, rotation
// relative to the page, spacing repairs and the registration by position.
#include <cmath>
#include <new>

#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

// Cuts one text item into runs and registers each on the page. The item's counts go into the page
// totals first, so an item that is a single space still counts there but leaves no run. Each piece
// is then checked against lastText, turned relative to the page, repaired, split and measured, and
// entered under textCounter. The state carried in lastText and duplicateCount makes the result
// depend on the order in which items arrive.
void CPDFPage::addTextItem(PdfItemTD& item) {
  PdfTextRunTD& run = item.body.text;
  PdfTextStateTD& st = run.state;
  highestDrawOrder = std::max(highestDrawOrder, run.itemNumber);
  count1 += run.charCount;
  count2 += run.spaceCount;
  const float size = finiteOr0(st.fontSize);
  if (finiteOr0(st.width) < 0.75f * static_cast<float>(run.charCount) * size) count3 += run.charCount;
  const int32_t length = run.text.data && run.text.length > 0 ? run.text.length : 0;
  if (run.charCount == 1 && length >= 2) {
    const char16_t first = static_cast<char16_t>(run.text.data[0] | (run.text.data[1] << 8));
    if (isSpaceUnit(first)) return;
  }
  float fontBox[4] = {};
  if (owner) {
    auto f = owner->fontMap.find(st.fontIndex);
    if (f != owner->fontMap.end() && f->second) std::copy(f->second->record.fontBox, f->second->record.fontBox + 4, fontBox);
  }
  const float cs = finiteOr0(st.charSpacing), ws = finiteOr0(st.wordSpacing);
  const float expected = (size + cs) * static_cast<float>(run.charCount) + ws * static_cast<float>(run.spaceCount);
  // Ten characters of size 12 without extra spacing expect 120, so a width of 700 is replaced,
  // while one of 500 stays.
  if (5 * expected < finiteOr0(st.width)) st.width = expected;
  // Two bytes are one UTF-16 unit. Size 10 at scale 50 with charSpacing 5 gives 5 <= 5, hence
  // single units.
  const int32_t piece = (size * finiteOr0(st.hScale) / 100 <= cs || duplicateCount > 1) ? 2 : length;
  const int pageTurn = ((item.pageInfo.rotation % 360) + 360) % 360;

  int32_t offset = 0;
  do {
    auto* t = new (std::nothrow) CPDFText(textCounter, item, offset, piece > 0 ? piece : length, fontBox);
    if (!t) throw LAYOUTSCAN_Error{5001, "lyscn_page", 102};
    if (run.charCount > 1) singleCharPage = 0;
    CPDFTxtProp& p = t->prop;
    if (lastText && t->isRepeatOf(*lastText)) {
      ++duplicateCount;
      p.styleFlags |= 1;
    }
    // Each non-zero byte adds half the size: four of them at size 10 add 20.
    if (std::fabs(p.width) < 0.1f) {
      for (char b : t->text)
        if (b != 0) p.width += p.size * 0.5f;
      if (p.isVertical()) p.box.y2 = p.box.y1 + p.width;
      else p.box.x2 = p.box.x1 + p.width;
    }
    // An angle of 0 on a page turned by 90 becomes 270.
    p.angle = ((((p.angle - pageTurn) + 360) % 360) + 360) % 360;
    if (lastText && lastText->prop.isVertical() && lastText->prop.angle == 0 && !p.isVertical() &&
        (p.angle == 90 || p.angle == 270)) {
      // Must test vertical before the next line sets it.
      if (p.vertical == 0) p.propFlags |= 1;
      p.vertical |= 1;
      p.angle = 0;
    }
    lastText = (t->flags & 0x100) ? nullptr : t;
    directionBalance += p.isVertical() ? -t->count1 : t->count1;
    if (owner) {
      const float rgb[3] = {st.fillColour[0], st.fillColour[1], st.fillColour[2]};
      p.colourIndex = owner->colourIndexOf(rgb);
    }
    if (t->count2 > 0) {
      if (p.wordSpacing > 10) trimEdgeSpaces(*t);
      // Count2 is tested again because trimming may have changed it.
      if (t->count2 > 0 && p.wordSpacing > 1 && t->count1 > 1) {
        t->splitAtSpaces(this);
        if (p.wordSpacing > 10) trimEdgeSpaces(*t);
      }
    }
    // A piece of one character is one already.
    if (t->count1 > 1 && p.charSpacing > 5 && t->count1 != t->count2) t->splitChars(this);
    if (t->count1 < 2 * t->count2 && t->count2 > 2) t->collapseSpaceRuns();
    if (owner) {
      auto f = owner->fontMap.find(p.fontIndex);
      if (f != owner->fontMap.end() && f->second) {
        const int wide = f->second->flags & 1;
        f->second->measureText(*t, &wide);
      }
    }
    t->index = textCounter;
    // Has to precede the loop below, which runs only while readingOrder holds fewer entries than
    // runMap.
    runMap[textCounter] = t;
    drawOrder.emplace(run.itemNumber, t);
    UniteRect(contentBox, p.box);
    LineOrderEntry key{p.y, p.x, 0, textCounter};
    for (int attempt = 0; attempt < 20 && readingOrder.size() < runMap.size(); ++attempt) {
      if (readingOrder.insert(key).second) break;
      // A refused key moves by 0.2 per attempt, so two refusals shift it by 0.4.
      key.lineKey += 0.2f;
    }
    ++textCounter;
    if (item.pageInfo.rotation >= 1440) item.pageInfo.rotation %= 360;
  } while (offset < length && piece > 0);
}

}  // namespace LAYOUTSCAN
