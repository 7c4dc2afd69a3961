// The window base class: a child window over a Qt widget with the messages
// as virtual handlers, the window's styles and control id, painting into a
// GDI context over cairo, a system caret, timers, mouse capture and the
// notifications sent to the parent. This header needs no Qt; the functions
// are defined in the window half (platform_mfc_window), so only window code
// may create or call a CWnd.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

class QWidget;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Window styles and show commands.
#ifndef TRUE
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
#endif
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x20;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;
inline constexpr UINT SWP_NOSIZE = 0x1;
inline constexpr UINT SWP_NOMOVE = 0x2;
inline constexpr UINT SWP_NOZORDER = 0x4;
inline constexpr UINT WM_NOTIFY = 0x004E;
// Cursors of a window class.
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_IBEAM = 32513;

struct NMHDR {
  void* hwndFrom;
  uintptr_t idFrom;
  UINT code;
};

struct CREATESTRUCT {
  DWORD style = 0;
  DWORD dwExStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  // The window class: its name, its cursor and whether it was registered.
  icu::UnicodeString lpszClass;
  int cursor = IDC_ARROW;
};

// One state of an input method composition as the window system reports it:
// the committed text, the composition with its clause boundaries (from 0 to
// its length), one attribute byte per unit (0 input, 1 target converted,
// 2 converted, 3 target not converted), the cursor, and how many leading
// units are unchanged since the last state (-1: not reported).
struct ImeComposition {
  icu::UnicodeString result;
  icu::UnicodeString composition;
  std::vector<int32_t> clauses;
  std::vector<uint8_t> attributes;
  int32_t cursor = 0;
  int32_t deltaStart = -1;
};

class CWndWidget;

class CWnd {
public:
  CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  virtual ~CWnd();

  // Makes the window as a child of parent (PreCreateWindow may change the
  // structure or refuse). The result is 0 on failure.
  BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, QWidget* parent, UINT id);
  void DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

  // The window's widget (null before creation) and the CWnd of a widget.
  QWidget* GetSafeHwnd() const;
  static CWnd* FromHandle(QWidget* widget);
  bool IsWindow() const { return GetSafeHwnd() != nullptr; }
  DWORD GetStyle() const { return m_style; }
  DWORD GetExStyle() const { return m_exStyle; }
  void ModifyStyle(DWORD remove, DWORD add);
  UINT GetDlgCtrlID() const { return m_id; }
  QWidget* GetParent() const;

  // Geometry: the client rectangle, the window rectangle in the parent's
  // client coordinates (a child has no frame, so both have one size).
  void GetClientRect(RECT* rect) const;
  void GetWindowRectInParent(RECT* rect) const;
  // The window rectangle in screen (global) coordinates.
  void GetWindowRect(RECT* rect) const;
  void SetWindowPos(int x, int y, int cx, int cy, UINT flags);
  void MoveWindow(const RECT& rect, bool repaint = true);
  void ShowWindow(int command);
  bool IsWindowVisible() const;

  // Painting. Invalidated areas are painted by the next paint: first
  // OnEraseBkgnd for the areas invalidated with erasing (cleared to
  // transparent before), then OnPaint, both on the window's picture.
  void InvalidateRect(const RECT* rect, bool erase);
  void Invalidate(bool erase = true) { InvalidateRect(nullptr, erase); }
  void UpdateWindow();
  // A context for measuring, at the window's resolution; released with ReleaseDC.
  HDC GetDC() const;
  void ReleaseDC(HDC dc) const;
  // Inside OnPaint: the context on the window's picture and the area to paint.
  HDC PaintDC() const { return m_paintDC; }
  RECT PaintRect() const { return m_paintRect; }
  // The window's resolution (pixels per inch).
  int LogPixels() const;

  // Focus and capture.
  void SetFocus();
  bool HasFocus() const;
  void SetCapture();
  void ReleaseCapture();
  bool HasCapture() const { return m_capture; }
  // The modifier keys of the last key or mouse event.
  bool IsShiftDown() const { return m_shift; }
  bool IsCtrlDown() const { return m_ctrl; }
  // Cursor position in client coordinates.
  POINT GetCursorPos() const;
  // The input method: enabled or not for this window, and its font.
  void EnableInputMethod(bool enable);
  bool IsInputMethodEnabled() const;

  // Timers call OnTimer with their id until killed.
  void SetTimer(UINT id, UINT milliseconds);
  void KillTimer(UINT id);
  static UINT GetDoubleClickTime();

  // The caret: solid (width x height) or from a bitmap whose white pixels
  // invert the screen. HideCaret and ShowCaret count as the system's do.
  void CreateSolidCaret(int width, int height);
  void CreateCaret(HBITMAP bitmap);
  void DestroyCaret();
  void SetCaretPos(POINT p);
  void ShowCaret();
  void HideCaret();
  // The caret's state: position, size, mask (row-major, 1 inverts; empty
  // for a solid caret), and whether it is shown.
  POINT GetCaretPos() const { return m_caretPos; }
  SIZE GetCaretSize() const { return m_caretSize; }
  const std::vector<uint8_t>& GetCaretMask() const { return m_caretMask; }
  bool IsCaretShown() const { return m_caretCreated && m_caretHide == 0; }

  // A message to the parent: a parent that is a CWnd gets it in OnNotify, any
  // other parent through its notify handler.
  LRESULT SendNotifyToParent(NMHDR& header);
  static void SetNotifyHandler(QWidget* parent, std::function<void(const NMHDR&)> handler);

  // The candidate window's position and the composition font as the input
  // method asks for them (client pixels; height in pixels, negative for the
  // character height).
  struct ImeFont {
    icu::UnicodeString face;
    int height = 0;
    int weight = 400;
    bool italic = false;
    int escapement = 0;
  };
  void SetImeCompositionFont(const ImeFont& font) { m_imeFont = font; }
  const ImeFont& GetImeCompositionFont() const { return m_imeFont; }

