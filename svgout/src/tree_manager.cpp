/*
 * Builds the SVG document as a DOM tree and keeps track of the element that receives the next
 * child. createRootSvg() has to come first, because the append methods that add children do
 * nothing without a current element. pushElement() saves that position and may move it to the defs
 * or the root, and popElement() brings it back, so the two must be called in pairs with the same
 * kind. Fonts travel on a second stack beside the positions.
 */
#include "dom_util.h"
#include "managers.h"

namespace SVGCreatorNS {

using namespace QelCommon;
using QXCommonNS::QXValue;

namespace {

const QXName& svgNamespace() {
  static const QXName name("http://www.w3.org/2000/svg");
  return name;
}

const QXName& xlinkNamespace() {
  static const QXName name("http://www.w3.org/1999/xlink");
  return name;
}

}  // namespace

QXElement* firstChildElement(QXNode* element) {
  if (!element) return nullptr;
  QXNode* c = element->getFirstChild();
  return c && c->isElementNode() ? static_cast<QXElement*>(c) : nullptr;
}

QXElement* nextSiblingElement(QXNode* element) {
  if (!element) return nullptr;
  for (QXNode* c = element->getNextSibling(); c; c = c->getNextSibling())
    if (c->isElementNode()) return static_cast<QXElement*>(c);
  return nullptr;
}

QXElement* findElementNamed(QXElement* element, const QXName& localName) {
  // The starting element is itself a candidate, which is why nextSiblingElementNamed() passes in
  // the following sibling: otherwise it would find the same element again.
  for (QXElement* e = element; e; e = nextSiblingElement(e))
    if (e->getLocalName() == localName) return e;
  return nullptr;
}

QXElement* firstChildElementNamed(QXElement* element, const QXName& localName) {
  return findElementNamed(firstChildElement(element), localName);
}

QXElement* nextSiblingElementNamed(QXElement* element, const QXName& localName) {
  return findElementNamed(nextSiblingElement(element), localName);
}

QXPtr<QXElement> SVGTreeManager::createElement(SVGNameEnum name) const { return createElement(svgName(name)); }

QXPtr<QXElement> SVGTreeManager::createElement(const QXName& name) const {
  QXElement* root = getRoot();
  // New elements take over the root's namespace. Under a root of output type 4, which has none,
  // they are created without one too.
  if (root && !root->getNamespaceUri().isEmpty()) return document_->createElementNS(root->getNamespaceUri(), name);
  return document_->createElement(name);
}

SVGTreeManager::SVGTreeManager() : document_(new QXDocument()) {}

SVGTreeManager::~SVGTreeManager() {
  // References to nodes are released before the document they belong to.
  defs_ = nullptr;
  savedElements_.clear();
  savedFonts_.clear();
  current_ = nullptr;
  document_ = nullptr;
}

void SVGTreeManager::createRootSvg(const UnicodeString& version, int outputType) {
  QXPtr<QXElement> root = outputType == 4 ? document_->createElement(svgName(SVG_svg))
                                          : document_->createElementNS(svgNamespace(), svgName(SVG_svg));
  root->setAttribute(QXName("xmlns:xlink"), QXValue(xlinkNamespace()));
  setAttr(root, QXName("xml:space"), u"preserve");
  setAttr(root, SVG_version, version);
  if (outputType == 1) setAttr(root, SVG_baseProfile, u"basic");
  if (outputType == 2) setAttr(root, SVG_baseProfile, u"tiny");
  setAttr(root, SVG_fill, u"black");
  // SVG's own initial fill rule is nonzero, so shapes that need that rule have to state it under
  // this root.
  setAttr(root, SVG_fill_rule, u"evenodd");
  setAttr(root, SVG_font_style, u"normal");
  setAttr(root, SVG_font_weight, u"normal");
  setAttr(root, SVG_font_stretch, u"normal");
  document_->appendChild(root);
  current_ = root;
}

void SVGTreeManager::appendElement(QXElement* element, bool enter) {
  if (!appendEnabled_ || !element || !current_) return;
  current_->appendChild(element);
  if (context_ && isNamed(element, SVG_a)) {
    // current_ is still the parent at this point, so this asks whether the link sits directly
    // under an svg element. Moving current_ before this test would make it look at the link
    // itself.
    if (isNamed(current_, SVG_svg)) {
      context_->writeTransform(element, 1);
      context_->writeClipPath(element);
    } else {
      context_->writeTransform(element, 2);
    }
  }
  if (context_ && context_->getGroupKind() == GROUP_CLIPDEF && !isNamed(element, SVG_clipPath) &&
      !isNamed(element, SVG_g))
    context_->writeAttributes(element, false, DRAW_TEXT);
  if (enter) current_ = element;
}

void SVGTreeManager::appendGroup(QXElement* element, bool enter) {
  if (!appendEnabled_ || !element || !context_) return;
  if (enter) {
    if (!current_) return;
    current_->appendChild(element);
    context_->writeTransform(element, 5);
    current_ = element;
  } else {
    // Without enter the group is not attached here and current_ stays put; it just receives its
    // transform and clip path.
    context_->writeTransform(element, 4);
  }
  context_->writeClipPath(element);
}

QXElement* SVGTreeManager::getDefs(QXElement* parent) {
  if (!parent) return nullptr;
  QXNode* first = parent->getFirstChild();
  // An existing defs element is reused only as the first child; otherwise a new one goes in front
  // of the other children. Either way current_ moves into it, which is how pushElement() directs
  // definitions there.
  if (isNamed(first, SVG_defs)) {
    defs_ = static_cast<QXElement*>(first);
  } else {
    defs_ = createElement(SVG_defs);
    if (first)
      parent->insertBefore(defs_, first);
    else
      parent->appendChild(defs_);
  }
  current_ = defs_;
  return defs_.get();
}

void SVGTreeManager::pushElement(int kind, SVGGraphicContext* context) {
  switch (kind) {
    case GROUP_STATE: savedElements_.push_back(current_); break;
    case GROUP_PATTERN:
    case GROUP_GRADIENT:
    case GROUP_MASK:
    case GROUP_CLIPDEF:
      savedElements_.push_back(current_);
      getDefs(getRoot());
      break;
    case GROUP_LINK:
      savedElements_.push_back(current_);
      // Links hang directly under the root, however deep the drawing position was.
      current_ = getRoot();
      break;
    default: break;
  }
  // The font is saved for kinds that save no position as well, so the two stacks can differ in
  // depth.
  if (context) savedFonts_.push_back(context->requested().styleFont);
  context_ = context;
}

void SVGTreeManager::popElement(int kind, SVGFont& font) {
  if (savedElements_.empty()) return;
  switch (kind) {
    case GROUP_STATE:
    case GROUP_PATTERN:
    case GROUP_GRADIENT:
    case GROUP_MASK:
    case GROUP_CLIPDEF:
    case GROUP_LINK:
      current_ = savedElements_.back();
      savedElements_.pop_back();
      // Undoes a suspended append that the gradient may have left behind, so drawing after it
      // reaches the tree again.
      if (kind == GROUP_GRADIENT) appendEnabled_ = true;
      break;
    default: break;
  }
  if (!savedFonts_.empty()) {
    font = savedFonts_.back();
    savedFonts_.pop_back();
  }
}

}  // namespace SVGCreatorNS
