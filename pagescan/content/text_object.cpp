// Text objects: the text state and positioning operators inside BT ... ET, shown
// strings measured into runs with their start point, advance and code positions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "content.h"
#include "fonts.h"

namespace {

// Runs the operators between BT and ET and turns each shown string into a text run on the page.
// Pdf_InterpretTextObject reads tokens, gathers operands until an operator arrives, and passes the
// work to toTextState, toPosition or toShow. Font size, spacing and scale live in the page's
// graphics state, while the text matrix, the offset along the line and the chosen font live in a
// ToObject that lasts for one text object. A string is measured code by code, and the sum of its
// steps moves the start of the next string on the line. Positioning has to go through toPosition,
// which resets that offset.
struct ToOperands {
  float v[6] = {};
  int32_t count = 0;
  std::string name;
  bool hasName = false;
  void clear() {
    count = 0;
    std::fill(v, v + 6, 0.0f);
    name.clear();
    hasName = false;
  }
  void push(const std::string& t) {
    // Operands past the sixth are counted but not stored: eight numbers leave count at 8 and the
    // first six in v. Operators that want an exact count can then still refuse them.
    if (count < 6) v[count] = Pdf_OperandFloat(t);
    ++count;
  }
};

// One element of a TJ array: a string's codes, or a displacement.
struct ToElement {
  bool isString = false;
  std::string codes;
  // In thousandths of the font size, subtracted from the offset, so a negative number widens the
  // gap.
  float number = 0;
};

// The text object's working values.
struct ToObject {
  PdfDocTD* doc;
  PdfPageContentTD& page;
  int32_t runFont = -1;              // the font shown with, -1 none
  std::string runFontName{};         // kept after a failed Tf: later strings are ignored
  float tm[6] = {1, 0, 0, 1, 0, 0};  // text matrix
  float lineOffset = 0;              // text-space advance since the last positioning
  // Set by each positioning operator; the next string then starts at offset 0 instead of
  // lineOffset.
  bool firstShown = true;
  // Value 1 is bold and value 2 is italic, taken from the font's name and angle.
  uint8_t styleFlags = 0;
  std::string cmapName{}, language{};
  // Nonzero makes strings advance along the text space y axis and leaves the horizontal scale out.
  uint8_t vertical = 0;
};

bool toIsNumber(const std::string& t) { return !t.empty() && Pdf_IsNumberToken(t); }

// Copies at most 126 bytes and an even number of them, so no unit is split and the last two bytes
// stay zero as the end mark. Seven bytes of input store six.
void toPutUtf16(char (&out)[128], const std::string& utf16) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, utf16.data(), std::min<size_t>(utf16.size(), 126) & ~size_t(1));
}

// The product is built in r first, so out may be the same array as m1 or m2; toPosition relies on
// this when it updates o.tm in place.
void toMultiply(float out[6], const float m1[6], const float m2[6]) {
  float r[6];
  Pdf_MatrixMultiply(r, m1, m2);
  std::copy(r, r + 6, out);
}

