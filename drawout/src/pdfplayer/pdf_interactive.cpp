// The interactive objects of the PDF page player: the annotations of its page with their
// normal appearances, drawn over the content by the calling thread's draw mode; link hit tests
// and what the last link hit leads to; destinations as rectangles of the page.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <map>
#include <utility>

#include "drawout/pdf_interact_obj.h"
#include "pdf_operators.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfacroform.h"
#include "pdfcore/qxpdfaction.h"
#include "pdfcore/qxpdfannotation.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfdestination.h"
#include "pdfcore/qxpdferror.h"
#include "pdfcore/qxpdfbase14.h"
#include "pdfcore/qxpdfform.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfpageimpl.h"

namespace QelRender_PDF {

using namespace QXPDFNS;

// ---- the object ----

InteractObjectType interactObjectTypeOf(const char* subtype) {
  static const std::pair<const char*, InteractObjectType> kTypes[] = {
      {"Text", INTERACT_TEXT},
      {"Link", INTERACT_LINK},
      {"FreeText", INTERACT_FREETEXT},
      {"Line", INTERACT_LINE},
      {"Square", INTERACT_SQUARE},
      {"Circle", INTERACT_CIRCLE},
      {"Polygon", INTERACT_POLYGON},
      {"PolyLine", INTERACT_POLYLINE},
      {"Highlight", INTERACT_HIGHLIGHT},
      {"Underline", INTERACT_UNDERLINE},
      {"Squiggly", INTERACT_SQUIGGLY},
      {"StrikeOut", INTERACT_STRIKEOUT},
      {"Stamp", INTERACT_STAMP},
      {"Caret", INTERACT_CARET},
      {"Ink", INTERACT_INK},
      {"FileAttachment", INTERACT_FILEATTACHMENT},
      {"Sound", INTERACT_SOUND},
      {"Movie", INTERACT_MOVIE},
      {"Widget", INTERACT_WIDGET},
      {"Screen", INTERACT_SCREEN},
      {"PrinterMark", INTERACT_PRINTERMARK},
      {"TrapNet", INTERACT_TRAPNET},
      {"Watermark", INTERACT_WATERMARK},
      {"3D", INTERACT_3D},
      {"Projection", INTERACT_PROJECTION},
      {"RichMedia", INTERACT_RICHMEDIA},
  };
  if (subtype)
    for (const auto& t : kTypes)
      if (std::strcmp(t.first, subtype) == 0) return t.second;
  return INTERACT_OTHER;
}

namespace {

// The entry of the normal appearances a viewer shows: a plain stream, or the state /AS names;
// without /AS the only state, or Off among several. -1 when there is none.
int shownAppearance(const QXPDFAnnotation& a) {
  const QXPDFName normal(QXPDFN_N);
  const int count = a.getAppearanceSize(normal);
  if (count == 0) return -1;
  if (count == 1 && a.getAppearanceName(normal, 0).isEmpty()) return 0;
  QXCommonNS::QXName state = a.getAppearanceState();
  if (state.isEmpty()) {
    if (count == 1) return 0;
    state = QXCommonNS::QXName(UnicodeString(u"Off"));
  }
  for (int i = 0; i < count; ++i)
    if (a.getAppearanceName(normal, i) == state) return i;
  return -1;
}

}  // namespace

PdfInteractObj::PdfInteractObj(QXPtr<QXPDFAnnotation> annotation, InteractObjectType type, QXPtr<QXPDFPage> page)
    : m_source(std::move(annotation)), m_type(type), m_page(std::move(page)) {
  if (!m_source) return;
  m_apIndex = shownAppearance(*m_source);
  if (m_apIndex < 0) return;
  const QXPDFRect* box = m_source->getAppearanceBBox(QXPDFName(QXPDFN_N), m_apIndex);
  const QXTransMatrix* matrix = m_source->getAppearanceMatrix(QXPDFName(QXPDFN_N), m_apIndex);
  if (!box || !matrix) return;
  m_apBox = PdfBox{box->left, box->bottom, box->right, box->top}.normalised();
  const QXPDFRect& r = m_source->getRect();
  m_rect = PdfBox{r.left, r.bottom, r.right, r.top}.normalised();
  m_apMatrix = *matrix;
}

void PdfInteractObj::setMadeAppearance(const PdfBox& box) {
  m_apBox = box.normalised();
  m_apMatrix = QXTransMatrix();
  m_apIndex = 0;
  if (m_source) {
    const QXPDFRect& r = m_source->getRect();
    m_rect = PdfBox{r.left, r.bottom, r.right, r.top}.normalised();
  }
}

// The annotation goes before its page: what the object library read of it (a field's default
// appearance) refers to the page's reading context.
PdfInteractObj::~PdfInteractObj() {
  m_apOperators.clear();
  m_source = nullptr;
  m_page = nullptr;
}

QXPtr<QXPDFAnnotation> PdfInteractObj::getSrcObject() const { return m_source; }

void PdfInteractObj::detachPage() { m_page = nullptr; }

QXTransMatrix PdfInteractObj::getInitialMatrix() const {
  if (m_apBox.isEmpty() || m_rect.isEmpty()) return m_apMatrix;
  // Only the two corners (x1, y1) and (x2, y2) of the box are mapped.
  float ax, ay, bx, by;
  m_apMatrix.transform(m_apBox.x1, m_apBox.y1, ax, ay);
  m_apMatrix.transform(m_apBox.x2, m_apBox.y2, bx, by);
  const PdfBox t = PdfBox{ax, ay, bx, by}.normalised();
  if (t.isEmpty()) return m_apMatrix;
  QXTransMatrix m = QXTransMatrix::multiply(m_apMatrix, QXTransMatrix(1, 0, 0, 1, -t.x1, -t.y1));
  m = QXTransMatrix::multiply(
      m, QXTransMatrix((m_rect.x2 - m_rect.x1) / (t.x2 - t.x1), 0, 0, (m_rect.y2 - m_rect.y1) / (t.y2 - t.y1), 0, 0));
  return QXTransMatrix::multiply(m, QXTransMatrix(1, 0, 0, 1, m_rect.x1, m_rect.y1));
}

// ---- loading and drawing ----

namespace {

// A link's border as viewers draw it over the link: a line of /BS's width and style (or of
// /Border's width and dashes) in /C's colour, along the rectangle (or under it, for the
// underline style). A colour of other than three components is drawn in grey or CMYK as it
// is; no /C draws black, and an empty /C (no colour) draws no border.
void addLinkBorder(const QXPDFAnnotation& a, PdfOperatorList& out) {
  if (a.isColorEmpty()) return;
  const QXPDFBorderStyle* style = a.getBorderStyle();
  float width = style ? style->getWidth() : a.getBorder().width;
  if (!(width > 0) || !std::isfinite(width)) return;
  width = std::min(width, 1000.0f);
  std::vector<float> dash;
  bool underline = false;
  if (style) {
    const QXPDFName s = style->getStyle();
    if (s == QXPDFName(QXPDFN_D)) {
      dash = style->getDashPattern().getDashArray();
      if (dash.empty()) dash = {3};
    }
    underline = s == QXPDFName(QXPDFN_U);
  } else {
    dash = a.getBorder().dash.getDashArray();
  }
  // Dashes that are all zero, negative or not numbers draw a solid line.
  bool usable = !dash.empty();
  for (float d : dash) usable = usable && d >= 0 && std::isfinite(d);
  float sum = 0;
  for (float d : dash) sum += usable ? d : 0;
  if (!usable || !(sum > 0)) dash.clear();
  const QXPDFRect& r = a.getRect();
  const PdfBox box = PdfBox{r.left, r.bottom, r.right, r.top}.normalised();
  if (!(box.x2 > box.x1) && !(box.y2 > box.y1)) return;
  QXPtr<PdfRenderPainting> p = new PdfRenderPainting;
  PdfPaintStyle& st = p->editStyle();
  p->name = "S";
  if (underline) {
    p->elements.push(PdfPathElement::M, {box.x1, box.y1});
    p->elements.push(PdfPathElement::L, {box.x2, box.y1});
  } else {
    p->elements.push(PdfPathElement::M, {box.x1, box.y1});
    p->elements.push(PdfPathElement::L, {box.x2, box.y1});
    p->elements.push(PdfPathElement::L, {box.x2, box.y2});
    p->elements.push(PdfPathElement::L, {box.x1, box.y2});
    p->elements.push(PdfPathElement::H, {});
  }
  st.lineWidth = width;
  st.dash = dash;
  const QXColor c = a.getColorValue();
  st.strokeColour = c.isTransparent() ? QXColor(0.0f, 0.0f, 0.0f) : c;
  st.fillAlpha = 0;
  p->box = box.enlarged(width / 2 + 1);
  out.push_back(p.get());
}


QXPtr<QXPDFObjectDictionary> dictionaryOf(const QXPDFObjectPtr& v) {
  return v && v->isDictionary() ? QXPtr<QXPDFObjectDictionary>(static_cast<QXPDFObjectDictionary*>(v.get()))
                                : QXPtr<QXPDFObjectDictionary>();
}

// The document's /AcroForm dictionary when it asks viewers to make the fields' appearances
// (/NeedAppearances true); null otherwise.
QXPtr<QXPDFObjectDictionary> formMakingAppearances(QXPDF* document, QXPDFPageImpl* context) {
  if (!document || !context) return nullptr;
  QXPtr<QXPDFAcroForm> form;
  try {
    form = document->getAcroForm();
  } catch (...) {
    return nullptr;
  }
  if (!form || !form->getNeedAppearances()) return nullptr;
  QXPtr<QXPDFObjectDictionary> catalog = document->getImpl()->getCatalog();
  return catalog ? dictionaryOf(context->getDictionaryValue(catalog.get(), QXPDFN_AcroForm)) : nullptr;
}

std::string number(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", double(v));
  std::string s = b;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// A colour of /MK that is there: the object library marks an absent one 0xFF000000, an empty
// array transparent.
bool given(const QXColor& c) { return !c.isTransparent() && c.getRGB() != 0xFF000000u; }

std::string colourOperator(const QXColor& c, bool stroke) {
  const uint32_t rgb = c.getRGB();
  return number(float((rgb >> 16) & 0xFF) / 255) + " " + number(float((rgb >> 8) & 0xFF) / 255) + " " +
         number(float(rgb & 0xFF) / 255) + (stroke ? " RG\n" : " rg\n");
}

// The text as a literal string of single bytes (characters beyond Latin-1 as '?').
std::string literal(const UnicodeString& text) {
  std::string out = "(";
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i = text.moveIndex32(i, 1);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c > 0xFF) {
      out += c < 0x20 ? ' ' : '?';
    } else if (c >= 0x7F) {
      char o[8];
      std::snprintf(o, sizeof o, "\\%03o", unsigned(c));
      out += o;
    } else {
      out += char(c);
    }
  }
  return out + ")";
}

// The single line a text field or a combo box shows, or false for the fields whose
// appearances are kept (buttons, list boxes, signatures, fields without a value).
bool shownFieldText(const QXPDFField* field, UnicodeString& text) {
  if (!field) return false;
  if (field->isA(QXPDFFieldText::getStaticTypeID())) {
    text = static_cast<const QXPDFFieldText*>(field)->getValue().getConnectedString();
  } else if (field->isA(QXPDFFieldChoice::getStaticTypeID()) && (field->getFieldFlags() & 0x20000)) {
    const auto& values = static_cast<const QXPDFFieldChoice*>(field)->getValue();
    if (values.empty()) return false;
    text = values.front().getConnectedString();
    // The option's display text where the value is its export value.
    for (const auto& option : static_cast<const QXPDFFieldChoice*>(field)->getOpt())
      if (option.first.getConnectedString() == text && !option.second.empty()) text = option.second.getConnectedString();
  } else {
    return false;
  }
  // Password fields show no text.
  return !(field->getFieldFlags() & 0x2000);
}

// Whether the field is a text field of several lines.
bool multiline(const QXPDFField* field) {
  return field && field->isA(QXPDFFieldText::getStaticTypeID()) && (field->getFieldFlags() & 0x1000);
}

// The width of text in thousandths of the size, in Helvetica's metrics (the usual field font).
float textUnits(const UnicodeString& text) {
  const QXPDFBase14Metrics* metrics = QXPDFBase14Metrics::find("Helvetica");
  float units = 0;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
    units += metrics ? float(metrics->getCodeWidth(text.char32At(i) < 0x7F ? text.char32At(i) : 'n')) : 556;
  return units;
}

// The lines of a value: its own line ends, and words wrapped to the width (in thousandths of
// the size); a word longer than the width stays on a line of its own.
std::vector<UnicodeString> wrappedLines(const UnicodeString& text, float width) {
  std::vector<UnicodeString> lines;
  UnicodeString paragraph;
  auto wrap = [&](const UnicodeString& p) {
    UnicodeString line;
    int32_t start = 0;
    while (start <= p.length()) {
      int32_t end = p.indexOf(u' ', start);
      if (end < 0) end = p.length();
      const UnicodeString word(p, start, end - start);
      UnicodeString longer = line.isEmpty() ? word : line + u" " + word;
      if (!line.isEmpty() && textUnits(longer) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
      start = end + 1;
    }
    lines.push_back(line);
  };
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.length() && text[i + 1] == u'\n') ++i;
      wrap(paragraph);
      paragraph.remove();
    } else {
      paragraph.append(c);
    }
  }
  wrap(paragraph);
  return lines;
}

