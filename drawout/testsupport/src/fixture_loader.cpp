#include "drawout_test/fixture_loader.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "corelib/qxerror.h"
#include "corelib/qxvalue.h"
#include "corelib/qxxml.h"

namespace drawout_test {

using namespace QelEngine;
using QXCommonNS::QXElement;
using QXCommonNS::QXNode;
using QXCommonNS::QXParser;

namespace {

std::vector<float> numbers(const icu::UnicodeString& text) {
  std::vector<float> out;
  std::string s;
  text.toUTF8String(s);
  std::istringstream in(s);
  std::string tok;
  while (in >> tok) {
    const QXValue v = QXParser::parse(icu::UnicodeString::fromUTF8(tok));
    out.push_back(static_cast<float>(v.getRealValue(QXCommonNS::QXUnitPt)));
  }
  return out;
}

bool rectOf(const QXElement* e, const char* name, LRect& r) {
  const QXValue v = e->getAttribute(QXName(name));
  if (v.isNull()) return false;
  const std::vector<float> n = numbers(v.getStringValue());
  if (n.size() != 4) return false;
  r = LRect(n[0], n[1], n[2], n[3]);
  return true;
}

// "1pt solid red": width, style and colour in any order.
QLBorderSideValue sideOf(const icu::UnicodeString& text) {
  QLBorderSideValue s;
  std::string str;
  text.toUTF8String(str);
  std::istringstream in(str);
  std::string tok;
  while (in >> tok) {
    const QXValue v = QXParser::parse(icu::UnicodeString::fromUTF8(tok));
    if (QXColor c; !v.isNumeric() || v.isColor() ? QXColor::fromString(icu::UnicodeString::fromUTF8(tok), c) : false) {
      s.color = c;
    } else if (v.isNumeric()) {
      s.width = QXLength(static_cast<float>(v.getRealValue(QXCommonNS::QXUnitPt)));
    } else {
      s.style = QXName(icu::UnicodeString::fromUTF8(tok));
    }
  }
  s.visible = true;
  return s;
}

QXColor colorOf(const QXValue& v) {
  if (v.isNull()) return QXColor();
  QXColor c;
  return QXColor::fromString(v.getStringValue(), c) ? c : QXColor();
}

QXLength lengthOf(const QXValue& v, float fallback = 0) {
  if (v.isNull()) return QXLength(fallback);
  return QXLength(static_cast<float>(QXParser::parse(v.getStringValue()).getRealValue(QXCommonNS::QXUnitPt)));
}

class Loader {
public:
  Loader(Formatter* f, std::string folder) : m_formatter(f), m_folder(std::move(folder)) {}

  void settings(const QXElement* e) {
    QLSettings* s = m_formatter->getSettings();
    for (int32_t i = 0; i < e->getAttributeCount(); ++i) {
      const auto* a = e->getAttributeAt(i);
      const icu::UnicodeString n = a->getNodeName().toString();
      const icu::UnicodeString t = a->value.getStringValue();
      const float f = static_cast<float>(QXParser::parse(t).getRealValue(QXCommonNS::QXUnitPt));
      if (n == u"watermark") s->setWaterMarkText(unescape(t));
      else if (n == u"watermark-family") s->setWaterMarkFontFamily(t);
      else if (n == u"watermark-opacity") s->setWaterMarkOpacity(f);
      else if (n == u"bold-ratio") s->setBoldRatio(f);
      else if (n == u"oblique-skew") s->setObliqueSkew(f);
      else if (n == u"encoding") s->getTEXTSettings()->setEncoding(t);
      else if (n == u"eol") s->getTEXTSettings()->setEolMarker(t);
      else if (n == u"decoration-mode") s->setTextDecorationMode(static_cast<int32_t>(f));
      else if (n == u"line-height") s->setNormalLineHeight(f);
      else if (n == u"default-family") s->setDefaultFontFamily(t);
      else if (n == u"vertical-underline-side") s->setVerticalUnderlineSide(QXName(t));
    }
  }

  // Builds the areas below the element iteratively (a work list of element
  // and parent area), so deep nesting costs no stack.
  void areas(const QXElement* rootElement, Area* root) {
    std::vector<std::pair<const QXNode*, Area*>> work;
    for (const QXNode* n = rootElement->getFirstChild(); n; n = n->getNextSibling()) work.emplace_back(n, root);
    // Children are pushed in reverse, so they are appended in document order.
    std::reverse(work.begin(), work.end());
    while (!work.empty()) {
      auto [node, parent] = work.back();
      work.pop_back();
      if (!node->isElementNode()) continue;
      const auto* e = static_cast<const QXElement*>(node);
      if (e->getLocalName() == QXName("settings")) {
        settings(e);
        continue;
      }
      if (Area* a = part(e, parent)) {
        if (++m_count > kMaxFixtureAreas) throw QXCommonNS::QXError(179, u"Too many areas in the fixture");
        std::vector<const QXNode*> kids;
        for (const QXNode* c = e->getFirstChild(); c; c = c->getNextSibling()) kids.push_back(c);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.emplace_back(*it, a);
      }
    }
  }

private:
  static icu::UnicodeString unescape(icu::UnicodeString t) {
    t.findAndReplace(u"\\n", u"\n");
    return t;
  }

  QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> image(const icu::UnicodeString& file) {
    std::string f;
    file.toUTF8String(f);
    const std::string path = f.empty() || f[0] == '/' ? f : m_folder + "/" + f;
    QelGraphic::QLGraphicLoader* loader = m_formatter->getSettings()->getGraphicLoader();
    try {
      return loader->loadLocalFile(icu::UnicodeString::fromUTF8(path), nullptr);
    } catch (const QXCommonNS::QXError& e) {
      m_formatter->pushError(e);
      return loader->getBrokenImage();
    }
  }

  // A child element that describes its parent area (border, background ...);
  // null when it was one, else the new area.
  Area* part(const QXElement* e, Area* parent) {
    const icu::UnicodeString kind = e->getLocalName().toString();
    if (kind == u"border") {
      QLBorder* b = parent->makeBorder();
      const char* sides[4] = {"top", "right", "bottom", "left"};
      for (int i = 0; i < 4; ++i) {
        const QXValue v = e->getAttribute(QXName(sides[i]));
        if (!v.isNull()) b->side(i) = sideOf(v.getStringValue());
      }
      const QXValue all = e->getAttribute(QXName("all"));
      if (!all.isNull())
        for (int i = 0; i < 4; ++i) b->side(i) = sideOf(all.getStringValue());
      for (int c = 0; c < 4; ++c) {
        const std::string n = "radius" + std::to_string(c);
        QXValue v = e->getAttribute(QXName(n.c_str()));
        if (v.isNull()) v = e->getAttribute(QXName("radius"));
        if (v.isNull()) continue;
        const std::vector<float> r = numbers(v.getStringValue());
        if (r.size() == 2) b->setBorderRadius(c, LSize(r[0], r[1]));
      }
      for (int d = 2; d <= 3; ++d) {
        const std::string n = "diagonal" + std::to_string(d);
        const QXValue v = e->getAttribute(QXName(n.c_str()));
        if (v.isNull()) continue;
        const QLBorderSideValue s = sideOf(v.getStringValue());
        b->setDiagonal(d, s.style, s.width, s.color);
      }
      return nullptr;
    }
    if (kind == u"shadow") {
      QLBorder::BoxShadow s;
      s.xOffset = lengthOf(e->getAttribute(QXName("x")));
      s.yOffset = lengthOf(e->getAttribute(QXName("y")));
      s.blurRadius = lengthOf(e->getAttribute(QXName("blur")));
      s.spreadDistance = lengthOf(e->getAttribute(QXName("spread")));
      s.color = colorOf(e->getAttribute(QXName("color")));
      s.inset = e->getAttribute(QXName("inset")).getStringValue() == u"true";
      parent->makeBorder()->addBoxShadow(s);
      return nullptr;
    }
    if (kind == u"background") {
      QLBackground* g = parent->makeBackground();
      g->color = colorOf(e->getAttribute(QXName("color")));
      const QXValue img = e->getAttribute(QXName("image"));
      if (!img.isNull()) g->image = image(img.getStringValue());
      if (!rectOf(e, "clip", g->clipRect)) g->clipRect = parent->getPaddingRect();
      if (!rectOf(e, "origin", g->originRect)) g->originRect = parent->getPaddingRect();
      g->imageWidth = lengthOf(e->getAttribute(QXName("image-width")));
      g->imageHeight = lengthOf(e->getAttribute(QXName("image-height")));
      g->positionHorizontal = lengthOf(e->getAttribute(QXName("position-h")));
      g->positionVertical = lengthOf(e->getAttribute(QXName("position-v")));
      g->repeat = QXName(e->getAttribute(QXName("repeat")).getStringValue());
      return nullptr;
    }
    if (kind == u"decoration") {
      QLTextDecoration* d = parent->makeTextDecoration();
      auto line = [&](const char* n, QLTextDecoration::Line& l) {
        const QXValue v = e->getAttribute(QXName(n));
        if (v.isNull()) return;
        const QLBorderSideValue s = sideOf(v.getStringValue());
        l.on = true;
        l.style = s.style.isEmpty() ? QXName("solid") : s.style;
        l.color = s.color;
        if (s.width.getPoints() > 0) l.width = QXValue(s.width);
      };
      line("underline", d->underline);
      line("overline", d->overline);
      line("through", d->through);
      const QXValue pos = e->getAttribute(QXName("underline-position"));
      if (!pos.isNull()) d->underlinePosition = QXParser::parse(pos.getStringValue());
      return nullptr;
    }
    if (kind == u"leader-pattern") {
      QLLeader* l = parent->makeLeader();
      l->pattern = QXName(e->getAttribute(QXName("pattern")).getStringValue());
      l->ruleStyle = QXName(e->getAttribute(QXName("rule-style")).getStringValue());
      return nullptr;
    }
    auto area = std::make_unique<Area>(QXName(kind));
    Area* a = area.get();
    LRect content, padding, border;
    rectOf(e, "rect", content);
    padding = content;
    rectOf(e, "padding", padding);
    border = padding;
    rectOf(e, "border-rect", border);
    a->setRects(content, padding, border);
    const std::vector<float> al = numbers(e->getAttribute(QXName("align")).getStringValue());
    if (al.size() == 2) a->setAlignmentPoint(LPoint(al[0], al[1]));
    auto four = [&](const char* n, void (Area::*set)(int, QXLength)) {
      const std::vector<float> v = numbers(e->getAttribute(QXName(n)).getStringValue());
      if (v.size() == 1) for (int i = 0; i < 4; ++i) (a->*set)(i, QXLength(v[0]));
      if (v.size() == 4) for (int i = 0; i < 4; ++i) (a->*set)(i, QXLength(v[i]));
    };
    four("bleed", &Area::setBleed);
    four("paper-offset", &Area::setPaperOffset);
    static const char* structural[] = {"rect", "padding", "border-rect", "align", "bleed", "paper-offset", "ipd",
                                       "text-width", "line", "metrics", "space", "image", "selected"};
    for (int32_t i = 0; i < e->getAttributeCount(); ++i) {
      const auto* at = e->getAttributeAt(i);
      std::string n;
      at->getNodeName().toString().toUTF8String(n);
      bool known = false;
      for (const char* s : structural) known = known || n == s;
      if (known) continue;
      const icu::UnicodeString t = at->value.getStringValue();
      // Ids and family names stay text; everything else is parsed as a value.
      if (n == "id" || n == "font-family" || n == "language" || n == "printer-marks")
        a->setTrait(QXName(n.c_str()), QXValue(t));
      else
        a->setTrait(QXName(n.c_str()), QXParser::parse(t));
    }
    a->setIPDim(lengthOf(e->getAttribute(QXName("ipd")), content.right - content.left));
    a->setTextWidth(lengthOf(e->getAttribute(QXName("text-width")), a->getIPDim()));
    const std::vector<float> line = numbers(e->getAttribute(QXName("line")).getStringValue());
    if (line.size() == 2) a->setLineMetrics(QXLength(line[0]), QXLength(line[1]));
    const std::vector<float> metrics = numbers(e->getAttribute(QXName("metrics")).getStringValue());
    if (metrics.size() == 2) a->setTextMetrics(QXLength(metrics[0]), QXLength(metrics[1]));
    const std::vector<float> space = numbers(e->getAttribute(QXName("space")).getStringValue());
    if (space.size() == 2) a->setSpace(QXLength(space[0]), QXLength(space[1]));
    if (e->getAttribute(QXName("selected")).getStringValue() == u"true") a->setSelected(true, false);
    const QXValue img = e->getAttribute(QXName("image"));
    if (!img.isNull()) a->setGraphicImage(image(img.getStringValue()));
    if (a->isTextArea()) {
      icu::UnicodeString text;
      for (const QXNode* c = e->getFirstChild(); c; c = c->getNextSibling())
        if (c->isText()) text += c->getText();
      a->setText(text);
    }
    if (a->isLeaderArea()) {
      QLLeader* l = a->makeLeader();
      l->pattern = QXName(e->getAttribute(QXName("pattern")).getStringValue());
      l->ruleStyle = QXName(e->getAttribute(QXName("rule-style")).getStringValue());
    }
    return parent->appendChild(std::move(area));
  }

