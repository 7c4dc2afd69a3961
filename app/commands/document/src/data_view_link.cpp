#include "commands/data_view_link.h"

#include "command_support.h"
#include "document/doc_window.h"
#include "document/merge_data.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_table_object.h"

namespace {

bool FedBy(const CPWFieldBoxObject& field, int32_t sheet, int32_t row, int32_t column) {
  return field.GetMergeSheet() == sheet && field.GetMergeRecord() == row && field.GetMergeField() == column;
}

// The view turns to the page and shows the object.
void ShowOnItsPage(CPenwickDoc& doc, int32_t page, CPWObject* shown) {
  if (page != doc.m_currentPage) doc.m_currentPage = page;
  RECT rect{0, 0, 0, 0};
  shown->GetRect(rect, 1);
  GetDocWindow().EnsureVisible(page, rect);
}

}  // namespace

CPWObject* SelectFieldOfDataCell(CPenwickDoc& doc, int32_t sheet, int32_t gridRow, int32_t gridColumn) {
  if (!doc.HasCurrentPage()) return nullptr;
  doc.DeselectAllExcept(0);
  for (CPWObject* o : doc.GetPage(doc.m_currentPage))
    if (auto* table = dynamic_cast<CPWTableObject*>(o)) table->SelectCells({});
  const int32_t row = gridRow - 1, column = gridColumn - 1;
  for (int32_t p = 1; p <= doc.GetPageCount(); ++p)
    for (CPWObject* o : doc.GetPage(p)) {
      if (auto* table = dynamic_cast<CPWTableObject*>(o)) {
        table->SelectCells({});
        for (int r = 0; r < table->GetRowCount(); ++r)
          for (int c = 0; c < table->GetColumnCount(); ++c) {
            CPWTableCellObject* cell = table->GetCell(r, c);
            if (!cell || !FedBy(*cell, sheet, row, column)) continue;
            ShowOnItsPage(doc, p, table);
            doc.SetEditingObject(table);
            table->SelectCells({cell});
            doc.UpdateAllViews(UpdateHint::kSelectionChanged, &doc);
            doc.EnsureObjectVisible(table);
            return cell;
          }
      } else if (auto* field = dynamic_cast<CPWFieldBoxObject*>(o); field && o->GetType() == PWOBJ_FIELDBOX) {
        field->SetSelectedFlag(false);
        if (!FedBy(*field, sheet, row, column)) continue;
        ShowOnItsPage(doc, p, field);
        field->SetSelect(true, true);
        field->SetSelectedFlag(true);
        doc.SetEditingObject(field);
        doc.UpdateAllViews(UpdateHint::kSelectionChanged, &doc);
        doc.EnsureObjectVisible(field);
        return field;
      }
    }
  return nullptr;
}

void ShowSelectedFieldsInData(CPenwickDoc& doc) {
  CPWDataSourceViewer* viewer = GetMergeHooks().viewer;
  if (!viewer || !doc.HasCurrentPage()) return;
  auto show = [viewer](const CPWFieldBoxObject& field) {
    if (field.GetMergeSheet() < 0 || field.GetMergeRecord() < 0 || field.GetMergeField() < 0) return;
    viewer->ShowDataCell(field.GetMergeSheet(), field.GetMergeRecord() + 1, field.GetMergeField() + 1);
  };
  for (CPWObject* o : doc.GetPage(doc.m_currentPage)) {
    if (!o->IsSelected()) continue;
    if (auto* table = dynamic_cast<CPWTableObject*>(o)) {
      std::vector<CPWObject*> cells;
      table->GetSelectedCells(&cells);
      for (CPWObject* c : cells)
        if (auto* cell = dynamic_cast<CPWTableCellObject*>(c)) show(*cell);
    } else if (auto* field = dynamic_cast<CPWFieldBoxObject*>(o); field && o->GetType() == PWOBJ_FIELDBOX) {
      show(*field);
    }
  }
}

bool IsMergeOrderByClicksEnabled(CPenwickDoc& doc) {
  if (fpcmd::InCreateMode(doc) || fpcmd::HasLockedFieldObject(doc)) return false;
  return doc.IsPaperOpen() && doc.HasCurrentPage() && fpcmd::HasFieldObject(doc);
}

void StartMergeOrderByClicks(CPenwickDoc& doc) {
  if (ViewMapping* view = GetAppContext().activeView) view->seqNoColor = 0x0066FF;  // RGB 255, 102, 0
  doc.SetInsertMode(38);
  doc.DeselectAllExcept(-1);
  doc.m_savedShowObjectNames = doc.m_showObjectNames;
  doc.SetShowObjectNames(false);
  doc.SetShowSequenceNumbers(true);
  doc.m_nextSequenceNo = 1;
  doc.UpdateAllViews(UpdateHint::kRedraw, nullptr);
}
