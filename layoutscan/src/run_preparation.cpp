// Run preparation of an analysis pass: the runs in reading order, frame texts given to
// their groups, single runs placed into the smallest table cell that holds them (or
// counted into the table holding them), and rule decoration.
#include <cmath>
#include <map>

#include "cell.h"
#include "fpbase/environment.h"
#include "page.h"
#include "tolerant_vector.h"

namespace LAYOUTSCAN {

namespace {

// Equal cell sizes are told apart by nudges from a generator seeded alike on every call,
// so a page always places its runs the same way.
constexpr uint64_t kCellSizeSeed = 0x63656c6c73697a65ULL;

struct CellSizeKey {
  float a = 0, b = 0;
  CPDFCell* cell = nullptr;
};
struct CellSizeLess {
  bool operator()(const CellSizeKey& p, const CellSizeKey& q) const { return bandLess(p.a, p.b, q.a, q.b, 0.7f); }
};

}  // namespace

void CPDFPage::prepareRuns(bool rerun) {
  if (!owner) return;
  const bool horizontal = directionBalance >= 0;
  if (!rerun) {
    markOverprintedRuns();
    orderRuns(horizontal, false);
  } else {
    orderRuns(horizontal, true);
    shapeGroups.clear();
  }
  attachFrameTexts();

  TolerantVector<CellSizeKey, CellSizeLess> index;
  if (!cellPositions.empty()) {
    fpbase::SeededRandom rng(kCellSizeSeed);
    auto draw = [&] { return static_cast<float>(rng.nextU32() % 32768u) / 32767.0f; };
    for (PositionedTD& p : cellPositions) {
      auto* c = static_cast<CPDFCell*>(p.object);
      if (!c || (c->flags & 0x8000)) continue;
      CellSizeKey k{std::fabs(c->box.right - c->box.left), std::fabs(c->box.bottom - c->box.top), c};
      // A key still taken after many nudges follows its twin.
      int tries = 0;
      std::pair<size_t, bool> at = index.insert(k);
      while (!at.second && ++tries < 64) {
        k.a += draw();
        k.b += draw();
        at = index.insert(k);
      }
      if (!at.second) index.insertAt(at.first + 1, k);
    }
  }
  // The cells smallest first, in the index's order.
  std::multimap<float, CPDFCell*> bySize;
  float place = 0;
  for (const CellSizeKey& k : index) bySize.emplace(place++, k.cell);

  const bool placing = !cellPositions.empty() && !objectMap.empty();
  for (auto& [n, run] : runMap) {
    if (!run) continue;
    if (placing) {
      const bool offered = run->prop.angle == 0 || run->prop.angle == 360 ||
                           (run->text.size() >= 2 && static_cast<unsigned char>(run->text[0]) == 0xBC &&
                            static_cast<unsigned char>(run->text[1]) == 0x25);
      if (offered) {
        attachRunToCell(run, n, bySize);
      } else {
        for (auto& [on, o] : objectMap) {
          auto* t = dynamic_cast<CPDFTable*>(o);
          if (!o) continue;
          const RectTD& r = o->rect;
          if (r.x1 < run->prop.x && run->prop.x < r.x2 && r.y1 < run->prop.y && run->prop.y < r.y2) {
            if (t) t->looseChars += run->charCount();
            break;
          }
        }
      }
    }
    if (!(run->flags & 0x100) && run->charCount() != run->spaceCount() && (owner->options & 0x100))
      markRuleDecoration(*run);
  }
}

}  // namespace LAYOUTSCAN
