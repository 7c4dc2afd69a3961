// The edit box window's commands: character attributes, the clipboard in
// plain and attributed form, and undo and redo over the window's own lists.
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "gdi/gdi_dc.h"
#include "textpane/edit_box_wnd.h"

namespace QxEditbox {

namespace {

// Changes text attributes, moves text through the clipboard, and replays edits backwards and
// forwards. An edit takes a pair of entries in m_undo: the first is blank or records a selection
// deleted on the way, the second holds the edit itself. Undo takes one pair off the back of m_undo
// and pushes the opposites onto m_redo, second entry first, so that Redo meets the deleted
// selection before the edit. A command is recorded before the formatter changes, because it has to
// see the old state.
QClipboard* ebeClipboard() { return QGuiApplication::clipboard(); }

}  // namespace

// Attributes ----------------------------------------------------------------

void EditBoxWnd::ApplyAttr(const EbAttr& attr, int32_t kinds) {
  if (m_formatter.isSelected()) {
    HideCaret();
    m_redo.clear();
    // The first entry stays blank to keep the list in pairs. setCommand must run before setAttr,
    // or the old attributes would be gone.
    m_undo.emplace_back();
    m_undo.emplace_back();
    m_undo.back().setCommand(COMMAND_ATTRIBUTE, m_formatter);
    m_formatter.setAttr(attr, kinds);
    Grow();
    Redraw();
  } else {
    // With no selection this sets only the typing attribute, so nothing goes on the undo list and
    // m_redo is kept.
    m_formatter.setAttr(attr, kinds);
    // The first line's height may follow the typing attribute.
    if (m_formatter.getCursor() == 0) Redraw();
  }
}

void EditBoxWnd::SetFontFaceName(const UnicodeString& face) {
  EbAttr a;
  a.setFaceName(face);
  HDC dc = GetDC();
  // Finding the true face name takes a device context, which is released before ApplyAttr repaints
  // the window.
  a.setTrueFaceName(dc);
  ReleaseDC(dc);
  ApplyAttr(a, ATTR_FACE);
}

void EditBoxWnd::SetFontSize(int size) {
  if (size <= 0) return;
  EbAttr a;
  a.setFontSize(size);
  ApplyAttr(a, ATTR_SIZE);
}

void EditBoxWnd::SetFontBold(bool bold) {
  EbAttr a;
  a.setFontBold(bold);
  ApplyAttr(a, ATTR_WEIGHT);
}

void EditBoxWnd::SetFontItalic(bool italic) {
  EbAttr a;
  a.setFontItalic(italic);
  ApplyAttr(a, ATTR_ITALIC);
}

void EditBoxWnd::SetTextColor(const QXColor& color) {
  EbAttr a;
  a.m_textColor = color;
  ApplyAttr(a, ATTR_COLOR | ATTR_UNDERLINE_FOLLOWS | ATTR_STRIKEOUT_FOLLOWS);
}

void EditBoxWnd::SetTextUnderline(bool underline) {
  EbAttr a;
  // An underline is held as a colour, and transparent means there is none. Strikeout works the
  // same way.
  a.m_underlineColor = underline ? a.m_textColor : QXColor::getTransparent();
  ApplyAttr(a, ATTR_UNDERLINE);
}

void EditBoxWnd::SetTextStrikeout(bool strikeout) {
  EbAttr a;
  a.m_strikeoutColor = strikeout ? a.m_textColor : QXColor::getTransparent();
  ApplyAttr(a, ATTR_STRIKEOUT);
}

// Availability --------------------------------------------------------------

bool EditBoxWnd::CanCopy() const { return !m_composing && m_formatter.isSelected(); }
bool EditBoxWnd::CanCut() const { return !m_composing && m_formatter.isSelected() && !IsReadOnly(); }

bool EditBoxWnd::CanPaste() const {
  if (m_composing || IsReadOnly()) return false;
  const QMimeData* data = ebeClipboard()->mimeData();
  return data && data->hasText();
}

bool EditBoxWnd::CanDelete() const {
  return !m_composing && !IsReadOnly() &&
         (m_formatter.isSelected() || m_formatter.getCursor() < m_formatter.getLength());
}

bool EditBoxWnd::CanSelectAll() const { return !m_composing && m_formatter.getLength() > 0; }
// Undo needs a whole pair; a single entry is only the opened half of one.
bool EditBoxWnd::CanUndo() const { return !m_composing && m_undo.size() > 1; }
bool EditBoxWnd::CanRedo() const { return !m_composing && !m_redo.empty(); }

// Clipboard -----------------------------------------------------------------

void EditBoxWnd::Copy() {
  UnicodeString text;
  std::vector<EbAttr> attrs;
  m_formatter.copySelectRange(text, attrs);
  // The clipboard takes ownership of this object in setMimeData, so it is not deleted here.
  auto* data = new QMimeData;
  data->setText(QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length()));
  // The attributes travel beside the plain text as a second format, which Paste looks for. Other
  // programs can still read the text.
  const std::string runs = EncodeClipboardRuns(attrs);
  data->setData(QString::fromLatin1(kClipboardMimeType), QByteArray(runs.data(), qsizetype(runs.size())));
  ebeClipboard()->setMimeData(data);
}

