/*
 * Edits the header and footer settings in a modal dialog whose one set of fields shows either side
 * at a time. The constructor takes a copy of the settings, and the caller's own are replaced once
 * the dialog ends accepted. Title, font, size and colour changes go into that copy as they happen,
 * while the three text parts and four positions stay in the fields until StoreSide() collects
 * them. A change of side therefore checks and stores the old side before it loads the new one.
 * m_side names the side in the fields, and m_loading silences the change handlers while LoadSide()
 * fills them.
 */
#include "window/header_footer_dlg.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

#include "document/app_context.h"
#include "document/pw_settings.h"
#include "window/print_dlg.h"
#include "view/qt_text.h"

namespace {

QString HfText(const char* utf8) { return QString::fromUtf8(utf8); }

// Without settings the answer is 1, which HfNumber() reads as inches.
int32_t HfUnitSetting() {
  const CPWSettings* s = GetAppContext().settings;
  return s ? s->m_unitType : 1;
}

const char* const kHfSizes[] = {"8", "9", "10", "10.5", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"};

struct HfCode {
  const char* label;
  const char* code;
};
// The ampersand in a label marks its shortcut key, while the one in a code is text that goes into
// the field. Case matters in the codes: "&p" is the page and "&P" the number of pages.
const HfCode kHfCodes[7] = {{"タイトル(&T)", "&t"}, {"ファイル(&F)", "&f"}, {"ユーザー(&W)", "&w"},  {"日付(&D)", "&d"},
                            {"時間(&T)", "&m"},     {"ページ(&P)", "&p"},   {"ページ数(&N)", "&P"}};

// Reads a stored length in the unit of the setting: 0 gives millimetres, 1 inches, any other value
// the plain number. A result that is infinite or not a number becomes 0, so that the position
// fields get a usable text.
double HfNumber(const CUXValue& v, int32_t setting) {
  const int32_t unit = setting == 0 ? QXCommonNS::QXUnitMm : setting == 1 ? QXCommonNS::QXUnitIn : QXCommonNS::QXUnitNumber;
  const double n = v.GetValue().getRealValue(unit);
  return std::isfinite(n) ? n : 0.0;
}

// The colour has red in its lowest byte, then green, then blue: 0x0080FF is red 255, green 128,
// blue 0, and the style sheet gets "#ff8000".
void SetColorSwatch(QPushButton* button, int32_t color) {
  const QColor c(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  button->setStyleSheet(QString("background-color: %1").arg(c.name()));
}

}  // namespace

CHeaderFooterSettingDlg::CHeaderFooterSettingDlg(const CPWHeaderFooterSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_unit(pwprintfield::UnitOf(HfUnitSetting())) {
  setWindowTitle(HfText("ヘッダー/フッター設定"));
  auto* layout = new QVBoxLayout(this);
  auto* sides = new QHBoxLayout;
  m_sideButtons[0] = new QRadioButton(HfText("ヘッダー(&H)"), this);
  m_sideButtons[1] = new QRadioButton(HfText("フッター(&E)"), this);
  for (int i = 0; i < 2; ++i) {
    sides->addWidget(m_sideButtons[i]);
    connect(m_sideButtons[i], &QRadioButton::clicked, this, [this, i] { SwitchSide(i); });
  }
  sides->addStretch(1);
  layout->addLayout(sides);

  auto* grid = new QGridLayout;
  int row = 0;
  auto addRow = [&](const char* label, QWidget* field) {
    auto* l = new QLabel(HfText(label), this);
    l->setBuddy(field);
    grid->addWidget(l, row, 0);
    grid->addWidget(field, row, 1, 1, 2);
    ++row;
  };
  m_presetBox = new QComboBox(this);
  m_presetBox->setFont(QFont(HfText("ＭＳ ゴシック"), 9));
  addRow("セット(&S):", m_presetBox);
  m_title = new QLineEdit(pwwindow::ToQString(m_settings.m_title), this);
  addRow("タイトル(&T):", m_title);
  const char* partLabels[3] = {"左寄せ(&L):", "中央揃え(&C):", "右寄せ(&R):"};
  for (int i = 0; i < 3; ++i) {
    m_parts[i] = new QLineEdit(this);
    // The filter lets eventFilter() note which part the code buttons write to.
    m_parts[i]->installEventFilter(this);
    addRow(partLabels[i], m_parts[i]);
    connect(m_parts[i], &QLineEdit::textChanged, this, [this] {
      if (!m_loading) UpdatePreviews(m_side);
    });
  }
  // Gives the code buttons a field to write to before any part has had the focus.
  m_target = m_parts[0];
  const QString unitText = HfUnitSetting() != 0 ? HfText("in") : HfText("mm");
  // The three x positions side by side, each named for its part, under one
  // label; the y position below.
  const char* partNames[3] = {"左寄せ", "中央揃え", "右寄せ"};
  auto* across = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    m_positions[i] = new CPWStepLengthField(m_unit, this);
    m_units[i] = new QLabel(unitText, this);
  }
  for (int i = 0; i < 3; ++i) {
    auto* name = new QLabel(HfText(partNames[i]), this);
    name->setBuddy(m_positions[i]);
    m_positions[i]->setAccessibleName(HfText(partNames[i]));
    // Each part takes two of the six columns, one for the field and one for its unit. The centre
    // part (i = 1) has its field in column 2 and its unit in column 3, with the name above both.
    across->addWidget(name, 0, 2 * i, 1, 2);
    across->addWidget(m_positions[i], 1, 2 * i);
    across->addWidget(m_units[i], 1, 2 * i + 1);
    across->setColumnStretch(2 * i, 1);
  }
  {
    auto* l = new QLabel(HfText("横位置(&X):"), this);
    l->setBuddy(m_positions[0]);
    grid->addWidget(l, row, 0, Qt::AlignBottom);
    grid->addLayout(across, row, 1, 1, 2);
    ++row;
    auto* y = new QLabel(HfText("縦位置(&Y):"), this);
    y->setBuddy(m_positions[3]);
    // As wide as one of the x boxes: a third of the row.
    auto* yRow = new QGridLayout;
    yRow->addWidget(m_positions[3], 0, 0);
    yRow->addWidget(m_units[3], 0, 1);
    // Empty expanding items stand where the second and third x fields are, and with equal stretch
    // on columns 0, 2 and 4 the y field keeps to the first third.
    for (int column : {2, 4}) yRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding), 0, column);
    for (int column = 0; column < 6; column += 2) yRow->setColumnStretch(column, 1);
    grid->addWidget(y, row, 0);
    grid->addLayout(yRow, row, 1, 1, 2);
    ++row;
  }
  m_font = new QComboBox(this);
  m_font->setEditable(true);
  addRow("フォント(&O):", m_font);
  m_size = new QComboBox(this);
  m_size->setEditable(true);
  // The list is filled before the change handler is connected: the first entry added to an empty
  // box becomes the current one, and that must not count as a choice of size.
  for (const char* s : kHfSizes) m_size->addItem(QString::fromUtf8(s));
  addRow("サイズ(&Z):", m_size);
  m_color = new QPushButton(this);
  addRow("色(&B):", m_color);
  layout->addLayout(grid);

