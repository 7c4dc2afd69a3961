/*
 * Turns pieces of an engine text run into text objects with origin, width and box, then cuts,
 * trims, compares and writes them back as runs. The engine state passes through CPDFTxtProp on the
 * way in and out. The splitting constructors copy units from a source and move its origin and
 * width past them, but leave its text and counts to the caller, which erases the units after its
 * loop. The start of text, tailBase and the counts must move together, because tailBase is the
 * index into the run's cumulative advances in runTail.
 */
#include "text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "font.h"
#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

constexpr double kPi = 3.1415925;  // the analyser's own constant, not the full value

// A name of the engine's text state: UTF-16LE units up to a zero unit.
std::u16string stateName(const char (&bytes)[128]) {
  std::u16string s;
  // A name that fills the field has no zero unit; the loop then ends after 64 units.
  for (int i = 0; i + 1 < 128; i += 2) {
    // The bytes go through unsigned char because a signed 0xE9 would widen to 0xFFE9 and spoil the
    // unit.
    const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (!u) break;
    s.push_back(u);
  }
  return s;
}

std::string boundedString(const char* bytes, size_t cap) {
  return std::string(bytes, strnlen(bytes, cap));
}

void putName(char (&out)[128], const std::u16string& s) {
  std::memset(out, 0, sizeof out);
  // At most 63 units are stored, so the last two bytes stay zero and stateName finds its end.
  const size_t n = std::min<size_t>(s.size(), 63);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = static_cast<char>(s[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(s[i] >> 8);
  }
}

// Brings a whole-degree angle into 0..359. The C++ remainder keeps the sign, so -90 stays -90
// after the modulo and becomes 270 here; the switches of placeSubRun compare with such values.
int normalizedAngle(int a) {
  a %= 360;
  return a < 0 ? a + 360 : a;
}

bool containsBlack(const std::u16string& s) { return s.find(u"Black") != std::u16string::npos; }

}  // namespace

CPDFTxtProp::CPDFTxtProp() = default;

CPDFTxtProp::CPDFTxtProp(const PdfTextStateTD& st, const float fontBox[4]) {
  fontName = stateName(st.baseFontName);
  encoding = boundedString(st.encodingName, sizeof st.encodingName);
  size = finiteOr0(st.fontSize);
  fontIndex = st.fontIndex;
  stateWord = st.stateWord;
  std::copy(st.matrixA, st.matrixA + 6, matrixA);
  std::copy(st.stateBlock, st.stateBlock + 5, stateBlock);
  std::copy(st.fillColour, st.fillColour + 6, fillColour);
  std::copy(st.strokeBlock, st.strokeBlock + 5, strokeBlock);
  charSpacing = finiteOr0(st.charSpacing);
  wordSpacing = finiteOr0(st.wordSpacing);
  hScale = finiteOr0(st.hScale);
  stateFloatA = st.stateFloatA;
  stateFloatB = st.stateFloatB;
  x = finiteOr0(st.x);
  y = finiteOr0(st.y);
  width = finiteOr0(st.width);
  width0 = width;
  stateByte = st.marker;
  vertical = st.vertical;
  styleFlags = st.styleFlags;
  for (int i = 0; i < 6; ++i) matrix[i] = finiteOr0(st.textMatrix[i]);

  // This value is kept as a flag and not as a name, so the later comparisons with encoding names
  // see an empty string.
  if (encoding == "encodeobj") {
    encodeObj = 1;
    encoding.clear();
  }
  // Size 0.5 with width 10 becomes size 9 with width 180. A size of zero or less gives no ratio,
  // so its width is kept.
  if (size < 1.1f) {
    // Degenerate sizes read as 9 points, the width scaled along.
    width = size > 0 ? 9.0f / size * width : width;
    size = 9.0f;
    width0 = width;
  }
  // Without a font index the name comes from the state's other name field instead of the base font
  // name.
  if (fontIndex == -1) fontName = stateName(st.fontName);

  const double a = matrix[0], b = matrix[1];
  const double len = std::sqrt(a * a + b * b);
  double d = 0;
  // The clamp keeps a ratio rounded past 1 out of asin, which would return NaN. The result is only
  // the steepness, 0 to 90; the signs of a and b choose the quadrant below. A zero matrix skips
  // this and reads as angle 0.
  if (len > 0) d = std::fabs(std::asin(std::clamp(b / len, -1.0, 1.0))) / kPi * 180.0;
  // For a = -1, b = 0 the steepness is 0 and the angle 180; for a = 0, b = -1 it is 90 and the
  // angle -90.
  double deg;
  if (b >= 0 && a >= 0) deg = d;
  else if (b >= 0) deg = 180.0 - d;
  else if (a < 0) deg = d - 180.0;
  else deg = -d;
  angle = static_cast<int32_t>(deg);

  const float llx = finiteOr0(fontBox[0]), lly = finiteOr0(fontBox[1]);
  const float urx = finiteOr0(fontBox[2]), ury = finiteOr0(fontBox[3]);
  box.x1 = x;
  if (!isVertical()) {
    // The font box is in thousandths of the size and y grows downwards. With size 10, y 100, ury
    // 880 and lly -120 the box runs from 91.2 to 101.2. A limit of 0 counts as not given: the top
    // is then one full size above the baseline and the bottom is the baseline.
    box.y1 = ury != 0 ? y - size * ury / 1000 : y - size;
    box.x2 = x + width;
    box.y2 = lly != 0 ? y - size * lly / 1000 : y;
  } else {
    // Vertical text advances along y, so the width becomes the box height and the font box's
    // horizontal limits give the two x edges.
    box.y1 = y;
    box.x2 = urx != 0 ? x + size * urx / 1000 : x + size;
    box.y2 = y + width;
    box.x1 = llx != 0 ? x + size * llx / 1000 : x;
  }
}

