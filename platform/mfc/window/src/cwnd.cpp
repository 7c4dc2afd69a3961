// The window base class over a QWidget: Qt's events become the handlers,
// painting goes into a cairo picture through a GDI context, and the caret is
// drawn over the picture by inverting.
#include "mfc/cwnd.h"

#include <QFocusEvent>
#include <QFont>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTextCharFormat>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include <cairo.h>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"

namespace {

// Both string types hold UTF-16, so the units are copied without conversion. The length counts
// units, not characters: a surrogate pair counts as two.
icu::UnicodeString cwndFromQString(const QString& s) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

QString cwndToQString(const icu::UnicodeString& s) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(s.getBuffer()), s.length());
}

// Windows' virtual key codes for Qt's keys; 0 for keys without one.
UINT cwndVirtualKey(const QKeyEvent* e) {
  const int k = e->key();
  // Qt's values for letters and digits are their ASCII codes, which are the virtual key codes too:
  // Key_A is 0x41 in both.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return UINT(k);
  // The keypad's digits have codes of their own: 5 gives 0x65 from the keypad and 0x35 from the
  // main keys.
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return (e->modifiers() & Qt::KeypadModifier) ? UINT(0x60 + k - Qt::Key_0) : UINT(k);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return UINT(0x70 + k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab. Both give 9, and m_shift, set before OnKeyDown, tells them
    // apart.
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    // The operators exist twice on a keyboard, and only the keypad modifier separates them: an
    // asterisk is 0x6A from the keypad and 0xBA otherwise.
    case Qt::Key_Asterisk: return (e->modifiers() & Qt::KeypadModifier) ? 0x6A : 0xBA;
    case Qt::Key_Plus: return (e->modifiers() & Qt::KeypadModifier) ? 0x6B : 0xBB;
    case Qt::Key_Minus: return (e->modifiers() & Qt::KeypadModifier) ? 0x6D : 0xBD;
    case Qt::Key_Period: return (e->modifiers() & Qt::KeypadModifier) ? 0x6E : 0xBE;
    case Qt::Key_Slash: return (e->modifiers() & Qt::KeypadModifier) ? 0x6F : 0xBF;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_At:
    case Qt::Key_QuoteLeft: return 0xC0;
    case Qt::Key_BracketLeft: return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_yen: return 0xDC;
    case Qt::Key_BracketRight: return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_AsciiCircum: return 0xDE;
    case Qt::Key_Underscore: return 0xE2;
    default: break;
  }
  // Other printable keys count as punctuation.
  return e->text().isEmpty() ? 0 : 0xDF;
}

// Handlers for parents that are not a CWnd, keyed by the parent widget. SetNotifyHandler fills the
// map and SendNotifyToParent reads it. Keys are plain pointers, so an entry has to go when its
// widget does.
std::unordered_map<QWidget*, std::function<void(const NMHDR&)>>& cwndNotifyHandlers() {
  static std::unordered_map<QWidget*, std::function<void(const NMHDR&)>> handlers;
  return handlers;
}

}  // namespace

// The Qt side of one CWnd. CreateEx makes it and DestroyWindow deletes it. It turns Qt's events
// into calls on m_owner, which it uses without a check, and keeps what belongs to the live window:
// the picture, the timers and the composition state.
class CWndWidget : public QWidget {
public:
  CWndWidget(CWnd* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    setFocusPolicy(Qt::ClickFocus);
    // Each tick flips the caret, so a whole on and off cycle takes two: a flash time of 1000 ms
    // gives an interval of 500 ms. The interval is never under 100 ms.
    m_blink.setInterval(std::max(100, QGuiApplication::styleHints()->cursorFlashTime() / 2));
    QObject::connect(&m_blink, &QTimer::timeout, this, [this] {
      m_owner->m_caretBlinkOff = !m_owner->m_caretBlinkOff;
      UpdateCaretArea();
    });
  }
  ~CWndWidget() override {
    if (m_surface) cairo_surface_destroy(m_surface);
  }

