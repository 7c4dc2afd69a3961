// Character attributes: defaults from the GUI font, transfer of chosen kinds,
// the descriptor string and the fonts and metrics at the 2048 em.
#include "textpane/eb_attr.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <cstdlib>
#include <vector>

#include "corelib/qxvalue.h"
#include "eb_font_answers.h"

namespace QxEditbox {

using QXCommonNS::QXParser;
using QXCommonNS::QXTokenizer;
using QXCommonNS::QXValue;

// The product is taken in 64 bits, so a * b cannot overflow before the division. A zero divisor
// gives -1. For (5, 1, 2) the quotient is 2 with remainder 1, and 2 * 1 >= 2 rounds it to 3; (-5,
// 1, 2) gives -3.
int32_t ebMulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = int64_t(a) * int64_t(b);
  int64_t q = p / c;
  const int64_t rem = p % c;
  // Round half away from zero.
  if (rem != 0 && 2 * std::llabs(rem) >= std::llabs(int64_t(c))) q += ((p < 0) != (c < 0)) ? -1 : 1;
  // A quotient beyond 32 bits stops at the nearest limit instead of wrapping: INT32_MIN * -1 / 1
  // gives INT32_MAX.
  return int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

namespace {

struct GuiDefaults {
  int size = 180;
  QXName face;
  uint8_t charSet = DEFAULT_CHARSET;
  uint8_t hasCJK = 0;
};

// The defaults come once from the stock GUI font.
const GuiDefaults& guiDefaults() {
  // A function-local static is initialised once even when threads race for it, and it is const
  // afterwards, so readers need no lock.
  static const GuiDefaults d = [] {
    GuiDefaults g;
    HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
    LOGFONTW lf{};
    if (gui && GetObjectW(gui, sizeof lf, &lf) == int(sizeof lf)) {
      // The scan is bounded because a name may fill the whole array and leave no terminator.
      int32_t n = 0;
      while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
      g.face = QXName(UnicodeString(lf.lfFaceName, n));
      g.charSet = lf.lfCharSet;
      // The sign of lfHeight tells em height from cell height and is dropped here. A height of -12
      // gives 12 * 1440 / 96 = 180.
      g.size = ebMulDiv(std::abs(lf.lfHeight), 1440, 96);
      HDC dc = GetDC(nullptr);
      HGDIOBJ old = SelectObject(dc, gui);
      WORD glyph = 0;
      if (GetGlyphIndicesW(dc, u"\u4E00", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF)
        g.hasCJK = 1;
      if (old) SelectObject(dc, old);
      ReleaseDC(nullptr, dc);
    }
    return g;
  }();
  return d;
}

// The height is passed on as given, and the callers pass it negative, which asks GDI for an em
// height. Angles are in tenths of a degree. The terminator is appended because CreateFontW reads
// up to a null that the string's buffer need not have. The caller owns the font returned.
HFONT makeFont(const UnicodeString& face, int height, int escapement, int weight, bool italic) {
  UnicodeString name(face);
  name.append(char16_t(0));
  return CreateFontW(height, 0, escapement, escapement, weight, italic ? 1 : 0, 0, 0, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, name.getBuffer());
}

}  // namespace

EbAttr::EbAttr()
    : m_fontSize(guiDefaults().size),
      m_textColor(0x000000u),  // the window text colour
      m_faceName(guiDefaults().face),
      m_charSet(guiDefaults().charSet),
      m_hasCJKGlyph(guiDefaults().hasCJK) {}

EbAttr::~EbAttr() = default;

// Starts from the defaults, so fields that are missing keep them. The order is face, size, weight,
// italic, text colour, background, underline, strike-out and opacity, and the first empty text
// ends the reading.
EbAttr::EbAttr(const UnicodeString& descriptor, HDC hdc) : EbAttr() {
  QXTokenizer tok(descriptor);
  for (int field = 0; field < 9; ++field) {
    const UnicodeString text = tok.nextSeparatedValue(u',');
    if (text.isEmpty()) break;
    switch (field) {
      case 0:
        setFaceName(text);
        // With a context the requested name gives way to the family the font really resolved to;
        // without one it stays as written.
        if (hdc) setTrueFaceName(hdc);
        break;
      case 1: {
        const QXValue v = QXParser::parse(text);
        if (v.isNumeric()) setFontSize(v.getIntegerValue());
        break;
      }
      case 2: m_fontWeight = QXParser::parse(text).getIntegerValue(); break;
      case 3: m_fontItalic = QXParser::parse(text).isTrue() ? 1 : 0; break;
      case 4: m_textColor = QXParser::parse(text).getColorValue(); break;
      case 5: m_backgroundColor = QXParser::parse(text).getColorValue(); break;
      case 6: m_underlineColor = QXParser::parse(text).getColorValue(); break;
      case 7: m_strikeoutColor = QXParser::parse(text).getColorValue(); break;
      case 8: m_opacity = float(QXParser::parse(text).getRealValue()); break;
    }
  }
}

UnicodeString EbAttr::toString() const {
  auto quoted = [](const UnicodeString& s) { return UnicodeString(u"'") + s + u"'"; };
  UnicodeString out = quoted(getFaceName());
  out += u",";
  out += QXValue(int32_t(m_fontSize)).toString();
  out += u",";
  out += QXValue(int32_t(m_fontWeight)).toString();
  // This piece brings the commas on both sides of the flag, and each colour below brings the one
  // after it, so the opacity follows without another.
  out += m_fontItalic ? u",true," : u",false,";
  for (const QXColor* c : {&m_textColor, &m_backgroundColor, &m_underlineColor, &m_strikeoutColor}) {
    out += quoted(QXValue(*c).toString());
    out += u",";
  }
  out += quoted(QXValue(double(m_opacity)).toString());
  return out;
}

// The character set and the CJK flag are left out: const methods fill them in from the font when
// asked, so two equal attributes may differ in what they have learnt so far.
bool EbAttr::operator==(const EbAttr& o) const {
  return m_faceName == o.m_faceName && m_fontSize == o.m_fontSize && m_fontWeight == o.m_fontWeight &&
         m_fontItalic == o.m_fontItalic && m_textColor == o.m_textColor && m_opacity == o.m_opacity &&
         m_backgroundColor == o.m_backgroundColor && m_underlineColor == o.m_underlineColor &&
         m_strikeoutColor == o.m_strikeoutColor;
}

// Size plays no part, since logical fonts are made at kDesignHeight whatever the size.
bool EbAttr::isSameLogFont(const EbAttr& o) const {
  return m_faceName == o.m_faceName && m_fontWeight == o.m_fontWeight && m_fontItalic == o.m_fontItalic;
}

bool EbAttr::isSameDevFont(const EbAttr& o) const { return isSameLogFont(o) && m_fontSize == o.m_fontSize; }

// DEFAULT_CHARSET doubles as the mark for "not learnt yet". Resetting it with the name makes
// getTextMetrics or isCJKCharSet ask the new face instead of answering for the old one.
void EbAttr::setFaceName(const UnicodeString& face) {
  m_faceName = QXName(face);
  m_charSet = DEFAULT_CHARSET;
  m_hasCJKGlyph = 0;
}

// The "@" face holds the glyphs turned for vertical text; the plain face is tried if that font
// cannot be made. Unlike createDevFont it is not rotated, as it serves measuring. The caller
// deletes the font.
HFONT EbAttr::createLogFont(QXWritingMode mode) const {
  HFONT font = nullptr;
  if (mode.isVertical()) font = makeFont(UnicodeString(u"@") + getFaceName(), -kDesignHeight, 0, m_fontWeight, m_fontItalic);
  if (!font) font = makeFont(getFaceName(), -kDesignHeight, 0, m_fontWeight, m_fontItalic);
  return font;
}

HFONT EbAttr::createDevFont(QXWritingMode mode) const {
  if (!mode.isVertical()) return makeFont(getFaceName(), -m_fontSize, 0, m_fontWeight, m_fontItalic);
  // 2700 tenths of a degree turn the baseline to run down the page.
  HFONT font = makeFont(UnicodeString(u"@") + getFaceName(), -m_fontSize, 2700, m_fontWeight, m_fontItalic);
  if (!font) font = makeFont(getFaceName(), -m_fontSize, 2700, m_fontWeight, m_fontItalic);
  return font;
}

// The font of this attribute must already be selected into hdc. Without a line pitch the external
// leading is replaced: a spacing of -1 raises it to at least 30% of the design height (614 for
// 2048), another value clears it.
void EbAttr::getTextMetrics(HDC hdc, TEXTMETRICW& tm, bool pitchedLines, int lineSpacing) const {
  if (!GetTextMetricsW(hdc, &tm)) tm = TEXTMETRICW{};
  if (!pitchedLines) {
    if (lineSpacing == -1)
      tm.tmExternalLeading = std::max<LONG>(tm.tmExternalLeading, ebMulDiv(kDesignHeight, 30, 100));
    else
      tm.tmExternalLeading = 0;
  }
  if (m_charSet == DEFAULT_CHARSET) {
    m_charSet = tm.tmCharSet;
    checkCJKGlyph(hdc);
  }
}

namespace {

bool extentOfChar(HDC hdc, UChar32 c, LONG& cx) {
  char16_t units[2];
  int n = 0;
  // Characters beyond the BMP need a surrogate pair to be measured as one glyph: U+20000 becomes
  // D840 DC00.
  if (c > 0xFFFF && c <= 0x10FFFF) {
    units[n++] = char16_t(U16_LEAD(c));
    units[n++] = char16_t(U16_TRAIL(c));
  } else {
    units[n++] = char16_t(c);
  }
  SIZE size{0, 0};
  if (!GetTextExtentPoint32W(hdc, units, n, &size)) return false;
  cx = size.cx;
  return true;
}

// Stands in the table for a character whose measurement failed, so that the failure is remembered
// too.
constexpr LONG kNoExtent = std::numeric_limits<LONG>::min();
constexpr size_t kMostExtents = 1 << 16;

}  // namespace

// Runs when the last holder lets go. The font must be out of its device context by then, because
// GDI does not delete a selected font.
EbSharedFont::~EbSharedFont() { DeleteObject(font_); }

// Extents are kept by character alone, so hdc must have this very font selected. After false, cx
// holds nothing usable.
bool EbSharedFont::extentOf(HDC hdc, UChar32 c, LONG& cx) {
  if (auto it = extents_.find(c); it != extents_.end()) {
    cx = it->second;
    return cx != kNoExtent;
  }
  const bool ok = extentOfChar(hdc, c, cx);
  // At the limit the whole table is dropped before the insertion, which bounds its memory at the
  // price of measuring again.
  if (extents_.size() >= kMostExtents) extents_.clear();
  extents_.emplace(c, ok ? cx : kNoExtent);
  return ok;
}

// Measures at the design height and scales down: an extent of 1024 without overhang, at size 180
// and a design height of 2048, gives 90. A failed measurement counts as width 0.
int EbAttr::getCharWidth(HDC hdc, UChar32 c, const TEXTMETRICW& tm) const {
  LONG cx = 0;
  if (!extentOfChar(hdc, c, cx)) return 0;
  return ebMulDiv(cx - tm.tmOverhang, m_fontSize, kDesignHeight);
}

int EbAttr::getCharWidth(EbSharedFont& font, HDC hdc, UChar32 c, const TEXTMETRICW& tm) const {
  LONG cx = 0;
  if (!font.extentOf(hdc, c, cx)) return 0;
  return ebMulDiv(cx - tm.tmOverhang, m_fontSize, kDesignHeight);
}

namespace {

// The fonts a thread shares, one for equal attributes: logical fonts (face, weight, italic and
// whether the mode is vertical, what createLogFont reads) or, kSized, device fonts (the size too,
// what createDevFont reads).
template <bool kSized, size_t kCount>
class SharedFonts {
public:
  std::shared_ptr<EbSharedFont> get(const EbAttr& a, QXWritingMode mode) {
    if (fonts_.refresh()) last_.reset();  // the fonts in use stay with their holders
    // Text boxes mostly ask for the font the one before asked for.
    if (last_ && same(a, lastAttr_) && mode.isVertical() == lastVertical_) return last_;
    // The key must hold whatever the font is made from. A null unit parts the numbers from the
    // face name, and an int goes in as two units, high half first: weight 700 adds 0, 0x0000,
    // 0x02BC.
    UnicodeString key(a.getFaceName());
    auto append = [&key](int v) {
      key.append(char16_t(0)).append(char16_t(uint32_t(v) >> 16)).append(char16_t(uint32_t(v) & 0xFFFF));
    };
    if (kSized) append(a.getFontSize());
    append(a.getFontWeight());
    key.append(char16_t(a.getFontItalic() ? 1 : 0)).append(char16_t(mode.isVertical() ? 1 : 0));
    if (std::shared_ptr<EbSharedFont>* known = fonts_.find(key)) {
      last_ = *known;
    } else {
      HFONT font = kSized ? a.createDevFont(mode) : a.createLogFont(mode);
      // Returns before the remembered state changes, so last_ still matches lastAttr_, and the
      // next call tries again.
      if (!font) return nullptr;
      last_ = fonts_.add(key, std::make_shared<EbSharedFont>(font));
    }
    // These two describe last_ and must change together with it, or the shortcut above would hand
    // out the wrong font.
    lastAttr_ = a;
    lastVertical_ = mode.isVertical();
    return last_;
  }

private:
  static bool same(const EbAttr& a, const EbAttr& b) { return kSized ? a.isSameDevFont(b) : a.isSameLogFont(b); }
  EbFontAnswers<std::shared_ptr<EbSharedFont>, kCount> fonts_;
  std::shared_ptr<EbSharedFont> last_;
  EbAttr lastAttr_;
  bool lastVertical_ = false;
};

}  // namespace

std::shared_ptr<EbSharedFont> EbAttr::sharedLogFont(QXWritingMode mode) const {
  // One table per thread: neither the table nor the extents kept in its fonts are guarded by a
  // lock.
  static thread_local SharedFonts<false, 64> fonts;
  return fonts.get(*this, mode);
}

std::shared_ptr<EbSharedFont> EbAttr::sharedDevFont(QXWritingMode mode) const {
  static thread_local SharedFonts<true, 256> fonts;
  return fonts.get(*this, mode);
}

// Makes the design-height font, lets GDI resolve it and takes over the family name and character
// set that came out. A font without outline metrics leaves the name alone.
void EbAttr::setTrueFaceName(HDC hdc) {
  if (!hdc) return;
  HFONT font = createLogFont(QXWritingMode());
  if (!font) return;
  HGDIOBJ old = SelectObject(hdc, font);
  const UINT need = GetOutlineTextMetricsW(hdc, 0, nullptr);
  if (need >= sizeof(OUTLINETEXTMETRICW)) {
    // The structure is followed by its strings, so the size comes from the first call. Words of 64
    // bits keep it aligned, rounded up: 217 bytes take 28 words.
    std::vector<uint64_t> buffer((need + 7) / 8);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    if (GetOutlineTextMetricsW(hdc, need, otm) == need) {
      // The field is typed as a pointer but holds an offset from the start of the structure, so it
      // is checked against the buffer before use.
      const size_t at = reinterpret_cast<uintptr_t>(otm->otmpFamilyName);
      if (at >= sizeof(OUTLINETEXTMETRICW) && at < need) {
        const auto* family = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(otm) + at);
        const UnicodeString name(family);
        if (!name.isEmpty()) m_faceName = QXName(name);
      }
      m_charSet = otm->otmTextMetrics.tmCharSet;
    }
  }
  // Must come before the old font is selected back, since it asks the font now in hdc.
  checkCJKGlyph(hdc);
  SelectObject(hdc, old);
  DeleteObject(font);
}

namespace {

// What the font of a face, weight and italic said of its character set, kept
// while faces resolve as they did: every new text box asks it of its default.
struct LearntCharSet {
  bool metrics = false;  // the font was made and its metrics read
  uint8_t charSet = DEFAULT_CHARSET;
  bool cjkGlyph = false;
};

}  // namespace

// Settles an unknown character set first, from the table or from a font made for the purpose. The
// answer is then yes for the East Asian sets, and for another set if the font has a glyph for
// U+4E00.
bool EbAttr::isCJKCharSet() const {
  if (m_charSet == DEFAULT_CHARSET) {
    static thread_local EbFontAnswers<LearntCharSet, 256> sets;
    sets.refresh();
    // The font below is made from the face, weight and italic alone.
    UnicodeString key(getFaceName());
    key.append(char16_t(0)).append(char16_t(uint32_t(m_fontWeight) >> 16)).append(char16_t(m_fontWeight & 0xFFFF));
    key.append(char16_t(m_fontItalic));
    const LearntCharSet* known = sets.find(key);
    LearntCharSet l;
    if (known) {
      l = *known;
    } else {
      HDC dc = GetDC(nullptr);
      HFONT font = createLogFont(QXWritingMode());
      if (font) {
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW tm{};
        if (GetTextMetricsW(dc, &tm)) {
          l.metrics = true;
          l.charSet = tm.tmCharSet;
        }
        WORD glyph = 0;
        l.cjkGlyph =
            dc && GetGlyphIndicesW(dc, u"\u4E00", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF;
        SelectObject(dc, old);
        DeleteObject(font);
      }
      ReleaseDC(nullptr, dc);
      // A font that could not be made is stored as well, so the attempt is not repeated while the
      // entry lasts.
      sets.add(key, l);
    }
    if (l.metrics) m_charSet = l.charSet;
    if (l.cjkGlyph) m_hasCJKGlyph = 1;
  }
  switch (m_charSet) {
    case SHIFTJIS_CHARSET:
    case HANGUL_CHARSET:
    case JOHAB_CHARSET:
    case GB2312_CHARSET:
    case CHINESEBIG5_CHARSET: return true;
    default: return m_hasCJKGlyph != 0;
  }
}

// Sets the flag but does not clear it; clearing is left to the methods that change the face.
void EbAttr::checkCJKGlyph(HDC hdc) const {
  if (!hdc) return;
  WORD glyph = 0;
  if (GetGlyphIndicesW(hdc, u"\u4E00", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF)
    m_hasCJKGlyph = 1;
}

// Takes ownership: the font is deleted here and must not be used by the caller afterwards.
void EbAttr::checkCJKGlyph(HFONT font) const {
  if (!font) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  checkCJKGlyph(dc);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
}

void EbAttr::changeAttr(const EbAttr& s, int32_t kinds) {
  const uint32_t k = uint32_t(kinds);
  // What was learnt about the old face is forgotten rather than copied from s, and is asked again
  // when needed.
  if (k & ATTR_FACE) {
    m_faceName = s.m_faceName;
    m_charSet = DEFAULT_CHARSET;
    m_hasCJKGlyph = 0;
  }
  // A source size of zero or less leaves the present size.
  if ((k & ATTR_SIZE) && s.m_fontSize > 0) m_fontSize = s.m_fontSize;
  if (k & ATTR_WEIGHT) m_fontWeight = s.m_fontWeight;
  if (k & ATTR_ITALIC) m_fontItalic = s.m_fontItalic;
  if (k & ATTR_COLOR) m_textColor = s.m_textColor;
  if (k & ATTR_OPACITY) m_opacity = s.m_opacity;
  if (k & ATTR_BACKGROUND) m_backgroundColor = s.m_backgroundColor;
  if (k & ATTR_STRIKEOUT_COLOR) m_strikeoutColor = s.m_strikeoutColor;
  // Transfers whether there is an underline, not its colour, which comes from this object's text
  // colour. The text colour must therefore be copied before this point. The strike-out below works
  // alike and overrides a strike-out colour copied above.
  if (k & ATTR_UNDERLINE) m_underlineColor = s.getFontUnderline() ? m_textColor : QXColor::getTransparent();
  if (k & ATTR_STRIKEOUT) m_strikeoutColor = s.getFontStrikeout() ? m_textColor : QXColor::getTransparent();
  if ((k & ATTR_UNDERLINE_FOLLOWS) && getFontUnderline()) m_underlineColor = m_textColor;
  if ((k & ATTR_STRIKEOUT_FOLLOWS) && getFontStrikeout()) m_strikeoutColor = m_textColor;
}

}  // namespace QxEditbox
