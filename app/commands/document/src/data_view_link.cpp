#include "commands/data_view_link.h"

#include "commands/doc_window.h"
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