  // Uses the caret's position and size as they are at the call. Code that changes either must call
  // this before the change, to erase the old caret, and again afterwards if the new one shows.
  void UpdateCaretArea() {
    const POINT p = m_owner->m_caretPos;
    const SIZE s = m_owner->m_caretSize;
    update(QRect(p.x, p.y, std::max<LONG>(1, s.cx), std::max<LONG>(1, s.cy)));
  }
  // Starts the cycle with the caret visible, so that it does not vanish just after a move. Call it
  // after the caret's state has changed, since that state decides whether the timer runs or stops.
  void RestartBlink() {
    m_owner->m_caretBlinkOff = false;
    if (m_owner->IsCaretShown() && m_blink.interval() > 0) m_blink.start();
    else m_blink.stop();
  }
  // Reached from Qt's resize and move events and directly from SetWindowPos. Comparing with the
  // last reported values makes one change reach the handlers once, whichever route comes first.
  void ReportGeometry() {
    const QRect g = geometry();
    if (g.size() != m_reportedSize) {
      // Stored before the handler runs, so a handler that sets the geometry again does not get the
      // same size reported twice.
      m_reportedSize = g.size();
      m_owner->OnSize(0, g.width(), g.height());
    }
    if (g.topLeft() != m_reportedPos) {
      m_reportedPos = g.topLeft();
      m_owner->OnMove(g.x(), g.y());
    }
  }

  CWnd* m_owner;
  // The window's picture in device pixels. paintEvent makes and replaces it, PaintInto draws on
  // it, and the destructor frees it.
  cairo_surface_t* m_surface = nullptr;
  // One timer for each id given to SetTimer. They die with the widget, so none fires after
  // DestroyWindow.
  std::map<UINT, std::unique_ptr<QTimer>> m_timers;
  QTimer m_blink;
  QSize m_reportedSize{0, 0};
  QPoint m_reportedPos{0, 0};
  // True from OnImeStartComposition to OnImeEndComposition, which keeps those two calls paired.
  bool m_composing = false;
  Qt::CursorShape m_cursorShape = Qt::ArrowCursor;

protected:
  // Refusing the focus change makes Qt deliver Tab and Shift+Tab to keyPressEvent as ordinary
  // keys.
  bool focusNextPrevChild(bool) override { return false; }

