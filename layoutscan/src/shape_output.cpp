// The page's output order: objects that leave the analyser as shapes of their own are
// enlisted while the page is analysed and emitted in that order at its end, each as a
// node of the shape list, its content in a work file and the next object id.
#include "analyser.h"
#include "graphic.h"
#include "line.h"

namespace LAYOUTSCAN {

namespace {

// Gives null for the end iterator, a null entry and an object that is not a line, so the callers
// need a single test.
CPDFLine* lineAt(ObjectMapTD& lines, ObjectMapTD::iterator at) {
  return at == lines.end() ? nullptr : dynamic_cast<CPDFLine*>(at->second);
}

}  // namespace

// Called twice for a line: with enlist set it only records the place in the output order, and from
// emitOutputOrder it writes. In writing, the node comes first, then the content, and the object id
// advances last because the node carries the current one.
bool CLayoutscan::emitMarkedLine(ObjectMapTD& lines, ObjectMapTD::iterator at, bool enlist) {
  CPDFLine* line = lineAt(lines, at);
  if (!line) return false;
  if (enlist) {
    page_.outputItems.emplace_back(2, at->first);
    line->flags |= 0x40;
    return true;
  }
  if (!newListNode()) return false;
  fillLineNode(*lastNode(), *line);
  writeMarkedLineBlock(*line);
  page_.shapeIds.insert(nextObjectId++);
  return true;
}

bool CLayoutscan::emitLine(ObjectMapTD& lines, ObjectMapTD::iterator at, bool enlist) {
  CPDFLine* line = lineAt(lines, at);
  if (!line) return false;
  // Without the numbering option a line standing alone carries no list numbering.
  if (line->markCount > 0 && !(options & kOptKeepNumbering)) {
    line->listId = 0;
    line->markCount = 0;
  }
  if (enlist) {
    // The entry keeps the map key, not an iterator or pointer, so the line is looked up again at
    // output time.
    page_.outputItems.emplace_back(3, at->first);
    return true;
  }
  if (!newListNode()) return false;
  fillLineNode(*lastNode(), *line);
  writeLineBlock(*line);
  page_.shapeIds.insert(nextObjectId++);
  return true;
}

bool CLayoutscan::emitParagraph(std::map<int32_t, CPDFPara*>& paragraphs, std::map<int32_t, CPDFPara*>::iterator at,
                                bool enlist) {
  if (at == paragraphs.end() || !at->second) return false;
  CPDFPara& p = *at->second;
  if (enlist) {
    // A paragraph already enlisted, alone or as part of a group, reports success without a second
    // entry. The flag is tested only here; at output time it is set and must not stop the writing.
    if (p.flags & 0x40) return true;
    page_.outputItems.emplace_back(4, at->first);
    p.flags |= 0x40;
    return true;
  }
  if (!newListNode()) return false;
  fillParagraphNode(*lastNode(), p);
  writeParagraphBlock(p);
  page_.shapeIds.insert(nextObjectId++);
  return true;
}

bool CLayoutscan::emitTable(const std::vector<int32_t>& paragraphs, bool enlist) {
  if (paragraphs.empty()) return false;
  auto& map = page_.paragraphMap;
  auto first = map.find(paragraphs.front());
  if (first == map.end() || !first->second) return false;
  if (enlist) {
    // The first paragraph's flag stands for the whole list.
    if (first->second->flags & 0x40) return true;
    // A group has no single key, so number and value are -1 and the list identifies it.
    KeyedListTD entry(5, -1);
    entry.value = -1;
    entry.list = paragraphs;
    page_.outputItems.push_back(std::move(entry));
    // Marking each member keeps emitParagraph from enlisting it again on its own.
    for (int32_t k : paragraphs)
      if (auto it = map.find(k); it != map.end() && it->second) it->second->flags |= 0x40;
    return true;
  }
  if (!newListNode()) return false;
  RectTD box;
  fillParagraphGroupNode(box, *lastNode(), paragraphs);
  // The paragraphs are indented against the frame: the paragraph writer takes a column
  // count of 50 as a frame of its own.
  const int32_t columns = page_.sectionColumnCount;
  if (columns <= 1) page_.sectionColumnCount = 50;
  writeParagraphGroupBlock(paragraphs, &box);
  // Without restoring the count, later paragraphs would also be written as if they stood in a
  // frame.
  page_.sectionColumnCount = columns;
  page_.shapeIds.insert(nextObjectId++);
  return true;
}

// Only the analyser's current page is accepted, since the map and the output list used by
// emitTable belong to page_.
bool CLayoutscan::writeAreaFrame(CPDFPage& page, CPDFArea& area, int32_t p) {
  if (&page != &page_) return false;
  return emitTable(area.paragraphIndices, p != 0);
}

bool CLayoutscan::outputLine(CPDFPage& page, int32_t line, int32_t mode) {
  if (&page != &page_) return false;
  return emitLine(page_.lineMap, page_.lineMap.find(line), mode == 1);
}

// Writes the enlisted items in the order in which they were recorded. Each call passes false for
// enlist, so outputItems does not grow while it is being walked.
bool CLayoutscan::emitOutputOrder() {
  bool ok = true;
  for (const KeyedListTD& k : page_.outputItems) {
    switch (k.kind) {
      case 2:
      case 3: {
        auto it = page_.lineMap.find(k.number);
        // An item no longer on the page is skipped and does not count as an error.
        if (!lineAt(page_.lineMap, it)) break;
        // The emitting call stands before ok in the condition, so the remaining items are still
        // written after one has failed.
        ok = (k.kind == 2 ? emitMarkedLine(page_.lineMap, it, false) : emitLine(page_.lineMap, it, false)) && ok;
        break;
      }
      case 4: {
        auto it = page_.paragraphMap.find(k.number);
        if (it != page_.paragraphMap.end() && it->second) ok = emitParagraph(page_.paragraphMap, it, false) && ok;
        break;
      }
      case 5:
        // The check for an empty list must come first, because front() is not defined on one.
        if (!k.list.empty() && page_.paragraphMap.count(k.list.front())) ok = emitTable(k.list, false) && ok;
        break;
      case 11: {
        auto it = page_.imageRecords.find(k.number);
        if (it != page_.imageRecords.end() && emitImage(it->second, k.text) > 1) ok = false;
        break;
      }
      case 21: {
        auto it = page_.graphicMap.find(k.number);
        if (it != page_.graphicMap.end() && dynamic_cast<CPDFGraphic*>(it->second))
          ok = emitGraphic(page_.graphicMap, it, false) && ok;
        break;
      }
      default:
        break;
    }
  }
  // Success also requires both work files to be in a good state, which catches writes that failed
  // along the way.
  return ok && shapeFile_.good() && drawFile_.good();
}

}  // namespace LAYOUTSCAN
