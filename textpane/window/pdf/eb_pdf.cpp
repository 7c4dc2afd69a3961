#include "textpane/eb_pdf.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_font.h"
#include "eb_font_answers.h"
#include "eb_line_glyphs.h"
#include "glyphsvc/font_info.h"

namespace QxEditbox {

PL_ColorTD EbPdfAttr::getPDFColor(QXColor color) {
  PL_ColorTD c{};
  c.model = -100;
  c.c[0] = float(color.getRed()) / 255.0f;
  c.c[1] = float(color.getGreen()) / 255.0f;
  c.c[2] = float(color.getBlue()) / 255.0f;
  c.c[3] = 0;
  return c;
}

PL_ERROR EbPdfAttr::setPDFFillColor(C_Pdf* pdf, QXColor color) {
  const PL_ColorTD c = getPDFColor(color);
  return pl_SetColor(pdf, PL_OP_rg, c.c[0], c.c[1], c.c[2], c.c[3]);
}

PL_ERROR EbPdfAttr::setPDFStrokeColor(C_Pdf* pdf, QXColor color) {
  const PL_ColorTD c = getPDFColor(color);
  return pl_SetColor(pdf, PL_OP_RG, c.c[0], c.c[1], c.c[2], c.c[3]);
}

PL_ERROR EbPdfAttr::setPDFLineWidth(C_Pdf* pdf, float width) { return pl_SetLineWidth(pdf, width); }

namespace {
// The family of the font selected in hdc (the face the font service chose
// for the attribute); the attribute's face name when it cannot be read.
UnicodeString selectedFamily(const EbAttr& attr, HDC hdc) {
  UnicodeString face = attr.getFaceName();
  const UINT need = GetOutlineTextMetricsW(hdc, 0, nullptr);
  if (need >= sizeof(OUTLINETEXTMETRICW)) {
    std::vector<uint8_t> buf(need);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buf.data());
    if (GetOutlineTextMetricsW(hdc, need, otm)) {
      const size_t at = reinterpret_cast<uintptr_t>(otm->otmpFamilyName);
      if (at >= sizeof(OUTLINETEXTMETRICW) && at + 2 <= need) {
        UnicodeString family;
        for (size_t i = at; i + 1 < need; i += 2) {
          char16_t u;
          std::memcpy(&u, buf.data() + i, 2);
          if (!u) break;
          family.append(u);
        }
        if (!family.isEmpty()) face = family;
      }
    }
  }
  if (face.startsWith(u"@")) face.remove(0, 1);
  return face;
}

// The families read before, by the attribute's face and the selected font's
// description, while fonts resolve as they did: reading one again for every
// text box costs more than the rest of a short line.
class SelectedFamilies {
public:
  UnicodeString get(const EbAttr& attr, HDC hdc) {
    LOGFONTW lf{};
    HGDIOBJ font = hdc ? GetCurrentObject(hdc, OBJ_FONT) : nullptr;
    if (!font || GetObjectW(font, int(sizeof lf), &lf) != int(sizeof lf)) return selectedFamily(attr, hdc);
    if (families_.refresh()) last_ = nullptr;
    // Text boxes mostly ask for the family the one before asked for.
    if (last_ && std::memcmp(&lf, &lastFont_, sizeof lf) == 0 && attr.getFaceName() == lastFace_) return *last_;
    static_assert(sizeof lf % sizeof(char16_t) == 0);
    UnicodeString key(attr.getFaceName());
    key.append(char16_t(0));
    key.append(reinterpret_cast<const char16_t*>(&lf), 0, int32_t(sizeof lf / sizeof(char16_t)));
    last_ = families_.find(key);
    if (!last_) last_ = &families_.add(key, selectedFamily(attr, hdc));
    lastFont_ = lf;
    lastFace_ = attr.getFaceName();
    return *last_;
  }

private:
  EbFontAnswers<UnicodeString, 256> families_;
  const UnicodeString* last_ = nullptr;
  LOGFONTW lastFont_{};
  UnicodeString lastFace_;
};

UnicodeString familyOf(const EbAttr& attr, HDC hdc) {
  static thread_local SelectedFamilies families;
  return families.get(attr, hdc);
}
}  // namespace

