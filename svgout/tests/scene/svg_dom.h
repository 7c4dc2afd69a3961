// Reading written SVG back in the tests: attributes by name and elements by
// local name, in document order.
#pragma once
#include <string>
#include <vector>

#include "corelib/qxxml.h"

namespace svgdom {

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
