/*
 * Shows and edits colours in a property grid and on a tool button, and adds a close button and
 * slightly lower fields. In the grid item, colour and text move together: SetColor writes both,
 * SetValue parses text into it, and the popup's answers reach OnValueChanged as text. The picker
 * button keeps a colour and a flag for showing text instead, and UpdateFace turns that pair into
 * the button's face. The swatch and the cross are drawn with GDI calls into a Qt image through one
 * helper.
 */
#include "window/toolkit_controls.h"

#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <cairo.h>

#include "foundation/resource_strings.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_text.h"
#include "window/main_frame.h"
#include "view/qt_text.h"

namespace {

// All 32 bits set. RGB() leaves the top byte zero, so no real colour equals this, not even white
// (0x00FFFFFF).
constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);

QString NoColorText() { return pwwindow::ToQString(FormpenLoadString(8000)); }

// Draws into a transparent picture of that size through the GDI layer.
template <typename Draw>
QImage PaintThroughGdi(int width, int height, int dpi, Draw draw) {
  // Premultiplied ARGB32 is also Cairo's pixel layout, so the surface below draws straight into
  // the image's memory without a copy.
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, width, height,
                                                                 static_cast<int>(image.bytesPerLine()));
  // Without a context nothing is drawn and the caller gets the transparent image.
  if (HDC dc = gdi::createContextForSurface(surface, dpi)) {
    draw(dc);
    DeleteDC(dc);
  }
  // The surface borrows the image's pixels: pending drawing must land in them, and the surface
  // must go, before the image is returned.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return image;
}

COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

}  // namespace

// The colour item.

CCustomItemColorPopup::CCustomItemColorPopup(CUXPropertyGridItemColor& item, QWidget* parent, uint32_t style,
                                             COLORREF current, COLORREF defaultColor)
    : xtp::ColorPopup(parent, style, current, defaultColor) {
  // The callbacks hold the item by reference, so the popup must not outlive it.
  onSelected = [&item](COLORREF c) { item.OnValueChanged(CUXPropertyGridItemColor::ColorToText(c)); };
  onNoColor = [&item] { item.OnValueChanged(CUXPropertyGridItemColor::ColorToText(kNoColor)); };
  onDropper = [&item] { item.OnDropperSelected(); };
}

CUXPropertyGridItemColor::CUXPropertyGridItemColor(uint32_t captionId, COLORREF color, uint32_t popupStyle)
    : xtp::PropertyGridItemColor(pwwindow::ToQString(FormpenLoadString(captionId)), color),
      m_nPopupStyle(popupStyle) {
  SetFlags(kEditable | kComboButton);
  SetColor(color);
  // Must follow SetColor, which writes the value text that becomes the default here.
  SetDefaultValue(GetValue());
}

CUXPropertyGridItemColor::~CUXPropertyGridItemColor() {
  // The popup points at this item: it goes first.
  if (m_popup) delete m_popup.data();
}

QString CUXPropertyGridItemColor::ColorToText(COLORREF color) {
  if (color == kNoColor) return NoColorText();
  // Red comes first in the text but sits in the low byte of a COLORREF: 0x123456 gives "563412".
  return QString::asprintf("%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF CUXPropertyGridItemColor::TextToColor(const QString& text) const {
  // When neither flag allows having no colour, empty text falls through to the digits and gives 0,
  // black.
  if ((text.isEmpty() || text == NoColorText()) && ((GetFlags() & kEditable) || (m_nPopupStyle & 0x1)))
    return kNoColor;
  // Hex digits up to the first other character, held in 32 bits.
  uint64_t n = 0;
  for (QChar ch : text) {
    // isDigit() also accepts digits of other scripts, such as full-width ones; the 0x80 limit
    // keeps those out.
    const int digit = ch.isDigit() && ch.unicode() < 0x80 ? ch.unicode() - '0'
                      : (ch >= 'a' && ch <= 'f')          ? ch.unicode() - 'a' + 10
                      : (ch >= 'A' && ch <= 'F')          ? ch.unicode() - 'A' + 10
                                                          : -1;
    if (digit < 0) break;
    // Clamping keeps long input from wrapping: "123456789" ends at 0xFFFFFFFF, which reads as
    // white. "12G4" stops at G with 0x12, a dark blue.
    n = std::min<uint64_t>(n * 16 + digit, 0xFFFFFFFFu);
  }
  return RGB(static_cast<BYTE>(n >> 16), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n));
}