// Tf: the font, its CMap name, language and style.
int toSelectFont(ToObject& o, const ToOperands& ops) {
  PdfGStateTD& s = o.page.state();
  if (!ops.hasName) return 1001;
  if (ops.count != 1) return 1001;
  const int32_t index = Pdf_FindFont(o.doc, ops.name);
  if (index < 0) {
    o.runFont = -1;
    return 1001;
  }
  PdfFontEntryTD* f = Pdf_FontAt(o.doc, index);
  // Cleared first, so nothing of the previous font's CMap or language carries over when the
  // look-ups below find no match.
  o.vertical = 0;
  o.cmapName.clear();
  o.language.clear();
  std::string conv;
  uint8_t v = 0;
  if (Pdf_FindPredefinedCMap(conv, f->encodingName.c_str(), v)) {
    o.cmapName = conv;
    o.vertical = v;
  }
  o.styleFlags = 0;
  if (!f->baseFont.empty()) {
    if (f->baseFont.find("Bold") != std::string::npos || f->baseFont.find("Heavy") != std::string::npos)
      o.styleFlags |= 1;
    if (f->baseFont.find("Italic") != std::string::npos || f->baseFont.find("Oblique") != std::string::npos ||
        f->italicAngle < 0)
      o.styleFlags |= 2;
  }
  o.runFont = index;
  char lang[32] = {};
  // Runs after the predefined CMap look-up, so its writing direction replaces the one found there.
  // The font's own vertical flag comes last and can only switch vertical writing on.
  if (Pdf_LookupCMapLanguage(f->encodingName.c_str(), lang, sizeof lang, v)) {
    o.language = lang;
    o.vertical = v;
  }
  if (f->vertical) o.vertical = 1;
  o.runFontName = f->baseFont.empty() ? ops.name : f->baseFont;
  s.fontName = o.runFontName;
  s.fontIndex = index;
  // Without a predefined CMap the encoding's own name is kept, as the run's text is later
  // converted by this name.
  if (o.cmapName.empty()) o.cmapName = f->encodingName;
  // A CID font whose encoding gave no language uses its ordering instead. The copy stops at 31
  // characters, so the zeroed buffer keeps its terminator.
  if (f->cidFont && o.language.empty() && !f->cidFont->info.ordering.empty()) {
    char l[32] = {};
    std::strncpy(l, f->cidFont->info.ordering.c_str(), sizeof l - 1);
    Pdf_NormalizeLanguage(l);
    o.language = l;
  }
  s.fontSize = ops.v[0];
  return 0;
}

int toTextState(ToObject& o, const std::string& op, ToOperands& ops) {
  PdfGStateTD& s = o.page.state();
  if (op == "Tf") return toSelectFont(o, ops);
  // Tf is handled above because it needs a name as well and checks its own operands. For the
  // others a wrong count leaves the state as it was.
  if (ops.count != 1) return 1001;
  const float n = ops.v[0];
  if (op == "Tc") s.charSpacing = n;
  else if (op == "Tw") s.wordSpacing = n;
  else if (op == "Tz") s.hScale = n;
  else if (op == "TL") s.leading = -n;
  else if (op == "Tr") s.renderMode = static_cast<int32_t>(n);
  else if (op == "Ts") s.rise = n;
  return 0;
}

// A wrong operand count returns before the matrix or the offset is touched.
int toPosition(ToObject& o, const std::string& op, const ToOperands& ops) {
  PdfGStateTD& s = o.page.state();
  if (op == "T*") {
    if (ops.count != 0) return 1001;
    // The leading is stored ready for use as a y shift: "14 TL" stores -14, and "0 -14 TD" stores
    // -14 too, so T* moves down by 14 in both cases.
    const float t[6] = {1, 0, 0, 1, 0, s.leading};
    toMultiply(o.tm, t, o.tm);
  } else if (op == "Td" || op == "TD") {
    if (ops.count != 2) return 1001;
    const float t[6] = {1, 0, 0, 1, ops.v[0], ops.v[1]};
    // The shift is applied in front of the text matrix, so it is scaled by it. With a matrix of 12
    // 0 0 12 100 700, "0 -1 Td" moves the origin to 100 688.
    toMultiply(o.tm, t, o.tm);
    if (op == "TD") s.leading = ops.v[1];
  } else if (op == "Tm") {
    if (ops.count != 6) return 1001;
    std::copy(ops.v, ops.v + 6, o.tm);
  }
  // Shown text never changes tm, so tm also serves as the line's start matrix. The advance is held
  // in lineOffset alone and must restart here, or the next string would be shifted twice.
  o.lineOffset = 0;
  o.firstShown = true;
  return 0;
}

