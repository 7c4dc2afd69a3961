#include "truetype_font.h"

#include <cmath>
#include <istream>
#include <memory>

#include "corelib/qxmemstream.h"
#include "font_entry.h"
#include "fpbase/mapped_file.h"
#include "fpbase/reader.h"
#include "fpbase/writer.h"
#include "glyphsvc/font_info.h"
#include "font_settings.h"
#include "layout_info.h"
#include "tt_subset.h"

namespace QXFontService_NS {

namespace sfnt_answers {

int weight(const FS_SfntFace& f) { return f.usWeightClass; }

bool italic(const FS_SfntFace& f) { return (f.fsSelection & 1) != 0 || f.italicAngle != 0.0f; }

FS_EMBEDSTATUS embedStatus(const FS_SfntFace& f) {
  const unsigned m = static_cast<uint16_t>(f.fsType) & 0x020Eu;
  // Preview-and-print or editable permission wins over the bitmap-only bit.
  if (m == 0x0002u) return FS_EMBED_RESTRICTED;
  if (m == 0 || (m & 0x000Cu)) return FS_EMBED_ALLOWED;
  return FS_EMBED_BITMAP_ONLY;
}

bool isEmbeddable(const FS_SfntFace& f) { return embedStatus(f) == FS_EMBED_ALLOWED; }

bool enumLogFont(const FS_SfntFace& f, FS_EnumLogFontEx& out) {
  out.logFont.weight = f.usWeightClass;
  out.logFont.italic = italic(f);
  out.logFont.faceName = f.getFamilyName(0);
  if (FS_GetFontSettings().usePreferredFamily) {
    UnicodeString preferred = f.getPreferredFamily(0);
    if (!preferred.isEmpty()) out.logFont.faceName = preferred;
  }
  out.fullName = f.getFullFontName(0);
  return true;
}

bool textMetrics(const FS_SfntFace& f, FS_NewTextMetricEx& out, int size,
                 const FS_FontEntry* entry) {
  FS_SfntTextMetrics m;
  if (!f.fillTextMetrics(m, size, FS_GetFontSettings().otfMetricsWindows)) return false;
  out.ascent = m.ascent;
  out.descent = m.descent;
  out.capHeight = m.capHeight;
  out.internalLeadingA = m.internalLeadingA;
  out.internalLeadingD = m.internalLeadingD;
  out.typoAscender = m.typoAscender;
  out.typoDescender = m.typoDescender;
  out.typoLineGap = m.typoLineGap;
  out.vertTypoAscender = m.vertTypoAscender;
  out.vertTypoDescender = m.vertTypoDescender;
  out.vertTypoLineGap = m.vertTypoLineGap;
  out.externalLeading = m.externalLeading;
  out.aveCharWidth = m.aveCharWidth;
  out.maxCharWidth = m.maxCharWidth;
  out.italicAngle = m.italicAngle;
  out.pitchAndFamily = static_cast<uint32_t>(m.pitchAndFamily);
  out.symbolic = m.symbolic;
  for (int i = 0; i < 4; ++i) out.unicodeSubsetBits[i] = m.unicodeRange[i];
  for (int i = 0; i < 2; ++i) out.codePageBits[i] = m.codePageRange[i];
  for (int i = 0; i < 4; ++i) out.bbox[i] = m.box[i];
  out.fontEntry = entry;
  return true;
}

FS_CodePageRange codePages(const FS_SfntFace& f) {
  FS_CodePageRange r;
  r.range1 = f.ulCodePageRange1;
  r.range2 = f.ulCodePageRange2;
  return r;
}

float xHeight(const FS_SfntFace& f) {
  if (f.sxHeight <= 0 || f.unitsPerEm == 0) return 0.0f;
  return static_cast<float>(f.sxHeight) / static_cast<float>(f.unitsPerEm);
}

bool isSymbolic(const FS_SfntFace& f) {
  return f.familyClass == 12 || (f.familyClass == 0 && f.isSymbolFont);
}

bool isSerifLike(const FS_SfntFace& f) {
  return f.panose[0] == 2 && f.panose[1] >= 2 && f.panose[1] <= 10;
}

bool isScriptLike(const FS_SfntFace& f) { return f.panose[0] == 3; }

PANOSE panose(const FS_SfntFace& f) {
  PANOSE p;
  uint8_t* bytes[10] = {&p.bFamilyType, &p.bSerifStyle,      &p.bWeight,    &p.bProportion,
                        &p.bContrast,   &p.bStrokeVariation, &p.bArmStyle,  &p.bLetterform,
                        &p.bMidline,    &p.bXHeight};
  for (int i = 0; i < 10; ++i) *bytes[i] = f.panose[static_cast<size_t>(i)];
  return p;
}

bool wholeFile(FS_BaseFont& font, QXMemStream& out, std::istream* source) {
  if (source) {
    out.setSource(source, false);
  } else {
    std::istream* in = font.openFileStream();
    if (!in) return false;
    out.setSource(in, true);
  }
  return out.length() != 0;
}

bool directoriesInFile(const FS_BaseFont& font, const std::vector<const FS_SfntFace*>& faces) {
  if (!font.getUri().isFile()) return false;
  std::string path;
  font.getUri().getLocalPath().toUTF8String(path);
  std::shared_ptr<const fpbase::MappedFile> file = fpbase::MappedFile::open(path);
  if (!file) return false;
  fpbase::MappedStream in(std::move(file));
  for (const FS_SfntFace* f : faces)
    if (!f->directoryIsIn(in)) return false;
  return true;
}

}  // namespace sfnt_answers

FS_TrueType::FS_TrueType(const QXUri& uri, FS_FontFolder* folder) : FS_BaseFont(uri, folder) {}

FS_TrueType::~FS_TrueType() = default;

bool FS_TrueType::readFont(QXError& error, std::istream* stream) {
  std::unique_ptr<std::istream> own;
  if (!stream) {
    bool owned = false;
    stream = openFontStream(owned);
    if (owned) own.reset(stream);
    if (!stream) {
      makeFontError(error, FS_ERR_FONT_READ, UnicodeString());
      return false;
    }
  }
  const bool ok = face_.readFace(error, *stream, this);
  panose_ = sfnt_answers::panose(face_);
  return ok;
}

bool FS_TrueType::loadFont(QXError& error, int, std::istream* stream) {
  return face_.readTables(error, stream);
}

bool FS_TrueType::keepAnswers(std::string& out) {
  out.clear();
  fpbase::Writer w(out);
  w.bytes("SFN1");
  face_.keepAnswers(w);
  return true;
}

bool FS_TrueType::readKeptAnswers(std::string_view in, bool checkFile) {
  if (in.substr(0, 4) != "SFN1") return false;
  fpbase::Reader r(in.data() + 4, in.size() - 4);
  if (!face_.readKeptAnswers(r, this) || !r.atEnd()) return false;
  if (checkFile && !sfnt_answers::directoriesInFile(*this, {&face_})) return false;
  panose_ = sfnt_answers::panose(face_);
  return true;
}

UnicodeString FS_TrueType::getFamilyName(LanguageID lang, int) { return face_.getFamilyName(lang); }
UnicodeString FS_TrueType::getSubFamilyName(LanguageID lang, int) {
  return face_.getSubFamilyName(lang);
}
UnicodeString FS_TrueType::getFullFontName(LanguageID lang, int) {
  return face_.getFullFontName(lang);
}
UnicodeString FS_TrueType::getPostScriptName(LanguageID lang, int) {
  return face_.getPostScriptName(lang);
}
UnicodeString FS_TrueType::getPreferredFamily(LanguageID lang, int) {
  return face_.getPreferredFamily(lang);
}
UnicodeString FS_TrueType::getPreferredSubFamily(LanguageID lang, int) {
  return face_.getPreferredSubFamily(lang);
}
UnicodeString FS_TrueType::getPostScriptCIDFindfontName(LanguageID lang, int) {
  return face_.getPostScriptCIDFindfontName(lang);
}
UnicodeString FS_TrueType::getCopyright(LanguageID lang, int) { return face_.getCopyright(lang); }
UnicodeString FS_TrueType::getManufacturer(LanguageID lang, int) {
  return face_.getManufacturer(lang);
}
UnicodeString FS_TrueType::getLicenseDescription(LanguageID lang, int) {
  return face_.getLicenseDescription(lang);
}

void FS_TrueType::setUniqueName(const UnicodeString& name, int) {
  face_.defaultNames.names[FS_SfntNameSet::POSTSCRIPT_NAME] = name;
}

int FS_TrueType::getWeight(int) { return sfnt_answers::weight(face_); }
bool FS_TrueType::isItalic(int) { return sfnt_answers::italic(face_); }
int FS_TrueType::getWidthClass(int) { return face_.usWidthClass; }
bool FS_TrueType::getEnumLogFontEx(FS_EnumLogFontEx& out, int) {
  return sfnt_answers::enumLogFont(face_, out);
}
bool FS_TrueType::getNewTextMetricEx(FS_NewTextMetricEx& out, int) {
  return sfnt_answers::textMetrics(face_, out, -face_.unitsPerEm, fontEntry);
}
bool FS_TrueType::getOutlineTextMetrics(FS_NewTextMetricEx& out, int size, int) {
  return sfnt_answers::textMetrics(face_, out, size, fontEntry);
}
FS_CodePageRange FS_TrueType::getCodePageRangeBitFields(int) {
  return sfnt_answers::codePages(face_);
}
float FS_TrueType::getTextWidth(const UnicodeString& text, int size, bool vertical,
                                int* firstMissing, int) {
  return face_.getTextWidth(text, size, vertical, firstMissing);
}
float FS_TrueType::getXHeight(int) { return sfnt_answers::xHeight(face_); }
uint16_t FS_TrueType::getGlyphID(int code, bool vertical, int) {
  return face_.getGlyphID(code, vertical);
}
bool FS_TrueType::getGlyphIDs(const UnicodeString& text, uint16_t* glyphs, int& count,
                              bool vertical, int* firstMissing, int) {
  return face_.getGlyphIDs(text, glyphs, count, vertical, firstMissing);
}
GlyphClassDef FS_TrueType::getGlyphClassDef(uint16_t glyph, int) {
  return static_cast<GlyphClassDef>(face_.getGlyphClass(glyph));
}
FS_GSUBGPOSInfo* FS_TrueType::getGSUBGPOSInfo(unsigned scriptTag, unsigned langSysTag, int) {
  return FS_GSUBGPOSInfo::create(face_, scriptTag, langSysTag);
}
float FS_TrueType::getGlyphWidth(uint16_t glyph, int size, bool vertical, int) {
  return face_.getGlyphWidth(glyph, size, vertical);
}
bool FS_TrueType::isSymbolicFont(int) { return sfnt_answers::isSymbolic(face_); }
bool FS_TrueType::isFixedWidthFont(int) { return face_.isFixedPitch; }
bool FS_TrueType::isSerifLikeFont(int) { return sfnt_answers::isSerifLike(face_); }
bool FS_TrueType::isScriptLikeFont(int) { return sfnt_answers::isScriptLike(face_); }
uint32_t FS_TrueType::getEmbedableCharCount(int) { return face_.getEmbedableCharCount(); }
bool FS_TrueType::getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, const uint32_t* tables, int,
                               std::istream* source) {
  return face_.writeSubset(glyphs, out, tables, source);
}
bool FS_TrueType::getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, int, std::istream* source) {
  return face_.writeSubset(glyphs, out, kFS_EmbedTables, source);
}
bool FS_TrueType::getEmbedFontWithCmap(const FS_GlyphIDVector& glyphs, QXMemStream& out, int,
                                       std::istream* source) {
  return face_.writeSubset(glyphs, out, kFS_EmbedTablesWithCmap, source);
}
bool FS_TrueType::getPSEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, FS_TTGlyphMap& map, int,
                                 std::istream* source) {
  return face_.writeGlyphDirectoryFont(glyphs, out, map, source);
}
bool FS_TrueType::getEmbedFontStream(QXMemStream& out, int, std::istream* source) {
  // The embedding bits govern the whole program as they govern a subset.
  if (!face_.mayEmbedOutlines()) return false;
  return sfnt_answers::wholeFile(*this, out, source);
}
bool FS_TrueType::getEmbedFontBytes(FS_FontBytes& out, int face) {
  out = FS_FontBytes();
  if (!face_.mayEmbedOutlines()) return false;
  std::shared_ptr<const fpbase::MappedFile> file = mappedFile();
  if (!file) return FS_BaseFont::getEmbedFontBytes(out, face);
  out.data = file->data();
  out.size = file->size();
  out.keep = std::move(file);
  return out.size != 0;
}
bool FS_TrueType::isEmbeddable(int) { return sfnt_answers::isEmbeddable(face_); }
FS_EMBEDSTATUS FS_TrueType::getEmbedStatus(int) { return sfnt_answers::embedStatus(face_); }
uint16_t FS_TrueType::getFontEmbeddingLicence(int) { return static_cast<uint16_t>(face_.fsType); }
bool FS_TrueType::hasVerticalGlyph(int) { return verticalGlyphForced || face_.hasVerticalGlyph(); }
bool FS_TrueType::hasVerticalMetrics(int) { return face_.hasVerticalMetrics(); }
int FS_TrueType::getUnitsPerEm(int) { return face_.unitsPerEm; }
float FS_TrueType::getDefaultVertOriginY(int size, int) { return face_.getDefaultVertOriginY(size); }
float FS_TrueType::getGlyphVertOriginY(uint16_t glyph, int size, int) { return face_.getVertOriginY(glyph, size); }
bool FS_TrueType::hasVariationSelector(int) { return face_.hasVariationSelector(); }
uint16_t FS_TrueType::variationSequence(int code, int selector, int) {
  return face_.variationSequence(code, selector);
}
float FS_TrueType::getDefaultCharWidth(int size, int) { return face_.getDefaultCharWidth(size); }
bool FS_TrueType::hasPairKerningInfo(bool vertical, int) {
  return face_.hasPairKerningInfo(vertical);
}
float FS_TrueType::getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical,
                                       int) {
  return face_.getPairKerningValue(left, right, size, vertical);
}
uint8_t FS_TrueType::getFamilyClass(int) { return face_.hasOS2 ? face_.familyClass : 0; }
uint8_t FS_TrueType::getFamilySubclass(int) { return face_.hasOS2 ? face_.familySubClass : 0; }
const PANOSE* FS_TrueType::getPanose(int) { return face_.hasOS2 ? &panose_ : nullptr; }
void FS_TrueType::setEudcFont(FS_BaseFont* eudcFont, int eudcFace, int) {
  eudcLink_ = FS_FontRef(eudcFont, eudcFace);
}
FS_FontRef FS_TrueType::getEudcFont(int) { return eudcLink_; }
uint16_t FS_TrueType::getEudcGlyphID(int code, int) { return face_.getEudcGlyphID(code); }

int FS_TrueType::getSfntFileType() const {
  return const_cast<FS_TrueType*>(this)->getFontFileType();
}
void FS_TrueType::makeSfntError(QXError& error, int code, const UnicodeString& detail) const {
  makeFontError(error, code, detail);
}
std::istream* FS_TrueType::openSfntFile() const { return openFileStream(); }
UnicodeString FS_TrueType::getSfntFileName() const { return uri.toString(); }
bool FS_TrueType::getSfntUseZeroGlyph() const { return fontEntry && fontEntry->useZeroGlyphId; }

}  // namespace QXFontService_NS
