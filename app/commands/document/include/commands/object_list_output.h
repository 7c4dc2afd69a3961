// What the object list hands to the document for output: per page its
// listed rows (the first a heading row), and the outputs themselves: the
// pages that hold listed objects, a report of the list, and the name badge
// drawn beside a listed object in marked output.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <unicode/unistr.h>

class CPenwickDoc;
class CPWCanvas;
class CPWObject;

// tables[p - 1]: the rows of page p, each a list of cell texts.
using CPWObjectListTable = std::vector<std::vector<icu::UnicodeString>>;
using CPWObjectListTables = std::vector<CPWObjectListTable>;

// What the outputs ask of the program: a command for the main window about
// a document (kFilePrint, kPdfOutput, kFileClose), and a new untitled
// document of blank pages (command 57600), owned by the program. Headless,
// commands run on the document's table, and the report's document is the
// output's own, deleted after it.
struct CPWObjectListOutputHooks {
  std::function<void(CPenwickDoc& doc, uint32_t command)> sendCommand;
  std::function<CPenwickDoc*(int32_t pages, float width, float height)> newBlankDocument;
  // The report's wait cursor and status-bar progress: begin(range), step(),
  // end().
  std::function<void(int range)> beginProgress;
  std::function<void()> stepProgress;
  std::function<void()> endProgress;
};
CPWObjectListOutputHooks& GetObjectListOutputHooks();

// The pages with rows become the output page list for one print (57607) or
// PDF output (kPdfOutput); the list is empty again afterwards.
void OutputListedPages(CPenwickDoc& doc, bool print, const CPWObjectListTables& tables);
// A report document of A4 landscape pages, one per page with rows: the page's
// picture on the left, its rows as a table on the right; printed or written
// as PDF, then closed. False when nothing could be made.
bool OutputObjectListReport(const icu::UnicodeString& dateCaption, const CPWObjectListTables& tables, CPenwickDoc& doc,
                            bool print, const icu::UnicodeString& keyword, const std::vector<int>& widths);
// The object's name in a 20 pt disc on its top-left corner.
void DrawNameBadge(CPenwickDoc& doc, CPWCanvas& canvas, CPWObject& object);
