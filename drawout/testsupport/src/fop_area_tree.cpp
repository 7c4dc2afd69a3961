#include "drawout_test/fop_area_tree.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "corelib/qxerror.h"
#include "corelib/qxvalue.h"
#include "corelib/qxxml.h"
#include "drawout_test/fixture_loader.h"

namespace drawout_test {

using namespace QelEngine;
using QXCommonNS::QXElement;
using QXCommonNS::QXNode;

// Kept apart from the other test-support sources, which share unity batches.
namespace fop_area_tree {

// Lengths of the tree are millipoints; larger magnitudes are cut here.
constexpr double kMaxMillipoints = 1e9;

QXCommonNS::QXError readError(const char* what) { return QXCommonNS::QXError(179, icu::UnicodeString::fromUTF8(what)); }

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

double clampMpt(double v) { return std::clamp(v, -kMaxMillipoints, kMaxMillipoints); }

// The numbers of a text ("0 0 200000 150000", "[1.0 0.0 0.0 1.0 10000.0 10000.0]").
std::vector<double> numbersOf(const std::string& text) {
  std::vector<double> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && out.size() < 16) {
    if (*p == '-' || *p == '+' || *p == '.' || (*p >= '0' && *p <= '9')) {
      double v = 0;
      const char* start = *p == '+' ? p + 1 : p;
      const auto r = std::from_chars(start, end, v);
      if (r.ec == std::errc() && std::isfinite(v)) {
        out.push_back(clampMpt(v));
        p = r.ptr;
        continue;
      }
      if (r.ptr == start) {
        ++p;
        continue;
      }
      p = r.ptr;
      continue;
    }
    ++p;
  }
  return out;
}

struct Element {
  const QXElement* e;
  std::string attr(const char* name) const { return utf8(e->getAttribute(QXName(name)).getStringValue()); }
  bool has(const char* name) const { return !e->getAttribute(QXName(name)).isNull(); }
  double num(const char* name) const {
    const std::vector<double> n = numbersOf(attr(name));
    return n.empty() ? 0 : n[0];
  }
  std::string name() const { return utf8(e->getLocalName().toString()); }
  // Border and padding widths: start, end, before, after.
  double bap(int index) const {
    const std::vector<double> n = numbersOf(attr("bap"));
    return index < static_cast<int>(n.size()) ? n[index] : 0;
  }
};

template <typename F>
void forChildren(const QXElement* e, F&& f) {
  for (const QXNode* n = e->getFirstChild(); n; n = n->getNextSibling())
    if (n->isElementNode()) f(Element{static_cast<const QXElement*>(n)});
}

float pt(double mpt) { return static_cast<float>(mpt / 1000.0); }

// "(solid,#ff0000,1000)" or "(solid,#000000,500,collapse-inner)".
QLBorderSideValue borderOf(const std::string& text) {
  QLBorderSideValue s;
  std::string t = text;
  t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == '(' || c == ')' || c == ' '; }), t.end());
  std::vector<std::string> parts;
  std::stringstream in(t);
  for (std::string p; std::getline(in, p, ',');) parts.push_back(p);
  if (parts.size() < 3) return s;
  s.style = QXName(icu::UnicodeString::fromUTF8(parts[0]));
  QXColor c;
  s.color = QXColor::fromString(icu::UnicodeString::fromUTF8(parts[1]), c) ? c : QXColor(0u);
  const std::vector<double> w = numbersOf(parts[2]);
  s.width = QXLength(pt(w.empty() ? 0 : std::max(0.0, w[0])));
  s.visible = s.style != QXName("none") && s.style != QXName("hidden") && s.width.getPoints() > 0;
  return s;
}

QXColor colorOf(const std::string& text, const QXColor& fallback) {
  QXColor c;
  return QXColor::fromString(icu::UnicodeString::fromUTF8(text), c) ? c : fallback;
}

class Reader {
public:
  Reader(Formatter* f, Area* root, std::string folder) : m_formatter(f), m_root(root), m_folder(std::move(folder)) {}

  void tree(const Element& top) {
    forChildren(top.e, [&](const Element& seq) {
      if (seq.name() != "pageSequence") return;
      forChildren(seq.e, [&](const Element& pv) {
        if (pv.name() == "pageViewport") page(pv);
      });
    });
  }

private:
  struct Depth {
    explicit Depth(int& d) : depth(d) {
      if (++depth > kMaxFopTreeDepth) throw readError("The area tree nests too deeply");
    }
    ~Depth() { --depth; }
    int& depth;
  };

