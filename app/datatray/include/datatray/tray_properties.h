// The read-only summary of the page object an image, seal or page object
// entry of the data tray holds: its kind, count, format, size, end points,
// scaling, trimming, natural size and pixel size, as the dialog's grid shows
// them.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

class CToolDataTrayInfo;

struct CPWTrayProperty {
  unsigned id = 0;  // the caption's resource id
  icu::UnicodeString caption;
  icu::UnicodeString value;
  bool isCheck = false;
  bool checked = false;
  std::vector<CPWTrayProperty> children;  // a category's or group's items

  const CPWTrayProperty* Find(unsigned itemId) const;
};

// What the preview knows of the picture it shows.
struct CPWTrayPreviewFacts {
  icu::UnicodeString format;  // "BMP", "PNG" ... or "Unknown"
  SIZE pixels{0, 0};
};

// The format and pixel size of a picture file.
CPWTrayPreviewFacts TrayPreviewFactsOf(const icu::UnicodeString& path);

// The categories "一般" and "サイズ" for an entry of kind 2 to 4 with a
// stored object (empty otherwise); unit 0 millimetres, 1 inches. The stored
// object's frame is moved to the origin when its position is shown.
std::vector<CPWTrayProperty> BuildTrayPropertySummary(CToolDataTrayInfo& entry, int unit,
                                                      const CPWTrayPreviewFacts& preview);
