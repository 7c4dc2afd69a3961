/*
 * Shows the program options on three tabs and writes them back when the dialog is accepted. The
 * constructor copies the values of an OptionPages object into the controls, and accept() copies
 * them back into the same object. Until then nothing is changed, so Cancel needs no undo. The
 * object is held by reference and has to outlive the dialog. Several arrays in the two methods are
 * matched by position only, so their orders must stay the same.
 */
#include "window/option_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "window/message_box.h"
#include "view/qt_text.h"
#include "window/toolkit_controls.h"

namespace {

// value becomes the button's id in the group and is what accept() stores. It must not be negative,
// because checkedId() returns -1 when no button is checked.
QRadioButton* optionRadio(QWidget* page, QButtonGroup* group, const char* id, const QString& text, int value) {
  auto* r = new QRadioButton(text, page);
  r->setObjectName(id);
  group->addButton(r, value);
  return r;
}

}  // namespace

COptionSheet::COptionSheet(pwshell::OptionPages& pages, const std::vector<icu::UnicodeString>& locales,
                           const std::vector<icu::UnicodeString>& profiles, QWidget* parent)
    : QDialog(parent), m_pages(pages) {
  setWindowTitle("オプション");
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  layout->addWidget(m_tabs);

  // General page.
  auto* general = new QWidget;
  general->setObjectName("115");
  auto* g = new QVBoxLayout(general);
  auto* localeRow = new QHBoxLayout;
  auto* localeCaption = new QLabel("ロケール(&L):", general);
  localeRow->addWidget(localeCaption);
  m_locale = new QComboBox(general);
  m_locale->setObjectName("1197");
  localeCaption->setBuddy(m_locale);
  for (const icu::UnicodeString& name : locales) m_locale->addItem(pwwindow::ToQString(name));
  // findText returns -1 for a locale that is not in the list. The box then has no selection, and
  // accept() keeps the stored locale.
  m_locale->setCurrentIndex(m_locale->findText(pwwindow::ToQString(pages.locale)));
  localeRow->addWidget(m_locale, 1);
  g->addLayout(localeRow);
  m_unit = new QButtonGroup(general);
  auto* unitRow = new QHBoxLayout;
  unitRow->addWidget(optionRadio(general, m_unit, "1190", "ミリメートル(mm)", 0));
  unitRow->addWidget(optionRadio(general, m_unit, "1245", "インチ(in)", 1));
  // button() returns null for a stored value without a radio button. Neither is checked then, and
  // the stored unit survives accept().
  if (QAbstractButton* b = m_unit->button(pages.unit)) b->setChecked(true);
  g->addLayout(unitRow);
  struct Box {
    const char* id;
    const char* text;
    bool value;
  };
  // The order must match flags in accept(). Entries 3 and 4 are also singled out by index below,
  // because they carry a colour picker.
  const Box boxes[7] = {
      {"1175", "オブジェクト挿入ボタンが押されたとき押下状態を維持する(&O)", pages.keepInsert},
      {"1176", "ペインを移動可能にする(&P)", pages.movablePanes},
      {"1171", "常に再計算をおこなう(&R)", pages.alwaysRecalc},
      {"1177", "テキストボックスにガイド枠を表示する(&T)", pages.textGuide},
      {"1179", "差込フィールドにガイド枠を表示する(&F)", pages.fieldGuide},
      {"1221", "文字溢れのあるテキストボックスの警告マークを表示する(&W)", pages.overflowMark},
      {"1315", "PDFを開いたとき注釈を表示する(&B)", pages.showAnnotations},
  };
  for (int i = 0; i < 7; ++i) {
    m_boxes[i] = new QCheckBox(QString::fromUtf8(boxes[i].text), general);
    m_boxes[i]->setObjectName(boxes[i].id);
    m_boxes[i]->setChecked(boxes[i].value);
    if (i == 3 || i == 4) {
      auto* row = new QHBoxLayout;
      row->addWidget(m_boxes[i], 1);
      auto* picker = new CPWColorPicker(general);
      picker->setObjectName(i == 3 ? "1178" : "1180");
      const int32_t colour = i == 3 ? pages.textGuideColor : pages.fieldGuideColor;
      picker->SetColor(colour);
      // The picker's default is the colour stored when the dialog opened.
      picker->SetDefaultColor(colour);
      // setChecked ran before toggled was connected, so the first enabled state has to be set by
      // hand.
      picker->setEnabled(boxes[i].value);
      connect(m_boxes[i], &QCheckBox::toggled, picker, &QWidget::setEnabled);
      (i == 3 ? m_textColor : m_fieldColor) = picker;
      row->addWidget(picker);
      g->addLayout(row);
    } else {
      g->addWidget(m_boxes[i]);
    }
  }
  g->addStretch(1);
  m_tabs->addTab(general, "一般");

  // Save page.
  auto* save = new QWidget;
  save->setObjectName("117");
  auto* s = new QVBoxLayout(save);
  m_saveType = new QButtonGroup(save);
  s->addWidget(optionRadio(save, m_saveType, "1246", "Formpen ファイル (.fpjx)", 0));
  s->addWidget(optionRadio(save, m_saveType, "1247", "編集情報付きPDFファイル (.pdf)", 1));
  if (QAbstractButton* b = m_saveType->button(pages.saveType)) b->setChecked(true);
  s->addStretch(1);
  m_tabs->addTab(save, "保存");

  // Profile page.
  auto* profile = new QWidget;
  profile->setObjectName("118");
  auto* p = new QFormLayout(profile);
  const char* ids[3] = {"1306", "1307", "1308"};
  const char* labels[3] = {"RGB(&R):", "CMYK(&M):", "グレースケール(&G):"};
  // ids, labels and names run in parallel: RGB, CMYK, grey. accept() uses the same order for
  // m_profiles.
  const icu::UnicodeString* names[3] = {&pages.rgbProfile, &pages.cmykProfile, &pages.grayProfile};
  for (int i = 0; i < 3; ++i) {
    m_profiles[i] = new QComboBox(profile);
    m_profiles[i]->setObjectName(ids[i]);
    for (const icu::UnicodeString& e : profiles) m_profiles[i]->addItem(pwwindow::ToQString(e));
    m_profiles[i]->setCurrentIndex(m_profiles[i]->findText(pwwindow::ToQString(*names[i])));
    // activated comes from the user's choice and not from setCurrentIndex, so filling the boxes
    // does not count as a change. Picking the current entry again does.
    connect(m_profiles[i], QOverload<int>::of(&QComboBox::activated), this, [this] { m_profileChanged = true; });
    p->addRow(QString::fromUtf8(labels[i]), m_profiles[i]);
  }
  m_tabs->addTab(profile, "プロファイル");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void COptionSheet::accept() {
  pwshell::OptionPages& p = m_pages;
  // A negative index or id means nothing is selected, and the stored value then stays.
  if (m_locale->currentIndex() >= 0) p.locale = pwwindow::FromQString(m_locale->currentText());
  if (m_unit->checkedId() >= 0) p.unit = m_unit->checkedId();
  if (m_saveType->checkedId() >= 0) p.saveType = m_saveType->checkedId();
  bool* flags[7] = {&p.keepInsert, &p.movablePanes, &p.alwaysRecalc, &p.textGuide,
                    &p.fieldGuide, &p.overflowMark, &p.showAnnotations};
  for (int i = 0; i < 7; ++i) *flags[i] = m_boxes[i]->isChecked();
  p.textGuideColor = static_cast<int32_t>(m_textColor->GetColor());
  p.fieldGuideColor = static_cast<int32_t>(m_fieldColor->GetColor());
  // The profiles are left alone unless the user picked one, so a stored name that the lists do not
  // contain survives an ordinary OK. After a pick all three are written, and a box without a
  // selection gives an empty name.
  if (m_profileChanged) {
    p.profilesChanged = true;
    icu::UnicodeString* names[3] = {&p.rgbProfile, &p.cmykProfile, &p.grayProfile};
    for (int i = 0; i < 3; ++i)
      *names[i] = m_profiles[i]->currentIndex() >= 0 ? pwwindow::FromQString(m_profiles[i]->currentText())
                                                     : icu::UnicodeString();
    const QString text = "プロファイルの変更は次に開いたドキュメントから適用されます。";
    // m_showMessage, when set, takes the place of the message box. Either way the notice comes
    // before the dialog closes.
    if (m_showMessage)
      m_showMessage(text);
    else
      pwwindow::ShowMessageBox(this, "Formpen", text);
  }
  QDialog::accept();
}