  Area* add(Area* parent, const char* kind) {
    if (++m_count > kMaxFixtureAreas) throw readError("Too many areas in the area tree");
    return parent->appendChild(std::make_unique<Area>(QXName(kind)));
  }

  // A rectangle in page points from region millipoints.
  LRect rect(double x, double y, double w, double h) const {
    const double l = clampMpt(m_ox + x), t = clampMpt(m_oy + y);
    return LRect(pt(l), pt(t), pt(clampMpt(l + w)), pt(clampMpt(t + h)));
  }

  void page(const Element& pv) {
    const std::vector<double> b = numbersOf(pv.attr("bounds"));
    if (b.size() != 4) throw readError("A page viewport without its bounds");
    Area* p = add(m_root, "page-viewport");
    const LRect r(0.0f, 0.0f, pt(std::max(0.0, b[2])), pt(std::max(0.0, b[3])));
    p->setRects(r, r, r);
    ++m_pages;
    const int nr = static_cast<int>(std::clamp(pv.num("nr"), 1.0, 1e6));
    p->setPageNumbers(m_pages, pv.has("nr") ? nr : m_pages);
    p->setPageNumberFormat(u"", u"1");
    forChildren(pv.e, [&](const Element& pg) {
      if (pg.name() != "page") return;
      forChildren(pg.e, [&](const Element& rv) {
        if (rv.name() == "regionViewport") regionViewport(rv, p);
      });
    });
  }

  // Translation of a CTM; a rotation or scale is refused.
  static bool translationOf(const std::string& ctm, double& e, double& f) {
    const std::vector<double> m = numbersOf(ctm);
    if (m.size() != 6) {
      e = f = 0;
      return true;
    }
    if (m[0] != 1 || m[1] != 0 || m[2] != 0 || m[3] != 1) return false;
    e = m[4], f = m[5];
    return true;
  }

  void regionViewport(const Element& rv, Area* pageArea) {
    Depth d(m_depth);
    const std::vector<double> r = numbersOf(rv.attr("rect"));
    const double saveX = m_ox, saveY = m_oy;
    m_ox = m_oy = 0;
    if (r.size() == 4 && rv.has("bkg-color")) {
      Area* a = add(pageArea, "block");
      const LRect box = rect(r[0], r[1], r[2], r[3]);
      a->setRects(box, box, box);
      QLBackground* g = a->makeBackground();
      g->color = colorOf(rv.attr("bkg-color"), QXColor());
      g->clipRect = g->originRect = box;
    }
    forChildren(rv.e, [&](const Element& region) {
      double e = 0, f = 0;
      if (!translationOf(region.attr("ctm"), e, f)) throw readError("Rotated regions are not read");
      m_ox = saveX + e, m_oy = saveY + f;
      m_ip = m_bp = 0;
      if (region.name() == "regionBody") {
        forChildren(region.e, [&](const Element& part) {
          const std::string n = part.name();
          if (n == "beforeFloat") blocks(nullptr, part, pageArea);
          else if (n == "mainReference") mainReference(part, pageArea);
          else if (n == "footnote") {
            m_bp += part.num("top-offset");
            blocks(nullptr, part, pageArea);
          }
        });
      } else if (region.name().rfind("region", 0) == 0) {
        blocks(nullptr, region, pageArea);
      }
    });
    m_ox = saveX, m_oy = saveY;
  }

  void mainReference(const Element& mr, Area* parent) {
    Depth d(m_depth);
    const double saveBP = m_bp, saveIP = m_ip;
    double spanBP = saveBP;
    const double gap = mr.num("columnGap");
    forChildren(mr.e, [&](const Element& span) {
      if (span.name() != "span") return;
      forChildren(span.e, [&](const Element& flow) {
        if (flow.name() != "flow") return;
        m_bp = spanBP;
        blocks(nullptr, flow, parent);
        m_ip += flow.num("ipd") + gap;
      });
      m_ip = saveIP;
      m_bp = spanBP + span.num("bpd");
      spanBP = m_bp;
    });
    m_bp = saveBP;
  }

