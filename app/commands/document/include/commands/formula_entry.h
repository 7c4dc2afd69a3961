// What the formula dialog does, without its window: the selection it works
// on, the object reference mode, the function list's help and insertions,
// verifying a formula and storing it in every selected text object.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <unicode/unistr.h>

class CFormulaDocument;
class CPenwickDoc;
class CPWObject;
class CPWTableObject;

class CPWFormulaEntry {
public:
  // The function list's rows (category rows included), in table order.
  static std::vector<icu::UnicodeString> FunctionNames();
  // Whether the row is a function (category rows begin with "-").
  static bool IsFunctionRow(int32_t row);
  // The description box's text of a function row; empty for a category row.
  static icu::UnicodeString FunctionDescription(int32_t row);
  // What a double click inserts: name, "(", argument pattern, ")"; the part
  // to select after it, as start and length within the insertion (length 0:
  // the caret goes to start).
  static icu::UnicodeString FunctionInsertion(int32_t row, int32_t& selStart, int32_t& selLength);
  // The text of operator button 0..13 ("+" ... ">"); empty outside.
  static icu::UnicodeString OperatorText(int32_t index);
  // How a formula names the object: "E1.b1" for a cell of table E1.
  static icu::UnicodeString GetReferenceText(const CPWTableObject* table, const CPWObject* object);

  // A use begins: the selection is collected, the document goes to the
  // object reference mode, names are shown and merge order numbers hidden.
  // formulas evaluates for the document (null: verifying gives no value).
  void SetUp(CPenwickDoc& doc, CFormulaDocument* formulas);
  // The dialog is shown: the target's formula (to put in the edit), which is
  // then verified.
  icu::UnicodeString BeginShow();
  // The caption's reference part: "(E1.b1)"; "()" without a target.
  icu::UnicodeString CaptionSuffix() const;

  // Evaluates the formula for the target. False when the formula cannot be
  // stored (a lexical or syntax error): the error text went to showMessage.
  bool Verify(const icu::UnicodeString& formula);
  const icu::UnicodeString& GetResultText() const { return m_result; }
  bool VerificationFailed() const { return m_failed; }

  // OK: verifies, and when the formula can be stored stores it (one undo
  // step) and ends the use; false keeps the dialog open.
  bool OnOK(const icu::UnicodeString& formula);
  // Ends the use; with apply the formula to store goes into every collected
  // text object first. The selection, insert mode and flags come back.
  void Finish(bool apply);
  bool InUse() const { return m_doc != nullptr; }

  CPenwickDoc* GetDocument() const { return m_doc; }
  CPWObject* GetTarget() const { return m_target; }
  CPWTableObject* GetTargetTable() const { return m_targetTable; }
  const std::vector<CPWObject*>& GetObjects() const { return m_objects; }
  const icu::UnicodeString& GetFormulaToStore() const { return m_formula; }

  // The error box (OK only); the program's message box when unset.
  std::function<void(const icu::UnicodeString& text)> showMessage;
  // The recalculation request of the document (kRecalcRequestMessage).
  std::function<void(CPenwickDoc&)> postRecalculate;

private:
  CPenwickDoc* m_doc = nullptr;
  CFormulaDocument* m_formulas = nullptr;
  std::vector<CPWObject*> m_objects;
  std::vector<CPWObject*> m_cells;
  CPWObject* m_target = nullptr;
  CPWTableObject* m_targetTable = nullptr;
  icu::UnicodeString m_formula;
  icu::UnicodeString m_result;
  bool m_failed = false;
  int32_t m_page = 0;
  bool m_savedNames = false;
  bool m_savedOrder = true;
};
