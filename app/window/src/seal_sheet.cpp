/*
 * Edits a seal in a tabbed sheet with date, approval and image pages, each with a live preview.
 * CSealSheet gives each page a starting record, which the page copies into m_record; the controls
 * write there and refresh the preview. A page's controls are built when it is first activated. On
 * OK the active page's SaveSeal() readies the picture at the sheet's image path and points
 * m_pResult at its record, so the result lives no longer than the page. m_exchanging and
 * m_bSetupComplete keep values set by code from being handled as user input.
 */
#include "window/seal_sheet.h"
#include "window/context_help.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <stdexcept>
#include <type_traits>

#include "document/app_context.h"
#include "document/pw_settings.h"
#include "foundation/resource_strings.h"
#include "glyphsvc/font_info.h"
#include "mfc/drop_files.h"
#include "mfc/spin_button.h"
#include "pdfoutput/image_construct.h"
#include "seals/seal_form_rules.h"
#include "view/qt_text.h"
#include "window/toolkit_controls.h"
#include "xtp/browse_edit.h"
#include "xtp/font_combo.h"

using pwwindow::FromQString;
using pwwindow::ToQString;

namespace {

// Dialog units of the pages' 9-point font, in pixels.
int SealDlu(int units) { return units * 3 / 2; }

QString SealText(const char* utf8) { return QString::fromUtf8(utf8); }

std::string SealPath(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// A length of the record in millimetres.
double SealMm(const CUXValue& v) {
  const QXCommonNS::QXValue q = v.GetValue();
  // A value without a unit counts as unset and reads as 0 mm.
  if (q.getUnitType() == QXCommonNS::QXUnitNone) return 0.0;
  return q.getRealValue(QXCommonNS::QXUnitMm);
}

CUXValue SealMillimetres(double mm) { return CUXValue(static_cast<float>(mm), QXCommonNS::QXUnitMm); }

// 0 in the settings unit (inches, millimetres or a plain number).
CUXValue SealZeroLength() {
  const int unit = sealform::LengthUnit();
  return CUXValue(0.0f, unit == 0 ? QXCommonNS::QXUnitMm : unit == 1 ? QXCommonNS::QXUnitIn : QXCommonNS::QXUnitNumber);
}

// Tells whether a side of the seal still has to be given a size; an unset value counts as zero.
// The number is read in the value's own unit, so no conversion can disturb the comparison with 0.
bool SealIsZero(const CUXValue& v) {
  const QXCommonNS::QXValue q = v.GetValue();
  if (q.getUnitType() == QXCommonNS::QXUnitNone) return true;
  return q.getRealValue(q.getUnitType()) == 0.0;
}

QString SealUnitText() { return SealText(sealform::LengthUnit() != 0 ? "in" : "mm"); }

// The faces the font service offers, once each, in order.
int SealCollectFace(QXFontService_NS::FS_FontResourceType, const QXFontService_NS::FS_EnumLogFontEx* font,
                    const QXFontService_NS::FS_NewTextMetricEx*, void* data) {
  // Nameless faces and those starting with @ are left out; the set drops repeated names and sorts
  // the rest.
  if (font && !font->logFont.faceName.isEmpty() && !font->logFont.faceName.startsWith(u"@"))
    static_cast<std::set<QString>*>(data)->insert(ToQString(font->logFont.faceName));
  return 0;
}

const std::vector<QString>& SealFaces() {
  // The fonts are listed once, on the first call, and the list is kept for the rest of the run, so
  // a font installed later does not show up in it.
  static const std::vector<QString> faces = [] {
    std::set<QString> set;
    QXFontService_NS::FS_EnumFontFamilies(icu::UnicodeString(), SealCollectFace, &set);
    return std::vector<QString>(set.begin(), set.end());
  }();
  return faces;
}

// Windows' line breaks in the record, Qt's in the edit.
icu::UnicodeString SealWithCrLf(const QString& text) {
  QString t = text;
  // Existing CR LF pairs are reduced to LF first; otherwise the second replacement would turn them
  // into CR CR LF.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return FromQString(t);
}
QString SealWithLf(const icu::UnicodeString& text) {
  QString t = ToQString(text);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t;
}

}  // namespace

// --- preview ------------------------------------------------------------------

CSealPreviewCtrl::CSealPreviewCtrl(CSealDataHolder* holder) : m_preview(holder) {
  // The preview asks for repaints through this callback; while the control has no window the
  // request is dropped.
  m_preview.m_invalidate = [this](bool erase) {
    if (IsWindow()) Invalidate(erase);
  };
}

// Both drawing handlers call this first, so a changed window size is taken up at the next erase or
// paint.
void CSealPreviewCtrl::TakeClientRect() {
  RECT r{0, 0, 0, 0};
  GetClientRect(&r);
  m_preview.m_rcClient = r;
}

BOOL CSealPreviewCtrl::OnEraseBkgnd(HDC dc) {
  TakeClientRect();
  m_preview.OnEraseBackground(dc);
  return TRUE;
}

void CSealPreviewCtrl::OnPaint() {
  TakeClientRect();
  m_preview.OnPaint(PaintDC());
}

// The callback runs before the list opens, so that an entry it adds is already there when the list
// is shown.
void CSealSizeCombo::showPopup() {
  if (m_onDropDown) m_onDropDown();
  QComboBox::showPopup();
}

// --- base page -----------------------------------------------------------------

CSealFormBasePage::CSealFormBasePage(int templateId, int32_t sealType, CSealSheet* sheet, const CSealData* initial)
    : m_pSheet(sheet), m_record(sealType), m_holder(&m_record), m_nTemplateId(templateId) {
  // A virtual call from a constructor does not reach a derived class, and the qualified name says
  // so. m_holder keeps the address of m_record, so later resets change the record in place and
  // never replace the object.
  CSealFormBasePage::ResetData(sealType, initial);
}

CSealFormBasePage::~CSealFormBasePage() {
  // A page that was never activated has no preview, hence the test.
  if (m_preview) m_preview->DestroyWindow();
}

QString CSealFormBasePage::Caption() const {
  switch (m_nTemplateId) {
    case 197: return SealText("日付印");
    case 198: return SealText("認印");
    default: return SealText("画像読み込み");
  }
}

// Refills the page's record, from the given one or, when that is null, with the defaults of the
// seal type. The derived pages add the update of their controls.
void CSealFormBasePage::ResetData(int32_t sealType, const CSealData* record) {
  if (record)
    m_record.Copy(*record);
  else
    m_record.SetDefaults(sealType);
}

template <class W>
W* CSealFormBasePage::Place(W* widget, const char* id, int x, int y, int cx, int cy) {
  // Names, places and shows a widget and hands it back, so that creating and placing fit in one
  // expression. The position is in dialog units: SealDlu() turns 10 into 15 pixels and, cutting
  // the fraction, 133 into 199.
  if (id) widget->setObjectName(QString::fromUtf8(id));
  int height = SealDlu(cy);
  // A spin button keeps the room of its two arrows.
  if constexpr (std::is_base_of_v<CSpinButtonCtrl, W>) height = std::max(height, widget->minimumSizeHint().height());
  widget->setGeometry(SealDlu(x), SealDlu(y), SealDlu(cx), height);
  widget->show();
  // A label's mnemonic goes to the control placed after it.
  if (m_lastLabel && static_cast<QWidget*>(widget) != m_lastLabel && widget->focusPolicy() != Qt::NoFocus) {
    // Widgets that cannot take the focus, such as unit labels and plain labels, are passed over,
    // so a Label() call has to come right before the control it describes.
    m_lastLabel->setBuddy(widget);
    m_lastLabel = nullptr;
  }
  return widget;
}

QLabel* CSealFormBasePage::Label(const char* text, int x, int y, int cx, int cy) {
  // The template's widths are for a narrower face: a label takes the room up to its control.
  QLabel* label = Place(new QLabel(SealText(text), this), nullptr, x, y, x == 160 ? std::max(cx, 40) : cx, cy);
  m_lastLabel = label;
  return label;
}

// Builds the controls on first use, not in the constructor, because OnInitDialog() is virtual and
// needs the complete derived page. FitTexts() comes last, since it measures the finished controls,
// and m_created lets it all happen once.
void CSealFormBasePage::EnsureCreated() {
  if (m_created) return;
  m_created = true;
  OnInitDialog();
  FitTexts();
}

namespace {

// The width a control's text needs: a label's or a check or radio box's
// natural width, a push button's text with its frame; 0 for other controls.
int SealTextWidth(const QWidget& w) {
  if (auto* label = qobject_cast<const QLabel*>(&w))
    return label->text().isEmpty() || label->wordWrap() ? 0 : label->sizeHint().width();
  if (qobject_cast<const QCheckBox*>(&w) || qobject_cast<const QRadioButton*>(&w)) return w.sizeHint().width();
  if (auto* button = qobject_cast<const QPushButton*>(&w)) {
    QString text = button->text();
    // The mnemonic mark takes no room on the button, so it is left out of the measurement.
    text.remove(QLatin1Char('&'));
    return text.isEmpty() ? 0 : button->fontMetrics().horizontalAdvance(text) + 8;
  }
  return 0;
}

}  // namespace

void CSealFormBasePage::FitTexts() {
  // The templates' units are for a narrower face than the program's: every
  // place and width grows by one factor, so that nothing comes to overlap.
  const QList<QWidget*> controls = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  // The factor comes from the control that is most short of room and never drops below 1: a label
  // 60 pixels wide that needs 75 gives 1.25.
  double k = 1.0;
  for (const QWidget* w : controls)
    if (w->width() > 0) k = std::max(k, static_cast<double>(SealTextWidth(*w)) / w->width());
  if (k > 1.0) {
    for (QWidget* w : controls) {
      const QRect g = w->geometry();
      // Both edges are scaled and the width follows from them, so neighbours keep their order.
      // With a factor of 1.25 a control at 100, 40 wide, goes to 125 and ends at 175. Heights and
      // vertical places stay.
      const int left = static_cast<int>(std::lround(g.x() * k));
      const int right = static_cast<int>(std::ceil((g.x() + g.width()) * k));
      w->setGeometry(left, g.y(), right - left, g.height());
    }
    // The page grows by the same factor, or its right-hand controls would be cut off.
    setMinimumWidth(static_cast<int>(std::ceil(minimumWidth() * k)));
  }
  // A wrapped note takes the lines it needs.
  for (QWidget* w : controls)
    if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap())
      label->resize(label->width(), std::max(label->height(), label->heightForWidth(label->width())));
}

