// Text frames of the shape work file: each block holds the object number, the length of
// its records and the records (formats and text) of a line or of paragraphs.
#include <cmath>
#include <sstream>

#include "analyser.h"
#include "line.h"
#include "record_block.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

bool writeLineFormatBlock(std::ostream& out, const CPDFLine& line) {
  ParagraphFormatBlock b;
  const int32_t s = truncToInt(static_cast<double>(line.height) * 20);
  int32_t perLine = s > 0 ? truncToInt(std::fabs(static_cast<double>(line.end) - line.start) * 20 / s * 2) : 0;
  if (perLine <= 0) perLine = 80;
  b.put32<0>(0x1101);
  b.put32<20>(perLine);
  b.put32<24>(s);
  if (line.flags & 0x1000) b.put32<28>(line.listId);
  b.put32<60>(s);
  b.put32<100>(5);
  b.put32<104>(5);
  b.put32<108>(5);
  b.put32<112>(5);
  return b.write(out, 4) && WritePairRecord(out, 20, truncToInt(static_cast<double>(line.start) * 20),
                                             truncToInt(static_cast<double>(line.base) * 20));
}

bool writeParagraphFrameFormat(std::ostream& out, const CPDFPara& p) {
  ParagraphFormatBlock b;
  const int32_t s = truncToInt(static_cast<double>(p.charSize) * 20);
  const double along = p.kind > 0 ? std::fabs(static_cast<double>(p.rect.y2) - p.rect.y1)
                                  : std::fabs(static_cast<double>(p.rect.x2) - p.rect.x1);
  int32_t perLine = s > 0 ? truncToInt(along * 20 / s * 2) : 0;
  if (perLine <= 0) perLine = 80;
  b.put32<0>(0x1101);
  b.put32<20>(perLine);
  b.put32<24>(s);
  if (p.flags & 0x1000) b.put32<28>(p.alternateAttribute);
  if (p.lineCount() >= 2)
    b.put32<40>(std::max(0, truncToInt((static_cast<double>(p.firstLineValue) - p.indentLineValue) * 20)));
  if (std::fabs(p.spacingA) > 0.01f) b.put32<52>(truncToInt(static_cast<double>(p.spacingA) * 20));
  if (std::fabs(p.spacingB) > 0.01f) b.put32<56>(truncToInt(static_cast<double>(p.spacingB) * 20));
  b.put32<60>(truncToInt(static_cast<double>(p.linePitch) * 20));
  b.put32<100>(5);
  b.put32<104>(5);
  b.put32<108>(5);
  b.put32<112>(5);
  b.put32<124>(static_cast<int32_t>(static_cast<uint32_t>(p.boxedMark) | (static_cast<uint32_t>(p.boxStrength) << 8) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(p.firstColourIndex)) << 16)));
  b.put16<128>(p.secondColourIndex);
  return b.write(out, 4) &&
         WritePairRecord(out, 20, truncToInt(static_cast<double>(p.rect.x1) * 20),
                         truncToInt((static_cast<double>(p.rect.y1) - std::fabs(static_cast<double>(p.linePitch))) * 20));
}

}  // namespace

bool CLayoutscan::writeShapeBlock(const std::string& records) {
  RecordBlock<8> head;
  head.put32<0>(nextObjectId);
  head.put32<4>(static_cast<int32_t>(records.size()));
  shapeFile_.write(reinterpret_cast<const char*>(head.bytes), 8);
  shapeFile_.write(records.data(), static_cast<std::streamsize>(records.size()));
  shapeFile_.flush();
  return shapeFile_.good();
}

