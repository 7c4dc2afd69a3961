/*
 * Presents a document to the formula code: pages, page numbers and the recalculation flag are read
 * from the document at each call, so nothing kept here can go stale. GetVariableMap creates the
 * map on demand and ties it to this object; that tie has to be cut before this object is
 * destroyed, as CPWDocumentBatch::CloseAll does. RecalculateAll refreshes the variables first and
 * works out the formulas after.
 */
#include "shell/formula_document.h"

#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_object.h"

CFormulaVariableMap* CPWFormulaDocument::GetVariableMap() {
  if (!m_doc.m_pVariableMap) m_doc.ResetVariableMap();
  m_doc.m_pVariableMap->SetFormulaDocument(this);
  return m_doc.m_pVariableMap.get();
}

int32_t CPWFormulaDocument::GetPageCount() const { return m_doc.GetPageCount(); }

std::vector<CFormulaObject*> CPWFormulaDocument::GetPageObjects(int32_t page) const {
  std::vector<CFormulaObject*> objects;
  // Pages count from 1; a number outside the document gives an empty list, not an error.
  if (page < 1 || page > m_doc.GetPageCount()) return objects;
  for (CPWObject* o : m_doc.GetPage(page))
    if (CFormulaObject* f = o->AsFormulaObject()) objects.push_back(f);
  return objects;
}

int32_t CPWFormulaDocument::GetCurrentPage() const { return m_doc.m_currentPage; }
int32_t CPWFormulaDocument::GetOutputPage() const { return m_doc.m_bOutputting ? m_doc.m_outputPageNo : 0; }
int32_t CPWFormulaDocument::GetOutputPageTotal() const { return m_doc.m_bOutputting ? m_doc.m_outputPageCount : 0; }
bool CPWFormulaDocument::IsRecalcPending() const { return m_doc.m_bRecalculate; }
void CPWFormulaDocument::SetRecalcPending(bool pending) { m_doc.m_bRecalculate = pending; }

bool CPWFormulaDocument::IsAlwaysRecalc() const {
  const CPWSettings* s = GetAppContext().settings;
  return s && (s->m_optionFlags & 0x4) != 0;
}

bool CPWFormulaDocument::RecalculateAll() {
  {
    // Every result would be found empty, as it is, and no formula reads the map: the walk over
    // every object is left (once the answer is kept, a page turned asks no object).
    const CPenwickDoc::SelectionAnswers kept(&m_doc);
    if (!m_doc.HasFormulaTexts()) {
      SetRecalcPending(false);
      return false;
    }
  }
  CFormulaVariableMap* map = GetVariableMap();
  // The variables of all pages are set before any formula is worked out, so a formula on page 1
  // can use an object on page 3.
  for (int32_t page = 1; page <= GetPageCount(); ++page)
    for (CFormulaObject* o : GetPageObjects(page)) CFormulaVariableMap::UpdateFormulaText(map, o, false);
  SetRecalcPending(true);
  RecalcFormulas(this, true);
  return true;
}
