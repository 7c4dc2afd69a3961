/*
 * Runs a formula editing session on the selected text boxes and table cells, and supplies the
 * function and operator texts for it. SetUp must come first: it reads the selection, picks the
 * target and saves the display state that Finish later restores. BeginShow then fetches the
 * target's formula, and Verify evaluates a formula and keeps it with its result when it is
 * accepted. OnOK verifies once more and ends the session through Finish, which writes the kept
 * formula to the selected objects; Finish without applying just restores the selection, mode and
 * display.
 */
#include "commands/formula_entry.h"

#include "commands/command_dialogs.h"
#include "document/doc_window.h"
#include "document/merge_data.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "document/undo_object.h"
#include "formula/formula_functions.h"
#include "formula/formula_variables.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "textformat/text_formatter.h"
#include "uicommon/qxm_resource.h"

namespace {

constexpr int32_t kFunctionRows = kFnLast - kFnFirst + 1;
constexpr int32_t kObjectReferenceMode = 36;
constexpr unsigned int kDescriptionFormat = 23369;

const char16_t* const kOperatorTexts[14] = {u"+", u"-", u"*", u"/", u"%", u"(", u")",
                                            u",", u":", u"\"", u"&", u"=", u"<", u">"};

bool FormulaIsTextTarget(const CPWObject* o) { return o->GetType() == PWOBJ_TEXT || o->GetType() == PWOBJ_CELL; }

// Null for anything but a cell, a null object included, so callers can pass an object without
// checking its type first.
CPWTableObject* FormulaTableOfCell(CPWObject* o) {
  auto* cell = o && o->GetType() == PWOBJ_CELL ? dynamic_cast<CPWTableCellObject*>(o) : nullptr;
  return cell ? cell->GetParentTable() : nullptr;
}

// The description format's "%s" fields filled in order.
icu::UnicodeString FormulaFillFields(icu::UnicodeString format, const std::vector<icu::UnicodeString>& fields) {
  icu::UnicodeString out;
  size_t next = 0;
  for (int32_t i = 0; i < format.length(); ++i) {
    if (format[i] == u'%' && i + 1 < format.length() && format[i + 1] == u's') {
      // A placeholder beyond the last field is dropped, and surplus fields are ignored. Field
      // texts go straight to the output and are not scanned again, so a "%s" inside one stays as
      // it is.
      if (next < fields.size()) out += fields[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

std::vector<icu::UnicodeString> CPWFormulaEntry::FunctionNames() {
  std::vector<icu::UnicodeString> names;
  for (int32_t i = 0; i < kFunctionRows; ++i) names.push_back(GetFunctionText(i, 0));
  return names;
}

// Rows with an empty name or one starting with '-' count as no function; FunctionDescription and
// FunctionInsertion return empty text for them.
bool CPWFormulaEntry::IsFunctionRow(int32_t row) {
  if (row < 0 || row >= kFunctionRows) return false;
  const icu::UnicodeString name = GetFunctionText(row, 0);
  return !name.isEmpty() && name[0] != u'-';
}

icu::UnicodeString CPWFormulaEntry::FunctionDescription(int32_t row) {
  if (!IsFunctionRow(row)) return icu::UnicodeString();
  return FormulaFillFields(QXMFCCommon::qxm_LoadString(kDescriptionFormat),
                    {GetFunctionText(row, 0), GetFunctionText(row, 1), GetFunctionText(row, 2),
                     GetFunctionText(row, 3), GetFunctionText(row, 4)});
}

// Builds the call and selects its argument pattern, ready to be typed over. A name "SUM" with the
// pattern "a,b" gives "SUM(a,b)" with start 4 and length 3; a name "NOW" with an empty pattern
// gives "NOW()" with the caret at 5.
icu::UnicodeString CPWFormulaEntry::FunctionInsertion(int32_t row, int32_t& selStart, int32_t& selLength) {
  selStart = selLength = 0;
  if (!IsFunctionRow(row)) return icu::UnicodeString();
  const icu::UnicodeString name = GetFunctionText(row, 0), pattern = GetFunctionText(row, 1);
  icu::UnicodeString text = name;
  text += u'(';
  text += pattern;
  text += u')';
  selStart = name.length() + 1;
  selLength = pattern.length();
  // Adjacent parentheses: the caret goes after the closing one.
  if (selLength == 0) selStart = text.length();
  return text;
}

icu::UnicodeString CPWFormulaEntry::OperatorText(int32_t index) {
  return index >= 0 && index < 14 ? icu::UnicodeString(kOperatorTexts[index]) : icu::UnicodeString();
}

// The table's name and a dot come before the object's name, as in "T1.C2" for a cell "C2" of a
// table "T1". Either pointer may be null, and its part is then left out.
icu::UnicodeString CPWFormulaEntry::GetReferenceText(const CPWTableObject* table, const CPWObject* object) {
  icu::UnicodeString text;
  if (table) {
    text = table->GetDefaultName();
    text += u'.';
  }
  if (object) text += object->GetDefaultName();
  return text;
}

void CPWFormulaEntry::SetUp(CPenwickDoc& doc, CFormulaDocument* formulas) {
  m_objects.clear();
  m_cells.clear();
  m_doc = &doc;
  m_formulas = formulas;
  m_failed = false;
  // This mode creates no object type, so SetInsertMode does not drop the selection that the next
  // line reads. It also records the mode that Finish goes back to.
  doc.SetInsertMode(kObjectReferenceMode);
  doc.GetSelectedPWObjects(&m_objects, true, true);
  m_page = doc.m_currentPage;
  m_target = nullptr;
  m_targetTable = nullptr;
  // The first text box or cell becomes the target that gives the formula and the caption. The
  // other objects stay in m_objects, since Finish applies the formula to them too.
  for (CPWObject* o : m_objects) {
    if (!FormulaIsTextTarget(o)) continue;
    m_target = o;
    if (o->GetType() == PWOBJ_CELL) {
      m_targetTable = FormulaTableOfCell(o);
      // The selected cells are noted now because the deselection below would lose them, and Finish
      // needs them to select the same cells again.
      if (m_targetTable) m_targetTable->GetSelectedCells(&m_cells);
    }
    break;
  }
  // The display flags are read after the mode change, as leaving the merge order modes can itself
  // change the display of names.
  m_savedNames = doc.m_showObjectNames;
  m_savedOrder = doc.m_showSequenceNumbers;
  doc.DeselectAllExcept(-1);
  doc.SetShowObjectNames(true);
  doc.SetShowSequenceNumbers(false);
}

// An existing formula is evaluated at once so that its result is ready. The formula is returned
// even if that fails, which leaves it open to correction.
icu::UnicodeString CPWFormulaEntry::BeginShow() {
  m_result.remove();
  auto* text = dynamic_cast<CPWTextObject*>(m_target);
  if (!text) return icu::UnicodeString();
  m_formula = text->GetFormula();
  if (!m_formula.isEmpty()) Verify(m_formula);
  return m_formula;
}

icu::UnicodeString CPWFormulaEntry::CaptionSuffix() const {
  // Nothing to name (no target, or one without a reference): no brackets.
  const icu::UnicodeString name = m_target ? GetReferenceText(m_targetTable, m_target) : icu::UnicodeString();
  if (name.isEmpty()) return {};
  return u"(" + name + u")";
}

// There are three outcomes. An empty formula is accepted with an empty result, a computed value is
// accepted without trailing zeros, and "#ERROR!" is accepted as the result itself. Another error
// is reported and refused, and then m_formula and m_result keep their earlier values.
bool CPWFormulaEntry::Verify(const icu::UnicodeString& formula) {
  m_failed = false;
  const icu::UnicodeString name = m_target ? GetReferenceText(m_targetTable, m_target) : icu::UnicodeString();
  icu::UnicodeString result, error;
  icu::UnicodeString shown;
  if (formula.isEmpty()) {
    // Nothing to evaluate: an empty result.
  } else if (EvaluateFormula(name, formula, m_formulas, result, error, 1)) {
    shown = result;
    TrimTrailingZeros(shown);
  } else if (error != icu::UnicodeString(u"#ERROR!")) {
    if (showMessage)
      showMessage(error);
    else
      GetCommandDialogs().Message(0, error);
    m_failed = true;
    return false;
  } else {
    shown = error;
  }
  m_result = shown;
  m_formula = formula;
  return true;
}

bool CPWFormulaEntry::OnOK(const icu::UnicodeString& formula) {
  if (!Verify(formula)) return false;
  Finish(true);
  return true;
}

void CPWFormulaEntry::Finish(bool apply) {
  // SetUp sets the document and the end of this method clears it, so a second call or one without
  // SetUp does nothing.
  if (!m_doc) return;
  CPenwickDoc& doc = *m_doc;
  if (apply) {
    auto* record = new CUndoObject(CUndoObject::kChanged);
    record->m_page = doc.m_currentPage;
    std::vector<const CPWObject*> taken;
    // Copies an object into the undo record once, under its own id. The list of those taken is
    // needed because several selected cells can lead to the same table.
    auto take = [&](CPWObject* o) {
      for (const CPWObject* t : taken)
        if (t == o) return;
      taken.push_back(o);
      record->m_objects.push_back(doc.NewPWObject(*o, o->GetId()));
    };
    for (CPWObject* o : m_objects) {
      // Cells are restored through their table, each table once.
      if (o->GetType() == PWOBJ_CELL) {
        if (CPWTableObject* t = FormulaTableOfCell(o)) take(t);
      } else {
        take(o);
      }
    }
    // The copies are complete at this point and hold the old formulas; the objects are changed
    // from here on.
    doc.PushUndo(record, true);
    for (CPWObject* o : m_objects) {
      auto* text = dynamic_cast<CPWTextObject*>(o);
      if (!text) continue;
      // The formula written is the last one Verify accepted, and it goes to cells directly even
      // though the undo record holds their table.
      text->SetFormula(m_formula);
      if (GetMergeHooks().updateFormulaText) GetMergeHooks().updateFormulaText(doc, o);
      doc.m_bRecalculate = true;
      if (postRecalculate)
        postRecalculate(doc);
      else if (GetAppContext().postRecalculate)
        GetAppContext().postRecalculate();
      o->Invalidate();
    }
    doc.SetModifiedFlag(true);
  }
  doc.DeselectAllExcept(-1);
  // Cells are selected again through their table in one call. A text box is selected directly,
  // along with the other objects that are no cells.
  if (m_targetTable && !m_cells.empty())
    m_targetTable->SelectCells(m_cells);
  else if (m_target && m_target->GetType() != PWOBJ_CELL)
    m_target->SetSelect(true, true);
  for (CPWObject* o : m_objects)
    if (o->GetType() != PWOBJ_CELL) o->SetSelect(true, true);
  CPWObject* focus = m_targetTable ? static_cast<CPWObject*>(m_targetTable) : m_target;
  if (focus) {
    doc.SetEditingObject(focus);
    // The page number dates from SetUp, so it is checked against the present page count before the
    // document returns to it.
    if (m_page >= 1 && m_page <= doc.GetPageCount()) {
      doc.m_currentPage = m_page;
      RECT rect{0, 0, 0, 0};
      focus->GetRect(rect, 1);
      GetDocWindow().EnsureVisible(m_page, rect);
      doc.EnsureObjectVisible(focus);
    }
  }
  doc.SetInsertMode(doc.m_previousInsertMode);
  doc.SetShowObjectNames(m_savedNames);
  doc.SetShowSequenceNumbers(m_savedOrder);
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  m_objects.clear();
  m_cells.clear();
  m_formula.remove();
  m_failed = false;
  // Clearing the document marks the session as ended; the object pointers go with it because they
  // are valid just for the session.
  m_doc = nullptr;
  m_formulas = nullptr;
  m_target = nullptr;
  m_targetTable = nullptr;
}