void CLayoutscan::writeLineTexts(std::ostream& out, const CPDFLine& line, const CPDFText*& previous, bool flushEach) {
  CPDFPage& page = page_;
  float runEnd = 0, edge = 0;
  uint8_t pending = 0;
  int32_t marks = line.markCount;
  for (int32_t idx : line.textIndices) {
    auto it = page.runMap.find(idx);
    if (it == page.runMap.end()) break;
    CPDFText* t = it->second;
    if (!t || (t->flags & 0x340)) continue;
    // The next text: the first on in index order that is neither removed nor consumed.
    const CPDFText* next = nullptr;
    for (auto n = std::next(it); n != page.runMap.end() && !(t->flags & 0x100); ++n) {
      if (!n->second || (n->second->flags & 0x200)) continue;
      if (!(n->second->flags & 0x40)) next = n->second;
      break;
    }
    if (t->prop.size > 11.9f && (options & 0x10)) t->prop.charSpacing -= 1;
    t->writeTextRun(out, &page, edge, runEnd, pending, line.base, previous, marks, line.height, next, false);
    if (flushEach) out.flush();
    previous = t;
  }
}

bool CLayoutscan::writeMarkedLineBlock(const CPDFLine& line) {
  std::ostringstream out;
  writeLineFormatBlock(out, line);
  for (int32_t idx : line.textIndices) {
    auto it = page_.runMap.find(idx);
    if (it == page_.runMap.end()) continue;
    if (!it->second) break;
    if (it->second->flags & 0x100) CPDFText::writeRawChars(out, it->second->text);
  }
  writeShapeBlock(out.str());
  return true;
}

bool CLayoutscan::writeLineBlock(const CPDFLine& line) {
  if (line.textIndices.empty()) return false;
  std::ostringstream out;
  writeLineFormatBlock(out, line);
  const CPDFText* previous = nullptr;
  writeLineTexts(out, line, previous, false);
  return writeShapeBlock(out.str());
}

bool CLayoutscan::writeParagraphBlock(const CPDFPara& para) {
  if (para.lineNumbers.empty()) return false;
  std::ostringstream out;
  writeParagraphFrameFormat(out, para);
  const CPDFText* previous = nullptr;
  for (int32_t ln : para.lineNumbers) {
    auto it = page_.lineMap.find(ln);
    const auto* line = it == page_.lineMap.end() ? nullptr : dynamic_cast<const CPDFLine*>(it->second);
    if (!line || line->textIndices.empty()) break;
    if (line->flags & 0x40) continue;
    writeLineTexts(out, *line, previous, false);
  }
  return writeShapeBlock(out.str());
}

bool CLayoutscan::writeParagraphGroupBlock(const std::vector<int32_t>& paragraphs, const RectTD* frame) {
  std::ostringstream out;
  float end = 0;
  for (int32_t n : paragraphs) {
    auto it = page_.paragraphMap.find(n);
    if (it == page_.paragraphMap.end() || !it->second) continue;
    CPDFPara& p = *it->second;
    const bool vertical = p.kind > 0;
    if (end > 0.1f) {
      const float l = p.charSize + p.linePitch + (vertical ? end - p.rect.x2 : p.rect.y1 - end);
      p.spacingA = std::fmod(l, 10.5f);
      const int32_t k = truncToInt(static_cast<double>(l) / 10.5);
      if (l > 0 && k > 0) CPDFPara::writeEmptyParagraphs(k, out);
      if (p.spacingA < 0) p.spacingA = 0;
    }
    p.writeFormat(out, page_, frame, 0, nullptr, false);
    const CPDFText* previous = nullptr;
    for (int32_t ln : p.lineNumbers) {
      auto l = page_.lineMap.find(ln);
      const auto* line = l == page_.lineMap.end() ? nullptr : dynamic_cast<const CPDFLine*>(l->second);
      if (!line || line->textIndices.empty()) break;
      if (line->flags & 0x40) continue;
      writeLineTexts(out, *line, previous, true);
    }
    WriteCodeValue(out, 10, 0);
    end = vertical ? p.rect.x1 : p.rect.y2;
  }
  writeShapeBlock(out.str());
  return true;
}

}  // namespace LAYOUTSCAN
