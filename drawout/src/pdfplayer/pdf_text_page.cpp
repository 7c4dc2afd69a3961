// Text of the page as a whole: the runs' geometry (lines, character rectangles), the text
// and ranges of it, the page-wide pass that marks hidden or overprinted text and turns
// columns of single full-width characters to vertical writing, and the runs' device fonts
// chosen, in the order the runs were loaded, when the page first needs them.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "corelib/qxchar.h"
#include "corelib/qxerror.h"
#include "glyphsvc/font_info.h"
#include "layengine/formatter.h"
#include "pdf_operators.h"
#include "pdf_text.h"
#include "pdf_util.h"

namespace QelRender_PDF {

namespace {

// Returns the UTF-16 index of the first character the font lacks, or -1 when it has them all. No
// font gives 0, even for empty text. Control characters below U+0020 are never counted as missing.
int32_t firstMissingOf(const QLFont* font, const UnicodeString& text) {
  if (!font) return 0;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (c >= 0x20 && !font->hasGlyph(c)) return i;
  }
  return -1;
}

// Proportional Japanese faces and their fixed-pitch siblings.
UnicodeString fixedPitchFace(const UnicodeString& face) {
  // Names are compared whole, in their Japanese and Latin spellings; a face not listed comes back
  // unchanged.
  static const std::pair<const char16_t*, const char16_t*> pairs[] = {
      {u"ＭＳ Ｐ明朝", u"ＭＳ 明朝"},       {u"MS PMincho", u"MS Mincho"}, {u"ＭＳ Ｐゴシック", u"ＭＳ ゴシック"},
      {u"MS PGothic", u"MS Gothic"},       {u"IPA P明朝", u"IPA明朝"},     {u"IPAPMincho", u"IPAMincho"},
      {u"IPA Pゴシック", u"IPAゴシック"}, {u"IPAPGothic", u"IPAGothic"}};
  for (const auto& p : pairs)
    if (face == UnicodeString(p.first)) return UnicodeString(p.second);
  return face;
}

}  // namespace

// The device font must be chosen before prepareDeviceFont, which compares it with the holder's
// font and takes its metrics.
void PdfRenderText::prepare(PdfRenderer* player, QxPdfLib* lib) {
  chooseDeviceFont();
  prepareDeviceFont(lib);
  PdfRenderOperator::prepare(player, lib);
}

// Does the general preparation now and leaves the device font for settleTextFonts, which finds the
// run by this flag.
void PdfRenderText::prepareLater(PdfRenderer* player, QxPdfLib* lib) {
  m_prepareWaits = true;
  PdfRenderOperator::prepare(player, lib);
}

