// The front's fonts, text state and text output.
#include <cmath>

#include "drawout/render_error.h"
#include "drawout/render_pdf.h"

namespace QelRender {

namespace {

std::u16string utf16(const UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

}  // namespace

// Compares the wanted font with the remembered one and sends it only on a difference. The size is
// compared after unit conversion, so the same nominal size under another coordinate unit is sent
// again. The name is compared with its leading @, which is removed only for the writer.
void RenderPDF::PDFCreator::setTextFont(QLFont* font, QXLength size) {
  clearPath();
  if (!font) return;
  RenderFont candidate;
  candidate.setFaceName(font->getFaceName());
  candidate.setFontSize(QXLength(getLogLength(size)));
  candidate.setWeight(font->getWeight());
  candidate.setItalic(font->getStyle() == 1 || font->getStyle() == 2);
  if (candidate == m_state.getFont()) return;
  UnicodeString family = font->getFaceName();
  if (family.startsWith(u"@")) family.remove(0, 1);
  if (family.length() >= 256) {
    // The writer takes 255 units; a longer name is cut there and said so,
    // rather than the text going out in whatever font came before.
    pushError(m_formatter, RENDER_PDF_WARNING, UnicodeString(u"Font family name too long, cut: ") +
                                                   UnicodeString(family, 0, 40) + u"...");
    family.truncate(255);
  }
  // Starting from a cleared record puts zeros after the copied name, which brings no terminator of
  // its own.
  m_font = PL_FontTD{};
  const std::u16string f = utf16(family);
  std::copy(f.begin(), f.end(), m_font.face);
  m_font.size = candidate.getFontSize().getPoints();
  m_font.weight = font->getWeight();
  m_font.style = (candidate.isItalic() ? PL_FONT_ITALIC : 0) | PL_FONT_KEEP_COLOR;
  if (!usable({m_font.size})) return;
  if (m_pdf) onCreatorError(pl_SetFont(m_pdf, &m_font));
  m_state.setFont(candidate);
}

// The stored -1 that beginPattern and beginForm leave behind makes the first direction inside them
// reach the writer.
void RenderPDF::PDFCreator::setTextDirection(int32_t direction) {
  clearPath();
  if (direction == m_state.getTextDirection()) return;
  if (m_pdf)
    onCreatorError(pl_SetWriteDirect(m_pdf, static_cast<PL_TxtWrtModeE>(direction), m_state.isYCoordinate()));
  m_state.setTextDirection(direction);
}

void RenderPDF::PDFCreator::setTextCharacterExtra(QXLength extra) {
  clearPath();
  if (extra.getPoints() == m_state.getTextSpace().getPoints()) return;
  const float v = getLogLength(extra);
  // Returns before the state is updated, so a refused value is not remembered as sent.
  if (!usable({v})) return;
  if (m_pdf) onCreatorError(pl_SetTextParas(m_pdf, PL_OP_Tc, v));
  m_state.setTextSpace(extra);
}

void RenderPDF::PDFCreator::setTextWordExtra(QXLength extra) {
  clearPath();
  if (extra.getPoints() == m_state.getWordSpace().getPoints()) return;
  const float v = getLogLength(extra);
  if (!usable({v})) return;
  if (m_pdf) onCreatorError(pl_SetTextParas(m_pdf, PL_OP_Tw, v));
  m_state.setWordSpace(extra);
}

void RenderPDF::PDFCreator::setTextMode(unsigned mode) {
  clearPath();
  if (mode == m_state.getTextMode()) return;
  // The low two bits of mode are fill (1) and stroke (2), and the table turns them into PDF's
  // render modes; with neither, text is invisible, mode 3. Bit 4 adds clipping: mode 5 gives 0 + 4
  // = 4, fill and clip.
  static const int kPaint[] = {3, 0, 1, 2};
  const float render = static_cast<float>(kPaint[mode & 3] + ((mode & 4) ? 4 : 0));
  if (m_pdf) onCreatorError(pl_SetTextParas(m_pdf, PL_OP_Tr, render));
  m_state.setTextMode(mode);
}

void RenderPDF::PDFCreator::textTo(QXLength x, QXLength y) {
  clearPath();
  const float fx = getLogLength(x), fy = getLogLength(y);
  if (m_pdf && usable({fx, fy})) onCreatorError(pl_TextTo(m_pdf, fx, fy));
}

void RenderPDF::PDFCreator::showText(const UnicodeString& text) {
  clearPath();
  if (!m_pdf || text.isEmpty()) return;
  pl_SetNoVertGly(m_pdf, false, false);
  const std::u16string t = utf16(text);
  onCreatorError(pl_ShowTextU(m_pdf, t.c_str()));
}

void RenderPDF::PDFCreator::showTextGI(const UnicodeString& text, const PL_GStrTD& glyphs, const PL_StrMapTD& map) {
  clearPath();
  if (!m_pdf) return;
  const std::u16string t = utf16(text);
  onCreatorError(pl_ShowTextGI(m_pdf, t.c_str(), &glyphs, &map));
}

QXLength RenderPDF::PDFCreator::getStringWidth(const UnicodeString& text) {
  if (!m_pdf || text.isEmpty()) return QXLength(0.0f);
  const std::u16string t = utf16(text);
  float width = 0;
  onCreatorError(pl_GetStrWidthU(m_pdf, t.c_str(), &width));
  // The writer measures in its own units. With a coordinate unit of 2 points, a width of 30 comes
  // back as 60 points.
  return QXLength(width * m_state.getCoordsUnit().getPoints());
}

void RenderPDF::PDFCreator::setObliqueSkew(float degrees) {
  // The writer takes the tangent of the angle: 45 degrees gives 1. Zero is not sent, so it does
  // not undo an earlier skew.
  if (m_pdf && degrees != 0 && std::isfinite(degrees))
    onCreatorError(pl_SetObliqueSkew(m_pdf, std::tan(degrees / 180.0f * static_cast<float>(M_PI))));
}

void RenderPDF::PDFCreator::setBoldRatio(float percent) {
  // 3 percent goes out as 0.03. Zero, negative values and NaN fail the test and send nothing.
  if (m_pdf && percent > 0) onCreatorError(pl_SetBoldRatio(m_pdf, percent / 100.0f));
}

}  // namespace QelRender
