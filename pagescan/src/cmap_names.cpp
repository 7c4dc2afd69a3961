// The predefined CMaps and encodings the engine knows by name: writing direction, the
// converter's code-set name and the language of the text.
#include <cstring>

#include "engine.h"

namespace {

struct CMapRow {
  const char* name;
  bool vertical;
  const char* converter;
};

const CMapRow kCMaps[] = {
    {"83pv-RKSJ-H", false, "83PV-RKSJ-H"},       {"90ms-RKSJ-H", false, "90MS-RKSJ-H"},
    {"90ms-RKSJ-V", true, "90MS-RKSJ-V"},        {"90msp-RKSJ-H", false, "90MS-RKSJ-H"},
    {"90msp-RKSJ-V", true, "90MS-RKSJ-V"},       {"90pv-RKSJ-H", false, "90PV-RKSJ-H"},
    {"Add-RKSJ-H", false, "ADD-RKSJ-H"},         {"Add-RKSJ-V", true, "ADD-RKSJ-V"},
    {"B5pc-H", false, "B5pc-H"},                 {"B5pc-V", true, "B5pc-V"},
    {"CNS-EUC-H", false, "CNS-EUC-H"},           {"CNS-EUC-V", true, "CNS-EUC-V"},
    {"ETen-B5-H", false, "ETen-B5-H"},           {"ETen-B5-V", true, "ETen-B5-V"},
    {"ETenms-B5-H", false, "ETenms-B5-H"},       {"ETenms-B5-V", true, "ETenms-B5-V"},
    {"Ext-RKSJ-H", false, "EXT-RKSJ-H"},         {"Ext-RKSJ-V", true, "EXT-RKSJ-V"},
    {"EUC-H", false, "EUC-H"},                   {"EUC-V", true, "EUC-V"},
    {"GB-EUC-H", false, "GB-EUC-H"},             {"GB-EUC-V", true, "GB-EUC-V"},
    {"GBK-EUC-H", false, "GBK-EUC-H"},           {"GBK-EUC-V", true, "GBK-EUC-V"},
    {"GBpc-EUC-H", false, "GBpc-EUC-H"},         {"GBpc-EUC-V", true, "GBpc-EUC-V"},
    {"GBKp-EUC-H", false, "GBKp-EUC-H"},         {"GBKp-EUC-V", true, "GBKp-EUC-V"},
    {"H", false, "H"},                           {"Identity-H", false, "IDENTITY"},
    {"Identity-V", true, "IDENTITY"},            {"KSC-EUC-H", false, "KSC-EUC-H"},
    {"KSC-EUC-V", true, "KSC-EUC-V"},            {"KSCms-UHC-H", false, "KSCms-UHC-H"},
    {"KSCms-UHC-V", true, "KSCms-UHC-V"},        {"KSCms-UHC-HW-H", false, "KSCms-UHC-HW-H"},
    {"KSCms-UHC-HW-V", true, "KSCms-UHC-HW-V"},  {"KSCpc-EUC-H", false, "KSCpc-EUC-H"},
    {"UniCNS-UCS2-H", false, "UNICNS-UCS2-H"},   {"UniCNS-UCS2-V", true, "UNICNS-UCS2-V"},
    {"UniGB-UCS2-H", false, "UNIGB-UCS2-H"},     {"UniGB-UCS2-V", true, "UNIGB-UCS2-V"},
    {"UniJIS-UCS2-H", false, "UNIJIS-UCS2-H"},   {"UniJIS-UCS2-V", true, "UNIJIS-UCS2-V"},
    {"UniJIS-UCS2-HW-H", false, "UNIJIS-UCS2-H"}, {"UniJIS-UCS2-HW-V", true, "UNIJIS-UCS2-V"},
    {"UniJIS-UTF16-H", false, "UNIJIS-UCS2-H"},  {"UniJIS-UTF16-V", true, "UNIJIS-UCS2-V"},
    {"UniKS-UCS2-H", false, "UNIKS-UCS2-H"},     {"UniKS-UCS2-V", true, "UNIKS-UCS2-V"},
    {"Unknown-Cmap", false, "UNKNOWN-CMAP"},     {"V", true, "V"},
};

struct LanguageRow {
  const char* name;
  const char* language;
  bool vertical;
};

const LanguageRow kLanguages[] = {
    {"WinAnsiEncoding", "English", false}, {"MacRomanEncoding", "English", false},
    {"MacExpertEncoding", "English", false},
    {"83pv-RKSJ-H", "Japanese", false},    {"90ms-RKSJ-H", "Japanese", false},
    {"90ms-RKSJ-V", "Japanese", true},     {"UniJIS-UCS2-H", "Japanese", false},
    {"UniJIS-UCS2-V", "Japanese", true},   {"90msp-RKSJ-H", "Japanese", false},
    {"90msp-RKSJ-V", "Japanese", true},    {"UniJIS-UCS2-HW-H", "Japanese", false},
    {"UniJIS-UCS2-HW-V", "Japanese", true}, {"90pv-RKSJ-H", "Japanese", false},
    {"Add-RKSJ-H", "Japanese", false},     {"Add-RKSJ-V", "Japanese", true},
    {"EUC-H", "Japanese", false},          {"EUC-V", "Japanese", true},
    {"Ext-RKSJ-H", "Japanese", false},     {"Ext-RKSJ-V", "Japanese", true},
    {"H", "Japanese", false},              {"V", "Japanese", true},
    {"UniJIS-UTF16-H", "Japanese", false}, {"UniJIS-UTF16-V", "Japanese", true},
    {"GB-EUC-H", "Chinese", false},        {"GB-EUC-V", "Chinese", true},
    {"GBKp-EUC-H", "Chinese", false},      {"GBKp-EUC-V", "Chinese", true},
    {"GBK-EUC-H", "Chinese", false},       {"GBK-EUC-V", "Chinese", true},
    {"GBpc-EUC-H", "Chinese", false},      {"GBpc-EUC-V", "Chinese", true},
    {"GBpc-EUC-UCS2C", "Chinese", false},  {"GBpc-EUC-UCS2", "Chinese", false},
    {"UniGB-UCS2-H", "Chinese", false},    {"UniGB-UCS2-V", "Chinese", true},
    {"B5pc-H", "ChineseT", false},         {"B5pc-V", "ChineseT", true},
    {"ETen-B5-H", "ChineseT", false},      {"ETen-B5-V", "ChineseT", true},
    {"ETenms-B5-H", "ChineseT", false},    {"ETenms-B5-V", "ChineseT", true},
    {"CNS-EUC-H", "ChineseT", false},      {"CNS-EUC-V", "ChineseT", true},
    {"UniCNS-UCS2-H", "ChineseT", false},  {"UniCNS-UCS2-V", "ChineseT", true},
    {"B5pc-UCS2C", "ChineseT", false},     {"Eten-B5-UCS2", "ChineseT", false},
    {"KSC-EUC-H", "Korean", false},        {"KSC-EUC-V", "Korean", true},
    {"KSCms-UHC-H", "Korean", false},      {"KSCms-UHC-V", "Korean", true},
    {"KSCms-UHC-HW-H", "Korean", false},   {"KSCms-UHC-HW-V", "Korean", true},
    {"KSCpc-EUC-H", "Korean", false},      {"UniKS-UCS2-H", "Korean", false},
    {"UniKS-UCS2-V", "Korean", true},      {"KSCpc-EUC-UCS2C", "Korean", false},
    {"KSCms-UHC-UCS2", "Korean", false},
};

static_assert(sizeof kCMaps / sizeof kCMaps[0] == 52, "52 predefined CMaps");
static_assert(sizeof kLanguages / sizeof kLanguages[0] == 58, "58 language rows");

// Names compare byte for byte; of two rows with one name the first counts.
const CMapRow* findCMap(const char* name) {
  if (!name || !*name) return nullptr;
  for (const CMapRow& r : kCMaps)
    if (std::strcmp(r.name, name) == 0) return &r;
  return nullptr;
}

}  // namespace

