#include "document/merge_data.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "foundation/utf8_text.h"
#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "pageobjects/pw_object.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"

using fpcore::Utf8;

namespace fs = std::filesystem;

namespace {

void postRecalculate(CPenwickDoc& doc) {
  doc.m_bRecalculate = true;
  if (GetAppContext().postRecalculate) GetAppContext().postRecalculate();
}

void recalc(CPenwickDoc& doc) {
  if (GetMergeHooks().recalcFormulas) GetMergeHooks().recalcFormulas(doc);
}

void updateFormula(CPenwickDoc& doc, CPWObject* obj) {
  if (GetMergeHooks().updateFormulaText) GetMergeHooks().updateFormulaText(doc, obj);
  postRecalculate(doc);
}

void refillViewer(CPenwickDoc& doc, bool pending) {
  if (CPWDataSourceViewer* v = GetMergeHooks().viewer) v->SetDataSource(&doc.m_dataSource, pending);
}

bool isUnder(const fs::path& base, const fs::path& p) {
  auto [b, q] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
  (void)q;
  return b == base.end() || (std::next(b) == base.end() && b->empty());
}

fs::path canonicalOf(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? fs::path() : c;
}

// The field objects a record fills, by merge order: every page's with merge
// page 0, else the repeating ones of that page.
struct RecordField {
  CPWObject* object;
  CPWMergeField* field;  // the object as a field
  int32_t page;          // from 1
};

std::map<int32_t, RecordField> recordFields(CPenwickDoc& doc, int32_t mergePage) {
  std::map<int32_t, RecordField> taken;
  const int32_t pageCount = doc.GetPageCount();
  const int32_t first = mergePage == 0 ? 0 : mergePage - 1;
  const int32_t last = mergePage == 0 ? pageCount - 1 : std::min(first, pageCount - 1);
  for (int32_t p = std::max(first, 0); p <= last; ++p) {
    for (CPWObject* obj : *doc.m_pages[p]) {
      CPWMergeField* field = AsMergeField(obj);
      if (!field) continue;
      if (mergePage != 0 && !obj->IsRepeatData()) continue;
      taken[obj->GetSequenceNumber()] = RecordField{obj, field, p + 1};
    }
  }
  return taken;
}

}  // namespace

CPWMergeHooks& GetMergeHooks() {
  static CPWMergeHooks hooks;
  return hooks;
}

void SetMergeHooks(const CPWMergeHooks& hooks) { GetMergeHooks() = hooks; }

CPWMergeField* AsMergeField(CPWObject* object) {
  if (!object || (object->GetType() != PWOBJ_FIELDBOX && object->GetType() != PWOBJ_TABLE)) return nullptr;
  return dynamic_cast<CPWMergeField*>(object);
}

bool IsDataField(CPWObject* object) { return AsMergeField(object) != nullptr; }

icu::UnicodeString TrustedDataFile(const CPenwickDoc& doc) {
  const icu::UnicodeString& path = doc.m_dataSourcePath;
  if (path.isEmpty() || path == icu::UnicodeString(kMemoryData) || !doc.m_dataSource.IsLoadedFrom(path))
    return icu::UnicodeString();
  std::error_code ec;
  return fs::is_regular_file(fs::path(Utf8(path)), ec) ? path : icu::UnicodeString();
}

std::string ResolveMergeImagePath(const icu::UnicodeString& dataPath, const icu::UnicodeString& value,
                                  const std::vector<std::string>& allowList) {
  if (value.isEmpty()) return std::string();
  const fs::path v(Utf8(value));
  std::vector<fs::path> bases;
  if (!v.is_absolute() && !dataPath.isEmpty() && dataPath != icu::UnicodeString(kMemoryData)) {
    // A data file at the root would open the whole file system.
    const fs::path folder = canonicalOf(fs::absolute(fs::path(Utf8(dataPath))).parent_path());
    if (folder != folder.root_path()) bases.push_back(folder);
  }
  for (const std::string& a : allowList)
    if (!a.empty()) bases.push_back(canonicalOf(fs::absolute(fs::path(a))));
  for (const fs::path& base : bases) {
    if (base.empty()) continue;
    fs::path cand = canonicalOf(v.is_absolute() ? v : base / v);
    if (!cand.empty() && cand != base && isUnder(base, cand)) return cand.string();
  }
  return std::string();
}

