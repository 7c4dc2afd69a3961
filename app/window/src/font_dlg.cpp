/*
 * Builds a font picker from a LOGFONTW, a resolution and a colour, and hands the choice back
 * through getters that read the controls. Sizes are carried as whole tenths of a point, so 105
 * means 10.5 points: the constructor derives them from the pixel height, and ParseSizeTenths turns
 * typed text back into them. Each edit of the size text decides whether OK is enabled, and accept
 * parses the text once more before it stores the size. A cancelled dialog therefore keeps the size
 * it started with.
 */
#include "window/font_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

#include "glyphsvc/font_description.h"
#include "glyphsvc/font_info.h"
#include "window/menu_tables.h"
#include "view/qt_text.h"
#include "window/toolkit_controls.h"

namespace pwwindow {
namespace {

// Enumeration callback; data must point to the std::set that FontFaceNames passes. Faces without a
// name and those beginning with "@" are left out.
int fontDlgCollectFace(QXFontService_NS::FS_FontResourceType, const QXFontService_NS::FS_EnumLogFontEx* font,
                       const QXFontService_NS::FS_NewTextMetricEx*, void* data) {
  if (font && !font->logFont.faceName.isEmpty() && !font->logFont.faceName.startsWith(u"@"))
    static_cast<std::set<icu::UnicodeString>*>(data)->insert(font->logFont.faceName);
  return 0;
}

}  // namespace

// The set drops names reported more than once and puts the rest in order, so the list needs no
// sorting of its own.
std::vector<icu::UnicodeString> FontFaceNames() {
  std::set<icu::UnicodeString> faces;
  QXFontService_NS::FS_EnumFontFamilies(icu::UnicodeString(), fontDlgCollectFace, &faces);
  return {faces.begin(), faces.end()};
}

}  // namespace pwwindow

namespace {

// The four styles of the style list: italic bit 1, bold bit 2.
const char* const kFontDlgStyles[] = {"標準", "斜体", "太字", "太字 斜体"};

// Writes a decimal only when there is one: 100 gives "10" and 105 gives "10.5".
QString fontDlgSizeText(int tenths) {
  if (tenths % 10 == 0) return QString::number(tenths / 10);
  return QString::asprintf("%d.%d", tenths / 10, tenths % 10);
}

}  // namespace

// Returns 0 for anything that is not a usable size, and callers treat 0 as "no size". The range is
// 1 to 1638 points, tested after rounding to tenths: "10.54" gives 105, while "0.9" gives 9 and is
// refused.
int CPWFontDlg::ParseSizeTenths(const QString& text) {
  bool ok = false;
  const double points = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(points)) return 0;
  const long tenths = std::lround(points * 10.0);
  return tenths >= 10 && tenths <= 16380 ? static_cast<int>(tenths) : 0;
}

// The sign of the height is dropped and the result is rounded to half a point. At 96 dpi, -14 is
// 10.5 points and gives 105; -13 is 9.75 points, or 19.5 halves, which round to 20 and give 100.
int CPWFontDlg::HeightToTenths(LONG height, double dpi) {
  if (dpi <= 0) dpi = 96.0;
  const double points = std::abs(static_cast<double>(height)) * 72.0 / dpi;
  return static_cast<int>(std::lround(points * 2.0)) * 5;
}