void CPDFTxtProp::assignFrom(const CPDFTxtProp& o) {
  *this = o;
  // toTextState merges the low bits of propFlags into the style byte, so a copy must not inherit
  // them.
  propFlags = 0;
}

// Works from origin, size and width alone and forgets the font box limits the constructor used.
// Callers set those three fields first, or the box keeps describing the old place.
void CPDFTxtProp::recomputeBox() {
  box.x1 = x;
  if (!isVertical()) {
    box.y1 = y - size;
    box.x2 = x + width;
    box.y2 = y;
  } else {
    box.y1 = y;
    box.x2 = x + size;
    box.y2 = y + width;
  }
}

void CPDFTxtProp::toTextState(PdfTextStateTD& st) const {
  putName(st.fontName, fontName.empty() ? std::u16string(u"Times New Roman") : fontName);
  st.styleFlags = static_cast<uint8_t>(styleFlags | (propFlags & 3));
  st.x = x;
  st.y = y;
  st.textMatrix[4] = x;
  st.textMatrix[5] = y;
  st.charSpacing = charSpacing;
  st.wordSpacing = wordSpacing;
  st.fontSize = size;
  st.hScale = hScale;
  st.width = width;
  st.vertical = vertical;
  std::copy(matrixA, matrixA + 6, st.matrixA);
  st.stateWord = stateWord;
  std::copy(stateBlock, stateBlock + 5, st.stateBlock);
  std::copy(fillColour, fillColour + 6, st.fillColour);
  std::copy(strokeBlock, strokeBlock + 5, st.strokeBlock);
  st.stateFloatA = stateFloatA;
  st.stateFloatB = stateFloatB;
  std::memset(st.encodingName, 0, sizeof st.encodingName);
  // The field was zeroed just before and takes at most 31 bytes, so a longer encoding name is cut.
  std::memcpy(st.encodingName, encoding.data(), std::min<size_t>(encoding.size(), 31));
  // The matrix is rebuilt from the whole-degree angle, so any scale or skew of the original matrix
  // is not carried over. An angle of -90 goes through 270 and gives a sine near -1.
  const double t = normalizedAngle(angle) / 180.0 * kPi;
  st.textMatrix[0] = static_cast<float>(std::cos(t));
  st.textMatrix[1] = static_cast<float>(std::sin(t));
  st.textMatrix[2] = static_cast<float>(-std::sin(t));
  st.textMatrix[3] = static_cast<float>(std::cos(t));
}

