/*
 * Lets the user pick a paper size, orientation and page count for a new document.
 * CPWPaperSizeFields owns the size controls: a change of named size or orientation goes through
 * ApplySizeChoice, which rewrites the fields, while typing goes through OnSizeEdited, which stores
 * a custom size. Sizes are held in the unit chosen in the settings, with the table and the limits
 * in millimetres converted on use. CSetPaperDlg places those fields, adds the page count, and on
 * OK validates everything before it updates its results and the choice remembered for the next
 * opening.
 */
#include "window/set_paper_dlg.h"
#include "window/context_help.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

#include "commands/dialog_models.h"
#include "corelib/qxvalue.h"
#include "document/app_context.h"
#include "document/pw_settings.h"
#include "mfc/spin_button.h"
#include "view/qt_text.h"

// Sizes are upright, in millimetres. A row's position is both its combo box row and the paperIndex
// that is remembered, so reordering rows changes what a kept index means.
const CPWPaperSizeFields::Paper CPWPaperSizeFields::kPapers[kPaperCount] = {
    {"A3", 297, 420},           {"A4", 210, 297},          {"A5", 148, 210},        {"B4(JIS)", 257, 364},
    {"B5(JIS)", 182, 257},      {"タブロイド", 279.4, 431.8}, {"リーガル", 215.9, 355.6}, {"レター", 215.9, 279.4},
    {"はがき", 100, 148},        {"カスタム", 100, 100},
};

// Unit code 7 is millimetres and 8 is inches, so 25.4 gives 1.
double MillimetresToInches(double millimetres) {
  return QXCommonNS::QXLength(millimetres, 7).getRealValue(8);
}

// One instance lives as long as the program. The reference lets the dialog's constructor read it
// and accept() write to it directly.
CPWPaperChoice& RememberedPaperChoice() {
  static CPWPaperChoice choice;
  return choice;
}

namespace {

// Limits for a custom size, in millimetres; they are converted to the shown unit before any
// comparison.
constexpr double kPaperMinMm = 25, kPaperMaxMm = 5080;
constexpr int kPaperMaxPages = 32767;

// One decimal: 279.4 stays "279.4", and 100 mm in inches, 3.937, becomes "3.9".
QString PaperNumberText(double v) { return QString::asprintf("%.01f", v); }

}  // namespace

CSpinButtonCtrl* PaperSpinner(QWidget* parent, QLineEdit* buddy, int low, int high) {
  auto* s = new CSpinButtonCtrl(parent);
  s->SetRange32(low, high);
  s->SetPos32(low);
  s->SetBuddy(buddy);
  return s;
}

// An empty field succeeds and leaves value untouched, so the caller must set it beforehand or test
// for emptiness itself, as CSetPaperDlg::accept does. On failure refuse is called once with the
// message and the field, and value is again unchanged.
bool ReadWholeField(QLineEdit* edit, int64_t low, int64_t high, int32_t& value,
                    const std::function<void(const QString&, QLineEdit*)>& refuse) {
  const icu::UnicodeString text = pwwindow::FromQString(edit->text());
  if (icu::UnicodeString(text).trim().isEmpty()) return true;
  const std::optional<int64_t> v = fpdlg::LeadingInteger(text);
  if (!v) {
    refuse(pwwindow::ToQString(fpdlg::NotNumberMessage()), edit);
    return false;
  }
  if (*v < low || *v > high) {
    refuse(QString::fromUtf8("入力された値は範囲外です。\r\n%1 ～ %2 の範囲で指定してください。").arg(low).arg(high), edit);
    return false;
  }
  // The cast does not check, so the bounds passed in must fit in 32 bits.
  value = static_cast<int32_t>(*v);
  return true;
}