  // The children of a block (or of a region or flow when the parent is null):
  // blocks stacked by themselves, lines by their allocated height.
  void blocks(const Element* parentBlock, const Element& container, Area* parentArea) {
    Depth d(m_depth);
    const double saveIP = m_ip;
    if (parentBlock && parentBlock->attr("is-viewport-area") != "true") m_bp += parentBlock->bap(2);
    const double contIP = m_ip;
    forChildren(container.e, [&](const Element& c) {
      const std::string n = c.name();
      if (n == "block") {
        m_ip = contIP;
        m_containingIP = contIP;
        block(c, parentArea);
      } else if (n == "lineArea") {
        if (parentBlock) m_ip += parentBlock->num("start-indent");
        line(c, parentArea);
        m_bp += c.num("bpda");
      }
      m_ip = saveIP;
    });
  }

  // The border rectangle of a block from the current position; backgrounds and borders go on the area.
  Area* blockArea(const Element& b, Area* parent, double x, double y) {
    Area* a = add(parent, "block");
    const double w = b.num("ipd") + b.bap(0) + b.bap(1);
    const double h = b.num("bpd") + b.bap(2) + b.bap(3);
    boxTraits(b, a, rect(x, y, w, h));
    return a;
  }

  // Borders, padding and background of a box whose border rectangle is given.
  void boxTraits(const Element& b, Area* a, const LRect& border) {
    QLBorderSideValue sides[4];  // top, right, bottom, left
    const char* names[4] = {"border-before", "border-end", "border-after", "border-start"};
    bool any = false;
    for (int i = 0; i < 4; ++i) {
      if (!b.has(names[i])) continue;
      sides[i] = borderOf(b.attr(names[i]));
      any = any || sides[i].visible;
    }
    LRect padding(border.left + sides[3].width, border.top + sides[0].width, border.right - sides[1].width,
                  border.bottom - sides[2].width);
    const LRect content(padding.left + QXLength(pt(b.num("padding-start"))),
                        padding.top + QXLength(pt(b.num("padding-before"))),
                        padding.right - QXLength(pt(b.num("padding-end"))),
                        padding.bottom - QXLength(pt(b.num("padding-after"))));
    a->setRects(content, padding, border);
    if (any) {
      QLBorder* br = a->makeBorder();
      for (int i = 0; i < 4; ++i) br->side(i) = sides[i];
    }
    if (b.has("bkg-color")) {
      QLBackground* g = a->makeBackground();
      g->color = colorOf(b.attr("bkg-color"), QXColor());
      g->clipRect = g->originRect = padding;
    }
    if (b.attr("visibility") == "hidden") a->setTrait(QXName("visibility"), QXValue(QXName("hidden")));
    // Link targets and links: prod-id="id"; internal-link="(P2,id)";
    // external-link="newWindow=false,dest=https://...".
    const std::string id = b.attr("prod-id");
    if (!id.empty()) a->setID(icu::UnicodeString::fromUTF8(id));
    const std::string internal = b.attr("internal-link");
    const size_t comma = internal.find(',');
    if (comma != std::string::npos && internal.size() > comma + 2) {
      QLLink link;
      link.internalDestination = icu::UnicodeString::fromUTF8(internal.substr(comma + 1, internal.size() - comma - 2));
      a->setLink(link);
    }
    const std::string external = b.attr("external-link");
    const size_t dest = external.find("dest=");
    if (dest != std::string::npos) {
      QLLink link;
      link.externalDestination = icu::UnicodeString::fromUTF8(external.substr(dest + 5));
      link.newWindow = QXName(external.find("newWindow=true") != std::string::npos ? "true" : "false");
      a->setLink(link);
    }
  }

  void block(const Element& b, Area* parent) {
    Depth d(m_depth);
    if (b.attr("is-viewport-area") == "true") {
      blockViewport(b, parent);
      return;
    }
    const double saveIP = m_ip, saveBP = m_bp;
    m_ip += b.num("left-offset");
    m_bp += b.num("top-offset");
    m_bp += b.num("space-before");
    Area* a = blockArea(b, parent, m_ip + b.num("start-indent") - b.bap(0), m_bp);
    blocks(&b, b, a);
    const std::string positioning = b.attr("positioning");
    if (positioning == "absolute" || positioning == "fixed") {
      m_bp = saveBP;
    } else {
      m_ip = saveIP;
      m_bp = saveBP + b.num("bpda");
    }
  }