void CUXPropertyGridItemColor::SetColor(COLORREF color) {
  m_clr = color;
  // Calls the base class, because this class's SetValue comes back to SetColor and would recurse
  // without end.
  xtp::PropertyGridItem::SetValue(ColorToText(color));
}

// Going through the colour normalises the text: "ff" becomes blue and is stored as "0000FF".
void CUXPropertyGridItemColor::SetValue(const QString& text) { SetColor(TextToColor(text)); }

bool CUXPropertyGridItemColor::OnDrawItemValue(HDC dc, const RECT& rc) {
  // Without a colour the swatch is left out, but the text keeps its indent so values line up.
  if (m_clr != kNoColor) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
    HBRUSH brush = CreateSolidBrush(m_clr);
    HGDIOBJ oldPen = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
    HGDIOBJ oldBrush = SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
    Rectangle(dc, rc.left - 2, rc.top + 1, rc.left + 18, rc.bottom - 1);
    // Pen and brush are deselected first, since GDI objects must not be deleted while a context
    // uses them.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  }
  RECT text{rc.left + 25, rc.top, rc.right, rc.bottom};
  const icu::UnicodeString value = pwwindow::FromQString(GetValue());
  DrawTextW(dc, value.getBuffer(), value.length(), &text, DT_SINGLELINE | DT_VCENTER);
  return true;
}

void CUXPropertyGridItemColor::OnInplaceButtonDown() {
  if (m_popup) m_popup->close();
  // RECT excludes its right and bottom edges while QRect's corner points are inclusive, hence the
  // - 1.
  QRect rect(QPoint(m_rcItem.left, m_rcItem.top), QPoint(m_rcItem.right - 1, m_rcItem.bottom - 1));
  if (m_pGrid) rect.moveTopLeft(m_pGrid->mapToGlobal(rect.topLeft()));
  // Keeps the right edge and moves the left one, so the popup's anchor is exactly kPopupWidth
  // wide.
  rect.setLeft(rect.right() + 1 - kPopupWidth);
  m_popup = new CCustomItemColorPopup(*this, m_pGrid, m_nPopupStyle | kFixedPopupStyle, m_clr, m_clr);
  m_popup->ShowAt(rect);
}

// The colour picker.

CPWColorPicker::CPWColorPicker(QWidget* parent) : QToolButton(parent) {
  setText(NoColorText());
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(this, &QToolButton::clicked, this, [this] { OpenPopup(); });
  UpdateFace();
}

