// Editing: insertion with given or script-chosen attributes, deletion,
// attribute changes, copies and the IME composition shown inside the text.
#include <algorithm>
#include <map>
#include <tuple>

#include "corelib/qxlang.h"
#include "textpane/eb_formatter.h"

namespace QxEditbox {

using QXCommonNS::QXScript;

namespace {
// Edits a text kept as UTF-16 units in a head and a tail part, with a parallel list holding one
// record number per unit into m_attrTable. Typing and IME input split the text at the cursor and
// append to the head, while deletions and range changes first merge it, so that positions index
// the head directly. The text and its record list must always change by the same number of units,
// and lines are invalidated from the first changed position. m_default carries the record for the
// next typed character, so insertions and deletions update it as their last step.
QXScript scriptOf(UChar32 c) { return QXScript::getScript(c); }
}  // namespace

UnicodeString EbFormatter::normaliseLineEnds(const UnicodeString& text) {
  if (text.indexOf(u'\r') < 0) return text;
  UnicodeString out(text);
  // The pair goes first: replacing lone returns before it would turn "\r\n" into two line ends.
  // "a\r\nb\rc" becomes "a\nb\nc".
  out.findAndReplace(u"\r\n", u"\n");
  out.findAndReplace(u"\r", u"\n");
  return out;
}

UnicodeString EbFormatter::dropControls(const UnicodeString& text) {
  // Most texts have none: they are kept as they are (every unit, unpaired surrogates too).
  const char16_t* units = text.getBuffer();
  const int32_t n = text.length();
  int32_t k = 0;
  while (k < n && (units[k] >= 0x20 || units[k] == u'\n')) ++k;
  // A bogus string has length 0 and would pass as clean, so it falls through and comes back as an
  // ordinary empty string.
  if (k == n && !text.isBogus()) return text;
  UnicodeString out;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (c < 0x20 && c != u'\n') continue;
    out.append(c);
  }
  return out;
}

// Expects ids to hold exactly one record number per unit of text; a different count would shift
// the attributes of everything behind it. After the split the head ends at the cursor, so
// appending to it inserts there without moving the tail.
void EbFormatter::insertUnits(const UnicodeString& text, const std::vector<uint32_t>& ids) {
  splitText();
  m_headText.append(text);
  m_headAttrs.insert(m_headAttrs.end(), ids.begin(), ids.end());
  const int32_t old = m_cursor;
  invalidateLine(old);
  m_cursor = old + text.length();
  m_atLineEnd = false;
  setHorizontalPosition();
}

// Unlike inputString, this keeps control characters and takes the caller's record instead of the
// default one. A record whose face is itself a CJK one serves every character; otherwise CJK
// characters switch to m_defaultCJK.
void EbFormatter::insertText(const UnicodeString& textIn, const EbAttr& attrIn) {
  const UnicodeString text = normaliseLineEnds(textIn);
  if (text.isEmpty()) return;
  const EbAttr attr(attrIn);  // may be one of this text's records
  const bool cjkSet = attr.isCJKCharSet();
  // Every unit takes one of two records: the given one, or it in the CJK face.
  EbAttr plain(attr);
  plain.m_charSet = DEFAULT_CHARSET;
  plain.m_hasCJKGlyph = 0;
  const uint32_t plainId = m_attrTable.intern(plain);
  uint32_t cjkId = UINT32_MAX;
  std::vector<uint32_t> ids;
  ids.reserve(size_t(text.length()));
  for (int32_t i = 0; i < text.length(); ++i) {
    // The loop steps by unit, not by character: char32At gives the whole code point from either
    // half of a surrogate pair, so both halves get the same record number.
    if (!cjkSet && scriptOf(text.char32At(i)).isCJK()) {
      if (cjkId == UINT32_MAX) {
        EbAttr cjk(plain);
        cjk.m_faceName = QXName(m_defaultCJK);
        cjkId = m_attrTable.intern(cjk);
      }
      ids.push_back(cjkId);
    } else {
      ids.push_back(plainId);
    }
  }
  insertUnits(text, ids);
  // The given record becomes the default, not the variant with the CJK face that some units may
  // have received.
  m_default = attr;
}

void EbFormatter::inputChar(UChar32 c) {
  UnicodeString s;
  s.append(c);
  insertText(s, getDefaultAttr(scriptOf(c)));
}