CPDFText::CPDFText(int32_t idx, const PdfItemTD& item, int32_t& offset, int32_t byteCount,
                   const float fontBox[4])
    : prop(item.body.text.state, fontBox) {
  const PdfTextRunTD& run = item.body.text;
  index = idx;
  if (run.spaceCount <= 0) prop.wordSpacing = 0;
  count2 = run.spaceCount;
  count1 = run.charCount;
  itemNumber = itemNumber2 = run.itemNumber;
  objKind = 1;
  if (containsBlack(prop.fontName)) prop.styleFlags |= 1;

  // A null buffer or a negative length counts as no text, which makes the clamps below yield an
  // empty piece.
  const int32_t runBytes = run.text.data && run.text.length > 0 ? run.text.length : 0;
  // Text has two bytes a unit, so no more advances are copied than the text has units, even when
  // the run claims more characters.
  if (run.advances && run.charCount > 0)
    runTail.assign(run.advances, run.advances + std::min(run.charCount, runBytes / 2));
  // The piece never reaches outside the run's text, whatever the caller asked.
  const int32_t from = std::clamp(offset, 0, runBytes);
  const int32_t n = std::clamp(byteCount, 0, runBytes - from);
  if (n > 0) text.assign(reinterpret_cast<const char*>(run.text.data) + from, static_cast<size_t>(n));
  // From bytes to units: a piece starting at byte 6 begins at unit 3 of the run.
  tailBase = from / 2;
  // The run's counts hold for the whole run only. A shorter piece gets its own, and for spaces
  // just its last unit is looked at, so count2 becomes 1 or 0. placeSubRun uses that count2, so it
  // has to come after.
  if (byteCount < run.text.length) {
    const int units = unitCount(text);
    count2 = units > 0 && isSpaceUnit(unitAt(text, units - 1)) ? 1 : 0;
    count1 = n / 2;
    placeSubRun(run, item.pageInfo.rotation % 1800, from, n);
  }
  // Replaces an implausibly small width, under a sixth of the size per unit. With size 12 and 10
  // units (20 bytes) the limit is 20; below it the width becomes 48 for the two Latin encodings
  // and 96 otherwise. Clearly negative spacing is exempt, since it can make a run truly that
  // narrow.
  const float tl = static_cast<float>(text.size());
  if (prop.width < tl * prop.size * 0.5f / 6 && prop.charSpacing > -0.1f && prop.wordSpacing > -0.1f) {
    if (prop.encoding == "MacRomanEncoding" || prop.encoding == "WinAnsiEncoding")
      prop.width = tl * prop.size / 5;
    else
      prop.width = tl * prop.size * 0.5f * 0.8f;
  }
  // Advances by the bytes asked for, not those taken, so a caller stepping through the run moves
  // on even when the piece was cut.
  offset += byteCount;
  // Narrow text, averaging under three quarters of the size per character, has its count repeated
  // in count3; for size 12 and 10 characters the limit is 90. The splitting constructors apply the
  // same test.
  if (prop.width < static_cast<float>(count1) * prop.size * 0.75f) count3 = count1;
}

void CPDFText::placeSubRun(const PdfTextRunTD& run, int32_t rotation, int32_t k, int32_t byteCount) {
  const float L = static_cast<float>(run.text.length);
  if (L <= 0) return;
  const float W = finiteOr0(run.state.width);
  const float S = static_cast<float>(run.spaceCount);
  const float Tw = finiteOr0(run.state.wordSpacing);
  // Word spacing is taken out, the rest is shared by bytes, and the piece's own spaces are added
  // back. Width 100 over 20 bytes with two spaces of 5 gives a 6-byte piece with one space 90 * 6
  // / 20 + 5 = 32.
  prop.width = (W - S * Tw) * static_cast<float>(byteCount) / L + static_cast<float>(count2) * prop.wordSpacing;
  const float d = static_cast<float>(k) * W / L;
  const float rx = finiteOr0(run.state.x), ry = finiteOr0(run.state.y);
  // Only quarter turns relative to the given rotation shift the origin along the text; at other
  // angles the piece keeps the run's origin.
  const int h = normalizedAngle(prop.angle - rotation);
  if (!prop.isVertical()) {
    switch (h) {
      case 0: prop.x = rx + d; prop.y = ry; break;
      case 90: prop.x = rx; prop.y = ry + d; break;
      case 180: prop.x = rx - d; prop.y = ry; break;
      case 270: prop.x = rx; prop.y = ry - d; break;
      default: break;
    }
  } else {
    switch (h) {
      case 0: prop.x = rx; prop.y = ry + d; break;
      case 90: prop.x = rx - d; prop.y = ry; break;
      case 180: prop.x = rx; prop.y = ry - d; break;
      case 270: prop.x = rx + d; prop.y = ry; break;
      default: break;
    }
  }
  prop.recomputeBox();
}

