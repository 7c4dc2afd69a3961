// Undo records of the edit box.
#include "textpane/eb_command.h"

#include <algorithm>

namespace QxEditbox {

// Must run before the edit, while the text and attributes about to go can still be copied.
void EbCommand::setCommand(COMMANDTYPE type, EbFormatter& f) {
  m_type = type;
  switch (type) {
    case COMMAND_DELETE:
    case COMMAND_BACKSPACE: {
      m_start = f.getCursor();
      UnicodeString text;
      std::vector<EbAttr> attrs;
      f.copyChar(text, attrs);
      // Repeated keys grow one record. Delete adds behind and Backspace in front: removing "c" and
      // then "b" leaves "bc".
      if (type == COMMAND_DELETE) {
        m_text.append(text);
        m_attrs.insert(m_attrs.end(), attrs.begin(), attrs.end());
      } else {
        m_text.insert(0, text);
        m_attrs.insert(m_attrs.begin(), attrs.begin(), attrs.end());
      }
      break;
    }
    case COMMAND_DELETE_SELECTION:
    case COMMAND_REMOVE:
      m_start = f.getSelectStartPosition();
      f.copySelectRange(m_text, m_attrs);
      break;
    case COMMAND_INSERT:
    case COMMAND_REINSERT:
    case COMMAND_TYPING: m_start = f.getCursor(); break;
    case COMMAND_ATTRIBUTE:
      m_start = f.getSelectStartPosition();
      m_end = f.getSelectEndPosition();
      f.copySelectRange(m_attrs);
      break;
    default: break;
  }
}

// Runs after the edit, when the cursor stands behind the inserted text and gives the end of the
// range to undo.
void EbCommand::endCommand(EbFormatter& f) {
  if (m_type == COMMAND_INSERT || m_type == COMMAND_REINSERT || m_type == COMMAND_TYPING) m_end = f.getCursor();
}

void EbCommand::reinsert(EbFormatter& f) const {
  const int32_t at = f.getCursor();
  // Goes by code point, so a surrogate pair is inserted whole, while i still counts UTF-16 units
  // to index m_attrs. A unit without a record takes the default attribute.
  for (int32_t i = 0; i < m_text.length(); i = m_text.moveIndex32(i, 1)) {
    UnicodeString one;
    one.append(m_text.char32At(i));
    f.insertText(one, size_t(i) < m_attrs.size() ? m_attrs[size_t(i)] : f.getDefault());
  }
  // Insertion may give CJK characters another face; the records come back as saved.
  if (!m_attrs.empty()) f.replaceAttr(at, m_attrs);
}

void EbCommand::undo(EbFormatter& f) {
  switch (m_type) {
    case COMMAND_DELETE:
    case COMMAND_BACKSPACE:
      if (!f.setCursorPosition(m_start, 0)) return;
      reinsert(f);
      break;
    case COMMAND_DELETE_SELECTION:
      if (!f.setCursorPosition(m_start, 0)) return;
      // Set before the reinsertion, so that the selection can span the text coming back;
      // COMMAND_REMOVE restores without it.
      f.startSelectRange();
      reinsert(f);
      break;
    case COMMAND_REMOVE:
      if (!f.setCursorPosition(m_start, 0)) return;
      reinsert(f);
      break;
    case COMMAND_INSERT:
    case COMMAND_TYPING:
      // A range that no longer fits the text is left alone.
      if (m_start < 0 || m_end < m_start || m_end > f.getLength()) return;
      f.setSelectRange(m_start, m_end);
      f.deleteSelectRange();
      break;
    case COMMAND_ATTRIBUTE:
      if (m_start >= 0) f.replaceAttr(m_start, m_attrs);
      break;
    default: break;
  }
}

}  // namespace QxEditbox