void EditBoxWnd::Cut() {
  // Copy has to come first, since Delete removes the selection that Copy reads.
  Copy();
  Delete();
}

void EditBoxWnd::Paste() {
  const QMimeData* data = ebeClipboard()->mimeData();
  if (!data || !data->hasText()) return;
  const QString plain = data->text();
  UnicodeString text(reinterpret_cast<const UChar*>(plain.utf16()), int32_t(plain.size()));
  // The text ends at its first 0, as the system's text does.
  if (const int32_t nul = text.indexOf(UChar(0)); nul >= 0) text.truncate(nul);
  // Read only after the text has been cut at its 0, because the decoder is given the length that
  // will really be inserted. If it fails, the text goes in plain.
  const QByteArray raw = data->data(QString::fromLatin1(kClipboardMimeType));
  std::vector<EbClipboardRun> runs;
  const bool attributed =
      !raw.isEmpty() && DecodeClipboardRuns(std::string(raw.constData(), size_t(raw.size())), text.length(), runs);

  HideCaret();
  m_redo.clear();
  m_undo.emplace_back();
  if (m_formatter.isSelected()) {
    m_undo.back().setCommand(COMMAND_DELETE_SELECTION, m_formatter);
    // The count is the distance from the start of the selection to the caret: 4 for a selection
    // from 3 to 7 with the caret at 7, and 0 with the caret at 3.
    const Measure m = MeasureBefore(m_formatter.getCursor() - m_formatter.getSelectStartPosition());
    m_formatter.deleteSelectRange();
    RedrawAfter(m);
    SendNotify(EBN_CHANGE);
    Grow();
  }
  m_formatter.clearSelect();
  const Measure m = MeasureBefore();
  m_undo.emplace_back();
  m_undo.back().setCommand(COMMAND_INSERT, m_formatter);
  if (attributed) {
    // The runs divide the text in order: lengths 3 and 2 over "abcde" insert "abc" with the first
    // attribute and "de" with the second.
    int32_t p = 0;
    for (const EbClipboardRun& r : runs) {
      m_formatter.insertText(text.tempSubString(p, r.length), r.attr);
      p += r.length;
    }
  } else {
    m_formatter.inputString(text);
  }
  m_undo.back().endCommand(m_formatter);
  RedrawAfter(m);
  Grow();
  if (IsWindow() && HasFocus()) SetCaret();
}

void EditBoxWnd::Delete() {
  DeleteKey(COMMAND_DELETE);
}

// Undo and redo -------------------------------------------------------------

void EditBoxWnd::ReplayStep(EbCommand& step, std::vector<EbCommand>& into, COMMANDTYPE opposite, bool overRange,
                            Measure& m) {
  // The caret goes to the start of the step before measuring, so the repaint begins where the text
  // will change and not where the user left the caret.
  m_formatter.clearSelect();
  m_formatter.setCursorPosition(step.getStart(), 0);
  m = MeasureBefore();
  // Text that was inserted or restyled is selected first, so the opposite command can record it
  // before it changes. Text typed from 2 to 5 is selected as 2 to 5. A deleted stretch is not in
  // the document, so there is nothing to select.
  if (overRange) m_formatter.setSelectRange(step.getStart(), step.getEnd());
  // The new entry goes into the other list, so the reference to step stays valid while this vector
  // grows.
  into.emplace_back();
  into.back().setCommand(opposite, m_formatter);
  step.undo(m_formatter);
  into.back().endCommand(m_formatter);
}

