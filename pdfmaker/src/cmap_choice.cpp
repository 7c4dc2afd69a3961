// Predefined CMap names by kind, language and variant.
#include "cmap_choice.h"

#include <cstring>

namespace {

// [language][variant][kind]
const char* const kNames[5][4][4] = {
    {{"90ms-RKSJ-H", "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V"},
     {"UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UCS2-H", "UniJIS-UCS2-V"},
     {"UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V"},
     {"Identity-H", "Identity-V", "Identity-H", "Identity-V"}},
    {{"WinAnsiEncoding", "WinAnsiEncoding", "WinAnsiEncoding", "WinAnsiEncoding"},
     {"WinAnsiEncoding", "WinAnsiEncoding", "WinAnsiEncoding", "WinAnsiEncoding"},
     {"WinAnsiEncoding", "WinAnsiEncoding", "WinAnsiEncoding", "WinAnsiEncoding"},
     {"Identity-H", "Identity-V", "Identity-H", "Identity-V"}},
    {{"GBK-EUC-H", "GBK-EUC-V", "GBK-EUC-H", "GBK-EUC-V"},
     {"UniGB-UCS2-H", "UniGB-UCS2-V", "UniGB-UCS2-H", "UniGB-UCS2-V"},
     {"UniGB-UTF16-H", "UniGB-UTF16-V", "UniGB-UTF16-H", "UniGB-UTF16-V"},
     {"Identity-H", "Identity-V", "Identity-H", "Identity-V"}},
    {{"ETen-B5-H", "ETen-B5-V", "ETenms-B5-H", "ETenms-B5-V"},
     {"UniCNS-UCS2-H", "UniCNS-UCS2-V", "UniCNS-UCS2-H", "UniCNS-UCS2-V"},
     {"UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniCNS-UTF16-H", "UniCNS-UTF16-V"},
     {"Identity-H", "Identity-V", "Identity-H", "Identity-V"}},
    {{"KSCms-UHC-H", "KSCms-UHC-V", "KSCms-UHC-HW-H", "KSCms-UHC-HW-V"},
     {"UniKS-UCS2-H", "UniKS-UCS2-V", "UniKS-UCS2-H", "UniKS-UCS2-V"},
     {"UniKS-UTF16-H", "UniKS-UTF16-V", "UniKS-UTF16-H", "UniKS-UTF16-V"},
     {"Identity-H", "Identity-V", "Identity-H", "Identity-V"}},
};

}  // namespace

// The sum is the column index of kNames: a proportional vertical face gives 2 + 1 = 3, which for
// Japanese code page text picks "90msp-RKSJ-V".
int32_t pdfw_cmapKind(bool fixedPitch, bool vertical) {
  return (fixedPitch ? 0 : 2) + (vertical ? 1 : 0);
}

const char* pdfw_cmapName(int32_t kind, int32_t language, int32_t variant) {
  // The arguments arrive as kind, language, variant but index the table as language, variant,
  // kind; all three are range checked first, because the lookup below has no check of its own.
  if (kind < 0 || kind > 3 || language < 0 || language > 4 || variant < 0 || variant > 3)
    return nullptr;
  return kNames[language][variant][kind];
}

bool pdfw_isCMapOfKey(const char* name, int32_t language, int32_t variant) {
  if (!name) return false;
  // Tries the four columns of one row. A language or variant outside the table makes each lookup
  // null, so the answer is false rather than an error.
  for (int32_t kind = 0; kind < 4; ++kind) {
    const char* n = pdfw_cmapName(kind, language, variant);
    if (n && std::strcmp(n, name) == 0) return true;
  }
  return false;
}

int32_t pdfw_unicodeCMapVariant(int32_t versionIndex, bool identity) {
  // Identity is decided before the version is looked at, so it holds for old output versions too.
  if (identity) return kVariantIdentity;
  return versionIndex < 5 ? kVariantUcs2 : kVariantUtf16;
}

// The bit is 1 shifted by the position in kOrderings, so reordering that list changes the result.
// The match is exact: "CNS1" is at position 2 and gives 4.
uint32_t pdfw_cidOrderingBits(const char* ordering) {
  if (!ordering) return 0;
  static const char* const kOrderings[] = {"Japan1", "GB1", "CNS1", "Korea1"};
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(ordering, kOrderings[i]) == 0) return 1u << i;
  return 0;
}

int32_t pdfw_findPredefinedCMap(const char* name, int32_t versionIndex, PrCmapDescriptorTD* out) {
  if (!name || !out) return 1;
  // Flag bits above the version index never reach the shift.
  if (versionIndex < 0) versionIndex = 0;
  // With the index held to 0 to 7, the shift below yields a single bit from 1 to 128; index 5
  // becomes 32.
  if (versionIndex > 7) versionIndex = 7;
#ifdef PDFMAKER_HAVE_RESBANK
  return pr_FindCmap(name, int32_t{1} << versionIndex, out, 0);
#else
  // Built without the resource bank, a lookup reports 1, which callers see as a CMap that was not
  // found.
  return 1;
#endif
}
