/*
 * Builds the input dialogs for a number or colour, object geometry, output pages and a PDF page. A
 * constructor fills its widgets from a request structure, while fpdlg models and check functions
 * hold the rules for what was typed. OK runs the dialog's accept(), which either reports a refusal
 * and stays open, or stores the result and ends through QDialog::accept(). Cancel leaves the
 * request as it was. The geometry dialogs write to the caller's fields through a kept pointer, so
 * those fields must outlive the dialog.
 */
#include "window/command_dlgs.h"
#include "window/context_help.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "foundation/resource_strings.h"
#include "pagectl/pdfctrl_document.h"
#include "window/print_dlg.h"
#include "view/qt_text.h"
#include "window/toolkit_controls.h"

using pwwindow::FromQString;
using pwwindow::ToQString;

namespace {

// Expects a null-terminated UTF-8 literal. An ampersand in a label text marks its shortcut key,
// which Qt passes on to the widget set with setBuddy().
QString DlgText(const char* utf8) { return QString::fromUtf8(utf8); }

// The dialog's own callback wins when one is set; otherwise the message goes through the shared
// command dialogs. Nothing is closed here, so the caller has to return after it to keep the dialog
// open.
void ShowRefusal(const CPWDialogMessage& show, const fpdlg::Refusal& why) {
  if (show)
    show(why.id, why.text);
  else
    GetCommandDialogs().Message(why.id, why.text);
}

// The refused field takes the focus with its text selected.
void FocusField(CPWStepLengthField* field) {
  if (!field) return;
  field->setFocus();
  field->edit()->selectAll();
}

// QDialog::accept is a virtual slot, so although the connection names the base class, the OK
// button runs the override of the dialog that was passed in.
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(DlgText("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(DlgText("キャンセル"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// A small dialog is at least as wide as its caption, which the title bar shows in a bold face
// beside the window's icon and its buttons.
void FitCaption(QDialog* dialog) {
  // Must run after setWindowTitle(), because the caption is measured here. With a text 120 pixels
  // wide and a title bar 30 high, the minimum width becomes 120 + 4 * 30 + 16 = 256, unless a
  // larger minimum was already set.
  QFont bold = dialog->font();
  bold.setBold(true);
  const int text = QFontMetrics(bold).horizontalAdvance(dialog->windowTitle());
  // The floor of 20 keeps some room for the icon and buttons when the style reports a very small
  // title bar height.
  const int bar = std::max(dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, dialog), 20);
  dialog->setMinimumWidth(std::max(dialog->minimumWidth(), text + 4 * bar + 16));
}

}  // namespace

// --- number edit -------------------------------------------------------------

CPWNumberEditDlg::CPWNumberEditDlg(const CPWNumberRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request), m_model(request) {
  setWindowTitle(ToQString(FormpenLoadString(request.captionId)));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  m_label = new QLabel(ToQString(FormpenLoadString(request.labelId)), this);
  row->addWidget(m_label);
  // The field keeps no stepping rule of its own: it hands its current text and the step to the
  // model, which also checks the text in accept().
  m_field = new CPWStepLengthField(
      [this](const icu::UnicodeString& text, int32_t step) { return m_model.Step(text, step); }, this);
  m_field->setObjectName("1161");
  m_picker = new CPWColorPicker(this);
  m_picker->setObjectName("1183");
  m_unit = new QLabel(ToQString(request.unit), this);
  m_label->setBuddy(m_field);
  row->addWidget(m_field, 1);
  row->addWidget(m_picker, 1);
  row->addWidget(m_unit);
  layout->addLayout(row);
  layout->addWidget(OkCancel(this));
  FitCaption(this);
  // Both editors are always created and laid out, and the one that doesn't fit the mode is hidden.
  // Code that uses m_field or m_picker therefore never meets a missing widget.
  if (request.mode == CPWNumberRequest::kColor) {
    m_field->hide();
    m_picker->SetPopupStyle(0x1);
    const double c = request.initial;
    // A negative value stands for no colour. accept() keeps to the same convention and gives -1.0
    // while the picker shows a text instead of a colour.
    if (c < 0) {
      m_picker->SetColor(0xFFFFFF);
      m_picker->SetDefaultColor(0xFFFFFF);
    } else {
      // The limit is applied while the value is still a double, since converting a double too
      // large for COLORREF is undefined. 20000000 becomes 0xFFFFFF, for example.
      const COLORREF colour = static_cast<COLORREF>(std::min<double>(c, 0xFFFFFF));
      m_picker->OnColorSelected(colour);
      m_picker->SetDefaultColor(colour);
    }
  } else {
    m_picker->hide();
    m_field->edit()->setText(ToQString(m_model.InitialText()));
  }
}

// The colour branch has nothing to refuse and closes at once. The number branch closes just when
// the model takes the text.
void CPWNumberEditDlg::accept() {
  if (m_request.mode == CPWNumberRequest::kColor) {
    m_value = m_picker->IsShowingText() ? -1.0 : static_cast<double>(m_picker->GetColor());
    QDialog::accept();
    return;
  }
  fpdlg::Refusal why;
  double value = 0.0;
  // Check() fills a local value, so m_value is not touched by a refused text.
  if (!m_model.Check(FromQString(m_field->edit()->text()), value, why)) {
    ShowRefusal(showMessage, why);
    FocusField(m_field);
    return;
  }
  m_value = value;
  QDialog::accept();
}

// --- geometry ------------------------------------------------------------------

CPWGeometryDlg::CPWGeometryDlg(const fpdlg::GeometryModel& model, CPWLengthField* fields,
                               const icu::UnicodeString& unit, QWidget* parent)
    : QDialog(parent), m_model(model), m_target(fields), m_unitText(ToQString(unit)) {
  // The base class creates the four fields and unit labels but no layout. The derived
  // constructors, which run afterwards, name the fields and place them with MakeRow().
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value because the callback runs long after the loop variable is
    // gone.
    m_fields[i] = new CPWStepLengthField(
        [this, i](const icu::UnicodeString& text, int32_t step) { return m_model.Step(i, text, step); }, this);
    m_fields[i]->edit()->setText(ToQString(m_model.OpeningText(i)));
    m_units[i] = new QLabel(m_unitText, this);
  }
}