namespace {
PL_ERROR setFont(const EbAttr& attr, const UnicodeString& face, C_Pdf* pdf, float size) {
  PL_FontTD font;
  std::memset(&font, 0, sizeof font);
  // Longer names are cut to the record's field.
  const int32_t n = std::min<int32_t>(face.length(), 255);
  for (int32_t i = 0; i < n; ++i) font.face[i] = face.charAt(i);
  font.style = attr.getFontItalic() ? 0x82 : 0x80;
  font.weight = attr.getFontWeight();
  font.size = size;
  return pl_SetFont(pdf, &font);
}
}  // namespace

PL_ERROR EbPdfAttr::setPDFFont(const EbAttr& attr, HDC hdc, C_Pdf* pdf, float size) {
  return setFont(attr, familyOf(attr, hdc), pdf, size);
}

PL_ERROR EbPdfAttr::setPDFTextColor(const EbAttr& attr, C_Pdf* pdf) {
  PL_GraStateTD gs;
  std::memset(&gs, 0, sizeof gs);
  gs.mask = 4;
  gs.fillAlpha = attr.getOpacity();
  (void)pl_SetGraphState(pdf, gs);
  return setPDFFillColor(pdf, attr.m_textColor);
}

PL_ERROR EbPdfAttr::setPDFUnderlineColor(const EbAttr& attr, C_Pdf* pdf) {
  return setPDFStrokeColor(pdf, attr.m_underlineColor);
}

PL_ERROR EbPdfAttr::setPDFStrikeoutColor(const EbAttr& attr, C_Pdf* pdf) {
  return setPDFStrokeColor(pdf, attr.m_strikeoutColor);
}