  void paintEvent(QPaintEvent* event) override {
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    // The picture holds the screen's device pixels; its device scale lets
    // everything drawn on it take the window's logical pixels.
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // A part of a pixel needs a whole one: 101 at ratio 1.5 is 151.5 and gives 152. The small
    // subtraction keeps rounding noise from adding a pixel: 100 * 1.1 comes out just above 110 and
    // must stay 110.
    const int pw = static_cast<int>(std::ceil(w * ratio - 1e-9)), ph = static_cast<int>(std::ceil(h * ratio - 1e-9));
    double scale = 0;
    if (m_surface) cairo_surface_get_device_scale(m_surface, &scale, &scale);
    // A change of size or of screen scale makes a new, empty picture; otherwise the old one is
    // kept and only the event's region is redrawn.
    if (!m_surface || cairo_image_surface_get_width(m_surface) != pw || cairo_image_surface_get_height(m_surface) != ph ||
        scale != ratio) {
      if (m_surface) cairo_surface_destroy(m_surface);
      m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
      cairo_surface_set_device_scale(m_surface, ratio, ratio);
    }
    // QRect's right and bottom are the last pixels inside, while RECT's lie one past them: left 0
    // and width 10 have a right of 9 there and 10 here.
    for (const QRect& r : event->region()) m_owner->PaintInto(RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    // Cairo must finish its pending drawing before the pixels are read directly.
    cairo_surface_flush(m_surface);
    // The image wraps cairo's memory without copying it, so the surface has to outlive it. Both
    // formats are premultiplied 32-bit ARGB, so no conversion is needed.
    QImage image(cairo_image_surface_get_data(m_surface), pw, ph, cairo_image_surface_get_stride(m_surface),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    // The source rectangle is in the picture's device pixels: at ratio 1.5, x 10 and width 20 are
    // read from 15 with width 30.
    for (const QRect& r : event->region())
      painter.drawImage(QRectF(r), image, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    // The caret inverts what lies under its mask.
    if (m_owner->IsCaretShown() && !m_owner->m_caretBlinkOff) {
      const POINT p = m_owner->m_caretPos;
      const SIZE s = m_owner->m_caretSize;
      // The difference with white is the inverse of each colour, so black turns white. The caret
      // goes on the widget and not into m_surface, so a repaint without it is enough to erase it.
      painter.setCompositionMode(QPainter::CompositionMode_Difference);
      const auto& mask = m_owner->m_caretMask;
      // An empty mask means a solid caret. Otherwise the mask has one entry per pixel, row by row:
      // with a width of 8, the pixel at x 3, y 2 is entry 19.
      if (mask.empty()) {
        painter.fillRect(QRect(p.x, p.y, s.cx, s.cy), Qt::white);
      } else {
        for (int y = 0; y < s.cy; ++y)
          for (int x = 0; x < s.cx; ++x)
            if (mask[size_t(y) * size_t(s.cx) + size_t(x)]) painter.fillRect(QRect(p.x + x, p.y + y, 1, 1), Qt::white);
      }
    }
  }
  void resizeEvent(QResizeEvent*) override { ReportGeometry(); }
  void moveEvent(QMoveEvent*) override { ReportGeometry(); }
  void focusInEvent(QFocusEvent*) override { m_owner->OnSetFocus(); }
  void focusOutEvent(QFocusEvent*) override { m_owner->OnKillFocus(); }
  void keyPressEvent(QKeyEvent* e) override {
    // The modifiers are stored first because the handlers do not get them as arguments.
    m_owner->m_shift = (e->modifiers() & Qt::ShiftModifier) != 0;
    m_owner->m_ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
    const UINT vk = cwndVirtualKey(e);
    // Either handler may destroy the window and with it this widget. The guarded pointer then
    // turns null, and no member, m_owner included, may be touched any more.
    QPointer<CWndWidget> alive(this);
    // A key without a code skips OnKeyDown, but its text still goes to OnChar below.
    if (vk) m_owner->OnKeyDown(vk, UINT(std::max(1, e->count())), 0);
    if (!alive) return;
    // Delete gives no character (X11 sends it with U+007F as its text).
    const QString text = e->key() == Qt::Key_Delete ? QString() : e->text();
    for (int i = 0; i < text.size() && alive; ++i) {
      char32_t c = text[i].unicode();
      // A surrogate pair is one character and makes one call: D83D followed by DE00 gives U+1F600.
      // The extra step of i passes over the second half.
      if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        ++i;
      }
      m_owner->OnChar(UINT(c), 1, 0);
    }
  }
  void keyReleaseEvent(QKeyEvent*) override {}
  void SetMouseState(const QMouseEvent* e) {
    m_owner->m_shift = (e->modifiers() & Qt::ShiftModifier) != 0;
    m_owner->m_ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  }
  static POINT At(const QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    return POINT{p.x(), p.y()};
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    SetMouseState(e);
    m_owner->OnLButtonDown(0, At(e));
  }
  // Qt sends press, release, double click, release, so the second press arrives here and
  // OnLButtonDown is not called for it.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    SetMouseState(e);
    m_owner->OnLButtonDblClk(0, At(e));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    SetMouseState(e);
    m_owner->OnLButtonUp(0, At(e));
  }
  // Without mouse tracking, Qt sends moves only while a button is held.
  void mouseMoveEvent(QMouseEvent* e) override {
    SetMouseState(e);
    m_owner->OnMouseMove(0, At(e));
  }
  // Turns one input method event into an ImeComposition and the calls around it: start when text
  // first appears, the composition itself, and end once no preedit text is left. All positions
  // count UTF-16 units of the preedit text and are clamped to its length n.
  void inputMethodEvent(QInputMethodEvent* e) override {
    ImeComposition c;
    c.result = cwndFromQString(e->commitString());
    c.composition = cwndFromQString(e->preeditString());
    const int32_t n = c.composition.length();
    // One mark per unit: 0 without a format, 1 in the clause being converted, 2 in other formatted
    // runs.
    c.attributes.assign(size_t(n), 0);
    std::vector<int32_t> bounds{0, n};
    bool cursorGiven = false;
    int32_t target = -1;
    for (const QInputMethodEvent::Attribute& a : e->attributes()) {
      if (a.type == QInputMethodEvent::Cursor) {
        c.cursor = std::clamp(int32_t(a.start), 0, n);
        cursorGiven = true;
      } else if (a.type == QInputMethodEvent::TextFormat && a.length > 0) {
        const int32_t s = std::clamp(int32_t(a.start), 0, n);
        // The end is clamped from s upwards, so a run reaching outside the text shrinks, at worst
        // to nothing, and the loops below stay inside attributes.
        const int32_t l = std::clamp(int32_t(a.start + a.length), s, n);
        bounds.push_back(s);
        bounds.push_back(l);
        const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
        // The clause being converted is the highlighted one.
        if (f.hasProperty(QTextFormat::BackgroundBrush) && target < 0) {
          target = s;
          for (int32_t k = s; k < l; ++k) c.attributes[size_t(k)] = 1;
        } else {
          for (int32_t k = s; k < l; ++k) c.attributes[size_t(k)] = 2;
        }
      }
    }
    // Runs may come in any order and share edges. With n 5 and a run from 2 to 4, {0, 5, 2, 4}
    // becomes {0, 2, 4, 5}, the edges of three clauses.
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    // Without text the list would still hold a lone 0, so it is emptied.
    c.clauses = n > 0 ? bounds : std::vector<int32_t>{};
    // The start of the target clause wins over the cursor the input method gave; with neither, the
    // cursor goes to the end.
    if (target >= 0) c.cursor = target;
    else if (!cursorGiven) c.cursor = n;
    c.deltaStart = e->replacementStart() > 0 ? std::min<int32_t>(e->replacementStart(), n) : 0;
    QPointer<CWndWidget> alive(this);
    // A commit without any preedit before it also passes here, so it gives the full sequence of
    // start, composition and end in one event.
    if (!m_composing && (n > 0 || c.result.length() > 0)) {
      m_composing = true;
      m_owner->OnImeStartComposition();
      if (!alive) return;
    }
    // An empty event outside a composition calls no handler.
    if (!m_composing) return;
    m_owner->OnImeComposition(c);
    // A commit that comes with new preedit text leaves n above 0, and the composition goes on.
    if (alive && n == 0) {
      m_composing = false;
      m_owner->OnImeEndComposition();
    }
    e->accept();
  }
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
    switch (query) {
      case Qt::ImEnabled: return testAttribute(Qt::WA_InputMethodEnabled);
      case Qt::ImCursorRectangle: {
        const RECT r = m_owner->OnImeCandidateRect();
        return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
      }
      case Qt::ImFont: {
        const CWnd::ImeFont& f = m_owner->m_imeFont;
        QFont font(cwndToQString(f.face));
        // The height may be negative, so its size alone is used; 0 keeps Qt's default size.
        if (f.height != 0) font.setPixelSize(std::abs(f.height));
        font.setWeight(f.weight >= 700 ? QFont::Bold : QFont::Normal);
        font.setItalic(f.italic);
        return font;
      }
      default: return QWidget::inputMethodQuery(query);
    }
  }
};