// Adding the field and its unit label to the row's layout makes them children of the row. Call
// this once for an index: a second call would pull both widgets out of the first row.
QWidget* CPWGeometryDlg::MakeRow(int i, const QString& label) {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(label, row);
  caption->setBuddy(m_fields[i]);
  layout->addWidget(caption);
  layout->addWidget(m_fields[i], 1);
  layout->addWidget(m_units[i]);
  return row;
}

void CPWGeometryDlg::accept() {
  icu::UnicodeString texts[4];
  // The texts are gathered first so that the model can judge the four together, for instance when
  // one limit depends on another field.
  for (int i = 0; i < 4; ++i) texts[i] = FromQString(m_fields[i]->edit()->text());
  fpdlg::Refusal why;
  if (!m_model.Check(texts, why)) {
    ShowRefusal(showMessage, why);
    // A negative field index means that the refusal belongs to no single field, and the focus then
    // stays where it is.
    if (why.field >= 0) FocusField(m_fields[why.field]);
    return;
  }
  // Storing begins after the whole set has passed, so a refusal can't leave the caller's fields
  // half changed. StoreExtra() lets a derived dialog add its own values before the dialog reports
  // that it was accepted.
  m_model.Store(texts, m_target);
  StoreExtra();
  QDialog::accept();
}

namespace {
// The anchor items in order and the image (code - 1) of each.
const uint32_t kAnchorTexts[9] = {23036, 23037, 23038, 23033, 23034, 23035, 23030, 23031, 23032};
// Runs parallel to kAnchorTexts, so both tables must be reordered together. Item 0 holds image 6
// and thus code 7, item 4 code 5 and item 8 code 3, the order of a numeric keypad read from the
// top row.
const int kAnchorImages[9] = {6, 7, 8, 3, 4, 5, 0, 1, 2};
}  // namespace