  // A block container: its own coordinate system from its CTM.
  void blockViewport(const Element& b, Area* parent) {
    double e = 0, f = 0;
    if (!translationOf(b.attr("ctm"), e, f)) throw readError("Rotated block containers are not read");
    const double saveIP = m_ip, saveBP = m_bp, saveX = m_ox, saveY = m_oy;
    const std::string positioning = b.attr("positioning");
    Area* a;
    if (positioning == "absolute" || positioning == "fixed") {
      if (positioning == "fixed") m_ox = m_oy = 0;
      const double x = b.num("left-position") - b.bap(0), y = b.num("top-position") - b.bap(2);
      a = blockArea(b, parent, x, y);
      m_ox += x + b.bap(0) + e;
      m_oy += y + b.bap(2) + f;
    } else {
      m_bp += b.num("space-before");
      a = blockArea(b, parent, m_ip + b.num("start-indent") - b.bap(0), m_bp);
      m_ox += m_containingIP + e;
      m_oy += m_bp + f;
    }
    m_ip = m_bp = 0;
    blocks(&b, b, a);
    m_ox = saveX, m_oy = saveY;
    m_ip = saveIP;
    m_bp = positioning == "absolute" || positioning == "fixed" ? saveBP : saveBP + b.num("bpda");
  }

  void line(const Element& l, Area* parent) {
    Depth d(m_depth);
    const double saveBP = m_bp;
    m_bp += l.num("space-before");
    m_ip += l.num("start-indent");
    Area* a = add(parent, "line");
    const LRect r = rect(m_ip, m_bp, l.num("ipd"), l.num("bpd"));
    a->setRects(r, r, r);
    forChildren(l.e, [&](const Element& c) { inlineArea(c, a); });
    m_bp = saveBP;
  }

  void inlineArea(const Element& c, Area* parent) {
    Depth d(m_depth);
    const std::string n = c.name();
    if (n == "text") {
      text(c, parent);
    } else if (n == "inlineparent" || n == "inlineblockparent") {
      const double saveIP = m_ip, saveBP = m_bp;
      Area* a = add(parent, "inline");
      boxTraits(c, a, rect(m_ip, m_bp + c.num("offset"), c.num("ipd") + c.bap(0) + c.bap(1),
                           c.num("bpd") + c.bap(2) + c.bap(3)));
      m_ip += c.bap(0);
      m_bp += c.num("offset");
      if (n == "inlineparent") {
        forChildren(c.e, [&](const Element& k) { inlineArea(k, a); });
      } else {
        forChildren(c.e, [&](const Element& k) {
          if (k.name() == "block") block(k, a);
        });
      }
      m_ip = saveIP + c.num("ipda");
      m_bp = saveBP;
    } else if (n == "leader") {
      const double thickness = std::max(0.0, c.num("ruleThickness"));
      if (c.has("ruleStyle") && thickness > 0) {
        Area* a = add(parent, "leader");
        const LRect r = rect(m_ip + c.bap(0), m_bp + c.num("offset"), c.num("ipd"), thickness);
        a->setRects(r, r, r);
        a->setTrait(QXName("color"), QXValue(colorOf(c.attr("color"), QXColor(0u))));
        QLLeader* leader = a->makeLeader();
        leader->pattern = QXName("rule");
        leader->ruleStyle = QXName(icu::UnicodeString::fromUTF8(c.attr("ruleStyle")));
      }
      m_ip += c.num("ipda");
    } else if (n == "viewport") {
      viewport(c, parent);
      m_ip += c.num("ipda");
    } else {
      // Inline spaces and what the reader does not draw take their room.
      m_ip += c.num("ipda");
    }
  }