void CSealFormBasePage::MakePreviewControls() {
  m_previewGroup = Place(new QGroupBox(SealText("プレビュー"), this), "1059", 7, 6, 135, 165);
  // The group box is a sibling of the controls drawn inside it, not their parent, so it has to go
  // behind them.
  m_previewGroup->lower();
  Label(" 1%", 7, 171, 20, 8);
  Label("100%", 66, 171, 20, 8);
  Label("200%", 125, 171, 20, 8);
  m_zoom = Place(new QSlider(Qt::Horizontal, this), "1061", 7, 182, 133, 20);
  m_zoom->setTickPosition(QSlider::TicksBelow);
  connect(m_zoom, &QSlider::valueChanged, this, [this](int position) {
    // Without this test, setting the slider in ZoomSliderSetUp() would write a zoom back over
    // m_fZoom.
    if (m_exchanging) return;
    m_fZoom = sealform::ZoomOfSlider(position);
    RefreshPreview();
  });
  m_guide = Place(new QCheckBox(SealText("補助枠を表示する(&V)"), this), "1011", 9, 212, 78, 10);
  connect(m_guide, &QCheckBox::clicked, this, [this] {
    // The click flips the holder's flag instead of copying the state of the box, so the two have
    // to start out alike.
    m_holder.m_bShowGuide = !m_holder.m_bShowGuide;
    RefreshPreview();
  });
}

// Creates the preview window inside the group box, so MakePreviewControls() must have run before.
// The box of 135 by 165 units is 202 by 247 pixels, which leaves 182 by 207 for the preview.
void CSealFormBasePage::OnInitDialog() {
  // The preview fills the group less 10 pixels a side and 20 above and below.
  const QRect g = m_previewGroup->geometry();
  const RECT r{g.left() + 10, g.top() + 20, g.left() + g.width() - 10, g.top() + g.height() - 20};
  m_preview = std::make_unique<CSealPreviewCtrl>(&m_holder);
  m_preview->CreateEx(0, WS_CHILD | WS_VISIBLE, r, this, 111);
  m_bPreviewReady = true;
}

// Shows m_fZoom as a percentage, 1.0 as position 100. The flag is simply cleared at the end, not
// restored, so callers raise m_exchanging after this call and not before it.
void CSealFormBasePage::ZoomSliderSetUp() {
  m_exchanging = true;
  m_zoom->setRange(0, 200);
  m_zoom->setValue(static_cast<int>(m_fZoom * 100));
  m_zoom->setTickInterval(25);
  m_zoom->setSingleStep(25);
  m_zoom->setPageStep(25);
  m_exchanging = false;
}

// Hands the record's current size and the zoom to the preview and repaints at once. Until the
// preview window exists the call does nothing, so handlers may use it during setup.
void CSealFormBasePage::RefreshPreview() {
  if (!m_bPreviewReady || !m_preview) return;
  CSealPreviewWnd& p = m_preview->Preview();
  p.m_nWidth = m_holder.GetWidth();
  p.m_nHeight = m_holder.GetHeight();
  p.m_fZoom = m_fZoom;
  m_preview->Invalidate(true);
  m_preview->UpdateWindow();
}

bool CSealFormBasePage::OnApply() {
  // The sheet asks each created page, but only the active one saves; the others report success so
  // that the sheet can close.
  if (!m_pSheet || m_pSheet->m_pActivePage != this) return true;
  return SaveSeal(1);
}

void CSealFormBasePage::OnSetActive() {
  if (m_pSheet) m_pSheet->m_pActivePage = this;
}