void CPWColorPicker::UpdateFace() {
  if (m_bShowText) {
    setToolButtonStyle(Qt::ToolButtonTextOnly);
  } else {
    // The swatch, drawn through the GDI layer.
    const COLORREF c = m_clr;
    const QImage swatch = PaintThroughGdi(32, 14, 96, [c](HDC dc) {
      HBRUSH brush = CreateSolidBrush(c);
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
      SelectObject(dc, GetStockObject(BLACK_PEN));
      Rectangle(dc, 0, 0, 32, 14);
      // Puts a stock brush in place of the swatch's own so that the latter can be deleted.
      SelectObject(dc, GetStockObject(NULL_BRUSH));
      DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
    });
    setIcon(QIcon(QPixmap::fromImage(swatch)));
    setIconSize(swatch.size());
    setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  update();
}

void CPWColorPicker::SetColor(COLORREF color) {
  m_clr = color;
  UpdateFace();
  repaint();
}

void CPWColorPicker::OnColorSelected(COLORREF color) {
  SetColor(color);
  // SetColor leaves the text flag alone, so a picker showing the no-colour text turns to its
  // swatch here.
  if (m_bShowText) {
    m_bShowText = false;
    UpdateFace();
  }
  if (m_notify) {
    // Colour and face are already updated, so a listener can read the new state during either
    // notice.
    m_notify(kColorSelectEnd);
    m_notify(kColorSelected);
  }
}

void CPWColorPicker::OnNoColor() {
  // Set before SetColor so that the face is drawn as text. The colour kept is plain white; this
  // flag alone tells it from a chosen white.
  m_bShowText = true;
  SetColor(0xFFFFFF);
  if (m_notify) m_notify(kColorNone);
}

xtp::ColorPopup* CPWColorPicker::OpenPopup() {
  auto* popup = new xtp::ColorPopup(this, m_nPopupStyle, m_bShowText ? kNoColor : m_clr, m_clrDefault);
  // QPointer becomes null when the picker is destroyed, so a late answer from the popup does
  // nothing.
  QPointer<CPWColorPicker> self(this);
  popup->onSelected = [self](COLORREF c) {
    if (self) self->OnColorSelected(c);
  };
  popup->onNoColor = [self] {
    if (self) self->OnNoColor();
  };
  popup->ShowAt(QRect(mapToGlobal(QPoint(0, 0)), size()));
  return popup;
}

// The close button.

CUXControlCloseButton::CUXControlCloseButton(QWidget* parent) : QToolButton(parent) {
  setObjectName("CUXControlCloseButton");
  setFixedSize(16, 16);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QToolButton::clicked, this, [this] { OnExecute(); });
}

int CUXControlCloseButton::GlyphPointSizeTenths(int dpi) {
  if (dpi <= 0) dpi = 96;
  // Eight points at 96 dpi, in tenths, shrinking as dpi grows: 96 gives 80, 144 gives 53. Half the
  // divisor is added to round.
  return (80 * 96 + dpi / 2) / dpi;
}

void CUXControlCloseButton::OnExecute() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* frame = dynamic_cast<CMainFrame*>(w)) {
      // Posted: the button may go away with the document it closes.
      QMetaObject::invokeMethod(frame, [frame] { frame->OnCommand(57602); }, Qt::QueuedConnection);
      return;
    }
}

QImage CUXControlCloseButton::PaintCross(int dpi) const {
  // The glyph's em at the point size above: the same pixels at any dpi.
  const double em = GlyphPointSizeTenths(dpi) / 10.0 * dpi / 72.0;
  const COLORREF ink = ToColorRef(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                  QPalette::ButtonText));
  return PaintThroughGdi(16, 16, dpi, [em, ink](HDC dc) {
    // At 96 dpi the em is about 10.7 pixels and half is 4, so the strokes run from 4 to 12 in the
    // 16-pixel square.
    const int half = static_cast<int>(em * 0.35 + 0.5);
    HPEN pen = CreatePen(PS_SOLID, 2, ink);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
    const POINT a[] = {{8 - half, 8 - half}, {8 + half, 8 + half}};
    const POINT b[] = {{8 + half, 8 - half}, {8 - half, 8 + half}};
    Polyline(dc, a, 2);
    Polyline(dc, b, 2);
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  });
}

void CUXControlCloseButton::paintEvent(QPaintEvent*) {
  // The bar's background for the button's state, then the cross.
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // Text and icon are emptied so that the style paints just the button's panel under the cross.
  option.text.clear();
  option.icon = QIcon();
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
  painter.drawImage(0, 0, PaintCross(logicalDpiX()));
}

// The lower tool bar fields.

QSize CUXVistaControlEdit::sizeHint() const { return QLineEdit::sizeHint() - QSize(0, 3); }
// The minimum shrinks with the hint; otherwise a layout would hold the field at the taller
// minimum.
QSize CUXVistaControlEdit::minimumSizeHint() const { return QLineEdit::minimumSizeHint() - QSize(0, 3); }
QSize CUXVistaControlComboBox::sizeHint() const { return QComboBox::sizeHint() - QSize(0, 3); }
QSize CUXVistaControlComboBox::minimumSizeHint() const { return QComboBox::minimumSizeHint() - QSize(0, 3); }