void EbFormatter::inputString(const UnicodeString& textIn) {
  const UnicodeString text = dropControls(normaliseLineEnds(textIn));
  if (text.isEmpty()) return;
  // The default record differs only between CJK and other characters.
  uint32_t id[2] = {UINT32_MAX, UINT32_MAX};
  std::vector<uint32_t> ids;
  ids.reserve(size_t(text.length()));
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const bool cjk = scriptOf(text.char32At(i)).isCJK();
    // Interned on first use, so a purely Latin string adds no CJK record. defaultAttrFor reads
    // m_default, which therefore must stay unchanged until the loop is done.
    if (id[cjk] == UINT32_MAX) id[cjk] = m_attrTable.intern(defaultAttrFor(cjk));
    const int32_t units = text.moveIndex32(i, 1) - i;
    // A character outside the BMP takes two units and so needs its number twice.
    ids.insert(ids.end(), size_t(units), id[cjk]);
  }
  const EbAttr last = m_attrTable.at(ids.back());
  insertUnits(text, ids);
  m_default = last;
}

// Adds at the end of the text wherever the cursor stands, and leaves cursor and selection alone.
void EbFormatter::appendText(const UnicodeString& textIn, const EbAttr& attr) {
  const UnicodeString text = dropControls(normaliseLineEnds(textIn));
  if (text.isEmpty()) return;
  const int32_t oldEnd = getLength();
  const uint32_t id = m_attrTable.intern(attr);
  // With a tail present, the end of the text is the end of the tail; otherwise the head holds
  // everything.
  if (!m_tailText.isEmpty()) {
    m_tailText.append(text);
    m_tailAttrs.insert(m_tailAttrs.end(), size_t(text.length()), id);
  } else {
    m_headText.append(text);
    m_headAttrs.insert(m_headAttrs.end(), size_t(text.length()), id);
  }
  invalidateLine(oldEnd);
  m_default = attr;
}

// Removes the character behind the cursor position, which itself stays put. At the end of the text
// nothing happens.
void EbFormatter::deleteChar() {
  if (m_cursor < 0 || m_cursor >= getLength()) return;
  mergeText();
  // Counts both units of a surrogate pair, so that no half is left behind.
  const int32_t units = getCharLimit(m_cursor) - m_cursor;
  m_headText.remove(m_cursor, units);
  m_headAttrs.erase(m_headAttrs.begin() + m_cursor, m_headAttrs.begin() + m_cursor + units);
  invalidateLine(m_cursor);
  setHorizontalPosition();
  setDefaultAttr();
}

void EbFormatter::deleteSelectRange() {
  if (!isSelected()) return;
  mergeText();
  // The anchor may lie on either side of the cursor: anchor 7 and cursor 3 give the range 3 to 7,
  // end excluded. Clamping keeps a stale position inside the text.
  const int32_t a = std::clamp(std::min(m_selectAnchor, m_cursor), 0, getLength());
  const int32_t b = std::clamp(std::max(m_selectAnchor, m_cursor), 0, getLength());
  m_headText.remove(a, b - a);
  m_headAttrs.erase(m_headAttrs.begin() + a, m_headAttrs.begin() + b);
  m_selectAnchor = -1;
  // The cursor must be at the start of the gap before setDefaultAttr runs, since that picks the
  // new default from the cursor's neighbours.
  m_cursor = a;
  invalidateLine(a);
  setHorizontalPosition();
  setDefaultAttr();
}

// Changes the kinds named in the mask for the selected units, and in any case for the default
// record. CJK characters keep their own face when the new one is not a CJK face, but still take
// the other kinds.
void EbFormatter::setAttr(const EbAttr& attrIn, int32_t kinds) {
  const EbAttr attr(attrIn);  // may be one of this text's records
  const bool cjkSet = attr.isCJKCharSet();
  if (isSelected()) {
    mergeText();
    const int32_t a = std::clamp(std::min(m_selectAnchor, m_cursor), 0, getLength());
    const int32_t b = std::clamp(std::max(m_selectAnchor, m_cursor), 0, getLength());
    // A unit's new record depends on its old one and, for a CJK character
    // that keeps its face, on the face of the character's first unit.
    std::map<std::tuple<uint32_t, uint32_t, bool>, uint32_t> changed;
    for (int32_t p = a; p < b;) {
      const int32_t limit = getCharLimit(p);
      const bool keepFace = !cjkSet && scriptOf(getChar(p)).isCJK();
      const uint32_t first = m_headAttrs[size_t(p)];
      for (int32_t k = p; k < limit; ++k) {
        const uint32_t old = m_headAttrs[size_t(k)];
        // The flag is part of the key because 0 is also a possible record number: (0, 5, false)
        // and (0, 5, true) must not share a result.
        const auto key = std::make_tuple(keepFace ? first : 0u, old, keepFace);
        auto found = changed.find(key);
        if (found == changed.end()) {
          EbAttr source(attr);
          if (keepFace) {
            // Offering the character its own face as the new one lets changeAttr run with the full
            // mask and still leave the face as it was.
            source.m_faceName = m_attrTable.at(first).m_faceName;
            source.m_charSet = DEFAULT_CHARSET;
            source.m_hasCJKGlyph = 0;
          }
          EbAttr next(m_attrTable.at(old));
          next.changeAttr(source, kinds);
          found = changed.emplace(key, m_attrTable.intern(next)).first;
        }
        m_headAttrs[size_t(k)] = found->second;
      }
      p = limit;
    }
    invalidateLine(a);
  }
  m_default.changeAttr(attr, kinds);
  // A CJK face chosen here is also remembered for CJK characters typed later under a non-CJK
  // default.
  if (cjkSet && (uint32_t(kinds) & ATTR_FACE)) m_defaultCJK = attr.getFaceName();
  if (getLength() == 0) dropAllLines();
}