// The vertical advance of a code, in thousandths: W2's first value, else DW2's second.
float toVerticalWidth(const PdfFontEntryTD& f, uint32_t code) {
  // W2 is keyed by CID, so the code goes through the CMap first; with an Identity encoding the
  // code is the CID already.
  uint32_t id = code;
  if (f.cmap && f.cmap->cmapId > 0 && f.encodingName.compare(0, 8, "Identity") != 0)
    id = static_cast<uint32_t>(pr_FindCid(f.cmap->cmapId, static_cast<int32_t>(code)));
  if (f.cidFont)
    for (const PdfWidthRunTD& r : f.cidFont->w2) {
      // With last equal to 0 the run lists three values for each CID from first onward. For first
      // 100 and six values, CID 101 reads values[3], while CID 102 would need index 6 and is
      // passed over. The test against first must come before the subtraction, which is unsigned.
      if (r.last == 0 && id >= static_cast<uint32_t>(r.first) && (id - r.first) * 3 < r.values.size())
        return static_cast<float>(-r.values[(id - r.first) * 3]);
      // Otherwise one group of three values serves the whole range from first to last.
      if (r.last != 0 && id >= static_cast<uint32_t>(r.first) && id <= static_cast<uint32_t>(r.last) && !r.values.empty())
        return static_cast<float>(-r.values[0]);
    }
  // Downward displacements are negative in the font, so the sign is turned: -1000 gives a step of
  // 1000. toShow turns it back when it places the start at -offset.
  return static_cast<float>(-f.pub.dw2[1]);
}

// Splits codes into glyphs with their widths (thousandths) and space flags.
void toMeasureCodes(PdfDocTD* doc, const PdfFontEntryTD& f, int32_t fontIndex, bool vertical, const std::string& codes,
                    std::vector<float>& widths, std::vector<uint8_t>& spaces) {
  const size_t n = codes.size();
  const auto* b = reinterpret_cast<const unsigned char*>(codes.data());
  const bool cidInfo = f.kind == 1 || f.cidFont;
  int32_t standard = 0;
  // The standard font's widths are needed only when the font brings none of its own.
  if (!cidInfo && !f.hasWidths) Pdf_MatchStandardFont(doc, fontIndex, standard);
  const std::string& enc = f.encodingName;
  // CMaps whose names begin with "uni", in either case, are read as two bytes for every code.
  const bool uniCMap = enc.size() >= 3 && strncasecmp(enc.c_str(), "uni", 3) == 0;
  for (size_t i = 0; i < n; ++i) {
    float w = 0;
    uint32_t code = b[i];
    bool two = false;
    if (cidInfo && f.kind == 1) {
      // A code takes two bytes under such a CMap, after a lead byte, or when the single byte maps
      // to CID 0 in a CMap that is not Identity. If 0x82 is a lead byte, 82 A0 becomes the one
      // code 0x82A0.
      two = uniCMap || Pdf_IsLeadByte(f, b[i]) ||
            (f.cmap && f.cmap->cmapId > 0 && pr_FindCid(f.cmap->cmapId, b[i]) == 0 && enc.compare(0, 8, "Identity") != 0);
      // A first byte at the very end of the string has no partner and is measured by its own
      // value.
      if (two && i + 1 < n) code = static_cast<uint32_t>(b[i] << 8 | b[i + 1]);
    }
    if (vertical && f.kind == 1) {
      w = toVerticalWidth(f, code);
    } else if (f.hasWidths && f.kind != 1) {
      Pdf_AddGlyphWidth(doc, f, code, w);
    } else if (cidInfo) {
      int32_t cw = 0;
      Pdf_CodeWidth(f, code, cw);
      w = static_cast<float>(cw);
    } else {
      unsigned char c = b[i];
      // The code table may move a byte to another position of the standard width table; a zero
      // entry leaves the byte as it is.
      if (f.textMethod == 3 && f.codeTable[c]) c = f.codeTable[c];
      const uint16_t* sw = Pdf_StandardFontWidths(standard);
      w = sw ? sw[c] : 0;
    }
    widths.push_back(w);
    // Word spacing belongs to the single byte 32 only; a 0x20 inside a two-byte code does not
    // count. One width and one flag are pushed per glyph, so both lists stay the same length.
    spaces.push_back(!two && b[i] == 32 ? 1 : 0);
    if (two && i + 1 < n) ++i;
  }
}

