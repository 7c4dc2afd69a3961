// The DmX form of tiny output: links become groups, texts one element per
// character, embedded images plain image elements, colours one notation.
#include <map>
#include <vector>

#include "corelib/qxcolor.h"
#include "dom_util.h"
#include "managers.h"
#include "profile.h"

namespace SVGCreatorNS {

using namespace QelCommon;
using QXCommonNS::QXColor;
using QXCommonNS::QXValue;

namespace {

// Makes an element in the document and namespace of the given one, so that replacements match
// their surroundings. It is not attached to the tree yet.
QXPtr<QXElement> newElement(QXElement* like, SVGNameEnum name) {
  QXCommonNS::QXDocument* doc = like->getOwnerDocument();
  const QXName ns = like->getNamespaceUri();
  return ns.toString().isEmpty() ? doc->createElement(svgName(name)) : doc->createElementNS(ns, svgName(name));
}

// Takes a copy of the child list, so callers can replace or remove children while they walk it.
std::vector<QXElement*> elementChildren(QXNode* e) {
  std::vector<QXElement*> out;
  for (QXElement* c = firstChildElement(e); c; c = nextSiblingElement(c)) out.push_back(c);
  return out;
}

// Pass 1.
void linksToGroups(QXElement* e) {
  for (QXElement* child : elementChildren(e)) {
    if (isNamed(child, SVG_defs)) continue;
    if (isNamed(child, SVG_a)) {
      QXPtr<QXElement> g = newElement(child, SVG_g);
      // The transform is the one attribute carried over; the link's others, its target among them,
      // go with it.
      if (hasAttr(child, SVG_transform)) setAttr(g, SVG_transform, attrText(child, SVG_transform));
      while (QXNode* n = child->getFirstChild()) {
        // The reference keeps the node alive between its removal and its new place. Taking the
        // first child each time preserves the order.
        QXPtr<QXNode> moved = child->removeChild(n);
        g->appendChild(moved);
      }
      e->replaceChild(g, child);
      // Goes on inside the new group, so links within links become groups too.
      linksToGroups(g);
      continue;
    }
    linksToGroups(child);
  }
}

// With commasToo false, just spaces split and empty items count: "1  2" gives "1", "" and "2", and
// an empty text gives one empty item. With it true, commas, tabs and line feeds split as well and
// empty items are dropped: "0, 90" gives "0" and "90".
std::vector<UnicodeString> splitAt(const UnicodeString& text, bool commasToo) {
  std::vector<UnicodeString> out;
  UnicodeString item;
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t c = text[i];
    if (c == u' ' || (commasToo && (c == u',' || c == u'\t' || c == u'\n'))) {
      if (!commasToo || !item.isEmpty()) out.push_back(item);
      item.remove();
    } else {
      item.append(c);
    }
  }
  if (!commasToo || !item.isEmpty()) out.push_back(item);
  return out;
}

// Builds a text element from the old one's attributes with a position of its own. A rotation of
// "0" is left out.
QXPtr<QXElement> oneText(QXElement* t, const UnicodeString& x, const UnicodeString& y, const UnicodeString& rotate,
                         const UnicodeString& content) {
  QXPtr<QXElement> e = newElement(t, SVG_text);
  setAttr(e, SVG_x, x);
  setAttr(e, SVG_y, y);
  if (rotate != u"0") setAttr(e, SVG_rotate, rotate);
  for (int32_t i = 0; i < t->getAttributeCount(); ++i) {
    const QXElement::Attribute* a = t->getAttributeAt(i);
    if (!a) continue;
    const UnicodeString& name = a->localName.toString();
    // Skipped because the old element holds the lists for the whole text, which would overwrite
    // the single values set above.
    if (name == u"x" || name == u"y" || name == u"rotate") continue;
    e->setAttribute(a->localName, a->value);
  }
  e->appendChildText(content);
  return e;
}

// Pass 2.
void textPerCharacter(QXElement* e) {
  for (QXElement* child : elementChildren(e)) {
    if (isNamed(child, SVG_defs)) continue;
    if (!isNamed(child, SVG_text)) {
      textPerCharacter(child);
      continue;
    }
    const UnicodeString xText = attrText(child, SVG_x), yText = attrText(child, SVG_y);
    std::vector<UnicodeString> xs = xText.isEmpty() ? std::vector<UnicodeString>{u"0"} : splitAt(xText, false);
    std::vector<UnicodeString> ys = yText.isEmpty() ? std::vector<UnicodeString>{u"0"} : splitAt(yText, false);
    const size_t longer = std::max(xs.size(), ys.size());
    // A text with one x and one y already has the wanted form and stays whole.
    if (!xText.isEmpty() && !yText.isEmpty() && longer == 1) continue;
    UnicodeString content;
    for (QXNode* n = child->getFirstChild(); n; n = n->getNextSibling())
      if (n->getNodeType() == QXNode::TEXT_NODE) content.append(n->getText());
    QXNode* parent = child->getParentNode();
    // Here x or y was missing: the element is rebuilt with "0" in its place, but its text is not
    // split.
    if (longer == 1) {
      const UnicodeString rotate = hasAttr(child, SVG_rotate) ? attrText(child, SVG_rotate) : UnicodeString(u"0");
      parent->replaceChild(oneText(child, xs[0], ys[0], rotate, content), child);
      continue;
    }
    const bool rotated = hasAttr(child, SVG_rotate);
    const std::vector<UnicodeString> rotations = rotated ? splitAt(attrText(child, SVG_rotate), true)
                                                         : std::vector<UnicodeString>();
    // A position list that is too short repeats its last item: "abc" with x "10 20" and y "5" puts
    // a at 10, b at 20 and c at 20, all at y 5. The old element serves as pattern and insertion
    // point, so it is removed after the loop.
    for (int32_t i = 0; i < content.length(); ++i) {
      const size_t k = static_cast<size_t>(i);
      const UnicodeString& x = xs[std::min(k, xs.size() - 1)];
      const UnicodeString& y = ys[std::min(k, ys.size() - 1)];
      // A short rotate list repeats its last item.
      const UnicodeString rotation =
          rotations.empty() ? UnicodeString(u"0") : rotations[std::min(k, rotations.size() - 1)];
      parent->insertBefore(oneText(child, x, y, rotation, UnicodeString(content, i, 1)), child);
    }
    parent->removeChild(child);
  }
}

// Pass 3, the walk: nested svg and use of a recorded image become the image.
void inlineImages(QXElement* e, const std::map<UnicodeString, QXElement*>& images) {
  for (QXElement* child : elementChildren(e)) {
    if (isNamed(child, SVG_defs)) continue;
    if (isNamed(child, SVG_svg)) {
      QXElement* use = firstChildElement(child);
      // The form replaced is a nested svg whose sole child element is a use.
      if (isNamed(use, SVG_use) && !nextSiblingElement(use)) {
        auto it = images.find(use->getAttribute(hrefName()).getStringValue());
        // A use of something other than a recorded image is left as it is.
        if (it == images.end()) continue;
        QXPtr<QXElement> image = newElement(child, SVG_image);
        // Place and size come from the nested svg, the aspect ratio and the data from the recorded
        // image.
        for (SVGNameEnum n : {SVG_width, SVG_height, SVG_x, SVG_y}) setAttr(image, n, attrText(child, n));
        setAttr(image, SVG_preserveAspectRatio, attrText(it->second, SVG_preserveAspectRatio));
        setAttr(image, hrefName(), it->second->getAttribute(hrefName()).getStringValue());
        e->replaceChild(image, child);
        continue;
      }
    }
    inlineImages(child, images);
  }
}

// Pass 4.
void colourNotation(QXElement* e) {
  static const SVGNameEnum kShapes[] = {SVG_circle, SVG_ellipse, SVG_line,     SVG_path,
                                        SVG_polygon, SVG_polyline, SVG_rect, SVG_text};
  bool shape = false;
  for (SVGNameEnum n : kShapes) shape = shape || isNamed(e, n);
  if (shape) {
    for (SVGNameEnum a : {SVG_fill, SVG_stroke}) {
      if (!hasAttr(e, a)) continue;
      const UnicodeString text = attrText(e, a);
      if (text == u"none") continue;
      QXColor colour;
      // A value that cannot be read as a colour, such as a reference to a gradient, stays
      // unchanged.
      if (!QXColor::fromString(text, colour)) continue;
      // Rebuilt from the RGB value alone, so different spellings of a colour end in one notation.
      const UnicodeString written = QXColor(colour.getRGB()).toString(false);
      if (written != u"transparent") setAttr(e, a, written);
    }
  }
  for (QXElement* child : elementChildren(e)) colourNotation(child);
}

}  // namespace