// The content and box of a field's appearance as viewers make it: the background and border
// of /MK, and the value in the font, size and colour of /DA (size 0: as large as the field's
// height allows, smaller when the text would not fit; 12 for several lines), from the left
// (centred or right by /Q). One line has its baseline 0.4 of the size below the middle; a
// field of several lines wraps its words and sets the lines one size apart from the top.
bool makeFieldAppearance(const QXPDFAnnotationWidget& widget, const QXPDFObjectDictionary& acroForm,
                         QXPDFPageImpl* context, std::string& content, PdfBox& box) {
  UnicodeString text;
  if (!shownFieldText(widget.getField(), text)) return false;
  const QXPDFRect& r = widget.getRect();
  const PdfBox rect = PdfBox{r.left, r.bottom, r.right, r.top}.normalised();
  const float w = rect.x2 - rect.x1, h = rect.y2 - rect.y1;
  if (!(w > 0) || !(h > 0)) return false;
  box = PdfBox{0, 0, w, h};
  std::string da = widget.getDefaultAppearanceRecord().appearance;
  if (da.empty()) {
    QXPDFObjectPtr v = context->getDictionaryValue(&acroForm, QXPDFN_DA);
    if (v && v->isString()) da = v->getString();
  }
  // The font name and size of the last Tf; the rest of /DA (colours) is played as it is.
  std::string fontName, rest;
  float size = 0;
  {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : da + " ") {
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        if (!token.empty()) tokens.push_back(token), token.clear();
      } else {
        token += c;
      }
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i] == "Tf" && i >= 2 && tokens[i - 2].size() > 1 && tokens[i - 2][0] == '/') {
        fontName = tokens[i - 2];
        size = std::strtof(tokens[i - 1].c_str(), nullptr);
        // Drop the two operands already written out.
        for (int k = 0; k < 2 && !rest.empty(); ++k) {
          rest.pop_back();
          while (!rest.empty() && rest.back() != ' ') rest.pop_back();
        }
        continue;
      }
      rest += tokens[i] + " ";
    }
  }
  if (fontName.empty() || !std::isfinite(size) || size < 0) return false;
  const QXPDFBorderStyle* style = widget.getBorderStyle();
  const float border = style ? std::max(0.0f, std::min(style->getWidth(), std::min(w, h) / 2)) : 0;
  const bool lines = multiline(widget.getField());
  if (!lines) {
    const int32_t cut = text.indexOf(u'\r') >= 0 ? text.indexOf(u'\r') : text.indexOf(u'\n');
    if (cut >= 0) text.truncate(cut);
  }
  const float units = textUnits(text);
  if (size == 0) {
    size = lines ? 12 : h - 2 * border;
    if (units > 0 && !lines) size = std::min(size, (w - 4 - 2 * border) * 1000 / units);
    size = std::max(size, 1.0f);
  }
  const int q = widget.getDefaultAppearanceRecord().quadding;
  // Where a line of that width starts.
  auto left = [&](float lineUnits) {
    const float width = lineUnits * size / 1000;
    return q == 1 ? (w - width) / 2 : q == 2 ? w - 2 - border - width : 2 + border;
  };
  content = "/Tx BMC\nq\n";
  if (const QXPDFAppearanceCharacteristics* mk = widget.getAppearanceCharacteristics()) {
    if (given(mk->getBackgroundColor()))
      content += colourOperator(mk->getBackgroundColor(), false) + "0 0 " + number(w) + " " + number(h) + " re f\n";
    if (border > 0 && given(mk->getBorderColor()))
      content += colourOperator(mk->getBorderColor(), true) + number(border) + " w " + number(border / 2) + " " +
                 number(border / 2) + " " + number(w - border) + " " + number(h - border) + " re S\n";
  }
  content += number(border) + " " + number(border) + " " + number(w - 2 * border) + " " + number(h - 2 * border) +
             " re W n\nBT\n" + rest + fontName + " " + number(size) + " Tf\n";
  if (lines) {
    // From the top, one size apart, the first baseline 3 units and one size below the top.
    float y = h - 3 - size, x = 0;
    bool first = true;
    for (const UnicodeString& line : wrappedLines(text, std::max(1.0f, (w - 4 - 2 * border) * 1000 / size))) {
      const float at = left(textUnits(line));
      content += (first ? number(at) + " " + number(y) : number(at - x) + " " + number(-size)) + " Td\n" +
                 literal(line) + " Tj\n";
      x = at, first = false;
      y -= size;
      if (y < -size) break;
    }
  } else {
    content += number(left(units)) + " " + number(h / 2 - 0.4f * size) + " Td\n" + literal(text) + " Tj\n";
  }
  content += "ET\nQ\nEMC\n";
  return true;
}