protected:
  virtual BOOL OnEraseBkgnd(HDC dc);
  virtual void OnPaint() {}
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnMove(int x, int y);
  virtual void OnSetFocus() {}
  virtual void OnKillFocus() {}
  // Virtual key code (Windows numbering) with the repeat count.
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnChar(UINT code, UINT repeat, UINT flags);
  virtual void OnLButtonDown(UINT flags, POINT p);
  virtual void OnLButtonUp(UINT flags, POINT p);
  virtual void OnLButtonDblClk(UINT flags, POINT p);
  virtual void OnMouseMove(UINT flags, POINT p);
  virtual void OnTimer(UINT id);
  virtual void OnNotify(const NMHDR&) {}
  // The input method: a composition starts, changes, ends; the window
  // becomes active again while the input method still composes.
  virtual void OnImeStartComposition() {}
  virtual void OnImeComposition(const ImeComposition&) {}
  virtual void OnImeEndComposition() {}
  virtual void OnImeSetContext(bool /*active*/) {}
  // The input method asks where its candidate window goes (client pixels).
  virtual RECT OnImeCandidateRect() { return RECT{0, 0, 0, 0}; }

private:
  friend class CWndWidget;
  void PaintInto(const RECT& area);

  CWndWidget* m_widget = nullptr;
  DWORD m_style = 0;
  DWORD m_exStyle = 0;
  UINT m_id = 0;
  bool m_capture = false;
  bool m_shift = false;
  bool m_ctrl = false;
  // Areas waiting for erase.
  std::vector<RECT> m_eraseAreas;
  HDC m_paintDC = nullptr;
  RECT m_paintRect{0, 0, 0, 0};
  // The caret.
  bool m_caretCreated = false;
  int m_caretHide = 1;
  POINT m_caretPos{0, 0};
  SIZE m_caretSize{0, 0};
  std::vector<uint8_t> m_caretMask;
  bool m_caretBlinkOff = false;
  ImeFont m_imeFont;
};
