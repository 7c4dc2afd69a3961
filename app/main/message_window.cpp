/*
 * Shows a text and an OK button in a plain X window and blocks in its own event loop until the
 * person closes it. The text is laid out first, because the window's size, the picture and the
 * button's hit test all come from that one layout. The picture is drawn once in memory through the
 * GDI calls, and exposures only copy it to the window.
 */
#include "message_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unicode/brkiter.h>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_text.h"

namespace {

constexpr int kMargin = 20;
constexpr int kMaxTextWidth = 560;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 28;
constexpr COLORREF kFace = RGB(0xF0, 0xF0, 0xF0);

// Whether the start would show its window on the X display: the Qt platform asked for, when
// one is, draws on the desktop.
bool onXDisplay() {
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as none. It is needed for a Wayland platform too, as the window is
  // always an X one.
  if (!display || !*display) return false;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || !*platform) return true;
  const std::string p = platform;
  return p.starts_with("xcb") || p.starts_with("wayland");
}

int textWidth(HDC dc, const icu::UnicodeString& text) {
  SIZE size{};
  // Empty text and a failed measurement both count as width 0, so wrapLines leaves such a line
  // whole.
  if (text.isEmpty() || !GetTextExtentPoint32W(dc, text.getBuffer(), text.length(), &size)) return 0;
  return size.cx;
}

// The lines of the text, each at most kMaxTextWidth wide (a long one broken between characters,
// never inside a surrogate pair).
std::vector<icu::UnicodeString> wrapLines(HDC dc, const icu::UnicodeString& text) {
  std::vector<icu::UnicodeString> lines;
  int32_t start = 0;
  // The end itself is included, so empty text gives one empty line and a text ending in a line
  // feed gives an empty last line.
  while (start <= text.length()) {
    int32_t end = text.indexOf(u'\n', start);
    if (end < 0) end = text.length();
    icu::UnicodeString rest(text, start, end - start);
    while (textWidth(dc, rest) > kMaxTextWidth && rest.length() > 1) {
      int32_t cut = rest.length() - 1;
      while (cut > 1 && textWidth(dc, icu::UnicodeString(rest, 0, cut)) > kMaxTextWidth) --cut;
      // A cut in front of a trailing surrogate would split a pair, so it moves back by one.
      if (cut > 0 && cut < rest.length() && U16_IS_TRAIL(rest[cut])) --cut;
      // At 0 the rest begins with a pair that cannot be split. It stays as one line, too wide,
      // since cutting nothing off would loop forever.
      if (cut <= 0) break;
      // At the last place the line may break (between words, or around Japanese characters),
      // where there is one in what fits.
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createLineInstance(icu::Locale::getJapanese(), status));
      if (U_SUCCESS(status)) {
        breaks->setText(rest);
        // The search is for a boundary before cut + 1, so one exactly at cut counts: with cut 10
        // and a break at 10 the line keeps all 10 units. A result of 0 is the start of the text
        // and would give an empty line.
        const int32_t at = breaks->preceding(cut + 1);
        if (at > 0 && at != icu::BreakIterator::DONE) cut = at;
      }
      lines.emplace_back(rest, 0, cut);
      rest.remove(0, cut);
    }
    lines.push_back(rest);
    start = end + 1;
  }
  return lines;
}

// All sizes are in pixels, with the origin at the window's top left corner.
struct Layout {
  int width = 0, height = 0, lineHeight = 0;
  RECT button{};
  std::vector<icu::UnicodeString> lines;
};

// The negative height asks for a character height of 15 rather than a cell height. Measuring and
// drawing both take their font here, so the widths agree; the caller deletes it.
HFONT messageFont() {
  return CreateFontW(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS UI Gothic");
}

// Measures on a one-pixel surface, as nothing is drawn. For two lines of height 20, the widest
// 300, the width is 340, the button spans 126 to 214 across and 80 to 108 down, and the height is
// 128.
Layout layOut(const icu::UnicodeString& text) {
  Layout l;
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  HDC dc = gdi::createContextForSurface(probe, 96);
  HFONT font = messageFont();
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  l.lineHeight = GetTextMetricsW(dc, &tm) && tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) + 4 : 20;
  l.lines = wrapLines(dc, text);
  int widest = 0;
  for (const icu::UnicodeString& line : l.lines) widest = std::max(widest, textWidth(dc, line));
  // The font must be out of the context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  cairo_surface_destroy(probe);
  l.width = std::max(widest, 3 * kButtonWidth) + 2 * kMargin;
  const int textBottom = kMargin + static_cast<int>(l.lines.size()) * l.lineHeight;
  l.button = RECT{(l.width - kButtonWidth) / 2, textBottom + kMargin, (l.width + kButtonWidth) / 2,
                  textBottom + kMargin + kButtonHeight};
  l.height = l.button.bottom + kMargin;
  return l;
}