CPWFontDlg::CPWFontDlg(const LOGFONTW& font, double dpi, COLORREF color, QWidget* parent) : QDialog(parent) {
  setObjectName("CPWFontDlg");
  setWindowTitle(QString::fromUtf8("フォント"));
  auto* layout = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  layout->addLayout(lists);

  auto column = [&](const char* caption, QComboBox* box) {
    auto* col = new QVBoxLayout;
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    label->setBuddy(box);
    col->addWidget(label);
    col->addWidget(box);
    col->addStretch(1);
    lists->addLayout(col, 1);
  };

  m_face = new QComboBox(this);
  m_face->setObjectName("faceList");
  const icu::UnicodeString current(font.lfFaceName);
  for (const icu::UnicodeString& f : pwwindow::FontFaceNames()) m_face->addItem(pwwindow::ToQString(f));
  // A face that is not installed stays the choice until another is taken.
  if (!current.isEmpty() && m_face->findText(pwwindow::ToQString(current)) < 0)
    m_face->insertItem(0, pwwindow::ToQString(current));
  // Finds the face in either case, since an absent one has just been inserted at the top.
  m_face->setCurrentIndex(current.isEmpty() ? 0 : m_face->findText(pwwindow::ToQString(current)));
  column("フォント名(&F):", m_face);

  m_style = new QComboBox(this);
  m_style->setObjectName("styleList");
  for (const char* s : kFontDlgStyles) m_style->addItem(QString::fromUtf8(s));
  // The index is the two style bits added up, so it must follow the order of kFontDlgStyles: bold
  // italic is 1 | 2 = 3, the last entry.
  m_style->setCurrentIndex((font.lfItalic ? 1 : 0) | (font.lfWeight >= 700 ? 2 : 0));
  column("スタイル(&Y):", m_style);

  m_size = new QComboBox(this);
  m_size->setObjectName("sizeBox");
  m_size->setEditable(true);
  m_size->setInsertPolicy(QComboBox::NoInsert);
  for (const char* s : pwwindow::FontSizeEntries()) m_size->addItem(QString::fromUtf8(s));
  m_sizeTenths = HeightToTenths(font.lfHeight, dpi);
  m_size->setEditText(m_sizeTenths > 0 ? fontDlgSizeText(m_sizeTenths) : QString());
  // Connected after the first text is set; the constructor's last line makes the first check, once
  // the buttons exist.
  connect(m_size, &QComboBox::editTextChanged, this, [this] { OnSizeEdited(); });
  column("サイズ(&S):", m_size);

  auto* effects = new QGroupBox(QString::fromUtf8("文字飾り"), this);
  auto* form = new QFormLayout(effects);
  m_strikeOut = new QCheckBox(QString::fromUtf8("取り消し線(&K)"), effects);
  m_strikeOut->setObjectName("strikeOut");
  m_strikeOut->setChecked(font.lfStrikeOut != 0);
  m_underline = new QCheckBox(QString::fromUtf8("下線(&U)"), effects);
  m_underline->setObjectName("underline");
  m_underline->setChecked(font.lfUnderline != 0);
  form->addRow(m_strikeOut);
  form->addRow(m_underline);
  // The colour picker takes the colour box's place: the text colour as its
  // colour and default.
  m_color = new CPWColorPicker(effects);
  m_color->setObjectName(QString::number(kColorPickerId));
  m_color->SetDefaultColor(color);
  m_color->OnColorSelected(color);
  form->addRow(QString::fromUtf8("色(&C):"), m_color);
  layout->addWidget(effects);

  m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
  connect(m_buttons, &QDialogButtonBox::accepted, this, &CPWFontDlg::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &CPWFontDlg::reject);
  layout->addWidget(m_buttons);
  OnSizeEdited();
}

void CPWFontDlg::OnSizeEdited() {
  // OK waits for a size it can take.
  const int tenths = ParseSizeTenths(m_size->currentText());
  if (QPushButton* ok = m_buttons ? m_buttons->button(QDialogButtonBox::Ok) : nullptr) ok->setEnabled(tenths > 0);
}

// Text that does not parse leaves the dialog open and m_sizeTenths as it was.
void CPWFontDlg::accept() {
  const int tenths = ParseSizeTenths(m_size->currentText());
  if (tenths <= 0) return;
  m_sizeTenths = tenths;
  QDialog::accept();
}

// Only two weights come back, whatever came in: 900 is shown as bold and returns as 700, 600 is
// shown as regular and returns as 400.
LONG CPWFontDlg::GetWeight() const { return (m_style->currentIndex() & 2) ? 700 : 400; }
bool CPWFontDlg::IsItalic() const { return (m_style->currentIndex() & 1) != 0; }
bool CPWFontDlg::IsUnderline() const { return m_underline->isChecked(); }
bool CPWFontDlg::IsStrikeOut() const { return m_strikeOut->isChecked(); }
icu::UnicodeString CPWFontDlg::GetFaceName() const { return pwwindow::FromQString(m_face->currentText()); }
COLORREF CPWFontDlg::GetColor() const { return m_color->GetColor(); }