  auto* codes = new QHBoxLayout;
  for (int i = 0; i < 7; ++i) {
    m_codes[i] = new QPushButton(HfText(kHfCodes[i].label), this);
    m_codes[i]->setAutoDefault(false);
    // Without focus of their own the buttons leave the cursor and selection in the part being
    // edited, which is where the code is inserted.
    m_codes[i]->setFocusPolicy(Qt::NoFocus);
    codes->addWidget(m_codes[i]);
    connect(m_codes[i], &QPushButton::clicked, this, [this, i] {
      if (m_target) m_target->insert(HfText(kHfCodes[i].code));
    });
  }
  layout->addLayout(codes);

  auto* previews = new QGroupBox(HfText("プレビュー"), this);
  auto* pgrid = new QGridLayout(previews);
  for (int s = 0; s < 2; ++s)
    for (int p = 0; p < 3; ++p) {
      m_previews[s][p] = new QLabel(previews);
      m_previews[s][p]->setAutoFillBackground(true);
      m_previews[s][p]->setAlignment(p == 0 ? Qt::AlignLeft : p == 1 ? Qt::AlignHCenter : Qt::AlignRight);
      pgrid->addWidget(m_previews[s][p], s, p);
    }
  layout->addWidget(previews);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(HfText("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(HfText("キャンセル"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(m_title, &QLineEdit::textChanged, this, [this](const QString& t) {
    m_settings.m_title = pwwindow::FromQString(t);
    if (!m_loading) UpdatePreviews(m_side);
  });
  connect(m_font, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (m_loading) return;
    m_settings.m_fontName[m_side] = pwwindow::FromQString(t);
    UpdatePreviews(m_side);
  });
  connect(m_size, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    // An empty text is passed over, so clearing the box to type a new size does not blank the
    // stored one.
    if (m_loading || t.isEmpty()) return;
    m_settings.m_fontSize[m_side] = pwwindow::FromQString(t);
    // A typed size that matches a list entry selects that entry. The comparison with the current
    // index ends the repetition when selecting it signals another change.
    const int at = m_size->findText(t, Qt::MatchFixedString);
    if (at >= 0 && at != m_size->currentIndex()) m_size->setCurrentIndex(at);
    UpdatePreviews(m_side);
  });
  connect(m_color, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(QColor(m_colorValue & 0xFF, (m_colorValue >> 8) & 0xFF,
                                                   (m_colorValue >> 16) & 0xFF), this);
    // A cancelled colour dialog returns an invalid colour, and the old one stays.
    if (!c.isValid()) return;
    // Packs the bytes in the order SetColorSwatch() unpacks them: red 255, green 128, blue 0 gives
    // 255 + 128 * 256 = 33023.
    m_colorValue = c.red() | (c.green() << 8) | (c.blue() << 16);
    m_settings.m_color[m_side] = m_colorValue;
    SetColorSwatch(m_color, m_colorValue);
    UpdatePreviews(m_side);
  });
  // The activated signal comes from the user's choice and not from setCurrentIndex(), so
  // FillPresetBox() has to call ApplyPreset() itself.
  connect(m_presetBox, qOverload<int>(&QComboBox::activated), this, [this](int index) { ApplyPreset(index); });

  // Has to come before LoadSide(), which splits the stored text through m_presets, and it also
  // supplies the side to start on.
  m_presets.Load(m_settings);
  m_side = m_presets.side;
  m_sideButtons[m_side]->setChecked(true);
  // Both sides pass through the same fields. The hidden side is loaded first, for its previews,
  // and the shown side last, so that the fields end up holding the values of m_side.
  LoadSide(1 - m_side);
  LoadSide(m_side);
  FillPresetBox();
}

