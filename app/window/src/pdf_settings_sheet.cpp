/*
 * Edits a document's PDF output settings in a sheet of four pages and loads or saves them as an
 * .ini file. SetPdfSettings has to be called after construction; it hands each page a copy of its
 * part of the settings. A page fills its controls in OnSetActive when it is first shown, compares
 * them with its copy on each change, and writes them to the document in OnApply. The sheet
 * controls the order: OnKillActive may refuse to leave a page, and Apply stops at the first page
 * that refuses its values. The PDF version chosen on the general page reaches the other pages
 * through the sheet's version index.
 */
#include "window/pdf_settings_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "foundation/resource_strings.h"
#include "window/frame_dialogs.h"
#include "view/qt_text.h"

namespace {

QString SheetText(const char* utf8) { return QString::fromUtf8(utf8); }

// The sheet's messages.
struct SheetMessage {
  // The pages pass this number to CPDFSetSheet::Message, which looks up the text.
  uint32_t id;
  const char* text;
};
constexpr SheetMessage kSheetMessages[] = {
    {21909, "閲覧パスワードと編集パスワードに同じ値を設定することはできません。"},
    {21910, "閲覧パスワードに無効な値が設定されました。"},
    {21911, "編集パスワードに無効な値が設定されました。"},
    {22336, "閲覧用パスワードを入力してください。"},
    {22337, "編集用パスワードを入力してください。"},
    {22339, "指定されたファイルには上書きできません。。"},
};

// The page shown first at every opening.
int g_pdfSetPageIndex = 0;

// The first empty display text ends the table. Entries are added from 0 without gaps, so a box
// index is also a table index; SelectCode and SelectedCode depend on that.
void FillCombo(QComboBox* box, const PDFSettingCodeTable& table) {
  for (int32_t i = 0;; ++i) {
    const icu::UnicodeString text = GetCodeDisplayText(table, i);
    if (text.isEmpty()) break;
    box->addItem(pwwindow::ToQString(text));
  }
}

void SelectCode(QComboBox* box, const PDFSettingCodeTable& table, const icu::UnicodeString& code) {
  box->setCurrentIndex(FindCode(table, code));
}

// The code of the selected entry; with none selected the stored code stays.
icu::UnicodeString SelectedCode(const QComboBox* box, const PDFSettingCodeTable& table,
                                const icu::UnicodeString& stored) {
  const int at = box->currentIndex();
  return at < 0 ? stored : GetCodeText(table, at);
}

// Checks each UTF-16 unit against 0x20 to 0x7E: "A" (0x41) passes and "あ" (0x3042) does not. Empty
// text passes as well, so the callers test for it separately.
bool PrintableAscii(const icu::UnicodeString& text) {
  for (int32_t i = 0; i < text.length(); ++i)
    if (text[i] < 0x20 || text[i] > 0x7E) return false;
  return true;
}

int32_t Checked(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

// Decides whether Apply is enabled and whether the document is marked as modified. A field added
// to the general settings must be compared here too, or a change to it goes unnoticed.
bool SameGeneral(const CPDFSettingDataGeneral& a, const CPDFSettingDataGeneral& b) {
  return a.m_strPdfVersion == b.m_strPdfVersion && a.m_bLinearize == b.m_bLinearize && a.m_bTlComp == b.m_bTlComp &&
         a.m_bOlComp == b.m_bOlComp && a.m_bEmbedFont == b.m_bEmbedFont;
}

QCheckBox* Box(const char* text, QWidget* parent) { return new QCheckBox(SheetText(text), parent); }

}  // namespace

// Records where the settings come from and derives m_bDefault from it. Type 0 is the default
// whatever the path is; type 1 is the default only if the path equals the default file's, ignoring
// case; other types are not.
void SetSettingsOrigin(CPWPdfSettings& settings, int32_t type, const icu::UnicodeString& title,
                       const icu::UnicodeString& path) {
  settings.m_nType = type;
  settings.m_strTitle = title;
  settings.m_strPath = path;
  settings.m_bModified = 1;
  const bool isDefault =
      type == 0 ||
      (type == 1 && path.caseCompare(CPWPdfSettings::GetDefaultFilePath(), U_FOLD_CASE_DEFAULT) == 0);
  settings.m_bDefault = isDefault ? 1 : 0;
}

// The sheet asks all pages again, because a page that is back to its applied values must not
// disable Apply while another still differs.
void CPDFSetPage::SetChanged(bool changed) {
  m_changed = changed;
  if (m_sheet) m_sheet->UpdateApply();
}

// ---- general

CPDFSetGeneralPage::CPDFSetGeneralPage(QWidget* parent) : CPDFSetPage(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(SheetText("PDFのバージョン(&C):"), this);
  m_version = new QComboBox(this);
  label->setBuddy(m_version);
  row->addWidget(label);
  row->addWidget(m_version, 1);
  layout->addLayout(row);
  m_linearize = Box("Web表示用に最適化(&F)", this);
  m_tlComp = Box("テキストとラインアートの圧縮(&T)", this);
  m_olComp = Box("オブジェクトレベルの圧縮(&O)", this);
  m_embedFont = Box("フォントを埋め込む(&E)", this);
  for (QCheckBox* b : {m_linearize, m_tlComp, m_olComp, m_embedFont}) {
    layout->addWidget(b);
    // clicked is emitted for the user's clicks but not by setChecked, so loading the values does
    // not run OnChange.
    connect(b, &QCheckBox::clicked, this, [this] { OnChange(); });
  }
  layout->addStretch(1);
  FillCombo(m_version, g_pdfVersionTable);
  connect(m_version, &QComboBox::currentIndexChanged, this, [this] { OnChange(); });
}

// Only the copy is replaced here. The controls follow in OnSetActive, and only if a load is
// pending.
void CPDFSetGeneralPage::TakeSettings(CPDFSetSheet* sheet, const CPWPdfSettings& settings, bool load) {
  m_sheet = sheet;
  m_current = settings.m_general;
  TakeLoadFlag(load);
}

// Object-level compression is offered from version entry 2 upwards and only without web
// optimisation. Entry 2 with m_linearize off enables the box; entry 1, or m_linearize on, disables
// it.
void CPDFSetGeneralPage::ApplyRules() {
  const bool ol = m_version->currentIndex() >= 2 && !m_linearize->isChecked();
  m_olComp->setEnabled(ol);
}

// Starts from the current copy, so whatever has no control or no selection keeps its value.
CPDFSettingDataGeneral CPDFSetGeneralPage::Read() const {
  CPDFSettingDataGeneral g = m_current;
  g.m_strPdfVersion = SelectedCode(m_version, g_pdfVersionTable, m_current.m_strPdfVersion);
  g.m_bLinearize = Checked(m_linearize);
  g.m_bTlComp = Checked(m_tlComp);
  // A disabled box counts as off even while its tick is still showing.
  g.m_bOlComp = m_olComp->isEnabled() ? Checked(m_olComp) : 0;
  g.m_bEmbedFont = Checked(m_embedFont);
  return g;
}

// Does nothing before the sheet is attached or while a load is pending. The comparison is with the
// last values handed over, so undoing a change by hand clears the changed mark again.
void CPDFSetGeneralPage::OnChange() {
  if (!m_sheet || m_load) return;
  ApplyRules();
  SetChanged(!SameGeneral(Read(), m_current));
}

// The controls are filled once per load. Later visits to the tab keep the user's edits and only
// apply the rules again.
void CPDFSetGeneralPage::OnSetActive() {
  if (!m_sheet) return;
  // Apply skips pages without this mark.
  m_activated = true;
  if (m_load) {
    // Unlike clicked, currentIndexChanged is also emitted for changes made by code.
    const QSignalBlocker block(m_version);
    SelectCode(m_version, g_pdfVersionTable, m_current.m_strPdfVersion);
    m_linearize->setChecked(m_current.m_bLinearize != 0);
    m_tlComp->setChecked(m_current.m_bTlComp != 0);
    m_olComp->setChecked(m_current.m_bOlComp != 0);
    m_embedFont->setChecked(m_current.m_bEmbedFont != 0);
    // Runs after the stored value is set, so it overrides a stored tick, and before ApplyRules,
    // which looks at m_linearize.
    if (m_sheet->NoLinearize()) {
      m_linearize->setChecked(false);
      m_linearize->setEnabled(false);
    }
    ApplyRules();
    if (!m_olComp->isEnabled()) m_olComp->setChecked(false);
    // The snapshot keeps the values as loaded; OnApply compares with it to decide whether the
    // document was modified.
    m_snapshot = m_current;
    m_load = false;
  }
  ApplyRules();
}

// Passes the version on before the next page's OnSetActive reads it. With no entry selected the
// sheet keeps the earlier index.
bool CPDFSetGeneralPage::OnKillActive() {
  if (m_sheet && m_version->currentIndex() >= 0) m_sheet->SetVersionIndex(m_version->currentIndex());
  return true;
}

bool CPDFSetGeneralPage::OnApply() {
  if (!m_sheet) return false;
  m_current = Read();
  CPWPdfSettings* s = m_sheet->Settings();
  if (!s) return false;
  s->m_general = m_current;
  // Compared with the state at the last load, not with the last Apply.
  if (!SameGeneral(m_current, m_snapshot) && m_sheet->Document()) m_sheet->Document()->SetModifiedFlag(true);
  return true;
}

// ---- security

CPDFSetSecurityPage::CPDFSetSecurityPage(QWidget* parent) : CPDFSetPage(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(SheetText("パスワードをかける、改ざん不可能にするなどのセキュリティを設定します"), this));
  auto* passwords = new QGridLayout;
  m_setUser = Box("閲覧用パスワード(&U):", this);
  m_user = new QLineEdit(this);
  m_setOwner = Box("編集用パスワード(&M):", this);
  m_owner = new QLineEdit(this);
  for (QLineEdit* e : {m_user, m_owner}) e->setEchoMode(QLineEdit::Password);
  passwords->addWidget(m_setUser, 0, 0);
  passwords->addWidget(m_user, 0, 1);
  passwords->addWidget(m_setOwner, 1, 0);
  passwords->addWidget(m_owner, 1, 1);
  layout->addLayout(passwords);
  auto* group = new QGroupBox(SheetText("許可"), this);
  auto* perms = new QGridLayout(group);
  m_copy = Box("テキスト、画像、およびその他の内容のコピーを許可する(&C)", group);
  m_access = Box("スクリーンリーダーデバイスのテキストアクセスを許可する（音声読み上げを許可）(&V)", group);
  m_editLabel = new QLabel(SheetText("変更を許可(&H):"), group);
  m_edit = new QComboBox(group);
  m_printLabel = new QLabel(SheetText("印刷を許可(&P):"), group);
  m_print = new QComboBox(group);
  m_editLabel->setBuddy(m_edit);
  m_printLabel->setBuddy(m_print);
  m_print13 = Box("印刷を許可する(&N)", group);
  m_edit13 = Box("文書の変更を許可する(&G)", group);
  m_copy13 = Box("内容のコピーまたは抽出を許可する(&D)", group);
  m_comment13 = Box("注釈とフォームフィールドの作成を許可する(&F)", group);
  // The PDF 1.3 set stands where the later set does; one is shown.
  perms->addWidget(m_copy, 0, 0, 1, 2);
  perms->addWidget(m_access, 1, 0, 1, 2);
  perms->addWidget(m_editLabel, 2, 0);
  perms->addWidget(m_edit, 2, 1);
  perms->addWidget(m_printLabel, 3, 0);
  perms->addWidget(m_print, 3, 1);
  // These four use the same grid cells as the controls above. OnSetActive hides one set, so they
  // do not overlap on screen.
  perms->addWidget(m_print13, 0, 0, 1, 2);
  perms->addWidget(m_edit13, 1, 0, 1, 2);
  perms->addWidget(m_copy13, 2, 0, 1, 2);
  perms->addWidget(m_comment13, 3, 0, 1, 2);
  layout->addWidget(group);
  layout->addWidget(new QLabel(SheetText("※ PDF 1.6 仕様以上で出力する場合、AES暗号化方式になります。"), this));
  layout->addStretch(1);
  FillCombo(m_edit, g_editPermTable);
  FillCombo(m_print, g_printPermTable);
  // Connected after FillCombo, so filling the boxes causes no calls to OnChange.
  for (QCheckBox* b : {m_setUser, m_setOwner, m_copy, m_access, m_print13, m_edit13, m_copy13, m_comment13})
    connect(b, &QCheckBox::clicked, this, [this] { OnChange(); });
  for (QLineEdit* e : {m_user, m_owner}) connect(e, &QLineEdit::textChanged, this, [this] { OnChange(); });
  for (QComboBox* c : {m_edit, m_print})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { OnChange(); });
}