// The form of a made appearance, its resources the form's /DR.
QXPtr<QXPDFForm> madeAppearanceForm(QXPDFPageImpl* context, const QXPDFObjectDictionary& acroForm,
                                    const std::string& content, const PdfBox& box) {
  QXPtr<QXPDFObjectDictionary> dict = new QXPDFObjectDictionary();
  dict->put(QXPDFName::toQXName(QXPDFN_Type), new QXPDFObjectName(QXPDFName(QXPDFN_XObject)));
  dict->put(QXPDFName::toQXName(QXPDFN_Subtype), new QXPDFObjectName(QXPDFName(QXPDFN_Form)));
  QXPtr<QXPDFObjectArray> bbox = new QXPDFObjectArray();
  for (float v : {box.x1, box.y1, box.x2, box.y2}) bbox->append(new QXPDFObjectReal(v));
  dict->put(QXPDFName::toQXName(QXPDFN_BBox), bbox.get());
  if (QXPtr<QXPDFObjectDictionary> resources = dictionaryOf(context->getDictionaryValue(&acroForm, QXPDFN_DR)))
    dict->put(QXPDFName::toQXName(QXPDFN_Resources), resources.get());
  QXPtr<QXPDFObjectStream> stream = new QXPDFObjectStream(
      dict, reinterpret_cast<const unsigned char*>(content.data()), int(content.size()));
  QXPtr<QXPDFForm> form = new QXPDFForm();
  if (!form->getImpl()->readFormDictionary(context, stream.get())) return nullptr;
  return form;
}
}  // namespace

