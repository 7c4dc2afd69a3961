// Caret rectangles, hit testing, cursor keys by writing mode, word
// selection and the repaint bands after an edit.
#include <algorithm>

#include <unicode/uscript.h>

#include "corelib/qxlang.h"
#include "textpane/eb_formatter.h"

namespace QxEditbox {

namespace {
int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// The last position the caret can take on a line, which is before its break: with the next line
// starting at 15, 14 after a break and 15 after a wrap.
int32_t lineEndPos(const EbLine& l) { return l.nextLineStart() - (l.isLinebreak() ? 1 : 0); }
}  // namespace

// The walk along a justified line includes the spread pl.q behind the character before pos, which
// is taken off again. Under ALIGN_BOTH this holds only where that character is a justify point. A
// walk of 500 with q 20, no offset and a start of 100 gives 580.
int32_t EbFormatter::getHorizontalPosition(int32_t pos, bool atLineEnd) {
  const EbLine line = getLine(pos, atLineEnd);
  const EbInlinePlacement pl = getInlinePlacement(line);
  int64_t x = walkToPosition(line, pl, pos);
  if (pl.q != 0 && pos > line.m_start) {
    const bool keep = pl.align == ALIGN_BOTH && !isJustifyPoint(getChar(getCharStart(pos - 1)));
    if (!keep) x -= pl.q;
  }
  return clamp32(x + pl.offset + getStart());
}

// The result is in line terms in vertical writing too: left and right run along the line, top and
// bottom across the lines.
QXRectT<int32_t> EbFormatter::getCaret(int32_t pos, bool atLineEnd) {
  layoutBlockAlign();
  int32_t before = 0;
  const int32_t index = lineIndexOf(pos, atLineEnd, &before);
  const EbLine line = m_lines[size_t(index)];
  // With a line pitch the text box is centred in the advance: an advance of 400 and a height of
  // 300 leave 50 above. Otherwise half the leading goes above.
  int64_t top = before + int64_t(m_linePitch > 0 ? (line.m_advance - line.m_height) / 2 : line.m_leading / 2);
  const EbInlinePlacement pl = getInlinePlacement(line);
  int64_t left = walkToPosition(line, pl, pos);
  if (pl.align == ALIGN_CENTER || pl.align == ALIGN_END) left += pl.offset;
  if (pl.align == ALIGN_JUSTIFY && left != 0) left -= pl.q;
  left += getStart();
  top += int64_t(getBlockOffset(index)) + getBefore();
  const int32_t thickness = line.m_height / 20;
  int64_t right = left + thickness;
  const int64_t size = int64_t(getStart()) + getInlineWidth() + getEnd();
  // A caret at the far edge is pulled inside to stay visible. With size 1000, thickness 12 and
  // left 995, right would be 1007, so it becomes 999 and left 987.
  if (right >= size) {
    right = size - 1;
    left = right - thickness;
  }
  return QXRectT<int32_t>(clamp32(left), clamp32(top), clamp32(right), clamp32(top + line.m_height));
}

QXRectT<int32_t> EbFormatter::getCaret() {
  // While an input method composes, the caret belongs to the composition and m_cursor is not
  // consulted.
  if (m_imeStart >= 0) return getCaret(m_imeStart + m_imeCursorOffset, false);
  return getCaret(m_cursor, m_atLineEnd);
}

QXRectT<int32_t> EbFormatter::getImeCandidatePosition() {
  return getCaret(std::max(0, m_imeStart) + m_imeTargetOffset, false);
}

QXRectT<int32_t> EbFormatter::getSelectStart() {
  if (!isSelected()) return QXRectT<int32_t>(0, 0, 0, 0);
  // The cursor may lie before the anchor, so the smaller of the two is the start.
  return getCaret(std::min(m_selectAnchor, m_cursor), false);
}

// Finds the earliest character whose place an edit at the cursor can change. It steps back from
// the edit through characters that line-breaking rules tie together, and returns the caret there.
QXRectT<int32_t> EbFormatter::getInvalidatePosition(int32_t count) {
  int32_t b = count > 0 ? std::max(0, m_cursor - count) : m_cursor;
  const EbLine line = getLine(b, false);
  if (b > 0 && b == lineEndPos(line)) b = getCharStart(b - 1);
  if (b > 0) {
    int32_t g = b >= getLength() ? getCharStart(getLength() - 1) : b;
    // A character that may not begin a line takes the one before it along when it wraps, so the
    // start moves back over it.
    while (g > line.m_start && m_nonStarterCharacters.indexOf(getChar(g)) >= 0) {
      g = getCharStart(g - 1);
      b = g;
    }
    // Likewise a character that may not end a line moves down with its follower.
    while (g > line.m_start) {
      g = getCharStart(g - 1);
      if (m_nonEndOfLineCharacters.indexOf(getChar(g)) >= 0)
        b = g;
      else
        break;
    }
  }
  // After a soft wrap, a change at the start of a line can let text fit on the line above, so
  // repainting begins at that line's last character.
  if (b > 0 && b == line.m_start) {
    const int32_t index = lineIndexOf(b, false, nullptr);
    if (index > 0 && !m_lines[size_t(index) - 1].isLinebreak()) b = getCharStart(b - 1);
  }
  return getCaret(b, false);
}

// Covers the space from r.bottom to the end of the first line starting at or below it, or to the
// box's end if there is none. With r.bottom 300 and lines of 200 from 0, the line at 400 is found
// and the bottom is 600.
QXRectT<int32_t> EbFormatter::getNextInvalidateLine(const QXRectT<int32_t>& r) {
  QXRectT<int32_t> out(0, r.bottom, 0, m_writingMode.isVertical() ? m_size.width : m_size.height);
  int32_t offset = 0, num = 0, den = 1;
  blockSpread(offset, num, den);
  const int32_t d = num / den;  // the spread, added line by line as drawing does
  int64_t top = int64_t(getBefore()) + offset;
  for (size_t i = 0;; ++i) {
    if (i == m_lines.size() && !nextLine()) break;
    const EbLine& l = m_lines[i];
    if (l.m_charCount == 0) break;
    if (top >= r.bottom) {
      out.bottom = clamp32(top + l.m_advance);
      return out;
    }
    top += l.m_advance + d;
  }
  return out;
}

void EbFormatter::selectAll() {
  m_selectAnchor = 0;
  m_cursor = getLength();
}

bool EbFormatter::isSelectAll() const {
  return isSelected() && getSelectStartPosition() == 0 && getSelectEndPosition() == getLength();
}

int32_t EbFormatter::getSelectStartPosition() const {
  return m_selectAnchor < 0 ? -1 : std::min(m_selectAnchor, m_cursor);
}

// Without a selection the anchor is negative and this gives the cursor, while the start gives -1.
int32_t EbFormatter::getSelectEndPosition() const { return std::max(m_selectAnchor, m_cursor); }

void EbFormatter::setSelectRange(int32_t anchor, int32_t cursor) {
  m_selectAnchor = anchor;
  m_cursor = std::clamp(cursor, 0, getLength());
  m_atLineEnd = false;
  if (anchor < m_cursor) {
    const int32_t a = lineIndexOf(m_cursor, true, nullptr);
    const int32_t b = lineIndexOf(m_cursor, false, nullptr);
    m_atLineEnd = a != b;
  }
}

// Moves by whole characters and stops at the ends of the text, where setCursorPosition refuses.
int32_t EbFormatter::getCursorPosition(int32_t n) const {
  int32_t p = m_cursor;
  for (; n > 0 && p < getLength(); --n) p = getCharLimit(p);
  for (; n < 0 && p > 0; ++n) p = getCharStart(p - 1);
  return p;
}

bool EbFormatter::setCursorPosition(int32_t pos, int32_t n) {
  // The selection goes even when the move is refused below; the cursor then stays where it was.
  clearSelect();
  if (pos < 0 || pos > getLength()) return false;
  int32_t p = pos;
  for (; n > 0; --n) {
    if (p >= getLength()) return false;
    p = getCharLimit(p);
  }
  for (; n < 0; ++n) {
    if (p <= 0) return false;
    p = getCharStart(p - 1);
  }
  m_cursor = p;
  return true;
}

// While placing is put off, just the cursor is noted, which saves a layout.
// getRememberedHorizontalPosition works out the value from that note, not from a cursor that may
// have moved since.
void EbFormatter::setHorizontalPosition() {
  m_horizontalPositionDue = m_placingLater;
  if (m_placingLater) {
    m_dueCursor = m_cursor;
    m_dueAtLineEnd = m_atLineEnd;
    return;
  }
  m_horizontalPosition = getHorizontalPosition(m_cursor, m_atLineEnd);
}

int32_t EbFormatter::getRememberedHorizontalPosition() const {
  if (m_horizontalPositionDue) {
    auto& self = const_cast<EbFormatter&>(*this);
    self.m_horizontalPositionDue = false;
    self.m_horizontalPosition = self.getHorizontalPosition(m_dueCursor, m_dueAtLineEnd);
  }
  return m_horizontalPosition;
}

// Expects m_cursor somewhere on the target line and moves it to the character nearest the
// remembered position. That position itself is not changed, so going through a short line does not
// lose the column.
void EbFormatter::adjustHorizontalPosition() {
  getRememberedHorizontalPosition();
  const EbLine line = getLine(m_cursor, false);
  const EbInlinePlacement pl = getInlinePlacement(line);
  const int32_t x = clamp32(int64_t(m_horizontalPosition) - getStart() - pl.offset);
  int32_t pos = x > 0 ? hitInLine(line, pl, x) : line.m_start;
  const int32_t m = lineEndPos(line);
  pos = std::min(pos, m);
  // On a justified line the hit is refined with the real caret positions. u and t are the edges
  // around the remembered position: for 530 between 500 and 580, 30 is less than 50, so the
  // earlier edge wins.
  if (pl.q != 0) {
    int32_t t = getHorizontalPosition(pos, true);
    int32_t u = t;
    while (pos < m && t < m_horizontalPosition) {
      u = t;
      pos = getCharLimit(pos);
      t = getHorizontalPosition(pos, true);
    }
    if (pos > line.m_start && m_horizontalPosition >= u && m_horizontalPosition <= t &&
        m_horizontalPosition - u < t - m_horizontalPosition)
      pos = getCharStart(pos - 1);
  }
  m_cursor = pos;
  m_atLineEnd = pos == m;
}

// Arrow keys are turned into steps through the text by writing mode: in tb-rl the lines advance
// leftwards, so Left means the next line. Returns whether the cursor or the selection changed.
bool EbFormatter::onKey(int vk) {
  enum Dir { None, PrevChar, NextChar, PrevLine, NextLine };
  Dir d = None;
  static const Dir table[4][4] = {
      // Left, Up, Right, Down
      {PrevChar, PrevLine, NextChar, NextLine},  // lr-tb
      {NextLine, PrevChar, PrevLine, NextChar},  // tb-rl
      {NextChar, NextLine, PrevChar, PrevLine},  // rl-bt
      {PrevLine, NextChar, NextLine, PrevChar},  // bt-lr
  };
  int row = 0;
  switch (m_writingMode.getIndex()) {
    case QXWritingMode::TB_RL: row = 1; break;
    case QXWritingMode::RL_BT: row = 2; break;
    case QXWritingMode::BT_LR: row = 3; break;
    default: break;
  }
  if (vk >= VK_LEFT && vk <= VK_DOWN) d = table[row][vk - VK_LEFT];
  const int32_t oldCursor = m_cursor;
  const bool oldAtEnd = m_atLineEnd;
  const bool shift = isShiftDown();
  switch (d) {
    case PrevChar:
      if (m_cursor > 0) {
        m_cursor = getCharStart(m_cursor - 1);
        m_atLineEnd = false;
        setHorizontalPosition();
      }
      break;
    case NextChar:
      if (m_cursor < getLength()) {
        m_cursor = getCharLimit(m_cursor);
        m_atLineEnd = false;
        setHorizontalPosition();
      }
      break;
    case PrevLine: {
      const int32_t index = lineIndexOf(m_cursor, m_atLineEnd, nullptr);
      if (index > 0) {
        // Any position on the line above will do, as the adjustment picks the column.
        m_cursor = m_lines[size_t(index) - 1].m_start;
        adjustHorizontalPosition();
      }
      break;
    }
    case NextLine: {
      const EbLine line = getLine(m_cursor, m_atLineEnd);
      if (!line.isEof()) {
        m_cursor = line.nextLineStart();
        adjustHorizontalPosition();
      }
      break;
    }
    case None:
      if (vk == VK_HOME) {
        const int32_t target = isCtrlDown() ? 0 : getLineStart();
        if (target != m_cursor) m_cursor = target;
        m_atLineEnd = false;
        setHorizontalPosition();
      } else if (vk == VK_END) {
        if (isCtrlDown()) {
          m_cursor = getLength();
          m_atLineEnd = false;
        } else {
          const EbLine line = getLine(m_cursor, m_atLineEnd);
          if (line.isLinebreak()) {
            const int32_t target = line.nextLineStart() - 1;
            if (m_cursor < target) m_cursor = target;
            m_atLineEnd = false;
          } else if (!m_atLineEnd) {
            // On a wrapped line the end shares its position with the next line's start, so the
            // flag keeps the caret on this line. A second End finds it set and does not travel on.
            m_atLineEnd = true;
            m_cursor = line.nextLineStart();
          }
        }
        setHorizontalPosition();
      } else {
        return false;
      }
      break;
  }
  const bool moved = m_cursor != oldCursor || m_atLineEnd != oldAtEnd;
  // A key that moves nothing still counts if it drops a selection, which happens without Shift.
  if (!moved && (!isSelected() || shift)) return false;
  if (!shift)
    clearSelect();
  else if (m_selectAnchor < 0)
    m_selectAnchor = oldCursor;
  setDefaultAttr();
  return true;
}

// Takes the advances off y until it falls within a line; a point below the text lands on the last
// one. During a composition the mouse is ignored.
bool EbFormatter::onMouse(const QXPointT<int32_t>& point, bool extend) {
  if (m_imeStart >= 0) return false;
  int64_t y = int64_t(point.y) - getBefore();
  int32_t offset = 0, num = 0, den = 1;
  blockSpread(offset, num, den);
  y -= offset;
  const int32_t d = num / den;
  if (m_lines.empty()) nextLine();
  size_t index = 0;
  for (size_t i = 0;; ++i) {
    if (i == m_lines.size() && !nextLine()) {
      index = m_lines.size() - 1;
      break;
    }
    index = i;
    y -= m_lines[i].m_advance;
    if (y < 1) break;
    if (num != 0) {
      // The gap between spread lines is shared: with d 40, the first 20 units belong to the line
      // above and the rest to the line below.
      if (y < d / 2) break;
      y -= d;
    }
  }
  const EbLine line = m_lines[index];
  const EbInlinePlacement pl = getInlinePlacement(line);
  const int32_t x = clamp32(int64_t(point.x) - getStart() - pl.offset);
  int32_t pos = hitInLine(line, pl, x);
  bool atEnd = pos == line.nextLineStart();
  // A click beyond a line break puts the cursor before the break, since the position after it is
  // on the next line.
  if (atEnd && line.isLinebreak()) {
    pos = line.nextLineStart() - 1;
    atEnd = false;
  }
  int32_t anchor = -1;
  if (extend || isShiftDown()) anchor = m_selectAnchor >= 0 ? m_selectAnchor : m_cursor;
  if (pos == m_cursor && atEnd == m_atLineEnd && anchor == m_selectAnchor) return false;
  m_cursor = pos;
  m_atLineEnd = atEnd;
  m_selectAnchor = anchor;
  m_horizontalPosition = getHorizontalPosition(pos, atEnd);
  // The position was just computed, so a pending one must not overwrite it later.
  m_horizontalPositionDue = false;
  setDefaultAttr();
  return true;
}

// Grows a range both ways from the cursor while the script stays the same, with looser rules for
// Japanese, where one word mixes scripts.
void EbFormatter::selectWord() {
  using QXCommonNS::QXScript;
  const UScriptCode kHira = USCRIPT_HIRAGANA, kKata = USCRIPT_KATAKANA, kKH = USCRIPT_KATAKANA_OR_HIRAGANA;
  // Marks shared by both kana (the prolonged sound mark, the voicing marks,
  // the middle dot) are Common in ICU with both kana in their script
  // extensions: they count as Katakana-or-Hiragana, so that kana words keep them.
  auto scriptAt = [&](int32_t p) {
    const UChar32 c = getChar(p);
    const UScriptCode s = QXScript::getScript(c).getUScriptCode();
    if ((s == USCRIPT_COMMON || s == USCRIPT_INHERITED) && uscript_hasScript(c, USCRIPT_HIRAGANA) &&
        uscript_hasScript(c, USCRIPT_KATAKANA))
      return kKH;
    return s;
  };
  auto isCJK = [](UScriptCode s) { return QXScript(s).isCJK(); };
  int32_t e = m_cursor;
  bool tookForward = false;
  if (m_cursor < getLength()) {
    UScriptCode s0 = scriptAt(m_cursor);
    for (int32_t h = m_cursor; h < getLength(); h = getCharLimit(h)) {
      const UChar32 c = getChar(h);
      const UScriptCode sh = scriptAt(h);
      if (sh == s0) {
        e = getCharLimit(h);
        continue;
      }
      if (!isCJK(s0)) break;
      if (c == 0x3001 || c == 0x3002) {
        e = getCharLimit(h);
        break;
      }
      // Hiragana may follow another CJK script as a word's ending, and from then on another script
      // ends the word. With Han and kana counted as CJK, 食べる猫 read from its start gives 食べる.
      if (sh == kHira) {
        s0 = kHira;
        e = getCharLimit(h);
      } else if (sh == kKH) {
        e = getCharLimit(h);
      } else {
        break;
      }
    }
    tookForward = e > m_cursor;
  }
  int32_t start = m_cursor;
  if (m_cursor > 0) {
    // If nothing was taken forward, as at the end of the text, the character before the cursor
    // sets the script.
    const int32_t ref = tookForward ? m_cursor : getCharStart(m_cursor - 1);
    UScriptCode s = scriptAt(ref);
    for (int32_t p = m_cursor; p > 0;) {
      const int32_t prev = getCharStart(p - 1);
      const UScriptCode t = scriptAt(prev);
      if (t != s) {
        if (!isCJK(t)) break;
        // The forward rule reversed: hiragana may be preceded by its stem, whose script then takes
        // over. Katakana accepts just the marks shared by both kana.
        if (s == kHira) {
          s = t;
        } else if (s == kKata) {
          if (t != kKH) break;
        } else if (s != kKH) {
          break;
        }
      }
      p = prev;
      start = p;
    }
  }
  setSelectRange(start, e);
}

}  // namespace QxEditbox
