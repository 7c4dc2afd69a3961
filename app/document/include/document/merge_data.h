// The document's merge data: loading, restoring and clearing its source,
// choosing the sheet, keeping the data source viewer in step, writing one
// merge record into the field boxes and field tables, the recalculation
// command and the batch merge output.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

#include "mergedata/pw_data_source.h"
#include "pageobjects/merge_field.h"

class CPenwickDoc;
class CUndoObject;
class CPWObject;

// The data source path that stands for data held in memory rather than in a file.
inline constexpr char16_t kMemoryData[] = u"<DATA>";

// The field objects: field boxes and field tables that give the merge protocol.
CPWMergeField* AsMergeField(CPWObject* object);
bool IsDataField(CPWObject* object);

// The main frame's data source viewer.
class CPWDataSourceViewer {
public:
  virtual ~CPWDataSourceViewer() = default;
  virtual int32_t GetPageCount() const = 0;
  virtual void SetDataSource(CPWDataSource* source, bool pending) = 0;
  // The source it was last filled with; null when none.
  virtual const CPWDataSource* GetDataSource() const = 0;
  // Its source was just loaded and is not yet confirmed (Cancel takes it back).
  virtual bool IsPending() const { return false; }
  virtual bool HasPage(int32_t sheetIndex) const = 0;
  virtual void ActivatePageByProgram(int32_t sheetIndex) = 0;
  virtual void EnableApply(bool enable) = 0;
  virtual void Show(bool show) = 0;
  // Set while the program itself changes the viewer's page.
  virtual bool IsPageChangedByProgram() const = 0;
  virtual void ClearPageChangedByProgram() = 0;
  // Shows the sheet's page and selects grid cell (row, column); row and
  // column 0 are the headers.
  virtual void ShowDataCell(int32_t /*sheet*/, int32_t /*gridRow*/, int32_t /*gridColumn*/) {}
  // The document whose undo step, pushed as the viewer was opened for it,
  // takes back what the viewer changes there; null when none.
  virtual void SetStepDocument(const CPenwickDoc* /*doc*/) {}
};

// What the merge operations call outside themselves; the program fills these.
struct CPWMergeHooks {
  CPWDataSourceViewer* viewer = nullptr;
  // The formula map update of one object, and the forced recalculation.
  std::function<void(CPenwickDoc&, CPWObject*)> updateFormulaText;
  std::function<void(CPenwickDoc&)> recalcFormulas;
  // The document's PDF output: path, merge page, record starts, options.
  std::function<bool(CPenwickDoc&, const icu::UnicodeString&, int32_t,
                     const std::vector<CPWDataSourceIterator>&, uint32_t)>
      outputPDF;
  // Printing by the active view (batch use without an output path).
  std::function<void(CPenwickDoc&)> print;
  // Folders whose image files merge values may name by an absolute path.
  std::vector<std::string> imageAllowList;
  // The paper is open (the document has a paper document with pages).
  std::function<bool(CPenwickDoc&)> paperOpen;
};
void SetMergeHooks(const CPWMergeHooks& hooks);
CPWMergeHooks& GetMergeHooks();

bool SetDataSourcePath(CPenwickDoc& doc, const icu::UnicodeString& path,
                       CPWDataSource::LoadFrom from = CPWDataSource::kRegularFile);
bool SetDataSourceText(CPenwickDoc& doc, std::string_view ansi);
void RestoreDataSource(CPenwickDoc& doc, const CPWDataSource& copy);
void SetCurrentSheet(CPenwickDoc& doc, int32_t number);
void ShowDataSourceViewer(CPenwickDoc& doc, bool applyEnabled);
// An undo step of the document's data file path and source as they are.
CUndoObject* NewDataSourceRecord(CPenwickDoc& doc);
void ApplyDataSourceRow(CPenwickDoc& doc, bool invalidate);
// The same within a step of changed objects that alters merge order numbers
// or repeat flags: what every field object shows follows those of all of them,
// so each field object the step does not hold yet gets a snapshot first and
// undoing the step takes its shown data back too.
void ApplyDataSourceRowInStep(CPenwickDoc& doc, CUndoObject* record, bool invalidate);
bool ApplyMergeRecord(CPenwickDoc& doc, int32_t& mergePage, CPWDataSourceIterator& it, bool apply,
                      bool invalidate);
// Command kRecalculate and the update shared with kFileClose and the zoom dialog.
void OnRecalculate(CPenwickDoc& doc);
// The recalculation after a save: the data file is re-read only when the
// sheets were read from it in this run (loaded by the user, re-read by kRecalculate,
// given with -f); the data a project came with stays until the user asks for
// the file, and the status bar says that the file was not read.
void RecalculateAfterSave(CPenwickDoc& doc);
bool IsRecalculateEnabled(CPenwickDoc& doc);
// The pages an output will have: the paper's pages, and one (or, with
// all-pages merge, every page) more per further record of the current sheet;
// starts gets where each further record begins, mergePage the repeating page.
int32_t CountOutputPages(CPenwickDoc& doc, std::vector<CPWDataSourceIterator>& starts, int32_t& mergePage);
// OutputMergedPDF's options: outputPath is a temporary of the caller's, put in place
// whole or thrown away by it, so the PDF is written there directly.
constexpr uint32_t kMergeOutputIsTemporary = 1;
// The batch merge output; throws CUXError 22001 with the path when the data
// file cannot be read.
void OutputMergedPDF(CPenwickDoc& doc, const icu::UnicodeString& dataPath, const icu::UnicodeString& outputPath,
                     uint32_t options);

// The data file whose folder merge values may name pictures in: the
// document's data path when its sheets were read from that file in this run
// and it is a regular file; empty otherwise (a path a project names alone).
icu::UnicodeString TrustedDataFile(const CPenwickDoc& doc);

// An image file named by a merge value: inside the data file's folder (no
// absolute path, no way out by "..", never the root folder), or under a
// folder of the allow-list. Empty when the value names no such file.
std::string ResolveMergeImagePath(const icu::UnicodeString& dataPath, const icu::UnicodeString& value,
                                  const std::vector<std::string>& allowList);
