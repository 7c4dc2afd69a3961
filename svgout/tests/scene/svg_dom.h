// Reading written SVG back in the tests: attributes by name and elements by
// local name, in document order.
#pragma once
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/qxxml.h"
#include "svgout/svg_creator.h"

namespace svgdom {

// One root document of one page (200 x 100 pt) written to a stream; finish()
// reads it back.
struct StreamDoc {
  SVGCreatorNS::SVGConfig config;
  SVGCreatorNS::SVGPageUri pages;
  std::ostringstream out;
  std::unique_ptr<SVGCreatorNS::SVGCreator> c;
  QXCommonNS::QXPtr<QXCommonNS::QXDocument> dom;

  explicit StreamDoc(SVGCreatorNS::SVGConfig::SVGTYPE type = SVGCreatorNS::SVGConfig::SVG_FULL) {
    using QXCommonNS::QXLength;
    config.setMultiplePage(true);
    config.setSVGType(type);
    c = std::make_unique<SVGCreatorNS::SVGCreator>(&config, &pages);
    c->initRootSvg(&out);
    c->setCanvasSize(QXLength(200.0f), QXLength(100.0f));
    c->startPage(1, SVGCreatorNS::QXLengthRect(QXLength(0.0f), QXLength(0.0f), QXLength(200.0f), QXLength(100.0f)));
  }
  QXCommonNS::QXElement* finish() {
    c->endPage();
    c->finishRootSvg();
    c->finish();
    dom = QXCommonNS::QXPtr<QXCommonNS::QXDocument>(new QXCommonNS::QXDocument());
    dom->loadXml(icu::UnicodeString::fromUTF8(out.str()));
    return dom->getDocumentElement();
  }
};

inline std::string attr(const QXCommonNS::QXNode* e, const char* name) {
  std::string s;
  static_cast<const QXCommonNS::QXElement*>(e)->getAttribute(QXCommonNS::QXName(name)).getStringValue().toUTF8String(s);
  return s;
}

inline bool hasAttr(const QXCommonNS::QXNode* e, const char* name) {
  return static_cast<const QXCommonNS::QXElement*>(e)->hasAttribute(QXCommonNS::QXName(name));
}

// Every element of that local name at or below root.
inline std::vector<QXCommonNS::QXElement*> all(QXCommonNS::QXNode* root, const char* name) {
  std::vector<QXCommonNS::QXElement*> found;
  std::vector<QXCommonNS::QXNode*> stack{root};
  while (!stack.empty()) {
    QXCommonNS::QXNode* n = stack.back();
    stack.pop_back();
    if (n->isElementNode() && n->getLocalName() == QXCommonNS::QXName(name))
      found.push_back(static_cast<QXCommonNS::QXElement*>(n));
    std::vector<QXCommonNS::QXNode*> children;
    for (QXCommonNS::QXNode* k = n->getFirstChild(); k; k = k->getNextSibling()) children.push_back(k);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return found;
}

}  // namespace svgdom