void CPDFSetSecurityPage::TakeSettings(CPDFSetSheet* sheet, const CPWPdfSettings& settings, bool load) {
  m_sheet = sheet;
  m_current = settings.m_security;
  TakeLoadFlag(load);
}

// The permissions depend on the edit password, so they are open only while that box is ticked.
// Both sets are switched together, and which one is visible is decided in OnSetActive.
void CPDFSetSecurityPage::ApplyRules() {
  m_user->setEnabled(m_setUser->isChecked());
  m_owner->setEnabled(m_setOwner->isChecked());
  const bool perms = m_setOwner->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_copy, m_access, m_editLabel, m_edit, m_printLabel, m_print,
                                                     m_print13, m_edit13, m_copy13, m_comment13})
    w->setEnabled(perms);
}

// Reads both permission sets, the hidden one too, so its values are carried along unchanged. A
// password text is also kept when its box is not ticked.
CPDFSettingDataSecurity CPDFSetSecurityPage::Read() const {
  CPDFSettingDataSecurity s = m_current;
  s.m_bSetUserPassword = Checked(m_setUser);
  s.m_strUserPassword = pwwindow::FromQString(m_user->text());
  s.m_bSetOwnerPassword = Checked(m_setOwner);
  s.m_strOwnerPassword = pwwindow::FromQString(m_owner->text());
  s.m_bCopyPM = Checked(m_copy);
  s.m_bAccessPM = Checked(m_access);
  s.m_strEditPM = SelectedCode(m_edit, g_editPermTable, m_current.m_strEditPM);
  s.m_strPrintPM = SelectedCode(m_print, g_printPermTable, m_current.m_strPrintPM);
  s.m_bPrintPM13 = Checked(m_print13);
  s.m_bEditPM13 = Checked(m_edit13);
  s.m_bCopyPM13 = Checked(m_copy13);
  s.m_bComPM13 = Checked(m_comment13);
  return s;
}

