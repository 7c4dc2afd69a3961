/*
 * Searches the active view for a text, either in the page text or in the text boxes, forwards or
 * backwards. The window is not modal and is hidden rather than closed, so its history and options
 * last between uses. UpdateControls keeps the buttons in step with the text and the chosen target,
 * and Search asks for the view anew at each run, so it follows whichever one activeView returns.
 */
#include "window/text_search_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "view/penwick_view.h"
#include "view/qt_text.h"

CPWTextSearchDlg::CPWTextSearchDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("FormpenTextSearch");
  setWindowTitle(QString::fromUtf8("検索"));
  setModal(false);

  auto* label = new QLabel(QString::fromUtf8("検索文字列(&N):"), this);
  m_text = new QComboBox(this);
  m_text->setEditable(true);
  // Found texts go into the history, nothing typed on its own.
  m_text->setInsertPolicy(QComboBox::NoInsert);
  m_text->setMinimumWidth(240);
  label->setBuddy(m_text);
  m_matchCase = new QCheckBox(QString::fromUtf8("大文字と小文字を区別する(&C)"), this);
  m_highlight = new QCheckBox(QString::fromUtf8("見つかったすべての項目を強調表示(&A)"), this);
  auto* target = new QGroupBox(this);
  m_pageText = new QRadioButton(QString::fromUtf8("PDF本文(&D)"), target);
  m_textBoxes = new QRadioButton(QString::fromUtf8("テキストボックス(&B)"), target);
  m_pageText->setChecked(true);
  auto* targetLayout = new QVBoxLayout(target);
  targetLayout->addWidget(m_pageText);
  targetLayout->addWidget(m_textBoxes);

  m_next = new QPushButton(QString::fromUtf8("次を検索(&F)"), this);
  m_previous = new QPushButton(QString::fromUtf8("前を検索(&P)"), this);
  auto* cancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
  m_next->setDefault(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(m_text, 0, 1);
  grid->addWidget(m_matchCase, 1, 0, 1, 2);
  grid->addWidget(m_highlight, 2, 0, 1, 2);
  grid->addWidget(target, 3, 0, 1, 2);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_next);
  buttons->addWidget(m_previous);
  buttons->addWidget(cancel);
  buttons->addStretch();
  grid->addLayout(buttons, 0, 2, 4, 1);

  connect(m_text, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
  connect(m_text, &QComboBox::textActivated, this, [this](const QString& entry) {
    m_text->setEditText(entry);
    UpdateControls();
  });
  // The two radio buttons exclude each other, so this one toggles whichever of them is chosen, and
  // a single connection is enough.
  connect(m_pageText, &QRadioButton::toggled, this, [this] { UpdateControls(); });
  connect(m_next, &QPushButton::clicked, this, [this] { Search(false); });
  connect(m_previous, &QPushButton::clicked, this, [this] { Search(true); });
  // Calls the override below, which hides the window; Escape ends there too.
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  UpdateControls();
}

void CPWTextSearchDlg::UpdateControls() {
  const bool text = !m_text->currentText().isEmpty();
  m_next->setEnabled(text);
  m_previous->setEnabled(text);
  // The check mark stays as it was while the box is disabled.
  m_highlight->setEnabled(m_pageText->isChecked());
}

// Callers may pass an empty text, which disables both search buttons.
void CPWTextSearchDlg::SetSearchText(const icu::UnicodeString& text) {
  m_text->setEditText(pwwindow::ToQString(text));
  UpdateControls();
}

void CPWTextSearchDlg::SetSearchState(bool highlightAll, bool matchCase, bool textBoxes) {
  m_highlight->setChecked(highlightAll);
  m_matchCase->setChecked(matchCase);
  (textBoxes ? m_textBoxes : m_pageText)->setChecked(true);
  // Called outright because setChecked emits nothing when the state does not change.
  UpdateControls();
}

// False means an empty text, no active view, or nothing found. The history grows only after a hit.
bool CPWTextSearchDlg::Search(bool backward) {
  const QString text = m_text->currentText();
  if (text.isEmpty()) return false;
  CPenwickView* view = activeView ? activeView() : nullptr;
  if (!view) return false;
  const icu::UnicodeString needle = pwwindow::FromQString(text);
  const bool matchCase = m_matchCase->isChecked();
  // Highlighting is passed on for page text alone. A check mark left on the disabled box has no
  // effect on a text box search.
  const bool found = m_textBoxes->isChecked()
                         ? view->SearchTextBoxes(needle, backward, matchCase)
                         : view->SearchPageText(needle, backward, m_highlight->isChecked(), matchCase);
  if (!found) return false;
  // An entry that begins with the text (any case) already stands for it.
  bool known = false;
  // With "Invoice" in the history, a search for "inv" adds nothing, while "Invoices" is added
  // because no entry begins with it.
  for (int i = 0; i < m_text->count() && !known; ++i)
    known = m_text->itemText(i).startsWith(text, Qt::CaseInsensitive);
  if (!known) {
    m_text->addItem(text);
    m_text->setEditText(text);
  }
  return true;
}

// QDialog::reject is not called, so no rejected signal is sent. Focus goes back to the parent
// window, if there is one, so that keys reach it again.
void CPWTextSearchDlg::reject() {
  hide();
  if (QWidget* frame = parentWidget()) {
    frame->activateWindow();
    frame->setFocus();
  }
}
