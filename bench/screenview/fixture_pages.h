// The benchmarks' pages: the page-viewport elements of the painter's fixture
// pages without text or images, repeated until there are `pages`.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fixture_loader.h"

namespace screenview_bench {

inline const char* const kFixtures[] = {"crop_marks",      "dashed_round",   "diagonal",           "groove_thin",
                                 "page_bleed",      "rotated_refused", "rotation_angle",    "rounded_background",
                                 "shadow",          "table_passes",   "wave_border",        "no_marks"};

// The page-viewport elements of every fixture, repeated until there are kPages.
inline std::string document(int count) {
  std::vector<std::string> pages;
  for (const char* name : kFixtures) {
    std::ifstream in(std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pages/" + name + ".xml");
    std::stringstream s;
    s << in.rdbuf();
    const std::string xml = s.str();
    for (size_t at = 0; (at = xml.find("<page-viewport", at)) != std::string::npos;) {
      const size_t open = xml.find('>', at);
      if (open == std::string::npos) break;
      const size_t close = xml[open - 1] == '/' ? open + 1 : xml.find("</page-viewport>", at);
      if (close == std::string::npos) break;
      const size_t end = xml[open - 1] == '/' ? close : close + 16;
      pages.push_back(xml.substr(at, end - at));
      at = end;
    }
  }
  std::string out = "<document>";
  for (int i = 0; i < count; ++i) out += pages[static_cast<size_t>(i) % pages.size()];
  return out + "</document>";
}

// The pages as fixture XML at xml and, through the PDF device, as the peer's PDF at pdf.
inline void writeDocumentFiles(const std::string& text, const std::string& folder, const std::string& xml,
                               const std::string& pdf) {
  std::ofstream(xml) << text;
  auto f = drawout_test::loadFixtureText(text, folder);
  QelRender::RenderPDF device(f.get());
  device.open(pdf.c_str());
  for (int n = 1; QelEngine::Area* p = f->getPage(n); ++n) QelRender::renderPage(&device, p);
  device.finish();
}

}  // namespace screenview_bench