// Settles the run's device font and, for vertical text, shifts the text matrix. The shift is
// multiplied into the matrix already there, so this must run once per run; clearing the flag keeps
// settleTextFonts from repeating it.
void PdfRenderText::prepareDeviceFont(QxPdfLib* lib) {
  m_prepareWaits = false;
  if (lib) {
    QXPtr<QLFont> cached = lib->getGlyphHolder()->getRenderFont(fontId);
    if (!renderFont) {
      renderFont = cached;
    } else if (cached && cached.get() != renderFont.get()) {
      // The holder's font replaces the run's own only if it gets further through the text. If the
      // own font first fails at index 3, a cached font failing at 5 or nowhere wins, while one
      // failing at 2 or 3 does not.
      const int32_t m1 = firstMissingOf(renderFont.get(), text);
      if (m1 >= 0) {
        const int32_t m2 = firstMissingOf(cached.get(), text);
        if (m2 < 0 || m2 > m1) renderFont = cached;
      }
    }
  }
  // The flag is only ever lowered here. optimizeVerticalText leaves runs without it out of its
  // search for hidden and repeated text.
  if (allCharsAvailable && firstMissingOf(renderFont.get(), text) >= 0) allCharsAvailable = false;
  // Vertical device text: the pen starts at the top of the em box, centred across the line.
  if (writingMode.isVertical() && renderFont && glyphs.empty() && type3Glyphs.empty()) {
    const float upem = float(renderFont->getUnitsPerEm() > 0 ? renderFont->getUnitsPerEm() : 1000);
    const float A = renderFont->getAscent() * fontSize / upem;
    const float D = renderFont->getDescent() * fontSize / upem;
    QXTransMatrix t;
    // A lone character that is not full-width is turned a quarter clockwise to lie along the
    // column. At size 10 with ascent 880 and descent 120 of 1000, A is 8.8 and D is 1.2, so the
    // offset is (-3.8, 8.8); the next case gives (1.2, -8.8) and the last (-5, 0).
    if (allCharsAvailable && text.length() == 1 && !QXCommonNS::QXChar::isZenkaku(text.char32At(0))) {
      t = QXTransMatrix(0, -1, 1, 0, D - fontSize / 2, A);
    } else if (verticalPosition == 0) {
      t = QXTransMatrix(1, 0, 0, 1, D, -A);
    } else {
      t = QXTransMatrix(1, 0, 0, 1, -fontSize / 2, 0);
    }
    // The offset goes first, so it is measured in text space and then scaled and turned by the
    // run's own matrix.
    textMatrix = QXTransMatrix::multiply(t, textMatrix);
  }
}

// Gives the position of the run's line across its direction, by mapping the origin and a point one
// font size further along. A size 10 run at (100, 700) maps to (110, 700) horizontally and gives y
// 700; vertically it maps to (100, 690) and gives x 100. Compare only values taken with the same
// mode.
float PdfRenderText::getLineCoordinate(const QXWritingMode& mode) const {
  const QXTransMatrix m = QXTransMatrix::multiply(textMatrix, loadMatrix);
  float ax, ay, bx, by;
  m.transform(0, 0, ax, ay);
  if (mode.isVertical()) {
    m.transform(0, -fontSize, bx, by);
  } else {
    m.transform(fontSize, 0, bx, by);
  }
  return std::fabs(bx - ax) < kEpsilon ? bx : by;
}

// How far two line positions may differ and still count as one line: the font's descent at this
// size, but at least 0.5. Descent 200 of 1000 at size 12 gives 2.4; without a font a twentieth of
// the size is used, here 0.6.
float PdfRenderText::getLineTolerance() const {
  float depth = fontSize / 20;
  if (renderFont && renderFont->getUnitsPerEm() > 0)
    depth = fontSize * renderFont->getDescent() / float(renderFont->getUnitsPerEm());
  return kEpsilon + std::max(0.5f, depth);
}

// Start and count are in UTF-16 units, while advances and spacings are indexed by character, hence
// the two counters: a surrogate pair moves i by two and n by one. Missing advances count as zero,
// and a start past the end gives a box of no width there.
PdfBox PdfRenderText::getCharRect(int start, int count) const {
  if (!renderFont) return PdfBox();
  float s = 0, e = 0;
  size_t n = 0;
  int32_t i = 0;
  for (; i < text.length() && i < start; i = text.moveIndex32(i, 1), ++n)
    s += (n < charAdvances.size() ? charAdvances[n] : 0) + (n < charSpacings.size() ? charSpacings[n] : 0);
  e = s;
  for (; i < text.length() && i < start + count; i = text.moveIndex32(i, 1), ++n)
    e += (n < charAdvances.size() ? charAdvances[n] : 0) + (n < charSpacings.size() ? charSpacings[n] : 0);
  const float alt = float(renderFont->getAltitude(QXLength(fontSize)));
  if (writingMode.isVertical()) return PdfBox{alt - fontSize, s, alt, e};
  return PdfBox{s, -alt, e, fontSize - alt};
}

