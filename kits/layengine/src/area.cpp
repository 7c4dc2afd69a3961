#include "layengine/area.h"

#include <cmath>

#include "layengine/formatter.h"
#include "corelib/qxutil.h"

namespace QelEngine {

namespace AreaKind {
QXName page() { return QXName("page-viewport"); }
QXName block() { return QXName("block"); }
QXName reference() { return QXName("block-container"); }
QXName viewport() { return QXName("viewport"); }
QXName table() { return QXName("table"); }
QXName tableCell() { return QXName("table-cell"); }
QXName line() { return QXName("line"); }
QXName inlineArea() { return QXName("inline"); }
QXName text() { return QXName("text"); }
QXName graphic() { return QXName("graphic"); }
QXName leader() { return QXName("leader"); }
}  // namespace AreaKind

namespace {

int absoluteIndex(const QelCommon::QLSide& side) {
  switch (side.getIndex()) {
    case QelCommon::SIDE_TOP: case QelCommon::SIDE_BEFORE: return 0;
    case QelCommon::SIDE_RIGHT: case QelCommon::SIDE_END: return 1;
    case QelCommon::SIDE_BOTTOM: case QelCommon::SIDE_AFTER: return 2;
    case QelCommon::SIDE_LEFT: case QelCommon::SIDE_START: return 3;
    default: return -1;
  }
}

// Traits a child takes from its parent when it has none of its own.
bool isInherited(const QXName& name) {
  static const QXName names[] = {QXName("font-size"), QXName("font-family"), QXName("font-weight"),
                                 QXName("font-style"), QXName("color"), QXName("writing-mode"),
                                 QXName("language"), QXName("visibility"),
                                 QXName("vertical-underline-side")};
  for (const QXName& n : names)
    if (n == name) return true;
  return false;
}

}  // namespace

LSize QLBorder::getBorderRadius(int corner, QXLength extra) const {
  LSize r = m_radii[corner & 3];
  if (extra.getPoints() != 0 && r.width.getPoints() > 0 && r.height.getPoints() > 0) {
    r.width = r.width + extra;
    r.height = r.height + extra;
  }
  return r;
}

QLBorder::BoxShadow QLBorder::getBoxShadow(int index) const {
  if (index < 0 || index >= static_cast<int>(m_shadows.size())) return BoxShadow();
  return m_shadows[index];
}

void QLBorder::addBoxShadow(const BoxShadow& shadow) {
  BoxShadow s = shadow;
  s.present = true;
  m_shadows.push_back(s);
}

QXName QLBorder::getDiagonalBorderStyle(int direction) const {
  return direction == 2 || direction == 3 ? m_diagonals[direction - 2].style : QXName("none");
}
QXLength QLBorder::getDiagonalBorderWidth(int direction) const {
  return direction == 2 || direction == 3 ? m_diagonals[direction - 2].width : QXLength(0.0f);
}
QXColor QLBorder::getDiagonalBorderColor(int direction) const {
  return direction == 2 || direction == 3 ? m_diagonals[direction - 2].color : QXColor();
}
void QLBorder::setDiagonal(int direction, const QXName& style, QXLength width, const QXColor& color) {
  if (direction != 2 && direction != 3) return;
  m_diagonals[direction - 2] = QLBorderSideValue{true, width, style, color};
}

QLBorderInfo::QLBorderInfo(const QLBorder* border, const QelCommon::QLSide& side) {
  const int i = absoluteIndex(side);
  if (border && i >= 0) m_value = border->side(i);
}

Area::Area(const QXName& kind) : m_kind(kind) {}
Area::~Area() {
  // Taken apart through a work list, so a deeply nested tree needs no deep stack.
  std::vector<std::unique_ptr<Area>> pending = std::move(m_children);
  while (!pending.empty()) {
    std::unique_ptr<Area> a = std::move(pending.back());
    pending.pop_back();
    for (auto& c : a->m_children) pending.push_back(std::move(c));
    a->m_children.clear();
  }
}

Area* Area::appendChild(std::unique_ptr<Area> child) {
  Area* c = child.get();
  c->m_parent = this;
  if (!m_children.empty()) m_children.back()->m_next = c;
  m_children.push_back(std::move(child));
  return c;
}

const Area* Area::getContainingReferenceArea() const {
  for (const Area* a = this; a; a = a->m_parent)
    if (a->isReferenceArea() || a->isPageViewportArea()) return a;
  return nullptr;
}

const Area* Area::getViewportReferenceArea() const { return isViewportArea() ? getFirstChildArea() : nullptr; }

AreaTree* Area::getAreaTree() const {
  for (const Area* a = this; a; a = a->m_parent)
    if (a->m_tree) return a->m_tree;
  return nullptr;
}

// Viewports (but the page's) hold their content as a reference area of their own.
bool Area::isReferenceArea() const {
  return m_kind == AreaKind::reference() || m_kind == AreaKind::tableCell() || m_kind == AreaKind::viewport();
}

bool Area::isViewportArea() const { return m_kind == AreaKind::viewport() || m_kind == AreaKind::page(); }

void Area::setRects(const LRect& content, const LRect& padding, const LRect& border) {
  m_content = content;
  m_padding = padding;
  m_border = border;
}

QXLength Area::getBleed(const QelCommon::QLSide& side) const {
  const int i = absoluteIndex(side);
  return i < 0 ? QXLength(0.0f) : m_bleed[i];
}

QXLength Area::getPaperOffset(const QelCommon::QLSide& side) const {
  const int i = absoluteIndex(side);
  return i < 0 ? QXLength(0.0f) : m_paper[i];
}

QXLength Area::getSideOffset(const QelCommon::QLSide& side) const {
  const int i = absoluteIndex(side);
  if (i == 3) return m_content.left;
  if (i == 0) return m_content.top;
  if (i == 1) return m_content.right;
  if (i == 2) return m_content.bottom;
  return QXLength(0.0f);
}

QXLength Area::getFixedPosition(const QelCommon::QLSide& side) const {
  const int i = absoluteIndex(side);
  return i == 3 ? m_content.left : i == 0 ? m_content.top : QXLength(0.0f);
}

QXLength Area::getSpace(const QelCommon::QLSide& side) const {
  const int i = side.getIndex();
  if (i == QelCommon::SIDE_START) return m_spaceStart;
  if (i == QelCommon::SIDE_END) return m_spaceEnd;
  return QXLength(0.0f);
}

QXValue Area::getTrait(const FPName& name) const {
  auto it = m_traits.find(name);
  if (it != m_traits.end()) return it->second;
  if (isInherited(name)) {
    // Iterative, so a deep tree costs no stack.
    for (const Area* a = m_parent; a; a = a->m_parent) {
      auto p = a->m_traits.find(name);
      if (p != a->m_traits.end()) return p->second;
    }
  }
  return QXValue();
}

void Area::setTrait(const FPName& name, const QXValue& value) { m_traits[name] = value; }

QXName Area::getVisibility() const {
  const QXValue v = getTrait(QXName("visibility"));
  return v.isNull() ? QXName("visible") : v.toQXName();
}

QXName Area::getOverflow() const {
  const QXValue v = getTrait(QXName("overflow"));
  return v.isNull() ? QXName("visible") : v.toQXName();
}

QXCommonNS::QXWritingMode Area::getWritingMode() const {
  const QXValue v = getTrait(QXName("writing-mode"));
  return v.isNull() ? QXCommonNS::QXWritingMode() : QXCommonNS::QXWritingMode(v.toQXName());
}

int32_t Area::getReferenceOrientation() const {
  const QXValue v = getTrait(QXName("reference-orientation"));
  if (v.isNull()) return 0;
  int32_t o = v.getIntegerValue() % 360;
  if (o < 0) o += 360;
  return o == 90 || o == 180 || o == 270 ? o : 0;
}

QXColor Area::getColor() const {
  const QXValue v = getTrait(QXName("color"));
  return v.isNull() ? QXColor(0, 0, 0) : v.getColorValue();
}

QXLength Area::getFontSize() const {
  const QXValue v = getTrait(QXName("font-size"));
  if (v.isNull()) return QXLength(12.0f);
  const double pt = v.getRealValue(QXCommonNS::QXUnitPt);
  return QXLength(static_cast<float>(pt));
}

QXCommonNS::QXLang Area::getLang() const {
  const QXValue v = getTrait(QXName("language"));
  return v.isNull() ? QXCommonNS::QXLang() : QXCommonNS::QXLang(v.getStringValue());
}

const icu::UnicodeString& Area::getBaseUri() const {
  for (const Area* a = this; a; a = a->m_parent)
    if (!a->m_baseUri.isEmpty()) return a->m_baseUri;
  return m_baseUri;
}

QLBorder* Area::makeBorder() {
  if (!m_borderObj) m_borderObj = std::make_unique<QLBorder>();
  return m_borderObj.get();
}
QLBackground* Area::makeBackground() {
  if (!m_background) m_background = std::make_unique<QLBackground>();
  return m_background.get();
}
QLTextDecoration* Area::makeTextDecoration() {
  if (!m_decoration) m_decoration = std::make_unique<QLTextDecoration>();
  return m_decoration.get();
}
QLLeader* Area::makeLeader() {
  if (!m_leader) m_leader = std::make_unique<QLLeader>();
  return m_leader.get();
}

QXCommonNS::QXScript Area::getScript() const {
  const QXValue v = getTrait(QXName("script"));
  if (!v.isNull()) return QXCommonNS::QXScript(v.getIntegerValue());
  for (int32_t i = 0; i < m_text.length();) {
    const UChar32 c = m_text.char32At(i);
    const QXCommonNS::QXScript s = QXCommonNS::QXScript::getScript(c);
    if (s.getUScriptCode() != USCRIPT_COMMON && s.getUScriptCode() != USCRIPT_INHERITED) return s;
    i += U16_LENGTH(c);
  }
  return QXCommonNS::QXScript(USCRIPT_COMMON);
}

int32_t Area::getGlyphOrientation() const {
  const QXValue v = getTrait(QXName("glyph-orientation"));
  if (v.isNull()) return 0;
  int32_t g = v.getIntegerValue() % 360;
  if (g < 0) g += 360;
  return g == 90 || g == 180 || g == 270 ? g : 0;
}

QelFont::QLFont* Area::getFont(bool) const {
  if (m_font || m_fontTried) return m_font.get();
  m_fontTried = true;
  AreaTree* tree = getAreaTree();
  Formatter* f = tree ? tree->getFormatter() : nullptr;
  if (!f) return nullptr;
  const QXValue family = getTrait(QXName("font-family"));
  const QXValue weight = getTrait(QXName("font-weight"));
  const QXValue style = getTrait(QXName("font-style"));
  try {
    m_font = f->getFontManager()->selectFont(family.getStringValue(), getWritingMode().getIndex(), getScript(),
                                             getLang(), weight.isNull() ? 400 : weight.getIntegerValue(),
                                             style.toQXName());
  } catch (const QXCommonNS::QXError& e) {
    f->pushError(e);
  }
  return m_font.get();
}

}  // namespace QelEngine

namespace QelEngine {

icu::UnicodeString Area::getFormattedPageNumber(const icu::UnicodeString& before, bool, int32_t) const {
  icu::UnicodeString format = m_pageFormat;
  if (format.isEmpty()) format = u"1";
  return before + QXCommonNS::QXUtil::formatNumber(m_pageNumber, format, icu::UnicodeString());
}

QXValue Area::getDocumentInfo(const FPName& item) const {
  auto it = m_docInfo.find(item);
  return it == m_docInfo.end() ? QXValue() : it->second;
}

}  // namespace QelEngine