void PdfRenderer::loadInteractObjData(PdfInteractObjPages* pageObjects) {
  if (m_interactObjects) return;
  m_interactObjects = new PdfInteractObjList;
  QLGraphicImage* graphic = getImage();
  if (!graphic) return;
  const int number = graphic->getPageNumber();
  // A host's vector without a slot for this page keeps the list out of it: the player still
  // owns the list, and loading goes on.
  if (pageObjects && number >= 1 && size_t(number) <= pageObjects->size())
    (*pageObjects)[size_t(number) - 1] = m_interactObjects;
  m_lib = QxPdfLib::forGraphic(graphic);
  if (!m_lib) return;
  m_loadingPage = m_lib->getPage(number);
  if (!m_loadingPage) return;
  m_inAnnotation = true;
  // Fields whose appearances the document asks viewers to make.
  const QXPtr<QXPDFObjectDictionary> acroForm =
      formMakingAppearances(m_lib->getDocument(), m_loadingPage->getContext());
  int count = 0;
  try {
    count = m_loadingPage->getAnnotationCount();
  } catch (const QXPDFError&) {
  } catch (const QXCommonNS::QXError&) {
  }
  for (int i = 0; i < count; ++i) {
    QXPtr<QXPDFAnnotation> annotation;
    try {
      annotation = m_loadingPage->getAnnotation(i);
    } catch (const QXPDFError&) {
    } catch (const QXCommonNS::QXError&) {
    }
    if (!annotation) continue;
    QXPtr<PdfInteractObj> object =
        new PdfInteractObj(annotation, interactObjectTypeOf(annotation->getAnnotationType().toString()), m_loadingPage);
    m_interactObjects->push_back(object);
    // An appearance that cannot be read keeps what was loaded of it.
    try {
      QXPtr<QXPDFContent> content;
      std::string made;
      PdfBox madeBox;
      if (acroForm && annotation->isA(QXPDFAnnotationWidget::getStaticTypeID()) &&
          makeFieldAppearance(*static_cast<QXPDFAnnotationWidget*>(annotation.get()), *acroForm,
                              m_loadingPage->getContext(), made, madeBox)) {
        if (QXPtr<QXPDFForm> form = madeAppearanceForm(m_loadingPage->getContext(), *acroForm, made, madeBox)) {
          object->setMadeAppearance(madeBox);
          content = m_loadingPage->beginContent(form.get(), nullptr);
        }
      } else if (object->getApIndex() == 0) {
        content = m_loadingPage->beginContent(annotation.get(), QXPDFName(QXPDFN_N));
      } else if (object->getApIndex() > 0) {
        QXPtr<QXPDFForm> form = annotation->getAppearance(QXPDFName(QXPDFN_N), object->getApIndex());
        if (form) content = m_loadingPage->beginContent(form.get(), nullptr);
      }
      m_formChain.clear();
      if (content) loadContents(content.get(), *object->getApOperators(), PdfBox());
    } catch (...) {
    }
    if (object->getType() == INTERACT_LINK) addLinkBorder(*annotation, *object->getBorderOperators());
  }
  m_loadingPage = nullptr;
  m_inAnnotation = false;
}