bool SetDataSourcePath(CPenwickDoc& doc, const icu::UnicodeString& path, CPWDataSource::LoadFrom from) {
  const icu::UnicodeString old = doc.m_dataSourcePath;
  if (!path.isEmpty()) {
    if (!doc.m_dataSource.LoadFile(path, true, {}, from)) return false;
    doc.m_dataSourcePath = path;
  } else {
    doc.m_dataSourcePath = path;
    doc.m_dataSource.RemoveAllSheets();
    ApplyDataSourceRow(doc, true);
  }
  refillViewer(doc, old.isEmpty());
  return true;
}

bool SetDataSourceText(CPenwickDoc& doc, std::string_view ansi) {
  const bool ok = doc.m_dataSource.LoadText(ansi);
  if (ok) {
    doc.m_dataSourcePath = icu::UnicodeString(kMemoryData);
    refillViewer(doc, false);
  }
  return ok;
}

void RestoreDataSource(CPenwickDoc& doc, const CPWDataSource& copy) {
  if (!doc.m_dataSourcePath.isEmpty()) {
    doc.m_dataSource.Copy(copy);
    refillViewer(doc, false);
  } else {
    doc.m_dataSource.RemoveAllSheets();
    ApplyDataSourceRow(doc, true);
  }
}

void SetCurrentSheet(CPenwickDoc& doc, int32_t number) {
  CPWDataSourceViewer* v = GetMergeHooks().viewer;
  if (!v || !v->IsPageChangedByProgram()) {
    doc.m_dataSource.SetCurrentSheet(number);
    ApplyDataSourceRow(doc, true);
    doc.UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  }
  if (v) v->ClearPageChangedByProgram();
}

void ShowDataSourceViewer(CPenwickDoc& doc, bool applyEnabled) {
  CPWDataSourceViewer* v = GetMergeHooks().viewer;
  if (!v) return;
  // A viewer last filled for another document shows that one's data.
  if (v->GetPageCount() == 0 || v->GetDataSource() != &doc.m_dataSource) v->SetDataSource(&doc.m_dataSource, false);
  if (doc.m_dataSource.GetSheetCount() > 0) {
    CPWDataSourceIterator it = CPWDataSourceIterator::ForCurrentSheet(&doc.m_dataSource);
    int32_t mergePage = 0;
    ApplyMergeRecord(doc, mergePage, it, false, false);
    const int32_t sheet = doc.m_dataSource.GetCurrentSheet() - 1;
    if (v->HasPage(sheet)) v->ActivatePageByProgram(sheet);
    v->EnableApply(applyEnabled);
    v->Show(true);
  } else {
    v->Show(false);
  }
}

CUndoObject* NewDataSourceRecord(CPenwickDoc& doc) {
  auto* r = new CUndoObject(CUndoObject::kDataSource);
  r->m_page = doc.m_currentPage;
  r->m_text = doc.m_dataSourcePath;
  r->m_dataSource = doc.m_dataSource;
  return r;
}

void ApplyDataSourceRow(CPenwickDoc& doc, bool invalidate) {
  CPWDataSourceIterator it = CPWDataSourceIterator::ForCurrentSheet(&doc.m_dataSource);
  int32_t mergePage = 0;
  ApplyMergeRecord(doc, mergePage, it, true, invalidate);
}

void ApplyDataSourceRowInStep(CPenwickDoc& doc, CUndoObject* record, bool invalidate) {
  if (record) {
    std::set<int32_t> held;
    for (const CPWObject* o : record->m_objects) held.insert(o->GetId());
    for (CPWObjectArray* page : doc.m_pages)
      for (CPWObject* o : *page)
        if (o && IsDataField(o) && held.insert(o->GetId()).second)
          record->m_objects.push_back(doc.NewPWObject(*o, o->GetId()));
  }
  ApplyDataSourceRow(doc, invalidate);
}