  Formatter* m_formatter;
  std::string m_folder;
  int m_count = 0;
};

QXCommonNS::QXPtr<Formatter> load(QXCommonNS::QXDocument& doc, const std::string& folder) {
  const QXElement* root = doc.getDocumentElement();
  if (!root || root->getLocalName() != QXName("document"))
    throw QXCommonNS::QXError(179, u"An area-tree fixture starts with <document>");
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  auto top = std::make_unique<Area>(QXName("root"));
  Loader loader(f.get(), folder);
  Area* rootArea = top.get();
  f->getAreaTree()->setAreaRoot(std::move(top));
  loader.areas(root, rootArea);
  return f;
}

}  // namespace

QXCommonNS::QXPtr<Formatter> loadFixtureText(const std::string& xml, const std::string& baseFolder) {
  QXCommonNS::QXPtr<QXCommonNS::QXDocument> doc = new QXCommonNS::QXDocument();
  doc->loadXml(icu::UnicodeString::fromUTF8(xml));
  return load(*doc, baseFolder);
}

QXCommonNS::QXPtr<Formatter> loadFixtureFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw QXCommonNS::QXError(179, icu::UnicodeString::fromUTF8("Cannot open " + path));
  std::stringstream ss;
  ss << in.rdbuf();
  const size_t slash = path.find_last_of('/');
  return loadFixtureText(ss.str(), slash == std::string::npos ? "." : path.substr(0, slash));
}

}  // namespace drawout_test