// The custom size comes in as millimetres, upright. A measure of zero or less is replaced by 100
// mm.
CPWPaperSizeFields::CPWPaperSizeFields(QWidget* parent, int32_t paperIndex, int32_t orientation,
                                       double customWidthMm, double customHeightMm)
    : QObject(parent) {
  const CPWSettings* settings = GetAppContext().settings;
  const int32_t unitSetting = settings ? settings->m_unitType : 1;
  // A setting of 0 gives millimetres and 1 gives inches. Any other value gives 0, which the
  // conversions and the label treat like inches, since they test only for 7.
  m_unit = unitSetting == 0 ? 7 : unitSetting == 1 ? 8 : 0;
  // An index outside the table falls back to 1, which is A4.
  m_paperIndex = paperIndex >= 0 && paperIndex < kPaperCount ? paperIndex : 1;
  m_customWidth = FromMillimetres(customWidthMm > 0 ? customWidthMm : 100);
  m_customHeight = FromMillimetres(customHeightMm > 0 ? customHeightMm : 100);

  sizeBox = new QComboBox(parent);
  for (const Paper& p : kPapers) sizeBox->addItem(QString::fromUtf8(p.name));
  widthEdit = new QLineEdit(parent);
  heightEdit = new QLineEdit(parent);
  // The spinners count whole numbers of the unit.
  const int low = static_cast<int>(FromMillimetres(kPaperMinMm)), high = static_cast<int>(FromMillimetres(kPaperMaxMm));
  // The bounds lose their fraction: 25 mm is about 0.98 in, which becomes 0. The exact limits are
  // applied in ReadSize.
  widthSpin = PaperSpinner(parent, widthEdit, low, high);
  heightSpin = PaperSpinner(parent, heightEdit, low, high);
  portrait = new QRadioButton(QString::fromUtf8("縦(&P)"), parent);
  landscape = new QRadioButton(QString::fromUtf8("横(&L)"), parent);
  // Its own group: the dialogs hold other radio buttons.
  auto* turn = new QButtonGroup(this);
  turn->addButton(portrait);
  turn->addButton(landscape);
  (orientation == 1 ? landscape : portrait)->setChecked(true);
  const QString unitText = m_unit == 7 ? "mm" : "in";
  for (QLabel*& l : units) l = new QLabel(unitText, parent);

  // Set before the signals are connected, so the fields are filled just once, by the call to
  // ApplySizeChoice below.
  sizeBox->setCurrentIndex(m_paperIndex);
  connect(sizeBox, &QComboBox::currentIndexChanged, this, [this] { ApplySizeChoice(); });
  // clicked comes from the user's action and not from setChecked, so checking a button in code
  // does not refill the fields.
  connect(portrait, &QRadioButton::clicked, this, [this] { ApplySizeChoice(); });
  connect(landscape, &QRadioButton::clicked, this, [this] { ApplySizeChoice(); });
  connect(widthEdit, &QLineEdit::textChanged, this, [this] { OnSizeEdited(); });
  connect(heightEdit, &QLineEdit::textChanged, this, [this] { OnSizeEdited(); });
  ApplySizeChoice();
  m_initialised = true;
}

// Takes four rows from the given one and four columns; the caller's own rows must start after
// them. The grid must already belong to a widget, because the new labels take that widget as
// parent.
void CPWPaperSizeFields::AddTo(QGridLayout* grid, int row) {
  auto* parent = grid->parentWidget();
  auto label = [parent](const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setBuddy(buddy);
    return l;
  };
  grid->addWidget(label("サイズ(&S):", sizeBox), row, 0);
  grid->addWidget(sizeBox, row, 1, 1, 3);
  grid->addWidget(label("幅(&W):", widthEdit), row + 1, 0);
  grid->addWidget(widthEdit, row + 1, 1);
  grid->addWidget(widthSpin, row + 1, 2);
  grid->addWidget(units[0], row + 1, 3);
  grid->addWidget(label("高さ(&H):", heightEdit), row + 2, 0);
  grid->addWidget(heightEdit, row + 2, 1);
  grid->addWidget(heightSpin, row + 2, 2);
  grid->addWidget(units[1], row + 2, 3);
  auto* turn = new QHBoxLayout;
  turn->addWidget(portrait);
  turn->addWidget(landscape);
  grid->addLayout(turn, row + 3, 0, 1, 4);
}

