// The predefined CMap (or simple encoding) name of a face, and the CMap resources behind it.
#pragma once
#include <cstdint>

#include "resbank/pr_api.h"

// Font languages and CMap variants.
enum : int32_t {
  kLangJapanese = 0,
  kLangNone = 1,
  kLangSimplifiedChinese = 2,
  kLangTraditionalChinese = 3,
  kLangKorean = 4,
};
enum : int32_t { kVariantCodePage = 0, kVariantUcs2 = 1, kVariantUtf16 = 2, kVariantIdentity = 3 };

// Kind: 0 fixed pitch horizontal, 1 fixed pitch vertical, 2 proportional horizontal,
// 3 proportional vertical.
int32_t pdfw_cmapKind(bool fixedPitch, bool vertical);
// Null for a kind, language or variant outside the table.
const char* pdfw_cmapName(int32_t kind, int32_t language, int32_t variant);
// name is one of the four kinds' names of (language, variant).
bool pdfw_isCMapOfKey(const char* name, int32_t language, int32_t variant);
// Variant of Unicode text for the output version (index 0 for PDF 1.0 to 7 for PDF 1.7): UCS-2
// below PDF 1.5, UTF-16 from 1.5; Identity when the font's codes are its glyph ids.
int32_t pdfw_unicodeCMapVariant(int32_t versionIndex, bool identity);
// CID ordering bits: 1 Japan1, 2 GB1, 4 CNS1, 8 Korea1; another ordering gives 0.
uint32_t pdfw_cidOrderingBits(const char* ordering);
// The CMap resources' record of name for the output version; 0, or 1 when they lack it.
int32_t pdfw_findPredefinedCMap(const char* name, int32_t versionIndex, PrCmapDescriptorTD* out);
