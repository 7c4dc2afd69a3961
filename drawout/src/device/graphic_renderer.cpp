/*
 * Answers a graphic renderer's questions about fonts and loading: the values given at construction
 * win, and the settings supply the default when the family is empty or the size is zero points.
 */
#include "drawout/graphic_renderer.h"

namespace QelRender {

GraphicRenderer::GraphicRenderer(QLGraphicImage* graphic, Formatter* formatter, const UnicodeString& family,
                                 QXLength size, int weight, const QXName& style)
    : m_graphic(graphic), m_formatter(formatter), m_family(family), m_size(size), m_weight(weight), m_style(style) {}

GraphicRenderer::~GraphicRenderer() = default;

QelFont::QLFontManager* GraphicRenderer::getFontManager() const {
  QLSettings* s = getSettings();
  return s ? s->getFontManager() : nullptr;
}

QLGraphicLoader* GraphicRenderer::getLoader() const {
  QLSettings* s = getSettings();
  return s ? s->getGraphicLoader() : nullptr;
}

UnicodeString GraphicRenderer::getFontFamily() const {
  if (!m_family.isEmpty()) return m_family;
  QLSettings* s = getSettings();
  return s ? s->getDefaultFontFamily() : UnicodeString();
}

// Zero points stands for no size given; with no settings either, that zero size is what the caller
// gets.
QXLength GraphicRenderer::getFontSize() const {
  if (m_size.getPoints() != 0) return m_size;
  QLSettings* s = getSettings();
  return s ? s->getDefaultFontSize() : m_size;
}

}  // namespace QelRender