CPDFText::CPDFText(CPDFText& src, int32_t at, float advance) {
  // The copy is made before the source moves, so the new piece starts at the source's old origin.
  prop.assignFrom(src.prop);
  count1 = 1;
  count2 = 0;
  objKind = 1;
  index = src.index;
  // An index outside the source's text yields a space instead of reading past the string.
  const char16_t u = at >= 0 && at < unitCount(src.text) ? unitAt(src.text, at) : u' ';
  appendUnit(text, u);
  prop.width = advance;
  itemNumber = src.itemNumber;
  itemNumber2 = src.itemNumber2;
  runTail = src.runTail;
  tailBase = src.tailBase + at;
  // The source gives up the advance plus the spacing behind the character, while the piece is only
  // the advance wide. With advance 6 and character spacing 1 the source loses 7 of its width.
  float s = advance + src.prop.charSpacing;
  if (u == 0x0020) {
    s += src.prop.wordSpacing;
    count2 = 1;
  }
  if (!src.prop.isVertical()) src.prop.x += s;
  else src.prop.y -= s;
  src.prop.width -= s;
  prop.charSpacing = 0;
  prop.recomputeBox();
  if (prop.width < prop.size * static_cast<float>(count1) * 0.75f) count3 = count1;
}

CPDFText::CPDFText(CPDFText& src, int32_t from, int32_t to, float advance, bool withSpaces) {
  prop.assignFrom(src.prop);
  const int units = unitCount(src.text);
  from = std::clamp(from, 0, units);
  // The end is clamped against the already clamped start, so a reversed range becomes empty and
  // not negative.
  to = std::clamp(to, from, units);
  const int n = to - from;
  count1 = n;
  count2 = 0;
  objKind = 1;
  index = src.index;
  text = src.text.substr(static_cast<size_t>(from) * 2, static_cast<size_t>(n) * 2);
  itemNumber = src.itemNumber;
  itemNumber2 = src.itemNumber2;
  runTail = src.runTail;
  tailBase = src.tailBase + from;
  const float plain = static_cast<float>(n) * advance;
  prop.width = plain;
  // The caller vouches that the range is spaces only: each unit counts as one and widens the piece
  // by the word spacing.
  if (withSpaces) {
    count2 = n;
    prop.width += static_cast<float>(n) * src.prop.wordSpacing;
  }
  if (!src.prop.isVertical()) src.prop.x += plain;
  else src.prop.y += plain;
  src.prop.width -= plain;
  prop.recomputeBox();
  if (prop.width < prop.size * static_cast<float>(count1) * 0.75f) count3 = count1;
}

bool CPDFText::isAscii() const {
  // A text without characters counts as ASCII.
  if (count1 <= 0) return true;
  const int n = std::min(count1, unitCount(text));
  for (int i = 0; i < n; ++i)
    if (unitAt(text, i) > 0x7F) return false;
  return true;
}

int32_t CPDFText::toTextRun(PdfTextRunTD& run) const {
  run.itemNumber = itemNumber;
  run.charCount = count1;
  run.spaceCount = count2;
  prop.toTextState(run.state);
  GrowBuffer b{run.text.length, run.text.capacity, run.text.position, run.text.data};
  const int32_t rc = BufferAppend(&b, text.data(), static_cast<int32_t>(text.size()));
  // The buffer fields are written back whatever the result, because growing may have changed the
  // pointer and capacity the run holds.
  run.text = PdfBufferTD{b.length, b.capacity, b.used, b.data};
  return rc;
}

namespace {

// A new piece of a split: measured by its font, filed in the page's texts and reading
// order under the page's next text index.
void filePiece(CPDFPage* page, CPDFText* piece) {
  piece->index = page->textCounter;
  // Without an owner, or with a font index missing from fontMap, the piece keeps the width
  // estimated by the split.
  if (page->owner) {
    auto it = page->owner->fontMap.find(piece->prop.fontIndex);
    if (it != page->owner->fontMap.end()) {
      int wide = 0;
      it->second->measureText(*piece, &wide);
    }
  }
  page->runMap[piece->index] = piece;
  UniteRect(page->contentBox, piece->prop.box);
  LineOrderEntry e{piece->prop.y, piece->prop.x, 0, piece->index};
  // The reading order refuses an equal key, so the line key is nudged: 100, 100.2 and on to about
  // 101.8. If the ten tries all collide, the piece is in runMap but not in the reading order.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (page->readingOrder.insert(e).second) break;
    e.lineKey += 0.2f;
  }
  ++page->textCounter;
}

}  // namespace

