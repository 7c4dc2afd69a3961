// Editing: insertion with given or script-chosen attributes, deletion,
// attribute changes, copies and the IME composition shown inside the text.
#include <algorithm>

#include "corelib/qxlang.h"
#include "textpane/eb_formatter.h"

namespace QxEditbox {

using QXCommonNS::QXScript;

namespace {
QXScript scriptOf(UChar32 c) { return QXScript::getScript(c); }
}  // namespace

UnicodeString EbFormatter::normaliseLineEnds(const UnicodeString& text) {
  UnicodeString out(text);
  out.findAndReplace(u"\r\n", u"\n");
  out.findAndReplace(u"\r", u"\n");
  return out;
}

UnicodeString EbFormatter::dropControls(const UnicodeString& text) {
  UnicodeString out;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (c < 0x20 && c != u'\n') continue;
    out.append(c);
  }
  return out;
}

void EbFormatter::insertUnits(const UnicodeString& text, const std::vector<EbAttr>& attrs) {
  splitText();
  m_headText.append(text);
  m_headAttrs.insert(m_headAttrs.end(), attrs.begin(), attrs.end());
  const int32_t old = m_cursor;
  invalidateLine(old);
  m_cursor = old + text.length();
  m_atLineEnd = false;
  setHorizontalPosition();
}

void EbFormatter::insertText(const UnicodeString& textIn, const EbAttr& attr) {
  const UnicodeString text = normaliseLineEnds(textIn);
  if (text.isEmpty()) return;
  const bool cjkSet = attr.isCJKCharSet();
  std::vector<EbAttr> attrs;
  attrs.reserve(size_t(text.length()));
  for (int32_t i = 0; i < text.length(); ++i) {
    EbAttr a(attr);
    if (!cjkSet && scriptOf(text.char32At(i)).isCJK()) a.m_faceName = QXName(m_defaultCJK);
    a.m_charSet = DEFAULT_CHARSET;
    a.m_hasCJKGlyph = 0;
    attrs.push_back(a);
  }
  insertUnits(text, attrs);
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
  std::vector<EbAttr> attrs;
  attrs.reserve(size_t(text.length()));
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const EbAttr a = getDefaultAttr(scriptOf(text.char32At(i)));
    const int32_t units = text.moveIndex32(i, 1) - i;
    for (int32_t k = 0; k < units; ++k) attrs.push_back(a);
  }
  const EbAttr last = attrs.back();
  insertUnits(text, attrs);
  m_default = last;
}

void EbFormatter::appendText(const UnicodeString& textIn, const EbAttr& attr) {
  const UnicodeString text = dropControls(normaliseLineEnds(textIn));
  if (text.isEmpty()) return;
  const int32_t oldEnd = getLength();
  if (!m_tailText.isEmpty()) {
    m_tailText.append(text);
    m_tailAttrs.insert(m_tailAttrs.end(), size_t(text.length()), attr);
  } else {
    m_headText.append(text);
    m_headAttrs.insert(m_headAttrs.end(), size_t(text.length()), attr);
  }
  invalidateLine(oldEnd);
  m_default = attr;
}

void EbFormatter::deleteChar() {
  if (m_cursor < 0 || m_cursor >= getLength()) return;
  mergeText();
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
  const int32_t a = std::clamp(std::min(m_selectAnchor, m_cursor), 0, getLength());
  const int32_t b = std::clamp(std::max(m_selectAnchor, m_cursor), 0, getLength());
  m_headText.remove(a, b - a);
  m_headAttrs.erase(m_headAttrs.begin() + a, m_headAttrs.begin() + b);
  m_selectAnchor = -1;
  m_cursor = a;
  invalidateLine(a);
  setHorizontalPosition();
  setDefaultAttr();
}

void EbFormatter::setAttr(const EbAttr& attr, int32_t kinds) {
  const bool cjkSet = attr.isCJKCharSet();
  if (isSelected()) {
    mergeText();
    const int32_t a = std::clamp(std::min(m_selectAnchor, m_cursor), 0, getLength());
    const int32_t b = std::clamp(std::max(m_selectAnchor, m_cursor), 0, getLength());
    for (int32_t p = a; p < b;) {
      const int32_t limit = getCharLimit(p);
      EbAttr source(attr);
      if (!cjkSet && scriptOf(getChar(p)).isCJK()) {
        source.m_faceName = m_headAttrs[size_t(p)].m_faceName;
        source.m_charSet = DEFAULT_CHARSET;
        source.m_hasCJKGlyph = 0;
      }
      for (int32_t k = p; k < limit; ++k) m_headAttrs[size_t(k)].changeAttr(source, kinds);
      p = limit;
    }
    invalidateLine(a);
  }
  m_default.changeAttr(attr, kinds);
  if (cjkSet && (uint32_t(kinds) & ATTR_FACE)) m_defaultCJK = attr.getFaceName();
  if (getLength() == 0) dropAllLines();
}

