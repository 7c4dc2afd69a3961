// "式入力支援": the main window's modeless formula dialog. It lists the
// functions with their help, inserts functions, operators and the names of
// objects clicked on the page, verifies the formula and stores it in every
// selected text object.
#pragma once
#include <QDialog>

#include <unicode/unistr.h>

#include "commands/formula_entry.h"

class CFormulaDocument;
class CPenwickApp;
class CPenwickDoc;
class CPWObject;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class CTextFormulaDlg : public QDialog {
public:
  // app: the profile store of the placement (may be null).
  explicit CTextFormulaDlg(QWidget* parent = nullptr, CPenwickApp* app = nullptr);

  // Prepares a use for the document's selection; then show() it.
  void SetUp(CPenwickDoc& doc, CFormulaDocument* formulas);
  // Ends a use (apply: store the formula first) and hides the dialog.
  void Finish(bool apply);
  // Inserts text at the formula's caret, replacing its selection.
  void InsertText(const QString& text);
  // A click on an object in the object reference mode: its name inserted.
  void InsertReference(CPWObject* object);
  // Verifies the formula edit's text; false when a message was shown.
  bool VerifyFormula();

  CPWFormulaEntry& Entry() { return m_entry; }
  QListWidget* functionList() const { return m_functions; }
  QPlainTextEdit* descriptionEdit() const { return m_description; }
  QPlainTextEdit* formulaEdit() const { return m_formula; }
  QLabel* resultLabel() const { return m_result; }
  QPushButton* verifyButton() const { return m_verify; }
  QPushButton* operatorButton(int index) const { return m_operators[index]; }

  void accept() override;
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void OnFunctionDoubleClicked(int row);
  void SavePlacement();
  bool RestorePlacement();

  CPWFormulaEntry m_entry;
  CPenwickApp* m_app;
  QString m_templateCaption;
  QListWidget* m_functions = nullptr;
  QPlainTextEdit* m_description = nullptr;
  QPlainTextEdit* m_formula = nullptr;
  QGroupBox* m_resultBox = nullptr;
  QLabel* m_result = nullptr;
  QPushButton* m_verify = nullptr;
  QPushButton* m_operators[14] = {};
  bool m_placed = false;
};