// Commits one shown string at text-space offset `offset` from the text matrix; the
// offset grows by the string's advance.
void toShow(ToObject& o, const std::string& codes, float& offset) {
  PdfPageContentTD& page = o.page;
  PdfGStateTD& s = page.state();
  // No font is chosen. If a name is still held, a Tf has failed and the string is dropped;
  // otherwise the graphics state's font is adopted when there is one.
  if (o.runFont < 0) {
    if (!o.runFontName.empty() || s.fontIndex < 0) return;
    o.runFont = s.fontIndex;
  }
  const PdfFontEntryTD* f = Pdf_FontAt(o.doc, o.runFont);
  if (!f || codes.empty()) return;
  const bool vertical = o.vertical != 0;
  std::vector<float> widths;
  std::vector<uint8_t> spaces;
  toMeasureCodes(o.doc, *f, o.runFont, vertical, codes, widths, spaces);
  const float fs = s.fontSize, hs = s.hScale / 100.0f;
  float m[6];
  // Text space to page space. The font size is not part of this matrix; it is multiplied into each
  // step below.
  toMultiply(m, o.tm, s.ctm);
  const float unit = 1.0f;
  PdfTextRunRecTD run;
  run.positions.reserve(widths.size());
  float adv = 0;  // text space along the writing direction
  int32_t spaceCount = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    // For width 500, size 12, character spacing 0.5 and scale 80, the step is 6 + 0.5 = 6.5, then
    // 5.2 after scaling. Both spacings are added before the scale, so they shrink with it.
    float step = widths[i] * unit / 1000.0f * fs + s.charSpacing;
    if (spaces[i]) {
      step += s.wordSpacing;
      ++spaceCount;
    }
    if (!vertical) step *= hs;
    adv += step;
    // Each position is the running total after its glyph, so the last one equals the whole
    // advance.
    run.positions.push_back(adv);
  }
  // Start point and advance in page space.
  float x = vertical ? 0 : offset, y = vertical ? -offset : 0;
  // Changes x and y in place from text space to page space, so the offset has to be applied before
  // this call.
  Pdf_TransformPoint(m, x, y);
  // The matrix row of the writing direction gives the page length of one text unit. For 0 2 -2 0
  // that length is 2, although the text is turned by 90 degrees.
  const float dx = vertical ? m[2] : m[0], dy = vertical ? m[3] : m[1];
  const float len = std::sqrt(dx * dx + dy * dy);
  for (float& p : run.positions) p *= len;
  // The offset grows by the unscaled advance, because the next string's start passes through the
  // matrix again.
  offset += adv;
  PdfTextStateTD& st = run.state;
  st.fontIndex = o.runFont;
  st.fontSize = fs;
  st.charSpacing = s.charSpacing;
  st.wordSpacing = s.wordSpacing;
  st.hScale = s.hScale;
  st.x = x;
  st.y = y;
  st.width = adv * len;
  std::copy(m, m + 6, st.textMatrix);
  st.vertical = o.vertical;
  st.styleFlags = o.styleFlags;
  std::strncpy(st.encodingName, o.cmapName.c_str(), sizeof st.encodingName - 1);
  std::strncpy(st.languageName, o.language.c_str(), sizeof st.languageName - 1);
  st.fillColour[0] = s.fill.red;
  st.fillColour[1] = s.fill.green;
  st.fillColour[2] = s.fill.blue;
  // The ExtGState keys in force and the two alphas.
  st.word5 = static_cast<int32_t>(s.ext.flags);
  st.scales[0] = s.strokeAlpha;
  st.scales[1] = s.fillAlpha;
  std::string name16;
  // When the name cannot be converted, each byte becomes a unit with the low byte first: "A" is
  // stored as 41 00.
  if (!Pdf_Win31JToUtf16(o.doc, f->baseFont, name16)) {
    for (unsigned char c : f->baseFont) name16.push_back(static_cast<char>(c)), name16.push_back(0);
  }
  toPutUtf16(st.fontName, name16);
  toPutUtf16(st.baseFontName, name16);
  run.codes = codes;
  run.glyphCount = static_cast<int32_t>(widths.size());
  run.spaceCount = spaceCount;
  run.renderMode = s.renderMode;
  run.rise = s.rise;
  run.lineWidth = s.lineWidth;
  run.clipIndex = s.clipPath;
  // The mark takes the index this run is about to get, so it is recorded before the run is
  // appended.
  run.orderNumber = Pdf_RecordListMark(page, PDF_ITEM_TEXT, static_cast<int32_t>(page.textRuns.size()));
  // In this mode the matrix origin is the start of this string, not the start of the line.
  if (page.transformMode) {
    st.textMatrix[4] = x;
    st.textMatrix[5] = y;
  }
  // Bounded: a hostile page cannot grow the list without end.
  if (page.textRuns.size() < (1u << 22)) page.textRuns.push_back(std::move(run));
}