namespace {

struct DrawOrder {
  int order;
  bool general;
};

// Where each kind is drawn among the others, and whether it is a general kind (drawn by
// mode 4 only when it is not). Kinds missing from the table draw as a Line.
DrawOrder drawOrderOf(int type) {
  static const std::map<int, DrawOrder> kOrder = {
      {INTERACT_HIGHLIGHT, {1, true}},      {INTERACT_OTHER, {1, false}},      {INTERACT_MOVIE, {2, false}},
      {INTERACT_RICHMEDIA, {2, false}},     {INTERACT_PROJECTION, {2, false}}, {INTERACT_UNDERLINE, {3, true}},
      {INTERACT_SQUIGGLY, {3, true}},       {INTERACT_STRIKEOUT, {3, true}},   {INTERACT_CARET, {4, true}},
      {INTERACT_INK, {4, true}},            {INTERACT_SQUARE, {4, true}},      {INTERACT_CIRCLE, {4, true}},
      {INTERACT_LINE, {4, true}},           {INTERACT_POLYGON, {4, true}},     {INTERACT_POLYLINE, {4, true}},
      {INTERACT_FREETEXT, {4, true}},       {INTERACT_STAMP, {4, false}},      {INTERACT_3D, {4, false}},
      {INTERACT_LINK, {5, true}},           {INTERACT_WIDGET, {6, false}},     {INTERACT_FILEATTACHMENT, {7, true}},
      {INTERACT_SOUND, {7, true}},          {INTERACT_TEXT, {7, true}},        {INTERACT_SCREEN, {8, false}},
      {INTERACT_POPUP, {9, false}},
  };
  auto it = kOrder.find(type);
  return it != kOrder.end() ? it->second : kOrder.at(INTERACT_LINE);
}

constexpr int kModeNone = 1, kModeWidgets = 2, kModeSpecial = 4, kModeText = 4096;
constexpr int kModeNoHidden = 256, kModePrintOnly = 512, kModeNoNoView = 1024;
constexpr unsigned kFlagHidden = 2, kFlagPrint = 4, kFlagNoView = 32;

}  // namespace

