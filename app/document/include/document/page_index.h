// The objects of one page by area: a grid of square cells over the page's
// twips, each listing the objects whose frame meets it, so that a paint, a
// hit test or a band selection looks at the objects near a rectangle only.
//
// The index follows the page through Sync: the page's object list is
// compared with the one indexed (an object added, removed, replaced or put
// in another order builds the index anew), and once MarkChanged has said
// that objects may have moved, resized or changed their lines, each one's
// frame is read again and only the objects whose frame changed move to
// other cells. Between changes a query reads the index alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/gdi_types.h"

class CPWObject;
class CPenwickDoc;
class ViewMapping;

class PageObjectIndex {
public:
  // What the view draws beside objects' frames and how far it reaches
  // (twips): the selected objects' handles, the labels while shown.
  struct Reach {
    LONG handles = 0;
    LONG labels = 0;
    // Every object's name; the merge order numbers of field boxes and tables.
    bool names = false;
    bool numbers = false;
    bool operator==(const Reach&) const = default;
  };

  // Objects may have moved, resized or changed their lines since the last Sync.
  void MarkChanged() { m_checked = false; }
  // Brings the index up to the page's objects as they are now.
  void Sync(const std::vector<CPWObject*>& page, const Reach& reach);
  // The objects whose frame, widened by what they draw beyond it (their
  // lines and line ends), meets the rectangle of page twips, in page order.
  void Query(const RECT& area, std::vector<CPWObject*>& out) const;
  size_t size() const { return m_objects.size(); }
  // Queries made so far, for measuring what a command looks at.
  uint64_t QueryCount() const { return m_queries; }

  // The frame an object is indexed under: its rectangle normalised and
  // widened by half its line width and its line ends, and by the handles'
  // and the labels' reach where it has them, in twips.
  static RECT IndexedFrame(const CPWObject& object, const Reach& reach);
  // What the document shows beside its objects in the view: handles and
  // labels reaching as far as the longest do in the view's pixels.
  static constexpr LONG kHandlePixels = 12;
  static constexpr LONG kLabelPixels = 160;
  static Reach ShownReach(const CPenwickDoc& doc, const ViewMapping& view);

private:
  static constexpr int kCellShift = 9;  // cells of 512 twips
  // Objects over more cells than this are kept apart and always looked at.
  static constexpr int kMaxCells = 64;

  // The index made anew from the page and its objects' frames.
  void Build(const std::vector<CPWObject*>& page, std::vector<RECT> frames);
  void Insert(uint32_t position);
  void Remove(uint32_t position);
  // The cells a frame covers (clamped to the grid), false for a large one.
  bool CellRange(const RECT& frame, int& x0, int& y0, int& x1, int& y1) const;

  std::vector<CPWObject*> m_objects;  // the page's list as indexed
  std::vector<RECT> m_frames;         // IndexedFrame of each, by position
  std::vector<std::vector<uint32_t>> m_cells;
  std::vector<uint32_t> m_large;
  // The grid: its origin cell and size in cells (covering the frames when built).
  int m_left = 0, m_top = 0, m_columns = 0, m_rows = 0;
  bool m_checked = false;
  Reach m_reach;
  std::vector<RECT> m_scratch;
  mutable std::vector<uint32_t> m_found;
  mutable std::vector<uint32_t> m_seen;
  mutable uint32_t m_stamp = 0;
  mutable uint64_t m_queries = 0;
};