bool CPDFText::splitChars(CPDFPage* page) {
  if (!page) return false;
  const int n = std::min(count1, unitCount(text));
  // The advance is worked out before the loop because each new piece shrinks prop.width. Width 65
  // with 10 characters, one space of word spacing 5 and character spacing 1 gives 60 / 10 - 1 = 5.
  const float a = count1 > 0 ? (prop.width - prop.wordSpacing * static_cast<float>(count2)) /
                                   static_cast<float>(count1) - prop.charSpacing
                             : 0.0f;
  for (int i = 0; i < n; ++i) filePiece(page, new CPDFText(*this, i, a));
  // Erased only now, since the loop's indices refer to the uncut text.
  text.erase(0, static_cast<size_t>(n) * 2);
  tailBase += n;
  reduceCharCount(n);
  prop.recomputeBox();
  // The result is the writing direction, not success; a null page also gives false.
  return prop.isVertical();
}

bool CPDFText::splitAtSpaces(CPDFPage* page) {
  if (!page) return false;
  const int c = count1, s = count2;
  // A space weighs one share and another character two, hence 2c - s shares. Width 100, 10
  // characters, 2 spaces and word spacing 5 give 90 / 18 = 5, so characters take 10 and spaces 5.
  // Without shares g is 0, which avoids a division by zero.
  const float g = 2 * c - s < 1 ? 0.0f
                                : (prop.width - prop.wordSpacing * static_cast<float>(s)) /
                                      static_cast<float>(2 * c - s);
  const int units = unitCount(text);
  int lastCut = 0, seen = 0, cutSpaces = 0, spacesSinceCut = 0;
  // Stops once the counted spaces are seen, so the tail stays in this object. "ab cd ef" yields
  // the pieces "ab", " " and "cd", and " ef" remains here.
  for (int i = 0; i < units && i < c && seen < s; ++i) {
    const bool sp = isSpaceUnit(unitAt(text, i));
    // A cut falls where spaces and other characters meet; the kind of the current unit tells that
    // the stretch before it is of the other kind.
    if (i > 0 && sp != isSpaceUnit(unitAt(text, i - 1))) {
      CPDFText* piece;
      if (sp) {
        piece = new CPDFText(*this, lastCut, i, 2 * g, false);
      } else {
        piece = new CPDFText(*this, lastCut, i, g, true);
        // In a piece of nothing but spaces the word spacing acts between its characters, so it
        // moves to charSpacing before being cleared below.
        piece->prop.charSpacing = piece->prop.wordSpacing;
        cutSpaces += spacesSinceCut;
      }
      piece->prop.wordSpacing = 0;
      filePiece(page, piece);
      lastCut = i;
      spacesSinceCut = 0;
    }
    if (sp) {
      ++seen;
      ++spacesSinceCut;
    }
  }
  text.erase(0, static_cast<size_t>(lastCut) * 2);
  tailBase += lastCut;
  reduceCharCount(lastCut);
  // Only spaces that left in pieces are deducted; in the example above one of two goes, which
  // matches the remaining " ef".
  reduceSpaceCount(cutSpaces);
  prop.recomputeBox();
  return prop.isVertical();
}