double CPWPaperSizeFields::FromMillimetres(double mm) const { return m_unit == 7 ? mm : MillimetresToInches(mm); }

// The inverse of FromMillimetres: with inches in use, 2 gives 50.8.
double CPWPaperSizeFields::ToMillimetres(double value) const {
  return m_unit == 7 ? value : QXCommonNS::QXLength(value, 8).getRealValue(7);
}

int32_t CPWPaperSizeFields::Orientation() const { return landscape->isChecked() ? 1 : 0; }

// Stored sizes are upright and are swapped only for showing: A4 in landscape shows 297.0 by 210.0.
void CPWPaperSizeFields::ApplySizeChoice() {
  m_paperIndex = sizeBox->currentIndex();
  const bool custom = m_paperIndex == kCustomIndex;
  double w = custom ? m_customWidth : FromMillimetres(kPapers[m_paperIndex].width);
  double h = custom ? m_customHeight : FromMillimetres(kPapers[m_paperIndex].height);
  if (landscape->isChecked()) std::swap(w, h);
  // Shown values are not typing.
  const bool was = m_initialised;
  // Lowered so that the textChanged signals from setText do not reach OnSizeEdited. Otherwise the
  // rounded text would replace the stored size, 3.937 in turning into 3.9.
  m_initialised = false;
  if (custom) {
    // The spinner takes a whole number, 4 for 3.937. The edit texts are set after it, so the
    // one-decimal form is what stays in the field.
    widthSpin->SetPos32(static_cast<int>(std::lround(w)));
    heightSpin->SetPos32(static_cast<int>(std::lround(h)));
  }
  widthEdit->setText(PaperNumberText(w));
  heightEdit->setText(PaperNumberText(h));
  // Restored rather than set to true, because the constructor calls this before it has finished.
  m_initialised = was;
  widthEdit->setReadOnly(!custom);
  heightEdit->setReadOnly(!custom);
  widthSpin->setEnabled(custom);
  heightSpin->setEnabled(custom);
}

// Stores what is typed for a custom size so that it survives a change of size or orientation. Text
// without a number is stored as 0 here; ReadSize judges the text itself.
void CPWPaperSizeFields::OnSizeEdited() {
  if (!m_initialised || m_paperIndex != kCustomIndex) return;
  const double shownW = fpdlg::LeadingNumber(pwwindow::FromQString(widthEdit->text())).value_or(0);
  const double shownH = fpdlg::LeadingNumber(pwwindow::FromQString(heightEdit->text())).value_or(0);
  const bool turned = landscape->isChecked();
  // Undoes the landscape swap. Typing 300 by 200 in landscape stores 200 by 300, which is what
  // portrait then shows.
  m_customWidth = turned ? shownH : shownW;
  m_customHeight = turned ? shownW : shownH;
}