// Gives -1 for an item outside 0 to 8, which includes the -1 that a combo box reports when nothing
// is selected. Item 3 gives 3 + 1 = 4.
int32_t CPlacementDlg::CodeOfItem(int item) { return item >= 0 && item < 9 ? kAnchorImages[item] + 1 : -1; }

// The inverse of CodeOfItem(): code 1 is found at item 6. An unknown code gives -1, which leaves
// the combo box without a selection.
int CPlacementDlg::ItemOfCode(int32_t code) {
  for (int i = 0; i < 9; ++i)
    if (kAnchorImages[i] + 1 == code) return i;
  return -1;
}

CPlacementDlg::CPlacementDlg(CPWPlacementRequest& request, QWidget* parent)
    : CPWGeometryDlg(fpdlg::GeometryModel(request), request.fields, request.unit, parent), m_request(request) {
  setWindowTitle(DlgText("位置と大きさ"));
  pwwindow::InstallContextHelp(this, [] { return 229; });
  auto* layout = new QVBoxLayout(this);
  auto* anchorRow = new QHBoxLayout;
  auto* anchorLabel = new QLabel(DlgText("配置(&A):"), this);
  m_anchor = new QComboBox(this);
  m_anchor->setObjectName("1224");
  for (uint32_t id : kAnchorTexts) m_anchor->addItem(ToQString(FormpenLoadString(id)));
  m_anchor->setCurrentIndex(ItemOfCode(request.code));
  anchorLabel->setBuddy(m_anchor);
  anchorRow->addWidget(anchorLabel);
  anchorRow->addWidget(m_anchor, 1);
  layout->addLayout(anchorRow);
  static const char* const kLabels[4] = {"横位置(&X):", "縦位置(&Y):", "幅(&W):", "高さ(&H):"};
  static const char* const kNames[4] = {"1049", "1051", "1047", "1048"};
  for (int i = 0; i < 4; ++i) {
    // Index i must mean the same in the labels, the names and the model: 0 and 1 are the position,
    // 2 and 3 the size.
    m_fields[i]->setObjectName(kNames[i]);
    layout->addWidget(MakeRow(i, DlgText(kLabels[i])));
  }
  layout->addWidget(OkCancel(this));
}

void CPlacementDlg::StoreExtra() {
  const int32_t code = CodeOfItem(m_anchor->currentIndex());
  // Without a selection the request keeps both its code and its codeChanged flag.
  if (code < 1) return;
  // The comparison has to come before the assignment below, or the flag would always be false.
  // Going from code 5 to item 0 stores 7 and sets the flag.
  m_request.codeChanged = code != m_request.code;
  m_request.code = code;
}

CPositionDlg::CPositionDlg(CPWPositionRequest& request, QWidget* parent)
    : CPWGeometryDlg(fpdlg::GeometryModel(request), request.fields, request.unit, parent) {
  setWindowTitle(DlgText("位置"));
  pwwindow::InstallContextHelp(this, [] { return 24011; });
  auto* layout = new QVBoxLayout(this);
  static const char* const kNames[4] = {"1049", "1051", "1075", "1055"};
  for (int g = 0; g < 2; ++g) {
    auto* group = new QGroupBox(DlgText(g == 0 ? "始点" : "終点"), this);
    auto* inner = new QVBoxLayout(group);
    for (int k = 0; k < 2; ++k) {
      // Fields 0 and 1 belong to the start point, 2 and 3 to the end point; g = 1 with k = 0 gives
      // 2, the horizontal position of the end.
      const int i = 2 * g + k;
      m_fields[i]->setObjectName(kNames[i]);
      QWidget* row = MakeRow(i, DlgText(k == 0 ? "横位置:" : "縦位置:"));
      // MakeRow() creates the row under the dialog, while it is shown inside the group box.
      row->setParent(group);
      inner->addWidget(row);
    }
    layout->addWidget(group);
  }
  layout->addWidget(OkCancel(this));
}

