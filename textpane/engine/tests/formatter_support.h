// Formatters set up for the tests: one face and size for the whole text.
#pragma once
#include <string>
#include <vector>

#include "test_fonts.h"
#include "textpane/eb_formatter.h"

namespace textpane_test {

using namespace QxEditbox;

inline EbAttr Attr(const char16_t* face = u"IPAexGothic", int size = 200) {
  EbAttr a;
  a.setFaceName(face);
  a.setFontSize(size);
  return a;
}

// Text set in one attribute, in an area of the given inline width (the block
// size is large), margins 0.
inline void Prepare(EbFormatter& f, const UnicodeString& text, int inlineWidth, const EbAttr& a = Attr(),
                  QXWritingMode mode = QXWritingMode()) {
  f.setWritingMode(mode);
  f.setDefault(a);
  f.setDefaultCJK(a.getFaceName());
  f.setSize(mode.isVertical() ? QXSizeT<int32_t>(100000, inlineWidth) : QXSizeT<int32_t>(inlineWidth, 100000));
  f.setText(text);
}

// The inline extent of a text on one line.
inline int32_t ExtentOf(const UnicodeString& text, const EbAttr& a = Attr()) {
  EbFormatter f;
  Prepare(f, text, 1000, a);
  f.setAreaExpandable(true);
  f.getLineCount();
  return f.getMaxExtent();
}

// The lines as texts.
inline std::vector<std::u16string> LineTexts(EbFormatter& f) {
  std::vector<std::u16string> out;
  const int32_t n = f.getLineCount();
  const UnicodeString& text = f.getText();
  for (int32_t i = 0; i < n; ++i) {
    const EbLine& l = f.getLines()[size_t(i)];
    UnicodeString part(text, l.m_start, l.m_length);
    out.emplace_back(part.getBuffer(), size_t(part.length()));
  }
  return out;
}

}  // namespace textpane_test
