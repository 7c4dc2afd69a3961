// FreeText annotations: the default appearance string and the appearance form drawn with the
// writer's own text and path operators.
#include <cmath>

#include "annot_state.h"
#include "import_state.h"

namespace {

bool isCjk(char16_t c) { return c >= 0x3000 && c <= 0xFB00; }
bool isBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == u' '; }

}  // namespace

// Items of a FreeText line: each CJK character, CR, LF and space alone; other runs as words.
std::vector<UnicodeString> pdfw_splitWords(const UnicodeString& text) {
  std::vector<UnicodeString> items;
  int32_t i = 0;
  const int32_t n = text.length();
  while (i < n) {
    const char16_t c = text.charAt(i);
    if (isCjk(c) || isBreak(c)) {
      items.emplace_back(c);
      ++i;
      continue;
    }
    int32_t j = i + 1;
    while (j < n && !isBreak(text.charAt(j))) ++j;
    items.emplace_back(text, i, j - i);  // a copy: the items outlive the text
    i = j;
  }
  return items;
}

// Draws the appearance as a form; *base takes the font's base name for /DA.
static int32_t drawFreeText(C_Pdf& p, const AnnotRecord& r, const FreeTextData& d,
                            int32_t* formNo, std::string* base) {
  const BoxValue& rect = r.common.rect;
  const float width = std::fabs(rect.x2 - rect.x1), height = std::fabs(rect.y2 - rect.y1);
  ANNOT_TRY(p.beginForm(p.decimalPlaces, 0, 0, width, height, formNo));
  int32_t e = [&]() -> int32_t {
    const BorderStyleData& b = r.common.border;
    float x = 0, y = 0, w = width, h = height;
    const bool widthOne = pdfw_nearlyEqual(b.width, 1, b.places);
    if (!widthOne) {
      x += b.width / 2, y += b.width / 2;
      w -= b.width, h -= b.width;
    }
    const std::string tag = "Tx";
    ANNOT_TRY(p.writeMarkedContent(&tag));
    ANNOT_TRY(p.saveGraphicsState());
    const bool fill = r.common.color.model != 0;
    int paint = fill ? PL_OP_f : 0;
    if (fill) ANNOT_TRY(p.setColor(PL_OP_rg, r.common.color.c));
    if (!widthOne && !pdfw_nearlyEqual(b.width, 0, b.places)) {
      const ColorValue& fc = d.font.color;
      const int op = fc.model == -98 ? PL_OP_K : fc.model == -100 ? PL_OP_RG : PL_OP_G;
      ANNOT_TRY(p.setColor(op, fc.c));
      ANNOT_TRY(p.writeLineWidth(b.width));
      ANNOT_TRY(p.writeDashPattern(b.dash));
      paint = fill ? PL_OP_B : PL_OP_S;
    }
    if (paint) {
      PathSegment s{PL_OP_re};
      s.x1 = x, s.y1 = y, s.x2 = w, s.y2 = h;
      p.addPathSegment(s);
      ANNOT_TRY(p.paintPath(paint));
    }
    const float size = d.font.size;
    if (!d.font.face.isEmpty()) {
      ANNOT_TRY(p.selectFont(d.font, 0, true, true));
      if (ResourceRecord::TextTracking* t = p.textTracking()) *base = t->selection.baseFont;
    }
    ANNOT_TRY(p.setTextParameter(PL_OP_Tc, 0));
    ANNOT_TRY(p.setTextParameter(PL_OP_Tw, 0));
    ANNOT_TRY(p.setTextParameter(PL_OP_Tz, 100));
    std::vector<UnicodeString> items = pdfw_splitWords(r.common.contents);
    const float remaining = std::fabs(h - y) - size;
    if (remaining > 0 && !items.empty()) {
      // One line takes every item; line feeds are dropped.
      std::vector<UnicodeString> line;
      for (const UnicodeString& item : items)
        if (item.charAt(0) != u'\r' && item.charAt(0) != u'\n') line.push_back(item);
      float offset = 3;
      if (d.alignment != 0) {
        float sum = 0;
        for (const UnicodeString& item : line) {
          float one = 0;
          ANNOT_TRY(p.measureText(item, 0, &one, true));
          sum += one;
        }
        offset = d.alignment == 1 ? (w - sum) / 2 : d.alignment == 2 ? w - sum : 0;
      }
      p.setTextPosition(offset, remaining);
      ANNOT_TRY(p.setWritingMode(0, false));
      for (const UnicodeString& item : line) ANNOT_TRY(p.showText(item, true));
    }
    ANNOT_TRY(p.restoreGraphicsState());
    return p.writeMarkedContent(nullptr);
  }();
  // The form is closed in every case, so the output goes where it belongs again.
  const int32_t closed = p.endForm(*formNo);
  return e ? e : closed;
}

int32_t pdfw_writeFreeTextEntries(C_Pdf& p, AnnotRecord& r) {
  auto& d = std::get<FreeTextData>(r.data);
  const ObjRef form = r.appearance;
  if (!r.defaultAppearance.empty()) {
    ANNOT_TRY(p.putName("DA"));
    ANNOT_TRY(p.putString(r.defaultAppearance));
    ANNOT_TRY(p.putNewLine());
  }
  (void)d;
  if (int32_t e = pdfw_writeMarkupEntries(p, r)) return e;
  if (form.number == 0) return 0;
  ANNOT_TRY(p.putName("AP"));
  const int32_t n = p.newObjectNumber();
  ANNOT_TRY(p.putRef(n, 0));
  ObjectScope obj(p, 1214, n);
  ANNOT_TRY(p.putToken("<<"));
  ANNOT_TRY(p.putName("N"));
  ANNOT_TRY(p.putRef(form));
  ANNOT_TRY(p.putToken(">>", 'r'));
  return obj.end();
}

// Before the annotation's own object: the appearance form and the /DA text.
int32_t pdfw_prepareFreeText(C_Pdf& p, AnnotRecord& r) {
  auto& d = std::get<FreeTextData>(r.data);
  const BoxValue& rect = r.common.rect;
  if (pdfw_nearlyEqual(rect.x1, rect.x2, p.decimalPlaces) ||
      pdfw_nearlyEqual(rect.y1, rect.y2, p.decimalPlaces))
    return 0;  // nothing to draw into
  int32_t n = 0;
  std::string base;
  ANNOT_TRY(drawFreeText(p, r, d, &n, &base));
  r.appearance = p.imports().forms.at(n)->ref;
  if (base.empty()) return 0;
  std::string da = "/" + base + " " + pdfw_formatNumber(d.font.size, p.decimalPlaces) + " Tf ";
  for (int i = 0; i < 3; ++i) da += pdfw_formatNumber(d.font.color.c[i], p.decimalPlaces) + " ";
  da += "rg ";
  r.defaultAppearance = da;
  return 0;
}