void EbFormatter::replaceAttr(int32_t index, const std::vector<EbAttr>& attrs) {
  mergeText();
  if (index < 0 || index >= getLength()) return;
  // Surplus records are ignored, and units beyond the given records keep theirs.
  const size_t n = std::min(attrs.size(), size_t(getLength() - index));
  for (size_t i = 0; i < n; ++i) m_headAttrs[size_t(index) + i] = m_attrTable.intern(attrs[i]);
  invalidateLine(index);
}

void EbFormatter::replaceAttr(int32_t index, const EbFormatter& from, int32_t fromIndex) {
  mergeText();
  from.mergeText();
  if (index < 0 || index >= getLength() || fromIndex < 0 || fromIndex >= from.getLength()) return;
  const int32_t n = std::min(getLength() - index, from.getLength() - fromIndex);
  if (&from == this) {
    std::copy_n(m_headAttrs.begin() + fromIndex, n, m_headAttrs.begin() + index);
  } else {
    // Record numbers are valid only within their own table, so each source number is translated
    // once and then reused.
    std::vector<uint32_t> mapped(from.m_attrTable.size(), UINT32_MAX);
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t src = from.m_headAttrs[size_t(fromIndex + i)];
      if (mapped[src] == UINT32_MAX) mapped[src] = m_attrTable.intern(from.m_attrTable.at(src));
      m_headAttrs[size_t(index + i)] = mapped[src];
    }
  }
  invalidateLine(index);
}

// Calls change once per distinct record among the first count units, not once per unit. If it
// returns false, no unit has been altered yet, because numbers are written only after every call
// has succeeded.
bool EbFormatter::changeAttrs(int32_t count, const std::function<bool(EbAttr&)>& change) {
  mergeText();
  const size_t n = size_t(std::clamp(count, 0, getLength()));
  constexpr uint32_t kUnseen = UINT32_MAX;
  std::vector<uint32_t> mapped(m_attrTable.size(), kUnseen);
  std::vector<std::pair<uint32_t, EbAttr>> changed;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t id = m_headAttrs[i];
    if (mapped[id] != kUnseen) continue;
    EbAttr next(m_attrTable.at(id));
    if (!change(next)) return false;
    // Only marks the record as seen; the real number replaces this 0 below.
    mapped[id] = 0;
    changed.emplace_back(id, std::move(next));
  }
  // All records are changed at once: one may become another's old value.
  for (auto& [id, next] : changed) mapped[id] = m_attrTable.intern(next);
  // Each unit is looked up exactly once: with 3 mapped to 5 and 5 to 8, a unit holding 3 ends at
  // 5.
  for (size_t i = 0; i < n; ++i) m_headAttrs[i] = mapped[m_headAttrs[i]];
  if (n > 0) invalidateLine(0);
  return true;
}

void EbFormatter::copyChar(UnicodeString& text, std::vector<EbAttr>& attrs) const {
  text.remove();
  attrs.clear();
  if (m_cursor < 0 || m_cursor >= getLength()) return;
  const UChar32 c = getChar(m_cursor);
  text.append(c);
  // Two equal records come out for a surrogate pair, keeping one per unit.
  attrs.assign(size_t(text.length()), getAttr(m_cursor));
}

void EbFormatter::copySelectRange(UnicodeString& text, std::vector<EbAttr>& attrs) const {
  text.remove();
  attrs.clear();
  if (m_selectAnchor < 0) return;
  mergeText();
  const int32_t a = std::clamp(std::min(m_selectAnchor, m_cursor), 0, getLength());
  const int32_t b = std::clamp(std::max(m_selectAnchor, m_cursor), 0, getLength());
  text.setTo(m_headText, a, b - a);
  attrs.reserve(size_t(b - a));
  for (int32_t p = a; p < b; ++p) attrs.push_back(m_attrTable.at(m_headAttrs[size_t(p)]));
}

void EbFormatter::copySelectRange(std::vector<EbAttr>& attrs) const {
  UnicodeString text;
  copySelectRange(text, attrs);
}

EbAttr EbFormatter::getDefaultAttr(QXScript script) const { return defaultAttrFor(script.isCJK()); }