// Builds in one pass the boxes getCharRect would give one by one. There is one box per character
// even without a font, because optimizeVerticalText indexes the result by character.
void PdfRenderText::getCharRects(std::vector<PdfBox>& out) const {
  out.clear();
  const float alt = renderFont ? float(renderFont->getAltitude(QXLength(fontSize))) : 0;
  float s = 0;
  size_t n = 0;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1), ++n) {
    if (!renderFont) {
      out.push_back(PdfBox());
      continue;
    }
    const float e = s + ((n < charAdvances.size() ? charAdvances[n] : 0) + (n < charSpacings.size() ? charSpacings[n] : 0));
    out.push_back(writingMode.isVertical() ? PdfBox{alt - fontSize, s, alt, e} : PdfBox{s, -alt, e, fontSize - alt});
    s = e;
  }
}

// True when the first character advances by exactly the font size, so that it fills a square cell.
bool PdfRenderText::isFullWidthFirst() const {
  return !charAdvances.empty() && std::fabs(charAdvances[0] - fontSize) < kEpsilon;
}

// Changes the mode the run is drawn in and then looks for a matching font. The mode changes even
// when no font can be selected, and a failed selection keeps the old font. Box drawing characters,
// U+2500 to U+257F, are left as they are.
void PdfRenderText::switchWritingMode(const QXWritingMode& mode, QelFont::QLFontManager* fonts) {
  if (renderWritingMode.getName() == mode.getName()) return;
  if (!text.isEmpty() && text.char32At(0) >= 0x2500 && text.char32At(0) <= 0x257F) return;
  renderWritingMode = mode;
  if (!renderFont || !fonts) return;
  UnicodeString face = renderFont->getFaceName();
  const QXFontService_NS::FS_FontInfo* info = renderFont->getFontInfo();
  // A proportional face, or one without font information, is swapped for its fixed-pitch sibling
  // where there is one, so the column's cells stay even.
  if (!(info && info->isFixedWidthFont())) face = fixedPitchFace(face);
  try {
    renderFont = fonts->selectFont(face, mode.getIndex(), QXScript(int32_t(USCRIPT_JAPANESE)), QXCommonNS::QXLang(),
                                   renderFont->getWeight(), renderFont->getStyleName(), QXName(UnicodeString(u"normal")),
                                   QXName(UnicodeString(u"normal")), QXName(UnicodeString(u"none")));
  } catch (const QXCommonNS::QXError&) {
  }
}

