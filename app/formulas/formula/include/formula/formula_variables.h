// Formula variables (the named text boxes, field boxes and table cells a
// formula can read), the one evaluation entry and the recalculation that
// writes formula results into their objects.
//
// The document and its objects are reached through the narrow interfaces
// below, which the document and the page objects implement.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "fpbase/environment.h"

using icu::UnicodeString;

class CPenwickDoc;
class CFormulaVariableMap;

// A text box (type 1), field box (10), field table (11) or cell (12) as the
// formula language sees it. Other objects answer another type.
class CFormulaObject {
public:
  virtual ~CFormulaObject() = default;
  virtual int32_t GetObjectType() const = 0;
  // Text boxes and field boxes: T3, C12; tables: E1; cells: b1.
  virtual UnicodeString GetDefaultName() const = 0;
  // Cells: their table; tables: their cells row by row, column by column.
  virtual CFormulaObject* GetTable() const { return nullptr; }
  virtual std::vector<CFormulaObject*> GetCells() const { return {}; }
  // The plain text of the object's rich text.
  virtual UnicodeString GetValueText() const { return UnicodeString(); }
  virtual UnicodeString GetFormula() const { return UnicodeString(); }
  virtual UnicodeString GetDisplayFormat() const { return UnicodeString(); }
  virtual UnicodeString GetResultText() const { return UnicodeString(); }
  virtual void SetResultText(const UnicodeString&) {}
  virtual void Invalidate() {}
};

// What the formula language reads and writes of its document.
class CFormulaDocument {
public:
  virtual ~CFormulaDocument() = default;
  virtual CFormulaVariableMap* GetVariableMap() = 0;
  virtual int32_t GetPageCount() const = 0;
  // The objects of a page (from 1) in drawing order.
  virtual std::vector<CFormulaObject*> GetPageObjects(int32_t page) const = 0;
  virtual int32_t GetCurrentPage() const = 0;
  // The page being printed or output and the page total of that run; 0 when none.
  virtual int32_t GetOutputPage() const { return 0; }
  virtual int32_t GetOutputPageTotal() const { return 0; }
  virtual bool IsPrinting() const { return false; }
  virtual bool IsRecalcPending() const = 0;
  virtual void SetRecalcPending(bool pending) = 0;
  // The setting "常に再計算をおこなう" (bit 4 of the program's flag word).
  virtual bool IsAlwaysRecalc() const = 0;
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // Today and now of TODAY and NOW; null takes the system clock.
  virtual const fpbase::Clock* GetClock() const { return nullptr; }
};

class CFormulaVariable {
public:
  CFormulaVariable(const UnicodeString& name, const UnicodeString& value, const UnicodeString& formula,
                   int32_t flag)
      : m_name(name), m_value(value), m_formula(formula), m_flag(flag) {}
  UnicodeString m_name;
  UnicodeString m_value;
  UnicodeString m_formula;
  int32_t m_flag;
};

// Names to variables; names are compared without regard to case.
class CFormulaVariableMap {
public:
  explicit CFormulaVariableMap(CPenwickDoc* doc = nullptr) : m_pDoc(doc) {}
  virtual ~CFormulaVariableMap() = default;
  CPenwickDoc* GetDocument() const { return m_pDoc; }
  // The document seen through the formula interface (page numbers, clock).
  CFormulaDocument* GetFormulaDocument() const { return m_pFormulaDoc; }
  void SetFormulaDocument(CFormulaDocument* doc) { m_pFormulaDoc = doc; }
  bool IsEmpty() const { return m_vars.empty(); }
  size_t GetCount() const { return m_vars.size(); }

