// Text runs as records of the text work file: character formats, text records, and the
// gaps between runs.
#include <cmath>
#include <cstring>

#include "page.h"
#include "record_block.h"
#include "text.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

bool unitIsSpaceAt(const std::string& s, size_t at) {
  const unsigned u = static_cast<unsigned char>(s[at]) | (static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 8);
  return u == 0x20 || u == 0x3000;
}

bool near01(float a, float b) { return std::fabs(a - b) <= 0.01f; }

}  // namespace

bool writeGap(std::ostream& out, float gap) {
  int32_t steps = 0, spacing;
  if (gap < 32.4f) {
    spacing = truncToInt(static_cast<double>(gap) * 20);
  } else {
    steps = truncToInt(static_cast<double>(gap) / 36 + 0.11);
    spacing = std::max(0, truncToInt((static_cast<double>(gap) - 36.0 * steps) * 20));
  }
  CharFormatBlock b;
  b.put32<24>(200);
  b.put32<32>(100);
  b.put32<36>(100);
  b.put32<48>(spacing);
  bool ok = b.write(out, 5);
  for (int32_t i = 0; i < steps && ok; ++i) ok = WriteCodeValue(out, 19, 0);
  return ok;
}

bool CPDFText::writeRawChars(std::ostream& out, const std::string& units) {
  if (units.empty()) return out.good();
  if (!WriteCodeValue(out, 6, static_cast<int32_t>(units.size()))) return false;
  out.write(units.data(), static_cast<std::streamsize>(units.size()));
  out.flush();
  return out.good();
}

bool CPDFText::sameTextFormat(const CPDFText& o) const {
  const CPDFTxtProp& a = prop;
  const CPDFTxtProp& b = o.prop;
  return near01(a.size, b.size) && a.fontIndex == b.fontIndex && a.stateWord == b.stateWord &&
         std::memcmp(a.matrixA, b.matrixA, sizeof a.matrixA) == 0 &&
         std::memcmp(a.stateBlock, b.stateBlock, sizeof a.stateBlock) == 0 &&
         std::memcmp(a.fillColour, b.fillColour, sizeof a.fillColour) == 0 &&
         std::memcmp(a.strokeBlock, b.strokeBlock, sizeof a.strokeBlock) == 0 && a.colourIndex == b.colourIndex &&
         near01(a.charSpacing, b.charSpacing) && near01(a.wordSpacing, b.wordSpacing) && near01(a.hScale, b.hScale) &&
         near01(a.stateFloatA, b.stateFloatA) && near01(a.stateFloatB, b.stateFloatB) && a.stateByte == b.stateByte &&
         a.vertical == b.vertical && a.styleFlags == b.styleFlags && a.matrix[0] == b.matrix[0] &&
         a.matrix[1] == b.matrix[1] && a.matrix[2] == b.matrix[2] && a.matrix[3] == b.matrix[3] &&
         a.angle == b.angle && a.spare1 == b.spare1 && mark == o.mark && mark2 == o.mark2;
}

bool CPDFText::writeCharFormat(std::ostream& out, CPDFObj* page, float shift, int32_t pendingMarks, bool) {
  if (!dynamic_cast<CPDFPage*>(page)) return false;
  CPDFTxtProp& p = prop;
  // Glyphs set with spacing come out wider in the converted document; larger sizes more so.
  // Single precision throughout: 1 less 0.1 and 0.2 gives 14 twips, less 0.2 more 10.
  float spacing = p.charSpacing - 0.1f;
  if (p.size > 25) spacing -= 0.2f;
  if (p.size > 50) spacing -= 0.2f;
  p.charSpacing = spacing;
  CharFormatBlock b;
  int32_t f = (p.styleFlags & 1) ? 0x4 : 0;
  if (pendingMarks > 0) f |= 0x1000;
  b.put32<0>(f);
  b.put32<16>(p.fontIndex);
  b.put32<24>(truncToInt(static_cast<double>(p.size) * 20));
  b.put16<28>(p.colourIndex);
  b.put32<32>(100);
  b.put32<36>(truncToInt(p.hScale));
  const float mag = std::fabs(shift);
  if (mag > 1) {
    const bool above = p.isVertical() ? shift > 0 : shift < 0;
    if (above) b.put32<40>(truncToInt(static_cast<double>(mag) * 20));
    else b.put32<44>(truncToInt(static_cast<double>(mag) * 20));
  }
  b.put32<48>(truncToInt(static_cast<float>(spacing * 20.0f)));
  if ((p.spare1 & 1) && !(p.spare1 & 2)) {
    b.put32<52>(p.spare2);
    b.put32<56>(p.spare3);
  }
  if (p.spare1 & 2) {
    b.put32<68>(p.spare2);
    b.put32<72>(p.spare3);
  }
  b.put32<84>(mark);
  b.put16<88>(mark2);
  if (p.styleFlags & 2) b.put32<100>(18);
  if ((flags & 0x800) && linkA >= 0) b.put8<104>(linkA & 0xff);
  return b.write(out, 5);
}

