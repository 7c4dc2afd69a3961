// Setting up a new font: kind, encoding or predefined CMap, CIDSystemInfo and descriptor values.
#include "font_setup.h"

#include <cstring>

#include "pdf_context.h"

namespace {

// The cast drops the fraction toward zero instead of rounding: 880.7 gives 880 and -120.6 gives
// -120.
int32_t truncated(float v) { return static_cast<int32_t>(v); }

// Fills what simple and descendant descriptors share. The three width fields are left out, because
// only pdfw_setupSimpleFont adds them.
void fillDescriptor(FontDescriptorValues& d, const FontSetupInput& in, uint32_t flags) {
  const FontOutlineMetrics& m = in.metrics;
  d.type = "FontDescriptor";
  d.ascent = truncated(m.ascent);
  // FontOutlineMetrics carries no cap height, so the ascent stands in for it.
  d.capHeight = d.ascent;
  // The sign flips here: a metric descent of 120.6 is stored as -120, below the baseline as PDF
  // descriptors have it.
  d.descent = truncated(-m.descent);
  d.flags = flags;
  for (int i = 0; i < 4; ++i) {
    d.fontBBox[i] = m.bbox[i];
    d.secondBox[i] = in.metricsUp.bbox[i];
  }
  d.fontName = in.baseFont;
  d.italicAngle = truncated(m.italicAngle);
  d.stemV = 0;
  // A zero typoAscender counts as not given, and the defaults 880 and -120 stay. Both values are
  // replaced together so the pair always has one source.
  if (m.typoAscender != 0) {
    d.typoAscender = m.typoAscender;
    d.typoDescender = m.typoDescender;
  }
}

void fillFace(FontSetup* out, const FontSetupInput& in) {
  out->language = in.language;
  out->faceStyle = in.italic ? 2 : 0;
  out->faceWeight = in.weight;
}

bool isTrueTypeFile(int32_t t) {
  return t == kFontFileTrueType || t == kFontFileCollection || t == kFontFileOpenTypeCid ||
         t == kFontFileDfont;
}

}  // namespace

int32_t pdfw_setupSimpleFont(const FontSetupInput& in, FontSetup* out) {
  const uint32_t flags = pdfw_fontDescriptorFlags(in.facts);
  out->type = "Font";
  out->baseFont = in.baseFont;
  const int32_t fileType = in.facts.fileType;
  if (isType1File(fileType)) {
    const int32_t scheme = in.facts.encodingScheme;
    if (scheme != 0) {
      out->subtype = "Type1";
      // A symbolic font gets no encoding name, which leaves its built-in encoding in force.
      if (!(flags & kFlagSymbolic)) {
        if (scheme == 2) out->encoding = "WinAnsiEncoding";
        else if (scheme == 3) out->encoding = "MacRomanEncoding";
        else if (scheme == 4) out->encoding = "MacExpertEncoding";
      }
    }
  } else if (isTrueTypeFile(fileType)) {
    out->subtype = "TrueType";
    // A glyph-id font of a vertical face ("@") is written vertically: Identity-V.
    const bool vertical = !in.baseFont.empty() && in.baseFont[0] == '@';
    const char* name = pdfw_cmapName(pdfw_cmapKind(false, vertical), kLangNone, in.variant);
    out->encoding = name ? name : "WinAnsiEncoding";
    // Type 1 fonts skip this branch and keep 0. The descriptor copies the value further down, so
    // it must be set before that.
    out->defaultWidth = truncated(in.defaultCharWidth);
  }
  fillDescriptor(out->descriptor, in, flags);
  out->descriptor.avgWidth = truncated(in.metrics.avgCharWidth);
  out->descriptor.maxWidth = truncated(in.metrics.maxCharWidth);
  out->descriptor.defaultWidth = out->defaultWidth;
  fillFace(out, in);
  return 0;
}

// A failure can leave out partly filled: 1019 is returned after the type, names and widths are
// set. Use out only when the result is 0.
int32_t pdfw_setupType0Font(const FontSetupInput& in, FontSetup* out, std::string* cmapName) {
  const uint32_t flags = pdfw_fontDescriptorFlags(in.facts);
  const bool vertical = !in.baseFont.empty() && in.baseFont[0] == '@';
  const char* name =
      pdfw_cmapName(pdfw_cmapKind(flags & kFlagFixedPitch, vertical), in.language, in.variant);
  if (!name) return 3312;  // a language outside the table
  // Stored before the lookup, so that the caller can name the CMap in its message when the lookup
  // fails.
  if (cmapName) *cmapName = name;
  if (pdfw_findPredefinedCMap(name, in.versionIndex, &out->cmap) != 0) return 3325;

  out->type = "Font";
  out->baseFont = in.baseFont;
  out->subtype = "Type0";
  out->encoding = name;
  DescendantValues& d = out->descendant;
  d.type = "Font";
  d.baseFont = in.baseFont;
  d.defaultWidth = truncated(in.defaultCharWidth);
  out->defaultWidth = d.defaultWidth;
  // A CID-keyed CFF program has its own character collection, so the descendant must declare that
  // one. The other branch takes the collection from the predefined CMap.
  if (in.facts.fileType == kFontFileOpenTypeCid) {
    if (!in.hasCidSystemInfo) return 1019;
    d.subtype = "CIDFontType0";
    d.cidSystemInfo = in.fontCidSystemInfo;
  } else {
    d.subtype = "CIDFontType2";
    const PrCmapDescriptorTD& c = out->cmap;
    // The length is bounded by the array size because a name that fills its whole array has no
    // terminating zero.
    d.cidSystemInfo.registry.assign(c.registry, strnlen(c.registry, sizeof c.registry));
    d.cidSystemInfo.ordering.assign(c.ordering, strnlen(c.ordering, sizeof c.ordering));
    d.cidSystemInfo.supplement = out->cmap.supplement;
  }
  // Needs the ordering that one of the two branches above has just set.
  out->cidOrdering = pdfw_cidOrderingBits(d.cidSystemInfo.ordering.c_str());
  fillDescriptor(d.descriptor, in, flags);
  fillFace(out, in);
  return 0;
}

int32_t pdfw_setupFont(const FontSetupInput& in, FontSetup* out, std::string* cmapName) {
  return in.language == kLangNone ? pdfw_setupSimpleFont(in, out)
                                  : pdfw_setupType0Font(in, out, cmapName);
}

// Only 3325 builds its message here, since the CMap name has to be appended. The other codes go
// through fail, with 3312 taking the default case.
int32_t pdfw_setupFont(C_Pdf& pdf, const FontSetupInput& in, FontSetup* out) {
  std::string cmapName;
  const int32_t e = pdfw_setupFont(in, out, &cmapName);
  switch (e) {
    case 0:
      return 0;
    case 3325:
      pdf.assignErrorMessage(UnicodeString::fromUTF8(pdfw_messageText(62)) +
                             UnicodeString::fromUTF8(cmapName));
      pdf.errorCode = e;
      return e;
    case 1019:
      return pdf.fail(e, 114);
    default:
      return pdf.fail(e, 16, 3);
  }
}