bool ApplyMergeRecord(CPenwickDoc& doc, int32_t& mergePage, CPWDataSourceIterator& it, bool apply,
                      bool invalidate) {
  const bool allPages = doc.m_bAllPagesRepeat;
  if (allPages) mergePage = 0;
  // Each record is a row of its own: what the last one left of its row is not read.
  it.BeginRecord();
  const std::map<int32_t, RecordField> taken = recordFields(doc, mergePage);
  const bool found = !taken.empty();
  const bool noSheets = doc.m_dataSource.GetSheetCount() == 0;
  const std::vector<std::string>& allow = GetMergeHooks().imageAllowList;
  // The data file is looked up only for a picture box: a record without one
  // touches no file.
  std::optional<icu::UnicodeString> dataFile;
  for (auto& [order, e] : taken) {
    CPWMergeField* field = e.field;
    const bool noData = noSheets || (mergePage != 0 && e.page != mergePage);
    if (mergePage == 0 && !allPages && e.object->IsRepeatData()) mergePage = e.page;
    if (!field->IsFieldTable()) {
      icu::UnicodeString value;
      if (!noData) {
        it.GetNextValue(value, allPages);
        field->SetDataCell(it.m_sheetIndex, it.m_rowIndex, it.m_cellIndex - 1);
      }
      if (apply) {
        field->SetEditText(value);
        field->ClearImage();
        if (field->IsImageFileDisplay()) {
          if (!dataFile) dataFile = TrustedDataFile(doc);
          const std::string path = ResolveMergeImagePath(*dataFile, value, allow);
          // A value outside the data file's folder and the allow-list goes to the
          // box as it is: it takes it in the project's folder or asks the user.
          field->AddImage(path.empty() ? value : icu::UnicodeString::fromUTF8(path));
        }
        updateFormula(doc, e.object);
      }
    } else {
      const int32_t sheet = it.m_sheetIndex;
      const int32_t row = it.m_rowIndex + (it.m_cellIndex != 0 ? 1 : 0);
      std::vector<CPWDsRow*> rows;
      if (!noData) it.TakeRows(field->GetTableRowCount(), rows);
      field->SetTableRows(sheet, row, rows, apply);
      if (apply) updateFormula(doc, e.object);
    }
    if (invalidate) e.object->Invalidate();
  }
  if (doc.m_bOutputting) recalc(doc);
  return found;
}

namespace {

void recalculate(CPenwickDoc& doc, bool reread) {
  CPWDataSource& ds = doc.m_dataSource;
  int32_t start = 1, end = 1;
  try {
    start = ds.GetRowStart(-1);
    end = ds.GetRowEnd(-1);
  } catch (const std::invalid_argument&) {
  }
  const icu::UnicodeString& path = doc.m_dataSourcePath;
  if (reread && !path.isEmpty() && path != icu::UnicodeString(kMemoryData) && ds.LoadFile(path, false)) {
    try {
      if (ds.GetSheetCount() > 0 && ds.GetRowEnd(-1) >= end) {
        CPWDsSheet* s = ds.GetSheet(ds.GetCurrentSheet() - 1);
        s->m_rowStart = start;
        s->m_rowEnd = end;
      }
    } catch (const std::invalid_argument&) {
    }
    // The sheets are new; a viewer waiting for its OK still waits.
    CPWDataSourceViewer* v = GetMergeHooks().viewer;
    refillViewer(doc, v && v->GetDataSource() == &ds && v->IsPending());
  }
  ApplyDataSourceRow(doc, true);
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  postRecalculate(doc);
  recalc(doc);
}

}  // namespace

void OnRecalculate(CPenwickDoc& doc) { recalculate(doc, true); }

