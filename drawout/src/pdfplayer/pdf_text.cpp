// Building a text operator: the text state in force, the text matrix with the scale moved
// into the font size, per-code and per-character metrics, outline or Type 3 glyphs, and the
// device font chosen through a family list made from the PDF font's names.
#include <algorithm>
#include <cmath>
#include <exception>
#include <sstream>

#include <unicode/uchar.h>

#include "corelib/qxerror.h"
#include "fpbase/scope_guard.h"
#include "glyphsvc/font_info.h"
#include "glyphsvc/program_font.h"
#include "layengine/formatter.h"
#include "layengine/ql_text.h"
#include "pdf_text.h"
#include "pdf_util.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdfoperator.h"
#include "pdfcore/qxpdfpage.h"

namespace QelRender_PDF {

using namespace QXPDFNS;
using QelFont::QLFontManager;

namespace {

bool startsWith(const UnicodeString& s, const UnicodeString& prefix) { return s.startsWith(prefix); }

// Family lists appended for names of a kind: the list first, then the name prefixes.
struct Substitution {
  // Appended as it stands, so one row can add several comma-separated names at once.
  const char16_t* families;
  std::vector<const char16_t*> prefixes;
};

// Built once, on the first call. The order of rows matters, because makeFamilyList stops at the
// first row with a matching prefix: "CourierNew" has to stand before "Courier", "ShinGo-" before
// "ShinGo" and "TimesNewRoman" before "Times", or the shorter prefix would take the longer name.
const std::vector<Substitution>& substitutions() {
  static const std::vector<Substitution> table = {
      {u"ＭＳ 明朝,IPA明朝,KozukaMinchoPr6N,", {u"ＭＳ明朝", u"MSMincho", u"MS-Mincho", u"Ryumin"}},
      {u"ＭＳ Ｐ明朝,IPA P明朝", {u"ＭＳＰ明朝", u"MSPMincho", u"MS-PMincho", u"FutoMin", u"KozMin"}},
      {u"ＭＳ ゴシック,IPAゴシック", {u"ＭＳゴシック", u"MSGothic", u"MS-Gothic", u"Osaka", u"ShinGo-", u"GothicBBB"}},
      {u"ＭＳ Ｐゴシック,IPA Pゴシック", {u"ＭＳＰゴシック", u"MSPGothic", u"MS-PGothic", u"Meiryo"}},
      {u"HGPｺﾞｼｯｸM,ＭＳ Ｐゴシック,IPA Pゴシック", {u"FutoGo", u"ShinGo", u"KozGo", u"ＤＦＧ平成ゴシック"}},
      {u"MS UI Gothic", {u"MS-UIGothic", u"MSUIGothic"}},
      {u"Courier", {u"CourierNew"}},
      {u"Courier New", {u"Courier"}},
      {u"Arial Narrow", {u"ArialNarrow"}},
      {u"Helvetica", {u"Arial"}},
      {u"Arial", {u"Helvetica"}},
      {u"Times", {u"TimesNewRoman"}},
      {u"Times New Roman", {u"Times"}},
  };
  return table;
}

// The name without its subset tag, from the first ',' on, and a leading '@'.
UnicodeString plainName(UnicodeString f) {
  // The tag goes first, so that an '@' behind it becomes the leading character:
  // "ABCDEF+@MSGothic,Bold" ends as "MSGothic". The result holds no comma, which makeFamilyList
  // relies on when it removes its first entry.
  const int plus = f.indexOf(u'+');
  if (plus >= 0) f.remove(0, plus + 1);
  const int comma = f.indexOf(u',');
  if (comma >= 0) f.truncate(comma);
  if (f.length() > 0 && f[0] == u'@') f.remove(0, 1);
  return f;
}

// Adds without looking for duplicates, so a family can stand in the list more than once.
void append(UnicodeString& list, const UnicodeString& x) {
  if (list.isEmpty()) {
    list = x;
  } else {
    list += u",";
    list += x;
  }
}

// Searches the whole list, so a symbol family added as a substitute counts as much as the font's
// own name.
bool isSymbolic(const UnicodeString& families) {
  return families.indexOf(u"Symbol") >= 0 || families.indexOf(u"ZapfDingbats") >= 0 ||
         families.indexOf(u"Wingdings") >= 0;
}

// The first index of text the font cannot show, or -1 (control characters are drawn as spaces).
int32_t firstMissing(const QLFont* font, const UnicodeString& text) {
  // Without a font even the first character counts as missing, also for an empty text.
  if (!font) return 0;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    // 0xFFFF marks a code without Unicode; it is passed over here because chooseDeviceFont
    // replaces it before the text is used.
    if (c >= 0x20 && c != 0xFFFF && !font->hasGlyph(c)) return i;
    // Steps by code point, so the index returned is a UTF-16 offset that never falls inside a
    // surrogate pair.
    i = text.moveIndex32(i, 1);
  }
  return -1;
}

// Each byte as the character of that number, so that codes above 127 survive.
UnicodeString codesAsText(const std::string& bytes) {
  UnicodeString out;
  for (unsigned char b : bytes) out.append(UChar32(b));
  return out;
}

// Gives -1 for an empty text, which selectEx then passes on in place of a character.
UChar32 firstCodePoint(const UnicodeString& s) { return s.isEmpty() ? UChar32(-1) : s.char32At(0); }

// A missing manager or a QXError gives null, which callers treat as no font found; other
// exceptions pass through.
QXPtr<QLFont> selectEx(QLFontManager* fonts, const UnicodeString& families, const QXWritingMode& mode,
                       const QXScript& script, UChar32 c, int weight, const UnicodeString& style) {
  if (!fonts) return nullptr;
  try {
    return fonts->selectFontEx(families, mode.getIndex(), script, QXCommonNS::QXLang(), c, 3, weight,
                               QXName(style), QXName(UnicodeString(u"normal")), QXName(UnicodeString(u"normal")), QXName(UnicodeString(u"none")));
  } catch (const QXCommonNS::QXError&) {
    return nullptr;
  }
}

bool isVerticalGlyphSpace(const QXPDFFont* font) { return font && font->isVertical(); }

}  // namespace