void EbFormatter::replaceAttr(int32_t index, const std::vector<EbAttr>& attrs) {
  mergeText();
  if (index < 0 || index >= getLength()) return;
  const size_t n = std::min(attrs.size(), size_t(getLength() - index));
  std::copy(attrs.begin(), attrs.begin() + std::ptrdiff_t(n), m_headAttrs.begin() + index);
  invalidateLine(index);
}

void EbFormatter::copyChar(UnicodeString& text, std::vector<EbAttr>& attrs) const {
  text.remove();
  attrs.clear();
  if (m_cursor < 0 || m_cursor >= getLength()) return;
  const UChar32 c = getChar(m_cursor);
  text.append(c);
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
  attrs.assign(m_headAttrs.begin() + a, m_headAttrs.begin() + b);
}

void EbFormatter::copySelectRange(std::vector<EbAttr>& attrs) const {
  UnicodeString text;
  copySelectRange(text, attrs);
}

EbAttr EbFormatter::getDefaultAttr(QXScript script) const {
  // Asked of m_default itself, so that the face is measured once.
  const bool cjkSet = m_default.isCJKCharSet();
  EbAttr a(m_default);
  if (!cjkSet && script.isCJK()) {
    a.m_faceName = QXName(m_defaultCJK);
    a.m_charSet = DEFAULT_CHARSET;
    a.m_hasCJKGlyph = 0;
  }
  return a;
}

void EbFormatter::setDefaultAttr() {
  const int32_t length = getLength();
  if (length == 0) return;
  int32_t src = m_cursor;
  if (m_cursor >= length || (m_cursor > 0 && unitAt(m_cursor - 1) != u'\n')) src = m_cursor - 1;
  src = std::clamp(src, 0, length - 1);
  m_default = getAttr(src);
}

bool EbFormatter::cancelImeString(int32_t keep) {
  if (m_imeStart < 0) return false;
  splitText();
  const int32_t from = std::clamp(m_imeStart + std::max(0, keep), 0, m_headText.length());
  m_headText.truncate(from);
  m_headAttrs.resize(size_t(from));
  m_cursor = m_headText.length();
  if (keep == 0) m_imeStart = -1;
  invalidateLine(m_cursor);
  return true;
}

void EbFormatter::inputImeString(const UnicodeString& comp, const std::vector<int32_t>& clauses,
                                 const std::vector<uint8_t>& imeAttrs, int32_t cursorOffset, int32_t unchanged) {
  cancelImeString(unchanged);
  if (m_imeStart < 0) m_imeStart = m_cursor;
  m_imeCursorOffset = m_imeTargetOffset = cursorOffset;
  const EbAttr saved = m_default;
  const QXColor base = getDefaultAttr(QXScript(USCRIPT_LATIN)).m_textColor;
  const uint32_t rgb = base.getRGB();
  const bool bright = base.getRed() >= 192 || base.getGreen() >= 192 || base.getBlue() >= 192;
  const QXColor targetBack = bright ? base.getDark() : base.getLight();
  const QXColor inverted(static_cast<unsigned int>((rgb ^ 0xFFFFFFu) & 0xFFFFFFu));
  bool flag = true;
  bool movedCaret = false;
  for (size_t i = 0; i + 1 < clauses.size(); ++i, flag = !flag) {
    const int32_t cs = std::clamp(clauses[i], 0, comp.length());
    const int32_t ce = std::clamp(clauses[i + 1], cs, comp.length());
    const bool target = cs == cursorOffset;
    if (target && !movedCaret && size_t(cs) < imeAttrs.size() && imeAttrs[size_t(cs)] == 1 && cs < ce) movedCaret = true;
    for (int32_t k = cs; k < ce; k = comp.moveIndex32(k, 1)) {
      if (k < unchanged) continue;
      const UChar32 c = comp.char32At(k);
      EbAttr rec = getDefaultAttr(scriptOf(c));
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
  if (movedCaret && !clauses.empty()) m_imeCursorOffset = std::clamp(clauses.back(), 0, comp.length());
  m_default = saved;
}

}  // namespace QxEditbox