bool CSealFormBasePage::SaveSeal(int) {
  if (!m_preview) return false;
  // The image page may still hold a document open on the same image path that SaveAsEmf() is about
  // to write.
  if (m_pSheet && m_pSheet->ImagePage()) m_pSheet->ImagePage()->ClosePreview();
  CSealPreviewWnd& p = m_preview->Preview();
  p.m_nWidth = m_holder.GetWidth();
  p.m_nHeight = m_holder.GetHeight();
  p.m_fZoom = m_fZoom;
  if (m_pSheet && p.SaveAsEmf(m_pSheet->m_strImagePath)) {
    // The result is a pointer to this page's own record, not a copy.
    m_pSheet->m_pResult = &m_record;
    return true;
  }
  // After a failed save the path is emptied, so it no longer names a picture, and the false result
  // keeps the sheet open.
  if (m_pSheet) m_pSheet->m_strImagePath.remove();
  return false;
}

// --- date and approval pages ------------------------------------------------------

CSealFormTextPage::CSealFormTextPage(int templateId, int32_t sealType, CSealSheet* sheet, const CSealData* initial)
    : CSealFormBasePage(templateId, sealType, sheet, initial) {
  // The page reads and writes the record's line arrays at m_nLine, which starts at 0, so a record
  // without lines cannot be edited.
  if (m_record.GetLineCount() == 0) throw std::invalid_argument("seal without a line");
}

void CSealFormTextPage::LoadFromRecord() {
  m_nLine = 0;
  if (m_record.GetLineCount() == 0) throw std::invalid_argument("seal without a line");
}

void CSealFormTextPage::ResetData(int32_t sealType, const CSealData* record) {
  // Before the controls exist the call is ignored as a whole, and the record is not taken over
  // either.
  if (!m_created) return;
  CSealFormBasePage::ResetData(sealType, record);
  LoadFromRecord();
  FormatLengths();
  m_exchanging = true;
  // button() gives null for a shape the page has no button for; the selection then stays as it is.
  if (QAbstractButton* b = m_shapes->button(m_record.m_nShapeKind)) b->setChecked(true);
  m_bold->setChecked(m_record.m_bBold);
  m_italic->setChecked(m_record.m_bItalic);
  m_exchanging = false;
  RefreshPreview();
  InitControls();
}

// Sets an edit without running its change handler. The former state of the flag is put back, not
// false, so the call can also stand inside a stretch that already holds m_exchanging.
void CSealFormTextPage::SetText(QLineEdit* edit, const icu::UnicodeString& text) {
  const bool was = m_exchanging;
  m_exchanging = true;
  edit->setText(ToQString(text));
  m_exchanging = was;
}

// Must run before InitControls(), which reads these texts back to place the spin buttons.
void CSealFormTextPage::FormatLengths() {
  const int unit = sealform::LengthUnit();
  SetText(m_lengthEdits[0], sealform::FormatLength(SealMm(m_record.m_LineWidth), unit, true));
  SetText(m_lengthEdits[1], sealform::FormatLength(SealMm(m_record.m_Size.width), unit, false));
  SetText(m_lengthEdits[2], sealform::FormatLength(SealMm(m_record.m_Size.height), unit, false));
}

void CSealFormTextPage::MakeShapeControls() {
  Place(new QGroupBox(SealText("形状"), this), nullptr, 150, 6, 159, 106)->lower();
  Label("種類(&T):", 160, 20, 33, 8);
  m_shapes = new QButtonGroup(this);
  const char* names[3] = {"丸形", "角丸形", "角形"};
  const char* ids[3] = {"1008", "1009", "1010"};
  const int xs[3] = {200, 233, 274}, ws[3] = {30, 37, 30};
  // The button ids 0 to 2 are the values stored in m_nShapeKind.
  for (int i = 0; i < 3; ++i) m_shapes->addButton(Place(new QRadioButton(SealText(names[i]), this), ids[i], xs[i], 18, ws[i], 10), i);
  connect(m_shapes, &QButtonGroup::idClicked, this, [this](int id) {
    m_record.m_nShapeKind = id;
    RefreshPreview();
  });
  const char* labels[3] = {"線の太さ(&I):", "幅(&W):", "高さ(&H):"};
  const char* edits[3] = {"1054", "1047", "1048"};
  const char* spins[3] = {"1052", "1045", "1046"};
  const char* units[3] = {"1191", "1192", "1193"};
  const int ys[3] = {34, 53, 72};
  // The row number is the meaning of "which" in OnLengthEdit() and OnLengthSpin(): 0 line width, 1
  // width, 2 height.
  for (int i = 0; i < 3; ++i) {
    Label(labels[i], 160, ys[i] + 3, 39, 8);
    m_lengthEdits[i] = Place(new QLineEdit(this), edits[i], 200, ys[i], 36, 14);
    m_lengthSpins[i] = Place(new CSpinButtonCtrl(this), spins[i], 236, ys[i] - 1, 10, 17);
    m_unitLabels[i] = Place(new QLabel(SealUnitText(), this), units[i], 249, ys[i] + 3, 16, 8);
    QLineEdit* edit = m_lengthEdits[i];
    connect(edit, &QLineEdit::textChanged, this, [this, edit, i] {
      if (!m_exchanging && m_bSetupComplete) OnLengthEdit(edit, i);
    });
    CSpinButtonCtrl* spin = m_lengthSpins[i];
    // OnLengthSpin() sets the spin position and the text itself, so its result and the position
    // passed in are not used here.
    spin->m_onDeltaPos = [this, edit, spin, i](int, int delta) {
      if (m_bSetupComplete) OnLengthSpin(edit, spin, i, delta);
      return true;
    };
  }
  Label("色(&C):", 160, 95, 34, 8);
  m_color = Place(new CPWColorPicker(this), "1037", 200, 92, 29, 14);
  m_color->setText(SealText("色"));
  m_color->m_notify = [this](int code) {
    // Other notifications of the picker leave the record alone.
    if (code != CPWColorPicker::kColorSelected) return;
    m_record.m_crColor = static_cast<int32_t>(m_color->GetColor());
    RefreshPreview();
  };
}

void CSealFormTextPage::OnLengthEdit(QLineEdit* edit, int which) {
  const sealform::Limits limits = sealform::LengthLimits();
  const int unit = sealform::LengthUnit();
  const sealform::LengthEdit e =
      sealform::ApplyLengthEdit(FromQString(edit->text()), which == 0 ? limits.lineWidth : limits.size, unit);
  // The text is replaced only when the rules ask for it, since setText() moves the cursor to the
  // end and would disturb ordinary typing. SetText() keeps the change from coming back into this
  // handler.
  if (e.rewrite) SetText(edit, e.text);
  // The result is in tenths of a millimetre whatever unit is shown: 125 is stored as 12.5 mm.
  const CUXValue v = SealMillimetres(e.tenths / 10.0);
  if (which == 0) m_record.m_LineWidth = v;
  if (which == 1) m_record.m_Size.width = v;
  if (which == 2) m_record.m_Size.height = v;
  RefreshPreview();
}