void CPDFSetSecurityPage::OnChange() {
  if (!m_sheet || m_load) return;
  ApplyRules();
  SetChanged(Read() != m_current);
}

void CPDFSetSecurityPage::OnSetActive() {
  if (!m_sheet) return;
  m_activated = true;
  if (m_load) {
    // setText and SelectCode emit change signals even when called from code, so the fields and
    // lists are blocked while they are filled.
    const QSignalBlocker b1(m_user), b2(m_owner), b3(m_edit), b4(m_print);
    m_setUser->setChecked(m_current.m_bSetUserPassword != 0);
    m_user->setText(pwwindow::ToQString(m_current.m_strUserPassword));
    m_setOwner->setChecked(m_current.m_bSetOwnerPassword != 0);
    m_owner->setText(pwwindow::ToQString(m_current.m_strOwnerPassword));
    m_copy->setChecked(m_current.m_bCopyPM != 0);
    m_access->setChecked(m_current.m_bAccessPM != 0);
    SelectCode(m_edit, g_editPermTable, m_current.m_strEditPM);
    SelectCode(m_print, g_printPermTable, m_current.m_strPrintPM);
    m_print13->setChecked(m_current.m_bPrintPM13 != 0);
    m_edit13->setChecked(m_current.m_bEditPM13 != 0);
    m_copy13->setChecked(m_current.m_bCopyPM13 != 0);
    m_comment13->setChecked(m_current.m_bComPM13 != 0);
    m_snapshot = m_current;
    m_load = false;
  }
  ApplyRules();
  // Evaluated at every visit and not just on load, because the version may have been changed on
  // the general page in between. Entry 0 shows the PDF 1.3 set.
  const bool v13 = m_sheet->VersionIndex() == 0;
  for (QWidget* w : std::initializer_list<QWidget*>{m_print13, m_edit13, m_copy13, m_comment13}) w->setVisible(v13);
  for (QWidget* w :
       std::initializer_list<QWidget*>{m_copy, m_access, m_editLabel, m_printLabel, m_edit, m_print})
    w->setVisible(!v13);
}