// Needs the runs' device fonts settled, since the character boxes and the vertical glyph test both
// come from them. The first walk covers all operators; the second is skipped on pages that already
// have vertical text or use a base font whose name starts with MS.
void PdfRenderer::optimizeVerticalText(PdfOperatorList& ops) {
  // First walk: text hidden on screen, and text that repeats earlier text at its place.
  QXTransMatrix current = getInitialMatrix();
  std::vector<QXTransMatrix> matrices;
  bool visible = true;
  std::vector<bool> visibilities;
  std::map<UChar32, std::vector<PdfBox>> drawn;
  std::vector<PdfBox> rects;
  bool anyVertical = false;
  for (const auto& entry : ops) {
    PdfRenderOperator* op = entry.get();
    if (op->isA(PdfRenderEndForm::getStaticTypeID()) ||
        (op->isA(PdfRenderRestore::getStaticTypeID()) && !op->isA(PdfRenderEndForm::getStaticTypeID()))) {
      // An unmatched restore leaves the current matrix alone.
      if (!matrices.empty()) {
        current = matrices.back();
        matrices.pop_back();
      }
    } else if (op->isA(PdfRenderSave::getStaticTypeID())) {
      matrices.push_back(current);
    } else if (op->isA(PdfRenderMatrix::getStaticTypeID())) {
      current = QXTransMatrix::multiply(static_cast<PdfRenderMatrix*>(op)->getMatrix(), current);
    } else if (op->isA(PdfRenderStartForm::getStaticTypeID())) {
      matrices.push_back(current);
      current = QXTransMatrix::multiply(static_cast<PdfRenderStartForm*>(op)->matrix, current);
    } else if (op->isA(PdfRenderStartMarkedContent::getStaticTypeID())) {
      // The old state is pushed even when already hidden, so that each end finds its start.
      // Content nested in a hidden part stays hidden whatever its own setting.
      visibilities.push_back(visible);
      if (visible) visible = static_cast<PdfRenderStartMarkedContent*>(op)->isVisible(false);
    } else if (op->isA(PdfRenderEndMarkedContent::getStaticTypeID())) {
      if (!visibilities.empty()) {
        visible = visibilities.back();
        visibilities.pop_back();
      }
    } else if (op->isA(PdfRenderText::getStaticTypeID())) {
      auto* t = static_cast<PdfRenderText*>(op);
      // Noted before the tests below, so hidden or incomplete vertical runs also stop the second
      // walk.
      if (t->writingMode.isVertical()) anyVertical = true;
      if (!t->allCharsAvailable) continue;
      if (!visible) {
        t->ignoredForText = true;
        continue;
      }
      if (t->text.isEmpty()) continue;
      const QXTransMatrix m = QXTransMatrix::multiply(t->textMatrix, current);
      std::vector<std::pair<UChar32, PdfBox>> boxes;
      t->getCharRects(rects);
      bool all = true;
      size_t n = 0;
      for (int32_t i = 0; i < t->text.length(); i = t->text.moveIndex32(i, 1), ++n) {
        const UChar32 c = t->text.char32At(i);
        const PdfBox r = rects[n].transformed(m);
        // Boxes are still collected after a mismatch, because a run that is kept must be recorded
        // in full.
        boxes.emplace_back(c, r);
        if (!all) continue;
        auto it = drawn.find(c);
        if (it == drawn.end()) {
          all = false;
          continue;
        }
        const float cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
        // The centre must fall in the middle third of an earlier box of the same character, both
        // ways. For a box from 0 to 12 that is 4 to 8: a copy shifted by 1 has its centre at 7 and
        // matches, one shifted by 3 has it at 9 and does not.
        const bool match = std::any_of(it->second.begin(), it->second.end(), [&](const PdfBox& b) {
          const float w = (b.x2 - b.x1) / 3, h = (b.y2 - b.y1) / 3;
          return cx >= b.x1 + w && cx <= b.x2 - w && cy >= b.y1 + h && cy <= b.y2 - h;
        });
        if (!match) all = false;
      }
      // Only a run whose every character repeats earlier text is ignored. Boxes are added after
      // the test, so a run is never matched against itself.
      if (all) {
        t->ignoredForText = true;
      } else {
        for (const auto& [c, r] : boxes) drawn[c].push_back(r);
      }
    }
  }
  if (anyVertical) return;
  for (const auto& entry : ops) {
    if (!entry->isA(PdfRenderText::getStaticTypeID())) continue;
    const UnicodeString base = static_cast<PdfRenderText*>(entry.get())->baseFont.toString();
    if (base.startsWith(u"MS") || base.startsWith(u"ＭＳ")) return;
  }
  // Second walk: columns of single full-width characters, each drawn on its own.
  QelFont::QLFontManager* fonts = formatter() ? formatter()->getFontManager() : nullptr;
  PdfRenderText* prev = nullptr;
  // Copies printed at the same place as prev and still horizontal; they wait until it is known
  // whether prev belongs to a column.
  std::vector<PdfRenderText*> pending;
  bool runStarted = false;
  const QXWritingMode vertical(QXWritingMode::TB_RL), horizontal(QXWritingMode::LR_TB);
  for (const auto& entry : ops) {
    PdfRenderOperator* op = entry.get();
    // These operators break the column: text before and after them is not joined.
    if (op->isA(PdfRenderPainting::getStaticTypeID()) || op->isA(0x8A2782B6u) || op->isA(0xE7E99367u) ||
        op->isA(PdfRenderMatrix::getStaticTypeID()) || op->isA(PdfRenderStartForm::getStaticTypeID()) ||
        op->isA(PdfRenderEndForm::getStaticTypeID())) {
      prev = nullptr;
      pending.clear();
      continue;
    }
    if (!op->isA(PdfRenderText::getStaticTypeID())) continue;
    auto* t = static_cast<PdfRenderText*>(op);
    const QXFontService_NS::FS_FontInfo* face = t->renderFont ? t->renderFont->getFontInfo() : nullptr;
    // Such runs are passed over without breaking the column, so prev still stands for the next
    // full-width character. A longer full-width run, tested next, does break it.
    if (t->text.isEmpty() || !face || !QXCommonNS::QXChar::isZenkaku(t->text.char32At(0)) || !face->hasVerticalGlyph())
      continue;
    if (t->text.countChar32() != 1 || !t->isFullWidthFirst()) {
      prev = nullptr;
      pending.clear();
      continue;
    }
    if (!prev) {
      prev = t;
      continue;
    }
    // The same character at the same place is an overprint, not the next in the column. It follows
    // prev at once if prev has been turned, otherwise prev joins the waiting copies.
    if (prev->text == t->text && prev->textMatrix == t->textMatrix) {
      if (prev->renderWritingMode.isVertical()) {
        t->switchWritingMode(vertical, fonts);
      } else {
        pending.push_back(prev);
      }
      prev = t;
      continue;
    }
    // Until a first column is found, neighbours must lie less than 1.5 font sizes apart in height.
    // At size 10, heights 700 and 686 go on to the next test, 700 and 685 do not.
    if (!runStarted && std::fabs(prev->getLineCoordinate(horizontal) - t->getLineCoordinate(horizontal)) >=
                           1.5f * t->fontSize) {
      prev = t;
      continue;
    }
    const float tol = t->getLineTolerance();
    // A column needs different heights and the same horizontal place. With tolerance 2, (100, 700)
    // and (100, 690) pass; (110, 700) after (100, 700) is on the same row and only becomes the new
    // prev.
    if (std::fabs(prev->getLineCoordinate(horizontal) - t->getLineCoordinate(horizontal)) < tol ||
        std::fabs(prev->getLineCoordinate(vertical) - t->getLineCoordinate(vertical)) >= tol) {
      prev = t;
      continue;
    }
    runStarted = true;
    t->switchWritingMode(vertical, fonts);
    // The first character of a column is turned only now, when the second confirms it, together
    // with its waiting copies.
    if (!prev->renderWritingMode.isVertical()) {
      prev->switchWritingMode(vertical, fonts);
      for (PdfRenderText* p : pending) p->switchWritingMode(vertical, fonts);
    }
    pending.clear();
    prev = t;
  }
}

