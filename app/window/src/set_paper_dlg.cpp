#include "window/set_paper_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QDialogButtonBox>

#include <cmath>

#include "commands/dialog_models.h"
#include "corelib/qxvalue.h"
#include "document/app_context.h"
#include "document/pw_settings.h"
#include "window/qt_text.h"

const CSetPaperDlg::Paper CSetPaperDlg::kPapers[kPaperCount] = {
    {"A3", 297, 420},           {"A4", 210, 297},          {"A5", 148, 210},        {"B4(JIS)", 257, 364},
    {"B5(JIS)", 182, 257},      {"タブロイド", 279.4, 431.8}, {"リーガル", 215.9, 355.6}, {"レター", 215.9, 279.4},
    {"はがき", 100, 148},        {"カスタム", 100, 100},
};

double MillimetresToInches(double millimetres) {
  return QXCommonNS::QXLength(millimetres, 7).getRealValue(8);
}

CPWPaperChoice& RememberedPaperChoice() {
  static CPWPaperChoice choice;
  return choice;
}

namespace {

constexpr double kPaperMinMm = 25, kPaperMaxMm = 5080;
constexpr int kPaperMaxPages = 32767;

QString PaperNumberText(double v) { return QString::asprintf("%.01f", v); }

}  // namespace

double CSetPaperDlg::FromMillimetres(double mm) const { return m_unit == 7 ? mm : MillimetresToInches(mm); }

CSetPaperDlg::CSetPaperDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("用紙設定"));
  const CPWSettings* settings = GetAppContext().settings;
  const int32_t unitSetting = settings ? settings->m_unitType : 1;
  m_unit = unitSetting == 0 ? 7 : unitSetting == 1 ? 8 : 0;
  const CPWPaperChoice& kept = RememberedPaperChoice();
  m_orientation = kept.orientation;
  m_paperIndex = kept.paperIndex >= 0 && kept.paperIndex < kPaperCount ? kept.paperIndex : 1;
  m_pageCount = kept.pageCount;
  m_customWidth = FromMillimetres(100);
  m_customHeight = FromMillimetres(100);

  m_size = new QComboBox(this);
  for (const Paper& p : kPapers) m_size->addItem(QString::fromUtf8(p.name));
  m_widthEdit = new QLineEdit(this);
  m_heightEdit = new QLineEdit(this);
  m_widthSpin = new QSpinBox(this);
  m_heightSpin = new QSpinBox(this);
  // The spinners' ranges are whole numbers of the unit.
  const int low = static_cast<int>(FromMillimetres(kPaperMinMm)), high = static_cast<int>(FromMillimetres(kPaperMaxMm));
  for (QSpinBox* s : {m_widthSpin, m_heightSpin}) {
    s->setRange(low, high);
    s->setFixedWidth(s->sizeHint().height());
    s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  }
  m_portrait = new QRadioButton(QString::fromUtf8("縦(&P)"), this);
  m_landscape = new QRadioButton(QString::fromUtf8("横(&L)"), this);
  (m_orientation == 1 ? m_landscape : m_portrait)->setChecked(true);
  m_pagesEdit = new QLineEdit(QString::number(m_pageCount), this);
  m_pagesSpin = new QSpinBox(this);
  m_pagesSpin->setRange(1, kPaperMaxPages);
  m_pagesSpin->setFixedWidth(m_pagesSpin->sizeHint().height());
  m_pagesSpin->setValue(std::clamp(m_pageCount, 1, kPaperMaxPages));
  const QString unitText = m_unit == 7 ? "mm" : "in";
  for (QLabel*& l : m_units) l = new QLabel(unitText, this);

  auto* grid = new QGridLayout(this);
  auto label = [this](const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setBuddy(buddy);
    return l;
  };
  grid->addWidget(label("サイズ(&S):", m_size), 0, 0);
  grid->addWidget(m_size, 0, 1, 1, 3);
  grid->addWidget(label("幅(&W):", m_widthEdit), 1, 0);
  grid->addWidget(m_widthEdit, 1, 1);
  grid->addWidget(m_widthSpin, 1, 2);
  grid->addWidget(m_units[0], 1, 3);
  grid->addWidget(label("高さ(&H):", m_heightEdit), 2, 0);
  grid->addWidget(m_heightEdit, 2, 1);
  grid->addWidget(m_heightSpin, 2, 2);
  grid->addWidget(m_units[1], 2, 3);
  auto* turn = new QHBoxLayout;
  turn->addWidget(m_portrait);
  turn->addWidget(m_landscape);
  grid->addLayout(turn, 3, 0, 1, 4);
  grid->addWidget(label("ページ数(&N):", m_pagesEdit), 4, 0);
  grid->addWidget(m_pagesEdit, 4, 1);
  grid->addWidget(m_pagesSpin, 4, 2);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QString::fromUtf8("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
  grid->addWidget(buttons, 5, 0, 1, 4);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  m_size->setCurrentIndex(m_paperIndex);
  connect(m_size, &QComboBox::currentIndexChanged, this, [this] { ApplySizeChoice(); });
  connect(m_portrait, &QRadioButton::clicked, this, [this] { ApplySizeChoice(); });
  connect(m_landscape, &QRadioButton::clicked, this, [this] { ApplySizeChoice(); });
  connect(m_widthEdit, &QLineEdit::textEdited, this, [this] { OnSizeEdited(); });
  connect(m_heightEdit, &QLineEdit::textEdited, this, [this] { OnSizeEdited(); });
  for (auto [spin, edit] : {std::pair{m_widthSpin, m_widthEdit}, std::pair{m_heightSpin, m_heightEdit}})
    connect(spin, &QSpinBox::valueChanged, this, [this, edit = edit](int v) {
      if (!m_initialised || m_paperIndex != kCustomIndex) return;
      edit->setText(QString::number(v));
      OnSizeEdited();
    });
  connect(m_pagesSpin, &QSpinBox::valueChanged, this, [this](int v) { m_pagesEdit->setText(QString::number(v)); });
  ApplySizeChoice();
  m_initialised = true;
}