// Stops the user from leaving while a ticked password is empty. The edit password is looked at
// only if the viewing password is not ticked; with both ticked, an empty edit password is caught
// in OnApply.
bool CPDFSetSecurityPage::OnKillActive() {
  if (!m_sheet) return true;
  QLineEdit* empty = nullptr;
  uint32_t message = 0;
  if (m_setUser->isChecked() && m_user->text().isEmpty()) {
    empty = m_user;
    message = 22336;
  } else if (!m_setUser->isChecked() && m_setOwner->isChecked() && m_owner->text().isEmpty()) {
    empty = m_owner;
    message = 22337;
  }
  if (!empty) return true;
  m_sheet->Message(message);
  empty->setFocus();
  empty->selectAll();
  return false;
}

// Checks everything before anything is stored, and the first failing test decides the message. Two
// ticked passwords that are both "abc" give 21909; a viewing password "パス" gives 21910; a ticked
// but empty edit password beside a valid viewing password gives 22337. The field at fault gets the
// focus, and false makes the sheet's Apply stop.
bool CPDFSetSecurityPage::OnApply() {
  if (!m_sheet) return false;
  const CPDFSettingDataSecurity s = Read();
  uint32_t refused = 0;
  QLineEdit* at = nullptr;
  // Comes first, so two ticked and empty passwords are reported as equal and not as missing.
  if (s.m_bSetUserPassword && s.m_bSetOwnerPassword && s.m_strUserPassword == s.m_strOwnerPassword) {
    refused = 21909;
    at = m_user;
  } else if (s.m_bSetUserPassword && (s.m_strUserPassword.isEmpty() || !PrintableAscii(s.m_strUserPassword))) {
    refused = 21910;
    at = m_user;
  } else if (s.m_bSetOwnerPassword && s.m_strOwnerPassword.isEmpty()) {
    refused = 22337;
    at = m_owner;
  } else if (s.m_bSetOwnerPassword && !PrintableAscii(s.m_strOwnerPassword)) {
    refused = 21911;
    at = m_owner;
  }
  if (refused) {
    m_sheet->Message(refused);
    at->setFocus();
    at->selectAll();
    return false;
  }
  m_current = s;
  CPWPdfSettings* settings = m_sheet->Settings();
  if (!settings) return false;
  settings->m_security = m_current;
  if (m_current != m_snapshot && m_sheet->Document()) m_sheet->Document()->SetModifiedFlag(true);
  return true;
}

