// One piece of a text batch written as a string (Tj) or, across runs or with word spacing made
// of gap numbers, as an array (TJ); the distance it moves the stream's text position is kept as
// the pending advance.
#include <climits>
#include <cmath>
#include <limits>

#include "font_table.h"
#include "text_batch.h"

namespace {

using Tracking = ResourceRecord::TextTracking;
using Range = C_Pdf::BatchRange;

// A bit mask, so the test against known is a bitwise and. When the bit is clear, the Tc value held
// in the tracking record can't be relied on.
constexpr uint32_t kStreamKnowsTc = 1;  // the Tc bit of TextTracking::known

bool spansOneRun(const Range& r) { return r.firstRun == r.lastRun; }

}  // namespace

// Both conditions must hold. The word spacing counts as zero when it can't be told from zero at
// the given number of decimal places.
bool pdfw_isOneRunWithoutWordSpacing(const Range& r, float tw, int32_t places) {
  return spansOneRun(r) && pdfw_nearlyEqual(tw, 0, places);
}

// Several runs always need an array, because the gap between two runs can only be written as a TJ
// number. One run with word spacing still fits a plain string as long as none of its codes is a
// space.
bool pdfw_fitsOneTjString(const Range& r, float tw, const UnicodeString& codes, int32_t places) {
  if (!spansOneRun(r)) return false;
  return pdfw_nearlyEqual(tw, 0, places) || codes.indexOf(u' ') < 0;
}

int32_t pdfw_roundWithRemainder(float v, int32_t places, float* rest) {
  double r = 0;
  // A negative value smaller in size than one rounding step stays 0, and the whole value goes into
  // the rest.
  if (!(v < 0 && v > -pdfw_roundingStep(places))) r = std::round(static_cast<double>(v));
  // The limits come before the cast, since converting a double outside the int32_t range is
  // undefined.
  if (r > INT32_MAX) r = INT32_MAX;
  if (r < INT32_MIN) r = INT32_MIN;
  if (rest) *rest = static_cast<float>(v - r);
  return static_cast<int32_t>(r);
}