CWnd::CWnd() = default;

// The derived part is already gone here, so handlers reached during this teardown are the base
// ones. A class that needs its own must call DestroyWindow in its own destructor.
CWnd::~CWnd() { DestroyWindow(); }

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, QWidget* parent, UINT id) {
  // One CWnd has at most one window; DestroyWindow must come before a second creation.
  if (m_widget) return FALSE;
  CREATESTRUCT cs;
  cs.style = style;
  cs.dwExStyle = exStyle;
  cs.x = rect.left;
  cs.y = rect.top;
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  // PreCreateWindow may change the structure or refuse. Style, geometry, class name and cursor are
  // therefore taken from cs after this call, not from the arguments.
  if (!PreCreateWindow(cs)) return FALSE;
  m_style = cs.style;
  m_exStyle = cs.dwExStyle;
  m_id = id;
  m_widget = new CWndWidget(this, parent);
  m_widget->setObjectName(cwndToQString(cs.lpszClass));
  m_widget->m_cursorShape = cs.cursor == IDC_IBEAM ? Qt::IBeamCursor : Qt::ArrowCursor;
  m_widget->setCursor(m_widget->m_cursorShape);
  m_widget->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
  // The requested geometry counts as already reported, so the events Qt delivers at the first show
  // do not call OnSize or OnMove unless something differs from it.
  m_widget->m_reportedSize = QSize(cs.cx, cs.cy);
  m_widget->m_reportedPos = QPoint(cs.x, cs.y);
  m_widget->setAttribute(Qt::WA_InputMethodEnabled, true);
  if (m_style & WS_VISIBLE) m_widget->show();
  return TRUE;
}