void CSetPaperDlg::ApplySizeChoice() {
  m_paperIndex = m_size->currentIndex();
  const bool landscape = m_landscape->isChecked();
  double w, h;
  const bool custom = m_paperIndex == kCustomIndex;
  if (custom) {
    w = m_customWidth, h = m_customHeight;
  } else {
    w = FromMillimetres(kPapers[m_paperIndex].width);
    h = FromMillimetres(kPapers[m_paperIndex].height);
  }
  if (landscape) std::swap(w, h);
  const bool was = m_initialised;
  m_initialised = false;  // the spinners' own changes are not typing
  if (custom) {
    m_widthSpin->setValue(static_cast<int>(std::lround(w)));
    m_heightSpin->setValue(static_cast<int>(std::lround(h)));
  }
  m_widthEdit->setText(PaperNumberText(w));
  m_heightEdit->setText(PaperNumberText(h));
  m_initialised = was;
  m_widthEdit->setReadOnly(!custom);
  m_heightEdit->setReadOnly(!custom);
  m_widthSpin->setEnabled(custom);
  m_heightSpin->setEnabled(custom);
}

void CSetPaperDlg::OnSizeEdited() {
  if (!m_initialised || m_paperIndex != kCustomIndex) return;
  const double shownW = fpdlg::LeadingNumber(pwwindow::FromQString(m_widthEdit->text())).value_or(0);
  const double shownH = fpdlg::LeadingNumber(pwwindow::FromQString(m_heightEdit->text())).value_or(0);
  const bool landscape = m_landscape->isChecked();
  m_customWidth = landscape ? shownH : shownW;
  m_customHeight = landscape ? shownW : shownH;
}

void CSetPaperDlg::Refuse(const QString& text, QLineEdit* field) {
  if (showMessage)
    showMessage(text);
  else
    QMessageBox::warning(this, "Formpen", text);
  field->setFocus();
  field->selectAll();
}

void CSetPaperDlg::accept() {
  const std::optional<int64_t> pages = fpdlg::LeadingInteger(pwwindow::FromQString(m_pagesEdit->text()));
  if (!pages) return Refuse(pwwindow::ToQString(fpdlg::NotNumberMessage()), m_pagesEdit);
  if (*pages < 1 || *pages > kPaperMaxPages)
    return Refuse(QString::fromUtf8("入力された値は範囲外です。\r\n%1 ～ %2 の範囲で指定してください。").arg(1).arg(kPaperMaxPages),
                  m_pagesEdit);
  const double low = FromMillimetres(kPaperMinMm), high = FromMillimetres(kPaperMaxMm);
  double size[2] = {0, 0};
  QLineEdit* edits[2] = {m_widthEdit, m_heightEdit};
  for (int i = 0; i < 2; ++i) {
    const std::optional<double> v = fpdlg::LeadingNumber(pwwindow::FromQString(edits[i]->text()));
    if (!v) return Refuse(pwwindow::ToQString(fpdlg::NotNumberMessage()), edits[i]);
    // The bounds as the message shows them, two decimals.
    if (*v < std::floor(low * 100) / 100 || *v > std::ceil(high * 100) / 100)
      return Refuse(pwwindow::ToQString(fpdlg::RangeMessage(low, high)), edits[i]);
    size[i] = *v;
  }
  m_width = size[0];
  m_height = size[1];
  m_pageCount = static_cast<int32_t>(*pages);
  m_orientation = m_landscape->isChecked() ? 1 : 0;
  CPWPaperChoice& kept = RememberedPaperChoice();
  kept.orientation = m_orientation;
  kept.paperIndex = m_paperIndex;
  kept.pageCount = m_pageCount;
  QDialog::accept();
}