void EditBoxWnd::Undo() {
  if (m_undo.size() < 2) return;
  HideCaret();
  if (m_formatter.isSelected()) InvalidateCaret(m_formatter.getSelectStart(), -1, 0);
  Measure m = MeasureBefore();
  auto caretTo = [this](int32_t pos) {
    m_formatter.clearSelect();
    m_formatter.setCursorPosition(pos, 0);
  };
  EbCommand& last = m_undo.back();
  switch (last.getCommand()) {
    case COMMAND_DELETE:
    case COMMAND_BACKSPACE:
      ReplayStep(last, m_redo, COMMAND_INSERT, false, m);
      // After a forward delete the caret belongs in front of the restored text, where it stood
      // when the key was pressed.
      if (last.getCommand() == COMMAND_DELETE) caretTo(last.getStart());
      break;
    case COMMAND_INSERT:
    case COMMAND_TYPING: ReplayStep(last, m_redo, COMMAND_REMOVE, true, m); break;
    case COMMAND_REMOVE: ReplayStep(last, m_redo, COMMAND_INSERT, false, m); break;
    case COMMAND_ATTRIBUTE: ReplayStep(last, m_redo, COMMAND_ATTRIBUTE, true, m); break;
    case COMMAND_DELETE_SELECTION: break;
    // A blank entry is answered with a blank one, which keeps m_redo in pairs.
    default: m_redo.emplace_back(); break;
  }
  m_undo.pop_back();
  RedrawAfter(m);
  Grow();
  // The pop has ended the life of last, so the other half of the pair is fetched anew.
  EbCommand& first = m_undo.back();
  if (first.getCommand() == COMMAND_DELETE_SELECTION) {
    Measure again;
    // For a paste over a selection m_redo now holds REMOVE, then REINSERT. Redo deletes the
    // REINSERT range again and then lets REMOVE bring the pasted text back.
    ReplayStep(first, m_redo, COMMAND_REINSERT, false, again);
    RedrawAfter(again);
    Grow();
  } else {
    m_redo.emplace_back();
  }
  m_undo.pop_back();
  if (IsWindow() && HasFocus()) SetCaret();
}

void EditBoxWnd::Redo() {
  if (m_redo.size() < 2) return;
  HideCaret();
  if (m_formatter.isSelected()) InvalidateCaret(m_formatter.getSelectStart(), -1, 0);
  Measure m = MeasureBefore();
  auto caretTo = [this](int32_t pos) {
    m_formatter.clearSelect();
    m_formatter.setCursorPosition(pos, 0);
  };
  EbCommand& last = m_redo.back();
  if (last.getCommand() == COMMAND_REINSERT) {
    caretTo(last.getStart());
    // Measured again because the caret has just moved to the start of the range to be deleted.
    m = MeasureBefore();
    m_formatter.setSelectRange(last.getStart(), last.getEnd());
    m_undo.emplace_back();
    m_undo.back().setCommand(COMMAND_DELETE_SELECTION, m_formatter);
    m_formatter.deleteSelectRange();
    m_undo.back().endCommand(m_formatter);
    RedrawAfter(m);
    Grow();
  } else {
    m_undo.emplace_back();
  }
  m_redo.pop_back();
  m = MeasureBefore();
  EbCommand& next = m_redo.back();
  switch (next.getCommand()) {
    case COMMAND_INSERT: ReplayStep(next, m_undo, COMMAND_REMOVE, true, m); break;
    case COMMAND_REMOVE: ReplayStep(next, m_undo, COMMAND_INSERT, false, m); break;
    case COMMAND_ATTRIBUTE: ReplayStep(next, m_undo, COMMAND_ATTRIBUTE, true, m); break;
    default: m_undo.emplace_back(); break;
  }
  m_redo.pop_back();
  RedrawAfter(m);
  Grow();
  if (IsWindow() && HasFocus()) SetCaret();
}

}  // namespace QxEditbox
