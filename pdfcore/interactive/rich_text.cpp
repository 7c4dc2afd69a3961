// Rich text (/RC) through the common library's XML reader, and the style text (/DS) parser.
#include <functional>

#include "corelib/qxerror.h"
#include "corelib/qxmemstream.h"
#include "corelib/qxutil.h"
#include "corelib/qxvalue.h"
#include "corelib/qxxml.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfrichtext.h"

namespace QXPDFNS {

using QXCommonNS::QXName;
using QXCommonNS::QXTokenizer;
using QXCommonNS::QXValue;

QXPDFRichText::QXPDFRichText() : document_(new QXCommonNS::QXDocument()) {}
QXPDFRichText::~QXPDFRichText() = default;

// Loads the bytes as XML into document_. A QXError of the reader ends here: its raw message goes
// to the caller and the result is false. After a true result message is empty, as it is cleared
// first.
bool QXPDFRichText::parse(const std::string& bytes, UnicodeString& message) {
  message.remove();
  document_->getParser()->setFeature(6, true);
  QXCommonNS::QXStrStream in(bytes.data(), bytes.size(), false);
  try {
    document_->load(in);
  } catch (const QXCommonNS::QXError& e) {
    message = e.getRawMessage();
    return false;
  }
  return true;
}

QXPDFDefaultAppearance::QXPDFDefaultAppearance() = default;
QXPDFDefaultAppearance::~QXPDFDefaultAppearance() = default;

// NaN marks a length that no style text has set, so a written 0 can be told from no value; it must
// be tested as NaN, since NaN equals nothing, itself included.
QXPDFTextStyle::QXPDFTextStyle()
    : verticalAlign(QXCommonNS::QXUtil::getNaNf()),
      fontSize(QXCommonNS::QXUtil::getNaNf()),
      color(0xFF000000u),
      lineHeight(QXCommonNS::QXUtil::getNaNf()) {}

namespace {

// The tokens of a style text with the one the parse stands on.
class StyleCursor {
public:
  explicit StyleCursor(const UnicodeString& text) : tokens_(text, 1) {}
  void advance() {
    value = tokens_.nextTokenValue();
    kind = tokens_.getTokenType();
  }
  bool is(int32_t c) const { return kind == c; }
  bool atEnd() const { return kind == QXTokenizer::QXTokenEnd; }
  bool isNumber() const { return kind == QXTokenizer::QXTokenNumber; }
  // Ignores the case of the text by taking its lower-case name, so word itself must be given in
  // lower case.
  bool keyword(const char* word) const {
    return kind == QXTokenizer::QXTokenIdentifier && value.getLowerNameValue() == QXName(UnicodeString(word));
  }
  UnicodeString text() const {
    // A kind of 0 or more is the character itself, such as ';' or ','; this test relies on the
    // named kinds being negative.
    if (kind >= 0) return UnicodeString(static_cast<UChar32>(kind));
    if (kind == QXTokenizer::QXTokenEnd) return UnicodeString();
    if (kind == QXTokenizer::QXTokenString) return value.getStringValue();
    return value.toString();
  }
  QXValue value;
  int32_t kind = QXTokenizer::QXTokenNone;

private:
  QXTokenizer tokens_;
};

}  // namespace

// Goes on past a bad declaration, so one run can collect several problems, one per line of
// message. Values read before or after a bad one are kept even when the result is false. Nothing
// is reset first: a field the text does not name keeps its value, and fontFamilies only grows.
bool QXPDFTextStyle::parseStyle(const std::string& bytes, UnicodeString& message) {
  message.remove();
  text.setData(bytes);
  StyleCursor t(text.getConnectedString());
  auto problem = [&](const UnicodeString& p) {
    if (!message.isEmpty()) message += u'\n';
    message += p;
  };
  // What comes after a declaration: true to go on with the next one, false to stop.
  auto skip = [&]() {
    while (!t.atEnd() && !t.is(';')) t.advance();
    if (t.atEnd()) return false;
    t.advance();
    return true;
  };
  auto semicolon = [&](const UnicodeString& name) {
    // The end of the text also ends a declaration, so the last one needs no semicolon; the false
    // result then stops the main loop through go.
    if (t.atEnd()) return false;
    if (t.is(';')) {
      t.advance();
      return true;
    }
    problem(UnicodeString(u"Missing semicolon follows value of ") + name);
    return skip();
  };
  auto invalid = [&](const UnicodeString& name) {
    problem(UnicodeString(u"Invalid value ") + name + u": " + t.text());
  };
  auto addFamily = [&]() { fontFamilies.push_back(t.text()); };

  t.advance();
  bool go = true;
  while (go) {
    if (t.atEnd()) break;
    if (t.kind != QXTokenizer::QXTokenIdentifier) {
      problem(UnicodeString(u"Invalid token ") + t.text());
      go = skip();
      continue;
    }
    // A copy, since the next advance() replaces t.value and the messages below still need the
    // name.
    const UnicodeString name = t.value.getStringValue();
    t.advance();
    if (!t.is(':')) {
      problem(UnicodeString(u"Missing colon follows ") + name);
      if (t.atEnd()) break;
      if (t.is(';')) {
        t.advance();
        continue;
      }
      // In "color red; font-size: 12pt" the missing colon is reported, the cursor moves past the
      // semicolon and font-size is still read.
      go = skip();
      continue;
    }
    t.advance();  // the value
    // Properties that take one value, then the semicolon check.
    auto single = [&](const std::function<bool()>& take) {
      // take() must only look at the current token: the step over it is made below, whether it was
      // accepted or not. In "font-style: oblique; font-weight: bold" the first value is reported
      // and fontWeight still becomes 700.
      if (!take()) invalid(name);
      t.advance();
      go = semicolon(name);
    };
    if (name == u"color") {
      single([&] {
        if (t.kind != QXTokenizer::QXTokenColor) return false;
        color = t.value.getColorValue();
        return true;
      });
    } else if (name == u"font-size" || name == u"line-height" || name == u"vertical-align") {
      float& field = name == u"font-size" ? fontSize : name == u"line-height" ? lineHeight : verticalAlign;
      single([&] {
        if (!t.isNumber()) return false;
        field = QXCommonNS::QXLength(t.value).getPoints();
        return true;
      });
    } else if (name == u"font-style") {
      single([&] {
        if (t.keyword("italic")) fontStyle = 1;
        else if (t.keyword("normal")) fontStyle = 0;
        else return false;
        return true;
      });
    } else if (name == u"font-weight") {
      single([&] {
        if (t.keyword("bold")) fontWeight = 700;
        else if (t.keyword("normal")) fontWeight = 400;
        else if (t.isNumber()) fontWeight = t.value.getIntegerValue();
        else return false;
        return true;
      });
    } else if (name == u"font-stretch" || name == u"text-align" || name == u"text-decoration") {
      static const char* const kStretch[] = {"condensed", "expanded", "extra-condensed", "extra-expanded", "normal",
                                             "semi-condensed", "semi-expanded", "ultra-condensed", "ultra-expanded",
                                             nullptr};
      static const char* const kAlign[] = {"center", "left", "right", nullptr};
      static const char* const kDecoration[] = {"line-through", "underline", nullptr};
      const char* const* words = name == u"font-stretch" ? kStretch : name == u"text-align" ? kAlign : kDecoration;
      QXName& field = name == u"font-stretch" ? fontStretch : name == u"text-align" ? textAlign : textDecoration;
      single([&] {
        // The nullptr at the end of each table stops this loop. The table's own word is stored, so
        // "CENTER" gives center.
        for (const char* const* w = words; *w; ++w) {
          if (t.keyword(*w)) {
            field = QXName(UnicodeString(*w));
            return true;
          }
        }
        return false;
      });
    } else if (name == u"font-family") {
      bool stop = false;
      for (;;) {
        addFamily();
        t.advance();
        if (t.atEnd()) {
          stop = true;
          break;
        }
        if (!t.is(',')) break;
        t.advance();
      }
      // The break in the family loop leaves only that loop; stop carries the end of the text out
      // to the main one. Ending right after a family is no problem to report.
      if (stop) break;
      if (t.is(';')) {
        t.advance();
        continue;
      }
      invalid(name);
      t.advance();
      go = semicolon(name);
    } else if (name == u"font") {
      // The shorthand is read in a fixed order: style, weight, size, families, with a size also
      // allowed after a family. "italic bold 12pt Arial" gives fontStyle 1, fontWeight 700,
      // fontSize 12 and one family; "bold Arial 12pt" leaves fontStyle alone and takes the size
      // after the name.
      if (t.keyword("italic") || t.keyword("normal")) {
        fontStyle = t.keyword("italic") ? 1 : 0;
        t.advance();
      }
      if (t.keyword("bold") || t.keyword("normal") || t.isNumber()) {
        fontWeight = t.keyword("bold") ? 700 : t.keyword("normal") ? 400 : t.value.getIntegerValue();
        t.advance();
      }
      if (t.isNumber()) {
        fontSize = QXCommonNS::QXLength(t.value).getPoints();
        t.advance();
      }
      if (t.atEnd()) break;
      if (t.is(';')) {
        t.advance();
        continue;
      }
      addFamily();
      t.advance();
      bool ended = false;
      if (t.isNumber()) {
        fontSize = QXCommonNS::QXLength(t.value).getPoints();
        t.advance();
        go = semicolon(name);
        ended = true;
      }
      // Once a size has followed a family, semicolon() has moved the cursor on and set go, so
      // ended keeps this loop and the checks below away from the next declaration.
      while (!ended && t.is(',')) {
        t.advance();
        addFamily();
        t.advance();
        if (t.isNumber()) {
          fontSize = QXCommonNS::QXLength(t.value).getPoints();
          t.advance();
          go = semicolon(name);
          ended = true;
        }
      }
      if (ended) continue;
      if (t.atEnd()) break;
      if (t.is(';')) {
        t.advance();
        continue;
      }
      invalid(name);
      t.advance();
      go = semicolon(name);
    } else {
      problem(UnicodeString(u"Unknown attribute name ") + name);
      go = skip();
    }
  }
  return message.isEmpty();
}

}  // namespace QXPDFNS