// ---- opening view

CPDFSetOpenPage::CPDFSetOpenPage(QWidget* parent) : CPDFSetPage(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(SheetText("PDFを開いたとき、どのように表示されるかを設定します"), this));
  auto* layoutBox = new QGroupBox(SheetText("ページレイアウト:"), this);
  auto* radios = new QHBoxLayout(layoutBox);
  m_layoutGroup = new QButtonGroup(this);
  const char* names[5] = {"デフォルト(&D)", "単一(&S)", "連続(&C)", "連続見開き(&T)", "見開き(&R)"};
  for (int i = 0; i < 5; ++i) {
    m_layouts[i] = new QRadioButton(SheetText(names[i]), layoutBox);
    // The button id is the value stored in m_nPageLayout, so the order of names must not change.
    m_layoutGroup->addButton(m_layouts[i], i);
    radios->addWidget(m_layouts[i]);
    connect(m_layouts[i], &QRadioButton::clicked, this, [this] { OnChange(); });
  }
  layout->addWidget(layoutBox);
  auto* grid = new QGridLayout;
  auto addRow = [&](int row, const char* text, QWidget* field, QWidget* after = nullptr) {
    auto* label = new QLabel(SheetText(text), this);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    if (after) grid->addWidget(after, row, 2);
  };
  m_binding = new QComboBox(this);
  m_firstPage = new QLineEdit(this);
  // At most nine digits are accepted, so the largest number, 999999999, still fits an int. An
  // empty field is also valid, and Read() deals with it. The line edit owns the validator.
  m_firstPage->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), m_firstPage));
  m_mag = new QComboBox(this);
  m_mode = new QComboBox(this);
  addRow(0, "綴じ方(&E):", m_binding);
  addRow(1, "初めに開くページ(&N):", m_firstPage, new QLabel(SheetText("ページ目"), this));
  addRow(2, "倍率(&O):", m_mag);
  addRow(3, "表示(&M):", m_mode);
  layout->addLayout(grid);
  auto* viewer = new QGroupBox(SheetText("ビューアの設定"), this);
  auto* boxes = new QVBoxLayout(viewer);
  // The order must match the flags arrays in Read() and OnSetActive.
  const char* options[7] = {
      "全画面表示（メニューバー、ツールバーなどを表示しないで、文書ウィンドウを最大化します）(&F)",
      "文書タイトルを表示する（タイトルバーに「PDF情報」で設定したタイトルを表示します）（&I）",
      "ツールバーを隠す(&L)",
      "メニューバーを隠す(&B)",
      "ウィンドウコントロールを隠す（スクロールバーなどのコントロールを非表示にします）(&U)",
      "ウィンドウをページサイズに合わせる(&W)",
      "ウィンドウを画面の中央にする(&G)",
  };
  for (int i = 0; i < 7; ++i) {
    m_options[i] = Box(options[i], viewer);
    boxes->addWidget(m_options[i]);
    connect(m_options[i], &QCheckBox::clicked, this, [this] { OnChange(); });
  }
  layout->addWidget(viewer);
  layout->addStretch(1);
  FillCombo(m_binding, g_bindingTable);
  FillCombo(m_mag, g_magnificationTable);
  FillCombo(m_mode, g_pageModeTable);
  for (QComboBox* c : {m_binding, m_mag, m_mode})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { OnChange(); });
}

void CPDFSetOpenPage::TakeSettings(CPDFSetSheet* sheet, const CPWPdfSettings& settings, bool load) {
  m_sheet = sheet;
  m_current = settings.m_open;
  TakeLoadFlag(load);
}

CPDFSettingDataOpen CPDFSetOpenPage::Read() const {
  CPDFSettingDataOpen o = m_current;
  const int layout = m_layoutGroup->checkedId();
  // checkedId() is -1 when no button is checked, which is stored as layout 0.
  o.m_nPageLayout = layout < 0 ? 0 : layout;
  o.m_strDir = SelectedCode(m_binding, g_bindingTable, m_current.m_strDir);
  bool ok = false;
  const int page = m_firstPage->text().toInt(&ok);
  // Empty text does not convert, and the stored page number is then kept.
  o.m_n1stPNo = ok ? page : m_current.m_n1stPNo;
  o.m_strMag = SelectedCode(m_mag, g_magnificationTable, m_current.m_strMag);
  o.m_strPMode = SelectedCode(m_mode, g_pageModeTable, m_current.m_strPMode);
  int32_t* flags[7] = {&o.m_bFullScr, &o.m_bDispTitle, &o.m_bHideTBar, &o.m_bHideMBar,
                       &o.m_bHideWCtl, &o.m_bFitWnd,   &o.m_bCenterWnd};
  for (int i = 0; i < 7; ++i) *flags[i] = Checked(m_options[i]);
  return o;
}