// Remembers the part that last gained or lost the focus as the target of the code buttons. The
// event itself goes on to the base class, so the field still handles it.
bool CHeaderFooterSettingDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
    for (QLineEdit* e : m_parts)
      if (watched == e) m_target = e;
  return QDialog::eventFilter(watched, event);
}

void CHeaderFooterSettingDlg::LoadSide(int32_t side) {
  // The font and size handlers write to m_side, which in the constructor is not yet the side being
  // loaded. Without this flag the hidden side's font would overwrite the shown side's.
  m_loading = true;
  icu::UnicodeString parts[3];
  m_presets.PartsOf(side, m_settings.m_text[side], parts);
  for (int i = 0; i < 3; ++i) m_parts[i]->setText(pwwindow::ToQString(parts[i]));
  const CUXValue* pos[4] = {&m_settings.m_posXL[side], &m_settings.m_posXC[side], &m_settings.m_posXR[side],
                            &m_settings.m_posY[side]};
  for (int i = 0; i < 4; ++i)
    m_positions[i]->edit()->setText(
        pwwindow::ToQString(pwprintfield::Format(HfNumber(*pos[i], HfUnitSetting()), m_unit)));
  const QString face = pwwindow::ToQString(m_settings.m_fontName[side]);
  if (m_font->findText(face) < 0) m_font->addItem(face);
  m_font->setCurrentText(face);
  const QString size = pwwindow::ToQString(m_settings.m_fontSize[side]);
  const int at = m_size->findText(size, Qt::MatchFixedString);
  if (at >= 0)
    m_size->setCurrentIndex(at);
  else
    m_size->setEditText(size);
  m_colorValue = m_settings.m_color[side];
  SetColorSwatch(m_color, m_colorValue);
  m_loading = false;
  // The previews show the parts as loaded, whichever side is shown.
  for (int i = 0; i < 3; ++i)
    m_previews[side][i]->setText(pwwindow::ToQString(m_settings.ExpandText(parts[i])));
  QPalette palette = m_previews[side][0]->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, QColor(m_colorValue & 0xFF, (m_colorValue >> 8) & 0xFF, (m_colorValue >> 16) & 0xFF));
  for (QLabel* l : m_previews[side]) l->setPalette(palette);
}