// The digits of a hexadecimal string (after "<") into bytes; an odd count gets a 0.
std::string toHexCodes(const unsigned char* b, int32_t& pos, int32_t end) {
  std::string digits;
  while (pos < end && b[pos] != '>') {
    const unsigned char c = b[pos++];
    if (std::isxdigit(c)) digits.push_back(static_cast<char>(c));
  }
  if (pos < end) ++pos;
  if (digits.size() & 1) digits.push_back('0');
  std::string out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Up to 10 bytes after "[": a TJ array when they are only numbers and blanks, or the
// first other byte opens a string.
// The end of the string or array that starts at pos (just after its "(", "<" or "["),
// or -1 when the buffer ends first; the stream line ends met inside literal strings go
// to `inside`.
int32_t toConstructEnd(const unsigned char* b, int32_t pos, int32_t end, char open,
                       const std::vector<int32_t>& separators, std::vector<int32_t>& inside) {
  // The opening parenthesis is already consumed, so depth starts at 1. In "a(b)c)" the first ")"
  // returns depth to 1 and the second ends the string. The separators must be in ascending order
  // for the binary search.
  auto literal = [&](int32_t i) -> int32_t {
    for (int depth = 1; i < end; ++i) {
      if (std::binary_search(separators.begin(), separators.end(), i)) inside.push_back(i);
      // The byte after a backslash is stepped over, so an escaped parenthesis does not change the
      // depth. That byte may itself be a stream's line end and is therefore looked up here too.
      if (b[i] == '\\') {
        ++i;
        if (i < end && std::binary_search(separators.begin(), separators.end(), i)) inside.push_back(i);
      } else if (b[i] == '(') {
        ++depth;
      } else if (b[i] == ')' && --depth == 0) {
        return i + 1;
      }
    }
    return -1;
  };
  auto hex = [&](int32_t i) -> int32_t {
    while (i < end && b[i] != '>') ++i;
    return i < end ? i + 1 : -1;
  };
  if (open == '(') return literal(pos);
  if (open == '<') return hex(pos);
  // Strings inside an array are skipped whole, so the "]" in "[(a]b) 5]" does not end it.
  for (int32_t i = pos; i < end;) {
    if (b[i] == ']') return i + 1;
    if (b[i] == '(' || b[i] == '<') {
      i = b[i] == '(' ? literal(i + 1) : hex(i + 1);
      if (i < 0) return -1;
    } else {
      ++i;
    }
  }
  return -1;
}

// A string or TJ array may run on past the end of the page's buffer into the next
// content stream: the streams are joined until it ends, and the line end the engine
// puts after a stream is taken out where it fell inside a literal string (the string
// reads as written across the streams).
int toCompleteConstruct(PdfDocTD* doc, PdfBufferTD* buffer, int32_t pos, char open) {
  // The separator offsets refer to one particular buffer; for another buffer they mean nothing and
  // no byte is removed.
  const bool ours = doc->separatorBuffer == buffer;
  static const std::vector<int32_t> kNone;
  std::vector<int32_t> inside;
  for (;;) {
    // Each pass scans again from pos, so offsets found in the pass before must go or they would be
    // removed twice.
    inside.clear();
    if (toConstructEnd(buffer->data, pos, buffer->length, open, ours ? doc->contentSeparators : kNone, inside) >= 0)
      break;
    bool extended = false;
    if (int rc = Pdf_ExtendContent(doc, buffer, extended)) return rc;
    // No further stream follows. The construct stays unterminated and the caller reads what there
    // is.
    if (!extended) break;
  }
  if (!ours || inside.empty()) return 0;
  std::vector<int32_t>& seps = doc->contentSeparators;
  // Removed from the back, so the offsets still to be handled keep their meaning.
  for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
    const int32_t at = *it;
    std::memmove(buffer->data + at, buffer->data + at + 1, static_cast<size_t>(buffer->length - at - 1));
    --buffer->length;
    auto found = std::lower_bound(seps.begin(), seps.end(), at);
    // The list must keep matching the buffer: with separators 40 and 90, taking out byte 40 drops
    // the first entry and turns the second into 89.
    if (found != seps.end() && *found == at) found = seps.erase(found);
    for (; found != seps.end(); ++found) --*found;
  }
  return 0;
}