void CPDFSetOpenPage::OnChange() {
  if (!m_sheet || m_load) return;
  SetChanged(Read() != m_current);
}

void CPDFSetOpenPage::OnSetActive() {
  if (!m_sheet) return;
  m_activated = true;
  if (m_load) {
    const QSignalBlocker b1(m_binding), b2(m_mag), b3(m_mode);
    const int layout = m_current.m_nPageLayout;
    // A stored layout outside 0 to 4 would index past the array, so it is shown as the default
    // layout.
    if (layout >= 0 && layout < 5)
      m_layouts[layout]->setChecked(true);
    else
      m_layouts[0]->setChecked(true);
    SelectCode(m_binding, g_bindingTable, m_current.m_strDir);
    m_firstPage->setText(QString::number(m_current.m_n1stPNo));
    SelectCode(m_mag, g_magnificationTable, m_current.m_strMag);
    SelectCode(m_mode, g_pageModeTable, m_current.m_strPMode);
    const int32_t flags[7] = {m_current.m_bFullScr, m_current.m_bDispTitle, m_current.m_bHideTBar,
                              m_current.m_bHideMBar, m_current.m_bHideWCtl, m_current.m_bFitWnd,
                              m_current.m_bCenterWnd};
    for (int i = 0; i < 7; ++i) m_options[i]->setChecked(flags[i] != 0);
    m_snapshot = m_current;
    m_load = false;
  }
  // Two-page view needs PDF 1.5 or later.
  const bool twoUp = m_sheet->VersionIndex() > 1;
  m_layouts[4]->setEnabled(twoUp);
  // A disabled button could otherwise stay checked. After the switch Read() returns layout 0 and
  // no longer 4.
  if (!twoUp && m_layouts[4]->isChecked()) m_layouts[0]->setChecked(true);
}

bool CPDFSetOpenPage::OnApply() {
  if (!m_sheet) return false;
  m_current = Read();
  CPWPdfSettings* s = m_sheet->Settings();
  if (!s) return false;
  s->m_open = m_current;
  if (m_current != m_snapshot && m_sheet->Document()) m_sheet->Document()->SetModifiedFlag(true);
  return true;
}

// ---- information

CPDFSetInfoPage::CPDFSetInfoPage(QWidget* parent) : CPDFSetPage(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(SheetText("PDFファイルの情報を設定します"), this));
  auto* group = new QGroupBox(SheetText("PDF情報"), this);
  auto* grid = new QGridLayout(group);
  // The fields are matched by position with the arrays in Read() and OnSetActive.
  const char* labels[4] = {"タイトル(&T):", "サブタイトル(&S):", "作成者(&U):", "キーワード(&K):"};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(SheetText(labels[i]), group);
    m_fields[i] = new QLineEdit(group);
    label->setBuddy(m_fields[i]);
    grid->addWidget(label, i, 0);
    grid->addWidget(m_fields[i], i, 1);
    connect(m_fields[i], &QLineEdit::textChanged, this, [this] { OnChange(); });
  }
  layout->addWidget(group);
  layout->addStretch(1);
}

void CPDFSetInfoPage::TakeSettings(CPDFSetSheet* sheet, const CPWPdfSettings& settings, bool load) {
  m_sheet = sheet;
  m_current = settings.m_info;
  TakeLoadFlag(load);
}

CPDFSettingDataInfo CPDFSetInfoPage::Read() const {
  CPDFSettingDataInfo info = m_current;
  icu::UnicodeString* fields[4] = {&info.m_strTitle, &info.m_strSubTitle, &info.m_strAuthor, &info.m_strKeyWord};
  for (int i = 0; i < 4; ++i) *fields[i] = pwwindow::FromQString(m_fields[i]->text());
  return info;
}

void CPDFSetInfoPage::OnChange() {
  if (!m_sheet || m_load) return;
  SetChanged(Read() != m_current);
}

void CPDFSetInfoPage::OnSetActive() {
  if (!m_sheet) return;
  m_activated = true;
  // Nothing on this page depends on the version, so a later visit has nothing to refresh.
  if (!m_load) return;
  const icu::UnicodeString* fields[4] = {&m_current.m_strTitle, &m_current.m_strSubTitle, &m_current.m_strAuthor,
                                         &m_current.m_strKeyWord};
  for (int i = 0; i < 4; ++i) {
    // setText emits textChanged, so each field is blocked while it is filled.
    const QSignalBlocker block(m_fields[i]);
    m_fields[i]->setText(pwwindow::ToQString(*fields[i]));
  }
  m_snapshot = m_current;
  m_load = false;
}

bool CPDFSetInfoPage::OnApply() {
  if (!m_sheet) return false;
  m_current = Read();
  CPWPdfSettings* s = m_sheet->Settings();
  if (!s) return false;
  s->m_info = m_current;
  if (m_current != m_snapshot && m_sheet->Document()) m_sheet->Document()->SetModifiedFlag(true);
  return true;
}

