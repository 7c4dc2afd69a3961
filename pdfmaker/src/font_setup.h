// The values a new PDF font gets when it is set up: a simple font for faces without a CJK
// language, a Type0 font with one CID-keyed descendant for the others.
#pragma once
#include <cstdint>
#include <string>

#include "cmap_choice.h"
#include "font_flags.h"

// Outline metrics of a face at one size, as the font service gives them.
struct FontOutlineMetrics {
  float ascent = 0, descent = 0, italicAngle = 0;
  float avgCharWidth = 0, maxCharWidth = 0;
  float typoAscender = 0, typoDescender = 0;
  int32_t bbox[4] = {0, 0, 0, 0};  // already rounded
};

struct CidSystemInfo {
  std::string registry, ordering;
  int32_t supplement = 0;
};

struct FontDescriptorValues {
  std::string type;
  int32_t ascent = 0, capHeight = 0, descent = 0;
  uint32_t flags = 0;
  int32_t fontBBox[4] = {0, 0, 0, 0};
  int32_t secondBox[4] = {0, 0, 0, 0};
  std::string fontName;
  int32_t italicAngle = 0;
  int32_t stemV = 0;
  int32_t avgWidth = 0, maxWidth = 0, defaultWidth = 0;  // simple fonts only
  float typoAscender = 880, typoDescender = -120;
  float extra[2] = {500, -500};
};

struct DescendantValues {
  std::string type, subtype, baseFont;
  CidSystemInfo cidSystemInfo;
  FontDescriptorValues descriptor;
  int32_t defaultWidth = 0;
};

// What the font table hands in: the parts of its key and the face's facts.
struct FontSetupInput {
  int32_t language = kLangNone;
  int32_t variant = kVariantCodePage;
  std::string baseFont;  // "@" first for a vertical font
  int32_t weight = 400;
  bool italic = false;
  int32_t versionIndex = 4;  // 0 for PDF 1.0 to 7 for PDF 1.7
  FontFacts facts;
  FontOutlineMetrics metrics;      // at size -1000
  FontOutlineMetrics metricsUp;    // at size 1000 (only its box is used)
  float defaultCharWidth = 0;      // at size -1000
  bool hasCidSystemInfo = false;   // CID-keyed CFF faces: their own CIDSystemInfo
  CidSystemInfo fontCidSystemInfo;
};

struct FontSetup {
  uint32_t cidOrdering = 0;
  std::string type, subtype, baseFont, encoding;
  FontDescriptorValues descriptor;  // simple fonts
  DescendantValues descendant;      // Type0 fonts
  PrCmapDescriptorTD cmap{};
  int32_t defaultWidth = 0;
  int32_t language = kLangNone;
  int32_t faceStyle = 0;  // 2 italic
  int32_t faceWeight = 0;
};

// 0, or 3325 when the CMap resources lack the CMap (cmapName then holds it), or 1019 for a
// CID-keyed CFF face without CIDSystemInfo.
int32_t pdfw_setupSimpleFont(const FontSetupInput& in, FontSetup* out);
int32_t pdfw_setupType0Font(const FontSetupInput& in, FontSetup* out, std::string* cmapName);
// The base font name of a vertical font starts with "@": a name without it.
inline std::string pdfw_withoutAt(const std::string& name) {
  return (!name.empty() && name[0] == '@') ? name.substr(1) : name;
}

// Font files whose program is a Type 1 or CFF font.
inline bool isType1File(int32_t t) { return t == kFontFileAfm || t == kFontFilePfm || t == kFontFileOpenType; }

// Language 1 gives a simple font, every other language a Type0 font.
int32_t pdfw_setupFont(const FontSetupInput& in, FontSetup* out, std::string* cmapName);

class C_Pdf;
// The same for a context: a failure is recorded there with its message.
int32_t pdfw_setupFont(C_Pdf& pdf, const FontSetupInput& in, FontSetup* out);