namespace {

// Characters gathered for pl_ShowCharsAt, with their points.
class RunOfCharacters {
public:
  void clear() {
    text_.clear();
    points_.clear();
  }
  void add(char16_t ch, PL_PointTD at) {
    text_.push_back(ch);
    points_.push_back(at);
  }
  PL_ERROR flush(C_Pdf* pdf) {
    if (text_.empty()) return 0;
    const PL_ERROR err = pl_ShowCharsAt(pdf, text_.data(), int32_t(text_.size()), points_.data());
    clear();
    return err;
  }

private:
  std::u16string text_;
  std::vector<PL_PointTD> points_;
};

struct Ctx {
  EbFormatter& f;
  C_Pdf* pdf;
  QXWritingMode mode;
  bool pitched;
  int lineSpacing;
  // The family of the measuring font, read once per font selected.
  uint64_t familySelection = 0;
  UnicodeString family;
  RunOfCharacters& run;
};

// The font of the attribute just selected in m, named in the PDF.
PL_ERROR setLineFont(Ctx& c, EbMeasure& m, const EbAttr& a) {
  if (c.familySelection != m.selection()) {
    c.family = familyOf(a, m.hdc());
    c.familySelection = m.selection();
  }
  return setFont(a, c.family, c.pdf, float(a.getFontSize()) / 20);
}

// Underlines (strike = false) or strike-outs of one line, in runs of equal
// colour and font.
PL_ERROR drawDecorations(Ctx& c, EbMeasure& m, const EbLine& line, const EbLineGlyphs& g, int32_t B, bool strike) {
  const bool vertical = c.mode.isVertical();
  const EbAttr* measured = nullptr;
  size_t k = 0;
  while (k < g.attrs.size()) {
    const EbAttr& a = *g.attrs[k];
    const QXColor color = strike ? a.m_strikeoutColor : a.m_underlineColor;
    size_t e = k + 1;
    while (e < g.attrs.size()) {
      const EbAttr& b = *g.attrs[e];
      if ((strike ? b.m_strikeoutColor : b.m_underlineColor) != color || !sameFont(a, b)) break;
      ++e;
    }
    const int32_t start = g.cells[k], end = g.ends[e - 1];
    if (!color.isTransparent() && end > start) {
      if (!measured || measured->m_faceName != a.m_faceName || measured->m_fontWeight != a.m_fontWeight ||
          measured->m_fontItalic != a.m_fontItalic) {
        m.select(a, c.mode, c.pitched, c.lineSpacing);
        measured = &a;
      }
      const int32_t size = a.getFontSize();
      const int32_t ascent = ebMulDiv(m.tm().tmAscent, size, kDesignHeight);
      const int32_t centre = (line.m_height - line.m_descent - ascent) / 2;
      PL_ERROR err = strike ? EbPdfAttr::setPDFStrikeoutColor(a, c.pdf) : EbPdfAttr::setPDFUnderlineColor(a, c.pdf);
      if (!err) err = EbPdfAttr::setPDFLineWidth(c.pdf, float(size / 20) / 20.0f);
      if (err) return err;
      if (vertical) {
        const int32_t x = strike ? -(B - ascent / 3 - centre) : -(B - centre - size / 40 - ascent);
        err = pl_GraphicTo(c.pdf, float(x) / 20, float(start) / 20);
        if (!err) err = pl_LineTo(c.pdf, float(x) / 20, float(end) / 20);
      } else {
        const int32_t y = strike ? B - ascent / 3 : B + size / 10 + size / 40;
        err = pl_GraphicTo(c.pdf, float(start) / 20, float(y) / 20);
        if (!err) err = pl_LineTo(c.pdf, float(end) / 20, float(y) / 20);
      }
      if (!err) err = pl_Paint(c.pdf, PL_OP_S, 0);
      if (err) return err;
    }
    k = e;
  }
  return 0;
}

// The glyph of a supplementary character in the face selected for the
// attribute (the one the PDF font names), 0 when there is none.
uint16_t supplementaryGlyph(const EbAttr& a, HDC hdc, UChar32 ch, bool vertical) {
  QXFontService_NS::FS_FontInfo face;
  if (!face.createFont(selectedFamily(a, hdc), a.getFontWeight(), a.getFontItalic())) return 0;
  const uint16_t g = face.getGlyphID(ch, vertical);
  return g == 0xFFFF ? 0 : g;
}

PL_ERROR drawLine(Ctx& c, EbMeasure& m, const EbLine& line, int32_t B, bool first) {
  const EbLineGlyphs g = lineGlyphs(c.f, line);
  PL_ERROR err = drawDecorations(c, m, line, g, B, false);
  if (!err) err = drawDecorations(c, m, line, g, B, true);
  if (err || g.attrs.empty()) return err;
  const bool vertical = c.mode.isVertical();

  const EbAttr* cur = g.attrs[0];
  m.select(*cur, c.mode, c.pitched, c.lineSpacing);
  err = setLineFont(c, m, *cur);
  if (!err) err = EbPdfAttr::setPDFTextColor(*cur, c.pdf);
  // Pages are written in the writer's top-left coordinates, whose text
  // space is upright already: no flipped text space.
  if (!err && first) err = pl_SetWriteDirect(c.pdf, vertical ? PL_TXT_VERTICAL : PL_TXT_HORIZONTAL, false);
  if (err) return err;

  // The face of a character the attribute's face lacks, as the screen draws it from; the
  // PDF's font is that face's while such characters follow each other.
  QXFontService_NS::FS_FontInfo linked, shownLinked;
  bool inLinked = false;
  // Characters of one font and colour go to the writer together, each at its point.
  RunOfCharacters& run = c.run;
  run.clear();
  const auto flushRun = [&]() -> PL_ERROR { return run.flush(c.pdf); };
  for (size_t k = 0; k < g.attrs.size(); ++k) {
    const EbAttr& a = *g.attrs[k];
    // Characters of one attribute share it: its colour and font are those in use.
    if (&a != cur && a.m_textColor != cur->m_textColor) {
      if ((err = flushRun()) || (err = EbPdfAttr::setPDFTextColor(a, c.pdf))) return err;
    }
    if (&a != cur && !sameFont(a, *cur)) {
      if ((err = flushRun())) return err;
      m.select(a, c.mode, c.pitched, c.lineSpacing);
      if ((err = setLineFont(c, m, a))) return err;
      inLinked = false;
    }
    const bool fromLinked = gdi::linkedFaceOf(m.hdc(), g.chars[k], linked);
    if (fromLinked && !(inLinked && linked.getFontObject() == shownLinked.getFontObject() &&
                        linked.getFaceIndex() == shownLinked.getFaceIndex())) {
      if ((err = flushRun())) return err;
      if ((err = setFont(a, linked.getPostScriptName(0), c.pdf, float(a.getFontSize()) / 20))) return err;
      shownLinked = linked;
      inLinked = true;
    } else if (!fromLinked && inLinked) {
      if ((err = flushRun())) return err;
      if ((err = setLineFont(c, m, a))) return err;
      inLinked = false;
    }
    cur = &a;
    const int32_t adv = g.advances[k];
    const int32_t P = g.cells[k] + (c.f.getGridWidth(adv) - adv) / 2;
    PL_PointTD at;
    if (vertical) {
      const int32_t ascent = a.getAscent(m.tm());
      const int32_t x = -(B - (line.m_height - line.m_descent - ascent) / 2);
      at = PL_PointTD{float(x) / 20, float(P) / 20};
    } else {
      at = PL_PointTD{float(P) / 20, float(B) / 20};
    }
    const UChar32 ch = g.chars[k];
    if (ch <= 0xFFFF) {
      run.add(char16_t(ch), at);
      continue;
    }
    if ((err = flushRun()) || (err = pl_TextTo(c.pdf, at.x, at.y))) return err;
    {
      const char16_t text[3] = {char16_t(U16_LEAD(ch)), char16_t(U16_TRAIL(ch)), 0};
      EbAttr em(a);
      em.setFontSize(1000);
      uint16_t id = 0;
      if (fromLinked) {
        id = linked.getGlyphID(ch, vertical);
        if (id == 0xFFFF) id = 0;
      } else {
        id = supplementaryGlyph(a, m.hdc(), ch, vertical);
      }
      PL_GlyphTD glyph{id, em.getCharWidth(m.hdc(), ch, m.tm())};
      const PL_GStrTD gstr{1, &glyph};
      const PL_StrMapEntryTD entry{0, 0};
      const PL_StrMapTD map{1, &entry};
      err = pl_ShowTextGI(c.pdf, text, &gstr, &map);
    }
    if (err) return err;
  }
  return flushRun();
}

}  // namespace