  void SetVariable(const UnicodeString& name, const UnicodeString& value, const UnicodeString& formula,
                   int32_t flag);
  void RemoveVariable(const UnicodeString& name);
  // Room for that many more variables (a reader about to set them).
  void Reserve(size_t count) { m_vars.reserve(m_vars.size() + count); }
  bool GetValue(const UnicodeString& name, UnicodeString& value) const;
  UnicodeString GetFormula(const UnicodeString& name) const;
  bool HasFormula(const UnicodeString& name) const;
  // The variable's value and formula in place; null when there is no such variable.
  const UnicodeString* ValueOf(const UnicodeString& name) const;
  const UnicodeString* FormulaOf(const UnicodeString& name) const;
  // Changes whenever a variable's formula does; no two maps share a value, so
  // a parse kept with it stands for these formulas of this map.
  uint64_t GetFormulaStamp() const { return m_formulaStamp; }
  // Keeps the map in step with one object (removed or set from it).
  static void UpdateFormulaText(CFormulaVariableMap* map, CFormulaObject* object, bool remove);

private:
  const CFormulaVariable* Find(const UnicodeString& name) const;

  CPenwickDoc* m_pDoc;
  CFormulaDocument* m_pFormulaDoc = nullptr;
  struct NameHash {
    size_t operator()(const UnicodeString& s) const { return static_cast<size_t>(s.hashCode()); }
  };
  std::unordered_map<UnicodeString, std::unique_ptr<CFormulaVariable>, NameHash> m_vars;  // by upper-case name
  // Names that begin as a number does: while there are none, a value being
  // looked up (265.25, -3) is known to be no name without hashing it.
  size_t m_numberLikeNames = 0;
  uint64_t m_formulaStamp = NextFormulaStamp();
  static uint64_t NextFormulaStamp();
};

// Evaluation modes: 0 property pane (execution errors and cycles accepted),
// 1 formula dialog, 2 recalculation (every error is "#ERROR!").
bool EvaluateFormula(const UnicodeString& name, const UnicodeString& formula, CFormulaDocument* doc,
                     UnicodeString& result, UnicodeString& error, int mode);
// Recalculates one text box or cell; true when its result text changed.
bool RecalcTextObject(CFormulaObject* object, CFormulaDocument* doc);
// The text boxes and cells a recalculation takes of one object, in its order: a text box
// itself, a field table each of its cells, nothing of any other. take(object) is called for
// each until it answers false; false when it did.
template <class Take>
bool ForEachRecalculated(CFormulaObject& object, Take&& take) {
  if (object.GetObjectType() == 1) return take(&object);
  if (object.GetObjectType() == 11)
    for (CFormulaObject* cell : object.GetCells())
      if (cell && !take(cell)) return false;
  return true;
}
// Recalculates every formula of the document when a recalculation is pending.
void RecalcFormulas(CFormulaDocument* doc, bool force);
// The name of a text box or cell as formulas know it (E1.b1 for a cell).
UnicodeString GetFormulaObjectName(const CFormulaObject& object);

// The recalculation request: a private message to the main window, whose
// handler drops the duplicates still queued.
constexpr uint32_t kRecalcRequestMessage = 32770;

class CFormulaMessageQueue {
public:
  virtual ~CFormulaMessageQueue() = default;
  virtual void PostMessage(uint32_t message) = 0;
  // Removes the queued messages of that number; returns how many.
  virtual int RemoveMessages(uint32_t message) = 0;
};

// Marks the document for recalculation and posts the request.
void RequestRecalc(CFormulaDocument* doc, CFormulaMessageQueue* queue);
// The main window's handler of the request for the active document.
long OnRecalcRequest(CFormulaMessageQueue* queue, CFormulaDocument* activeDoc);

// A queue without a window: messages wait until Dispatch hands them on.
class CFormulaHeadlessQueue : public CFormulaMessageQueue {
public:
  void PostMessage(uint32_t message) override { m_queue.push_back(message); }
  int RemoveMessages(uint32_t message) override;
  // Hands every queued message to the handler for the document; returns how
  // many recalculation requests were handled.
  int Dispatch(CFormulaDocument* activeDoc);
  size_t GetCount() const { return m_queue.size(); }

private:
  std::deque<uint32_t> m_queue;
};