int32_t CPDFText::appendSpace() {
  const int n = unitCount(text);
  if (n > 0) {
    const char16_t last = unitAt(text, n - 1);
    // A nonzero character code tells the caller that nothing was appended.
    if (last == u'.' || last == 0x2022 || last == 0xFF0E) return last;
  }
  appendUnit(text, u' ');
  const float oldChars = static_cast<float>(count1), oldSpaces = static_cast<float>(count2);
  ++count1;
  ++count2;
  // The new space is half the size wide and is paid for from the existing spacing. Size 10, word
  // spacing 3 and 4 spaces give (12 - 5) / 5 = 1.4; with one space the result is negative and
  // becomes 0.
  if (prop.wordSpacing > 0.1f) {
    prop.wordSpacing = (prop.wordSpacing * oldSpaces - prop.size * 0.5f) / (oldSpaces + 1);
    if (prop.wordSpacing < 0.01f) prop.wordSpacing = 0;
  }
  if (prop.charSpacing > 0.1f) {
    prop.charSpacing = (prop.charSpacing * oldChars - prop.size * 0.5f) / (oldChars + 1);
    if (prop.charSpacing < 0.01f) prop.charSpacing = 0;
  }
  prop.width += prop.charSpacing + prop.wordSpacing + prop.size * 0.5f;
  // Only the far edge moves, so the limits taken from the font box survive; recomputeBox would
  // replace them.
  if (!prop.isVertical()) prop.box.x2 = prop.box.x1 + prop.width;
  else prop.box.y2 = prop.box.y1 + prop.width;
  return prop.vertical & 1;
}

void CPDFText::collapseSpaceRuns() {
  const std::u16string u = toUnits(text);
  // A text of spaces alone, or an empty one, is left as it is.
  if (std::all_of(u.begin(), u.end(), isSpaceUnit)) return;
  std::u16string out;
  int removed = 0;
  for (size_t i = 0; i < u.size();) {
    if (!isSpaceUnit(u[i])) {
      out.push_back(u[i++]);
      continue;
    }
    size_t j = i;
    while (j < u.size() && isSpaceUnit(u[j])) ++j;
    const size_t run = j - i;
    // Two to four spaces become the first of them; five or more are kept whole. The width and box
    // do not change.
    if (run >= 2 && run <= 4) {
      out.push_back(u[i]);
      removed += static_cast<int>(run - 1);
    } else {
      out.append(u, i, run);
    }
    i = j;
  }
  text = toBytes(out);
  reduceCharCount(removed);
  reduceSpaceCount(removed);
}

bool CPDFText::trimSpaces(int& removed, int& removedSpaces, bool fromStart) {
  int here = 0;
  while (true) {
    const int n = unitCount(text);
    if (fromStart) {
      // Trimming from the start leaves at least one unit, while trimming from the end may empty
      // the text.
      if (n <= 1 || !isSpaceUnit(unitAt(text, 0))) break;
      text.erase(0, 2);
    } else {
      if (n < 1 || !isSpaceUnit(unitAt(text, n - 1))) break;
      text.resize(static_cast<size_t>(n - 1) * 2);
    }
    ++here;
    // Both totals are added to, so a caller can sum over several texts and has to set them
    // beforehand.
    ++removed;
    ++removedSpaces;
  }
  // More spaces were removed than the count admits, so the object is emptied and the caller told
  // by false.
  if (here > count1) {
    clearText();
    return false;
  }
  dropChars(here, fromStart);
  return true;
}

// Adjusts counts, tail position and geometry for n characters the caller has already taken out of
// text.
void CPDFText::dropChars(int n, bool fromStart) {
  const int before = count1;
  reduceCharCount(n);
  reduceSpaceCount(n);
  prop.count1 = prop.count1 < n ? 0 : prop.count1 - n;
  if (count1 <= 0 || n <= 0) {
    if (fromStart) tailBase += n;
    return;
  }
  // A third of the size per character stands in when the advances do not cover the dropped range.
  float lost = prop.size * static_cast<float>(n) / 3;
  const int tail = static_cast<int>(runTail.size());
  if (fromStart) {
    const int last = tailBase + n - 1;
    // The advances are cumulative, so a difference gives the exact width. With 5, 11, 15, 22 and
    // tailBase 1, dropping one from the start loses 11 - 5 = 6.
    if (tailBase >= 0 && last < tail) lost = runTail[last] - (tailBase > 0 ? runTail[tailBase - 1] : 0.0f);
    tailBase += n;
  } else {
    const int oldEnd = tailBase + before - 1, newEnd = tailBase + count1 - 1;
    // With the same advances and tailBase 0, dropping the last of four characters loses 22 - 15 =
    // 7.
    if (newEnd >= 0 && oldEnd < tail) lost = runTail[oldEnd] - runTail[newEnd];
  }
  prop.width -= lost;
  // Dropping from the start moves the origin and near edge so the far edge stays put; dropping
  // from the end moves only the far edge.
  if (fromStart) {
    if (!prop.isVertical()) {
      prop.x += lost;
      prop.box.x1 += lost;
    } else {
      prop.y += lost;
      prop.box.y1 += lost;
    }
  } else if (!prop.isVertical()) {
    prop.box.x2 -= lost;
  } else {
    prop.box.y2 -= lost;
  }
}

