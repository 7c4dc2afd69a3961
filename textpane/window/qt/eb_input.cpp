// The edit box window's input: characters, keys, mouse, focus and the
// input method's composition shown inside the text.
#include <algorithm>

#include "gdi/gdi_dc.h"
#include "textpane/edit_box_wnd.h"

namespace QxEditbox {

// Turns characters, keys, mouse actions and input method events into formatter calls, undo entries
// and repaints. An edit follows a fixed course: measure the layout, hide the caret, record a
// command, change the formatter, close the command, then repaint, grow and set the caret again.
// The parity of m_undo is shared state: an even size means complete pairs, an odd size means a
// first entry is waiting for its second. A composition keeps a pair open from its start until its
// end or the loss of focus.
EditBoxWnd::Measure EditBoxWnd::MeasureBefore(int32_t count) {
  Measure m;
  m.pos = m_formatter.getInvalidatePosition(count);
  // The block height matters only when lines are not aligned to the start, as only then can a
  // change in it shift the lines already laid out.
  m.block = m_formatter.getLineAlign() != ALIGN_START ? m_formatter.getBlockProgressHeight() : 0;
  m.line = m_formatter.getCursorLineHeight();
  return m;
}

void EditBoxWnd::Finish(const Measure& m) {
  RedrawAfter(m);
  SendNotify(EBN_CHANGE);
  Grow();
  if (IsWindow()) SetCaret();
}

void EditBoxWnd::StartPair() {
  // A new edit makes the undone ones impossible to replay, so they are dropped. The caller fills
  // the first entry or leaves it blank, and adds the second.
  m_redo.clear();
  m_undo.emplace_back();
}

void EditBoxWnd::OnChar(UINT code, UINT, UINT) {
  if (IsReadOnly() || m_composing || code < 32) return;
  HideCaret();
  m_redo.clear();
  if (m_formatter.isSelected()) {
    m_undo.emplace_back();
    m_undo.back().setCommand(COMMAND_DELETE_SELECTION, m_formatter);
    Measure m = MeasureBefore();
    // The repaint must begin at the start of the selection, wherever in it the caret stands.
    m.pos = m_formatter.getSelectStart();
    m_formatter.deleteSelectRange();
    Finish(m);
  }
  m_formatter.clearSelect();
  const Measure m = MeasureBefore();
  // Typing joins the previous step when the pairs are complete, the last entry is typing and it
  // ends at the caret. With "abc" typed from 0 to 3 and the caret at 3, a "d" stretches the step
  // to 0 to 4, and a single Undo removes all four characters. Moving the caret away starts a new
  // step.
  if (!(m_undo.size() % 2 == 0 && !m_undo.empty() && m_undo.back().getCommand() == COMMAND_TYPING &&
        m_undo.back().getEnd() == m_formatter.getCursor())) {
    // If a selection was deleted above, its entry is already the first of the pair and the size is
    // odd, so no blank is added.
    if (m_undo.size() % 2 == 0) m_undo.emplace_back();
    m_undo.emplace_back();
    m_undo.back().setCommand(COMMAND_TYPING, m_formatter);
  }
  setKeyModifiers(IsShiftDown(), IsCtrlDown());
  m_formatter.inputChar(UChar32(code));
  m_undo.back().endCommand(m_formatter);
  RedrawAfter(m);
  Grow();
  if (IsWindow() && HasFocus()) SetCaret();
}

void EditBoxWnd::DeleteKey(COMMANDTYPE kind) {
  m_redo.clear();
  if (m_formatter.isSelected()) {
    HideCaret();
    StartPair();
    m_undo.back().setCommand(COMMAND_DELETE_SELECTION, m_formatter);
    const Measure m =
        MeasureBefore(m_formatter.getCursor() - m_formatter.getSelectStartPosition());
    m_formatter.deleteSelectRange();
    Finish(m);
    // The deletion sits in the first entry; a blank second one completes the pair.
    m_undo.emplace_back();
  } else if (m_formatter.getCursor() < m_formatter.getLength()) {
    const Measure m = MeasureBefore();
    HideCaret();
    const int32_t here = m_formatter.getCursor();
    // Repeated deletes stay at one position, so the earlier step starts at the caret. For
    // Backspace the caret has already moved back: after deleting at 2 it stands at 1, and the end
    // of the character at 1 is 2, where the earlier step starts.
    const int32_t joinAt = kind == COMMAND_DELETE ? here : m_formatter.getCharLimit(here);
    const bool join = m_undo.size() % 2 == 0 && !m_undo.empty() && m_undo.back().getCommand() == kind &&
                      m_undo.back().getStart() == joinAt;
    if (!join) {
      // Both entries are added at once, the first left blank because no selection was deleted.
      m_undo.emplace_back();
      m_undo.emplace_back();
    }
    m_undo.back().setCommand(kind, m_formatter);
    m_formatter.deleteChar();
    m_undo.back().endCommand(m_formatter);
    Finish(m);
  }
  m_formatter.clearSelect();
}

void EditBoxWnd::OnKeyDown(UINT key, UINT, UINT) {
  setKeyModifiers(IsShiftDown(), IsCtrlDown());
  switch (key) {
    case 8:  // Backspace
      if (IsReadOnly()) return;
      if (!m_formatter.isSelected()) {
        // Backspace is a step back followed by a forward delete. At the start of the text the
        // caret cannot move and nothing happens.
        if (!m_formatter.setCursorPosition(m_formatter.getCursor(), -1)) return;
      }
      DeleteKey(COMMAND_BACKSPACE);
      return;
    case 46:  // Delete
      if (IsReadOnly()) return;
      DeleteKey(COMMAND_DELETE);
      return;
    case 9: SendNotify(EBN_TAB); return;
    case 13:
      if ((GetStyle() & ES_WANTRETURN) && !IsReadOnly()) {
        if (m_formatter.isSelected()) {
          // The selection's rectangle has to be read before clearSelect drops it.
          InvalidateCaret(m_formatter.getSelectStart(), -1, 0);
          m_formatter.clearSelect();
        }
        const Measure m = MeasureBefore();
        HideCaret();
        StartPair();
        m_undo.emplace_back();
        m_undo.back().setCommand(COMMAND_INSERT, m_formatter);
        m_formatter.inputChar(0x0A);
        m_undo.back().endCommand(m_formatter);
        Finish(m);
      } else {
        SendNotify(EBN_RETURN);
      }
      return;
    case 27: SendNotify(EBN_ESCAPE); return;
    default: break;
  }
  const bool selectedBefore = m_formatter.isSelected();
  // Taken before onKey, which moves the caret or changes the selection. It marks where the old
  // picture begins to be out of date.
  const QXRectT<int32_t> before = selectedBefore ? m_formatter.getSelectStart() : m_formatter.getCaret();
  if (m_formatter.onKey(int(key))) {
    HideCaret();
    const bool selectedAfter = m_formatter.isSelected();
    // Four cases: a selection that vanished is repainted from its old start, one that appeared
    // from the old caret and the new one, one that changed from its old start and the new caret.
    // With none before or after, only the caret moves.
    if (selectedBefore != selectedAfter) {
      InvalidateCaret(before, -1, 0);
      if (!selectedAfter) {
        SetCaret();
        return;
      }
    } else if (!selectedBefore) {
      SetCaret();
      return;
    } else {
      InvalidateCaret(before, -1, 0);
    }
    InvalidateCaret(m_formatter.getCaret(), -1, 0);
    SetCaret();
    return;
  }
  // OnChar sends no change notice for the character it inserts; the notice goes out here on the
  // key press. Keys in these ranges do not send it.
  const bool silent = (key >= 8 && key <= 47) || (key >= 91 && key <= 95) || (key >= 112 && key <= 145);
  if (!IsReadOnly() && !silent) SendNotify(EBN_CHANGE);
}

// Mouse ---------------------------------------------------------------------

void EditBoxWnd::OnLButtonDown(UINT, POINT p) {
  if (!HasFocus()) SetFocus();
  // A press soon after a double click is the third click: the selected word is widened to whole
  // lines, from the start of its first line to the end of its last. Capture is not taken, so
  // moving the mouse afterwards does not drag.
  if (m_tripleClick) {
    m_tripleClick = false;
    if (m_formatter.isSelected()) {
      const int32_t s = m_formatter.getLineStart(m_formatter.getSelectStartPosition());
      const int32_t e = m_formatter.getLineEnd(m_formatter.getSelectEndPosition());
      m_formatter.setSelectRange(s, e);
      InvalidateCaret(m_formatter.getSelectStart(), -1, 0);
    }
    return;
  }
  SetCapture();
  OnMouse(p, false);
}

void EditBoxWnd::OnButtonDown() {
  if (!HasFocus()) SetFocus();
  const POINT p = GetCursorPos();
  SetCapture();
  OnMouse(p, false);
}

void EditBoxWnd::OnMouseMove(UINT, POINT p) {
  if (HasCapture()) OnMouse(p, true);
}

void EditBoxWnd::OnLButtonUp(UINT, POINT) { ReleaseCapture(); }

void EditBoxWnd::OnLButtonDblClk(UINT, POINT) {
  if (m_formatter.isSelected()) return;
  m_formatter.selectWord();
  if (m_formatter.isSelected()) {
    InvalidateCaret(m_formatter.getSelectStart(), -1, 0);
    // The timer limits how long the next press counts as a third click; OnTimer clears the flag
    // when the double click time has passed.
    SetTimer(CARET_TIMER, GetDoubleClickTime());
    m_tripleClick = true;
  }
}

void EditBoxWnd::OnTimer(UINT id) {
  if (id == CARET_TIMER) {
    KillTimer(CARET_TIMER);
    m_tripleClick = false;
  }
}

void EditBoxWnd::OnMouse(POINT p, bool extend) {
  RECT c;
  GetClientRect(&c);
  // Converts the pixel to the formatter's axes, with x along the line and y across the lines; this
  // is the reverse of ToClient. In TB_RL with the client's right edge at 200, the point (180, 30)
  // gives 30 pixels along and 20 across, which at 96 dpi and scale 1 is (450, 300).
  QXPointT<int32_t> q(0, 0);
  switch (GetWritingMode().getIndex()) {
    case QXWritingMode::LR_TB: q = QXPointT<int32_t>(FromX(p.x), FromY(p.y)); break;
    case QXWritingMode::TB_RL: q = QXPointT<int32_t>(FromY(p.y), FromX(c.right - p.x)); break;
    case QXWritingMode::RL_BT: q = QXPointT<int32_t>(FromX(c.right - p.x), FromY(c.bottom - p.y)); break;
    case QXWritingMode::BT_LR: q = QXPointT<int32_t>(FromY(c.bottom - p.y), FromX(p.x)); break;
    default: break;
  }
  const bool selectedBefore = m_formatter.isSelected();
  const QXRectT<int32_t> before = selectedBefore ? m_formatter.getSelectStart() : m_formatter.getCaret();
  const QXRectT<int32_t> caretBefore = m_formatter.getCaret();
  setKeyModifiers(IsShiftDown(), IsCtrlDown());
  if (!m_formatter.onMouse(q, extend)) return;
  const bool selectedAfter = m_formatter.isSelected();
  if (!selectedBefore && !selectedAfter) {
  } else if (selectedBefore && !selectedAfter) {
    InvalidateCaret(before, -1, 0);
  } else if (!selectedBefore) {
    InvalidateCaret(before, -1, 0);
    InvalidateCaret(m_formatter.getCaret(), -1, 0);
  } else {
    // While a selection is being dragged, only the stretch between the old and the new caret
    // changes, so its fixed end is not invalidated.
    InvalidateCaret(caretBefore, -1, 0);
    InvalidateCaret(m_formatter.getCaret(), -1, 0);
  }
  SetCaret();
}

// Focus ---------------------------------------------------------------------

void EditBoxWnd::OnSetFocus() {
  if (IsReadOnly()) EnableInputMethod(false);
  SetCaret();
  SendNotify(EBN_SETFOCUS);
}

void EditBoxWnd::OnKillFocus() {
  HideCaret();
  // Measured while the composed text is still in place, as cancelImeString takes it out.
  const Measure m = MeasureBefore();
  if (m_formatter.cancelImeString(0)) RedrawAfter(m);
  if (m_composing) {
    // The composition ends with the focus; close its pair as its end would.
    if (m_undo.size() % 2 == 1) {
      if (m_undo.back().getCommand() != COMMAND_NONE) m_undo.emplace_back();
      else m_undo.pop_back();
    }
    m_composing = false;
  }
  // Forced, so that an expandable box may also shrink to its text when focus leaves.
  Expand(true);
  SendNotify(EBN_KILLFOCUS);
}

// The input method ----------------------------------------------------------

void EditBoxWnd::OnImeStartComposition() {
  m_composing = true;
  SetImeFont();
  // Opens the first entry of a pair and leaves the size odd. The second comes with the
  // composition's result or at its end.
  m_undo.emplace_back();
  if (m_formatter.isSelected()) {
    HideCaret();
    m_redo.clear();
    m_undo.back().setCommand(COMMAND_DELETE_SELECTION, m_formatter);
    const Measure m = MeasureBefore(m_formatter.getCursor() - m_formatter.getSelectStartPosition());
    m_formatter.deleteSelectRange();
    RedrawAfter(m);
    SendNotify(EBN_CHANGE);
    Grow();
    if (IsWindow()) SetCaret();
  }
  m_formatter.clearSelect();
}

void EditBoxWnd::OnImeComposition(const ImeComposition& c) {
  if (IsReadOnly()) return;
  if (c.result.length() > 0) {
    HideCaret();
    const Measure first = MeasureBefore();
    m_formatter.cancelImeString(0);
    // Removing the provisional text can move the caret's line, so the layout is measured before
    // and after and both places are repainted.
    const Measure second = MeasureBefore();
    if (m_undo.empty()) m_undo.emplace_back();
    // Only the first result in a composition opens the INSERT entry; later ones extend it. m_redo
    // is cleared here and not at the start, so a cancelled composition with no selection leaves
    // Redo available.
    if (m_undo.size() % 2 == 1) {
      m_redo.clear();
      m_undo.emplace_back();
      m_undo.back().setCommand(COMMAND_INSERT, m_formatter);
    }
    // Steps by code point, so a surrogate pair reaches inputChar as one character.
    for (int32_t i = 0; i < c.result.length(); i = c.result.moveIndex32(i, 1))
      m_formatter.inputChar(c.result.char32At(i));
    m_undo.back().endCommand(m_formatter);
    RedrawAfter(first);
    RedrawAfter(second);
    SendNotify(EBN_CHANGE);
    Grow();
    if (IsWindow()) SetCaret();
  }
  if (c.composition.length() > 0) {
    HideCaret();
    const int32_t lineBefore = m_formatter.getCursorLineHeight();
    // Only the composed text from delta onwards is replaced. With 5 characters shown and
    // deltaStart 3, the last 2 are measured and cancelled; a negative start counts as 0 and a
    // start of 9 as 5.
    const int32_t delta = std::clamp(c.deltaStart < 0 ? 0 : c.deltaStart, 0, m_formatter.getImeCharCount());
    Measure first = MeasureBefore(m_formatter.getImeCharCount() - delta);
    // Both measurements carry the line height from before the cancel, so the repaint compares
    // against what was on screen.
    first.line = lineBefore;
    m_formatter.cancelImeString(delta);
    Measure second = MeasureBefore();
    second.line = lineBefore;
    m_formatter.inputImeString(c.composition, c.clauses, c.attributes, c.cursor, delta);
    RedrawAfter(first);
    if (delta == 0) RedrawAfter(second);
    Grow();
    if (IsWindow()) SetCaret();
  }
}

void EditBoxWnd::OnImeEndComposition() {
  HideCaret();
  const Measure m = MeasureBefore();
  if (m_formatter.cancelImeString(0)) {
    RedrawAfter(m);
    Grow();
  }
  if (IsWindow()) SetCaret();
  if (m_undo.size() % 2 == 1) {
    // An entry holding a deleted selection gets a blank partner, so that it can be undone. A blank
    // entry means that nothing happened, and it is removed.
    if (m_undo.back().getCommand() != COMMAND_NONE) m_undo.emplace_back();
    else m_undo.pop_back();
  }
  m_composing = false;
}

RECT EditBoxWnd::GetIMECandidatePosition() {
  const QXRectT<int32_t> r = m_formatter.getImeCandidatePosition();
  RECT c;
  GetClientRect(&c);
  switch (GetWritingMode().getIndex()) {
    // The result has no thickness along the line: it is the starting edge of the rectangle, as
    // tall as the line in horizontal modes and as wide as the line in vertical ones.
    case QXWritingMode::LR_TB: return RECT{X(r.left), Y(r.top), X(r.left), Y(r.bottom)};
    case QXWritingMode::TB_RL: return RECT{c.right - X(r.bottom), Y(r.left), c.right - X(r.top), Y(r.left)};
    case QXWritingMode::RL_BT:
      return RECT{c.right - X(r.left), c.bottom - Y(r.bottom), c.right - X(r.left), c.bottom - Y(r.top)};
    case QXWritingMode::BT_LR: return RECT{c.left + X(r.top), c.bottom - Y(r.left), c.left + X(r.bottom), c.bottom - Y(r.left)};
    default: return c;
  }
}

void EditBoxWnd::SetImeFont() {
  if (!IsWindow()) return;
  const EbAttr a = m_formatter.getDefaultAttr(QXCommonNS::QXScript(USCRIPT_JAPANESE));
  ImeFont f;
  // Negative, because a Windows font height below zero means character height and not cell height.
  // A size of 240 at 96 dpi and scale 1 gives -16.
  f.height = -int(float(ebMulDiv(a.getFontSize(), LogPixels(), 1440)) * m_scaling);
  f.weight = a.getFontWeight();
  f.italic = a.getFontItalic();
  const bool vertical = GetWritingMode().isVertical();
  // The name field holds 31 units; a longer face is cut there.
  UnicodeString face = a.getFaceName();
  // A leading @ selects a Windows face's vertical glyphs. It goes in before the cut, so it counts
  // towards the 31 units.
  if (vertical) face.insert(0, u'@');
  if (face.length() > 31) face.truncate(31);
  f.face = face;
  // The angle is in tenths of a degree, so 2700 is 270 degrees.
  f.escapement = vertical ? 2700 : 0;
  SetImeCompositionFont(f);
}

}  // namespace QxEditbox