EbAttr EbFormatter::defaultAttrFor(bool cjk) const {
  // Asked of m_default itself, so that the face is measured once.
  const bool cjkSet = m_default.isCJKCharSet();
  EbAttr a(m_default);
  if (!cjkSet && cjk) {
    a.m_faceName = QXName(m_defaultCJK);
    a.m_charSet = DEFAULT_CHARSET;
    a.m_hasCJKGlyph = 0;
  }
  return a;
}

// Takes the record of the unit before the cursor, so typing continues in that style. At the start
// of a paragraph the unit at the cursor counts instead. In "ab\ncd", cursor 1 takes unit 0, cursor
// 3 takes unit 3 and cursor 5, the end, takes unit 4. An empty text keeps the current default.
void EbFormatter::setDefaultAttr() {
  const int32_t length = getLength();
  if (length == 0) return;
  int32_t src = m_cursor;
  if (m_cursor >= length || (m_cursor > 0 && unitAt(m_cursor - 1) != u'\n')) src = m_cursor - 1;
  src = std::clamp(src, 0, length - 1);
  m_default = getAttr(src);
}

// Removes the composition from its start plus keep units up to the cursor. With start 4, five
// composed units and keep 2, the head is cut to 6 units and the cursor lands on 6. Returns false
// if no composition is open.
bool EbFormatter::cancelImeString(int32_t keep) {
  if (m_imeStart < 0) return false;
  splitText();
  const int32_t from = std::clamp(m_imeStart + std::max(0, keep), 0, m_headText.length());
  m_headText.truncate(from);
  m_headAttrs.resize(size_t(from));
  m_cursor = m_headText.length();
  // With keep 0 the composition is over; otherwise its start is still needed for the units that
  // follow.
  if (keep == 0) m_imeStart = -1;
  invalidateLine(m_cursor);
  return true;
}

void EbFormatter::inputImeString(const UnicodeString& comp, const std::vector<int32_t>& clauses,
                                 const std::vector<uint8_t>& imeAttrs, int32_t cursorOffset, int32_t unchanged) {
  cancelImeString(unchanged);
  if (m_imeStart < 0) m_imeStart = m_cursor;
  m_imeCursorOffset = m_imeTargetOffset = cursorOffset;
  // insertText makes each inserted record the default, so the user's own one is put back at the
  // end.
  const EbAttr saved = m_default;
  const QXColor base = getDefaultAttr(QXScript(USCRIPT_LATIN)).m_textColor;
  const uint32_t rgb = base.getRGB();
  const bool bright = base.getRed() >= 192 || base.getGreen() >= 192 || base.getBlue() >= 192;
  const QXColor targetBack = bright ? base.getDark() : base.getLight();
  const QXColor inverted(static_cast<unsigned int>((rgb ^ 0xFFFFFFu) & 0xFFFFFFu));
  bool flag = true;
  bool movedCaret = false;
  // Clauses are offsets with a closing one: {0, 2, 5} means units 0 to 1 and 2 to 4. Fewer than
  // two offsets insert nothing. The flag flips per clause, so neighbouring clauses differ in their
  // underline.
  for (size_t i = 0; i + 1 < clauses.size(); ++i, flag = !flag) {
    const int32_t cs = std::clamp(clauses[i], 0, comp.length());
    const int32_t ce = std::clamp(clauses[i + 1], cs, comp.length());
    const bool target = cs == cursorOffset;
    if (target && !movedCaret && size_t(cs) < imeAttrs.size() && imeAttrs[size_t(cs)] == 1 && cs < ce) movedCaret = true;
    for (int32_t k = cs; k < ce; k = comp.moveIndex32(k, 1)) {
      // These units were left in the text by cancelImeString and must not be inserted twice.
      if (k < unchanged) continue;
      const UChar32 c = comp.char32At(k);
      EbAttr rec = getDefaultAttr(scriptOf(c));
      // The default now holds the previous character's colours, so all four are set afresh from
      // base on each pass.
      rec.m_underlineColor = flag ? base.getLight() : QXColor::getTransparent();
      rec.m_strikeoutColor = QXColor::getTransparent();
      if (target && size_t(k) < imeAttrs.size() && imeAttrs[size_t(k)] == 1) {
        rec.m_backgroundColor = targetBack;
        rec.m_textColor = inverted;
      } else {
        rec.m_textColor = base;
        rec.m_backgroundColor = QXColor::getTransparent();
      }
      UnicodeString one;
      one.append(c);
      insertText(one, rec);
    }
  }
  // The caret offset goes to the end of the last clause while m_imeTargetOffset stays: for {0, 2,
  // 5} and a marked clause at 2, they become 5 and 2.
  if (movedCaret && !clauses.empty()) m_imeCursorOffset = std::clamp(clauses.back(), 0, comp.length());
  m_default = saved;
}

}  // namespace QxEditbox
