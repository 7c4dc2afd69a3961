/*
 * Supplies what the output devices share: drawing calls that come down to other calls with fuller
 * or simpler arguments, the border description used by the side painter, and a digest of glyph
 * outlines. Settings, loader and font manager are reached through the formatter, and each getter
 * gives null when a link of that chain is absent. The device holds one counted reference to the
 * formatter from construction to destruction.
 */
#include "drawout/render_device.h"

#include <cstring>

#include "glyphsvc/glyph_outline.h"

namespace QelRender {

namespace {
// The render object the base drops when a device forgets a graphic.
constexpr unsigned int kConvertedPictureId = 0xF9533BEFu;
}  // namespace

RenderDevice::BorderInfo::BorderInfo(const QXName& s, const QXColor& c, const QXName& sd)
    : style(s), color(c), side(sd) {}

// Takes the geometry and radii of t but not its dash offset, so a side made this way does not
// carry on t's dash pattern.
RenderDevice::BorderInfo::BorderInfo(const QXName& s, const QXColor& c, const QXName& sd, const BorderInfo& t)
    : style(s), color(c), side(sd), clipPoints(t.clipPoints), borderBox(t.borderBox), paddingBox(t.paddingBox),
      startRadius(t.startRadius), endRadius(t.endRadius) {}

RenderDevice::BorderInfo::BorderInfo(const QXName& s, const BorderInfo& t) : BorderInfo(t) { style = s; }

RenderDevice::BorderInfo::BorderInfo(const QXRectT& border, const QXPointT& p1, const QXPointT& p2)
    : borderBox(border), paddingBox(p1.x, p1.y, p2.x, p2.y) {}

// Goes clockwise, left leading back to top; an unknown name comes back unchanged. The end corner
// of a side is looked up under the name returned here.
QXName RenderDevice::BorderInfo::getNextSide() const {
  const UnicodeString& s = side.toString();
  if (s == u"top") return QXName("right");
  if (s == u"right") return QXName("bottom");
  if (s == u"bottom") return QXName("left");
  if (s == u"left") return QXName("top");
  return side;
}

RenderDevice::RenderDevice(Formatter* formatter) : m_formatter(formatter) {
  if (m_formatter) m_formatter->addRef();
}

RenderDevice::RenderDevice(const RenderDevice& other)
    : m_formatter(other.m_formatter), m_baseUri(other.m_baseUri), m_borderColor(other.m_borderColor),
      m_callback(other.m_callback) {
  if (m_formatter) m_formatter->addRef();
}

// The new formatter gets its reference before the old one is released, so it stays alive even if
// the old one held the last other reference to it. Assigning a device to itself leaves the count
// alone.
RenderDevice& RenderDevice::operator=(const RenderDevice& other) {
  if (m_formatter != other.m_formatter) {
    if (other.m_formatter) other.m_formatter->addRef();
    if (m_formatter) m_formatter->release();
    m_formatter = other.m_formatter;
  }
  m_baseUri = other.m_baseUri;
  m_borderColor = other.m_borderColor;
  m_callback = other.m_callback;
  return *this;
}

RenderDevice::~RenderDevice() {
  if (m_formatter) m_formatter->release();
}

QLSettings* RenderDevice::getSettings() const { return m_formatter ? m_formatter->getSettings() : nullptr; }

QLGraphicLoader* RenderDevice::getLoader() const {
  QLSettings* s = getSettings();
  return s ? s->getGraphicLoader() : nullptr;
}

QelFont::QLFontManager* RenderDevice::getFontManager() const {
  QLSettings* s = getSettings();
  return s ? s->getFontManager() : nullptr;
}

void RenderDevice::drawRepeatedGraphic(QLGraphicImage* graphic, const QXRectT& rect) {
  drawGraphic(graphic, rect, nullptr, false, false, UnicodeString(), QXLength(0.0f), 0, QXName(), QelCommon::QLLang());
}

void RenderDevice::drawGraphic(QLGraphicImage* graphic, const QXRectT& rect, const QXRectT* clip, bool f1, bool f2,
                               const UnicodeString& family, QXLength size, int weight, QXName style,
                               QelCommon::QLLang lang) {
  drawGraphic(graphic, QXPointT(rect.left, rect.top), rect.right - rect.left, rect.bottom - rect.top, clip, f1, f2,
              family, size, weight, style, lang);
}

// False tells the area walk to paint the area itself. Table children are walked with modes 1, 2
// and 3, and announcing just modes 0 and 1 means the later passes do not report the same area
// again.
bool RenderDevice::setAreaInfoEx(const Area* area, RenderMode mode) {
  if (mode == 0 || mode == 1) setAreaInfo(area);
  return false;
}

void RenderDevice::setAreaEndInfoEx(const Area* area, RenderMode) { setAreaEndInfo(area); }

// The end point doubles as the second control point.
void RenderDevice::bezierTo(QXLength cx, QXLength cy, QXLength x, QXLength y) { bezierTo(cx, cy, x, y, x, y); }

void RenderDevice::showText(QLFont* font, QXLength size, QXLength x, QXLength y, const QLStringWithGlyphInfo& text,
                            QXWritingMode mode, unsigned flags) {
  showText(font, size, x, y, text.getString(), mode, flags);
}

void RenderDevice::rectangle(QXLength x1, QXLength y1, QXLength x2, QXLength y2) {
  moveTo(x1, y1);
  lineTo(x2, y1);
  lineTo(x2, y2);
  lineTo(x1, y2);
  lineTo(x1, y1);
  closePath();
}

void RenderDevice::clearGraphicObjects(QLGraphicImage* graphic) {
  if (!graphic) return;
  if (graphic->getRenderObject(kConvertedPictureId)) graphic->clearRenderObject(kConvertedPictureId);
  graphic->releaseData();
}

void digestGlyphOutline(const std::vector<QXFontService_NS::FS_GlyphContour>& contours, bool evenOdd, uint64_t& id,
                        uint64_t& check) {
  // Two unrelated mixes of every kind and coordinate.
  uint64_t a = evenOdd ? 0x243f6a8885a308d3ull : 0x13198a2e03707344ull, b = 0xa4093822299f31d0ull ^ contours.size();
  auto step = [&](uint32_t v) {
    a = (a ^ v) * 0x100000001b3ull;
    b = (b + v + 0x9e3779b97f4a7c15ull) * 0xbf58476d1ce4e5b9ull;
    b ^= b >> 31;
  };
  for (const auto& c : contours) {
    // Counts go in ahead of the items, so moving a kind or a point from one contour to the next
    // changes what is digested. The high bit sets the count of kinds apart from the count of
    // points.
    step(uint32_t(c.kinds.size()) | 0x80000000u);
    for (int32_t k : c.kinds) step(uint32_t(k));
    step(uint32_t(c.points.size()));
    for (const auto& p : c.points) {
      uint32_t x, y;
      // Takes the bit pattern of the coordinate, so 0.0 and -0.0 count as different.
      std::memcpy(&x, &p.x, sizeof x);
      std::memcpy(&y, &p.y, sizeof y);
      step(x);
      step(y);
    }
  }
  // Nothing is named 0.
  id = a | 1, check = b;
}

}  // namespace QelRender
