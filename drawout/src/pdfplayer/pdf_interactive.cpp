// The interactive objects of the PDF page player: the annotations of its page with their
// normal appearances, drawn over the content by the calling thread's draw mode; link hit tests
// and what the last link hit leads to; destinations as rectangles of the page.
#include <algorithm>
#include <cmath>
#include <cstring>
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
#include "pdfcore/qxpdfform.h"
#include "pdfcore/qxpdfpage.h"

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
// is; no colour (an empty /C among them) draws black.
void addLinkBorder(const QXPDFAnnotation& a, PdfOperatorList& out) {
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
  p->name = "S";
  if (underline) {
    p->elements.push_back({PdfPathElement::M, {box.x1, box.y1}});
    p->elements.push_back({PdfPathElement::L, {box.x2, box.y1}});
  } else {
    p->elements.push_back({PdfPathElement::M, {box.x1, box.y1}});
    p->elements.push_back({PdfPathElement::L, {box.x2, box.y1}});
    p->elements.push_back({PdfPathElement::L, {box.x2, box.y2}});
    p->elements.push_back({PdfPathElement::L, {box.x1, box.y2}});
    p->elements.push_back({PdfPathElement::H, {}});
  }
  p->lineWidth = width;
  p->dash = dash;
  const QXColor c = a.getColorValue();
  p->strokeColour = c.isTransparent() ? QXColor(0.0f, 0.0f, 0.0f) : c;
  p->fillAlpha = 0;
  p->box = box.enlarged(width / 2 + 1);
  out.push_back(p.get());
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
      if (object->getApIndex() == 0) {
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