void CWnd::DestroyWindow() {
  if (!m_widget) return;
  CWndWidget* w = m_widget;
  // Cleared before the delete, so that a handler called while the widget goes down finds no window
  // and the members that check m_widget do nothing. It also makes a second call harmless.
  m_widget = nullptr;
  cwndNotifyHandlers().erase(w);
  delete w;
}

QWidget* CWnd::GetSafeHwnd() const { return m_widget; }

// Gives null for a null pointer and for a Qt widget that is not the window of a CWnd.
CWnd* CWnd::FromHandle(QWidget* widget) {
  auto* w = dynamic_cast<CWndWidget*>(widget);
  return w ? w->m_owner : nullptr;
}

// Changes the recorded bits only: adding WS_VISIBLE here does not show the window, as ShowWindow
// does.
void CWnd::ModifyStyle(DWORD remove, DWORD add) { m_style = (m_style & ~remove) | add; }

QWidget* CWnd::GetParent() const { return m_widget ? m_widget->parentWidget() : nullptr; }

void CWnd::GetClientRect(RECT* rect) const {
  *rect = m_widget ? RECT{0, 0, m_widget->width(), m_widget->height()} : RECT{0, 0, 0, 0};
}

void CWnd::GetWindowRectInParent(RECT* rect) const {
  if (!m_widget) {
    *rect = RECT{0, 0, 0, 0};
    return;
  }
  // Built from width and height, since QRect's own right and bottom are one less than RECT needs.
  const QRect g = m_widget->geometry();
  *rect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void CWnd::GetWindowRect(RECT* rect) const {
  if (!m_widget) {
    *rect = RECT{0, 0, 0, 0};
    return;
  }
  const QPoint p = m_widget->mapToGlobal(QPoint(0, 0));
  *rect = RECT{p.x(), p.y(), p.x() + m_widget->width(), p.y() + m_widget->height()};
}

void CWnd::SetWindowPos(int x, int y, int cx, int cy, UINT flags) {
  if (!m_widget) return;
  QRect g = m_widget->geometry();
  if (!(flags & SWP_NOMOVE)) g.moveTo(x, y);
  // Negative sizes become 0.
  if (!(flags & SWP_NOSIZE)) g.setSize(QSize(std::max(0, cx), std::max(0, cy)));
  m_widget->setGeometry(g);
  // The size and move handlers run now, as they do on the system's windows.
  m_widget->ReportGeometry();
}

void CWnd::MoveWindow(const RECT& r, bool repaint) {
  SetWindowPos(r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
  if (repaint) Invalidate(true);
}

void CWnd::ShowWindow(int command) {
  if (!m_widget) return;
  if (command == SW_HIDE) {
    m_widget->hide();
    m_style &= ~WS_VISIBLE;
  } else {
    m_widget->show();
    m_style |= WS_VISIBLE;
  }
}

// Asks Qt and not the style bit: a window shown inside a hidden parent is not visible.
bool CWnd::IsWindowVisible() const { return m_widget && m_widget->isVisible(); }

// A null rectangle means the whole window, and an empty one does nothing. The erase flag goes
// unused because PaintInto clears every area it paints.
void CWnd::InvalidateRect(const RECT* rect, bool) {
  if (!m_widget) return;
  if (!rect) m_widget->update();
  else if (rect->right > rect->left && rect->bottom > rect->top)
    m_widget->update(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)));
}

void CWnd::UpdateWindow() {
  // Paints before returning, whereas update() only queues.
  if (m_widget) m_widget->repaint();
}

int CWnd::LogPixels() const { return gdi::screenDpi(); }

// The context stands on a throwaway picture of one pixel, so drawing on it does not reach
// m_surface. Hand it back through ReleaseDC.
HDC CWnd::GetDC() const {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  HDC dc = gdi::createContextForWindow(s, GetSafeHwnd(), LogPixels());
  cairo_surface_destroy(s);
  return dc;
}

void CWnd::ReleaseDC(HDC dc) const {
  if (dc) DeleteDC(dc);
}