  // A text area with the traits of FOP's text, its room given.
  Area* textArea(const Element& t, Area* parent, double x, double top, double width, const icu::UnicodeString& s,
                 QelFont::QLFont* font) {
    Area* a = add(parent, "text");
    const LRect r = rect(x, top, width, t.num("bpd"));
    a->setRects(r, r, r);
    a->setAlignmentPoint(LPoint(r.left, QXLength(pt(clampMpt(m_oy + top + t.num("baseline"))))));
    a->setIPDim(QXLength(pt(width)));
    a->setTrait(QXName("font-family"), QXValue(icu::UnicodeString::fromUTF8(t.attr("font-name"))));
    const double weight = t.has("font-weight") ? t.num("font-weight") : 400;
    a->setTrait(QXName("font-weight"), QXValue(static_cast<int32_t>(std::clamp(weight, 100.0, 900.0))));
    const std::string style = t.attr("font-style");
    a->setTrait(QXName("font-style"), QXValue(QXName(style.empty() ? u"normal" : icu::UnicodeString::fromUTF8(style))));
    a->setTrait(QXName("font-size"), QXValue(QXLength(pt(std::max(0.0, t.num("font-size"))))));
    a->setTrait(QXName("color"), QXValue(colorOf(t.attr("color"), QXColor(0u))));
    if (t.attr("underline-score") == "true") {
      QLTextDecoration* dec = a->makeTextDecoration();
      dec->underline.on = true;
      dec->underline.style = QXName("solid");
      dec->underline.color = colorOf(t.attr("underline-score-color"), a->getColor());
    }
    a->setText(s);
    if (font) a->setFont(font);
    return a;
  }

  // FOP's text: one text area for each word with the blanks after it, where FOP puts the word.
  // FOP advances by the font's widths in whole thousandths of an em (truncated), and by the
  // word-space adjustment at each adjustable blank; each area's own width is the text measured
  // in its font, so the device spreads nothing. Without a font the text is one area over the
  // room, spread by the adjustment.
  void text(const Element& t, Area* parent) {
    struct Piece {
      icu::UnicodeString text;
      int adjustable = 0;
      bool blanks = false;
    };
    std::vector<Piece> pieces;
    icu::UnicodeString all;
    int adjustable = 0;
    forChildren(t.e, [&](const Element& w) {
      const std::string n = w.name();
      if (n != "word" && n != "space") return;
      icu::UnicodeString piece;
      for (const QXNode* k = w.e->getFirstChild(); k; k = k->getNextSibling())
        if (k->isText()) piece += k->getText();
      if (n == "space" && piece.isEmpty()) piece = u" ";
      if (piece.isEmpty()) return;
      if (pieces.empty() || (n == "word" && pieces.back().blanks)) pieces.emplace_back();
      pieces.back().text += piece;
      if (n == "space") {
        pieces.back().blanks = true;
        if (w.attr("adj") != "false") pieces.back().adjustable += piece.length(), adjustable += piece.length();
      }
      all += piece;
    });
    const double x = m_ip + t.bap(0);
    const double top = m_bp + t.num("offset");
    const double ipd = t.num("ipd");
    m_ip += t.num("ipda");
    if (all.isEmpty()) return;
    Area* first = textArea(t, parent, x, top, ipd, pieces.size() == 1 ? all : pieces[0].text, nullptr);
    QelFont::QLFont* font = first->getFont(true);
    if (!font) {
      first->setText(all);
      first->setTextWidth(QXLength(pt(ipd - t.num("twsadjust") * adjustable)));
      return;
    }
    const float size = first->getFontSize().getPoints() * font->getScaleFactor();
    const double sizeMpt = std::max(0.0, t.num("font-size"));
    const double tws = t.num("twsadjust");
    double pen = x;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const icu::UnicodeString& s = pieces[i].text;
      Area* a = i == 0 ? first : textArea(t, parent, pen, top, 0, s, font);
      const float natural = font->getTextWidth1(QXLength(size), s, 0, s.length()).getPoints();
      const LRect r = a->getContentRect();
      const QXLength right = std::isfinite(natural) ? r.left + QXLength(natural) : r.right;
      a->setRects(LRect(r.left, r.top, right, r.bottom), LRect(r.left, r.top, right, r.bottom),
                  LRect(r.left, r.top, right, r.bottom));
      a->setIPDim(QXLength(std::isfinite(natural) ? natural : 0.0f));
      a->setTextWidth(a->getIPDim());
      double advance = 0;
      for (int32_t k = 0; k < s.length(); k = s.moveIndex32(k, 1)) {
        const int32_t units = U16_LENGTH(s.char32At(k));
        const float w = font->getTextWidth1(QXLength(1000.0f), s, k, units).getPoints();
        if (std::isfinite(w)) advance += std::floor(w);
      }
      pen = clampMpt(pen + advance * sizeMpt / 1000.0 + tws * pieces[i].adjustable);
    }
  }

  void viewport(const Element& v, Area* parent) {
    const std::vector<double> pos = numbersOf(v.attr("pos"));
    forChildren(v.e, [&](const Element& c) {
      if (c.name() != "image") return;
      Area* a = add(parent, "graphic");
      const double x = pos.size() == 4 ? pos[0] : 0, y = pos.size() == 4 ? pos[1] : 0;
      const double w = pos.size() == 4 ? pos[2] : v.num("ipd"), h = pos.size() == 4 ? pos[3] : v.num("bpd");
      const LRect r = rect(m_ip + x, m_bp + v.num("offset") + y, w, h);
      a->setRects(r, r, r);
      a->setGraphicImage(image(c.attr("url")));
    });
  }

  QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> image(std::string url) {
    QelGraphic::QLGraphicLoader* loader = m_formatter->getSettings()->getGraphicLoader();
    if (url.rfind("url(", 0) == 0 && url.size() > 5) url = url.substr(4, url.size() - 5);
    const bool inside = !url.empty() && url[0] != '/' && url.find(':') == std::string::npos &&
                        url.find('\\') == std::string::npos && ("/" + url + "/").find("/../") == std::string::npos;
    if (!inside) {
      m_formatter->pushError(QXCommonNS::QXError(
          179, icu::UnicodeString::fromUTF8("Images are read from the tree's folder only: " + url)));
      return loader->getBrokenImage();
    }
    try {
      return loader->loadLocalFile(icu::UnicodeString::fromUTF8(m_folder + "/" + url), nullptr);
    } catch (const QXCommonNS::QXError& e) {
      m_formatter->pushError(e);
      return loader->getBrokenImage();
    }
  }

  Formatter* m_formatter;
  Area* m_root;
  std::string m_folder;
  int m_count = 0, m_pages = 0, m_depth = 0;
  // The current region's origin on the page, and the position inside it (millipoints).
  double m_ox = 0, m_oy = 0, m_ip = 0, m_bp = 0, m_containingIP = 0;
};

}  // namespace fop_area_tree

