/*
 * Runs a modeless formula editor over m_entry, which holds the formula logic while the dialog
 * holds the widgets. SetUp ties the entry to a document, showing the dialog loads the entry's
 * formula and result, and the buttons, the function list and InsertReference put text in at the
 * cursor. OK verifies the text first and applies it only if that succeeds; Cancel finishes without
 * applying. Both then clear the formula and save the window's placement in the application's
 * profile.
 */
#include "window/formula_dlg.h"
#include "window/context_help.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>

#include "document/penwick_doc.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_table_object.h"
#include "shell/penwick_app.h"
#include "view/qt_text.h"

using pwwindow::FromQString;
using pwwindow::ToQString;

namespace {

const char16_t kFormulaPlacementEntry[] = u"WindowPlacement";

}  // namespace

// The application may be null; the placement is then neither read nor written.
CTextFormulaDlg::CTextFormulaDlg(QWidget* parent, CPenwickApp* app) : QDialog(parent), m_app(app) {
  setObjectName("FormpenFormulaDialog");
  setModal(false);
  m_templateCaption = QString::fromUtf8("式入力支援");
  setWindowTitle(m_templateCaption);
  pwwindow::InstallContextHelp(this, [] { return 202; });

  auto* listLabel = new QLabel(QString::fromUtf8("関数一覧(&F):"), this);
  m_functions = new QListWidget(this);
  listLabel->setBuddy(m_functions);
  for (const icu::UnicodeString& name : CPWFormulaEntry::FunctionNames()) m_functions->addItem(ToQString(name));
  auto* descriptionLabel = new QLabel(QString::fromUtf8("関数説明(&D):"), this);
  m_description = new QPlainTextEdit(this);
  m_description->setReadOnly(true);
  descriptionLabel->setBuddy(m_description);

  QFont face(ToQString(FormpenLoadString(41516)));
  face.setPointSize(9);
  m_description->setFont(face);
  auto* operators = new QGridLayout;
  // Two rows of seven: button 9 lands in row 9 / 7 = 1, column 9 % 7 = 2.
  for (int i = 0; i < 14; ++i) {
    QString text = ToQString(CPWFormulaEntry::OperatorText(i));
    // A lone ampersand would be taken for a mnemonic.
    m_operators[i] = new QPushButton(text == "&" ? QString("&&") : text, this);
    m_operators[i]->setFont(face);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would press the
    // focused one instead of OK.
    m_operators[i]->setAutoDefault(false);
    m_operators[i]->setFixedWidth(28);
    operators->addWidget(m_operators[i], i / 7, i % 7);
    // The operator is fetched again by index because the button's label can differ from it: "&&"
    // on the button stands for "&" in the formula.
    connect(m_operators[i], &QPushButton::clicked, this,
            [this, i] { InsertText(ToQString(CPWFormulaEntry::OperatorText(i))); });
  }

  auto* formulaLabel = new QLabel(QString::fromUtf8("式(&R):"), this);
  m_formula = new QPlainTextEdit(this);
  formulaLabel->setBuddy(m_formula);
  m_verify = new QPushButton(QString::fromUtf8("検証(&C)"), this);
  m_verify->setAutoDefault(false);
  m_resultBox = new QGroupBox(QString::fromUtf8("検証結果"), this);
  m_result = new QLabel(QString::fromUtf8("123"), m_resultBox);
  m_result->setAlignment(Qt::AlignCenter);
  m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* resultLayout = new QVBoxLayout(m_resultBox);
  resultLayout->addWidget(m_result);
  auto* ok = new QPushButton(QString::fromUtf8("OK"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
  cancel->setAutoDefault(false);

  // The list and the description share the upper half, the formula and the
  // result the lower half.
  auto* layout = new QGridLayout(this);
  layout->addWidget(listLabel, 0, 0);
  layout->addWidget(descriptionLabel, 0, 1);
  layout->addWidget(m_functions, 1, 0);
  layout->addWidget(m_description, 1, 1);
  layout->addLayout(operators, 2, 0, 1, 2);
  layout->addWidget(formulaLabel, 3, 0, 1, 2);
  layout->addWidget(m_formula, 4, 0);
  auto* right = new QVBoxLayout;
  right->addWidget(m_verify, 0, Qt::AlignLeft);
  right->addWidget(m_resultBox, 1);
  layout->addLayout(right, 4, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 5, 0, 1, 2);
  layout->setRowStretch(1, 1);
  layout->setRowStretch(4, 1);

  // A row that holds no function leaves the last description standing.
  connect(m_functions, &QListWidget::currentRowChanged, this, [this](int row) {
    if (CPWFormulaEntry::IsFunctionRow(row))
      m_description->setPlainText(ToQString(CPWFormulaEntry::FunctionDescription(row)));
  });
  connect(m_functions, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { OnFunctionDoubleClicked(m_functions->row(item)); });
  connect(m_verify, &QPushButton::clicked, this, [this] { VerifyFormula(); });
  connect(ok, &QPushButton::clicked, this, &CTextFormulaDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CTextFormulaDlg::reject);

  // Gives the entry a way to report to the user without knowing about widgets.
  m_entry.showMessage = [this](const icu::UnicodeString& text) {
    QMessageBox::warning(this, windowTitle(), ToQString(text));
  };
  // When this is false the first showEvent chooses the position.
  m_placed = RestorePlacement();
}

// Clears what was left from the previous formula; the new one is not loaded until the dialog is
// shown.
void CTextFormulaDlg::SetUp(CPenwickDoc& doc, CFormulaDocument* formulas) {
  m_entry.SetUp(doc, formulas);
  m_formula->clear();
  m_result->clear();
}

void CTextFormulaDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!m_placed && parentWidget()) {
    // Against the main window's right edge, a quarter of its height down.
    const QRect frame = parentWidget()->frameGeometry();
    // With the main window's right edge at 1500, its top at 100 and a height of 800, a dialog 400
    // wide goes to x 1100, y 300.
    move(frame.right() - width(), frame.top() + frame.height() / 4);
    m_placed = true;
  }
  setWindowTitle(m_templateCaption + ToQString(m_entry.CaptionSuffix()));
  // Without an entry in use only the caption is brought up to date, and the text fields stay as
  // they are.
  if (!m_entry.InUse()) return;
  const icu::UnicodeString formula = m_entry.BeginShow();
  m_formula->clear();
  if (!formula.isEmpty()) {
    m_formula->setPlainText(ToQString(formula));
    // setPlainText leaves the cursor at the start; insertions should continue after the existing
    // formula.
    m_formula->moveCursor(QTextCursor::End);
  }
  m_result->setText(ToQString(m_entry.GetResultText()));
}