CTrimingRangeDlg::CTrimingRangeDlg(CPWTrimmingRequest& request, QWidget* parent)
    : CPWGeometryDlg(fpdlg::GeometryModel(request), request.fields, request.unit, parent) {
  setWindowTitle(DlgText("トリミングの範囲"));
  pwwindow::InstallContextHelp(this, [] { return 24012; });
  auto* layout = new QVBoxLayout(this);
  // The order is left, right, top, bottom, so fields 0 and 1 are the horizontal pair here, unlike
  // in the placement dialog.
  static const char* const kLabels[4] = {"左端(&L):", "右端(&R):", "上端(&T):", "下端(&B):"};
  static const char* const kNames[4] = {"1226", "1227", "1228", "1229"};
  for (int i = 0; i < 4; ++i) {
    m_fields[i]->setObjectName(kNames[i]);
    layout->addWidget(MakeRow(i, DlgText(kLabels[i])));
  }
  auto* group = new QGroupBox(DlgText("原型サイズ"), this);
  auto* grid = new QGridLayout(group);
  // The original size is for reading only. It goes through the model's Format(), and accept()
  // never looks at these labels.
  m_width = new QLabel(ToQString(m_model.Format(request.imageWidth)), group);
  m_width->setObjectName("1234");
  m_height = new QLabel(ToQString(m_model.Format(request.imageHeight)), group);
  m_height->setObjectName("1235");
  grid->addWidget(new QLabel(DlgText("幅:"), group), 0, 0);
  grid->addWidget(m_width, 0, 1);
  grid->addWidget(new QLabel(m_unitText, group), 0, 2);
  grid->addWidget(new QLabel(DlgText("高さ:"), group), 1, 0);
  grid->addWidget(m_height, 1, 1);
  grid->addWidget(new QLabel(m_unitText, group), 1, 2);
  layout->addWidget(group);
  layout->addWidget(OkCancel(this));
}

// --- other pages -------------------------------------------------------------------

COutPagesDlg::COutPagesDlg(CPWOutPagesRequest& request, QWidget* parent) : QDialog(parent), m_request(request) {
  setWindowTitle(DlgText("他ページ出力指定"));
  pwwindow::InstallContextHelp(this, [] { return 220; });
  auto* layout = new QVBoxLayout(this);
  static const char* const kTexts[3] = {"指定なし(&N)", "全ページ(&A)", "ページ指定(&S)"};
  for (int i = 0; i < 3; ++i) {
    // The position of a button is the type value of the request, so the order of the texts can't
    // be changed freely.
    m_choices[i] = new QRadioButton(DlgText(kTexts[i]), this);
    m_choices[i]->setObjectName(QString::number(1205 + i));
    layout->addWidget(m_choices[i]);
    connect(m_choices[i], &QRadioButton::toggled, this, [this] { EnableArea(); });
  }
  m_area = new QLineEdit(ToQString(request.area), this);
  m_area->setObjectName("1208");
  layout->addWidget(m_area);
  layout->addWidget(OkCancel(this));
  // m_area must exist by now, because checking a button emits toggled and runs EnableArea(). A
  // type outside 0 to 2 checks no button and emits nothing, which is why EnableArea() is also
  // called directly afterwards.
  if (request.type >= 0 && request.type <= 2) m_choices[request.type]->setChecked(true);
  EnableArea();
}

// Gives -1 when no button is checked; accept() passes that value on to CheckOutPages().
int32_t COutPagesDlg::Choice() const {
  for (int i = 0; i < 3; ++i)
    if (m_choices[i]->isChecked()) return i;
  return -1;
}

void COutPagesDlg::EnableArea() { m_area->setEnabled(Choice() == 2); }

void COutPagesDlg::accept() {
  const int32_t type = Choice();
  const icu::UnicodeString area = FromQString(m_area->text());
  fpdlg::Refusal why;
  if (!fpdlg::CheckOutPages(type, area, m_request.pageCount, why)) {
    ShowRefusal(showMessage, why);
    m_area->setFocus();
    m_area->selectAll();
    return;
  }
  m_request.type = type;
  // The area is taken over for type 2 alone. Text left in the disabled edit is dropped, and the
  // request keeps its former area.
  if (type == 2) m_request.area = area;
  QDialog::accept();
}

// --- PDF page selection ------------------------------------------------------------