bool Pdf_IsVerticalCMap(const char* name, uint8_t& vertical) {
  const CMapRow* r = findCMap(name);
  if (!r) return false;
  vertical = r->vertical;
  return true;
}

bool Pdf_FindPredefinedCMap(std::string& converterName, const char* name, uint8_t& vertical) {
  const CMapRow* r = findCMap(name);
  if (!r) return false;
  vertical = r->vertical;
  converterName = r->converter;
  return true;
}

bool Pdf_LookupCMapLanguage(const char* name, char* language, size_t size, uint8_t& vertical) {
  if (!name || !*name) return false;
  for (const LanguageRow& r : kLanguages)
    if (std::strcmp(r.name, name) == 0) {
      if (*r.language && size) {
        std::strncpy(language, r.language, size - 1);
        language[size - 1] = 0;
      }
      vertical = r.vertical;
      return true;
    }
  return false;
}

void Pdf_CopyWideString(char16_t* destination, const char16_t* source) {
  do {
    *destination++ = *source;
  } while (*source++);
}

bool Pdf_FindWideString(const char16_t* text, const char16_t* pattern) {
  return std::u16string_view(text).find(std::u16string_view(pattern)) != std::u16string_view::npos;
}

bool Pdf_WideStringEquals(const char16_t* a, const char16_t* b) {
  return std::u16string_view(a) == std::u16string_view(b);
}
