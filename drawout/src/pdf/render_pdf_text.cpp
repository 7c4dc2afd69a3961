// The PDF device's text: text areas (shaped glyph runs or Unicode text with
// justification) and single strings of players and decorations.
#include <cmath>
#include <vector>

#include <unicode/uchar.h>

#include "drawout/render_pdf.h"
#include "glyphsvc/font_info.h"
#include "layengine/ql_text.h"

namespace QelRender {

namespace {

int32_t directionOf(const QXWritingMode& mode) {
  const int32_t m = mode.getIndex();
  if (m == 2 || m == 6) return 1;
  if (m == 3 || m == 7) return 2;
  return 0;
}

bool finite(QXLength v) { return std::isfinite(v.getPoints()); }

// Characters set upright in vertical writing (Unicode's vertical orientation U, Tu and Tr);
// the others are turned on their side.
bool upright(UChar32 c) {
  const int32_t o = u_getIntPropertyValue(c, UCHAR_VERTICAL_ORIENTATION);
  return o == U_VO_UPRIGHT || o == U_VO_TRANSFORMED_UPRIGHT || o == U_VO_TRANSFORMED_ROTATED;
}

void advance(QXLength& coordinate, QXLength by) {
  if (finite(coordinate) && finite(by)) coordinate = coordinate + by;
}

// Glyph entries of a shaped string written as runs of glyphs: a glyph moved
// off its place (an offset, a changed advance) ends the run before it and
// after it. In vertical writing a run goes down the page, its glyphs turned on
// their side (entries of a horizontal shaping) or upright (a vertical one's).
class GlyphRunWriter {
public:
  enum Layout { kLine, kTurned, kUpright };

  GlyphRunWriter(RenderPDF::PDFCreator& front, QLFont* font, QXLength size, const UnicodeString& text,
                 Layout layout = kLine)
      : m_front(front), m_font(font), m_size(size), m_text(text), m_layout(layout) {
    const int32_t upem = font->getUnitsPerEm();
    m_upem = upem;
    m_widthFactor = upem > 0 ? font->getScalingUnit() * 1000.0f / static_cast<float>(upem) : 0;
    reset();
  }

  // Entries of a vertical shaping: the nominal advance is the glyph's width, the positioned one
  // its step down, the offsets those of its centred baseline from the pen. The writer shows a
  // vertical glyph of a glyph run centred on the pen's column with its vertical origin (its
  // face's, in thousandths of an em) at the pen, and steps one em down inside a run; so a run
  // holds glyphs of one em with the same offsets and origin, and is shown at the pen moved by
  // the offsets and up by the origin.
  QXPointT writeVertical(const std::vector<QelFont::QLGlyphInfo>& glyphs, QXPointT pen) {
    m_pen = pen;
    int16_t runX = 0, runY = 0;
    float runOrigin = 0;
    const QXFontService_NS::FS_FontInfo* face = m_font->getFontInfo();
    auto originOf = [&](uint16_t id) {
      const float v = face ? std::round(face->getGlyphVertOriginY(id, -1000)) : 0;
      return (v != 0 ? v : 880.0f) / 1000.0f * float(m_upem);
    };
    auto show = [&]() {
      const QXLength dx = length(runX), dy = length(float(runY) - runOrigin);
      advance(m_pen.x, dx);
      advance(m_pen.y, dy);
      flush();
      advance(m_pen.x, QXLength(-dx.getPoints()));
      advance(m_pen.y, QXLength(-dy.getPoints()));
    };
    for (const QelFont::QLGlyphInfo& g : glyphs) {
      if (g.glyphId == 0xFFFF) continue;
      const float origin = originOf(g.glyphId);
      if (!m_glyphs.empty() && (g.xOffset != runX || g.yOffset != runY || origin != runOrigin)) show();
      runX = g.xOffset, runY = g.yOffset, runOrigin = origin;
      append(g);
      advance(m_pending, length(g.advance));
      if (g.advance != m_upem) show();
    }
    if (!m_glyphs.empty()) show();
    return m_pen;
  }