// Called from paintEvent only, which has just made sure that m_surface exists and fits. The area
// is in logical pixels, and the surface's device scale does the rest.
void CWnd::PaintInto(const RECT& area) {
  cairo_surface_t* s = m_widget->m_surface;
  // Every painted area is erased first: cleared, then the handler's background.
  cairo_t* cr = cairo_create(s);
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_destroy(cr);
  // A transparent window draws over what its parent shows beneath it, so that
  // drawing which inverts (a text selection) inverts those pixels and not
  // empty ones.
  if ((GetExStyle() & WS_EX_TRANSPARENT) && m_widget->parentWidget()) {
    // Qt is about to write into cairo's memory: cairo has to flush before that and be told
    // afterwards, through mark_dirty, that the pixels changed.
    cairo_surface_flush(s);
    QImage target(cairo_image_surface_get_data(s), cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
                  cairo_image_surface_get_stride(s), QImage::Format_ARGB32_Premultiplied);
    double scale = 1;
    cairo_surface_get_device_scale(s, &scale, &scale);
    target.setDevicePixelRatio(scale);
    QPainter painter(&target);
    const QRect part(area.left, area.top, area.right - area.left, area.bottom - area.top);
    painter.setClipRect(part);
    // The same area in the parent's coordinates: with the window at (30, 10), a part at (5, 5)
    // lies at (35, 15).
    const QRect beneath = part.translated(m_widget->pos());
    // Drawing children is left out of the flags, because this window is a child of that parent and
    // would be painted again from within its own painting.
    m_widget->parentWidget()->render(&painter, part.topLeft(), QRegion(beneath), QWidget::DrawWindowBackground);
    painter.end();
    cairo_surface_mark_dirty(s);
  }
  HDC dc = gdi::createContextForWindow(s, GetSafeHwnd(), LogPixels());
  if (!dc) return;
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  // Whatever OnEraseBkgnd selects or clips is undone before OnPaint. The clip to the area was set
  // earlier and so stays.
  const int saved = SaveDC(dc);
  OnEraseBkgnd(dc);
  RestoreDC(dc, saved);
  // Valid only while OnPaint runs; the context is deleted right after it.
  m_paintDC = dc;
  m_paintRect = area;
  OnPaint();
  m_paintDC = nullptr;
  DeleteDC(dc);
}

// Draws nothing, which leaves the area as PaintInto prepared it. The result is not read there.
BOOL CWnd::OnEraseBkgnd(HDC) { return FALSE; }
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnMove(int, int) {}
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnChar(UINT, UINT, UINT) {}
void CWnd::OnLButtonDown(UINT, POINT) {}
void CWnd::OnLButtonUp(UINT, POINT) {}
void CWnd::OnLButtonDblClk(UINT, POINT) {}
void CWnd::OnMouseMove(UINT, POINT) {}
void CWnd::OnTimer(UINT) {}

void CWnd::SetFocus() {
  if (m_widget) m_widget->setFocus(Qt::OtherFocusReason);
}

bool CWnd::HasFocus() const { return m_widget && m_widget->hasFocus(); }

// The press that starts a capture already grabs the mouse for the widget
// until the button is released, which is all a capture is used for here.
void CWnd::SetCapture() { m_capture = true; }

void CWnd::ReleaseCapture() { m_capture = false; }

POINT CWnd::GetCursorPos() const {
  if (!m_widget) return POINT{0, 0};
  const QPoint p = m_widget->mapFromGlobal(QCursor::pos());
  return POINT{p.x(), p.y()};
}

void CWnd::EnableInputMethod(bool enable) {
  if (m_widget) m_widget->setAttribute(Qt::WA_InputMethodEnabled, enable);
}

bool CWnd::IsInputMethodEnabled() const { return m_widget && m_widget->testAttribute(Qt::WA_InputMethodEnabled); }

void CWnd::SetTimer(UINT id, UINT ms) {
  if (!m_widget) return;
  // An unknown id gets an empty entry, filled below. A known one keeps its timer and connection,
  // and start() sets the new interval and begins counting afresh.
  auto& t = m_widget->m_timers[id];
  if (!t) {
    t = std::make_unique<QTimer>();
    QObject::connect(t.get(), &QTimer::timeout, m_widget, [this, id] { OnTimer(id); });
  }
  t->start(int(ms));
}

void CWnd::KillTimer(UINT id) {
  if (!m_widget) return;
  auto it = m_widget->m_timers.find(id);
  // Stopped but not deleted, because OnTimer may kill the very timer whose signal is still
  // running.
  if (it != m_widget->m_timers.end()) it->second->stop();
}

