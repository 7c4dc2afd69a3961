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

// Pages of text and images: a heading, body lines set to their measure and six
// images (the photograph at `photo`, reduced; the image service's test images
// 1:1, enlarged and with transparency), `count` times with the lines varied.
inline std::string textAndImageDocument(int count, const std::string& photo) {
  const std::string images = std::string(FORMPEN_SOURCE_DIR) + "/imagesvc/tests/data/";
  const char* words[] = {"Formatted", "pages", "of", "text", "and", "images", "drawn", "through", "the", "device",
                         "context", "at", "one", "hundred", "fifty", "dots", "an", "inch"};
  std::string out = "<document>";
  for (int n = 0; n < count; ++n) {
    out += "<page-viewport id=\"p" + std::to_string(n) + "\" rect=\"0 0 595 842\">";
    out += "<block id=\"h\" rect=\"50 40 545 70\"><line id=\"hl\" rect=\"50 40 545 70\" line=\"19.8 2.7\">"
           "<text id=\"ht\" rect=\"50 40 400 70\" align=\"50 64\" font-size=\"22pt\" font-family=\"DejaVu Sans\">"
           "Page " + std::to_string(n + 1) + " of the report</text></line></block>";
    out += "<block id=\"body\" rect=\"50 80 545 400\">";
    for (int l = 0; l < 24; ++l) {
      std::string line;
      for (int w = 0; w < 9; ++w) line += std::string(w ? " " : "") + words[(n * 7 + l * 5 + w * 3) % 18];
      const int y = 80 + l * 13;
      const std::string r = "50 " + std::to_string(y) + " 545 " + std::to_string(y + 13);
      out += "<line id=\"l" + std::to_string(l) + "\" rect=\"" + r + "\" line=\"9 2\"><text id=\"t" + std::to_string(l) +
             "\" rect=\"" + r + "\" align=\"50 " + std::to_string(y + 10) + "\" ipd=\"495\" font-size=\"10pt\" "
             "font-family=\"DejaVu Sans\">" + line + "</text></line>";
    }
    out += "</block>";
    out += "<graphic id=\"photo\" rect=\"50 420 350 620\" image=\"" + photo + "\"/>";
    out += "<graphic id=\"big\" rect=\"370 420 545 529\" image=\"" + images + "jpeg_rgb.jpg\"/>";
    out += "<graphic id=\"alpha\" rect=\"370 540 545 649\" image=\"" + images + "png_rgba8.png\"/>";
    out += "<graphic id=\"one\" rect=\"50 640 67.75 657.25\" image=\"" + images + "gif_256.gif\"/>";
    out += "<graphic id=\"mask\" rect=\"100 640 155.5 674.5\" image=\"" + images + "gif_transparent.gif\"/>";
    out += "<graphic id=\"tiff\" rect=\"180 640 290 709\" image=\"" + images + "tiff_rgb8_lzw.tif\"/>";
    out += "</page-viewport>";
  }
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