bool CSealFormTextPage::OnLengthSpin(QLineEdit* edit, CSpinButtonCtrl* spin, int which, int delta) {
  const sealform::Limits limits = sealform::LengthLimits();
  const bool line = which == 0;
  const sealform::SpinStep s =
      sealform::StepLengthSpin(FromQString(edit->text()), delta, line ? 1.0 : 10.0, line ? 2.54 : 25.4,
                               line ? limits.lineWidth : limits.size, line, sealform::LengthUnit());
  // A step that moved nothing leaves text, spin position and record untouched.
  if (!s.moved) return false;
  spin->SetPos32(s.tenths);
  SetText(edit, s.text);
  const CUXValue v = SealMillimetres(s.tenths / 10.0);
  if (which == 0) m_record.m_LineWidth = v;
  if (which == 1) m_record.m_Size.width = v;
  if (which == 2) m_record.m_Size.height = v;
  RefreshPreview();
  return true;
}

// Shared by the date and approval pages, which pass their own vertical places. The handlers write
// to the line m_nLine names at that moment, not to the one current when they were connected.
void CSealFormTextPage::MakeFontControls(int fontY, int sizeY, int boldY, int italicY) {
  Label("フォント(&F):", 160, fontY + 2, 37, 8);
  m_font = Place(new CXTFontCombo(this), "1038", 200, fontY, 85, 14);
  m_font->m_onSelEndOk = [this] { ApplySelectedFont(); };
  Label("サイズ(&Z):", 160, sizeY + 2, 36, 8);
  m_size = Place(new CSealSizeCombo(this), "1039", 200, sizeY, 40, 14);
  m_size->setEditable(true);
  m_size->setInsertPolicy(QComboBox::NoInsert);
  connect(m_size, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (m_exchanging || index < 0) return;
    m_record.m_LineFontSizes[m_nLine] = FromQString(m_size->itemText(index));
    ApplySelectedFont();
  });
  connect(m_size, &QComboBox::editTextChanged, this, [this](const QString& text) {
    // While the user clears the box to type a new size, the record keeps the last one.
    if (m_exchanging || text.isEmpty()) return;
    m_record.m_LineFontSizes[m_nLine] = FromQString(text);
    // A typed size that is in the standard list also becomes the list's current entry; the flag
    // stops that selection from entering this handler again.
    if (sealform::IsStandardFontSize(FromQString(text))) {
      m_exchanging = true;
      m_size->setCurrentIndex(m_size->findText(text, Qt::MatchFixedString));
      m_exchanging = false;
    }
    ApplySelectedFont();
  });
  // Before the list drops down, a size outside the standard list is put at its top, so that it can
  // be shown as the current entry.
  m_size->m_onDropDown = [this] {
    const QString text = m_size->currentText();
    if (sealform::IsStandardFontSize(FromQString(text))) return;
    m_exchanging = true;
    // Looking for the text first keeps a second opening of the list from adding the same size
    // twice.
    int i = m_size->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0) {
      m_size->insertItem(0, text);
      i = 0;
    }
    m_size->setCurrentIndex(i);
    m_exchanging = false;
  };
  m_bold = Place(new QCheckBox(SealText("強調表示(&B)"), this), "1168", 252, boldY, 57, 10);
  m_italic = Place(new QCheckBox(SealText("斜体表示(&L)"), this), "1169", 252, italicY, 57, 10);
  connect(m_bold, &QCheckBox::clicked, this, [this](bool on) {
    m_record.m_bBold = on;
    RefreshPreview();
  });
  connect(m_italic, &QCheckBox::clicked, this, [this](bool on) {
    m_record.m_bItalic = on;
    RefreshPreview();
  });
}

// The common last step of the font, size and text handlers. With no face selected the line keeps
// its font, and the preview is refreshed all the same.
void CSealFormTextPage::ApplySelectedFont() {
  const QString face = m_font->GetSelFont();
  if (!face.isEmpty()) m_record.m_LineFontNames[m_nLine] = FromQString(face);
  RefreshPreview();
}

// Also throws out sizes added for earlier lines. Callers hold m_exchanging, because the first item
// added becomes current and its text would otherwise be stored as the line's size.
void CSealFormTextPage::FillSizeCombo() {
  m_size->clear();
  for (const icu::UnicodeString& s : sealform::FontSizes()) m_size->addItem(ToQString(s));
}

// Inserts a size outside the standard list without looking for it first, so FillSizeCombo() has to
// come before each call or entries would pile up.
void CSealFormTextPage::SelectSize(const icu::UnicodeString& size) {
  const QString text = ToQString(size);
  if (sealform::IsStandardFontSize(size)) {
    m_size->setCurrentIndex(m_size->findText(text, Qt::MatchFixedString));
  } else {
    m_size->insertItem(0, text);
    m_size->setCurrentIndex(0);
  }
}

// The order matters: the controls come first, the base then builds the preview from its group box,
// and the record is shown after that. m_bSetupComplete is set last, so the length handlers ignore
// the filling.
void CSealFormTextPage::OnInitDialog() {
  MakePreviewControls();
  MakeShapeControls();
  MakeTextControls();
  CSealFormBasePage::OnInitDialog();
  LoadFromRecord();
  FormatLengths();
  m_exchanging = true;
  if (QAbstractButton* b = m_shapes->button(m_record.m_nShapeKind)) b->setChecked(true);
  m_bold->setChecked(m_record.m_bBold);
  m_italic->setChecked(m_record.m_bItalic);
  m_exchanging = false;
  InitControls();
  m_bSetupComplete = true;
}

void CSealFormTextPage::InitControls() {
  ZoomSliderSetUp();
  m_exchanging = true;
  for (int i = 0; i < 3; ++i) {
    // Spin positions count tenths of the number shown, so "12.5" gives 125.
    m_lengthSpins[i]->SetPos32(static_cast<int>(std::trunc(sealform::LeadingNumber(FromQString(m_lengthEdits[i]->text())) * 10)));
    m_unitLabels[i]->setText(SealUnitText());
  }
  m_color->SetColor(static_cast<COLORREF>(m_record.m_crColor));
  m_color->SetDefaultColor(static_cast<COLORREF>(m_record.m_crColor));
  m_font->InitControl(SealFaces(), ToQString(m_record.m_LineFontNames[m_nLine]));
  m_exchanging = false;
  // Runs with the flag down and writes the face the combo settled on back to the current line.
  ApplySelectedFont();
}

// --- date page -------------------------------------------------------------------

CSealFormDatePage::CSealFormDatePage(CSealSheet* sheet, const CSealData* initial)
    : CSealFormTextPage(197, CSealData::kDateSeal, sheet, initial) {}