void PdfRenderer::renderInteractObjs(RenderDevice* device) {
  const int mode = getInteractObjectDrawMode();
  if ((mode & kModeNone) || !m_interactObjects) return;
  std::vector<std::pair<int, size_t>> drawn;
  for (size_t i = 0; i < m_interactObjects->size(); ++i) {
    const PdfInteractObj* object = (*m_interactObjects)[i].get();
    const QXPtr<QXPDFAnnotation> annotation = object->getSrcObject();
    const unsigned flags = annotation ? annotation->getAnnotFlags() : 0;
    if ((mode & kModeNoHidden) && (flags & kFlagHidden)) continue;
    if ((mode & kModePrintOnly) && !(flags & kFlagPrint)) continue;
    if ((mode & kModeNoNoView) && (flags & kFlagNoView)) continue;
    const DrawOrder o = drawOrderOf(object->getType());
    const bool take = ((mode & kModeSpecial) && !o.general) ||
                      ((mode & kModeWidgets) && object->getType() == INTERACT_WIDGET) ||
                      ((mode & kModeText) && object->getType() == INTERACT_TEXT) ||
                      !(mode & (kModeWidgets | kModeSpecial | kModeText));
    if (take) drawn.emplace_back(o.order, i);
  }
  std::sort(drawn.begin(), drawn.end());
  for (const auto& d : drawn) {
    PdfInteractObj* object = (*m_interactObjects)[d.second].get();
    if (!object->getApOperators()->empty()) {
      const QXTransMatrix m = object->getInitialMatrix();
      device->saveDevice(false);
      device->setClipRect(object->getApRect(), false);
      device->transform(m);
      renderContents(device, *object->getApOperators(), m);
      device->restoreDevice(false);
    }
    if (!object->getBorderOperators()->empty()) {
      device->saveDevice(false);
      renderContents(device, *object->getBorderOperators(), QXTransMatrix());
      device->restoreDevice(false);
    }
  }
}