  // Entries of a horizontal shaping. Turned on their side, the line runs down the page and a
  // glyph's downward offset moves it left.
  QXPointT write(const std::vector<QelFont::QLGlyphInfo>& glyphs, QXPointT pen) {
    m_pen = pen;
    const bool turned = m_layout == kTurned;
    QXLength& along = turned ? m_pen.y : m_pen.x;
    QXLength& across = turned ? m_pen.x : m_pen.y;
    const float down = turned ? -1.0f : 1.0f;
    for (const QelFont::QLGlyphInfo& g : glyphs) {
      if (g.glyphId == 0xFFFF) continue;
      const QXLength dy(length(g.yOffset).getPoints() * down);
      const bool moved = g.xOffset != 0 || dy.getPoints() != 0;
      if (moved && !m_glyphs.empty()) flush();
      if (dy.getPoints() != 0) advance(across, dy);
      if (g.xOffset != 0) advance(along, length(g.xOffset));
      append(g);
      advance(m_pending, length(g.nominalAdvance));
      if (g.advance != g.nominalAdvance || dy.getPoints() != 0) {
        flush();
        if (dy.getPoints() != 0) advance(across, QXLength(-dy.getPoints()));
        advance(along, length(static_cast<float>(g.advance) - static_cast<float>(g.nominalAdvance)));
      }
    }
    if (!m_glyphs.empty()) flush();
    return m_pen;
  }

private:
  void append(const QelFont::QLGlyphInfo& g) {
    if (g.textUnits > 0) {
      const PL_StrMapEntryTD last = m_map.back();
      m_map.push_back({last.charIndex + g.textUnits, last.glyphIndex});
      m_textLength += g.textUnits;
    }
    const int32_t width = static_cast<int32_t>(static_cast<uint16_t>(
        static_cast<int32_t>(static_cast<float>(g.nominalAdvance) * m_widthFactor)));
    m_glyphs.push_back({g.glyphId, width});
    ++m_map.back().glyphIndex;
  }
  QXLength length(float designValue) const {
    return QXLength(m_font->getSize(designValue * m_font->getScalingUnit(), m_size).getPoints() *
                    m_font->getScaleFactor());
  }
  void reset() {
    m_glyphs.clear();
    m_map.assign(1, PL_StrMapEntryTD{0, 0});
    m_pending = QXLength(0.0f);
  }
  void flush() {
    if (m_glyphs.empty()) return;
    PL_GStrTD gs{static_cast<int32_t>(m_glyphs.size()), m_glyphs.data()};
    PL_StrMapTD map{static_cast<int32_t>(m_map.size() - 1), m_map.data()};
    m_front.showTextGI(m_pen.x, m_pen.y, UnicodeString(m_text, m_textStart, m_textLength), gs, map);
    advance(m_layout == kLine ? m_pen.x : m_pen.y, m_pending);
    m_textStart += m_textLength;
    m_textLength = 0;
    reset();
  }