// Joins the runs with nothing between them, so offsets into this text are the ones getPositionText
// takes. Fonts are settled first because that step also marks the text to ignore.
UnicodeString PdfRenderer::getText() const {
  settleTextFonts();
  UnicodeString out;
  for (const PdfTextEntry& e : selectableTexts(m_operators, getInitialMatrix())) out += e.text->text;
  return out;
}

// Start and count are UTF-16 units over the joined runs; line breaks are added on top and not
// counted. With runs abc and def on two lines, start 1 and count 4 give bc, a break and de. A
// negative start, a count below 1 or a start at or past the end gives empty text.
UnicodeString PdfRenderer::getPositionText(int start, int count) const {
  settleTextFonts();
  UnicodeString out;
  if (start < 0 || count < 1) return out;
  std::vector<const PdfRenderText*> runs;
  for (const PdfTextEntry& e : selectableTexts(m_operators, getInitialMatrix())) runs.push_back(e.text);
  size_t k = 0;
  for (; k < runs.size(); ++k) {
    const int length = runs[k]->text.length();
    if (start < length) break;
    start -= length;
  }
  if (k == runs.size()) return out;
  const PdfRenderText* first = runs[k];
  const int length = first->text.length();
  if (start + count <= length) return UnicodeString(first->text, start, count);
  out = UnicodeString(first->text, start);
  int remaining = start + count - length;
  float line = first->getLineCoordinate(first->renderWritingMode);
  for (++k; k < runs.size() && remaining > 0; ++k) {
    const PdfRenderText* t = runs[k];
    // Each run is measured in the mode it is drawn in, so characters turned into a column compare
    // by their column and get no break between them.
    const float here = t->getLineCoordinate(t->renderWritingMode);
    if (std::fabs(here - line) >= t->getLineTolerance()) out += u'\n';
    const int take = std::min(t->text.length(), remaining);
    out += UnicodeString(t->text, 0, take);
    remaining -= take;
    line = here;
  }
  return out;
}