namespace {

// The part [from, to) of run `run` that the piece covers.
void partOf(const C_Pdf& p, const Range& r, int32_t run, int32_t* from, int32_t* to) {
  // Only the first and last run can be cut; the runs between are covered whole. For runs 2 to 4
  // with firstChar 3 and endChar 5, run 2 gives 3 to its end, run 3 everything and run 4 gives 0
  // to 5. In a piece of one run both limits come from the range.
  const C_Pdf::TextRun& tr = p.textBatch.runs[static_cast<size_t>(run)];
  *from = run == r.firstRun ? r.firstChar : 0;
  *to = run == r.lastRun ? r.endChar : tr.text.length();
  // A reversed part becomes an empty one. The one-byte array writer converts to - from to size_t,
  // where a negative length would turn into a huge one.
  if (*to < *from) *to = *from;
}

bool verticalBatch(const C_Pdf& p) {
  return p.textBatch.snapshot.direction == 1 || p.textBatch.snapshot.direction == 2;
}

// How far a run moves along its line.
float extentOf(const C_Pdf& p, const C_Pdf::TextRun& run) {
  // A vertical line runs towards smaller y, so start minus end makes the extent positive there
  // too. end() subtracts it again from the y position.
  return verticalBatch(p) ? run.startY - run.endY : run.endX - run.startX;
}

// From the first run's start to the last run's end along the line.
float distanceOf(const C_Pdf& p, const Range& r) {
  // Unlike a sum of extents, this distance already contains the gaps between the runs, so
  // gapAdvance must not be added to it.
  const C_Pdf::TextRun& a = p.textBatch.runs[static_cast<size_t>(r.firstRun)];
  const C_Pdf::TextRun& b = p.textBatch.runs[static_cast<size_t>(r.lastRun)];
  return verticalBatch(p) ? a.startY - b.endY : b.endX - a.startX;
}

// The recorded start and end points belong to the complete run. Only when this holds can extentOf
// replace measuring the characters.
bool isWholeRun(const C_Pdf& p, const Range& r, int32_t run) {
  int32_t from, to;
  partOf(p, r, run, &from, &to);
  return from == 0 && to == p.textBatch.runs[static_cast<size_t>(run)].text.length();
}

// Runs between the first and last are covered whole by definition, so checking the two outer ends
// is enough.
bool isWholeRuns(const C_Pdf& p, const Range& r) {
  return r.firstChar == 0 &&
         r.endChar == p.textBatch.runs[static_cast<size_t>(r.lastRun)].text.length();
}

// The measured width of a run's part (characters beyond its text count for nothing).
int32_t measurePart(C_Pdf& p, int32_t run, int32_t from, int32_t to, float* width) {
  *width = 0;
  const C_Pdf::TextRun& tr = p.textBatch.runs[static_cast<size_t>(run)];
  // endChar may lie beyond the text. The limit keeps the substring within the run, and a part that
  // lies wholly beyond the text has width 0.
  if (to > tr.text.length()) to = tr.text.length();
  if (to <= from) return 0;
  // tempSubString refers to the run's own buffer without copying it, so the run's text must not
  // change while the part is measured.
  const UnicodeString part = tr.text.tempSubString(from, to - from);
  // Glyph ids don't show which of them is a space. The map tells measureString, which needs to
  // know in order to add the word spacing.
  const auto* map = tr.usage == kUsageGlyphIds ? &tr.codeMap : nullptr;
  return p.measureString(part, part.length(), width, map);
}

// The font table index of the font the piece is written in.
int32_t pieceFont(C_Pdf& p) {
  const FontSelection& s = p.textTracking()->selection;
  if ((s.faceFlags & 1) && (s.directionFlags & 1) && s.verticalIndex >= 0) return s.verticalIndex;
  return s.horizontalIndex;
}

struct PieceFont {
  bool type1 = false;
  bool glyphMode = false;
};

// An index outside the font table is no error here: both flags stay false and the piece is treated
// like an ordinary font.
PieceFont pieceFontKind(C_Pdf& p, int32_t index) {
  PieceFont k;
  if (index < 0 || static_cast<size_t>(index) >= p.fonts().table.size()) return k;
  const FontRecord& r = p.fonts().table[static_cast<size_t>(index)];
  k.type1 = pdfw_hasSubtype(r, "Type1");
  k.glyphMode = pdfw_isGlyphEmbeddingMode(r.embeddingMode);
  return k;
}

// What every piece writer does before its string, and after it.
class PieceFrame {
public:
  explicit PieceFrame(C_Pdf& p) : p_(p) {}

  // Brings the stream's text state to the wanted values, then opens the bold simulation and the
  // marked content if the piece needs them. It stops at the first error. Each successful call
  // needs its end() after the string, since that closes what was opened here.
  int32_t begin(int32_t codeCount, bool wordSpacing) {
    Tracking* t = p_.textTracking();
    // One code moves nothing after it within the piece: the stream's spacing stays, and end()
    // takes the stream's point from the spacing that applied.
    keptTc_ = codeCount <= 1;
    // Tc is added after each code, so with two or more codes it shifts those that follow and must
    // be right before the string is written.
    if (!keptTc_)
      if (int32_t e = p_.writeCharSpacing(t->wantTc)) return e;
    // The tracking pointer is fetched again after writes, so that one taken before a write isn't
    // relied on after it.
    t = p_.textTracking();
    // The two-byte array writer passes false because it makes the word spacing from gap numbers;
    // writing Tw as well isn't needed there.
    if (wordSpacing)
      if (int32_t e = p_.writeWordSpacing(t->wantTw)) return e;
    t = p_.textTracking();
    if (int32_t e = p_.writeHorizontalScaling(t->wantTz)) return e;
    if (int32_t e = p_.writeLeading(p_.textTracking()->wantTL)) return e;
    if (int32_t e = p_.writeRenderingMode(p_.textTracking()->wantTr)) return e;
    // The rise of superscript and subscript adds to the caller's.
    t = p_.textTracking();
    if (int32_t e = p_.writeTextRise(t->wantTs + t->selection.rise)) return e;
    if (int32_t e = p_.writeTextMatrix()) return e;
    index_ = pieceFont(p_);
    kind_ = pieceFontKind(p_, index_);
    t = p_.textTracking();
    if (t->attrs.weight > 500 && (t->selection.faceFlags & 4)) {
      GraphicsState* gs = p_.currentState();
      // The stroke colour is copied before the simulation starts, because end() needs the earlier
      // values to hand them to endBoldSimulation.
      strokeSpace_ = gs->strokeSpace;
      for (int i = 0; i < 4; ++i) stroke_[i] = gs->strokeColor.c[i];
      float fill[4];
      for (int i = 0; i < 4; ++i) fill[i] = gs->fillColor.c[i];
      if (int32_t e = p_.beginBoldSimulation(gs->fillSpace, fill, &bold_)) return e;
    }
    // A string whose codes stand for other text in the font's ToUnicode data carries its own.
    actual_ = !p_.textBatch.actualText.empty();
    if (actual_) {
      const std::u16string& text = p_.textBatch.actualText;
      // The leading U+FEFF marks a PDF text string as UTF-16; without it a reader would take the
      // bytes for single-byte text.
      UnicodeString marked(u'\uFEFF');
      marked.append(text.data(), static_cast<int32_t>(text.size()));
      if (int32_t e = p_.putName("Span")) return e;
      if (int32_t e = p_.putToken("<</ActualText")) return e;
      if (int32_t e = p_.putSeparator()) return e;
      if (int32_t e = p_.putHexText(marked, true)) return e;
      if (int32_t e = p_.putToken(">>")) return e;
      // BDC opens a marked-content sequence around the string. The actual_ flag makes end() write
      // the matching EMC.
      if (int32_t e = p_.putToken("BDC")) return e;
    }
    return 0;
  }