PL_ERROR drawPDF(EbFormatter& f, C_Pdf* pdf, const QXRectT<float>& rectIn) {
  const QXSizeT<int32_t> size = f.getSize();
  const int32_t W = size.width, H = size.height;
  if ((f.getLength() == 0 && f.getImeCharCount() == 0) || W < 1 || H < 1) return 0;
  const QXWritingMode mode = f.getWritingMode();
  const bool vertical = mode.isVertical();
  const bool reversed = mode == QXWritingMode(QXWritingMode::RL_BT) || mode == QXWritingMode(QXWritingMode::BT_LR);
  QXRectT<float> R = rectIn;

  PL_ERROR err = pl_PushState(pdf);
  if (err) return err;
  if (reversed) {
    if ((err = pl_SetCm(pdf, -1, 0, 0, -1, R.right / 20, R.bottom / 20))) return err;
    R = QXRectT<float>(0, 0, R.right - R.left, R.bottom - R.top);
  }
  const float sx = (R.right - R.left) / float(W), sy = (R.bottom - R.top) / float(H);
  err = vertical ? pl_SetCm(pdf, sx, 0, 0, sy, R.right / 20, R.top / 20)
                 : pl_SetCm(pdf, sx, 0, 0, sy, R.left / 20, R.top / 20);
  if (err) return err;

  // The text area between the block margins, 1 point wider at both inline
  // ends. In the writer's top-left coordinates a rectangle's corner is its
  // lower edge.
  const float before = float(f.getBefore()), block = float(f.getBlockHeight());
  err = vertical ? pl_Rect(pdf, -before / 20, float(H + 20) / 20, -block / 20, float(H + 40) / 20)
                 : pl_Rect(pdf, -1, (before + block) / 20, float(W + 40) / 20, block / 20);
  if (!err) err = pl_PathClip(pdf, nullptr, 0, PL_OP_W);
  if (!err) err = pl_SetTextParas(pdf, PL_OP_Tr, 0);
  if (err) return err;

  EbMeasure m;
  // The run's room is kept from box to box.
  static thread_local RunOfCharacters run;
  Ctx c{f, pdf, mode, f.getLinePitch() > 0, f.getLineSpacing(), 0, {}, run};
  // A line that starts a line's height past the clipped area shows nothing,
  // nor do those after it while lines advance: the text is laid out and
  // written only as far as the box shows it.
  const int64_t blockEnd = int64_t(f.getBefore()) + f.getBlockHeight();
  int64_t advances = 0;
  bool downward = true;
  for (int32_t i = 0;; ++i) {
    while (int32_t(f.getLines().size()) <= i && f.nextLine()) {
    }
    if (i >= int32_t(f.getLines().size())) break;
    const int32_t B = f.getBaseline(i);
    const EbLine& line = f.getLines()[size_t(i)];
    if (line.m_charCount == 0) break;
    const int64_t top = int64_t(f.getBefore()) + f.getBlockOffset(i) + advances;
    if (downward && top >= blockEnd + line.m_height) break;
    advances += line.m_advance;
    downward = downward && line.m_advance >= 0;
    if ((err = drawLine(c, m, line, B, i == 0))) return err;
  }
  return pl_PopState(pdf);
}

}  // namespace QxEditbox
