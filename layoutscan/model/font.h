// Font objects: a font of the analyser's font table, its target face and its widths.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "layoutscan/layoutscan_api.h"
#include "obj.h"
#include "pagescan/pdf_items.h"

namespace QXFontService_NS {
class FS_FontInfo;
}

namespace LAYOUTSCAN {

// The name field of the engine's font record, up to its first zero byte.
inline std::string recordName(const PdfFontRecordTD& r) {
  return std::string(r.fontName, strnlen(r.fontName, sizeof r.fontName));
}

class CPDFText;

struct FontDatabaseEntryTD {
  FontTableEntryTD entry;
  std::string targetName;       // Windows-31J
  std::string pdfName;
};

struct InstalledFontTD {
  std::u16string faceName;
  std::u16string secondName;
  uint8_t charset = 0;
  uint8_t pitchAndFamily = 0;   // bit 0: fixed pitch
  std::u16string fullName;
  std::u16string furtherName;
};

class CPDFFont : public CPDFObj {
public:
  CPDFFont();
  CPDFFont(int32_t engineIndex, int32_t fontIndex, const std::u16string& name,
           const std::string& encoding, const PdfFontRecordTD* record);
  ~CPDFFont() override;
  CPDFFont(const CPDFFont&) = delete;
  CPDFFont& operator=(const CPDFFont&) = delete;

  void setName(const std::u16string& n) { name = n; }
  void setEntryName(const std::u16string& n);
  bool lookupStandard();
  bool deriveEntry();
  void chooseSubstitute(const PdfFontRecordTD& record);
  bool matchFontDatabase(const std::vector<InstalledFontTD>& installed,
                         const std::vector<FontDatabaseEntryTD>& database,
                         const PdfFontRecordTD& record);
  bool createServiceFont();
  bool measureText(CPDFText& text, const int* cjkUniform);

  std::u16string entryName() const;
  // The font service's report when no font could be made.
  std::string lastError;

  PdfFontRecordTD record;
  std::u16string name;
  int32_t engineIndex = -1;
  int32_t fontIndex = -1;
  std::string encoding;
  int32_t databaseIndex = -1;
  uint8_t bold = 0;
  uint8_t italic = 0;
  FontTableEntryTD entry;
  std::unique_ptr<QXFontService_NS::FS_FontInfo> fontInfo;
  std::map<uint16_t, float> widthCache;
};

// True for the 14 standard PDF font names.
bool isStandardLatinFont(const std::u16string& name);

}  // namespace LAYOUTSCAN
