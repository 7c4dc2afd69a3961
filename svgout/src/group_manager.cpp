/*
 * Collects drawn elements into shared g elements, keeps a stack of graphic contexts for nested
 * states, and turns recorded path commands into short path text. A group is created when the first
 * element arrives and lives until closeGroup, which hands it to the tree manager, writes its
 * attributes and commits its styles. SVGGManager closes the group whenever the drawing kind, the
 * text font or the state changes, so one group does not mix them. SVGPathManager stores commands
 * until getPathData converts them. A tree manager has to be set before elements are added.
 */
#include "dom_util.h"
#include "managers.h"
#include "messages.h"

namespace SVGCreatorNS {

using namespace QelCommon;

SVGGroupManager::SVGGroupManager(SVGConfig* options)
    : context_(std::make_unique<SVGGraphicContext>(options)), options_(options) {}

SVGGroupManager::~SVGGroupManager() = default;

// The suppression test comes first, so a suppressed manager drops elements even without a tree.
// Otherwise a missing tree throws MSG_NULL_TREE.
void SVGGroupManager::addElement(QXElement* element) {
  if (suppressed_) return;
  if (!tree_) throwCreatorError(MSG_NULL_TREE);
  if (!group_) {
    context_->commitStyles(false);
    group_ = tree_->createElement(SVG_g);
  }
  group_->appendChild(element);
  context_->writeAttributes(element, false, drawingKind_);
}

// Without an open group this still commits a pending transform, so that it is not lost when a
// state changes before anything was drawn.
void SVGGroupManager::closeGroup() {
  if (group_) {
    // The tree has to place the group first, because the test below reads the group's parent to
    // choose between page styles and group styles.
    if (tree_) tree_->appendElement(group_, false);
    context_->writeGroupAttributes(group_, drawingKind_);
    if (isNamed(group_->getParentNode(), SVG_svg))
      context_->commitStylesToPage();
    else
      context_->commitStyles(true);
    group_ = nullptr;
    // Callers that close a group for a new kind must set drawingKind_ again afterwards, as
    // beginDrawing does.
    drawingKind_ = DRAW_SHAPE;
    return;
  }
  if (context_->hasPendingTransform()) {
    QXElement* current = tree_ ? tree_->getCurrentElement() : nullptr;
    if (!current || isNamed(current, SVG_svg))
      context_->commitStylesToPage();
    else
      context_->commitStyles(true);
  }
}

SVGGManager::SVGGManager(SVGConfig* options) : SVGGroupManager(options) {
  contexts_.push_back(std::make_unique<SVGGraphicContext>(*context_));
  scales_.push_back(1.0f);
}

SVGGManager::~SVGGManager() = default;

void SVGGManager::beginDrawing(int, int kind) {
  if (kind != drawingKind_) {
    closeGroup();
    drawingKind_ = kind;
  }
  if (kind == DRAW_TEXT && context_->requested().styleFont != context_->getWrittenStyle().styleFont) {
    closeGroup();
    drawingKind_ = DRAW_TEXT;
  }
}

void SVGGManager::pushContext(int kind) {
  closeGroup();
  if (kind == GROUP_LINK) return;
  // The kind is set before the copy is taken, so the saved context carries it and popContext can
  // compare it.
  context_->setGroupKind(kind);
  contexts_.push_back(std::make_unique<SVGGraphicContext>(*context_));
  scales_.push_back(scales_.back());
  // Resetting after the copy keeps the outer styles in the saved context, from which popContext
  // brings them back.
  if (kind != GROUP_STATE) context_->resetStyles();
}

void SVGGManager::popContext(int kind) {
  closeGroup();
  if (kind == GROUP_LINK) return;
  if (contexts_.empty()) throwCreatorError(MSG_POP_EMPTY);
  // Pops must mirror pushes in reverse order. The throw comes before the restore, so a mismatch
  // leaves both stacks as they were.
  if (contexts_.back()->getGroupKind() != kind) throwCreatorError(MSG_POP_KIND);
  *context_ = *contexts_.back();
  contexts_.pop_back();
  // The scale stack keeps its bottom entry for getScaleValue.
  if (scales_.size() > 1) scales_.pop_back();
  context_->setGroupKind(GROUP_NONE);
}

SVGPathManager::SVGPathManager(SVGConfig* options) : SVGGroupManager(options) { text_.reserve(32000); }

void SVGPathManager::addPathElement(SVGDrawElement* element) {
  if (element) elements_.emplace_back(element);
}

void SVGPathManager::beginDrawing(int, int kind) {
  if (kind != drawingKind_) closeGroup();
  drawingKind_ = kind;
}

std::string SVGPathManager::getPathData() {
  if (elements_.empty()) return text_;
  if (elements_.front()->getKind() == SVGDrawElement::MOVE_ABS) {
    QXLengthPoint current = elements_.front()->getEndPoint();
    QXLengthPoint subpathStart = current;
    for (size_t i = 1; i < elements_.size(); ++i) {
      SVGDrawElement* e = elements_[i].get();
      switch (e->getKind()) {
        case SVGDrawElement::MOVE_ABS:
          // The end point must be read before makeRelative overwrites it with the offset.
          subpathStart = e->getEndPoint();
          e->makeRelative(current);
          current = subpathStart;
          break;
        case SVGDrawElement::CLOSE_ABS:
          e->makeRelative(current);
          // Closing returns to the start of the subpath, so a command after it is measured from
          // there.
          current = subpathStart;
          break;
        case SVGDrawElement::LINE_ABS:
        case SVGDrawElement::CUBIC_ABS:
        case SVGDrawElement::QUAD: {
          // A quadratic curve keeps the kind QUAD when it turns relative, so its letter has to
          // tell.
          if (e->isRelative()) break;
          const QXLengthPoint end = e->getEndPoint();
          e->makeRelative(current);
          current = end;
          break;
        }
        default: break;
      }
    }
  }
  text_.clear();
  for (const auto& e : elements_) e->appendText(text_);
  elements_.clear();
  return text_;
}

namespace {

constexpr double kTiny = 0.0028346;

QXLengthPoint minus(const QXLengthPoint& p, const QXLengthPoint& c) {
  return QXLengthPoint(QXLength(static_cast<float>(p.x) - static_cast<float>(c.x)),
                       QXLength(static_cast<float>(p.y) - static_cast<float>(c.y)));
}

void appendPair(std::string& out, const QXLengthPoint& p) {
  appendPathNumber(out, p.x.getRealValue(QXCommonNS::QXUnitPt));
  out.push_back(',');
  appendPathNumber(out, p.y.getRealValue(QXCommonNS::QXUnitPt));
}

}  // namespace

void SVGDrawElementMoveTo::makeRelative(const QXLengthPoint& c) {
  point_ = minus(point_, c);
  kind_ = MOVE_REL;
  letter_ = 'm';
}

void SVGDrawElementMoveTo::appendText(std::string& out) const {
  out.push_back(letter_);
  appendPair(out, point_);
}

void SVGDrawElementLineTo::makeRelative(const QXLengthPoint& c) {
  point_ = minus(point_, c);
  kind_ = LINE_REL;
  letter_ = 'l';
}

void SVGDrawElementLineTo::appendText(std::string& out) const {
  if (letter_ == 'L') {
    out.push_back('L');
    appendPair(out, point_);
    return;
  }
  const double dx = point_.x.getRealValue(QXCommonNS::QXUnitPt);
  const double dy = point_.y.getRealValue(QXCommonNS::QXUnitPt);
  // An offset of 0.001,5 has an x below kTiny and is written as v 5. A line of no length also
  // takes this branch.
  if (dx > -kTiny && dx < kTiny) {
    out.push_back('v');
    appendPathNumber(out, dy);
  } else if (dy > -kTiny && dy < kTiny) {
    out.push_back('h');
    appendPathNumber(out, dx);
  } else {
    out.push_back('l');
    appendPair(out, point_);
  }
}

void SVGDrawElementCubicBezierCurveTo::makeRelative(const QXLengthPoint& c) {
  c1_ = minus(c1_, c);
  c2_ = minus(c2_, c);
  p_ = minus(p_, c);
  kind_ = CUBIC_REL;
  letter_ = 'c';
}

void SVGDrawElementCubicBezierCurveTo::appendText(std::string& out) const {
  out.push_back(letter_);
  appendPair(out, c1_);
  out.push_back(' ');
  appendPair(out, c2_);
  out.push_back(' ');
  appendPair(out, p_);
}

void SVGDrawElementQuadraticBezierCurveTo::makeRelative(const QXLengthPoint& c) {
  c_ = minus(c_, c);
  p_ = minus(p_, c);
  letter_ = 'q';
}

void SVGDrawElementQuadraticBezierCurveTo::appendText(std::string& out) const {
  out.push_back(letter_);
  appendPair(out, c_);
  out.push_back(' ');
  appendPair(out, p_);
}

}  // namespace SVGCreatorNS
