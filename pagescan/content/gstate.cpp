// The graphics-state stack, cm, colour values and the drawing-order map.
#include <cmath>
#include <cstdlib>

#include "content.h"

// Keeps the graphics-state stack of the document's page-content record, which is made and reset on
// first use and shared by the calls that follow. Operators change the state at page.current: push
// copies it one level up, pop steps back down. Operand text becomes numbers here, feeding matrices
// and colours. Recorded items take their drawing order from a counter in the same record.
PdfPageContentTD& Pdf_PageContent(PdfDocTD* doc) {
  if (!doc->pageContent) {
    doc->pageContent = std::make_shared<PdfPageContentTD>();
    doc->pageContent->reset();
  }
  return *doc->pageContent;
}

// Text that is no number gives 0, and so does a value that overflows to infinity, such as 1e60.
float Pdf_OperandFloat(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  return std::isfinite(v) ? v : 0.0f;
}

int32_t Pdf_OperandInt(const std::string& text) {
  if (text.empty()) return 0;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int Pdf_PushGState(PdfDocTD* doc, PdfPageContentTD& page) {
  (void)doc;
  if (page.current < 0 || static_cast<size_t>(page.current) >= page.stack.size()) return 7000;
  if (page.current + 1 >= kPdfMaxStateDepth) return 7000;
  // Cleared before the copy, so neither the saved state nor the new one carries the bit; pop
  // resets the clip of a state that has gained it since.
  page.state().clipMode &= ~0x4;
  // Copied by value, because push_back may move the stack and leave a reference into it dangling.
  PdfGStateTD copy = page.state();
  ++page.current;
  if (static_cast<size_t>(page.current) < page.stack.size())
    page.stack[static_cast<size_t>(page.current)] = std::move(copy);
  else
    page.stack.push_back(std::move(copy));
  return 0;
}

int Pdf_PopGState(PdfDocTD* doc, PdfPageContentTD& page) {
  (void)doc;
  PdfGStateTD& s = page.state();
  if (s.clipMode & 0x4) {
    s.clipMode = 0;
    s.clipPath = -1;
  }
  if (page.current <= 0) return 7000;
  --page.current;
  if (page.stack.size() > static_cast<size_t>(page.current) + 1) page.stack.pop_back();
  return 0;
}

int Pdf_ConcatMatrix(PdfPageContentTD& page, PdfGStateTD& state, PdfOperandsTD& ops) {
  float m[6] = {1, 0, 0, 1, 0, 0};
  const int32_t n = std::min(ops.count, 8);
  const bool enough = n >= 6;
  // The last six operands make the matrix: with seven, slots 1 to 6 are read.
  if (enough)
    for (int i = 0; i < 6; ++i) m[i] = Pdf_OperandFloat(ops.slots[static_cast<size_t>(n - 6 + i)]);
  if (page.transformMode) {
    PdfTransformRecordTD t;
    std::copy(m, m + 6, t.m);
    page.transforms.push_back(t);
    Pdf_RecordListMark(page, 21, static_cast<int32_t>(page.transforms.size()) - 1);
    // In this mode the matrix lives in the record, so ctm goes back to identity instead of
    // accumulating.
    const float id[6] = {1, 0, 0, 1, 0, 0};
    std::copy(id, id + 6, state.ctm);
    return enough ? 0 : 6000;
  }
  if (!enough) return 6000;
  Pdf_MatrixMultiply(state.ctm, m, state.ctm);
  return 0;
}

// Goes from the bottom state up to the current one, keeping first occurrences: {1, 2} then {2, 5}
// gives 1, 2, 5.
void Pdf_GatherClipIndices(const PdfPageContentTD& page, std::vector<int32_t>& indices) {
  indices.clear();
  for (int32_t i = 0; i <= page.current && static_cast<size_t>(i) < page.stack.size(); ++i)
    for (int32_t c : page.stack[static_cast<size_t>(i)].clipIndices)
      if (std::find(indices.begin(), indices.end(), c) == indices.end()) indices.push_back(c);
}

void Pdf_SetColorValues(PdfColorStateTD& colour, const float* v, int32_t count) {
  auto unit = [](float x) { return x < 0 ? 0.0f : (x > 1 ? 1.0f : x); };
  switch (count) {
    case 1:
      colour.red = colour.green = colour.blue = unit(v[0]);
      colour.kind = 1;
      break;
    case 3:
      colour.red = unit(v[0]), colour.green = unit(v[1]), colour.blue = unit(v[2]);
      colour.kind = 2;
      break;
    case 4: {
      float rgb[3];
      Pdf_CmykToRgb(v[0], v[1], v[2], v[3], rgb);
      colour.red = rgb[0], colour.green = rgb[1], colour.blue = rgb[2];
      colour.kind = 3;
      break;
    }
    default:
      return;
  }
  colour.components = count;
  colour.number = 0;
  // The operands are kept unclamped beside the clamped RGB: a gray of 1.5 gives red 1 but
  // values[0] 1.5.
  for (int i = 0; i < 4; ++i) colour.values[i] = i < count ? v[i] : 0;
}

// Returns the number the item was given, which is also its key in formOrder inside a form.
int32_t Pdf_RecordListMark(PdfPageContentTD& page, int32_t kind, int32_t index) {
  page.order.push_back({kind, index});
  if (!page.formPath.empty()) page.formOrder.emplace(page.orderNumber, PdfOrderEntryTD{kind, index});
  return page.orderNumber++;
}