void CSealFormDatePage::MakeTextControls() {
  Place(new QGroupBox(SealText("文字"), this), nullptr, 150, 118, 159, 132)->lower();
  Label("位置(&P):", 160, 134, 35, 8);
  m_rows = new QButtonGroup(this);
  const char* names[3] = {"上段", "中段", "下段"};
  const char* ids[3] = {"1014", "1017", "1019"};
  const int xs[3] = {200, 236, 274};
  // The button ids are the line numbers 0 to 2 that LoadLine() expects.
  for (int i = 0; i < 3; ++i) m_rows->addButton(Place(new QRadioButton(SealText(names[i]), this), ids[i], xs[i], 132, 30, 10), i);
  connect(m_rows, &QButtonGroup::idClicked, this, [this](int line) { LoadLine(line); });
  Label("書式(&M):", 160, 154, 35, 8);
  m_format = Place(new QComboBox(this), "1040", 200, 152, 85, 14);
  connect(m_format, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    if (m_exchanging || index < 0) return;
    // The place in the format list is the line type itself; 0 stands for free text. The text box
    // then shows what the chosen format produces.
    m_record.m_LineTypes[m_nLine] = static_cast<uint16_t>(index);
    SetText(m_text, m_holder.GetLineText(index, m_nLine));
    RefreshPreview();
  });
  Label("テキスト(&S):", 160, 174, 40, 8);
  m_text = Place(new QLineEdit(this), "1042", 200, 171, 84, 14);
  connect(m_text, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (m_exchanging) return;
    // Typing makes the line a text line.
    if (m_format->currentIndex() != 0) {
      // With the flag down, the format handler would run and replace what is being typed. It is
      // held off, so the line type is set by hand below.
      m_exchanging = true;
      m_format->setCurrentIndex(0);
      m_exchanging = false;
      m_record.m_LineTypes[m_nLine] = 0;
    }
    m_record.SetLineText(FromQString(text), static_cast<size_t>(m_nLine), 0);
    ApplySelectedFont();
  });
  MakeFontControls(192, 211, 213, 230);
}

void CSealFormDatePage::LoadLine(int line) {
  // A row for which the record has no line is ignored, and the page goes on editing the former
  // line.
  if (line < 0 || static_cast<size_t>(line) >= m_record.GetLineCount()) return;
  // Switched before the controls are filled, because the closing ApplySelectedFont() writes to
  // m_nLine and would otherwise give the new line's face to the old one.
  m_nLine = line;
  m_exchanging = true;
  m_text->setText(ToQString(m_holder.GetLineText(-1, line)));
  m_format->setCurrentIndex(m_record.m_LineTypes[line]);
  m_font->SetSelFont(ToQString(m_holder.GetLineFontName(line)));
  FillSizeCombo();
  SelectSize(m_holder.GetLineFontSize(line));
  m_exchanging = false;
  ApplySelectedFont();
}

void CSealFormDatePage::InitControls() {
  CSealFormTextPage::InitControls();
  // The base call has lowered the flag. It is raised again because refilling the format list makes
  // entry 0 current, which would turn the line into a text line.
  m_exchanging = true;
  if (QAbstractButton* b = m_rows->button(m_nLine)) b->setChecked(true);
  m_format->clear();
  for (const icu::UnicodeString& label : sealform::DateFormatLabels()) m_format->addItem(ToQString(label));
  m_format->setCurrentIndex(m_record.m_LineTypes[m_nLine]);
  m_text->setText(ToQString(m_holder.GetLineText(m_record.m_LineTypes[m_nLine], m_nLine)));
  FillSizeCombo();
  SelectSize(m_record.m_LineFontSizes[m_nLine]);
  m_exchanging = false;
}

// --- approval page -----------------------------------------------------------------

CSealFormSealPage::CSealFormSealPage(CSealSheet* sheet, const CSealData* initial)
    : CSealFormTextPage(198, CSealData::kApprovalSeal, sheet, initial) {}

void CSealFormSealPage::FormatLengths() {
  CSealFormTextPage::FormatLengths();
  char b[32];
  // The pitch is kept in tenths of a point: 15 is shown as 1.5.
  std::snprintf(b, sizeof b, "%.1f", m_record.m_nTextPitch / 10.0);
  SetText(m_pitch, icu::UnicodeString::fromUTF8(b));
}

void CSealFormSealPage::MakeTextControls() {
  Place(new QGroupBox(SealText("文字"), this), nullptr, 150, 118, 159, 146)->lower();
  Label("テキスト(&S):", 160, 131, 40, 8);
  m_text = Place(new QPlainTextEdit(this), "1042", 200, 129, 101, 24);
  connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
    if (m_exchanging) return;
    m_record.m_LineTexts[0] = SealWithCrLf(m_text->toPlainText());
    ApplySelectedFont();
  });
  Label("間隔(&U):", 160, 162, 36, 8);
  m_pitch = Place(new QLineEdit(this), "1165", 200, 159, 36, 14);
  Place(new QLabel(SealText("pt"), this), "1194", 239, 162, 11, 8);
  m_pitchSpin = Place(new CSpinButtonCtrl(this), "1167", 259, 158, 10, 14);
  connect(m_pitch, &QLineEdit::textChanged, this, [this] {
    if (m_exchanging || !m_bSetupComplete) return;
    const sealform::LengthEdit e = sealform::ApplyPitchEdit(FromQString(m_pitch->text()));
    m_record.m_nTextPitch = e.tenths;
    // Rewriting goes through SetText(), so the corrected text does not enter this handler again.
    if (e.rewrite) SetText(m_pitch, e.text);
    RefreshPreview();
  });
  m_pitchSpin->m_onDeltaPos = [this](int, int delta) {
    if (!m_bSetupComplete) return true;
    const sealform::SpinStep s = sealform::StepPitchSpin(FromQString(m_pitch->text()), delta);
    if (s.moved) {
      m_pitchSpin->SetPos32(s.tenths);
      m_record.m_nTextPitch = s.tenths;
      SetText(m_pitch, s.text);
      RefreshPreview();
    }
    return true;
  };
  Label("配置(&P):", 160, 180, 35, 8);
  m_align = Place(new QComboBox(this), "1055", 200, 178, 85, 14);
  connect(m_align, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    if (m_exchanging || index < 0) return;
    // The alignment is looked up from the entry's text, not from its place in the list;
    // InitControls() goes the other way with AlignIndex().
    m_record.m_nTextAlign = sealform::AlignFromText(FromQString(m_align->itemText(index)));
    RefreshPreview();
  });
  Label("方向(&D):", 160, 198, 35, 8);
  m_direction = new QButtonGroup(this);
  m_direction->addButton(Place(new QRadioButton(SealText("横方向"), this), "1013", 200, 197, 37, 10), 0);
  m_direction->addButton(Place(new QRadioButton(SealText("縦方向"), this), "1016", 243, 197, 37, 10), 1);
  connect(m_direction, &QButtonGroup::idClicked, this, [this](int id) {
    m_record.m_nTextDir = id;
    RefreshPreview();
  });
  MakeFontControls(212, 231, 233, 249);
}