QXCommonNS::QXPtr<Formatter> loadFopAreaTreeText(const std::string& xml, const std::string& baseFolder) {
  QXCommonNS::QXPtr<QXCommonNS::QXDocument> doc = new QXCommonNS::QXDocument();
  doc->loadXml(icu::UnicodeString::fromUTF8(xml));
  const QXElement* top = doc->getDocumentElement();
  if (!top || top->getLocalName() != QXName("areaTree")) throw fop_area_tree::readError("An area tree starts with <areaTree>");
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  auto root = std::make_unique<Area>(QXName("root"));
  Area* rootArea = root.get();
  f->getAreaTree()->setAreaRoot(std::move(root));
  fop_area_tree::Reader(f.get(), rootArea, baseFolder).tree(fop_area_tree::Element{top});
  return f;
}

QXCommonNS::QXPtr<Formatter> loadFopAreaTreeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw QXCommonNS::QXError(179, icu::UnicodeString::fromUTF8("Cannot open " + path));
  std::stringstream ss;
  ss << in.rdbuf();
  const size_t slash = path.find_last_of('/');
  return loadFopAreaTreeText(ss.str(), slash == std::string::npos ? "." : path.substr(0, slash));
}

std::vector<std::string> fopPageTexts(Formatter* f) {
  std::vector<std::string> out;
  for (int n = 1; const Area* page = f->getPage(n); ++n) {
    // The raw texts in tree order, lines apart; then blanks collapsed.
    std::string raw;
    std::vector<const Area*> work{page};
    while (!work.empty()) {
      const Area* a = work.back();
      work.pop_back();
      if (a->isLineArea()) raw += ' ';
      if (a->isTextArea()) raw += fop_area_tree::utf8(a->getText());
      std::vector<const Area*> kids;
      for (const Area* c = a->getFirstChildArea(); c; c = c->getNextSiblingArea()) kids.push_back(c);
      work.insert(work.end(), kids.rbegin(), kids.rend());
    }
    std::string text;
    std::stringstream words(raw);
    for (std::string w; words >> w;) text += (text.empty() ? "" : " ") + w;
    out.push_back(text);
  }
  return out;
}

}  // namespace drawout_test