  // Closes in the reverse order of begin(), the marked content first and then the bold simulation.
  // After that it books the advance, which the caller gives as a positive length along the line.
  int32_t end(float advance, const Range& r) {
    if (actual_)
      if (int32_t e = p_.putToken("EMC")) return e;
    if (bold_.active)
      if (int32_t e = p_.endBoldSimulation(bold_, strokeSpace_, stroke_)) return e;
    Tracking* t = p_.textTracking();
    const bool vertical = t->direction == 1 || t->direction == 2;
    if (vertical) t->pendingY -= advance;
    else t->pendingX += advance;
    // The advance goes through the wanted matrix to move the stream's point. With an advance of 30
    // and a = 2, b = 0 on a horizontal line, pendingX grows by 30 but streamE by 60.
    const float dx = vertical ? 0.0f : advance, dy = vertical ? -advance : 0.0f;
    const MatrixRecord& w = t->wanted;
    t->streamE += static_cast<double>(dx) * w.a + static_cast<double>(dy) * w.c;
    t->streamF += static_cast<double>(dx) * w.b + static_cast<double>(dy) * w.d;
    if (keptTc_) keepStreamSpacing(*t, vertical);
    // Text shown through a map reaches the ToUnicode data of the font.
    if (index_ < 0 || static_cast<size_t>(index_) >= p_.fonts().table.size()) return 0;
    FontRecord& f = p_.fonts().table[static_cast<size_t>(index_)];
    for (int32_t run = r.firstRun; run <= r.lastRun; ++run) {
      const C_Pdf::TextRun& tr = p_.textBatch.runs[static_cast<size_t>(run)];
      if (tr.codeMap.empty()) continue;
      int32_t from, to;
      partOf(p_, r, run, &from, &to);
      for (int32_t i = from; i < to; ++i) {
        // A position beyond the run's text uses the code 0xFFFF, the same filler that the two-byte
        // array writer puts into the string.
        const uint16_t key = i < tr.text.length() ? tr.text.charAt(i) : 0xFFFF;
        auto it = tr.codeMap.find(key);
        // emplace leaves an existing entry alone, so the first text recorded for a key stays.
        // Codes that the map doesn't know are passed over.
        if (it != tr.codeMap.end()) f.glyphStrings.emplace(key, it->second);
      }
    }
    return 0;
  }