void CSealFormSealPage::InitControls() {
  CSealFormTextPage::InitControls();
  m_exchanging = true;
  // The range is set before the position, so that the position is not held to an older range. In
  // tenths, 1000 is a pitch of 100.0.
  m_pitchSpin->SetRange32(0, 1000);
  m_pitchSpin->SetPos32(static_cast<int>(std::trunc(sealform::LeadingNumber(FromQString(m_pitch->text())) * 10)));
  // Loading the text signals a change; the raised flag keeps it from being written back to the
  // record.
  m_text->setPlainText(SealWithLf(m_record.m_LineTexts[0]));
  if (QAbstractButton* b = m_direction->button(m_record.m_nTextDir)) b->setChecked(true);
  FillSizeCombo();
  SelectSize(m_record.m_LineFontSizes[0]);
  m_align->clear();
  for (const icu::UnicodeString& label : sealform::AlignLabels()) m_align->addItem(ToQString(label));
  m_align->setCurrentIndex(sealform::AlignIndex(m_record.m_nTextAlign));
  m_exchanging = false;
}

// --- image page ---------------------------------------------------------------------

CSealFormImagePage::CSealFormImagePage(CSealSheet* sheet, const CSealData* initial)
    : CSealFormBasePage(24009, CSealData::kImageSeal, sheet, initial) {
  m_crColor = m_record.m_crColor;
  setAcceptDrops(true);
}

void CSealFormImagePage::SetText(QLineEdit* edit, const icu::UnicodeString& text) {
  const bool was = m_exchanging;
  m_exchanging = true;
  edit->setText(ToQString(text));
  m_exchanging = was;
}

void CSealFormImagePage::FormatSize() {
  const int unit = sealform::LengthUnit();
  SetText(m_width, sealform::FormatLength(SealMm(m_record.m_Size.width), unit, false));
  SetText(m_height, sealform::FormatLength(SealMm(m_record.m_Size.height), unit, false));
}

void CSealFormImagePage::OnInitDialog() {
  MakePreviewControls();
  Place(new QGroupBox(SealText("画像ファイル(&F)"), this), nullptr, 150, 6, 159, 61)->lower();
  m_file = Place(new CXTBrowseEdit(this), "1012", 156, 23, 149, 12);
  m_file->Edit()->setObjectName("1012edit");
  Label("（薄い色調の画像は表示されないことがあります）", 160, 45, 143, 8)->setWordWrap(true);
  Place(new QGroupBox(SealText("属性"), this), nullptr, 150, 75, 159, 96)->lower();
  Label("幅(&W):", 160, 91, 36, 8);
  m_width = Place(new QLineEdit(this), "1047", 200, 88, 36, 15);
  m_widthSpin = Place(new CSpinButtonCtrl(this), "1045", 236, 88, 10, 15);
  Place(new QLabel(SealUnitText(), this), "1191", 249, 91, 16, 8);
  Label("高さ(&H):", 160, 111, 36, 8);
  m_height = Place(new QLineEdit(this), "1048", 200, 108, 36, 15);
  m_heightSpin = Place(new CSpinButtonCtrl(this), "1046", 236, 108, 10, 15);
  Place(new QLabel(SealUnitText(), this), "1192", 249, 111, 16, 8);
  Label("透明度(&O):", 160, 131, 37, 8);
  m_opacity = Place(new QLineEdit(this), "1050", 200, 128, 36, 15);
  m_opacitySpin = Place(new CSpinButtonCtrl(this), "1053", 236, 128, 10, 15);
  Label("%", 249, 131, 11, 8);
  Label("色(&C):", 160, 151, 31, 8);
  m_color = Place(new CPWColorPicker(this), "1037", 200, 148, 29, 14);
  m_color->setText(SealText("色"));
  // The picture's properties stay hidden and empty.
  Place(new QLabel(this), "1056", 248, 212, 50, 10)->hide();
  Place(new QLabel(this), "1057", 250, 215, 49, 10)->hide();

  // Unlike the other handlers this one tests no setup flag: InitControls() relies on it to load
  // the stored picture when it fills the box. It must be connected before that call.
  connect(m_file->Edit(), &QLineEdit::textChanged, this, [this](const QString& text) { OnFileNameChanged(text); });
  connect(m_width, &QLineEdit::textChanged, this, [this] {
    if (!m_exchanging && m_bSetupComplete) OnLinkedEdit(true);
  });
  connect(m_height, &QLineEdit::textChanged, this, [this] {
    if (!m_exchanging && m_bSetupComplete) OnLinkedEdit(false);
  });
  m_widthSpin->m_onDeltaPos = [this](int, int delta) { return OnLinkedSpin(true, delta); };
  m_heightSpin->m_onDeltaPos = [this](int, int delta) { return OnLinkedSpin(false, delta); };
  connect(m_opacity, &QLineEdit::textChanged, this, [this] {
    if (!m_exchanging && m_bSetupComplete) OnOpacityChanged();
  });
  m_color->m_notify = [this](int code) {
    if (code == CPWColorPicker::kColorSelected && m_bSetupComplete) OnColorChanged();
  };

  // Creates the preview window, which LoadImage() needs, so it has to come before InitControls().
  CSealFormBasePage::OnInitDialog();
  m_file->SetDlgOpenFile(true, ToQString(FormpenLoadString(33509)));
  m_opacitySpin->SetRange32(0, 100);
  m_opacitySpin->SetBuddy(m_opacity);
  FormatSize();
  char b[16];
  std::snprintf(b, sizeof b, "%d", m_record.m_nOpacity);
  SetText(m_opacity, icu::UnicodeString::fromUTF8(b));
  // The size fields stay disabled until a picture has loaded; LoadImage() then enables one of
  // them.
  UpdateSizeControls(false, false);
  InitControls();
  m_bSetupComplete = true;
}

void CSealFormImagePage::InitControls() {
  ZoomSliderSetUp();
  // Setting the box's text runs the file name handling, which loads the picture.
  if (m_strLoadedPath.isEmpty()) m_file->SetWindowText(ToQString(m_record.m_strFileName));
  m_exchanging = true;
  m_opacitySpin->SetPos32(m_record.m_nOpacity);
  m_exchanging = false;
  // At 100 the transparency patch is given 0.0, a mask that is fully clear. OnOpacityChanged()
  // uses this note to build the picture again once the value drops below 100.
  m_bClearAtStart = m_record.m_nOpacity == 100;
  m_crColor = m_record.m_crColor;
  m_color->SetDefaultColor(static_cast<COLORREF>(m_crColor));
  m_color->SetColor(static_cast<COLORREF>(m_crColor));
  // From here on, changes of opacity and colour are also written into the image file; before, they
  // reached the record alone.
  m_bSetupPending = false;
  if (!m_strLoadedPath.isEmpty() && m_pSheet && m_preview->Preview().OpenDocument(m_pSheet->m_strImagePath))
    RefreshPreview();
}

void CSealFormImagePage::ResetData(int32_t sealType, const CSealData* record) {
  if (!m_created) return;
  CSealFormBasePage::ResetData(sealType, record);
  // With the path empty, InitControls() fills the file box again instead of keeping the loaded
  // picture.
  m_strLoadedPath.remove();
  FormatSize();
  char b[16];
  std::snprintf(b, sizeof b, "%d", m_record.m_nOpacity);
  SetText(m_opacity, icu::UnicodeString::fromUTF8(b));
  m_crColor = m_record.m_crColor;
  RefreshPreview();
  InitControls();
}

