// A document as the formula language reads it: its pages' formula objects,
// the current and output pages, and the recalculation state. The batch job
// and each document of the window have one.
#pragma once
#include <vector>

#include "formula/formula_variables.h"

class CPenwickDoc;

class CPWFormulaDocument : public CFormulaDocument {
public:
  explicit CPWFormulaDocument(CPenwickDoc& doc) : m_doc(doc) {}
  CFormulaVariableMap* GetVariableMap() override;
  int32_t GetPageCount() const override;
  std::vector<CFormulaObject*> GetPageObjects(int32_t page) const override;
  int32_t GetCurrentPage() const override;
  int32_t GetOutputPage() const override;
  int32_t GetOutputPageTotal() const override;
  bool IsRecalcPending() const override;
  void SetRecalcPending(bool pending) override;
  bool IsAlwaysRecalc() const override;

  // Every formula object's name, value and formula into the variable map,
  // then every formula worked out again; false when no box or cell has a
  // formula or a result text (nothing read, nothing changed).
  bool RecalculateAll();
  CPenwickDoc& GetDocument() const { return m_doc; }

private:
  CPenwickDoc& m_doc;
};