// ---- link hit tests ----

namespace {

QXPDFAction* linkAction(const PdfInteractObj* object) {
  if (object->getType() != INTERACT_LINK) return nullptr;
  const QXPtr<QXPDFAnnotation> a = object->getSrcObject();
  if (!a || !a->isA(QXPDFAnnotationLink::getStaticTypeID())) return nullptr;
  return static_cast<const QXPDFAnnotationLink*>(a.get())->getAction();
}

PdfRenderer::ACTION actionKind(const QXPDFAction* action) {
  if (!action) return PdfRenderer::ACTION_NONE;
  if (action->isA(QXPDFActionGoTo::getStaticTypeID())) return PdfRenderer::ACTION_GOTO;
  if (action->isA(QXPDFActionGoToR::getStaticTypeID())) return PdfRenderer::ACTION_GOTOR;
  if (action->isA(QXPDFActionLaunch::getStaticTypeID())) return PdfRenderer::ACTION_LAUNCH;
  if (action->isA(QXPDFActionURI::getStaticTypeID())) return PdfRenderer::ACTION_URI;
  return PdfRenderer::ACTION_NONE;
}

UnicodeString nameOf(const QXPDFDestination* d) {
  if (!d || d->getDestinationType() != QXPDFDestination::DestinationNamed) return UnicodeString();
  return static_cast<const QXPDFNamedDestination*>(d)->getName();
}

}  // namespace