// The text string keeps its units; the zero counts and the box shrunk to one corner mark the
// object as empty.
void CPDFText::clearText() {
  prop.width = 0;
  count1 = count2 = 0;
  prop.box.x2 = prop.box.x1;
  prop.box.y2 = prop.box.y1;
}

int32_t CPDFText::crossAndAlong(float& cross, float& along, bool useBox) const {
  int r = prop.angle % 180;
  // Text runs along y when it is upright vertical writing or horizontal writing turned a quarter;
  // then x is the cross position. In the other cases the roles swap.
  const bool down = (prop.isVertical() && r == 0) || (!prop.isVertical() && (r == 90 || r == -90));
  if (down) {
    cross = useBox ? prop.box.x1 : prop.x;
    along = useBox ? prop.box.y2 : prop.y;
  } else {
    cross = useBox ? prop.box.y2 : prop.y;
    along = useBox ? prop.box.x1 : prop.x;
  }
  if (r < 0 && !prop.isVertical()) r = -r;
  return r;
}

bool CPDFText::isRepeatOf(CPDFText& p) {
  const float u = prop.size;
  // The allowed shift is 4, or a fifteenth of the size when both sizes exceed 60, so size 90
  // allows 6.
  const float T = (p.prop.size > 60 && u > 60) ? p.prop.size / 15 : 4.0f;
  const float dy = std::fabs(prop.y - p.prop.y), dx = std::fabs(prop.x - p.prop.x);
  const int nu = unitCount(text), pu = unitCount(p.text);
  bool result = false;
  if (count1 > 0 && p.count1 > 0 && dy < u / 3 && dx < u / 3 && count1 == p.count1 && dx < T &&
      std::fabs(prop.width - p.prop.width) < u / 3 && pu >= nu &&
      p.text.compare(0, text.size(), text) == 0) {
    if (p.text.empty()) {
      result = true;
    } else {
      const char16_t f = unitAt(p.text, 0);
      const bool thin = f == u'.' || f == u'/' || f == u'I' || f == u'f' || f == u'i' || f == u'l' ||
                        f == u'r' || f == u's' || f == u't';
      // Two thin letters set side by side, as in "ll", are close enough to look like overprinting.
      // At size 12 a second "l" shifted by 1 along the line exceeds 0.6 and counts as a letter of
      // its own.
      const bool offAlong = (dx > u / 20 && dy < 0.05f && !prop.isVertical()) ||
                            (dy > u / 20 && dx < 0.05f && prop.isVertical());
      result = !(thin && offAlong);
    }
  } else if (dy > u / 10 || dx > u / 10) {
    if (prop.isVertical() == p.prop.isVertical()) {
      if (pu >= 2 && nu >= 1 && unitAt(p.text, 1) == unitAt(text, 0) && p.count1 <= 2 && count1 <= 2) {
        // The width of the previous text's first character: an even share when it is not ASCII,
        // else the other character weighs double. Two characters over 18 give 9 or 6.
        const float v = unitAt(p.text, 0) > 0x7F ? p.prop.width / static_cast<float>(p.count1)
                                                  : p.prop.width / static_cast<float>(2 * p.count1 - 1);
        float f;
        bool have = true;
        if (p.prop.isVertical() && dx < u / 10) f = v + p.prop.y - prop.y;
        else if (!p.prop.isVertical() && dy < u / 10) f = v + p.prop.x - prop.x;
        else have = false;
        // This text starts where the previous one's second character should, so that character was
        // drawn twice. The previous text is cut to its first unit, and neither counts as a repeat.
        if (have && std::fabs(f) < v / 2) {
          p.text.resize(2);
          p.prop.width = v;
          p.count1 = 1;
        }
        result = false;
      } else if (count1 >= 2 && nu >= 2 && pu >= 1 && unitAt(text, 1) == unitAt(p.text, 0) &&
                 p.count1 <= 1 && !prop.isVertical() && dy < u / 10 && prop.x < p.prop.x &&
                 p.prop.x < prop.x + prop.width) {
        // The reverse case: the previous single character lies inside this text as its second one.
        result = true;
      }
    }
  } else if (!(std::fabs(prop.size - p.prop.size) > 0.1f || prop.fontIndex != p.prop.fontIndex)) {
    const std::string& a = text;
    const std::string& b = p.text;
    result = a == b || (b.size() <= a.size() && a.compare(0, b.size(), b) == 0) ||
             (a.size() <= b.size() && b.compare(0, a.size(), a) == 0);
  }
  // The mark goes on the previous text, not on this object, so that is the one to be passed over.
  if (result) p.flags |= 0x200;
  return result;
}