// Gives the size in the unit of the settings, already turned for landscape. With emptyKeeps an
// empty field leaves the caller's value alone. If the height is refused, width may already have
// been written, so callers should pass locals.
bool CPWPaperSizeFields::ReadSize(double& width, double& height,
                                  const std::function<void(const QString&, QLineEdit*)>& refuse,
                                  bool emptyKeeps) const {
  if (m_paperIndex >= 0 && m_paperIndex < kPaperCount && m_paperIndex != kCustomIndex) {
    // A named size keeps its exact measures; the fields show them rounded.
    width = FromMillimetres(kPapers[m_paperIndex].width);
    height = FromMillimetres(kPapers[m_paperIndex].height);
    if (landscape->isChecked()) std::swap(width, height);
    return true;
  }
  // The check below widens these to two decimals: 25 mm is 0.984 in, rounded down to 0.98, so a
  // typed 0.98 passes.
  const double low = FromMillimetres(kPaperMinMm), high = FromMillimetres(kPaperMaxMm);
  double* out[2] = {&width, &height};
  QLineEdit* edits[2] = {widthEdit, heightEdit};
  for (int i = 0; i < 2; ++i) {
    const icu::UnicodeString text = pwwindow::FromQString(edits[i]->text());
    if (emptyKeeps && icu::UnicodeString(text).trim().isEmpty()) continue;
    const std::optional<double> v = fpdlg::LeadingNumber(text);
    if (!v) {
      refuse(pwwindow::ToQString(fpdlg::NotNumberMessage()), edits[i]);
      return false;
    }
    // The bounds as the message shows them, in two decimals.
    if (*v < std::floor(low * 100) / 100 || *v > std::ceil(high * 100) / 100) {
      refuse(pwwindow::ToQString(fpdlg::RangeMessage(low, high)), edits[i]);
      return false;
    }
    *out[i] = *v;
  }
  return true;
}

// ---- the new document's paper

CSetPaperDlg::CSetPaperDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("用紙設定"));
  pwwindow::InstallContextHelp(this, [] { return 211; });
  const CPWPaperChoice& kept = RememberedPaperChoice();
  m_pageCount = kept.pageCount;
  // The custom size starts from 100 mm at every opening.
  m_fields = new CPWPaperSizeFields(this, kept.paperIndex, kept.orientation);
  m_pagesEdit = new QLineEdit(QString::number(m_pageCount), this);
  m_pagesSpin = PaperSpinner(this, m_pagesEdit, 1, kPaperMaxPages);
  // The spinner is kept within its range, while the edit shows the remembered count as it is;
  // accept() checks that text.
  m_pagesSpin->SetPos32(std::clamp(m_pageCount, 1, kPaperMaxPages));

  auto* grid = new QGridLayout(this);
  m_fields->AddTo(grid, 0);
  auto* pagesLabel = new QLabel(QString::fromUtf8("ページ数(&N):"), this);
  pagesLabel->setBuddy(m_pagesEdit);
  // AddTo has filled rows 0 to 3.
  grid->addWidget(pagesLabel, 4, 0);
  grid->addWidget(m_pagesEdit, 4, 1);
  grid->addWidget(m_pagesSpin, 4, 2);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QString::fromUtf8("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
  grid->addWidget(buttons, 5, 0, 1, 4);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// When showMessage is set it takes the place of the message box. The field is then focused with
// its text selected, so typing replaces the refused entry.
void CSetPaperDlg::Refuse(const QString& text, QLineEdit* field) {
  if (showMessage)
    showMessage(text);
  else
    QMessageBox::warning(this, "Formpen", text);
  field->setFocus();
  field->selectAll();
}

// All reading goes into locals first. A refusal returns before any member or the remembered choice
// changes, and the dialog stays open because QDialog::accept is reached only at the end.
void CSetPaperDlg::accept() {
  auto refuse = [this](const QString& text, QLineEdit* field) { Refuse(text, field); };
  int32_t pages = m_pageCount;
  // The page count must be given here.
  if (m_pagesEdit->text().trimmed().isEmpty()) return Refuse(pwwindow::ToQString(fpdlg::NotNumberMessage()), m_pagesEdit);
  if (!ReadWholeField(m_pagesEdit, 1, kPaperMaxPages, pages, refuse)) return;
  double width = 0, height = 0;
  if (!m_fields->ReadSize(width, height, refuse, false)) return;
  m_width = width;
  m_height = height;
  m_pageCount = pages;
  CPWPaperChoice& kept = RememberedPaperChoice();
  kept.orientation = m_fields->Orientation();
  kept.paperIndex = m_fields->PaperIndex();
  kept.pageCount = m_pageCount;
  QDialog::accept();
}