bool toLooksLikeTJ(const unsigned char* b, int32_t pos, int32_t end) {
  for (int32_t i = pos; i < end && i < pos + 10; ++i) {
    const unsigned char c = b[i];
    if (std::isdigit(c) || c == 9 || c == 10 || c == 13 || c == 32 || c == '+' || c == '-' || c == '.') continue;
    return c == '(' || c == '<';
  }
  return true;
}

}  // namespace

// Searches the resource dictionaries from the last one added, then the loaded fonts by resource or
// base name, and finally the standard fonts, where it is enough that one name contains the other.
// Returns -1 when nothing matches.
int32_t Pdf_FindFont(PdfDocTD* doc, const std::string& name) {
  PdfPageContentTD& page = Pdf_PageContent(doc);
  for (auto it = page.resources.rbegin(); it != page.resources.rend(); ++it) {
    auto f = it->fonts.find(name);
    if (f != it->fonts.end()) return f->second;
  }
  PdfFontListTD& list = Pdf_Fonts(doc);
  for (size_t i = kPdfStandardFontCount; i < list.fonts.size(); ++i)
    if (list.fonts[i]->resourceName == name || list.fonts[i]->baseFont == name) return static_cast<int32_t>(i);
  // An empty string is found inside any other, so it would match the first standard font below.
  if (name.empty()) return -1;
  for (int32_t i = 0; i < kPdfStandardFontCount; ++i) {
    const std::string& b = list.fonts[static_cast<size_t>(i)]->baseFont;
    if (name.find(b) != std::string::npos || b.find(name) != std::string::npos) return i;
  }
  return -1;
}