  const PieceFont& kind() const { return kind_; }

private:
  // The advance counted the wanted spacing, the string moved by the stream's: the stream's
  // point moves by the difference, or is unknown (the next move writes a Td) when the stream's
  // spacing is.
  void keepStreamSpacing(Tracking& t, bool vertical) {
    float d;
    if (t.known & kStreamKnowsTc) {
      // For a vertical font the stream's Tc has the opposite sign to the wanted one, so it is
      // turned round before the two are compared.
      const float applied = t.verticalFont ? -t.Tc : t.Tc;
      if (pdfw_nearlyEqual(applied, t.wantTc, p_.decimalPlaces)) return;
      // With 0.5 applied, 0.2 wanted and a scaling of 100, the point moves 0.3 further than the
      // advance said. Horizontal scaling affects this difference on horizontal lines only.
      d = applied - t.wantTc;
      if (!vertical) d = d * t.wantTz / 100.0f;
    } else {
      // NaN stays NaN even when multiplied by a zero matrix entry, so streamE and streamF both
      // become unknown, whatever the matrix.
      d = std::numeric_limits<float>::quiet_NaN();
    }
    const float dx = vertical ? 0.0f : d, dy = vertical ? -d : 0.0f;
    const MatrixRecord& w = t.wanted;
    t.streamE += static_cast<double>(dx) * w.a + static_cast<double>(dy) * w.c;
    t.streamF += static_cast<double>(dx) * w.b + static_cast<double>(dy) * w.d;
  }

  C_Pdf& p_;
  bool keptTc_ = false;
  bool actual_ = false;
  int32_t index_ = -1;
  PieceFont kind_;
  C_Pdf::BoldSimulation bold_;
  // This and stroke_ hold real values only once begin() has started a bold simulation; end() reads
  // them only while bold_ is active.
  int32_t strokeSpace_ = -99;
  float stroke_[4] = {0, 0, 0, 0};
};

// The TJ numbers of runs after the first, scaled to text space.
float gapAdvance(C_Pdf& p, double gaps) {
  Tracking* t = p.textTracking();
  // Gap numbers are thousandths of the font size: a sum of 500 at size 12 gives 6, and with a
  // horizontal scaling of 50 it gives 3.
  double a = gaps * t->attrs.size / 1000.0;
  // Horizontal scaling applies to the numbers of horizontal lines only.
  if (!verticalBatch(p)) a = a * t->wantTz / 100.0;
  return static_cast<float>(a);
}

}  // namespace

int32_t C_Pdf::showLiteralString(const std::string& bytes) {
  if (int32_t e = enterTextOperatorState()) return e;
  if (int32_t e = putSeparator()) return e;
  if (int32_t e = putLiteral(bytes)) return e;
  return writeOperatorToken("Tj");
}

int32_t C_Pdf::showHexString(const UnicodeString& codes) {
  if (int32_t e = enterTextOperatorState()) return e;
  // The string and its separator in one write; a piece holds at most 241 codes.
  static const char kDigits[] = "0123456789ABCDEF";
  // Two brackets and four digits for each of up to 256 codes. Longer strings take the general path
  // below and never reach this buffer.
  char text[2 + 4 * 256];
  const int32_t n = codes.length();
  if (n > 256) {
    if (int32_t e = putSeparator()) return e;
    if (int32_t e = putHexText(codes, true)) return e;
    return writeOperatorToken("Tj");
  }
  size_t k = 0;
  text[k++] = '<';
  for (int32_t i = 0; i < n; ++i) {
    const unsigned u = codes.charAt(i);
    // Each code gets exactly four digits, leading zeros included, so 0x41 becomes 0041. A reader
    // splits the string into two-byte codes by position alone.
    text[k++] = kDigits[u >> 12];
    text[k++] = kDigits[(u >> 8) & 15];
    text[k++] = kDigits[(u >> 4) & 15];
    text[k++] = kDigits[u & 15];
  }
  text[k++] = '>';
  if (int32_t e = putSeparated(text, k, false)) return e;
  return writeOperatorToken("Tj");
}

int32_t C_Pdf::showLiteralArray(const std::vector<TjElement>& elements) {
  if (int32_t e = enterTextOperatorState()) return e;
  if (int32_t e = putToken("[")) return e;
  for (const TjElement& el : elements) {
    // A gap of 0 moves nothing and is left out, which puts the two strings directly side by side.
    if (el.gap != 0)
      if (int32_t e = putInt(el.gap == INT32_MIN ? INT32_MAX : -el.gap)) return e;
    if (int32_t e = putLiteral(el.bytes)) return e;
  }
  if (int32_t e = putRaw("]")) return e;
  return writeOperatorToken("TJ");
}