// A selection is replaced by the text. Focus returns to the formula so that typing can go on after
// a button press.
void CTextFormulaDlg::InsertText(const QString& text) {
  // One edit of the document, so the edit's own undo takes it back.
  QTextCursor cursor = m_formula->textCursor();
  cursor.insertText(text);
  m_formula->setTextCursor(cursor);
  m_formula->setFocus();
}

// Only a cell passes its parent table along; for other objects the table stays null. A null object
// is ignored.
void CTextFormulaDlg::InsertReference(CPWObject* object) {
  if (!object) return;
  CPWTableObject* table = nullptr;
  if (object->GetType() == PWOBJ_CELL)
    if (auto* cell = dynamic_cast<CPWTableCellObject*>(object)) table = cell->GetParentTable();
  InsertText(ToQString(CPWFormulaEntry::GetReferenceText(table, object)));
}

// start and length are set by FunctionInsertion and mark, relative to the inserted text, what to
// select afterwards. An empty text means that the row has nothing to insert.
void CTextFormulaDlg::OnFunctionDoubleClicked(int row) {
  int32_t start = 0, length = 0;
  const icu::UnicodeString text = CPWFormulaEntry::FunctionInsertion(row, start, length);
  if (text.isEmpty()) return;
  QTextCursor cursor = m_formula->textCursor();
  // Taken before the insertion, which replaces the selection and moves the cursor behind the new
  // text. With at 5, start 4 and length 3 the selection runs from position 9 to 12; with length 0
  // only the cursor is placed.
  const int at = cursor.selectionStart();
  cursor.insertText(ToQString(text));
  cursor.setPosition(at + start);
  if (length > 0) cursor.setPosition(at + start + length, QTextCursor::KeepAnchor);
  m_formula->setTextCursor(cursor);
  m_formula->setFocus();
}

// On failure the result label keeps its former text and the focus goes back to the formula.
bool CTextFormulaDlg::VerifyFormula() {
  if (!m_entry.Verify(FromQString(m_formula->toPlainText()))) {
    m_formula->setFocus();
    return false;
  }
  m_result->setText(ToQString(m_entry.GetResultText()));
  return true;
}

// With no entry in use this is just a hide: Finish is not called and the text stays. A formula
// that fails verification keeps the dialog open for correction.
void CTextFormulaDlg::accept() {
  if (!m_entry.InUse()) {
    hide();
    return;
  }
  if (!VerifyFormula()) return;
  hide();
  Finish(true);
}

void CTextFormulaDlg::reject() {
  hide();
  Finish(false);
}

// The common end of OK and Cancel. m_entry is finished only while in use, so a Cancel with nothing
// being edited still clears the text and saves the placement.
void CTextFormulaDlg::Finish(bool apply) {
  if (isVisible()) hide();
  if (m_entry.InUse()) m_entry.Finish(apply);
  m_formula->clear();
  SavePlacement();
}

void CTextFormulaDlg::SavePlacement() {
  // A dialog that has never been placed has no position worth keeping.
  if (!m_app || !m_placed) return;
  // saveGeometry returns binary data; Base64 makes it plain ASCII that fits a profile string.
  m_app->WriteProfileString(FormpenLoadString(39607), kFormulaPlacementEntry,
                            FromQString(QString::fromLatin1(saveGeometry().toBase64())));
}

// False means that nothing was restored: no application, no saved string, or data that
// restoreGeometry refuses.
bool CTextFormulaDlg::RestorePlacement() {
  if (!m_app) return false;
  std::string saved;
  m_app->GetProfileString(FormpenLoadString(39607), kFormulaPlacementEntry).toUTF8String(saved);
  return !saved.empty() && restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
}