namespace {
constexpr int kPreviewSide = 300;  // the preview's box in pixels at zoom 1
}  // namespace

CSelectPdfPageDlg::CSelectPdfPageDlg(CPWPdfPageRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request), m_pdf(std::make_unique<Viewkit::PDFCtrlDocument>()), m_model(1) {
  setWindowTitle(DlgText("ページ選択"));
  pwwindow::InstallContextHelp(this, [] { return 224; });
  // The model starts with one page and is replaced once the document has opened. If opening fails,
  // the dialog is still built, with an empty preview, and the caller can ask IsOpen().
  if (m_pdf->openDocument(request.path, icu::UnicodeString(), 0, icu::UnicodeString(), icu::UnicodeString(),
                          icu::UnicodeString()))
    m_model = fpdlg::PdfPageChoiceModel(m_pdf->getPageCount());
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(DlgText("プレビュー"), this);
  auto* groupLayout = new QVBoxLayout(group);
  auto* scroll = new QScrollArea(group);
  m_previewLabel = new QLabel(scroll);
  m_previewLabel->setObjectName("112");
  scroll->setWidget(m_previewLabel);
  scroll->setMinimumSize(kPreviewSide + 20, kPreviewSide + 20);
  groupLayout->addWidget(scroll);
  layout->addWidget(group);

  auto* nav = new QHBoxLayout;
  m_pageLabel = new QLabel(DlgText("ページ番号(&G):"), this);
  m_pageEdit = new QLineEdit(this);
  m_pageEdit->setObjectName("1217");
  m_pageLabel->setBuddy(m_pageEdit);
  m_pageEdit->installEventFilter(this);
  nav->addWidget(m_pageLabel);
  nav->addWidget(m_pageEdit);
  static const char* const kButtons[4] = {"先頭ページ(&F)", "前ページ(&P)", "次ページ(&N)", "最終ページ(&L)"};
  for (int i = 0; i < 4; ++i) {
    m_buttons[i] = new QPushButton(DlgText(kButtons[i]), this);
    m_buttons[i]->setObjectName(QString::number(1213 + i));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // a navigation button instead of OK.
    m_buttons[i]->setAutoDefault(false);
    nav->addWidget(m_buttons[i]);
  }
  // The navigation buttons share one pattern: the model moves, then Refresh() shows the new state.
  connect(m_buttons[0], &QPushButton::clicked, this, [this] {
    m_model.First();
    Refresh();
  });
  connect(m_buttons[1], &QPushButton::clicked, this, [this] {
    m_model.Previous();
    Refresh();
  });
  connect(m_buttons[2], &QPushButton::clicked, this, [this] {
    m_model.Next();
    Refresh();
  });
  connect(m_buttons[3], &QPushButton::clicked, this, [this] {
    m_model.Last();
    Refresh();
  });
  layout->addLayout(nav);

  auto* zoomRow = new QHBoxLayout;
  auto* zoomCaption = new QLabel(DlgText("倍率(&R):"), this);
  zoomRow->addWidget(zoomCaption);
  m_zoom = new QSlider(Qt::Horizontal, this);
  m_zoom->setObjectName("1061");
  zoomCaption->setBuddy(m_zoom);
  // Positions 100 to 500 lie over the caption from 1 to 5x, so 250 is midway between 2 and 3.
  m_zoom->setRange(100, 500);
  m_zoom->setTickInterval(50);
  m_zoom->setTickPosition(QSlider::TicksBelow);
  m_zoom->setSingleStep(50);
  m_zoom->setPageStep(50);
  // Set before the signal is connected, so that it doesn't trigger a Refresh(). The first preview
  // is drawn at the end of the constructor.
  m_zoom->setValue(fpdlg::PdfPageChoiceModel::SliderPosition());
  connect(m_zoom, &QSlider::valueChanged, this, [this](int position) {
    // The page is rendered again just when the model reports true, which spares needless drawing
    // while the slider is dragged.
    if (m_model.SetSliderPosition(position)) Refresh();
  });
  zoomRow->addWidget(m_zoom, 1);
  zoomRow->addWidget(new QLabel(DlgText("1  2  3  4  5x"), this));
  layout->addLayout(zoomRow);

  m_fill = new QCheckBox(DlgText("背景を塗りつぶす(&B)"), this);
  m_fill->setObjectName("1225");
  m_fill->setChecked(fpdlg::PdfPageChoiceModel::FillBackground());
  layout->addWidget(m_fill);
  auto* buttons = OkCancel(this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  layout->addWidget(buttons);
  Refresh();
}

// Defined here because the unique_ptr needs the complete PDFCtrlDocument type when it deletes the
// document.
CSelectPdfPageDlg::~CSelectPdfPageDlg() = default;

bool CSelectPdfPageDlg::IsOpen() const { return m_pdf->isOpen(); }

// Brings the widgets in line with the model and draws the page again. It overwrites the page edit,
// so typed text has to reach the model first, as ApplyPageEdit() does.
void CSelectPdfPageDlg::Refresh() {
  m_pageEdit->setText(ToQString(m_model.PageText()));
  const bool edit = m_model.EditEnabled();
  m_pageEdit->setEnabled(edit);
  m_pageLabel->setEnabled(edit);
  m_buttons[0]->setEnabled(m_model.FirstEnabled());
  m_buttons[1]->setEnabled(m_model.PreviousEnabled());
  m_buttons[2]->setEnabled(m_model.NextEnabled());
  m_buttons[3]->setEnabled(m_model.LastEnabled());
  // Cleared before the early returns below, so that a page that can't be drawn leaves a null image
  // and a scale of zero.
  m_image = QImage();
  m_pixelsPerPoint = 0.0;
  if (!m_pdf->isOpen()) return;
  // The page fitted into the preview's box at zoom 1, larger with the zoom.
  const SIZE twips = m_pdf->getRotationPageSize(m_model.Page());
  // Rules out a division by zero in the scale.
  if (twips.cx <= 0 || twips.cy <= 0) return;
  // A point has 20 twips. An A4 page of 11906 by 16838 twips is about 595 by 842 points; the
  // height limits the scale to 300 / 842 = 0.356, giving a preview of about 212 by 300 pixels at
  // zoom 1 and a resolution of 72 * 0.356 = 25.7.
  const double wpt = twips.cx / 20.0, hpt = twips.cy / 20.0;
  m_pixelsPerPoint = std::min(kPreviewSide / wpt, kPreviewSide / hpt) * fpdlg::PdfPageChoiceModel::Zoom();
  cairo_surface_t* surface = m_pdf->renderPage(m_model.Page(), 1.0, 72.0 * m_pixelsPerPoint);
  if (!surface) return;
  cairo_surface_flush(surface);
  // This QImage only wraps the surface's memory, so the copy below must be made before the surface
  // is destroyed.
  const QImage view(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                    cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface),
                    QImage::Format_ARGB32_Premultiplied);
  m_image = view.copy();
  cairo_surface_destroy(surface);
  m_previewLabel->setPixmap(QPixmap::fromImage(m_image));
  // The scroll area doesn't resize its widget by default; the label needs the image's size for the
  // scroll bars to fit.
  m_previewLabel->resize(m_image.size());
}

// Refresh() writes the model's page text back, so the edit ends up showing the page the model
// settled on, whatever was typed.
void CSelectPdfPageDlg::ApplyPageEdit() {
  m_model.ApplyPageText(FromQString(m_pageEdit->text()));
  Refresh();
}

bool CSelectPdfPageDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pageEdit) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ApplyPageEdit();
        // Passed on, the key would reach the dialog's default button and close the dialog.
        return true;  // Enter stays in the edit
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Not swallowed, since the line edit has to handle its own loss of focus too.
      ApplyPageEdit();
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CSelectPdfPageDlg::accept() {
  // The text is read once more, so a page number that was typed but not yet applied still counts
  // when OK is chosen.
  m_request.page = m_model.Accept(FromQString(m_pageEdit->text()), m_fill->isChecked());
  m_request.fillBackground = m_fill->isChecked();
  m_request.pageCount = m_model.PageCount();
  QDialog::accept();
}
