// Text forms of attributes and the exchange form of a rich text: CSS
// declarations of an attribute and their reading back, the face aliases of
// CSS font families, and XFA rich text (an XHTML body of p and span elements).
#include <cmath>
#include <cstdio>
#include <sstream>

#include "corelib/qxvalue.h"
#include "corelib/qxxml.h"
#include "textpane/eb_formatter.h"

namespace QxEditbox {

using QXCommonNS::QXDocument;
using QXCommonNS::QXElement;
using QXCommonNS::QXNode;
using QXCommonNS::QXParser;
using QXCommonNS::QXPtr;
using QXCommonNS::QXTokenizer;
using QXCommonNS::QXValue;
using QXCommonNS::QXXmlSerializer;
using QXCommonNS::QXXmlUtil;

namespace {

// The XFA data namespace of version 1.0, and the part every version shares.
const char16_t kXfaDataNamespace[] = u"http://www.xfa.org/schema/xfa-data/1.0/";
// Reading compares only this prefix, so any version number after it is accepted, while writing
// uses the full name above.
const char16_t kXfaDataNamespaceBase[] = u"http://www.xfa.org/schema/xfa-data/";
const char16_t kXhtmlNamespace[] = u"http://www.w3.org/1999/xhtml";

struct FontAlias {
  const char16_t* prefix;
  const char16_t* face;
};

const FontAlias kFontAliases[] = {
    {u"Helvetica", u"Arial"},
    {u"MSGothic", u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"},
    {u"MSMincho", u"\uFF2D\uFF33 \u660E\u671D"},
    {u"MS-Gothic", u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"},
    {u"MS-Mincho", u"\uFF2D\uFF33 \u660E\u671D"},
    {u"MSPGothic", u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"},
    {u"MSPMincho", u"\uFF2D\uFF33 \uFF30\u660E\u671D"},
    {u"MS-PGothic", u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"},
    {u"MS-PMincho", u"\uFF2D\uFF33 \uFF30\u660E\u671D"},
    {u"KozGo", u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"},
    {u"KozMin", u"\uFF2D\uFF33 \u660E\u671D"},
    {u"Kozuka Gothic", u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"},
    {u"Kozuka Mincho", u"\uFF2D\uFF33 \u660E\u671D"},
};

UnicodeString trimmed(const UnicodeString& s) {
  UnicodeString t(s);
  t.trim();
  return t;
}

// A family name without the quotes CSS allows around it.
UnicodeString unquoted(const UnicodeString& s) {
  UnicodeString t = trimmed(s);
  const int32_t n = t.length();
  // The length test keeps a lone quote from being taken as both ends of a pair; quotes that do not
  // match stay in the name.
  if (n >= 2 && (t[0] == u'\'' || t[0] == u'"') && t[n - 1] == t[0]) t = trimmed(UnicodeString(t, 1, n - 2));
  return t;
}

// Each declaration closes with a semicolon, so calls can follow one another; getStyleCSS cuts the
// last one off.
void declare(UnicodeString& out, const char16_t* name, const UnicodeString& value) {
  out += name;
  out += u':';
  out += value;
  out += u';';
}

// 210 twips become "10.5pt". A tenth of a point is two twips, so an odd size does not come back
// exactly.
UnicodeString points(int32_t twips) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1fpt", double(twips) / 20.0);
  return UnicodeString(buf, -1, US_INV);
}

UnicodeString decimal(int32_t v) { return UnicodeString::fromUTF8(std::to_string(v)); }

// A missing attribute and an empty one both give an empty string; a caller that must tell them
// apart has to use hasAttribute.
UnicodeString attributeText(const QXElement& e, const char16_t* name) {
  const QXValue v = e.getAttribute(QXName(UnicodeString(name)));
  return v.isNull() ? UnicodeString() : v.getStringValue();
}

int32_t parseInteger(const UnicodeString& text) { return QXParser::parse(text).getIntegerValue(); }

// The search starts at the node itself, so to step on, pass the next sibling. Null in gives null
// out.
QXElement* nextElement(QXNode* node) {
  for (; node; node = node->getNextSibling())
    if (node->getNodeType() == QXNode::ELEMENT_NODE && node->isA(QXElement::getStaticTypeID()))
      return static_cast<QXElement*>(node);
  return nullptr;
}

}  // namespace

// Matches by prefix and takes the first hit in table order, so "Helvetica-Bold" also becomes
// Arial. The comparison respects case, and a family without an entry is returned unchanged.
UnicodeString EbFormatter::getAliasFontName(const UnicodeString& family) {
  for (const FontAlias& a : kFontAliases)
    if (family.startsWith(UnicodeString(a.prefix))) return UnicodeString(a.face);
  return family;
}

// Without a base this writes the body style, with one a span's style. Size and colour are left out
// when the base has the same, but family, weight and style are written regardless: a normal span
// must be able to override a bold body. Background colour and opacity are not written.
void EbFormatter::getStyleCSS(const EbAttr& a, const EbAttr* base, UnicodeString& out) {
  out.remove();
  declare(out, u"font-family", a.getFaceName());
  if (!base || base->m_fontSize != a.m_fontSize) {
    declare(out, u"font-size", points(a.m_fontSize));
    declare(out, u"line-height", points(a.m_fontSize));
  }
  // Weights up to 400 are all written as normal, so 300 is read back as 400.
  declare(out, u"font-weight", a.m_fontWeight > 400 ? decimal(a.m_fontWeight) : UnicodeString(u"normal"));
  declare(out, u"font-style", UnicodeString(a.m_fontItalic ? u"italic" : u"normal"));
  if (!base || base->m_textColor != a.m_textColor) declare(out, u"color", QXValue(a.m_textColor).toString());
  // Decorations go only into span styles. loadFromCSS can switch a decoration on but not off, so
  // one in the body style would spread to every span. Text with both gets two text-decoration
  // declarations, and the reader adds them up.
  if (base) {
    if (!a.m_underlineColor.isTransparent()) declare(out, u"text-decoration", UnicodeString(u"underline"));
    if (!a.m_strikeoutColor.isTransparent()) declare(out, u"text-decoration", UnicodeString(u"line-through"));
  } else {
    declare(out, u"font-stretch", UnicodeString(u"normal"));
  }
  // The family is declared in every case, so there is a closing semicolon to cut.
  out.truncate(out.length() - 1);
}

// Properties the text does not name keep their values, which lets a span start from a copy of the
// body's attribute. Alignment belongs to the paragraph and not to a character, so it is returned,
// as ALIGN_START when undeclared.
int32_t EbAttr::loadFromCSS(const QXValue& value) {
  UnicodeString text = value.getStringValue();
  text += u';';
  int32_t align = ALIGN_START;
  bool underline = false, lineThrough = false;
  QXTokenizer tok(text);
  while (!tok.atEnd()) {
    const UnicodeString decl = tok.nextSeparatedValue(u';');
    const int32_t colon = decl.indexOf(u':');
    if (colon < 0) continue;
    const UnicodeString name = trimmed(UnicodeString(decl, 0, colon));
    const UnicodeString v = trimmed(UnicodeString(decl, colon + 1));
    if (name == u"color") {
      m_textColor = QXParser::parse(v).getColorValue();
    } else if (name == u"font-family") {
      // Only the first family of a list is used; fallbacks after the comma are ignored.
      const int32_t comma = v.indexOf(u',');
      setFaceName(EbFormatter::getAliasFontName(unquoted(comma < 0 ? v : UnicodeString(v, 0, comma))));
    } else if (name == u"font-size") {
      // Points to twips: "10.5pt" gives 210. A result under one twip leaves the size as it was.
      const double pt = QXParser::parse(v).getRealValue(QXCommonNS::QXUnitPt) * 20.0;
      // Truncated; beyond the int range (or not a number) it cannot be a size.
      if (pt >= 1.0 && pt < 2147483648.0) setFontSize(int(pt));
    } else if (name == u"font-style") {
      m_fontItalic = (v == u"italic" || v == u"oblique") ? 1 : 0;
    } else if (name == u"font-weight") {
      // The relative word bolder is treated as a fixed 700, whatever weight was there before.
      if (v.isEmpty() || v == u"normal") m_fontWeight = 400;
      else if (v == u"bold" || v == u"bolder") m_fontWeight = 700;
      else m_fontWeight = QXParser::parse(v).getIntegerValue();
    } else if (name == u"text-align") {
      if (v == u"center") align = ALIGN_CENTER;
      else if (v == u"right" || v == u"bottom") align = ALIGN_END;
      else if (v == u"justify") align = ALIGN_JUSTIFY;
      else if (v == u"both") align = ALIGN_BOTH;
      else align = ALIGN_START;
    } else if (name == u"text-decoration") {
      QXTokenizer words(v);
      for (UnicodeString w = words.nextSeparatedValue(u' '); !w.isEmpty(); w = words.nextSeparatedValue(u' ')) {
        if (w == u"underline") underline = true;
        else if (w == u"line-through") lineThrough = true;
      }
    }
  }
  // Decoration colours are set after the whole text is read, so
  // "text-decoration:underline;color:red" still gives a red underline.
  if (underline) m_underlineColor = m_textColor;
  if (lineThrough) m_strikeoutColor = m_textColor;
  return align;
}

// Writes the settings as attributes of body, then one p holding one span for each run. A p
// therefore marks a change of attributes or a closing line feed, and the real line breaks are the
// br elements.
UnicodeString EbFormatter::saveToXFAXml() const {
  const UnicodeString& text = getText();
  auto attrs = [this](int32_t i) -> const EbAttr& { return getAttr(i); };
  const QXName xhtml{UnicodeString(kXhtmlNamespace)};
  const QXName xfa{UnicodeString(kXfaDataNamespace)};
  const QXName xfaPrefix("xfa"), none;
  const QXName pName("p"), spanName("span"), brName("br");

  std::ostringstream bytes(std::ios::binary);
  QXPtr<QXXmlSerializer> out = QXXmlUtil::createXmlSerializer();
  out->setOutput(bytes);
  out->startDocument();
  out->startTag(xhtml, none, QXName("body"));
  // loadFromXFAXml recognises its input by this declaration and rejects a root without it.
  out->attribute(QXXmlUtil::getXmlnsNamespace(), QXName("xmlns"), xfaPrefix, xfa.toString());
  out->attribute(xfa, xfaPrefix, QXName("APIVersion"), u"Acrobat:7.0.8");
  out->attribute(xfa, xfaPrefix, QXName("spec"), u"2.0.2");
  out->attribute(none, QXName("text-align"), decimal(m_textAlign));
  out->attribute(none, QXName("line-align"), decimal(m_lineAlign));
  out->attribute(none, QXName("inline-charcount"), decimal(m_inlineCharCount));
  out->attribute(none, QXName("blockline-count"), decimal(m_blockLineCount));
  char margin[64];
  std::snprintf(margin, sizeof margin, "%d,%d,%d,%d", m_margin.left, m_margin.top, m_margin.right,
                m_margin.bottom);
  out->attribute(none, QXName("margin"), UnicodeString(margin, -1, US_INV));
  UnicodeString style;
  if (!text.isEmpty()) {
    // The first character's attribute becomes the body style and the base each span is compared
    // with; empty text has no character to take it from.
    getStyleCSS(attrs(0), nullptr, style);
    out->attribute(none, QXName("style"), style);
  }

  const int32_t n = text.length();
  for (int32_t i = 0; i < n;) {
    // One run: line feeds met before any text become br at once; a line feed
    // after text closes the run.
    int32_t leadingBreaks = 0;
    // For "\n\nab\ncd" in one attribute, the first run has two leading breaks, the text "ab" and a
    // closing break; the second is "cd". A text of one line feed leaves textStart at -1 and gives
    // a span with a single br and no style.
    int32_t textStart = -1, textEnd = -1, last = i;
    bool endsAtBreak = false;
    while (i < n) {
      const bool lineFeed = text.charAt(i) == u'\n';
      const bool emptyRun = textStart < 0;
      last = i++;
      if (lineFeed && !emptyRun) {
        endsAtBreak = true;
        break;
      }
      if (lineFeed) {
        ++leadingBreaks;
        continue;  // a break in an empty run goes on whatever follows
      }
      if (emptyRun) textStart = last;
      textEnd = i;
      // The next unit is compared even when it is a line feed. One with other attributes does not
      // close this run but opens the next as a leading break.
      if (i >= n || attrs(i) != attrs(last)) break;
    }
    out->startTag(xhtml, pName);
    out->startTag(xhtml, spanName);
    if (textStart >= 0) {
      // last may be the closing line feed, but the comparison in the loop has then shown its
      // attributes equal to the text's. Leading breaks take on the style of the text after them.
      getStyleCSS(attrs(last), &attrs(0), style);
      if (!style.isEmpty()) out->attribute(none, QXName("style"), style);
    }
    for (int32_t k = 0; k < leadingBreaks; ++k) out->startTag(xhtml, brName).endTag(xhtml, brName);
    if (textStart >= 0) {
      out->text(UnicodeString(text, textStart, textEnd - textStart));
      if (endsAtBreak) out->startTag(xhtml, brName).endTag(xhtml, brName);
    }
    out->endTag(xhtml, spanName);
    out->endTag(xhtml, pName);
  }
  out->endTag(xhtml, QXName("body"));
  out->endDocument();
  // The serializer writes UTF-8; decoding it as such keeps every character
  // whatever the process's default code page is.
  return UnicodeString::fromUTF8(bytes.str());
}

// Reads settings first, then text, then settles the alignment. False can come after changes were
// made: a root without the XFA namespace resets the text alignment to start, and an exception
// leaves whatever had been set by then.
bool EbFormatter::loadFromXFAXml(const QXDocument& document) {
  const QXElement* root = document.getDocumentElement();
  if (!root) return false;
  try {
    const UnicodeString ns = attributeText(*root, u"xmlns:xfa");
    if (ns.isEmpty() || !ns.startsWith(UnicodeString(kXfaDataNamespaceBase))) {
      m_textAlign = ALIGN_START;
      dropAllLines();
      return false;
    }
    const QXName bodyName("body");
    // The settings come from the root if it is the body, otherwise from its first child element.
    // The body is then looked for from that element onward among its siblings, so the two may
    // differ.
    const QXElement* settings = root->getLocalName() == bodyName ? root : nextElement(root->getFirstChild());
    if (!settings) return false;

    bool paragraphRule = true;
    auto readInt = [&](const char16_t* name, int32_t& into) {
      const UnicodeString v = attributeText(*settings, name);
      if (!v.isEmpty()) into = parseInteger(v);
    };
    // The enum members go through integer copies because readInt writes through an int32_t
    // reference. An absent attribute leaves the present value.
    int32_t align = m_textAlign, lineAlign = m_lineAlign;
    readInt(u"text-align", align);
    readInt(u"line-align", lineAlign);
    m_textAlign = ALIGN(align);
    m_lineAlign = ALIGN(lineAlign);
    readInt(u"inline-charcount", m_inlineCharCount);
    readInt(u"blockline-count", m_blockLineCount);
    // An alignment on the settings element overrules the paragraphs' styles. An empty attribute
    // counts too, though readInt takes no value from it.
    if (settings->hasAttribute(QXName("text-align"))) paragraphRule = false;
    {
      QXTokenizer parts(attributeText(*settings, u"margin"));
      int32_t m[4];
      for (int32_t& v : m) {
        const UnicodeString part = parts.nextSeparatedValue(u',');
        // Missing or empty parts count as 0, so "10,20" gives 10, 20, 0, 0, and no margin
        // attribute clears all four.
        v = part.isEmpty() ? 0 : parseInteger(part);
      }
      m_margin = QXRectT<int32_t>{m[0], m[1], m[2], m[3]};
    }
    dropAllLines();

    const QXElement* body = nullptr;
    for (const QXElement* e = settings; e && !body; e = nextElement(e->getNextSibling()))
      if (e->getLocalName() == bodyName) body = e;

    int32_t candidate = ALIGN_START;
    if (body) {
      EbAttr bodyAttr;
      bodyAttr.loadFromCSS(body->getAttribute(QXName("style")));
      const QXName pName("p"), brName("br");
      const UnicodeString lineFeed(u'\n');
      // Text nodes go in with attr, br elements as line feeds; anything else is passed over.
      auto readContent = [&](const QXNode* parent, const EbAttr& attr) {
        for (QXNode* c = parent->getFirstChild(); c; c = c->getNextSibling()) {
          if (c->getNodeType() == QXNode::TEXT_NODE || c->getNodeType() == QXNode::CDATA_SECTION_NODE)
            insertText(c->getText(), attr);
          else if (c->getNodeType() == QXNode::ELEMENT_NODE && c->getLocalName() == brName)
            insertText(lineFeed, attr);
        }
      };
      // No line feed is added between paragraphs, since saveToXFAXml also starts a p at a mere
      // change of attributes; only br elements break lines.
      for (const QXElement* p = nextElement(body->getFirstChild()); p; p = nextElement(p->getNextSibling())) {
        if (p->getLocalName() != pName) continue;
        if (paragraphRule) {
          EbAttr fresh;
          const int32_t a = fresh.loadFromCSS(p->getAttribute(QXName("style")));
          // While no text has been read the paragraph's alignment becomes the candidate; after
          // that a single differing paragraph ends the rule. Three centred paragraphs centre the
          // text, while centre, centre, start leaves m_textAlign alone.
          if (getLength() == 0) candidate = a;
          else if (a != candidate) paragraphRule = false;
        }
        for (const QXElement* span = nextElement(p->getFirstChild()); span;
             span = nextElement(span->getNextSibling())) {
          // A fresh copy for each span keeps one span's style from reaching the next.
          EbAttr spanAttr(bodyAttr);
          spanAttr.loadFromCSS(span->getAttribute(QXName("style")));
          readContent(span, spanAttr);
        }
        readContent(p, bodyAttr);
      }
    }

    const int32_t length = getLength();
    // A single closing line feed is taken off, even if several end the text. The cursor is set in
    // front of it first because deleteChar works from there.
    if (length > 0 && unitAt(length - 1) == u'\n') {
      m_selectAnchor = -1;
      m_cursor = length - 1;
      m_atLineEnd = false;
      deleteChar();
    }
    if (paragraphRule) {
      m_textAlign = ALIGN(candidate);
      // The alignment changes after the text went in, so lines laid out by then must go again.
      dropAllLines();
    }
    return true;
  } catch (...) {
    // Text read so far stays.
    return false;
  }
}

// Parsing fills a separate document, so malformed XML returns false before the formatter is
// touched.
bool EbFormatter::loadFromXFAXml(const UnicodeString& text) {
  try {
    QXPtr<QXDocument> doc(new QXDocument());
    doc->loadXml(text);
    return loadFromXFAXml(*doc);
  } catch (...) {
    return false;
  }
}

}  // namespace QxEditbox