// Builds the list from the specific to the general: the font's own name, the family the font
// service reports, table substitutes, the name stripped and spaced, a generic family, and the
// default family last. Weight and style come from the descriptor, with the base font name as a
// second source for bold.
PdfRenderText::FamilyRequest PdfRenderText::makeFamilyList(const QXPDFFont* font, const QXName& baseFont,
                                                           const UnicodeString& defaultFamily) {
  FamilyRequest r;
  UnicodeString& F = r.families;
  const QXPDFFontDescriptor* fd = font ? font->getFontDescriptor() : nullptr;
  const UnicodeString base = baseFont.toString();
  if (!base.isEmpty()) {
    // The descriptor's family is preferred to the base font name, but an empty base font name
    // skips both and leaves only the generic and default families.
    F = fd ? fd->getFontFamily().toString() : UnicodeString();
    if (F.isEmpty()) F = base;
    F = plainName(F);
  }
  if (!F.isEmpty()) {
    // F grows below while each test needs the bare name, so N keeps it unchanged.
    const UnicodeString N = F;
    // Whether the font service knows the name (opened first: the font manager opens it only
    // when it selects a font, and a closed service knows no name).
    static const bool serviceOpen = [] {
      QXCommonNS::QXError failure;
      return QXFontService_NS::FontServiceOpen(&failure) == QXFontService_NS::FS_NO_ERROR;
    }();
    (void)serviceOpen;
    QXFontService_NS::FS_FontInfo probe;
    // The result is used twice: an unknown name is taken off the list below, and chooseDeviceFont
    // looks at it when it decides whether to try other fonts.
    r.known = probe.createFont(N, 400, false);
    if (r.known) {
      const UnicodeString family = probe.getFamilyName(1033);
      if (!family.isEmpty() && family != F) append(F, family);
    }
    if (startsWith(N, u"Helvetica") && N.indexOf(u"Condensed") > 0) append(F, u"Arial Narrow");
    for (const Substitution& s : substitutions()) {
      const UnicodeString list(s.families);
      // A name that only begins with the row's own list adds that list without ending the search.
      // "Helvetica-Bold" takes "Helvetica" from its own row here, goes on to the next row, where
      // the prefix "Helvetica" matches, takes "Arial" and stops.
      if (startsWith(N, list) && N != list) append(F, list);
      bool stop = false;
      for (const char16_t* p : s.prefixes)
        if (startsWith(N, UnicodeString(p))) {
          if (N != list) append(F, list);
          stop = true;
          break;
        }
      if (stop) break;
    }
    // Strips the style and the maker's endings: "TimesNewRomanPS-BoldMT" loses everything from the
    // dash, then "PS", and leaves "TimesNewRoman".
    UnicodeString Q = N;
    const int dash = Q.indexOf(u'-');
    if (dash >= 0) Q.truncate(dash);
    // "MT" is tried before "PS" because names end in "PSMT": "CourierNewPSMT" becomes
    // "CourierNewPS" and then "CourierNew". In the other order "PS" would stay.
    for (const char16_t* tail : {u"MT", u"PS"}) {
      if (Q.endsWith(UnicodeString(tail))) {
        // Shorter than three means the name is nothing but the ending; it becomes empty and adds
        // nothing below.
        if (Q.length() < 3) {
          Q.remove();
        } else {
          Q.truncate(Q.length() - 2);
        }
      }
    }
    if (!Q.isEmpty()) {
      if (Q != N) append(F, Q);
      UnicodeString spaced = Q;
      // Runs from the end so that an inserted space does not shift the positions still to be
      // looked at. "TimesNewRoman" becomes "Times New Roman".
      for (int i = spaced.length() - 1; i > 0; --i)
        if (u_islower(spaced[i - 1]) && u_isupper(spaced[i])) spaced.insert(i, u' ');
      if (spaced != Q) append(F, spaced);
    }
    // The unknown name is the first entry and has no comma of its own, so cutting through the
    // first comma removes exactly that name. With no comma nothing else was added, and the list
    // becomes empty.
    if (!r.known) {
      const int comma = F.indexOf(u',');
      if (comma < 0) {
        F.remove();
      } else {
        F.remove(0, comma + 1);
      }
    }
  }
  UnicodeString generic;
  if (fd) {
    r.weight = fd->getFontWeight();
    // The ForceBold flag raises only the normal weight; any other weight the descriptor gives
    // stands.
    if (r.weight == 400 && (fd->getFlags() & 0x40000)) r.weight = 700;
    if (fd->getItalicAngle() != 0 || (fd->getFlags() & 0x40)) r.style = u"italic";
    bool cidSerif = false;
    if (fd->isA(QXPDFFontDescriptorCID::getStaticTypeID())) {
      const uint8_t serifStyle = static_cast<const QXPDFFontDescriptorCID*>(fd)->getPanose().bSerifStyle;
      // PANOSE serif styles 0, 1 and 11 to 15 do not count as serif here and leave the choice to
      // the descriptor flags below.
      cidSerif = (serifStyle >= 2 && serifStyle <= 10) || serifStyle >= 16;
    }
    if (cidSerif) {
      generic = u"serif";
    } else if (fd->getFlags() != 0) {
      generic = (fd->getFlags() & 2) ? u"serif" : u"sans-serif";
    }
  }
  if (!generic.isEmpty()) append(F, generic);
  // Looks in the full base font name, since plainName has cut the style off the family:
  // "Arial,Bold" gives the family "Arial" and the weight 700 here.
  if (r.weight == 400) {
    UnicodeString lower = base;
    lower.toLower();
    if (lower.indexOf(u"bold") >= 0) r.weight = 700;
  }
  append(F, defaultFamily);
  return r;
}

