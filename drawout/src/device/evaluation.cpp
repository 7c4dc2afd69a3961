// The settings watermark across a page, synthetic bold and italic, paper size.
#include <cmath>
#include <vector>

#include "drawout/render_device.h"
#include "glyphsvc/font_info.h"

namespace QelRender {

namespace {

QXColor paleColor(float tint) { return QXColor(QXColor(), UnicodeString(), tint, 1.0f, 1.0f, 1.0f, 1.0f); }

}  // namespace

void RenderDevice::drawEvaluation(const Area* page, bool translucent) {
  QLSettings* settings = getSettings();
  if (!page || !settings || !settings->hasWaterMarkText()) return;
  saveDevice(false);
  const double m = 10;
  const double W = page->getWidth() - 2 * m, H = page->getHeight() - 2 * m;
  double L, T;
  if (H > W) {
    const double w = W / 2;
    const double len = std::sqrt(w * w + H * H);
    const double t = w * w / (w * w + H * H);
    const double fx = t * w, fy = t * H;
    const double f = std::sqrt(fx * fx + fy * fy);
    const double c = w / len, s = H / len;
    transform(static_cast<float>(c), static_cast<float>(s), static_cast<float>(-s), static_cast<float>(c),
              QXLength(static_cast<float>(m + w)), QXLength(static_cast<float>(m)));
    L = len - f;
    // The top-right corner, (w, 0) from the axis start.
    T = std::sqrt((w - fx) * (w - fx) + fy * fy);
  } else {
    const double h = H / 2;
    const double len = std::sqrt(W * W + h * h);
    const double t = h * h / (W * W + h * h);
    const double fx = t * W, fy = t * h;
    const double f = std::sqrt(fx * fx + fy * fy);
    const double c = W / len, s = h / len;
    transform(static_cast<float>(c), static_cast<float>(s), static_cast<float>(-s), static_cast<float>(c),
              QXLength(static_cast<float>(m + fx)), QXLength(static_cast<float>(m + fy)));
    L = len - f;
    // The middle of the left edge, (0, h) from the axis start.
    T = std::sqrt(fx * fx + (h - fy) * (h - fy));
  }
  const UnicodeString text = settings->getWaterMarkText(false);
  std::vector<UnicodeString> lines;
  for (int32_t start = 0;;) {
    const int32_t nl = text.indexOf(u'\n', start);
    if (nl < 0) {
      lines.emplace_back(text, start);
      break;
    }
    lines.emplace_back(text, start, nl - start);
    start = nl + 1;
  }
  const int n = static_cast<int>(lines.size());
  QXCommonNS::QXPtr<QLFont> font = getWaterMarkFont(text, false);
  const QXLength size(static_cast<float>(T / n));
  std::vector<float> widths;
  float wmax = 0;
  for (const UnicodeString& line : lines) {
    const float w = font ? font->getTextWidth1(size, line, 0, line.length()).getPoints() : 0.0f;
    widths.push_back(w);
    if (w > wmax) wmax = w;
  }
  if (wmax > 0) transform(static_cast<float>(L / wmax), 0, 0, 1, QXLength(0.0f), QXLength(0.0f));
  setLineJoin(JOIN_MITER);
  if (translucent) {
    float opacity = settings->getWaterMarkOpacity(false);
    if (opacity == 0) opacity = 0.2f;
    setOpacity(opacity, opacity);
  }
  setSolidLine(paleColor(0.04f), QXLength(static_cast<float>(T / 80)));
  setFillColor(paleColor(0.02f));
  // The correction: the font's descent at half the band height.
  const float c = font ? font->getDepth(QXLength(static_cast<float>(T / 2))).getPoints() : 0.0f;
  for (int j = 0; j < n; ++j) {
    showText(font, size, QXLength((wmax - widths[j]) / 2), QXLength(static_cast<float>((j + 1) * T / n - c)), lines[j],
             QXWritingMode(), 3);
  }
  restoreDevice(false);
}

QXCommonNS::QXPtr<QLFont> RenderDevice::getWaterMarkFont(const UnicodeString& text, bool flag) {
  QLSettings* settings = getSettings();
  QelFont::QLFontManager* fonts = getFontManager();
  if (!settings || !fonts) return nullptr;
  const bool previous = fonts->getSwitch();
  fonts->setSwitch(false);
  QXCommonNS::QXScript script;
  for (int32_t i = 0; i < text.length(); i += U16_LENGTH(text.char32At(i))) {
    const QXCommonNS::QXScript s = QXCommonNS::QXScript::getScript(text.char32At(i));
    if (s.getUScriptCode() != USCRIPT_COMMON && s.getUScriptCode() != USCRIPT_INHERITED) {
      script = s;
      break;
    }
  }
  const QXCommonNS::QXLang lang = QXCommonNS::QXLang::getDefaultLocale();
  QXCommonNS::QXPtr<QLFont> font;
  try {
    font = fonts->selectFont(settings->getWaterMarkFontFamily(flag), 0, script, lang,
                             settings->getWaterMarkFontWeight(flag), settings->getWaterMarkFontStyle(flag),
                             QXName("normal"), QXName("normal"), QXName("none"));
  } catch (...) {
    try {
      font = fonts->selectFont(UnicodeString(), 0, script, lang, settings->getWaterMarkFontWeight(flag),
                               settings->getWaterMarkFontStyle(flag), QXName("normal"), QXName("normal"),
                               QXName("none"));
    } catch (...) {
      fonts->setSwitch(previous);
      throw;
    }
  }
  fonts->setSwitch(previous);
  return font;
}

float RenderDevice::getBoldWidth(QLFont* font) const {
  if (!font || font->getWeight() <= 500 || !font->getFontInfo()) return 0;
  int faceWeight = 0;
  font->getFontInfo()->getFontStyle(&faceWeight, nullptr, nullptr);
  if (faceWeight >= font->getWeight()) return 0;
  QLSettings* settings = getSettings();
  float r = settings ? settings->getBoldRatio() / 100 : 0;
  if (!(r > 0)) r = 0.01f;
  return ((font->getWeight() - 500) / 200.0f + 1) * r;
}

QXTransMatrix RenderDevice::getItalicMatrix(QLFont* font) const {
  if (font && (font->getStyle() == QLFont::STYLE_ITALIC || font->getStyle() == QLFont::STYLE_OBLIQUE) &&
      font->getFontInfo()) {
    bool faceItalic = false;
    font->getFontInfo()->getFontStyle(nullptr, &faceItalic, nullptr);
    if (!faceItalic) {
      QLSettings* settings = getSettings();
      const float skew = settings ? settings->getObliqueSkew() : 0;
      const float s = skew == 0 ? 0.3249197f : static_cast<float>(std::tan(skew * 3.14159265358979323846 / 180));
      if (font->getFlags() & QLFont::FLAG_VERTICAL) return QXTransMatrix();
      return QXTransMatrix(1, 0, -s, 1, 0, 0);
    }
  }
  return QXTransMatrix();
}

QXSizeT RenderDevice::getPaperSize(const Area* page) {
  using QelCommon::QLSide;
  const QXLength w = page->getWidth() + page->getPaperOffset(QLSide(QelCommon::SIDE_LEFT)) +
                     page->getPaperOffset(QLSide(QelCommon::SIDE_RIGHT));
  const QXLength h = page->getHeight() + page->getPaperOffset(QLSide(QelCommon::SIDE_TOP)) +
                     page->getPaperOffset(QLSide(QelCommon::SIDE_BOTTOM));
  return QXSizeT(w, h);
}

}  // namespace QelRender