// A zero size marks the seal as not yet sized, and LoadImage() then takes the picture's natural
// size.
void CSealFormImagePage::SetSizeZero() {
  m_record.m_Size = CUXSize(SealZeroLength(), SealZeroLength());
}

void CSealFormImagePage::ClearPreview() {
  if (m_preview) m_preview->Preview().CloseDocument(false);
}

void CSealFormImagePage::OnFileNameChanged(const QString& text) {
  const icu::UnicodeString name = FromQString(text);
  // When the box is filled with the record's own file name, the names match and the stored size
  // survives. A different name drops the size along with the loaded picture.
  if (name != m_record.m_strFileName) {
    m_strLoadedPath.remove();
    SetSizeZero();
  }
  m_record.m_strFileName = name;
  if (name.isEmpty()) {
    SetSizeZero();
    UpdateSizeControls(false, false);
    ClearPreview();
    RefreshPreview();
    return;
  }
  // A picture that is already loaded is not built a second time; the path is noted only after
  // success, so a failed file can be tried again.
  if (m_strLoadedPath.isEmpty() && LoadImage()) {
    m_strLoadedPath = m_record.m_strFileName;
    m_record.m_nWork = 0;
  }
}

bool CSealFormImagePage::LoadImage() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool ok = false;
  SIZE page{0, 0};
  if (m_pSheet && m_preview) {
    CImageConstruct construct;
    // The picture is built at the sheet's image path and then opened from there for the preview;
    // if building fails, nothing is opened.
    ok = construct.MakeSealImage(m_record, m_pSheet->m_strImagePath) &&
         m_preview->Preview().OpenDocument(m_pSheet->m_strImagePath);
    if (ok) page = m_preview->Preview().GetPageSize();
    // A page without width or height counts as a failure, which also keeps the divisions below
    // from dividing by zero.
    ok = ok && page.cx > 0 && page.cy > 0;
  }
  // The wait cursor goes away before an error message can appear.
  QApplication::restoreOverrideCursor();
  if (!ok) {
    QString message = ToQString(FormpenLoadString(22340));
    message.replace(QStringLiteral("%s"), ToQString(m_record.m_strFileName));
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (m_pSheet) m_pSheet->Message(22340, message);
    m_fWidthRatio = m_fHeightRatio = 1.0f;
    SetSizeZero();
    UpdateSizeControls(false, false);
    ClearPreview();
    RefreshPreview();
    return false;
  }
  bool widthOn = true;
  // The longer side gets ratio 1 and the shorter its share of it: a page of 300 by 400 gives 0.75
  // for the width and 1 for the height. A square page is treated as a wide one.
  if (page.cx < page.cy) {
    m_fWidthRatio = static_cast<float>(page.cx) / static_cast<float>(page.cy);
    m_fHeightRatio = 1.0f;
    widthOn = false;
  } else {
    m_fWidthRatio = 1.0f;
    m_fHeightRatio = static_cast<float>(page.cy) / static_cast<float>(page.cx);
  }
  // A new picture takes its natural size; a stored seal keeps its own.
  if (SealIsZero(m_record.m_Size.width)) m_record.m_Size.width = SealMillimetres(page.cx / 100.0);
  // The page size is in hundredths of a millimetre, so 2500 becomes 25.0 mm.
  if (SealIsZero(m_record.m_Size.height)) m_record.m_Size.height = SealMillimetres(page.cy / 100.0);
  // Just the longer side can be edited; the other one follows it through the ratio.
  UpdateSizeControls(widthOn, !widthOn);
  RefreshPreview();
  return true;
}

void CSealFormImagePage::UpdateSizeControls(bool width, bool height) {
  // The texts are renewed first, because the spin positions below are read from them.
  FormatSize();
  const int unit = sealform::LengthUnit();
  m_widthSpin->SetPos32(sealform::TenthsOfText(FromQString(m_width->text()), unit));
  m_heightSpin->SetPos32(sealform::TenthsOfText(FromQString(m_height->text()), unit));
  m_width->setEnabled(width);
  m_widthSpin->setEnabled(width);
  m_height->setEnabled(height);
  m_heightSpin->setEnabled(height);
}

void CSealFormImagePage::OnLinkedEdit(bool width) {
  QLineEdit* edited = width ? m_width : m_height;
  QLineEdit* other = width ? m_height : m_width;
  // The ratio passed is that of the other side to the edited one. Both sides of the record are set
  // together, so the picture keeps its proportions.
  const sealform::LinkedEdit e =
      sealform::ApplyLinkedLengthEdit(FromQString(edited->text()), width ? m_fHeightRatio : m_fWidthRatio,
                                      sealform::LengthLimits().size, sealform::LengthUnit());
  if (e.rewrite) SetText(edited, e.text);
  SetText(other, e.otherText);
  (width ? m_record.m_Size.width : m_record.m_Size.height) = SealMillimetres(e.tenths / 10.0);
  (width ? m_record.m_Size.height : m_record.m_Size.width) = SealMillimetres(e.other / 10.0);
  RefreshPreview();
}

bool CSealFormImagePage::OnLinkedSpin(bool width, int delta) {
  // Arrow clicks during setup change nothing but count as handled.
  if (!m_bSetupComplete) return true;
  QLineEdit* edited = width ? m_width : m_height;
  QLineEdit* other = width ? m_height : m_width;
  const sealform::LinkedEdit e =
      sealform::StepLinkedLengthSpin(FromQString(edited->text()), delta, width ? m_fHeightRatio : m_fWidthRatio,
                                     sealform::LengthLimits().size, sealform::LengthUnit());
  (width ? m_widthSpin : m_heightSpin)->SetPos32(e.tenths);
  SetText(edited, e.text);
  SetText(other, e.otherText);
  (width ? m_record.m_Size.width : m_record.m_Size.height) = SealMillimetres(e.tenths / 10.0);
  (width ? m_record.m_Size.height : m_record.m_Size.width) = SealMillimetres(e.other / 10.0);
  RefreshPreview();
  return true;
}

void CSealFormImagePage::OnOpacityChanged() {
  m_record.m_nOpacity = sealform::LeadingInteger(FromQString(m_opacity->text()));
  // Setting the position keeps the arrows in step with a typed value.
  m_opacitySpin->SetPos32(m_record.m_nOpacity);
  if (!m_bSetupPending && m_pSheet) {
    if (m_bClearAtStart && m_record.m_nOpacity < 100) {
      // A clear mask has no ink to patch: it is made again.
      LoadImage();
      m_bClearAtStart = false;
    }
    {
      // Opened for reading and writing without truncation, so the existing picture is changed in
      // place; a missing file fails to open and is skipped. The block closes the stream before the
      // preview reads the file.
      std::fstream io(SealPath(m_pSheet->m_strImagePath), std::ios::in | std::ios::out | std::ios::binary);
      // An opacity of 25 is passed as 0.75.
      if (io) PatchPngTransparency(io, 1.0 - m_record.m_nOpacity / 100.0);
    }
    // The preview has to open the file again to show the patched contents.
    m_preview->Preview().OpenDocument(m_pSheet->m_strImagePath);
  }
  RefreshPreview();
}