// ---- the sheet

CPDFSetSheet::CPDFSetSheet(const QString& caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  m_general = new CPDFSetGeneralPage(m_tabs);
  m_security = new CPDFSetSecurityPage(m_tabs);
  m_open = new CPDFSetOpenPage(m_tabs);
  m_info = new CPDFSetInfoPage(m_tabs);
  m_tabs->addTab(m_general, SheetText("一般"));
  m_tabs->addTab(m_security, SheetText("セキュリティ"));
  m_tabs->addTab(m_open, SheetText("開き方"));
  m_tabs->addTab(m_info, SheetText("情報"));
  layout->addWidget(m_tabs, 1);

  // Load, save and set as default in the row of the sheet's buttons.
  auto* row = new QHBoxLayout;
  m_loadButton = new QPushButton(SheetText("読込(&X)..."), this);
  m_saveButton = new QPushButton(SheetText("保存(&Y)..."), this);
  m_defaultButton = new QPushButton(SheetText("既定値として設定(&A)"), this);
  for (QPushButton* b : {m_loadButton, m_saveButton, m_defaultButton}) {
    // Keeps Enter in a field from pressing one of these buttons, as push buttons in a dialog are
    // auto-default otherwise.
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  row->addStretch(1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  buttons->button(QDialogButtonBox::Ok)->setText(SheetText("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(SheetText("キャンセル"));
  m_apply = buttons->button(QDialogButtonBox::Apply);
  m_apply->setText(SheetText("適用(&A)"));
  m_apply->setEnabled(false);
  row->addWidget(buttons);
  layout->addLayout(row);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
  connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
  connect(m_loadButton, &QPushButton::clicked, this, [this] { OnLoad(); });
  connect(m_saveButton, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(m_defaultButton, &QPushButton::clicked, this, [this] { OnSetDefault(); });
  // Connected last, because adding the first tab already changes the current index.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
}

int CPDFSetSheet::LastPageIndex() { return g_pdfSetPageIndex; }

// Points into the document itself, so what a page writes through it takes effect at once. Without
// a document it is null, and the pages' OnApply returns false.
CPWPdfSettings* CPDFSetSheet::Settings() const { return m_doc ? &m_doc->m_pdfSettings : nullptr; }

// Gives null if there is no such tab or if its widget is not a CPDFSetPage. The loops over the
// tabs use the result unchecked, so every tab must be such a page.
CPDFSetPage* CPDFSetSheet::Page(int index) const {
  return dynamic_cast<CPDFSetPage*>(m_tabs->widget(index));
}

// With load true the pages refill their controls when they are next shown; with false the controls
// stay as they are.
void CPDFSetSheet::HandSettings(bool load) {
  if (!m_doc) return;
  for (int i = 0; i < m_tabs->count(); ++i) Page(i)->TakeSettings(this, m_doc->m_pdfSettings, load);
}

// Without a document only the folder is set, and Apply, load and save then do nothing. Otherwise
// the version index and the settings must be in place before the first OnSetActive, which reads
// both.
void CPDFSetSheet::SetPdfSettings(CPenwickDoc* doc) {
  m_doc = doc;
  m_folder = CPWPdfSettings::GetSettingsFolder();
  if (!doc) return;
  m_versionIndex = FindCode(g_pdfVersionTable, doc->m_pdfSettings.m_general.m_strPdfVersion);
  HandSettings(true);
  // The page that was active last comes first.
  const int start = std::clamp(g_pdfSetPageIndex, 0, m_tabs->count() - 1);
  {
    // With the signal blocked OnTabChanged does not run, so m_active is set and the page is
    // activated by hand below.
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(start);
  }
  m_active = start;
  m_initialised = true;
  Page(start)->OnSetActive();
}

// The signal arrives after the tab has changed. The page being left is asked first, which also
// lets the general page hand over its version before the new page is activated.
void CPDFSetSheet::OnTabChanged(int index) {
  if (index == m_active || index < 0) return;
  if (CPDFSetPage* leaving = Page(m_active); leaving && !leaving->OnKillActive()) {
    // The page refused, so the old tab is put back. The blocker keeps this from being handled as
    // another tab change.
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(m_active);
    return;
  }
  m_active = index;
  // Tab changes before SetPdfSettings has finished do not count as the user's last page.
  if (m_initialised) g_pdfSetPageIndex = index;
  Page(index)->OnSetActive();
}

// An id missing from the table gives an empty text. showMessage, when set, receives the id and
// text in place of the warning box.
void CPDFSetSheet::Message(uint32_t id) {
  QString text;
  for (const SheetMessage& m : kSheetMessages)
    if (m.id == id) text = SheetText(m.text);
  if (showMessage)
    showMessage(id, text);
  else
    QMessageBox::warning(this, windowTitle(), text);
}

void CPDFSetSheet::UpdateApply() {
  bool changed = false;
  for (int i = 0; i < m_tabs->count(); ++i) changed = changed || Page(i)->IsChanged();
  m_apply->setEnabled(changed);
}

// Stores the pages in tab order and stops at the first refusal. Pages before that one have already
// written their values to the document by then.
bool CPDFSetSheet::Apply() {
  if (!m_doc) return false;
  for (int i = 0; i < m_tabs->count(); ++i) {
    CPDFSetPage* page = Page(i);
    // The controls of a page that was never shown were never filled, and storing them would
    // replace the document's values with blanks.
    if (!page->WasActivated()) continue;
    if (!page->OnApply()) {
      // Brings the refusing page to the front so that the user sees the field concerned. m_active
      // is set by hand because the blocked signal does not reach OnTabChanged.
      if (i != m_active) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(i);
        m_active = i;
        page->OnSetActive();
      }
      return false;
    }
  }
  // The pages continue from what was applied; their controls stay.
  for (int i = 0; i < m_tabs->count(); ++i) {
    // Each page's copy becomes the applied state, so the next change is measured against it.
    Page(i)->TakeSettings(this, m_doc->m_pdfSettings, false);
    Page(i)->ClearChanged();
  }
  UpdateApply();
  return true;
}

// The sheet stays open when a page refuses its values or when there is no document.
void CPDFSetSheet::accept() {
  if (!Apply()) return;
  QDialog::accept();
}

void CPDFSetSheet::OnLoad() {
  if (!m_doc) return;
  const QString title = SheetText("PDF出力設定ファイルの読込");
  const QString filter = pwwindow::QtFileFilter(u"PDF出力設定 ファイル (*.ini)|*.ini|");
  const QString folder = pwwindow::ToQString(m_folder);
  const QString chosen =
      chooseLoadFile ? chooseLoadFile(title, folder, filter) : QFileDialog::getOpenFileName(this, title, folder, filter);
  if (chosen.isEmpty()) return;
  CPWPdfSettings& s = m_doc->m_pdfSettings;
  // Load() is passed no path, so the origin is set first. The title is the file name without its
  // last suffix: a.b.ini gives a.b.
  SetSettingsOrigin(s, 1, pwwindow::FromQString(QFileInfo(chosen).completeBaseName()), pwwindow::FromQString(chosen));
  s.Load();
  // Marks every page for refilling; the visible one is refilled at once below, after the version
  // index has been renewed.
  HandSettings(true);
  m_versionIndex = FindCode(g_pdfVersionTable, s.m_general.m_strPdfVersion);
  Page(m_active)->OnSetActive();
}

void CPDFSetSheet::OnSave() {
  if (!m_doc) return;
  const QString title = SheetText("PDF出力設定ファイルの保存");
  const QString filter = pwwindow::QtFileFilter(u"PDF出力設定 ファイル (*.ini)|*.ini|");
  const QString folder = pwwindow::ToQString(m_folder);
  // Only the file name is suggested; the folder comes from m_folder.
  const QString name = QFileInfo(pwwindow::ToQString(GetDefaultFileName(u".ini", m_doc))).fileName();
  QString chosen;
  if (chooseSaveFile) {
    chosen = chooseSaveFile(title, folder, name, filter);
  } else {
    chosen = QFileDialog::getSaveFileName(this, title, folder + "/" + name, filter);
    // Only a name without any suffix is extended: report becomes report.ini, while report.v2 stays
    // as it is.
    if (!chosen.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) chosen += ".ini";
  }
  if (chosen.isEmpty()) return;
  // The controls go into the document first, so the file holds what the sheet shows. If a page
  // refuses, nothing is saved.
  if (!Apply()) return;
  CPWPdfSettings& s = m_doc->m_pdfSettings;
  SetSettingsOrigin(s, 1, pwwindow::FromQString(QFileInfo(chosen).completeBaseName()), pwwindow::FromQString(chosen));
  // SetSettingsOrigin sets this flag when the chosen path is the default file's, and that file is
  // not written from here. OnSetDefault writes it.
  if (s.m_bDefault) {
    Message(22339);
    return;
  }
  s.Save();
}

// Applies the pages, then makes the document's settings the default ones and saves them. Title,
// path and type are set before Save(), which is passed none of them.
void CPDFSetSheet::OnSetDefault() {
  if (!m_doc) return;
  if (!Apply()) return;
  CPWPdfSettings& s = m_doc->m_pdfSettings;
  s.m_strPath = CPWPdfSettings::GetDefaultFilePath();
  s.m_strTitle = u"PDFSettings";
  s.m_nType = 0;
  s.m_bDefault = 1;
  s.m_bModified = 1;
  s.Save();
}