// Changes the tree in place; a null root is ignored. The first three passes leave the contents of
// defs alone, while the colour pass goes through them too.
void convertDmX(QXElement* root) {
  if (!root) return;
  linksToGroups(root);
  textPerCharacter(root);
  if (QXElement* defs = firstChildElementNamed(root, svgName(SVG_defs))) {
    std::map<UnicodeString, QXElement*> images;
    std::vector<QXPtr<QXElement>> recorded;
    for (QXElement* c : elementChildren(defs)) {
      if (!isNamed(c, SVG_image)) continue;
      // The key has the "#" that a use writes in its href. It must be built before the id is
      // removed on the next line.
      images[UnicodeString(u"#").append(attrText(c, SVG_id))] = c;
      c->removeAttribute(svgName(SVG_id));
      recorded.emplace_back(c);
    }
    if (!recorded.empty()) {
      inlineImages(root, images);
      // Removed after the walk, which still reads attributes from these elements.
      for (const QXPtr<QXElement>& c : recorded) defs->removeChild(c);
      // An empty defs goes as well, but one that still holds a node of another kind, such as text,
      // stays.
      if (!firstChildElement(defs) && !defs->getFirstChild()) root->removeChild(defs);
    }
  }
  colourNotation(root);
}

}  // namespace SVGCreatorNS
