// The header and footer pre-scan of a document: per page, the small texts, rules,
// graphics and images of the top and bottom tenth, the limits of the running header
// and footer, and which band texts repeat from page to page.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphic.h"
#include "image.h"
#include "orderings.h"
#include "pagescan/pdf_items.h"
#include "text.h"

namespace LAYOUTSCAN {

// One page's candidate texts of one band.
struct BandTextEntry {
  LineOrderMap positions;       // (across, along, 0, index into texts)
  std::vector<std::unique_ptr<CPDFText>> texts;
  std::string joined;           // the kept texts' UTF-16LE bytes in content order
  float fontSize = 0;
  int32_t hasPageNumber = 0;
};

// A page's band record: the body's top and bottom, where the header ends and the
// footer begins (-1: none).
struct PageBand {
  float bodyTop = 0;
  float headerBottom = -1;
  float bodyBottom = 0;
  float footerTop = -1;
};

struct BandScanTD {
  std::map<int32_t, BandTextEntry> headerTexts, footerTexts;
  std::map<int32_t, std::vector<std::unique_ptr<CPDFGraphic>>> headerGraphics, footerGraphics;
  // The band images; the first sighting of an image object on a page wrote its work file.
  std::map<int32_t, std::vector<std::unique_ptr<CPDFImage>>> headerImages, footerImages;
  std::map<int32_t, PageBand> pageBands;
  std::map<std::string, std::vector<int32_t>> headerTextPages, footerTextPages;
  int32_t firstPageNumber = 0;
};

}  // namespace LAYOUTSCAN