namespace {

bool inPageNumberRange(char16_t u) {
  if ((u >= 0x30 && u <= 0x39) || (u >= 0x2160 && u <= 0x2179) || (u >= 0x2460 && u <= 0x2473) ||
      (u >= 0xFF10 && u <= 0xFF19))
    return true;
  static const char16_t kSingles[] = {0x3007, 0x4E00, 0x4E03, 0x4E07, 0x4E09, 0x4E8C, 0x4E94,
                                      0x4E5D, 0x516B, 0x516D, 0x5341, 0x5343, 0x53C2, 0x56DB,
                                      0x58F1, 0x5F10, 0x62FE, 0x7671};
  return std::find(std::begin(kSingles), std::end(kSingles), u) != std::end(kSingles);
}

// The hyphen and the horizontal bar count too, for numbers written like "-5-".
bool isClosingBracket(char16_t u) { return u == 0x0029 || u == 0xFF09 || u == 0x002D || u == 0x2015; }

}  // namespace

bool CPDFText::markPageNumber() {
  const std::u16string u = toUnits(text);
  const int len = static_cast<int>(u.size());
  if (len == 0) return false;
  const int bytes = len * 2;
  bool open = false, spaceSeen = false;
  // linkB and linkC are byte offsets of the number's start and end in text, twice the unit index;
  // -1 means none.
  linkB = linkC = -1;
  auto mark = [&](bool viaFollow) {
    flags |= 0x800;
    if (viaFollow) linkA = 0;
    return true;
  };
  for (int i = 0; i < len; ++i) {
    const char16_t c = u[i];
    if (!open && inPageNumberRange(c)) {
      linkB = 2 * i;
      if (i == len - 1) linkC = bytes;
      open = true;
      continue;
    }
    if (!open || (c >= u'0' && c <= u'9')) continue;
    linkC = 2 * i;
    if (isSpaceUnit(c)) {
      spaceSeen = true;
      continue;
    }
    if (2 * count2 + linkC - linkB == bytes) {
      linkB = 0;
      linkC = bytes;
    }
    if (spaceSeen) {
      // Takes spaces before the number into the range: in "A 5 x" the start moves from byte 4 back
      // to 2. When only spaces come before, it stays.
      int k = linkB / 2 - 1;
      while (k >= 0 && isSpaceUnit(u[k])) --k;
      if (k >= 0) linkB = 2 * (k + 1);
      return mark(true);
    }
    // A page suffix or a closing bracket from the number's end on.
    static const std::u16string kSuffixes[] = {u"/", u"頁", u"ページ"};
    // The suffix may stand anywhere after the number. "12頁" leaves linkB 0 and linkC 4.
    for (int j = linkC / 2; j < len; ++j) {
      if (isClosingBracket(u[j])) return mark(true);
      for (const std::u16string& s : kSuffixes)
        if (u.compare(static_cast<size_t>(j), s.size(), s) == 0) return mark(true);
    }
    // This number led to nothing, so the scan goes on and a later one may open afresh.
    linkB = linkC = -1;
    open = false;
  }
  if (!open) return false;
  if (linkC >= 0) return linkC > 0 ? mark(false) : false;
  // A number running to the end of the text is accepted only with nothing but spaces before it,
  // back to the start or an opening bracket: "(12" passes, "p 12" fails.
  for (int k = linkB / 2 - 1; k >= 0; --k) {
    if (u[k] == 0x0028) break;
    if (!isSpaceUnit(u[k])) {
      linkB = -1;
      return false;
    }
  }
  linkC = bytes;
  return mark(false);
}

}  // namespace LAYOUTSCAN