int32_t C_Pdf::showHexArray(const std::vector<TjElement>& elements, bool vertical) {
  if (int32_t e = enterTextOperatorState()) return e;
  if (int32_t e = putToken("[")) return e;
  for (const TjElement& el : elements) {
    if (el.gap != 0)
      if (int32_t e = putInt(vertical || el.gap == INT32_MIN ? el.gap : -el.gap)) return e;
    if (int32_t e = putHexText(el.codes, true)) return e;
  }
  if (int32_t e = putRaw("]")) return e;
  return writeOperatorToken("TJ");
}

// Expects a range within one run, as only the first run is measured. Without a tracking record
// nothing is written and the call still succeeds.
int32_t C_Pdf::showPieceOneByte(const std::string& codes, const BatchRange& range) {
  if (!textTracking()) return 0;
  PieceFrame frame(*this);
  if (int32_t e = frame.begin(static_cast<int32_t>(codes.size()), true)) return e;
  if (int32_t e = showLiteralString(codes)) return e;
  const TextRun& run = textBatch.runs[static_cast<size_t>(range.firstRun)];
  float a = 0;
  int32_t from, to;
  partOf(*this, range, range.firstRun, &from, &to);
  // The run's recorded extent serves only for a whole run in a font that is neither Type1 nor in
  // glyph embedding mode. In all other cases the width is measured from the characters.
  if (!frame.kind().type1 && !frame.kind().glyphMode && isWholeRun(*this, range, range.firstRun)) {
    a = extentOf(*this, run);
  } else if (int32_t e = measurePart(*this, range.firstRun, from, to, &a)) {
    return e;
  }
  return frame.end(a, range);
}

int32_t C_Pdf::showPieceTwoByte(const UnicodeString& codes, const BatchRange& range,
                                bool /*vertical*/) {
  if (!textTracking()) return 0;
  PieceFrame frame(*this);
  if (int32_t e = frame.begin(codes.length(), true)) return e;
  if (int32_t e = showHexString(codes)) return e;
  float a = 0;
  // A complete run takes its recorded extent; a cut one is measured, with its spacing included.
  if (isWholeRun(*this, range, range.firstRun)) {
    a = extentOf(*this, textBatch.runs[static_cast<size_t>(range.firstRun)]);
  } else {
    int32_t from, to;
    partOf(*this, range, range.firstRun, &from, &to);
    if (int32_t e = measurePart(*this, range.firstRun, from, to, &a)) return e;
  }
  return frame.end(a, range);
}

int32_t C_Pdf::showPieceOneByteArray(const std::string& codes, const BatchRange& range) {
  if (!textTracking()) return 0;
  PieceFrame frame(*this);
  if (int32_t e = frame.begin(static_cast<int32_t>(codes.size()), true)) return e;
  std::vector<TjElement> elements;
  double gaps = 0;
  // codes holds the codes of all runs one after the other, one byte per character, and offset
  // marks where the current run begins.
  size_t offset = 0;
  for (int32_t run = range.firstRun; run <= range.lastRun; ++run) {
    int32_t from, to;
    partOf(*this, range, run, &from, &to);
    TjElement el;
    // The first run's gap lies before the piece and isn't part of it.
    if (run != range.firstRun) el.gap = textBatch.runs[static_cast<size_t>(run)].gap;
    gaps += el.gap;
    const size_t n = static_cast<size_t>(to - from);
    // substr throws when its start is past the end, hence the test. It shortens a length that
    // reaches too far by itself.
    if (offset < codes.size()) el.bytes = codes.substr(offset, n);
    offset += n;
    if (el.gap != 0 || !el.bytes.empty()) elements.push_back(std::move(el));
  }
  if (int32_t e = showLiteralArray(elements)) return e;
  const PieceFont& k = frame.kind();
  float a = 0;
  if (isWholeRuns(*this, range) && !k.type1 && !k.glyphMode) {
    // The distance between the outer points includes the gaps, so the sum in gaps isn't used here.
    a = distanceOf(*this, range);
  } else {
    a = gapAdvance(*this, gaps);
    for (int32_t run = range.firstRun; run <= range.lastRun; ++run) {
      if (!k.type1 && !k.glyphMode && isWholeRun(*this, range, run)) {
        a += extentOf(*this, textBatch.runs[static_cast<size_t>(run)]);
        continue;
      }
      int32_t from, to;
      partOf(*this, range, run, &from, &to);
      float w = 0;
      if (int32_t e = measurePart(*this, run, from, to, &w)) return e;
      a += w;
    }
  }
  return frame.end(a, range);
}