// Leaves pos after the ET. Returns 0 at ET or at the end of the content, 1001 when a positioning
// operator or the double quote operator has the wrong operands, 7000 for an array cut short, or
// the code of a failed call.
int Pdf_InterpretTextObject(PdfDocTD* doc, PdfBufferTD* buffer, int32_t& pos) {
  PdfPageContentTD& page = Pdf_PageContent(doc);
  ToObject o{doc, page};
  {
    const PdfGStateTD& s = page.state();
    if (s.fontIndex >= 0) {
      ToOperands ops;
      ops.name = s.fontName;
      ops.hasName = true;
      ops.count = 1;
      ops.v[0] = s.fontSize;
      const int32_t keep = s.fontIndex;
      // The state's font carries on into the object.
      o.runFont = keep;
      // The direction, language and style are worked out again from the font, since a new ToObject
      // starts with none.
      if (const PdfFontEntryTD* f = Pdf_FontAt(doc, keep)) {
        std::string conv;
        uint8_t v = 0;
        if (Pdf_FindPredefinedCMap(conv, f->encodingName.c_str(), v)) o.cmapName = conv, o.vertical = v;
        else o.cmapName = f->encodingName;
        char lang[32] = {};
        if (Pdf_LookupCMapLanguage(f->encodingName.c_str(), lang, sizeof lang, v)) o.language = lang, o.vertical = v;
        if (f->vertical) o.vertical = 1;
        o.runFontName = f->baseFont;
        if (f->baseFont.find("Bold") != std::string::npos || f->baseFont.find("Heavy") != std::string::npos)
          o.styleFlags |= 1;
        if (f->baseFont.find("Italic") != std::string::npos || f->baseFont.find("Oblique") != std::string::npos ||
            f->italicAngle < 0)
          o.styleFlags |= 2;
      }
    }
  }
  ToOperands ops;
  std::vector<ToElement> array;
  bool haveArray = false;
  std::string pending;  // the codes of the last string operand
  bool haveString = false;
  std::string token;
  const unsigned char* b = nullptr;
  int result = 0;
  for (int guard = 0; guard < (1 << 26); ++guard) {
    // Reaching the buffer's end does not finish the content while the page still has something
    // pending.
    if (pos >= buffer->length && !page.hasPending) break;
    if (int rc = Pdf_ContentToken(doc, page, buffer, pos, token)) return rc;
    if (token.empty()) break;
    b = buffer->data;
    if (token.size() >= kPdfMaxContentToken) {
      ops.clear();
      continue;
    }
    if (toIsNumber(token)) {
      ops.push(token);
      continue;
    }
    if (token[0] == '/') {
      // The slash is dropped and at most 255 characters of the name are kept.
      ops.name = token.substr(1, 255);
      ops.hasName = true;
      continue;
    }
    if (token == "(" || token == "<" || token == "[") {
      if (int rc = toCompleteConstruct(doc, buffer, pos, token[0])) return rc;
      // Joining streams may give the buffer new storage, so the pointer is fetched again.
      b = buffer->data;
    }
    if (token == "(") {
      Pdf_ReadShowText(doc, o.runFont >= 0 ? o.runFont : std::max(page.state().fontIndex, 0), b, '(', ')', pending, pos,
                       buffer->length);
      haveString = true;
      continue;
    }
    if (token == "<") {
      pending = toHexCodes(b, pos, buffer->length);
      haveString = true;
      continue;
    }
    if (token == "[") {
      // A bracket that does not open a text array is passed over and its numbers become plain
      // operands. "[3 2] 0 d" thus reaches d as 3, 2 and 0; the "]" must not clear them.
      if (!toLooksLikeTJ(b, pos, buffer->length)) continue;
      array.clear();
      haveArray = true;
      for (;;) {
        // The streams were joined above, so an array still open here has truly run out.
        if (pos >= buffer->length) return 7000;
        std::string t;
        int32_t p = pos;
        Pdf_ReadTokenFromBuffer(b, p, buffer->length, t);
        pos = p;
        if (t.empty()) return 7000;
        if (t == "]") break;
        ToElement e;
        if (t == "(") {
          e.isString = true;
          Pdf_ReadShowText(doc, o.runFont >= 0 ? o.runFont : std::max(page.state().fontIndex, 0), b, '(', ')', e.codes,
                           pos, buffer->length);
        } else if (t == "<") {
          e.isString = true;
          e.codes = toHexCodes(b, pos, buffer->length);
        } else if (toIsNumber(t)) {
          e.number = Pdf_OperandFloat(t);
        } else {
          continue;
        }
        // Elements beyond 1048576 are read but not kept, so pos still ends up after the "]".
        if (array.size() < (1u << 20)) array.push_back(std::move(e));
      }
      continue;
    }
    // Fetched for each operator, because q and Q change which state is the current one.
    PdfGStateTD& s = page.state();
    if (token == "ET") break;
    if (token == "Tj" || token == "'" || token == "\"") {
      if (token == "\"") {
        if (ops.count != 2) {
          result = 1001;
          break;
        }
        s.wordSpacing = ops.v[0];
        s.charSpacing = ops.v[1];
      }
      if (token != "Tj") {
        // T* insists on zero operands, while ops may still hold the two numbers of the double
        // quote operator, so an empty record is passed.
        ToOperands none;
        toPosition(o, "T*", none);
      }
      if (haveString) {
        // toShow advances this by reference. Storing it back lets a following Tj continue where
        // this string ended.
        float offset = o.firstShown ? 0 : o.lineOffset;
        toShow(o, pending, offset);
        o.lineOffset = offset;
        o.firstShown = false;
      }
      haveString = false;
      ops.clear();
    } else if (token == "TJ") {
      if (haveArray) {
        float offset = o.firstShown ? 0 : o.lineOffset;
        const float fs = s.fontSize, hs = s.hScale / 100.0f;
        for (const ToElement& e : array) {
          // At size 12 and scale 100, an element of -250 adds 250 / 1000 * 12 = 3 to the offset.
          if (e.isString) toShow(o, e.codes, offset);
          else offset -= e.number / 1000.0f * fs * (o.vertical ? 1.0f : hs);
        }
        o.lineOffset = offset;
        o.firstShown = false;
      }
      haveArray = false;
      array.clear();
      ops.clear();
    } else if (token == "Tc" || token == "Tf" || token == "TL" || token == "Tr" || token == "Ts" || token == "Tw" ||
               token == "Tz") {
      // The result is not used: a bad text state operator is skipped, whereas a bad positioning
      // operator below ends the object.
      toTextState(o, token, ops);
      ops.clear();
    } else if (token == "Td" || token == "TD" || token == "Tm" || token == "T*") {
      const int rc = toPosition(o, token, ops);
      ops.clear();
      if (rc) {
        result = rc;
        break;
      }
    } else if (token == "q" || token == "Q") {
      if (int rc = token == "q" ? Pdf_PushGState(doc, page) : Pdf_PopGState(doc, page)) return rc;
      ops.clear();
    } else if (token == "cm") {
      // Only the kept operands form the matrix.
      if (ops.count >= 6) {
        const float mm[6] = {ops.v[0], ops.v[1], ops.v[2], ops.v[3], ops.v[4], ops.v[5]};
        Pdf_MatrixMultiply(s.ctm, mm, s.ctm);
      }
      ops.clear();
    } else if (token == "g" || token == "G" || token == "rg" || token == "RG" || token == "k" || token == "K" ||
               token == "sc" || token == "SC" || token == "scn" || token == "SCN") {
      const bool stroke = Pdf_IsStrokeColorOperator(token);
      PdfColorStateTD& c = stroke ? s.stroke : s.fill;
      const int32_t n = std::min(ops.count, 6);
      // The sc family is taken with one, three or four values only; the g, rg and k families pass
      // on the count they have.
      if (token == "g" || token == "G" || token == "rg" || token == "RG" || token == "k" || token == "K" ||
          (n == 1 || n == 3 || n == 4))
        Pdf_SetColorValues(c, ops.v, n);
      ops.clear();
    } else if (token == "w" || token == "j" || token == "J" || token == "M") {
      if (ops.count == 1) {
        if (token == "w") s.lineWidth = ops.v[0];
        else if (token == "j") s.lineJoin = static_cast<int32_t>(ops.v[0]);
        else if (token == "J") s.lineCap = static_cast<int32_t>(ops.v[0]);
        else s.miterLimit = ops.v[0];
      }
      ops.clear();
    } else if (token == "d") {
      // The operand record keeps six numbers: only those are read.
      if (ops.count >= 1) {
        std::fill(s.dash, s.dash + 6, 0.0f);
        const int32_t n = std::min(ops.count - 1, 6);
        for (int32_t i = 0; i < n; ++i) s.dash[i] = ops.v[i];
        s.dashCount = n;
        // The phase is the last operand: 3, 2, 0 gives the dashes 3 and 2 with phase 0. With more
        // than six operands the last was not stored, and the phase becomes 0.
        s.dashPhase = ops.count <= 6 ? ops.v[ops.count - 1] : 0;
      }
      ops.clear();
    } else if (token == "]") {
      // nothing
    } else if (token == "gs") {
      if (ops.hasName) Pdf_ApplyExtGState(doc, ops.name);
      ops.clear();
    } else {
      // An operator not handled here still uses up its operands, so they cannot reach the next
      // one.
      ops.clear();
    }
  }
  return result;
}