  RenderPDF::PDFCreator& m_front;
  QLFont* m_font;
  QXLength m_size;
  const UnicodeString& m_text;
  Layout m_layout;
  int32_t m_upem = 0;
  float m_widthFactor = 0;
  QXPointT m_pen;
  std::vector<PL_GlyphTD> m_glyphs;
  std::vector<PL_StrMapEntryTD> m_map;
  int32_t m_textStart = 0, m_textLength = 0;
  QXLength m_pending{0.0f};
};

}  // namespace

void RenderPDF::showText(QLFont* font, QXLength size, QXLength x, QXLength y, const UnicodeString& given,
                         QXWritingMode mode, unsigned textMode) {
  if (!font) return;
  const UnicodeString text = QLFont::getAvailableString(given, false, true);
  if (text.isEmpty()) return;
  PDFCreator& front = creator();
  if (front.isEnable()) pl_SetNoVertGly(front.getHandle(), false, false);
  front.setTextFont(font, size);
  front.setTextDirection(directionOf(mode));
  front.setTextWordExtra(QXLength(0.0f));
  front.setTextCharacterExtra(QXLength(0.0f));
  front.setTextMode(textMode);
  const QXFontService_NS::FS_FontInfo* face = font->getFontInfo();
  const int32_t fileType = face ? face->getFontFileType() : 0;
  // AFM, PFM and CFF OpenType fonts are written as plain text.
  const bool plain = !face || fileType == 3 || fileType == 4 || fileType == 7;
  const int32_t direction = directionOf(mode);
  QXPointT pen(x, y);
  auto move = [&](QXLength by) {
    if (direction == 1) advance(pen.y, by);
    else if (direction == 2) advance(pen.y, QXLength(-by.getPoints()));
    else advance(pen.x, by);
  };
  auto independent = [](UChar32 c) {
    return QelText::QLText::isIndependentScript(QXCommonNS::QXScript::getScript(c));
  };
  const int32_t n = text.length();
  for (int32_t m = 0; m < n;) {
    const UChar32 c = text.char32At(m);
    const int32_t units = U16_LENGTH(c);
    if (plain || !independent(c)) {
      if (units == 2 && !plain) {
        // A character of two units is one glyph.
        const uint16_t id = face->getGlyphID(c, direction != 0);
        const UnicodeString pair(text, m, 2);
        PL_GlyphTD glyph{id == 0xFFFF ? uint16_t(0) : id,
                         int32_t(font->getTextWidth1(QXLength(1000.0f), pair, 0, 2).getPoints())};
        PL_StrMapEntryTD map[2] = {{0, 0}, {2, 1}};
        front.showTextGI(pen.x, pen.y, pair, PL_GStrTD{1, &glyph}, PL_StrMapTD{1, map});
        move(font->getTextWidth1(size, pair, 0, 2));
        m += 2;
        continue;
      }
      int32_t end = m + units;
      while (end < n) {
        const UChar32 d = text.char32At(end);
        if (U16_LENGTH(d) != 1 || (!plain && independent(d))) break;
        ++end;
      }
      const UnicodeString run(text, m, end - m);
      front.showText(pen.x, pen.y, run);
      move(font->getTextWidth1(size, run, 0, run.length()));
      m = end;
      continue;
    }
    // A run of one script that shapes itself.
    const QXCommonNS::QXScript script = QXCommonNS::QXScript::getScript(c);
    int32_t end = m + units;
    while (end < n && QXCommonNS::QXScript::getScript(text.char32At(end)) == script) end = text.moveIndex32(end, 1);
    const int32_t modeIndex = mode.getIndex();
    // Top to bottom, the upright characters of the run take the face's vertical forms and the
    // others are set on their side; bottom to top the run stays plain text.
    for (int32_t k = m; k < end;) {
      const bool up = direction == 1 && upright(text.char32At(k));
      int32_t stop = text.moveIndex32(k, 1);
      while (stop < end && (direction == 1 && upright(text.char32At(stop))) == up) stop = text.moveIndex32(stop, 1);
      const UnicodeString run(text, k, stop - k);
      k = stop;
      QelText::QLText shaper;
      shaper.setText(run, up ? QelText::QLText::VERTICAL
                          : modeIndex == 1 || modeIndex == 5 ? QelText::QLText::RIGHT_TO_LEFT
                                                             : 0);
      shaper.setFont(font);
      shaper.setSize(size);
      shaper.setScript(script);
      QLStringWithGlyphInfo glyphs;
      if (direction != 2 && shaper.glyphSubstitution(glyphs) && shaper.finishText(glyphs) &&
          shaper.makeGlyphIDInfo(glyphs, font)) {
        using Layout = GlyphRunWriter::Layout;
        GlyphRunWriter writer(front, font, size, glyphs.getString(),
                              up ? Layout::kUpright : direction == 1 ? Layout::kTurned : Layout::kLine);
        // Upright glyphs are the writer's vertical ones; for turned ones it decides by their text.
        if (up && front.isEnable()) pl_SetNoVertGly(front.getHandle(), true, true);
        pen = up ? writer.writeVertical(glyphs.glyphs, pen) : writer.write(glyphs.glyphs, pen);
        if (up && front.isEnable()) pl_SetNoVertGly(front.getHandle(), false, false);
      } else {
        front.showText(pen.x, pen.y, run);
        move(font->getTextWidth1(size, run, 0, run.length()));
      }
    }
    m = end;
  }
}

void RenderPDF::transparentText(QLFont* font, QXLength size, QXLength x, QXLength y, const UnicodeString& text,
                                QXWritingMode mode) {
  showText(font, size, x, y, text, mode, 0);
}

void RenderPDF::drawTextArea(const Area* area) {
  PDFCreator& front = creator();
  if (!front.isEnable() || !area) return;
  QLFont* font = area->getFont(true);
  if (!font) return;
  const QelFont::QLStringWithGlyphInfo& glyphs = area->getGlyphString();
  const bool shaped = glyphs.hasGlyphIDInfo();
  const UnicodeString text =
      shaped && !glyphs.getString().isEmpty()
          ? glyphs.getString()
          : QLFont::getAvailableString(area->getText(), true,
                                       area->getTrait(QXName("soft-hyphen-treatment")).toQXName() == QXName("preserve"));
  if (text.isEmpty()) return;
  pl_SetNoVertGly(front.getHandle(), shaped, false);

  QXPointT pen(area->getAlignmentPoint().x, area->getAlignmentPoint().y);
  float d = area->getIPDim().getPoints();
  float w = area->getTextWidth().getPoints();
  const QXColor color = area->getColor();
  if (!color.isTransparent()) front.setFillColor(color);
  const QXLength size(area->getFontSize().getPoints() * font->getScaleFactor());
  const float s = font->getStretch() > 0 ? font->getStretch() : 1.0f;
  // A script that shapes itself yields to the script of the first code point.
  const QXCommonNS::QXScript areaScript = area->getScript();
  const QXCommonNS::QXScript script = QelText::QLText::isIndependentScript(areaScript)
                                          ? QXCommonNS::QXScript::getScript(text.char32At(0))
                                          : areaScript;
  front.setTextFont(font, size);
  const QXWritingMode mode = area->getWritingMode();
  const UnicodeString& modeName = mode.toString();
  int32_t direction = 0;
  int along = 0;  // 0: x, 1: +y, -1: -y
  if (modeName == u"tb-lr" || modeName == u"tb-rl") {
    direction = 1, along = 1;
  } else if (modeName == u"bt-lr" || modeName == u"bt-rl") {
    direction = 2, along = -1;
  } else if (modeName == u"rl-tb" || modeName == u"rl-bt") {
    advance(pen.x, QXLength(-d));
  }
  front.setTextDirection(direction);
  auto move = [&](QXPointT& p, float by) {
    if (along == 0) advance(p.x, QXLength(by));
    else advance(p.y, QXLength(along * by));
  };
  if (area->isInterCharacterSpread() && text.length() == 1) {
    const float h = (d - w) / 2;
    if (h < 0) move(pen, h);
  }

  float W = 0, C = 0;
  d /= s;
  w /= s;
  if (!shaped) {
    const float g = d - w;
    const bool arabic = script.getUScriptCode() == USCRIPT_ARABIC;
    if (std::fabs(g) > size.getPoints() / 30 && (g < 0 || !arabic)) {
      int spaces = 0;
      for (int32_t i = 0; i < text.length(); ++i)
        if (text.charAt(i) == u' ' || (g > 0 && text.charAt(i) == 0x200B)) ++spaces;
      const int32_t points = text.countChar32();
      if (spaces > 0) {
        W = g / static_cast<float>(spaces);
      } else if (points >= 2) {
        C = g / static_cast<float>(points - 1);
      }
    }
  }

  const bool vertical = mode.isVertical();
  const bool stretched = s != 1;
  if (stretched) {
    saveDevice(false);
    if (vertical) front.transform(1, 0, 0, s, pen.x, pen.y);
    else front.transform(s, 0, 0, 1, pen.x, pen.y);
    pen = QXPointT(QXLength(0.0f), QXLength(0.0f));
  }
  front.setObliqueSkew(getSettings()->getObliqueSkew());
  front.setBoldRatio(getSettings()->getBoldRatio());
  front.setTextMode(color.isTransparent() ? 0 : 1);

  if (shaped) {
    front.setTextCharacterExtra(QXLength(0.0f));
    front.setTextWordExtra(QXLength(0.0f));
    GlyphRunWriter(front, font, size, text).write(glyphs.glyphs, pen);
  } else {
    front.setTextCharacterExtra(QXLength(C));
    front.setTextWordExtra(QXLength(W));
    // No kerning values, zero-width spaces or end-user-defined characters: the text as one
    // run. A zero-width space ends a run, and the room it stands for follows it; an end-user-
    // defined character is a run of its own. The pen moves by each run's width in the writer.
    const int32_t n = text.length();
    int32_t start = 0;
    auto write = [&](int32_t end, bool last) {
      if (end <= start) return;
      const UnicodeString run(text, start, end - start);
      UnicodeString shown(run);
      shown.findAndReplace(UnicodeString(static_cast<UChar>(0x200B)), UnicodeString());
      if (!shown.isEmpty()) front.showText(pen.x, pen.y, shown);
      if (!last) move(pen, front.getStringWidth(shown).getPoints() + (run.endsWith(u"\u200B") ? W : 0));
      start = end;
    };
    for (int32_t i = 0; i < n;) {
      const UChar32 c = text.char32At(i);
      const int32_t next = text.moveIndex32(i, 1);
      if (c == 0x200B) {
        write(next, next == n);
      } else if (QXFontService_NS::FS_FontInfo::isEUDC(c)) {
        write(i, false);
        write(next, next == n);
      }
      i = next;
    }
    write(n, true);
  }
  if (stretched) restoreDevice(false);
}

}  // namespace QelRender