// Queues a run in load order and files its slot under its font. The pointer does not own the run
// until keepTextFontSlot, so a run given up before that must be dropped with dropTextFontSlot.
size_t PdfRenderer::reserveTextFontSlot(PdfRenderOperator* text) {
  m_textsWaiting.push_back({text, nullptr});
  const size_t slot = m_textsWaiting.size() - 1;
  m_textsWaitingByFont[static_cast<PdfRenderText*>(text)->fontId].push_back(slot);
  return slot;
}

void PdfRenderer::keepTextFontSlot(size_t slot, PdfRenderOperator* text) {
  // A run chosen while it was built (by a pattern's text of its font) holds no place.
  if (slot < m_textsWaiting.size() && m_textsWaiting[slot].text == text) m_textsWaiting[slot].held = text;
}

// The slot is blanked, not erased, because the lists by font store positions that must not shift.
void PdfRenderer::dropTextFontSlot(size_t slot) {
  if (slot < m_textsWaiting.size()) m_textsWaiting[slot] = WaitingText();
}

// Null chooses for all waiting runs in load order; a list chooses only for its fonts, each font's
// runs in load order.
void PdfRenderer::chooseWaitingTextFonts(const std::vector<int>* fontIds) {
  auto choose = [this](size_t slot) {
    WaitingText& w = m_textsWaiting[slot];
    if (w.text) static_cast<PdfRenderText*>(w.text)->chooseDeviceFont();
    // Blanking the slot releases the run and keeps a later pass from choosing for it again.
    w = WaitingText();
  };
  if (!fontIds) {
    for (size_t slot = 0; slot < m_textsWaiting.size(); ++slot) choose(slot);
    m_textsWaiting.clear();
    m_textsWaitingByFont.clear();
    return;
  }
  for (int id : *fontIds) {
    auto it = m_textsWaitingByFont.find(id);
    if (it == m_textsWaitingByFont.end()) continue;
    for (size_t slot : it->second) choose(slot);
    m_textsWaitingByFont.erase(it);
  }
}

void PdfRenderer::chooseTextFontsOf(const std::vector<int>& fontIds) { chooseWaitingTextFonts(&fontIds); }

// Runs once, on the first call that needs the fonts. The order matters: fonts are chosen, then
// waiting runs prepared, then the page-wide pass uses the results. The flag is set last, so other
// threads wait at the lock until all is done. The lock is not recursive, so nothing called here
// may ask for the page's text.
void PdfRenderer::settleTextFonts() const {
  if (m_textFontsSettled) return;
  std::lock_guard<std::mutex> guard(m_textFontsLock);
  if (m_textFontsSettled) return;
  auto* self = const_cast<PdfRenderer*>(this);
  self->chooseWaitingTextFonts(nullptr);
  for (const auto& op : m_operators)
    if (op->isA(PdfRenderText::getStaticTypeID())) {
      auto* t = static_cast<PdfRenderText*>(op.get());
      if (t->prepareWaits()) t->prepareDeviceFont(m_lib);
    }
  self->optimizeVerticalText(self->m_operators);
  self->m_textFontsSettled = true;
}

}  // namespace QelRender_PDF