UINT CWnd::GetDoubleClickTime() { return UINT(QGuiApplication::styleHints()->mouseDoubleClickInterval()); }

void CWnd::CreateSolidCaret(int width, int height) {
  // The old caret's area has to be queued before the size changes, or its pixels would stay.
  if (m_caretCreated && m_widget) m_widget->UpdateCaretArea();
  m_caretCreated = true;
  // A new caret starts hidden once, so one ShowCaret makes it appear.
  m_caretHide = 1;
  m_caretSize = SIZE{std::max(1, width), std::max(1, height)};
  m_caretMask.clear();
}

void CWnd::CreateCaret(HBITMAP bitmap) {
  cairo_surface_t* s = bitmap ? gdi::bitmapSurface(bitmap) : nullptr;
  // No bitmap, or one without a surface, removes the present caret.
  if (!s) {
    DestroyCaret();
    return;
  }
  if (m_caretCreated && m_widget) m_widget->UpdateCaretArea();
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  m_caretMask.assign(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto px = *reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride) + size_t(x) * 4);
      // The alpha byte is masked off before the test. White becomes 1 and inverts the screen;
      // black becomes 0 and leaves it alone.
      m_caretMask[size_t(y) * size_t(w) + size_t(x)] = (px & 0xFFFFFFu) >= 0x808080u ? 1 : 0;
    }
  m_caretCreated = true;
  m_caretHide = 1;
  m_caretSize = SIZE{w, h};
}

void CWnd::DestroyCaret() {
  if (m_caretCreated && m_widget) m_widget->UpdateCaretArea();
  m_caretCreated = false;
  m_caretHide = 1;
  m_caretMask.clear();
  // Comes after the flags are cleared, so it stops the timer.
  if (m_widget) m_widget->RestartBlink();
}

void CWnd::SetCaretPos(POINT p) {
  // Queues the old place, then the new one below. A hidden caret just takes the position.
  if (m_widget && IsCaretShown()) m_widget->UpdateCaretArea();
  m_caretPos = p;
  if (m_widget && IsCaretShown()) {
    m_widget->RestartBlink();
    m_widget->UpdateCaretArea();
  }
}

// Hiding is counted: after two HideCaret calls the first ShowCaret only goes from 2 to 1, and the
// second reaches 0 and draws. Calls beyond 0 are ignored and do not add up.
void CWnd::ShowCaret() {
  if (!m_caretCreated || m_caretHide == 0) return;
  if (--m_caretHide == 0 && m_widget) {
    m_widget->RestartBlink();
    m_widget->UpdateCaretArea();
  }
}

void CWnd::HideCaret() {
  if (!m_caretCreated) return;
  // Only the step from 0 to 1 changes the screen; further calls just raise the count.
  if (m_caretHide++ == 0 && m_widget) {
    m_widget->RestartBlink();
    m_widget->UpdateCaretArea();
  }
}

// A CWnd parent gets OnNotify; any other parent gets its registered handler. The result tells
// whether someone was called, not what they answered.
LRESULT CWnd::SendNotifyToParent(NMHDR& header) {
  QWidget* parent = GetParent();
  if (!parent) return 0;
  if (CWnd* p = FromHandle(parent)) {
    p->OnNotify(header);
    return 1;
  }
  auto& handlers = cwndNotifyHandlers();
  auto it = handlers.find(parent);
  if (it == handlers.end() || !it->second) return 0;
  // The handler may destroy this window: call a copy.
  auto handler = it->second;
  handler(header);
  return 1;
}

void CWnd::SetNotifyHandler(QWidget* parent, std::function<void(const NMHDR&)> handler) {
  auto& handlers = cwndNotifyHandlers();
  if (!handler) {
    handlers.erase(parent);
    return;
  }
  // Replacing a handler must not connect a second time, so this is checked before the assignment
  // creates the entry.
  const bool added = handlers.find(parent) == handlers.end();
  handlers[parent] = std::move(handler);
  // A later widget could get the same address, and would inherit the handler if the entry stayed.
  if (added) QObject::connect(parent, &QObject::destroyed, [parent] { cwndNotifyHandlers().erase(parent); });
}