// Works in a fixed order: matrix and size first, because advances and origins are computed from
// the final font size; then glyphs, the Unicode text, the request for a device font, and the
// paints. Each early return leaves a text with neither glyphs nor a device font.
PdfRenderText::PdfRenderText(const QXPDFOperator* op, QXPDFContent* content, QxPdfLib* lib, PdfRenderer* player,
                             int depth)
    : fillColour(QXColor::getTransparent()), strokeColour(QXColor::getTransparent()) {
  if (!op || !content || !lib || !op->isA(QXPDFOperatorShowText::getStaticTypeID())) return;
  const auto* show = static_cast<const QXPDFOperatorShowText*>(op);
  const std::string& bytes = show->getString();
  if (bytes.empty()) return;
  QXPDFGraphicState gs = content->getGraphicState();
  QXPDFFont* font = gs.getFont();
  if (!font) return;
  PdfGlyphHolder* holder = lib->getGlyphHolder();
  loadMatrix = gs.getCTM();
  const bool type0 = font->isA(QXPDFFontType0::getStaticTypeID());
  fontId = holder->registFont(font);
  baseFont = font->getBaseFont();
  const auto& ts = gs.getTextState();
  fontSize = ts.fontSize;
  writingMode = renderWritingMode = isVerticalGlyphSpace(font) ? QXWritingMode::TB_RL : QXWritingMode::LR_TB;
  verticalPosition = font->getVerticalPosition() / 1000;

  // Text space with y down and the size factored out.
  const QXTransMatrix& tm = content->getTextState().getTextMatrix();
  // From here on the size is not negative: a negative one drops its sign together with the flip.
  if (fontSize >= 0) {
    textMatrix = QXTransMatrix::multiply(QXTransMatrix(1, 0, 0, -1, 0, 0), tm);
  } else {
    textMatrix = tm;
    fontSize = -fontSize;
  }
  // With the flip in place y grows downward, so a rise of 3 is a move by -3.
  if (ts.rise != 0) textMatrix = QXTransMatrix::multiply(QXTransMatrix(1, 0, 0, 1, 0, -ts.rise), textMatrix);
  // Only text whose baseline runs level takes part in baseline steps; the baseline is read after
  // the rise has been applied.
  if (player && textMatrix.b == 0 && textMatrix.c == 0) {
    baselineSteps = player->getBaselineSteps();
    baselineY = PdfRenderer::baselineAsWritten(textMatrix.f);
  }
  const float s = std::max(std::max(std::fabs(textMatrix.a), std::fabs(textMatrix.b)),
                           std::max(std::fabs(textMatrix.c), std::fabs(textMatrix.d)));
  // Moves a scale above 1 from the matrix into the size: size 1 under a matrix of 12 0 0 -12
  // becomes size 12 under 1 0 0 -1. The translation is untouched, since the scaling comes before
  // the matrix. Smaller scales stay in the matrix, and an infinite one is not divided out.
  if (s > 1 && std::isfinite(s)) {
    if (!std::isnan(fontSize)) fontSize *= s;
    textMatrix = QXTransMatrix::multiply(QXTransMatrix(1 / s, 0, 0, 1 / s, 0, 0), textMatrix);
  }
  const float th = std::fabs(ts.horizontalScaling);
  // Stretches x only and comes after the size is settled, so it lives in the matrix alone; the
  // advances below do not include it.
  if (th != 1) textMatrix = QXTransMatrix::multiply(QXTransMatrix(th, 0, 0, 1, 0, 0), textMatrix);
  // A mode outside 0 to 7 is treated as plain fill.
  renderMode = ts.renderMode >= 0 && ts.renderMode <= 7 ? ts.renderMode : 0;

  const auto& positions = show->getGlyphPosition();
  for (const auto& g : positions) {
    // Widths are in thousandths of the size: 500 at size 12 is an advance of 6.
    advances.push_back(fontSize * g.width / 1000);
    spacings.push_back(fontSize * g.spacing / 1000);
    if (writingMode.isVertical() && verticalPosition != 0 && g.vx != 0 && g.vy != 0)
      verticalOrigins.push_back({fontSize * g.vx / 1000, fontSize * g.vy / 1000});
  }
  // Origins are matched to glyphs by index, so a single glyph without one makes the whole list
  // useless and it is dropped.
  if (verticalOrigins.size() < advances.size()) verticalOrigins.clear();

  // Glyph sources.
  if (font->getFontType() == QXPDFName(QXPDFN_Type3)) {
    auto* t3 = static_cast<QXPDFFontType3*>(font);
    fontMatrix = t3->getFontMatrix();
    const QXPDFRect& b = t3->getFontBBox();
    glyphBox = {b.left, b.bottom, b.right, b.top};
    QXPDFPage* page = player ? player->getLoadingPage() : nullptr;
    for (unsigned char c : bytes) {
      QXPtr<PdfType3Char> g = holder->getType3Glyph(fontId, c);
      if (!g) {
        QXPtr<PdfType3Char> made = new PdfType3Char;
        // The glyph is registered before its procedure is loaded, so a procedure that shows its
        // own character finds this entry marked as loading instead of recursing. If the holder
        // gives back another object than the one made here, that one is left as it is.
        g = holder->setType3Glyph(fontId, c, made.get());
        if (g.get() == made.get() && page && depth < PdfRenderer::kMaxFormDepth) {
          g->loading = true;
          try {
            const char* name = t3->getCharName(c);
            QXPtr<QXPDFContent> glyphContent = page->beginContent(t3, std::string(name ? name : ""));
            if (glyphContent) {
              // Baseline steps are switched off while the glyph's procedure loads, since they
              // belong to the page's own text; the guard puts them back even when loading throws.
              const auto outer = fpbase::onScopeExit(
                  [player, steps = player->exchangeBaselineSteps(nullptr)] { player->exchangeBaselineSteps(steps); });
              PdfRenderer::GlyphColours colours;
              const auto glyphColours = fpbase::onScopeExit(
                  [player, was = player->exchangeGlyphColours(&colours)] { player->exchangeGlyphColours(was); });
              player->loadContents(glyphContent.get(), g->operators, PdfBox(), depth + 1);
              // A d0 glyph that sets no colour paints in the one it inherits, the text's.
              g->ownColours = colours.d0 && colours.setsColour;
            }
          } catch (...) {
            // A procedure that fails leaves an empty glyph in the holder, so later uses find it
            // and do not load it again.
            g->operators.clear();
          }
          g->loading = false;
        }
      }
      if (player) player->noteType3Glyphs(holder);
      // A glyph whose procedure is still loading uses itself: it is left out.
      type3Glyphs.push_back(g && !g->loading ? g : QXPtr<PdfType3Char>());
    }
  } else if (const QXFontService_NS::FS_ProgramFont* program = holder->getFreeTypeFace(fontId)) {
    (void)program;
    if (type0) {
      auto* t0 = static_cast<QXPDFFontType0*>(font);
      int pos = 0;
      for (size_t i = 0; i < positions.size() && pos < int(bytes.size()); ++i) {
        const int before = pos;
        const uint16_t gid = t0->getGID(bytes, pos);
        // getGID moves pos on itself; when it does not, the code's length, or at least 1, is added
        // so that the loop always gets on.
        if (pos <= before) pos = before + std::max(1, positions[i].codeLength);
        glyphs.push_back(holder->getGlyph(fontId, uint32_t(gid)));
      }
    } else {
      size_t at = 0;
      for (const auto& g : positions) {
        uint32_t code = 0;
        // Codes are read high byte first: the bytes 0x12 0x34 with a code length of 2 give 0x1234.
        for (int k = 0; k < g.codeLength && at < bytes.size(); ++k, ++at) code = (code << 8) | uint8_t(bytes[at]);
        glyphs.push_back(holder->getGlyph(fontId, code));
      }
    }
    // Single null glyphs keep their places, but a list of nothing else is emptied so that the text
    // falls back to a device font.
    if (std::none_of(glyphs.begin(), glyphs.end(), [](const GLYPHINFO* g) { return g != nullptr; })) glyphs.clear();
    if (!glyphs.empty()) {
      unitsPerEm = holder->getUnitPerEm(fontId);
      ascender = holder->getAscender(fontId);
      descender = holder->getDescender(fontId);
      glyphBox = holder->getBBox(fontId);
      // Written as a negated comparison so that a NaN extent, like an empty or reversed box, also
      // takes the descriptor's box.
      if (!(glyphBox[2] - glyphBox[0] > 0) || !(glyphBox[3] - glyphBox[1] > 0)) {
        if (const QXPDFFontDescriptor* fd = font->getFontDescriptor()) {
          const QXPDFRect& b = fd->getFontBBox();
          glyphBox = {b.left, b.bottom, b.right, b.top};
        }
      }
    }
  }

  // The codes of the two symbol fonts as text: as given without an encoding, else re-encoded
  // through their glyph names into the symbol font's own encoding.
  if (font->isA(QXPDFFontType1::getStaticTypeID())) {
    const auto* t1 = static_cast<const QXPDFFontType1*>(font);
    const UnicodeString encoding = font->getEncoding().toString();
    if (encoding.isEmpty()) {
      const QXPDFName b14 = font->getBase14Font();
      if (b14 == QXPDFName(QXPDFN_Symbol) || b14 == QXPDFName(QXPDFN_ZapfDingbats)) {
        symbolText = codesAsText(bytes);
        // Kept only when there is one character for each glyph, so that characters and advances
        // pair up.
        if (size_t(symbolText.length()) != advances.size()) symbolText.remove();
      }
    } else if (encoding == u"SymbolEncoding" || encoding == u"ZapfDingbatsEncoding") {
      const std::string codes = t1->getCharNameString(
          bytes, QXPDFName(encoding == u"SymbolEncoding" ? QXPDFN_SymbolEncoding : QXPDFN_ZapfDingbatsEncoding));
      symbolText = codesAsText(codes);
    }
  }

  QXPDFUnicodeString unicode;
  const bool ok = font->getUnicodeString(bytes, unicode);
  if (ok || !symbolText.isEmpty()) text = unicode.getUnicodeString();
  Formatter* formatter = player ? player->formatter() : nullptr;
  // Holds what chooseDeviceFont needs once the graphics state is gone. Its presence also tells
  // that the choice is still to be made.
  m_waiting = std::make_unique<Waiting>();
  m_waiting->holder = holder;
  m_waiting->fonts = formatter ? formatter->getFontManager() : nullptr;
  m_waiting->script = font->getCJKScript();
  m_waiting->unicodeOk = ok;
  m_waiting->nchars = unicode.getNChars();
  // A page's player chooses its texts' device fonts when something first needs them, in the
  // order the texts were loaded; without one they are chosen now.
  if (player) {
    m_waitingSlot = player->reserveTextFontSlot(this);
  } else {
    chooseDeviceFont();
  }
  // A paint that throws leaves no slot behind pointing at this unfinished text.
  const auto unwind = fpbase::onScopeExit([&, before = std::uncaught_exceptions()] {
    if (player && std::uncaught_exceptions() > before) player->dropTextFontSlot(m_waitingSlot);
  });

  lineCap = gs.getLineCap() == 1 || gs.getLineCap() == 2 ? gs.getLineCap() : 0;
  lineJoin = gs.getLineJoin() == 1 || gs.getLineJoin() == 2 ? gs.getLineJoin() : 0;
  miterLimit = gs.getMiterLimit();
  lineWidth = gs.getLineWidth();

  // Modes 0, 2, 4 and 6 fill and 1, 2, 5 and 6 stroke; modes 3 and 7 do neither, so both opacities
  // become 0.
  if (renderMode == 0 || renderMode == 2 || renderMode == 4 || renderMode == 6)
    pdfSidePaint(gs, false, player, depth, fillPattern, fillColour, fillAlpha);
  else
    fillAlpha = 0;
  if (renderMode == 1 || renderMode == 2 || renderMode == 5 || renderMode == 6)
    pdfSidePaint(gs, true, player, depth, strokePattern, strokeColour, strokeAlpha);
  else
    strokeAlpha = 0;
}

