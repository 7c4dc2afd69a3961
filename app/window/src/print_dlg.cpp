/*
 * Builds one dialog that acts as print setup or as print, chosen by setupOnly in the request. The
 * constructor creates only the controls of the chosen mode and fills them from the request;
 * accept() tests the same flag before it reads them back, so the two branches must stay in step.
 * Position offsets are edited as text in CPWStepLengthField, which steps and validates its own
 * content. The results are stored only once the offsets that apply have passed their check.
 * Fitting the page to the paper disables the offset fields and skips that check.
 */
#include "window/print_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "document/app_context.h"
#include "document/pw_settings.h"
#include "win32/winspool.h"
#include "view/qt_text.h"

namespace {

QString PrintDlgText(const char* utf8) { return QString::fromUtf8(utf8); }

// Falls back to 1 when there are no settings. The constructor labels every nonzero setting "in"
// and only 0 "mm", so a missing settings object means inches.
int32_t UnitSettingOfApp() {
  const CPWSettings* s = GetAppContext().settings;
  return s ? s->m_unitType : 1;
}

struct PaperChoice {
  int16_t code;
  const char* name;
};
// The order here is the order in the list. The code travels as item data, so entries can be
// reordered, but the first one is also the choice for a size that is not listed.
constexpr PaperChoice kPapers[] = {
    {DMPAPER_A4, "A4"}, {DMPAPER_A3, "A3"},         {DMPAPER_A5, "A5"},        {DMPAPER_B4, "B4"},
    {DMPAPER_B5, "B5"}, {DMPAPER_LETTER, "Letter"}, {DMPAPER_LEGAL, "Legal"},
};

}  // namespace

CPWStepLengthField::CPWStepLengthField(const pwprintfield::Unit& unit, QWidget* parent)
    : QAbstractSpinBox(parent), m_unit(unit) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // Holding an arrow keeps a steady pace instead of speeding up.
  setAccelerated(false);
}

// With a stepper given, stepBy() asks it for the next text and leaves m_unit out of the stepping.
CPWStepLengthField::CPWStepLengthField(Stepper stepper, QWidget* parent)
    : QAbstractSpinBox(parent), m_stepper(std::move(stepper)) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setAccelerated(false);
}

// Applies the steps one at a time, each to the text the last one gave: steps = -3 makes three
// calls with -1. Zero steps only writes the text back.
void CPWStepLengthField::stepBy(int steps) {
  const int one = steps > 0 ? 1 : -1;
  icu::UnicodeString text = pwwindow::FromQString(lineEdit()->text());
  for (int i = 0; i < std::abs(steps); ++i)
    text = m_stepper ? m_stepper(text, one) : pwprintfield::StepLengthText(text, one, m_unit);
  lineEdit()->setText(pwwindow::ToQString(text));
}

// Returns true when the text is valid. Otherwise the message goes to show, or to a message box if
// show is empty, and the field takes the focus with its text selected, so that typing replaces the
// refused value.
bool CPWStepLengthField::CheckValue(const std::function<void(const QString&)>& show) {
  icu::UnicodeString message;
  if (pwprintfield::Validate(pwwindow::FromQString(lineEdit()->text()), m_unit, message)) return true;
  const QString text = pwwindow::ToQString(message);
  if (show)
    show(text);
  else
    QMessageBox::warning(window(), window()->windowTitle(), text);
  setFocus();
  lineEdit()->selectAll();
  return false;
}

