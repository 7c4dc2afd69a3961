/*
 * Stores named values with their formulas, evaluates formula text against them, and writes the
 * outcome into text objects. UpdateFormulaText mirrors an object or its cells into the map;
 * EvaluateFormula runs the parsed tree and turns a formula exception into error text chosen by
 * mode; RecalcTextObject stores the outcome when it differs from the text shown. Recalculation is
 * deferred: a request sets a pending flag and posts a message, and a later pass over the pages
 * clears the flag. Evaluations share one value stack, which has to be empty when a tree starts to
 * run.
 */
#include "formula/formula_variables.h"

#include <atomic>

#include <unicode/locid.h>

#include "textformat/text_formatter.h"
#include "formula/formula_tree.h"
#include "formula_text.h"

namespace {

using formulatext::Upper;

constexpr char16_t kErrorText[] = u"#ERROR!";

// Case mapping leaves these first characters as they are.
bool NumberLike(const UnicodeString& name) {
  // ICU's charAt gives 0xFFFF for an empty string, so an empty name is not number-like.
  const char16_t c = name.charAt(0);
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

void SetFrom(CFormulaVariableMap* map, const UnicodeString& name, CFormulaObject* o, bool remove) {
  if (remove) map->RemoveVariable(name);
  else map->SetVariable(name, o->GetValueText(), o->GetFormula(), 1);
}

}  // namespace

// ---- variable map

uint64_t CFormulaVariableMap::NextFormulaStamp() {
  // One counter serves every map, so a stamp drawn for one map is not drawn again for another.
  static std::atomic<uint64_t> last{0};
  return ++last;
}

const CFormulaVariable* CFormulaVariableMap::Find(const UnicodeString& name) const {
  if (name.isEmpty()) return nullptr;
  // While no stored name looks like a number, a lookup of 12.5 ends here without case mapping or a
  // search.
  if (m_numberLikeNames == 0 && NumberLike(name)) return nullptr;
  auto it = m_vars.find(Upper(name));
  return it == m_vars.end() ? nullptr : it->second.get();
}

void CFormulaVariableMap::SetVariable(const UnicodeString& name, const UnicodeString& value,
                                      const UnicodeString& formula, int32_t flag) {
  if (name.isEmpty()) return;
  // Every recalculation sets each object's variable again: the one there is updated in place.
  const auto [it, added] = m_vars.try_emplace(Upper(name));
  if (!added) {
    CFormulaVariable& v = *it->second;
    v.m_name = name;
    v.m_value = value;
    // The stamp moves only when formula text changes; new values alone leave it as it was.
    if (v.m_formula != formula) {
      v.m_formula = formula;
      m_formulaStamp = NextFormulaStamp();
    }
    v.m_flag = flag;
    return;
  }
  // try_emplace has already inserted a null pointer, which the in-place update above would
  // dereference on the next call.
  try {
    it->second = std::make_unique<CFormulaVariable>(name, value, formula, flag);
  } catch (...) {
    m_vars.erase(it);  // no entry without its variable
    throw;
  }
  if (!formula.isEmpty()) m_formulaStamp = NextFormulaStamp();
  if (NumberLike(it->first)) ++m_numberLikeNames;
}

void CFormulaVariableMap::RemoveVariable(const UnicodeString& name) {
  const UnicodeString key = Upper(name);
  auto it = m_vars.find(key);
  if (it == m_vars.end()) return;
  // The formula has to be read before the erase destroys the variable.
  if (!it->second->m_formula.isEmpty()) m_formulaStamp = NextFormulaStamp();
  m_vars.erase(it);
  if (!key.isEmpty() && NumberLike(key)) --m_numberLikeNames;
}

bool CFormulaVariableMap::GetValue(const UnicodeString& name, UnicodeString& value) const {
  const CFormulaVariable* v = Find(name);
  if (!v) return false;
  value = v->m_value;
  return true;
}

UnicodeString CFormulaVariableMap::GetFormula(const UnicodeString& name) const {
  const CFormulaVariable* v = Find(name);
  return v ? v->m_formula : UnicodeString();
}

// The pointer leads into the stored variable: SetVariable changes the text behind it, and
// RemoveVariable leaves it dangling. Null means no such variable, which GetFormula's empty string
// cannot tell from a variable without a formula.
const UnicodeString* CFormulaVariableMap::ValueOf(const UnicodeString& name) const {
  const CFormulaVariable* v = Find(name);
  return v ? &v->m_value : nullptr;
}

const UnicodeString* CFormulaVariableMap::FormulaOf(const UnicodeString& name) const {
  const CFormulaVariable* v = Find(name);
  return v ? &v->m_formula : nullptr;
}

bool CFormulaVariableMap::HasFormula(const UnicodeString& name) const {
  const CFormulaVariable* v = Find(name);
  return v && !v->m_formula.isEmpty();
}

void CFormulaVariableMap::UpdateFormulaText(CFormulaVariableMap* map, CFormulaObject* o, bool remove) {
  if (!map || !o) return;
  switch (o->GetObjectType()) {
    case 1:
    case 10:
      SetFrom(map, o->GetDefaultName(), o, remove);
      break;
    case 11: {
      // Cells are stored under table and cell name, so cell a1 of table E1 becomes E1.a1.
      const UnicodeString table = o->GetDefaultName() + u".";
      for (CFormulaObject* cell : o->GetCells())
        if (cell) SetFrom(map, table + cell->GetDefaultName(), cell, remove);
      break;
    }
    case 12: {
      CFormulaObject* table = o->GetTable();
      if (!table) break;
      // The value and formula come from the table's first cell of the same name, not from the
      // object passed in.
      for (CFormulaObject* cell : table->GetCells())
        if (cell && cell->GetDefaultName() == o->GetDefaultName()) {
          SetFrom(map, table->GetDefaultName() + u"." + cell->GetDefaultName(), cell, remove);
          break;
        }
      break;
    }
    default:
      break;
  }
}

// ---- evaluation entry

bool EvaluateFormula(const UnicodeString& name, const UnicodeString& formula, CFormulaDocument* doc,
                     UnicodeString& result, UnicodeString& error, int mode) {
  result.remove();
  error.remove();
  if (formula.isEmpty()) return true;
  // Values a failed evaluation left behind never reach this one.
  CFormulaValueStack::Clear();
  try {
    // The shared pointer keeps the tree alive while it runs, whoever else lets go of it.
    const std::shared_ptr<CFormulaNodeTop> top = ParsedFormula(name, formula, doc ? doc->GetVariableMap() : nullptr);
    if (top->m_list) {
      UnicodeString value;
      top->Execute(value);
      // Text results carry their quotes: "ab" has 4 characters, so 2 are taken from index 1. A
      // lone quote becomes empty instead of asking for a negative length.
      if (value.startsWith(u"\"")) value = value.length() >= 2 ? UnicodeString(value, 1, value.length() - 2) : UnicodeString();
      result = value;
    }
    return true;
  } catch (const CFormulaException& e) {
    CFormulaValueStack::Clear();
    // Circular references (1.3) and execution errors (category 3) are accepted. Mode 0 reports
    // them as success with an empty result, mode 1 shows them as #ERROR! and spells out the
    // others, mode 2 shows #ERROR! for both, and other modes report success.
    bool accepted = (e.m_category == 1 && e.m_type == 3) || e.m_category == 3;
    switch (mode) {
      case 0:
        if (accepted) return true;
        error = e.GetErrorMessage();
        return false;
      case 1:
        error = accepted ? UnicodeString(kErrorText) : e.GetErrorMessage();
        return false;
      case 2:
        error = kErrorText;
        return false;
      default:
        return true;
    }
  }
}

UnicodeString GetFormulaObjectName(const CFormulaObject& o) {
  if (o.GetObjectType() == 12 && o.GetTable()) return o.GetTable()->GetDefaultName() + u"." + o.GetDefaultName();
  return o.GetDefaultName();
}

bool RecalcTextObject(CFormulaObject* o, CFormulaDocument* doc) {
  if (!o) return false;
  const UnicodeString formula = o->GetFormula();
  const UnicodeString current = o->GetResultText();
  UnicodeString result, error;
  // Most objects have no formula: their name and format are not needed.
  if (!formula.isEmpty() && EvaluateFormula(GetFormulaObjectName(*o), formula, doc, result, error, 2) &&
      o->GetDisplayFormat().isEmpty())
    TrimTrailingZeros(result);
  // Without a formula both strings are empty, so a result left from an earlier formula is cleared.
  const UnicodeString text = error.isEmpty() ? result : error;
  if (text == current) return false;
  o->SetResultText(text);
  if (!doc || !doc->IsPrinting()) o->Invalidate();
  return true;
}

namespace {

void RecalcAll(CFormulaDocument* doc) {
  for (int32_t page = 1; page <= doc->GetPageCount(); ++page)
    for (CFormulaObject* o : doc->GetPageObjects(page))
      if (o) ForEachRecalculated(*o, [doc](CFormulaObject* t) {
        RecalcTextObject(t, doc);
        return true;
      });
}

}  // namespace

void RecalcFormulas(CFormulaDocument* doc, bool force) {
  if (!doc || !doc->IsRecalcPending()) return;
  // force overrides only the automatic setting; with nothing pending, a forced call still does
  // nothing.
  if (!doc->IsAlwaysRecalc() && !force) return;
  doc->BeginWaitCursor();
  // The destructor ends the wait cursor even if the pass throws; the pending flag then stays set.
  struct Restore {
    CFormulaDocument* d;
    ~Restore() { d->EndWaitCursor(); }
  } restore{doc};
  RecalcAll(doc);
  doc->SetRecalcPending(false);
}

// ---- recalculation requests

void RequestRecalc(CFormulaDocument* doc, CFormulaMessageQueue* queue) {
  // Set before posting, since the handler ignores a request when nothing is pending.
  if (doc) doc->SetRecalcPending(true);
  if (queue) queue->PostMessage(kRecalcRequestMessage);
}

long OnRecalcRequest(CFormulaMessageQueue* queue, CFormulaDocument* doc) {
  // Requests queued meanwhile are dropped, so a burst of them costs one pass.
  if (queue) queue->RemoveMessages(kRecalcRequestMessage);
  if (doc && doc->IsRecalcPending() && doc->IsAlwaysRecalc()) {
    doc->BeginWaitCursor();
    RecalcAll(doc);
    doc->EndWaitCursor();
    doc->SetRecalcPending(false);
  }
  return 1;
}

int CFormulaHeadlessQueue::RemoveMessages(uint32_t message) {
  int removed = 0;
  for (auto it = m_queue.begin(); it != m_queue.end();)
    if (*it == message) it = m_queue.erase(it), ++removed;
    else ++it;
  return removed;
}

int CFormulaHeadlessQueue::Dispatch(CFormulaDocument* doc) {
  int handled = 0;
  while (!m_queue.empty()) {
    uint32_t m = m_queue.front();
    // Taken off before handling, because the handler erases from this same queue. Three queued
    // requests therefore count as one handled; other messages are discarded.
    m_queue.pop_front();
    if (m == kRecalcRequestMessage) {
      OnRecalcRequest(this, doc);
      ++handled;
    }
  }
  return handled;
}