// Reuses the font the holder keeps for this PDF font when it shows the whole text, else selects
// one and may store it for later texts. The outcome therefore depends on the order in which texts
// are served. A second call does nothing.
void PdfRenderText::chooseDeviceFont() {
  if (!m_waiting) return;
  const Waiting& wait = *m_waiting;
  PdfGlyphHolder* holder = wait.holder.get();
  const QXPDFFont* font = holder->getFont(fontId);
  QLFontManager* fonts = wait.fonts;
  QXScript script = wait.script;
  const bool ok = wait.unicodeOk;
  if (ok || !symbolText.isEmpty()) {
    UnicodeString W = symbolText.isEmpty() ? text : symbolText;
    QXPtr<QLFont> cached = holder->getRenderFont(fontId);
    int32_t J = -1;
    if (cached) {
      script = holder->getRenderScript(fontId);
      J = firstMissing(cached.get(), text);
      if (J < 0) {
        renderFont = cached;
      } else if (J > 0) {
        // Drops the part the kept font can show, so that the selection below is made for the first
        // character it cannot.
        W.remove(0, J);
      }
    }
    if (!renderFont) {
      if (!script.isCJK() && symbolText.isEmpty()) {
        // The script of the text: the first run's, or a later run's that is neither common nor Latin.
        QelText::QLTextSplitter splitter{QXCommonNS::QXLang()};
        splitter.setString(W);
        bool first = true;
        while (!script.isCJK() && splitter.splitText()) {
          const QXScript s = splitter.getScript();
          if (first) {
            script = s;
            first = false;
          } else if (s != script && s.getUScriptCode() != USCRIPT_COMMON && s.getUScriptCode() != USCRIPT_LATIN) {
            // The last such run wins: Latin, then Greek, then Cyrillic text ends with Cyrillic,
            // unless a CJK script comes up and ends the loop.
            script = s;
          }
        }
      }
      const FamilyRequest req = makeFamilyList(font, baseFont, fonts ? fonts->getDefaultFamily() : UnicodeString());
      if (isSymbolic(req.families)) script = QXScript(int32_t(0));
      renderFont = selectEx(fonts, req.families, writingMode, script, firstCodePoint(W), req.weight, req.style);
      // When the font service knows the name and the kept font lacked a character, the new font
      // serves this text alone and the holder keeps its old one.
      if (!(req.known && J >= 0) && renderFont) {
        if (!cached) {
          const int32_t m = firstMissing(renderFont.get(), text);
          // The index comes from text while W may be the symbol codes, which can be shorter. The
          // second font replaces the first only when one was found.
          if (m >= 0 && m < W.length())
            if (QXPtr<QLFont> again =
                    selectEx(fonts, req.families, writingMode, script, W.char32At(m), req.weight, req.style))
              renderFont = again;
        } else if (cached.get() != renderFont.get()) {
          const int32_t m = firstMissing(renderFont.get(), text);
          // The new font must get at least as far as the kept one: if the kept font fails at index
          // 5 and the new one at 2, the kept one stays.
          if (m >= 0 && m < J) renderFont = cached;
        }
        holder->setRenderFont(fontId, symbolText.isEmpty() ? script : QXScript(int32_t(-2)), renderFont.get());
      }
    }
    // Per-character metrics from the codes.
    const std::vector<uint8_t>& nchars = wait.nchars;
    // Walks the codes and the text together; nchars tells how many UTF-16 units each code stands
    // for. A code can give several characters, and each code point gets its own advance and
    // spacing.
    int32_t i = 0;
    for (size_t k = 0; k < advances.size() && k < nchars.size() && symbolText.isEmpty(); ++k) {
      const int32_t n = nchars[k];
      float a = advances[k];
      const float p = spacings[k];
      const float w = renderFont ? float(renderFont->getTextWidth1(QXLength(fontSize), text, i, n)) : 0;
      // A code without a width of its own takes the device font's width for its characters.
      if (std::fabs(a) < kEpsilon) a = w;
      if (n <= 0) continue;
      const int32_t end = std::min(text.length(), i + n);
      if (text.countChar32(i, end - i) == 1) {
        charAdvances.push_back(a);
        charSpacings.push_back(p);
      } else {
        for (int32_t j = i; j < end; j = text.moveIndex32(j, 1)) {
          const int32_t len = U16_LENGTH(text.char32At(j));
          const float wj = renderFont ? float(renderFont->getTextWidth1(QXLength(fontSize), text, j, len)) : 0;
          // Shares the code's advance by the device widths: an advance of 10 over characters 3 and
          // 2 wide gives 6 and 4. Without device widths the shares are equal.
          charAdvances.push_back(w != 0 ? a * wj / w : a / float(text.countChar32(i, end - i)));
          charSpacings.push_back(0);
        }
        // The code's spacing belongs after its last character; the ones before it got 0.
        if (!charSpacings.empty()) charSpacings.back() = p;
      }
      i = end;
    }
  }
  // Device font for glyph text without Unicode.
  if (!renderFont && (!glyphs.empty() || !type3Glyphs.empty())) {
    renderFont = holder->getRenderFont(fontId);
    if (!renderFont && fonts) {
      try {
        renderFont = fonts->selectFont(plainName(baseFont.toString()), writingMode.getIndex(), QXScript(int32_t(0)),
                                       QXCommonNS::QXLang(), 400, QXName(UnicodeString(u"normal")), QXName(UnicodeString(u"normal")),
                                       QXName(UnicodeString(u"normal")), QXName(UnicodeString(u"none")));
      } catch (const QXCommonNS::QXError&) {
        // A failed selection by name is repeated with no family. If that fails too the text has no
        // device font and draws from its glyphs alone.
        try {
          renderFont = fonts->selectFont(UnicodeString(), writingMode.getIndex(), QXScript(int32_t(0)),
                                         QXCommonNS::QXLang(), 400, QXName(UnicodeString(u"normal")));
        } catch (const QXCommonNS::QXError&) {
        }
      }
      if (renderFont) holder->setRenderFont(fontId, QXScript(int32_t(0)), renderFont.get());
    }
    // Without Unicode the text becomes one placeholder for each glyph, so that characters and
    // metrics keep the same count.
    if (!ok) {
      text.remove();
      charAdvances.clear();
      charSpacings.clear();
      for (size_t k = 0; k < advances.size(); ++k) {
        text.append(UChar32(0xFFFF));
        charAdvances.push_back(advances[k]);
        charSpacings.push_back(spacings[k]);
      }
    }
  }

  // Has to be settled before the placeholders are replaced, since afterwards they look like
  // ordinary characters.
  allCharsAvailable = !text.isEmpty() && text.indexOf(char16_t(0xFFFF)) < 0;
  if (!allCharsAvailable) {
    const char16_t with = (!glyphs.empty() || !type3Glyphs.empty()) ? u'.' : u' ';
    for (int32_t k = 0; k < text.length(); ++k)
      if (text[k] == 0xFFFF) text.setCharAt(k, with);
  }
  initialRenderFont = renderFont;
  // Must come last, because wait refers to the object freed here.
  m_waiting.reset();
}

