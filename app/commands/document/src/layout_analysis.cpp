// Objects from the frames of the page analysers.
#include "commands/layout_analysis.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <list>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/merge_data.h"
#include "doc_command_helpers.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "formula/formula_variables.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "pdfoutput/pw_segment_analyzer.h"

namespace {

using fpcmd::Normalised;

constexpr LONG kTolerance = 40;
// The least frame an object is made for: one line of 6 pt text, both ways.
// Thinner frames are the gaps between boxes and the lines of dotted rules.
constexpr LONG kMinFrameTwips = 120;
// The least frame a click fits any other object to, both ways (0.05 in).
// Smaller answers (the loop traced inside a fill, a speck of a rule, a dot)
// are no frame: the view makes the tool's own object at the click.
constexpr LONG kMinClickFrameTwips = 72;
// "Nothing was found" after an analysis that found no frame big enough.
constexpr uint32_t kMsgNoFrameFound = 22357;

CPWSegmentAnalyzer* Analyzer(std::unique_ptr<CPWDocAttachment>& slot) {
  return dynamic_cast<CPWSegmentAnalyzer*>(slot.get());
}

bool Ready(CPenwickDoc& doc) {
  return doc.HasCurrentPage() && doc.m_currentPage >= 1 && doc.m_currentPage <= doc.GetPageCount();
}

bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool TypeHoldsText(int32_t type) { return type == PWOBJ_TEXT || type == PWOBJ_FIELDBOX; }
bool HoldsText(const RECT& r) { return r.right - r.left >= kMinFrameTwips && r.bottom - r.top >= kMinFrameTwips; }

// Whether an object of the type may be fitted to a normalised frame for a
// click: the frame holds the click and has the type's least size.
bool FitsClick(int32_t type, const RECT& r, POINT click) {
  const LONG least = TypeHoldsText(type) ? kMinFrameTwips : kMinClickFrameTwips;
  return r.left <= click.x && click.x <= r.right && r.top <= click.y && click.y <= r.bottom &&
         int64_t(r.right) - r.left >= least && int64_t(r.bottom) - r.top >= least;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The frames of a range: the layout analyser first, then the raster one.
// Frames come back normalised; empty ones, those outside the range and those
// beyond the limit are left out, and for text and field boxes those too
// small to hold a line of text. A raster answer below -1 shows the A4 message; no frame at all shows
// that nothing was found.
std::vector<RECT> AskRange(CPenwickDoc& doc, const RECT& range, bool forText) {
  CreateAndOpenLayoutscan(doc);
  std::vector<RECT> found;
  int count = 0;
  if (CPWSegmentAnalyzer* a = Analyzer(doc.m_pLayoutscan)) count = a->GetRectOfPageByRect(doc.m_currentPage, range, found);
  if (count < 1) {
    found.clear();
    if (CPWSegmentAnalyzer* a = Analyzer(doc.m_pImageAnalyzer)) {
      count = a->GetRectOfPageByRect(doc.m_currentPage, range, found);
      if (count < -1) ShowCommandMessage(22553);
    }
  }
  std::vector<RECT> frames;
  if (count < 1) {
    if (count >= -1) ShowCommandMessage(kMsgNoFrameFound);
    return frames;
  }
  // Only frames inside the range asked for are taken.
  const RECT area = Normalised(range);
  for (const RECT& r : found) {
    if (frames.size() >= kMaxAnalyzedFrames) break;
    const RECT n = Normalised(r);
    if (!IsEmptyRect(n) && (!forText || HoldsText(n)) && n.left >= area.left && n.top >= area.top && n.right <= area.right &&
        n.bottom <= area.bottom)
      frames.push_back(n);
  }
  if (frames.empty()) ShowCommandMessage(kMsgNoFrameFound);
  return frames;
}

// A new object of the type fitted to the frame, selected, with the page's
// rotation, added to the current page with the default style of its type.
CPWObject* AddFitted(CPenwickDoc& doc, int32_t type, const RECT& frame, bool ownStep) {
  CPWObject* o = doc.NewPWObject2(-1, type, frame, {}, 0, -1);
  if (!o) return nullptr;
  o->SetSelectedFlag(true);
  doc.AddPWObject(-1, o, true, ownStep, ownStep, true);
  if (type == PWOBJ_TEXT) {
    doc.m_bRecalculate = true;
    doc.PostRecalculate();
  }
  return o;
}

void PushAdded(CPenwickDoc& doc, CUndoObject* record) {
  doc.PushUndo(record, true);
  doc.SetModifiedFlag(true);
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
}

}  // namespace

void CreateAndOpenLayoutscan(CPenwickDoc& doc) {
  CPWSegmentAnalyzerFactory& make = GetSegmentAnalyzerFactory();
  if (!make) return;
  if (!doc.m_pLayoutscan && doc.m_internalFileType == 4) {
    if (std::unique_ptr<CPWSegmentAnalyzer> a = make(true)) {
      a->Open(doc.GetTempFileName(), doc.m_internalFilePassword);
      doc.m_pLayoutscan = std::move(a);
    }
  }
  if (!doc.m_pImageAnalyzer) {
    if (std::unique_ptr<CPWSegmentAnalyzer> a = make(false)) {
      a->Open(doc.GetTempFileName(), icu::UnicodeString::fromUTF8(std::to_string(doc.m_internalFileType)));
      doc.m_pImageAnalyzer = std::move(a);
    }
  }
}

bool IsSameObjectAtRect(CPenwickDoc& doc, int32_t type, const RECT& rect) {
  if (doc.m_currentPage < 1 || doc.m_currentPage > doc.GetPageCount()) return false;
  for (CPWObject* o : doc.GetPage(doc.m_currentPage)) {
    if (!o || o->GetType() != type) continue;
    RECT r{};
    o->GetRect(r, 1);
    if (SameRect(Normalised(r), rect)) return true;
  }
  return false;
}

int32_t MakeObjectByLayoutscan(CPenwickDoc& doc, int32_t type, POINT point) {
  if (!Ready(doc)) return 0;
  CreateAndOpenLayoutscan(doc);
  RECT frame{};
  // A frame that does not fit the click is none: the next analyser is asked.
  auto ask = [&](CPWSegmentAnalyzer* a) {
    RECT found{};
    const int count = a->GetRectOfPage(doc.m_currentPage, point, found);
    if (count < 1) return count;
    found = Normalised(found);
    if (!FitsClick(type, found, point)) return 0;
    frame = found;
    return count;
  };
  int count = 0;
  if (CPWSegmentAnalyzer* a = Analyzer(doc.m_pLayoutscan)) count = ask(a);
  if (count < 1) {
    if (CPWSegmentAnalyzer* a = Analyzer(doc.m_pImageAnalyzer)) {
      count = ask(a);
      if (count < -1) ShowCommandMessage(22536);
    }
  }
  // Nothing found: the view makes its own object at the click.
  if (count < 1) return 0;
  // The shrunk frame only while it still fits the click.
  const LONG shrink = type == PWOBJ_TAPE ? 20 : (type == PWOBJ_ELLIPSE || type == PWOBJ_CHECK) ? 60 : 0;
  if (shrink) {
    const RECT s{frame.left + shrink, frame.top + shrink, frame.right - shrink, frame.bottom - shrink};
    if (FitsClick(type, s, point)) frame = s;
  }
  if (IsSameObjectAtRect(doc, type, frame)) {
    ShowCommandMessage(22354);
    return -1;
  }
  if (!AddFitted(doc, type, frame, true)) return 0;
  doc.SetModifiedFlag(true);
  return count;
}

int32_t MakeObjectByLayoutscan(CPenwickDoc& doc, int32_t type, const RECT& range) {
  if (!Ready(doc)) return 0;
  const std::vector<RECT> frames = AskRange(doc, range, TypeHoldsText(type));
  if (frames.empty()) return 0;
  auto record = std::make_unique<CUndoObject>(CUndoObject::kAdded);
  record->m_page = doc.m_currentPage;
  bool fields = false;
  for (const RECT& frame : frames) {
    if (IsSameObjectAtRect(doc, type, frame)) continue;
    CPWObject* o = AddFitted(doc, type, frame, false);
    if (!o) continue;
    fields |= type == PWOBJ_FIELDBOX || type == PWOBJ_TABLE;
    record->m_positions.push_back(o->GetId());
  }
  if (record->m_positions.empty()) {
    ShowCommandMessage(22355);
    return static_cast<int32_t>(frames.size());
  }
  if (fields) ApplyDataSourceRow(doc, true);
  if (record->m_positions.size() < frames.size()) ShowCommandMessage(22356);
  PushAdded(doc, record.release());
  return static_cast<int32_t>(frames.size());
}

int32_t MakeTableObjectByLayoutscan(CPenwickDoc& doc, const RECT& range) {
  if (!Ready(doc)) return 0;
  std::list<RECT> queue;
  for (const RECT& r : AskRange(doc, range, false)) queue.push_back(r);
  if (queue.empty()) return 0;

  // Stacks of frames with the same left and right edges, each starting
  // within the tolerance of the bottom of the one above.
  std::deque<std::vector<RECT>> runs;
  while (!queue.empty()) {
    std::vector<RECT> run{queue.front()};
    queue.pop_front();
    const LONG left = run[0].left, right = run[0].right;
    int64_t bottom = run[0].bottom;
    for (auto it = queue.begin(); it != queue.end();) {
      if (it->top >= bottom + kTolerance) break;
      if (it->left == left && it->right == right && std::llabs(int64_t(it->top) - bottom) < kTolerance) {
        run.push_back(*it);
        bottom = it->bottom;
        it = queue.erase(it);
      } else {
        ++it;
      }
    }
    runs.push_back(std::move(run));
  }

  doc.DeselectAllExcept(-1);
  auto record = std::make_unique<CUndoObject>(CUndoObject::kAdded);
  record->m_page = doc.m_currentPage;
  int32_t made = 0;
  while (!runs.empty()) {
    const std::vector<RECT> rows = runs.front();
    runs.pop_front();
    std::vector<RECT> columns{rows[0]};
    for (auto it = runs.begin(); it != runs.end();) {
      const std::vector<RECT>& h = *it;
      if (h.size() != rows.size() || h[0].top != rows[0].top ||
          std::llabs(int64_t(h[0].left) - columns.back().right) >= kTolerance)
        break;
      bool aligned = true;
      for (size_t k = 0; k < h.size() && aligned; ++k)
        aligned = h[k].top == rows[k].top && h[k].bottom == rows[k].bottom;
      if (aligned) {
        columns.push_back(h[0]);
        it = runs.erase(it);
      } else {
        ++it;
      }
    }
    // Boundaries between neighbours lie midway in their gap (integer mean).
    auto sizes = [](const std::vector<RECT>& frames, bool vertical) {
      std::vector<int> out;
      int64_t previous = vertical ? frames[0].top : frames[0].left;
      for (size_t k = 0; k < frames.size(); ++k) {
        int64_t boundary = vertical ? frames[k].bottom : frames[k].right;
        if (k + 1 < frames.size())
          boundary = (boundary + (vertical ? frames[k + 1].top : frames[k + 1].left)) / 2;
        out.push_back(static_cast<int>(std::clamp<int64_t>(boundary - previous, 0, INT32_MAX)));
        previous = boundary;
      }
      return out;
    };
    if (rows.size() > static_cast<size_t>(CPWTableObject::kMaxCount) ||
        columns.size() > static_cast<size_t>(CPWTableObject::kMaxCount) ||
        rows.size() * columns.size() > static_cast<size_t>(CPWTableObject::kMaxCells))
      continue;
    CPWObject* o = doc.NewPWObject2(-1, PWOBJ_TABLE, rows[0], {}, 0, -1);
    auto* table = dynamic_cast<CPWTableObject*>(o);
    if (!table) {
      delete o;
      continue;
    }
    table->SetSelectedFlag(true);
    table->SetRowHeights(sizes(rows, true));
    table->SetColumnWidths(sizes(columns, false));
    RECT r{};
    table->GetRect(r, 1);
    if (IsSameObjectAtRect(doc, PWOBJ_TABLE, Normalised(r))) {
      delete table;
      continue;
    }
    doc.AddPWObject(-1, table, false, false, false, true);
    record->m_positions.push_back(table->GetId());
    ++made;
  }
  if (made == 0) {
    ShowCommandMessage(22355);
    return 0;
  }
  ApplyDataSourceRow(doc, true);
  PushAdded(doc, record.release());
  return made;
}

bool OnLayoutScanCommand(CPenwickDoc& doc, uint32_t id) {
  if (id != cmdid::kLayoutTextBoxes && id != cmdid::kLayoutFieldBoxes && id != cmdid::kLayoutFieldTables) return false;
  if (!Ready(doc)) return true;
  doc.DeselectAllExcept(-1);
  doc.m_insertMode = 0;
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  const SIZE size = id == cmdid::kLayoutTextBoxes ? doc.m_pPdfDocument->getRotationPageSize(doc.m_currentPage)
                                                  : doc.m_pPdfDocument->getPageSize(doc.m_currentPage);
  const RECT page{0, 0, size.cx, size.cy};
  if (id == cmdid::kLayoutTextBoxes)
    MakeObjectByLayoutscan(doc, PWOBJ_TEXT, page);
  else if (id == cmdid::kLayoutFieldBoxes)
    MakeObjectByLayoutscan(doc, PWOBJ_FIELDBOX, page);
  else
    MakeTableObjectByLayoutscan(doc, page);
  return true;
}

bool OnUpdateLayoutScanCommand(CPenwickDoc& doc, CCmdUI& ui) {
  if (ui.m_nID != cmdid::kLayoutTextBoxes && ui.m_nID != cmdid::kLayoutFieldBoxes &&
      ui.m_nID != cmdid::kLayoutFieldTables)
    return false;
  ui.Enable(Ready(doc));
  return true;
}

namespace doccmd {

void RegisterLayoutScanCommands(CommandTable& table) {
  const std::pair<uint32_t, const char*> commands[] = {{cmdid::kLayoutTextBoxes, "LayoutTextBoxes"},
                                                       {cmdid::kLayoutFieldBoxes, "LayoutFieldBoxes"},
                                                       {cmdid::kLayoutFieldTables, "LayoutFieldTables"}};
  for (auto [id, name] : commands)
    table.Register(
        id, name, [id = id](CPenwickDoc& doc) { OnLayoutScanCommand(doc, id); },
        [](CPenwickDoc& doc, CCmdUI& ui) { OnUpdateLayoutScanCommand(doc, ui); });
}

}  // namespace doccmd