CPWPrintDlg::CPWPrintDlg(CPWPrintRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request), m_unit(pwprintfield::UnitOf(UnitSettingOfApp())) {
  setWindowTitle(request.setupOnly ? PrintDlgText("印刷設定") : PrintDlgText("印刷"));
  auto* layout = new QVBoxLayout(this);

  // The queue.
  auto* printerRow = new QHBoxLayout;
  auto* printerLabel = new QLabel(PrintDlgText("プリンタ名(&N):"), this);
  m_printer = new QComboBox(this);
  printerLabel->setBuddy(m_printer);
  // Stays -1 when no queue matches, for example when the requested printer is gone; the combo box
  // then keeps its first entry.
  int chosen = -1;
  for (const fpwin32::PrinterDestination& d : fpwin32::GetPrinterDestinations()) {
    const QString name = QString::fromStdU16String(d.name);
    m_printer->addItem(name);
    // The system default counts only while the request names no printer; a named one must match
    // exactly.
    if ((request.printer.empty() && d.isDefault) || (!request.printer.empty() && d.name == request.printer))
      chosen = m_printer->count() - 1;
  }
  if (chosen >= 0) m_printer->setCurrentIndex(chosen);
  printerRow->addWidget(printerLabel);
  printerRow->addWidget(m_printer, 1);
  layout->addLayout(printerRow);

  if (request.setupOnly) {
    auto* paperBox = new QGroupBox(PrintDlgText("用紙"), this);
    auto* paperRow = new QHBoxLayout(paperBox);
    auto* paperLabel = new QLabel(PrintDlgText("サイズ(&Z):"), paperBox);
    m_paper = new QComboBox(paperBox);
    paperLabel->setBuddy(m_paper);
    for (const PaperChoice& p : kPapers) m_paper->addItem(QString::fromUtf8(p.name), int(p.code));
    // A size of 0 or less asks for A4. A positive code that kPapers lacks gives -1 from findData,
    // and the next line turns that into index 0.
    const int at = m_paper->findData(int(request.paperSize > 0 ? request.paperSize : DMPAPER_A4));
    m_paper->setCurrentIndex(at < 0 ? 0 : at);
    paperRow->addWidget(paperLabel);
    paperRow->addWidget(m_paper, 1);
    layout->addWidget(paperBox);
    auto* orientBox = new QGroupBox(PrintDlgText("印刷の向き"), this);
    auto* orientRow = new QHBoxLayout(orientBox);
    // Radio buttons under one parent exclude each other, so this pair needs no button group. Any
    // orientation other than landscape selects portrait.
    m_portrait = new QRadioButton(PrintDlgText("縦(&O)"), orientBox);
    m_landscape = new QRadioButton(PrintDlgText("横(&A)"), orientBox);
    (request.orientation == DMORIENT_LANDSCAPE ? m_landscape : m_portrait)->setChecked(true);
    orientRow->addWidget(m_portrait);
    orientRow->addWidget(m_landscape);
    layout->addWidget(orientBox);
  } else {
    auto* rangeBox = new QGroupBox(PrintDlgText("印刷範囲"), this);
    auto* range = new QGridLayout(rangeBox);
    m_all = new QRadioButton(PrintDlgText("全て(&A)"), rangeBox);
    m_current = new QRadioButton(PrintDlgText("現在のページ(&S)"), rangeBox);
    m_pages = new QRadioButton(PrintDlgText("ページ指定(&G):"), rangeBox);
    auto* group = new QButtonGroup(rangeBox);
    for (QRadioButton* b : {m_all, m_current, m_pages}) group->addButton(b);
    m_from = new QSpinBox(rangeBox);
    m_to = new QSpinBox(rangeBox);
    // The range must come before the values: a new QSpinBox stops at 99 and would cut page 150
    // down. An empty document with minPage 1 and maxPage 0 gets the range 1 to 1.
    for (QSpinBox* s : {m_from, m_to}) s->setRange(request.minPage, std::max(request.minPage, request.maxPage));
    m_from->setValue(request.fromPage);
    // An open-ended last page shows as the real one: toPage 9999 with maxPage 12 shows 12.
    m_to->setValue(std::min(request.toPage, request.maxPage));
    (request.rangeKind == 1 ? m_current : request.rangeKind == 2 ? m_pages : m_all)->setChecked(true);
    range->addWidget(m_all, 0, 0, 1, 4);
    range->addWidget(m_current, 1, 0, 1, 4);
    range->addWidget(m_pages, 2, 0);
    range->addWidget(m_from, 2, 1);
    range->addWidget(new QLabel(PrintDlgText("～"), rangeBox), 2, 2);
    range->addWidget(m_to, 2, 3);
    layout->addWidget(rangeBox);
    auto* copiesRow = new QHBoxLayout;
    auto* copiesLabel = new QLabel(PrintDlgText("部数(&C):"), this);
    m_copies = new QSpinBox(this);
    m_copies->setRange(1, 999);
    // A request with 0 copies shows 1; the range above caps the other end at 999.
    m_copies->setValue(std::max(1, request.copies));
    copiesLabel->setBuddy(m_copies);
    copiesRow->addWidget(copiesLabel);
    copiesRow->addWidget(m_copies);
    copiesRow->addStretch(1);
    layout->addLayout(copiesRow);
  }

  // The program's options.
  auto* position = new QGroupBox(PrintDlgText("印刷位置"), this);
  auto* grid = new QGridLayout(position);
  m_leftLabel = new QLabel(PrintDlgText("左端補正(&E):"), position);
  m_topLabel = new QLabel(PrintDlgText("上端補正(&U):"), position);
  m_left = new CPWStepLengthField(m_unit, position);
  m_top = new CPWStepLengthField(m_unit, position);
  m_leftLabel->setBuddy(m_left);
  m_topLabel->setBuddy(m_top);
  const QString unitText = UnitSettingOfApp() != 0 ? PrintDlgText("in") : PrintDlgText("mm");
  m_leftUnit = new QLabel(unitText, position);
  m_topUnit = new QLabel(unitText, position);
  m_left->edit()->setText(pwwindow::ToQString(pwprintfield::Format(request.offsetLeft, m_unit)));
  m_top->edit()->setText(pwwindow::ToQString(pwprintfield::Format(request.offsetTop, m_unit)));
  grid->addWidget(m_leftLabel, 0, 0);
  grid->addWidget(m_left, 0, 1);
  grid->addWidget(m_leftUnit, 0, 2);
  grid->addWidget(m_topLabel, 1, 0);
  grid->addWidget(m_top, 1, 1);
  grid->addWidget(m_topUnit, 1, 2);
  layout->addWidget(position);

  m_objectsOnly = new QCheckBox(PrintDlgText("オブジェクトのみを出力する(&B)"), this);
  m_annotations = new QCheckBox(PrintDlgText("注釈を出力する(&X)"), this);
  m_fit = new QCheckBox(PrintDlgText("ページサイズを用紙に合わせる(&I)"), this);
  m_layers = new QCheckBox(PrintDlgText("レイヤーの表示/非表示を無視する(&Y)"), this);
  m_header = new QCheckBox(PrintDlgText("ヘッダー(&D)"), this);
  m_footer = new QCheckBox(PrintDlgText("フッター(&J)"), this);
  // Without a printable page only the objects can be output. The request itself is changed, before
  // the boxes below read it, so both values remain even if the dialog is cancelled.
  if (!request.pagePrintable) {
    request.objectsOnly = true;
    request.annotations = false;
    m_objectsOnly->setEnabled(false);
    m_annotations->setEnabled(false);
  }
  m_objectsOnly->setChecked(request.objectsOnly);
  m_annotations->setChecked(request.annotations);
  m_fit->setChecked(request.fitToPaper);
  // The box says "ignore" while the request says "honour", so the value is inverted here and again
  // in accept().
  m_layers->setChecked(!request.honourLayers);
  // The hidden box still carries the value, so accept() hands honourLayers back as it came.
  m_layers->setVisible(false);
  m_header->setChecked(request.header);
  m_footer->setChecked(request.footer);
  for (QCheckBox* c : {m_objectsOnly, m_annotations, m_fit, m_layers}) layout->addWidget(c);
  auto* bands = new QHBoxLayout;
  bands->addWidget(m_header);
  bands->addWidget(m_footer);
  m_hfButton = new QPushButton(PrintDlgText("ヘッダー/フッター設定(&H)..."), this);
  // Push buttons in a dialog are auto-default unless told otherwise; with the focus, this one
  // would take Enter away from OK.
  m_hfButton->setAutoDefault(false);
  bands->addWidget(m_hfButton);
  layout->addLayout(bands);
  // The callback is looked up at each click, so it may be set after construction; while it is
  // empty the button does nothing.
  connect(m_hfButton, &QPushButton::clicked, this, [this] {
    if (onHeaderFooter) onHeaderFooter();
  });
  // Connected after setChecked above, so the initial state sends no signal here; the ApplyFit()
  // call at the end covers it.
  connect(m_fit, &QCheckBox::toggled, this, [this] { ApplyFit(); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(PrintDlgText("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(PrintDlgText("キャンセル"));
  // QDialog::accept is virtual, so this connection reaches the override below with its checks.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  ApplyFit();
}

// Offsets can be edited only while the page is not fitted to the paper. Disabling keeps their
// text, so clearing the box brings the old values back.
void CPWPrintDlg::ApplyFit() {
  const bool on = !m_fit->isChecked();
  // The element type is spelled out because labels and length fields have no common type the
  // compiler could deduce.
  for (QWidget* w : std::initializer_list<QWidget*>{m_leftLabel, m_left, m_leftUnit, m_topLabel, m_top, m_topUnit})
    w->setEnabled(on);
}

// An empty showMessage makes the field use its own message box.
bool CPWPrintDlg::CheckOffset(CPWStepLengthField* field) { return field->CheckValue(showMessage); }

// Everything is checked before anything is stored: a refused offset leaves the request untouched
// and the dialog open.
void CPWPrintDlg::accept() {
  const bool fit = m_fit->isChecked();
  // The left field is checked first and a failure stops there, so the user sees one message at a
  // time.
  if (!fit && (!CheckOffset(m_left) || !CheckOffset(m_top))) return;
  CPWPrintRequest& r = m_request;
  r.fitToPaper = fit;
  // For an unprintable page the fixed values are stored again, whatever the disabled boxes show.
  r.objectsOnly = r.pagePrintable ? m_objectsOnly->isChecked() : true;
  r.annotations = r.pagePrintable ? m_annotations->isChecked() : false;
  r.header = m_header->isChecked();
  r.footer = m_footer->isChecked();
  r.honourLayers = !m_layers->isChecked();
  r.offsetLeft = pwprintfield::ReadNumber(pwwindow::FromQString(m_left->edit()->text()));
  r.offsetTop = pwprintfield::ReadNumber(pwwindow::FromQString(m_top->edit()->text()));
  // With no queue in the list the name is empty, which the constructor takes as a wish for the
  // default printer.
  r.printer = m_printer->currentIndex() >= 0 ? m_printer->currentText().toStdU16String() : std::u16string();
  // The paper and orientation controls exist only in setup mode, the copies and range controls
  // only in the other; reading across would follow pointers that were never filled here.
  if (r.setupOnly) {
    r.paperSize = static_cast<int16_t>(m_paper->currentData().toInt());
    r.orientation = m_landscape->isChecked() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  } else {
    r.copies = m_copies->value();
    // rangeKind is 0 for all pages, 1 for the current page and 2 for a page range. Current page 5
    // is stored as 5 to 5; for all pages, fromPage and toPage keep their old values.
    if (m_current->isChecked()) {
      r.rangeKind = 1;
      r.fromPage = r.toPage = r.currentPage;
    } else if (m_pages->isChecked()) {
      r.rangeKind = 2;
      r.fromPage = m_from->value();
      r.toPage = m_to->value();
    } else {
      r.rangeKind = 0;
    }
  }
  // Closes the dialog last, so a caller that sees Accepted finds the request complete.
  QDialog::accept();
}