// Takes the text from the fields but the font and colour from m_settings, so side must be the one
// the fields are showing.
void CHeaderFooterSettingDlg::UpdatePreviews(int32_t side) {
  for (int i = 0; i < 3; ++i)
    m_previews[side][i]->setText(
        pwwindow::ToQString(m_settings.ExpandText(pwwindow::FromQString(m_parts[i]->text()))));
  QFont font(pwwindow::ToQString(m_settings.m_fontName[side]));
  const double points = pwprintfield::ReadNumber(m_settings.m_fontSize[side]);
  // A point size has to be above zero, so a size text that yields no such number leaves the font
  // at its default size.
  if (points > 0) font.setPointSizeF(points);
  QPalette palette = m_previews[side][0]->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, QColor(m_settings.m_color[side] & 0xFF, (m_settings.m_color[side] >> 8) & 0xFF,
                                                (m_settings.m_color[side] >> 16) & 0xFF));
  for (QLabel* l : m_previews[side]) {
    l->setFont(font);
    l->setPalette(palette);
  }
}

void CHeaderFooterSettingDlg::FillPresetBox() {
  m_presetBox->clear();
  for (const CPWHeaderFooterPreset& p : m_presets.lists[m_side]) m_presetBox->addItem(pwwindow::ToQString(p.display));
  const int32_t chosen = m_presets.selected[m_side];
  m_presetBox->setCurrentIndex(chosen);
  // Writes the preset's parts over the text LoadSide() has just put in the fields. A negative
  // index stands for no preset and leaves that text alone.
  if (chosen >= 0) ApplyPreset(chosen);
}

void CHeaderFooterSettingDlg::ApplyPreset(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(m_presets.lists[m_side].size())) return;
  m_presets.selected[m_side] = index;
  const CPWHeaderFooterPreset& p = m_presets.lists[m_side][static_cast<size_t>(index)];
  for (int i = 0; i < 3; ++i) {
    // Selecting everything and inserting replaces the text as an edit, which the field can undo;
    // setText() would clear its undo history.
    m_parts[i]->selectAll();
    m_parts[i]->insert(pwwindow::ToQString(p.parts[i]));
  }
  // After a preset the code buttons write to the right part until another part takes the focus.
  m_target = m_parts[2];
  UpdatePreviews(m_side);
}

void CHeaderFooterSettingDlg::StoreSide() {
  const int32_t s = m_side;
  // The three parts become one text with two bars, even where a part is empty: "&f", nothing and
  // "&p" give "&f||&p".
  m_settings.m_text[s] = pwwindow::FromQString(m_parts[0]->text() + "|" + m_parts[1]->text() + "|" + m_parts[2]->text());
  CUXValue* pos[4] = {&m_settings.m_posXL[s], &m_settings.m_posXC[s], &m_settings.m_posXR[s], &m_settings.m_posY[s]};
  for (int i = 0; i < 4; ++i)
    *pos[i] = MakeCurrentUnitValue(pwprintfield::ReadNumber(pwwindow::FromQString(m_positions[i]->edit()->text())));
  m_settings.m_fontName[s] = pwwindow::FromQString(m_font->currentText());
  // With no list entry current, the size stays as the change handler last stored it.
  if (m_size->currentIndex() >= 0) m_settings.m_fontSize[s] = pwwindow::FromQString(m_size->currentText());
  m_settings.m_color[s] = m_colorValue;
}

bool CHeaderFooterSettingDlg::CheckPositions() {
  for (CPWStepLengthField* field : m_positions)
    if (!field->CheckValue(showMessage)) return false;
  return true;
}

void CHeaderFooterSettingDlg::SwitchSide(int32_t side) {
  if (side == m_side) return;
  if (!CheckPositions()) {
    // The click has already moved the mark to the other button, so it is put back. setChecked()
    // does not send clicked, so this does not start another switch.
    m_sideButtons[m_side]->setChecked(true);
    return;
  }
  StoreSide();
  // The text may have been edited since a preset was chosen. The index is worked out again because
  // FillPresetBox() applies it on the way back to this side, and an outdated one would replace the
  // edited text.
  m_presets.selected[m_side] = m_presets.Match(m_side, m_settings.m_text[m_side]);
  m_side = side;
  LoadSide(side);
  FillPresetBox();
}

void CHeaderFooterSettingDlg::accept() {
  m_settings.m_title = pwwindow::FromQString(m_title->text());
  StoreSide();
  // Checks the shown side; the other was checked when it was left, or its fields were never
  // edited. A refusal keeps the dialog open, and what StoreSide() wrote stays in the dialog's own
  // copy.
  if (!CheckPositions()) return;
  QDialog::accept();
}

bool CPWFrameHeaderFooterDialog::DoModal(CPWHeaderFooterSettings& settings) {
  CHeaderFooterSettingDlg dialog(settings, m_parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  settings = dialog.Settings();
  return true;
}