void CSealFormImagePage::OnColorChanged() {
  m_crColor = static_cast<int32_t>(m_color->GetColor());
  m_record.m_crColor = m_crColor;
  if (!m_bSetupPending && m_pSheet) {
    {
      std::fstream io(SealPath(m_pSheet->m_strImagePath), std::ios::in | std::ios::out | std::ios::binary);
      // A new colour needs no rebuilding: the file is patched in place and, once the stream is
      // closed, opened again.
      if (io) PatchPngColor(io, m_crColor);
    }
    m_preview->Preview().OpenDocument(m_pSheet->m_strImagePath);
  }
  RefreshPreview();
}

// Lets go of the image file. A text page calls this before it writes to the same path, and
// cancelling calls it too.
void CSealFormImagePage::ClosePreview() {
  if (m_preview && m_preview->Preview().HasDocument()) m_preview->Preview().CloseDocument(false);
}

// Writes no picture, as the one at the sheet's image path has been kept up to date by loading and
// patching. What is left is the scale and the result pointer.
bool CSealFormImagePage::SaveSeal(int) {
  if (m_preview && m_preview->Preview().HasDocument()) {
    const SIZE page = m_preview->Preview().GetPageSize();
    // The scale is taken from the height when the page is clearly taller than wide, and from the
    // width otherwise: a width ratio of 0.75 uses the height, one of 0.95 still the width.
    const float scale = std::fabs(m_fWidthRatio - 1.0f) > 0.1f
                            ? static_cast<float>(m_holder.GetHeight()) / static_cast<float>(page.cy)
                            : static_cast<float>(m_holder.GetWidth()) / static_cast<float>(page.cx);
    m_record.m_fImageScale = scale;
    if (m_pSheet) m_pSheet->m_pResult = &m_record;
    // Closed only now, because the page size above comes from the open document.
    m_preview->Preview().CloseDocument(false);
    return true;
  }
  // Without a loaded picture the sheet stays open, with the file name selected for correction.
  if (m_pSheet) m_pSheet->Message(22341, ToQString(FormpenLoadString(22341)));
  m_file->Edit()->setFocus();
  m_file->Edit()->selectAll();
  return false;
}

bool CSealFormImagePage::OnApply() {
  if (!m_pSheet || m_pSheet->m_pActivePage != this) return true;
  return SaveSeal(1);
}

void CSealFormImagePage::OnCancel() { ClosePreview(); }

void CSealFormImagePage::dragEnterEvent(QDragEnterEvent* event) {
  if (mfcwin::CarriesFiles(event->mimeData())) event->acceptProposedAction();
}

void CSealFormImagePage::dropEvent(QDropEvent* event) {
  const std::vector<icu::UnicodeString> files = mfcwin::DroppedFiles(event->mimeData());
  if (files.empty() || !m_file) return;
  icu::UnicodeString first = files.front();
  // A longer path is cut to 260 characters; of several dropped files the first is used.
  if (first.length() > 260) first.truncate(260);
  // Setting the box runs OnFileNameChanged(), so a dropped file loads as a typed one does.
  m_file->SetWindowText(ToQString(first));
  event->acceptProposedAction();
}

// --- sheet -------------------------------------------------------------------------

CSealSheet::CSealSheet(const QString& title, const CSealData* initial, QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  // The index is the seal type. Type 0 has a record but no page of its own.
  for (int i = 0; i < 4; ++i) m_records[i].SetDefaults(i);
  if (initial) {
    m_nActiveType = initial->m_nSealType;
    // A seal of a type outside 0 to 3 is not copied, and InitDialog() then opens the date page
    // with defaults.
    if (m_nActiveType >= 0 && m_nActiveType <= 3) m_records[m_nActiveType].Copy(*initial);
  }
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  m_tabs->setUsesScrollButtons(true);
  layout->addWidget(m_tabs);
  // The tabs follow the types shifted by one: tab 0 is type 1. The records must be filled by now,
  // because the page constructors read them.
  m_datePage = new CSealFormDatePage(this, &m_records[1]);
  m_sealPage = new CSealFormSealPage(this, &m_records[2]);
  m_imagePage = new CSealFormImagePage(this, &m_records[3]);
  m_pages[0] = m_datePage;
  m_pages[1] = m_sealPage;
  m_pages[2] = m_imagePage;
  for (CSealFormBasePage* p : m_pages) {
    p->setMinimumSize(SealDlu(319), SealDlu(277));
    m_tabs->addTab(p, p->Caption());
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_ok = buttons->button(QDialogButtonBox::Ok);
  m_cancel = buttons->button(QDialogButtonBox::Cancel);
  m_ok->setText(SealText("OK"));
  m_cancel->setText(ToQString(FormpenLoadString(22523)));
  m_ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSealSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSealSheet::reject);
  layout->addWidget(buttons);
  // Help is the shown page's.
  pwwindow::InstallContextHelp(this, [this] {
    const int index = m_tabs->currentIndex();
    return index >= 0 && index < 3 ? m_pages[index]->TemplateId() : 0;
  });
}

void CSealSheet::InitDialog() {
  // Called on showing and again from accept(), so a sheet accepted without being shown still has
  // an active page to save.
  if (m_initialised) return;
  m_initialised = true;
  // The first page the type's; the others are made when first shown.
  SetActivePage(m_nActiveType == 2 ? static_cast<CSealFormBasePage*>(m_sealPage)
                : m_nActiveType == 3 ? static_cast<CSealFormBasePage*>(m_imagePage)
                                     : static_cast<CSealFormBasePage*>(m_datePage));
  // Connected after the first page is set, so that neither adding the tabs nor the opening
  // selection comes through here.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && index < 3) SetActivePage(m_pages[index]);
  });
}

void CSealSheet::showEvent(QShowEvent* event) {
  InitDialog();
  QDialog::showEvent(event);
}

CSealSheet::~CSealSheet() = default;

void CSealSheet::SetActivePage(CSealFormBasePage* page) {
  page->EnsureCreated();
  page->OnSetActive();
  const int index = m_tabs->indexOf(page);
  // Changing the tab calls this method again through the signal; the page is created and the index
  // matches by then, so the second call ends here.
  if (m_tabs->currentIndex() != index) m_tabs->setCurrentIndex(index);
}

void CSealSheet::Message(uint32_t id, const QString& text) {
  // A handler set in m_showMessage takes the place of the message box and also receives the
  // message id.
  if (m_showMessage)
    m_showMessage(id, text);
  else
    QMessageBox::warning(this, windowTitle(), text);
}

void CSealSheet::accept() {
  InitDialog();
  for (CSealFormBasePage* p : m_pages) {
    // Pages that were never activated have no controls or preview, and nothing to save.
    if (!p->IsCreated()) continue;
    if (!p->OnApply()) {
      // The page that could not save is brought to the front, and the sheet stays open.
      SetActivePage(p);
      return;
    }
  }
  QDialog::accept();
}

void CSealSheet::reject() {
  for (CSealFormBasePage* p : m_pages)
    if (p->IsCreated()) p->OnCancel();
  QDialog::reject();
}