bool CPDFText::writeRunChars(std::ostream& out, CPDFObj* page, int32_t& pendingMarks, bool firstInLine) {
  const size_t L = text.size();
  if (L == 0) return out.good();
  const int32_t p = pendingMarks;
  if (p == 0) return writeRawChars(out, text);
  if (static_cast<size_t>(p) < L / 2) {
    // The list mark under its own format, then the rest under a plain one.
    const size_t head = 2 * static_cast<size_t>(p);
    if (!writeRawChars(out, text.substr(0, head))) return false;
    if (!writeCharFormat(out, page, 0, 0, firstInLine)) return false;
    pendingMarks = 0;
    return writeRawChars(out, text.substr(head));
  }
  pendingMarks = p - static_cast<int32_t>(L / 2);
  return writeRawChars(out, text);
}

bool CPDFText::writeTextRun(std::ostream& out, CPDFObj* page, float& lineEdge, float& runEnd, uint8_t& formatPending,
                            float lineBase, const CPDFText* previous, int32_t& pendingMarks, float lineHeight,
                            const CPDFText* next, bool firstInLine) {
  if (!dynamic_cast<CPDFPage*>(page)) return false;
  CPDFTxtProp& p = prop;
  const bool vertical = p.isVertical();
  lineEdge = vertical ? p.y : p.x;
  if (firstInLine && p.charSpacing > 0.1f) p.charSpacing = 0;
  float shift, gap = 0;
  if (!vertical) {
    shift = p.y - lineBase;
    if (next) gap = next->prop.box.x1 - p.box.x2;
  } else {
    shift = p.x - lineBase;
    if (next) gap = next->prop.box.y1 - p.box.y2;
  }
  if (std::fabs(lineHeight - p.size) < 1) {
    shift = 0;
  } else if (shift < 0) {
    shift = std::max(shift, -p.size / 3);
  } else if (lineHeight - shift < 2 * p.size / 3) {
    shift = lineHeight / 3;
  }
  if ((flags & 0x240) || ((flags & 0x100) && !firstInLine)) return true;
  const int32_t marksAtStart = pendingMarks;
  if (std::fabs(lineEdge - runEnd) > 0.001f && runEnd > 1 && pendingMarks == 0) {
    if (!writeGap(out, lineEdge - runEnd)) return false;
    formatPending = 1;
  }
  // The white space to the next run, less whole 36-point steps, spread over the characters.
  if (gap < 0) gap = 0;
  const int32_t k = truncToInt(static_cast<double>(gap) / 36);
  const float rest = gap - 36.0f * static_cast<float>(k);
  const float per = charCount() > 0 ? static_cast<float>(charCount()) * 1.2f : static_cast<float>(text.size()) / 2;
  if (per > 0) p.charSpacing += rest / per;
  const float spread = p.charSpacing;

  if (p.wordSpacing > 5 || (flags & 0x800)) {
    // Word by word: the spaces carry the word spacing as character spacing, and a page
    // number field stands in for the units from linkB to linkC.
    const std::string saved = text;
    const float savedWordSpacing = p.wordSpacing;
    p.wordSpacing = 0;
    const bool field = (flags & 0x800) != 0;
    bool fieldDone = false, toggle = false;
    size_t pos = 0;
    const size_t len = saved.size() & ~static_cast<size_t>(1);
    bool ok = true;
    while (pos < len && ok) {
      p.charSpacing = spread;
      size_t end = pos;
      bool atField = false;
      for (; end < len; end += 2) {
        const bool atLinkB = linkB >= 0 && static_cast<size_t>(linkB) == end && !fieldDone;
        if (field && atLinkB) {
          atField = true;
          break;
        }
        if (unitIsSpaceAt(saved, end) || (!field && atLinkB)) {
          if (toggle) {
            toggle = false;
          } else {
            toggle = true;
            p.charSpacing = savedWordSpacing;
            end += 2;
          }
          break;
        }
      }
      text = saved.substr(pos, end - pos);
      if (!text.empty()) {
        if (!writeCharFormat(out, page, shift, pendingMarks, false)) {
          text = saved;
          return false;
        }
        ok = writeRunChars(out, page, pendingMarks, false);
      }
      if (atField) {
        fieldDone = true;
        ok = ok && WriteCodeValue(out, 18, 0);
        const size_t resume = linkC > 0 ? static_cast<size_t>(linkC) : end;
        pos = resume > end ? resume : end;
      } else {
        pos = end;
      }
    }
    text = saved;
    p.wordSpacing = savedWordSpacing;
    p.charSpacing = spread;
    if (!ok) return false;
  } else {
    if (!previous || !sameTextFormat(*previous) || formatPending || std::fabs(shift) > 1 ||
        (marksAtStart > 0 && pendingMarks == 0)) {
      if (!writeCharFormat(out, page, shift, pendingMarks, firstInLine)) return false;
      formatPending = 0;
    }
    if (!writeRunChars(out, page, pendingMarks, firstInLine)) return false;
  }
  runEnd = p.width + lineEdge;
  return out.good();
}

}  // namespace LAYOUTSCAN