PdfRenderText::~PdfRenderText() = default;

// One loaded Type 3 glyph is enough, even if its procedure produced no operators.
bool PdfRenderText::drawsWithoutDeviceFont() const {
  return !glyphs.empty() ||
         std::any_of(type3Glyphs.begin(), type3Glyphs.end(), [](const auto& g) { return g.get() != nullptr; });
}

bool PdfRenderText::isDrawable() const { return drawsWithoutDeviceFont() || renderFont; }

// Appends the text only if something can draw it; otherwise the object is released on return and
// the list stays unchanged.
void loadText(PdfOperatorList& ops, const QXPDFOperator* op, QXPDFContent* content, QxPdfLib* lib,
              PdfRenderer* player, int depth) {
  if (!lib) return;
  QXPtr<PdfRenderText> t = new PdfRenderText(op, content, lib, player, depth);
  if (t->deviceFontWaits() && player) {
    player->keepTextFontSlot(t->waitingSlot(), t.get());
    // Whether it draws at all depends on its device font: chosen now, after the earlier texts
    // of its font.
    if (!t->drawsWithoutDeviceFont()) player->chooseTextFontsOf({t->fontId});
  }
  // Tested after a possible font choice above, because until then a text without glyphs of its own
  // has nothing to draw with.
  if (t->isDrawable()) ops.push_back(QXPtr<PdfRenderOperator>(t.get()));
}

// Prints the size and matrix after the scale was moved between them, not the values in the PDF.
// The device face appears only once a font has been chosen.
std::string PdfRenderText::describe() const {
  std::ostringstream s;
  std::string utf8;
  text.toUTF8String(utf8);
  s << "Text \"" << utf8 << "\" font " << fontId << " size " << fontSize << " mode " << renderMode << " tm "
    << textMatrix.a << " " << textMatrix.b << " " << textMatrix.c << " " << textMatrix.d << " " << textMatrix.e
    << " " << textMatrix.f;
  if (!glyphs.empty()) s << " outlines " << glyphs.size();
  if (!type3Glyphs.empty()) s << " type3 " << type3Glyphs.size();
  if (renderFont) {
    std::string face;
    renderFont->getFaceName().toUTF8String(face);
    s << " device " << face;
  }
  return s.str();
}

}  // namespace QelRender_PDF
