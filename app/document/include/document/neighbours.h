// The document's holders of what other parts of the program fill in: the
// formula variables and the image and ink stores.
// Each keeps the operations the document calls on it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

class CPenwickDoc;

#include "document/ink_data_list.h"
#include "mergedata/pw_data_source.h"

#if __has_include("formula/formula_variables.h")
#include "formula/formula_variables.h"
#else
// The values of the formula variables, bound to their document, until the
// formula engine brings its own.
class CFormulaVariableMap {
public:
  explicit CFormulaVariableMap(CPenwickDoc* doc = nullptr) : m_pDoc(doc) {}
  virtual ~CFormulaVariableMap() = default;
  CPenwickDoc* GetDocument() const { return m_pDoc; }
  bool IsEmpty() const { return true; }

private:
  CPenwickDoc* m_pDoc;
};
#endif

// The pictures of the document by image id.
#include "pageobjects/pw_image_holder.h"