// The window's picture: the text, and the button with its label.
cairo_surface_t* drawPicture(const Layout& l) {
  // The caller owns the returned surface and destroys it.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, l.width, l.height);
  HDC dc = gdi::createContextForSurface(image, 96);
  HBRUSH face = CreateSolidBrush(kFace);
  const RECT all{0, 0, l.width, l.height};
  FillRect(dc, &all, face);
  HFONT font = messageFont();
  HGDIOBJ oldFont = SelectObject(dc, font);
  // Otherwise each line would be painted on a box of the background colour, over the grey face.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  int y = kMargin;
  for (const icu::UnicodeString& line : l.lines) {
    if (!line.isEmpty()) TextOutW(dc, kMargin, y, line.getBuffer(), line.length());
    y += l.lineHeight;
  }
  HPEN pen = CreatePen(0, 1, RGB(0x70, 0x70, 0x70));
  HGDIOBJ oldPen = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, l.button.left, l.button.top, l.button.right, l.button.bottom);
  RECT label = l.button;
  DrawTextW(dc, u"OK", 2, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  DeleteObject(font);
  DeleteObject(reinterpret_cast<HGDIOBJ>(face));
  DeleteDC(dc);
  cairo_surface_flush(image);
  return image;
}

// Sets the title twice, as the older WM_NAME and as the UTF-8 property that newer window managers
// prefer; the title must be UTF-8.
void setTitle(Display* x, Window w, const char* title) {
  XStoreName(x, w, title);
  const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
  XChangeProperty(x, w, XInternAtom(x, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  XClassHint hint{const_cast<char*>("formpen"), const_cast<char*>("Formpen")};
  XSetClassHint(x, w, &hint);
  const Atom dialog = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  // Xlib takes format 32 data as an array of longs, which an Atom matches in size, and the count
  // is in elements.
  XChangeProperty(x, w, XInternAtom(x, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dialog), 1);
}

}  // namespace

bool ShowMessageWithoutWindowModule(const icu::UnicodeString& text) {
  if (!onXDisplay()) return false;
  Display* x = XOpenDisplay(nullptr);
  if (!x) return false;
  const Layout layout = layOut(text);
  cairo_surface_t* picture = drawPicture(layout);
  const int screen = DefaultScreen(x);
  const Window w = XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, static_cast<unsigned>(layout.width),
                                       static_cast<unsigned>(layout.height), 0, BlackPixel(x, screen),
                                       WhitePixel(x, screen));
  setTitle(x, w, "Formpen");
  XSizeHints size{};
  // Equal minimum and maximum sizes ask the window manager to keep the size fixed, as the picture
  // is never laid out again.
  size.flags = PMinSize | PMaxSize;
  size.min_width = size.max_width = layout.width;
  size.min_height = size.max_height = layout.height;
  XSetWMNormalHints(x, w, &size);
  Atom close = XInternAtom(x, "WM_DELETE_WINDOW", False);
  // With this the close button arrives as a ClientMessage; without it the window manager may cut
  // the connection, and Xlib then ends the process.
  XSetWMProtocols(x, w, &close, 1);
  // Chosen before the window is mapped, so that the first Expose is not missed.
  XSelectInput(x, w, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  XMapRaised(x, w);
  cairo_surface_t* surface =
      cairo_xlib_surface_create(x, w, DefaultVisual(x, screen), layout.width, layout.height);
  auto paint = [&] {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    XFlush(x);
  };
  const RECT& b = layout.button;
  for (bool done = false; !done;) {
    XEvent e;
    XNextEvent(x, &e);
    switch (e.type) {
      case Expose:
        // The count tells how many more Expose events follow; painting copies the whole picture,
        // so once at the last is enough.
        if (e.xexpose.count == 0) paint();
        break;
      case KeyPress: {
        // Index 0 is the key without modifiers, so Shift or Caps Lock makes no difference.
        const KeySym key = XLookupKeysym(&e.xkey, 0);
        done = key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
        break;
      }
      case ButtonRelease:
        // The release alone decides. The right and bottom edges lie outside: a button from 126 to
        // 214 takes x from 126 to 213.
        done = e.xbutton.button == Button1 && e.xbutton.x >= b.left && e.xbutton.x < b.right &&
               e.xbutton.y >= b.top && e.xbutton.y < b.bottom;
        break;
      case ClientMessage:
        done = static_cast<Atom>(e.xclient.data.l[0]) == close;
        break;
      case DestroyNotify:
        done = true;
        break;
      default:
        break;
    }
  }
  // The cairo surface draws on the window through this connection, so it goes first, then the
  // window, then the display.
  cairo_surface_destroy(surface);
  cairo_surface_destroy(picture);
  XDestroyWindow(x, w);
  XCloseDisplay(x);
  return true;
}
