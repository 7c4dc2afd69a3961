/*
 * Narrows what the full SVG writer produces for reduced output profiles. Calls reach the overrides
 * here, which drop, clamp or simplify them before passing the rest on to SVGCImpl. The group kind
 * in the shared context decides much of this: the start and end methods of SVGTinyImpl set it, and
 * its drawing methods test it. Gradients are not written as elements; between start and end their
 * stops are reduced to one mean colour, stored in the context under the gradient's id.
 */
#include <algorithm>
#include <vector>

#include "dom_util.h"
#include "profile.h"

namespace SVGCreatorNS {

using namespace QelCommon;

SVGBasicImpl::SVGBasicImpl(SVGConfig* options) : SVGCImpl(options) { context()->setProfileLevel(1); }

void SVGBasicImpl::drawPolyline(const float* coords, int count, bool polyline, int paint) {
  // Clamped in a copy: the caller's numbers stay as they were.
  std::vector<float> clamped(coords && count > 0 ? coords : nullptr, coords && count > 0 ? coords + count : nullptr);
  // 40000 becomes 32768 and -40000 becomes -32768, so a point outside the range moves to its edge
  // and the number of coordinates stays the same.
  for (float& v : clamped) v = std::clamp(v, -32768.0f, 32768.0f);
  SVGCImpl::drawPolyline(clamped.empty() ? nullptr : clamped.data(), static_cast<int>(clamped.size()), polyline,
                         paint);
}

void SVGBasicImpl::appendElement(QXElement* e, bool tree, bool enter) {
  // Other shapes inside a clip definition are dropped without an error; outside one, this test
  // lets everything through.
  if (context()->getGroupKind() == GROUP_CLIPDEF && !isNamed(e, SVG_rect) && !isNamed(e, SVG_clipPath)) return;
  SVGCImpl::appendElement(e, tree, enter);
}

SVGTinyImpl::SVGTinyImpl(SVGConfig* options) : SVGBasicImpl(options) { context()->setProfileLevel(2); }

bool SVGTinyImpl::insideDefinition() {
  const int k = context()->getGroupKind();
  // Depends on the numeric order of the group kinds: a kind inserted between these two counts as a
  // definition, and its text and images disappear.
  return k >= GROUP_PATTERN && k <= GROUP_CLIPDEF;
}

void SVGTinyImpl::setInternalView(const UnicodeString&, float, float, float, float) {}

void SVGTinyImpl::doClip() {}

void SVGTinyImpl::drawText(const UnicodeString& text, QXLength x, QXLength y, int paint,
                           QelFont::QLStringWithGlyphInfo* glyphs, bool first, bool second) {
  if (insideDefinition()) return;
  // The base class must be named here. The vector overload of this class would send a
  // one-character text with one x and one y straight back to this method, without end.
  SVGCImpl::drawText(text, std::vector<QXLength>{x}, std::vector<QXLength>{y}, std::vector<float>(), paint, glyphs,
                     first, second);
}

void SVGTinyImpl::drawText(const UnicodeString& text, const std::vector<QXLength>& xs,
                           const std::vector<QXLength>& ys, const std::vector<float>&, int paint,
                           QelFont::QLStringWithGlyphInfo* glyphs, bool first, bool second) {
  if (insideDefinition() || text.isEmpty()) return;
  const size_t n = static_cast<size_t>(text.length());
  // Positions are used one by one only if both lists cover the text. For "ab" with xs {1, 2} and
  // ys {3}, the whole text is drawn once at 1,3. Rotations are ignored either way.
  if (xs.size() >= n && ys.size() >= n) {
    for (size_t i = 0; i < n; ++i)
      drawText(UnicodeString(text, static_cast<int32_t>(i), 1), xs[i], ys[i], paint, glyphs, first, second);
    return;
  }
  drawText(text, xs.empty() ? QXLength(0.0f) : xs.front(), ys.empty() ? QXLength(0.0f) : ys.front(), paint, glyphs,
           first, second);
}

void SVGTinyImpl::drawImage(QelGraphic::QLGraphicImage* image, QXLength width, QXLength height, QXLength x,
                            QXLength y) {
  if (insideDefinition()) return;
  SVGCImpl::drawImage(image, width, height, x, y);
}

UnicodeString SVGTinyImpl::startMask(QXLength, QXLength, QXLength, QXLength, int, int) {
  context()->setGroupKind(GROUP_MASK);
  return UnicodeString();
}

void SVGTinyImpl::endMask() { context()->setGroupKind(GROUP_NONE); }

UnicodeString SVGTinyImpl::startPattern(const QXCommonNS::QXRectT<QXLength>&, const QXCommonNS::QXRectT<QXLength>&,
                                        const SVGMatrix&, int, int) {
  context()->setGroupKind(GROUP_PATTERN);
  return UnicodeString();
}

void SVGTinyImpl::endPattern() { context()->setGroupKind(GROUP_NONE); }

UnicodeString SVGTinyImpl::startGradient() {
  if (emulating_) return UnicodeString();
  // The id is kept because endGradiant() files the mean colour under it. A second start before
  // that end returns early and leaves this id in place.
  gradientId_ = ids_->nextId(SVGRefIDManager::ID_GRADIENT);
  context()->setGroupKind(GROUP_GRADIENT);
  tree_->suspendAppend();
  emulating_ = true;
  return gradientId_;
}

UnicodeString SVGTinyImpl::startLinearGradient(QXLength, QXLength, QXLength, QXLength, const SVGMatrix&, int, int) {
  return startGradient();
}

UnicodeString SVGTinyImpl::startRadialGradient(QXLength, QXLength, QXLength, QXLength, QXLength, const SVGMatrix&,
                                               int, int) {
  return startGradient();
}

void SVGTinyImpl::setStopColor(const QXCommonNS::QXColor& color, float offset, float) {
  tree_->resumeAppend();
  if (firstStop_) {
    firstColour_ = lastColour_ = color;
    smallestOffset_ = largestOffset_ = offset;
    firstStop_ = false;
  } else {
    // Stops may come in any order, and on equal offsets the later stop wins. Offsets 0.5, 1, 0
    // leave the third colour as first and the second as last.
    if (offset >= largestOffset_) {
      lastColour_ = color;
      largestOffset_ = offset;
    }
    if (offset <= smallestOffset_) {
      firstColour_ = color;
      smallestOffset_ = offset;
    }
  }
  if (emulating_) tree_->suspendAppend();
}

void SVGTinyImpl::endGradiant() {
  if (emulating_) {
    // Only the two outermost stops count: red values of 200 and 100 give 150, whatever lies
    // between them.
    const QXCommonNS::QXColor mean((firstColour_.getRed() + lastColour_.getRed()) / 2,
                                   (firstColour_.getGreen() + lastColour_.getGreen()) / 2,
                                   (firstColour_.getBlue() + lastColour_.getBlue()) / 2);
    context()->gradientColours()[gradientId_] = mean.toString(true);
  }
  context()->setGroupKind(GROUP_NONE);
  smallestOffset_ = largestOffset_ = 0;
  firstStop_ = true;
  emulating_ = false;
  tree_->resumeAppend();
}

// The base constructors have already set levels 1 and 2 by now, so this last call decides the
// level.
SVGPlazmicImpl::SVGPlazmicImpl(SVGConfig* options) : SVGTinyImpl(options) { context()->setProfileLevel(0); }

}  // namespace SVGCreatorNS