void RecalculateAfterSave(CPenwickDoc& doc) {
  const icu::UnicodeString& path = doc.m_dataSourcePath;
  const bool linked = !path.isEmpty() && path != icu::UnicodeString(kMemoryData);
  // A file a project names is read only once the user asked for it: the
  // project may come from anyone, and what is read goes into the next save.
  const bool reread = linked && doc.m_dataSource.IsLoadedFrom(path);
  if (linked && !reread) GetDocWindow().SetStatusPaneText(0, FormpenLoadString(21943));
  recalculate(doc, reread);
}

bool IsRecalculateEnabled(CPenwickDoc& doc) {
  const bool open = GetMergeHooks().paperOpen ? GetMergeHooks().paperOpen(doc)
                                              : (doc.m_pPdfDocument && doc.m_pPdfDocument->isOpen());
  return open && doc.HasCurrentPage();
}

namespace {

// What a record after the first reads, in merge order: a value, or a table's
// rows. After the first record the merge page stays what that one made it, so
// every further record reads the same steps; walking them moves an iterator as
// ApplyMergeRecord without apply does, without touching the fields.
struct RecordStep {
  bool table;
  int32_t rows;
};

std::vector<RecordStep> recordSteps(CPenwickDoc& doc, int32_t mergePage) {
  std::vector<RecordStep> steps;
  for (const auto& [order, e] : recordFields(doc, mergePage)) {
    const CPWMergeField* field = e.field;
    const bool table = field->IsFieldTable();
    steps.push_back(RecordStep{table, table ? field->GetTableRowCount() : 0});
  }
  return steps;
}

void walkRecord(const std::vector<RecordStep>& steps, CPWDataSourceIterator& it, bool allPages) {
  it.BeginRecord();
  for (const RecordStep& s : steps) {
    if (s.table) {
      std::vector<CPWDsRow*> rows;
      it.TakeRows(s.rows, rows);
    } else {
      it.SkipValue(allPages);
    }
  }
}

}  // namespace

int32_t CountOutputPages(CPenwickDoc& doc, std::vector<CPWDataSourceIterator>& starts, int32_t& mergePage) {
  starts.clear();
  mergePage = 0;
  const int32_t pageCount = doc.GetPageCount();
  int64_t total = pageCount;
  CPWDataSourceIterator it = CPWDataSourceIterator::ForCurrentSheet(&doc.m_dataSource);
  const bool found = ApplyMergeRecord(doc, mergePage, it, false, false);
  if (found && (mergePage != 0 || doc.m_bAllPagesRepeat)) {
    const bool allPages = doc.m_bAllPagesRepeat;
    const std::vector<RecordStep> steps = recordSteps(doc, allPages ? 0 : mergePage);
    while (!it.IsEnd()) {
      // Rows named beyond the sheet hold no further record.
      CPWDataSourceIterator probe = it;
      if (!probe.SkipValue(true)) break;
      starts.push_back(it);
      walkRecord(steps, it, allPages);
      const CPWDataSourceIterator& before = starts.back();
      // A record that reads nothing would never reach the end.
      if (before.m_rowIndex == it.m_rowIndex && before.m_cellIndex == it.m_cellIndex) {
        starts.pop_back();
        break;
      }
      total += allPages ? pageCount : 1;
    }
  }
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

void OutputMergedPDF(CPenwickDoc& doc, const icu::UnicodeString& dataPath, const icu::UnicodeString& outputPath,
                     uint32_t options) {
  // The command line's data may be a pipe the user gave (-f /dev/stdin).
  if (!dataPath.isEmpty() && !SetDataSourcePath(doc, dataPath, CPWDataSource::kRegularFileOrStream))
    throw CUXError(22001, dataPath);
  doc.m_dataSource.SetCurrentSheet(1);
  ApplyDataSourceRow(doc, true);
  if (outputPath.isEmpty()) {
    if (GetMergeHooks().print) GetMergeHooks().print(doc);
    return;
  }
  std::vector<CPWDataSourceIterator> starts;
  int32_t mergePage = 0;
  doc.m_outputPageCount = CountOutputPages(doc, starts, mergePage);
  postRecalculate(doc);
  if (GetMergeHooks().outputPDF) GetMergeHooks().outputPDF(doc, outputPath, mergePage, starts, options);
}
