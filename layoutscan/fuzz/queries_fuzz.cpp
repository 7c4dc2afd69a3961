// Turns the input into a page of paths and texts for the scripted engine, asks both
// rectangle queries about it, analyses both pages whole (the text and shape work files
// read back whole after the finish), and runs the text flow over its texts. Each item
// takes 13 bytes: a kind byte (even: a path, odd: a text) and six 16-bit coordinates (a path
// takes them as a rectangle or as a line by the kind's second bit).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "../tests/fake_engine.h"
#include "../tests/fake_pdf_engine.h"
#include "../tests/page_steps.h"
#include "../tests/record_reader.h"
#include "layoutscan/layoutscan_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::FakeEngine engine;
  fake::FakeItems items;
  std::vector<PdfItemTD> page;
  float first[2] = {0, 0}, last[2] = {600, 800};
  for (size_t at = 0; at + 13 <= size && page.size() < 4000; at += 13) {
    float v[6];
    for (int k = 0; k < 6; ++k)
      v[k] = static_cast<float>(data[at + 1 + 2 * k] | data[at + 2 + 2 * k] << 8) / 64.0f - 50.0f;
    if (data[at] & 1) {
      fake::TextSpec t;
      t.text = u"x";
      t.x = v[0];
      t.y = v[1];
      page.push_back(items.text(t));
      first[0] = v[2];
      first[1] = v[3];
      last[0] = v[4];
      last[1] = v[5];
    } else if (data[at] & 2) {
      page.push_back(items.path({fake::seg(2, v[0], v[1], v[2], v[3])}, data[at] & 4 ? 13 : 9));
    } else {
      page.push_back(items.path({fake::seg(6, v[0], v[1]), fake::seg(1, v[2], v[3]), fake::seg(1, v[4], v[5])}, 9,
                                1, data[at] & 4 ? 1 : 0));
    }
  }
  engine.doc.pages = {page, page};
  std::istringstream in("%PDF-1.4");
  CLayoutscan* h = nullptr;
  int need = 0;
  if (Layoutscan_OpenPdfFile(&h, &in, &need, 0, nullptr, 1, nullptr) == 0 && Layoutscan_GetPageCount(h) == 2) {
    PointList pts{{first[0], first[1]}, {last[0], last[1]}};
    RectArray out;
    Layoutscan_GetIndicateRectOfPage(h, 1, &pts, &out);
    Layoutscan_GetIndicateRectOfPage(h, 1, &pts, &out);
    int count = 0;
    Layoutscan_GetIndicateRectOfPageByRect(h, 2, first, last, &count, &out);
    for (const RectTD& r : out)
      if (r.x1 > r.x2 || r.y1 > r.y2) __builtin_trap();  // boxes come normalised
  }
  Layoutscan_ClosePdfFile(h);
  h = nullptr;
  std::istringstream again("%PDF-1.4");
  if (Layoutscan_OpenPdfFile(&h, &again, &need, 0, nullptr, size > 0 ? data[0] & 0x1B : 0, nullptr) == 0 &&
      Layoutscan_GetPageCount(h) == 2) {
    int l, r, t, b;
    Layoutscan_GetMargin(h, 2, &l, &r, &t, &b);
    for (int p : {1, 2, 1}) {
      const int rc = Layoutscan_AnalyzePage(h, p);
      if (rc != 0 && rc != 1003) __builtin_trap();
    }
    Layoutscan_GetDattr(h);
    // The work files read back whole: the text records, and the shape frames (object
    // number, length, records) with their records.
    Layoutscan_Finish(h);
    auto whole = [](const char* path) {
      std::ifstream f(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    bool ok = true;
    if (*Layoutscan_GetContents(h)) records::readAll(whole(Layoutscan_GetContents(h)), &ok);
    if (!ok) __builtin_trap();
    if (*Layoutscan_GetShapeContents(h)) {
      const std::string frames = whole(Layoutscan_GetShapeContents(h));
      for (size_t at = 0; at < frames.size();) {
        if (frames.size() - at < 8) __builtin_trap();
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(frames[at + 4 + i])) << (8 * i);
        if (frames.size() - at - 8 < length) __builtin_trap();
        records::readAll(frames.substr(at + 8, length), &ok);
        if (!ok) __builtin_trap();
        at += 8 + length;
      }
    }
  }
  Layoutscan_ClosePdfFile(h);
  // The text flow runs on over the page's texts, in both orderings.
  for (uint32_t options : {0u, 1u}) {
    LAYOUTSCAN::AnalyserTables tables;
    tables.options = options;
    LAYOUTSCAN::CPDFPage model;
    model.owner = &tables;
    model.pageWidth = 12000;
    model.pageHeight = 16000;
    steps::fileRuns(model, page);
    steps::runTextFlow(model);
  }
  return 0;
}
