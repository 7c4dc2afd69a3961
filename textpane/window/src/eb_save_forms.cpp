/*
 * Writes a formatter's default styles, text and runs of equal attributes as XML or into a
 * CArchive, and reads both forms back. Both writers get their runs from forEachRun; both readers
 * rebuild the text with takeRun, which cuts each run off the front of what is left. XML puts the
 * runs before the text, the archive the text before the runs. The readers resolve style
 * descriptors on a screen context, and only the XML reader keeps the results for later texts.
 */
#include <functional>
#include <unordered_map>

#include "gdi/gdi_font.h"
#include "gdi/gdi_dc.h"
#include "textpane/edit_box_wnd.h"
#include "eb_font_answers.h"

namespace QxEditbox {

namespace {

const char16_t kVersion[] = u"EbFormatterVersion1.0";
const char16_t kVersionPrefix[] = u"EbFormatter";

// Calls emit(length, attr) for each run of equal attributes, in text order.
void forEachRun(const EbFormatter& f, const std::function<void(int32_t, const EbAttr&)>& emit) {
  const int32_t n = f.getLength();
  int32_t start = 0;
  for (int32_t i = 1; i <= n; ++i) {
    // Testing i == n first closes the last run without reading an attribute past the end.
    // Attributes A A B emit (2, A) at i = 2 and (1, B) at i = 3; an empty text emits nothing.
    if (i == n || f.getAttr(i) != f.getAttr(start)) {
      emit(i - start, f.getAttr(start));
      start = i;
    }
  }
}

// A decimal integer with an optional sign; what follows the digits is
// ignored; 0 when there are none; clamped to the int range.
int32_t parseCount(const UnicodeString& s) {
  int32_t i = 0;
  while (i < s.length() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r')) ++i;
  bool negative = false;
  if (i < s.length() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  int64_t v = 0;
  for (; i < s.length() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    v = v * 10 + (s[i] - u'0');
    // Holding v at 2147483648 keeps the next multiplication far from overflow, yet still lets
    // "-2147483648" come out exactly, while the same digits without a sign clamp to 2147483647.
    if (v > INT32_MAX) v = int64_t(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Adds the first count units of rest with attr and drops them from rest.
void takeRun(EbFormatter& f, UnicodeString& rest, int32_t count, const EbAttr& attr) {
  if (count <= 0) return;
  // A count beyond the remaining text is cut to it: with "cde" left, a count of 10 takes 3 units.
  const int32_t n = std::min(count, rest.length());
  f.appendText(UnicodeString(rest, 0, n), attr);
  rest.remove(0, n);
}

// An attribute's text (empty when absent), borrowed from the element where it
// is stored as text.
class AttrText {
public:
  AttrText(const QXElement& e, const QXName& name) : text_(&own_) {
    const QXCommonNS::QXValue* v = e.peekAttribute(name);
    if (!v || v->isNull()) return;
    if (const UnicodeString* stored = v->peekText())
      text_ = stored;
    else
      own_ = v->getStringValue();
  }
  // A copy's text_ could still point at the other object's own_, so copying is ruled out.
  AttrText(const AttrText&) = delete;
  AttrText& operator=(const AttrText&) = delete;
  const UnicodeString& operator*() const { return *text_; }

private:
  UnicodeString own_;
  // Points at own_ or at the element's stored text; in the second case it must not outlive that
  // attribute.
  const UnicodeString* text_;
};

// A screen context for resolving the descriptors' face names.
struct ScreenDC {
  HDC hdc = GetDC(nullptr);
  ~ScreenDC() {
    if (hdc) ReleaseDC(nullptr, hdc);
  }
};

}  // namespace

void EditBoxWnd::SaveToXml(QXXmlSerializer& out, const QXName& ns, const EbFormatter& formatter) {
  out.attribute(QXName(), QXName("default-style"), formatter.getDefault().toString());
  out.attribute(QXName(), QXName("default-cjk-style"), formatter.getDefaultCJK());
  const UnicodeString& text = formatter.getText();
  if (text.isEmpty()) return;
  forEachRun(formatter, [&](int32_t length, const EbAttr& attr) {
    out.startTag(ns, QXName(), QXName("attribute"));
    out.attribute(QXName(), QXName("count"), QXCommonNS::QXValue(length).toString());
    out.attribute(QXName(), QXName("style"), attr.toString());
    out.endTag(ns, QXName("attribute"));
  });
  out.text(text);
}

// The search begins with node itself, so a caller that wants the next element passes the sibling
// after the current one.
QXPtr<QXElement> EditBoxWnd::GetNextElement(QXNode* node) {
  for (; node; node = node->getNextSibling()) {
    if (node->getNodeType() == QXNode::ELEMENT_NODE && node->isA(QXElement::getStaticTypeID()))
      return QXPtr<QXElement>(node);
  }
  return nullptr;
}

namespace {

// Descriptors resolved on a screen context, kept across texts (a project's texts share a few
// styles) while faces resolve as they did; bounded.
class ResolvedStyles {
public:
  const EbAttr& get(const UnicodeString& descriptor, HDC hdc) {
    if (!hdc) {
      // Without a context nothing is kept: the result sits in scratch_ and the next such call
      // overwrites it, so callers use the reference at once.
      scratch_ = EbAttr(descriptor, hdc);
      return scratch_;
    }
    styles_.refresh();
    if (EbAttr* kept = styles_.find(descriptor)) return *kept;
    return styles_.add(descriptor, EbAttr(descriptor, hdc));
  }

private:
  EbFontAnswers<EbAttr, 256> styles_;
  EbAttr scratch_;
};

}  // namespace

void EditBoxWnd::LoadFromXml(const QXElement& element, EbFormatter& formatter) {
  ScreenDC dc;
  static thread_local ResolvedStyles styles;
  auto attrOf = [&](const UnicodeString& descriptor) -> const EbAttr& { return styles.get(descriptor, dc.hdc); };
  static const QXName kDefaultStyle("default-style"), kDefaultCJK("default-cjk-style"), kCount("count"),
      kStyle("style");
  const AttrText defaultStyle(element, kDefaultStyle);
  if (!(*defaultStyle).isEmpty()) formatter.setDefault(attrOf(*defaultStyle));
  const AttrText defaultCJK(element, kDefaultCJK);
  if (!(*defaultCJK).isEmpty()) formatter.setDefaultCJK(*defaultCJK);

  // The last text child alone holds the text.
  UnicodeString rest;
  for (QXNode* n = element.getLastChild(); n; n = n->getPreviousSibling()) {
    if (n->getNodeType() == QXNode::TEXT_NODE || n->getNodeType() == QXNode::CDATA_SECTION_NODE) {
      rest = n->getText();
      break;
    }
  }
  // The defaults set above remain in force even when there is no text.
  if (rest.isEmpty()) return;

  static const QXName attributeName("attribute");
  for (QXPtr<QXElement> e = GetNextElement(element.getFirstChild()); e && !rest.isEmpty();
       e = GetNextElement(e->getNextSibling())) {
    if (e->getLocalName() != attributeName) continue;
    const AttrText count(*e, kCount), style(*e, kStyle);
    // A run lacking its count or style ends the reading, and text that no run has covered is not
    // appended.
    if ((*count).isEmpty() || (*style).isEmpty()) break;
    takeRun(formatter, rest, parseCount(*count), attrOf(*style));
  }
}

void EditBoxWnd::SerializeText(CArchive& ar, EbFormatter& formatter) {
  if (ar.IsStoring()) {
    ar << UnicodeString(kVersion) << formatter.getDefault().toString() << formatter.getDefaultCJK()
       << formatter.getText();
    if (formatter.getLength() == 0) return;
    forEachRun(formatter, [&](int32_t length, const EbAttr& attr) { ar << length << attr.toString(); });
    return;
  }
  ScreenDC dc;
  UnicodeString first;
  ar >> first;
  // Data without this prefix has no version string: its first string is already the default
  // descriptor, and no CJK default follows. Only the prefix is compared, so the version number
  // does not matter.
  if (first.startsWith(UnicodeString(kVersionPrefix))) {
    UnicodeString descriptor, cjk;
    ar >> descriptor;
    formatter.setDefault(EbAttr(descriptor, dc.hdc));
    ar >> cjk;
    formatter.setDefaultCJK(cjk);
  } else {
    formatter.setDefault(EbAttr(first, dc.hdc));
  }
  UnicodeString rest;
  ar >> rest;
  // No number of runs is stored; reading stops once their lengths have used up the text, as the
  // writer's runs add up to exactly its length.
  while (!rest.isEmpty()) {
    int32_t length = 0;
    UnicodeString descriptor;
    ar >> length >> descriptor;
    takeRun(formatter, rest, length, EbAttr(descriptor, dc.hdc));
  }
}

}  // namespace QxEditbox