int32_t C_Pdf::showPieceTwoByteArray(const UnicodeString& codes, const BatchRange& range,
                                     bool vertical) {
  Tracking* t = textTracking();
  if (!t) return 0;
  PieceFrame frame(*this);
  // Word spacing is left to the gaps because PDF applies Tw only to the single-byte code 32, never
  // to two-byte codes.
  if (int32_t e = frame.begin(codes.length(), false)) return e;
  t = textTracking();
  const float w = t->wantTw;
  const bool emulate = !pdfw_nearlyEqual(w, 0, decimalPlaces);
  int32_t wordGap = 0;
  if (emulate && !pdfw_nearlyEqual(t->size, 0, decimalPlaces)) {
    // Turns the word spacing into thousandths of the font size: 3 at size 12 gives 250. A size
    // near zero leaves the gap at 0 and avoids the division.
    const double g = 1000.0 / t->size * w;
    wordGap = pdfw_roundWithRemainder(std::isfinite(g) ? static_cast<float>(g) : 0.0f,
                                      decimalPlaces, nullptr);
  }
  std::vector<TjElement> elements;
  double gaps = 0;
  // The word gap owed by a space at the end of a run. It joins the next run's own gap, so 250
  // carried and a run gap of 40 make one number, 290.
  int32_t carry = 0;
  int32_t offset = 0;
  for (int32_t run = range.firstRun; run <= range.lastRun; ++run) {
    const TextRun& tr = textBatch.runs[static_cast<size_t>(run)];
    int32_t from, to;
    partOf(*this, range, run, &from, &to);
    const int32_t runGap = run != range.firstRun ? tr.gap : 0;
    // Only run gaps are summed. Word gaps are already in the measured widths, where wantTw is
    // added for each space, and would otherwise count twice.
    gaps += runGap;
    TjElement el;
    el.gap = runGap + carry;
    carry = 0;
    for (int32_t i = from; i < to; ++i) {
      // When codes is shorter than the range, 0xFFFF fills the remaining places so that the codes
      // stay in step with the characters.
      el.codes.append(offset < codes.length() ? codes.charAt(offset) : char16_t{0xFFFF});
      ++offset;
      if (!emulate) continue;
      // A space ends its chunk; the next chunk starts one word gap further on.
      bool space;
      const char16_t c = i < tr.text.length() ? tr.text.charAt(i) : char16_t{0xFFFF};
      if (tr.usage == kUsageGlyphIds) {
        auto it = tr.codeMap.find(c);
        space = it != tr.codeMap.end() && it->second == u" ";
      } else {
        space = c == u' ';
      }
      if (!space) continue;
      // With a word gap of 250, "a b" becomes two elements: "a" with its space, then "b" with a
      // gap of 250. The element was moved from, so it is set up afresh before reuse.
      elements.push_back(std::move(el));
      el = TjElement();
      if (i + 1 < to) el.gap = wordGap;
      else carry = wordGap;
    }
    // A run without codes is still kept if it has a gap, so a carried word gap isn't lost.
    if (el.gap != 0 || !el.codes.isEmpty()) elements.push_back(std::move(el));
  }
  // A space that ends the piece still moves what follows on by the word gap.
  if (carry != 0) {
    TjElement tail;
    tail.gap = carry;
    elements.push_back(std::move(tail));
  }
  if (int32_t e = showHexArray(elements, vertical)) return e;
  float a = 0;
  if (isWholeRuns(*this, range)) {
    a = distanceOf(*this, range);
  } else {
    // For cut pieces the advance is put together from the run gaps and each run's width, taken
    // from its extent where the run is whole and measured otherwise.
    a = gapAdvance(*this, gaps);
    for (int32_t run = range.firstRun; run <= range.lastRun; ++run) {
      if (!spansOneRun(range) && isWholeRun(*this, range, run)) {
        a += extentOf(*this, textBatch.runs[static_cast<size_t>(run)]);
        continue;
      }
      int32_t from, to;
      partOf(*this, range, run, &from, &to);
      float pw = 0;
      if (int32_t e = measurePart(*this, run, from, to, &pw)) return e;
      a += pw;
    }
  }
  return frame.end(a, range);
}