PdfRenderer::ACTION PdfRenderer::hitTestAnchor(const QelRender::QXPointT& point, QelRender::QXRectT&) {
  if (!m_interactObjects || m_interactObjects->empty()) return ACTION_NONE;
  for (m_lastHit = 0; m_lastHit < m_interactObjects->size(); ++m_lastHit) {
    const PdfInteractObj* object = (*m_interactObjects)[m_lastHit].get();
    const QXPDFAction* action = linkAction(object);
    if (!action) continue;
    const QXPDFRect& r = object->getSrcObject()->getRect();
    const QelRender::QXRectT t = transTargetArea(QelRender::QXRectT(r.left, r.bottom, r.right, r.top));
    const float x1 = std::min(t.left, t.right), x2 = std::max(t.left, t.right);
    const float y1 = std::min(t.top, t.bottom), y2 = std::max(t.top, t.bottom);
    if (!(point.x >= x1 && point.x <= x2 && point.y >= y1 && point.y <= y2)) continue;
    if (const ACTION kind = actionKind(action); kind != ACTION_NONE) return kind;
  }
  return ACTION_NONE;
}

namespace {

const QXPDFAction* lastHitAction(const PdfInteractObjList* objects, size_t lastHit) {
  if (!objects || lastHit >= objects->size()) return nullptr;
  return linkAction((*objects)[lastHit].get());
}

}  // namespace

UnicodeString PdfRenderer::getLastHitExternalUri() const {
  const QXPDFAction* a = lastHitAction(m_interactObjects, m_lastHit);
  switch (actionKind(a)) {
    case ACTION_GOTOR:
      return static_cast<const QXPDFActionGoToR*>(a)->getFileSpec().fileName.getLocalPath();
    case ACTION_LAUNCH:
      return static_cast<const QXPDFActionLaunch*>(a)->getFileSpec().fileName.getLocalPath();
    case ACTION_URI:
      return static_cast<const QXPDFActionURI*>(a)->getUri().toString();
    default:
      return UnicodeString();
  }
}

UnicodeString PdfRenderer::getlastHitExternalBookmark() const {
  const QXPDFAction* a = lastHitAction(m_interactObjects, m_lastHit);
  if (actionKind(a) != ACTION_GOTOR) return UnicodeString();
  return nameOf(static_cast<const QXPDFActionGoToR*>(a)->getDestination());
}

UnicodeString PdfRenderer::getLastHitInternalBookmark() const {
  const QXPDFAction* a = lastHitAction(m_interactObjects, m_lastHit);
  if (actionKind(a) != ACTION_GOTO) return UnicodeString();
  return nameOf(static_cast<const QXPDFActionGoTo*>(a)->getDestination());
}

QXPtr<QXPDFDestination> PdfRenderer::getLastHitInternalTarget() const {
  const QXPDFAction* a = lastHitAction(m_interactObjects, m_lastHit);
  if (actionKind(a) != ACTION_GOTO) return nullptr;
  return static_cast<const QXPDFActionGoTo*>(a)->getDestination();
}

// ---- destinations ----

QelRender::QXRectT PdfRenderer::getTargetRect(QXPtr<QXPDFExplicitDestination> destination) const {
  float left = 0, top = m_pageHeight, right = m_pageWidth, bottom = 0;
  if (destination) {
    const std::vector<float>& n = *destination->getCoord();
    const QXPDFName kind = destination->getType();
    // A number left null in the file (read as NaN) leaves its edge where it was.
    auto set = [&n](float& edge, size_t i) {
      if (std::isfinite(n[i])) edge = n[i];
    };
    if (kind == QXPDFName(QXPDFN_XYZ)) {
      if (n.size() >= 2) set(left, 0), set(top, 1);
    } else if (kind == QXPDFName(QXPDFN_FitR) || kind == QXPDFName(QXPDFN_FitB)) {
      if (n.size() == 4) set(left, 0), set(bottom, 1), set(right, 2), set(top, 3);
    } else if (kind == QXPDFName(QXPDFN_FitV) || kind == QXPDFName(QXPDFN_FitBV)) {
      if (n.size() == 1) set(left, 0);
    } else if (n.size() == 1) {
      set(top, 0);
    }
  }
  return transTargetArea(QelRender::QXRectT(left, top, right, bottom));
}

}  // namespace QelRender_PDF
