#include "sfnt_face_list.h"

#include "font_entry.h"
#include "fpbase/reader.h"
#include "fpbase/writer.h"
#include "layout_info.h"
#include "truetype_font.h"

namespace QXFontService_NS {

bool FS_SfntFaceList::keepFaces(std::string& out, std::string_view tag) const {
  // A reading that succeeds has read every face.
  if (faceCount_ <= 0 || members_.size() != static_cast<size_t>(faceCount_)) return false;
  out.clear();
  fpbase::Writer w(out);
  w.bytes(tag);
  w.u32le(static_cast<uint32_t>(faceCount_));
  for (const auto& m : members_) {
    if (!m) return false;
    m->face.keepAnswers(w);
  }
  return true;
}

bool FS_SfntFaceList::readKeptFaces(std::string_view in, std::string_view tag, bool checkFile, uint32_t maxFaces) {
  if (in.substr(0, tag.size()) != tag) return false;
  fpbase::Reader r(in.data() + tag.size(), in.size() - tag.size());
  uint32_t count = 0;
  if (!r.u32le(count) || count == 0 || count > maxFaces) return false;
  std::vector<std::unique_ptr<Member>> members(count);
  std::vector<const FS_SfntFace*> faces;
  for (auto& m : members) {
    // The version tag follows the face's offset in its answers.
    fpbase::Reader peek = r;
    uint64_t start = 0;
    uint32_t version = 0;
    if (!peek.u64le(start) || !peek.u32le(version)) return false;
    readingKeptFace(version);
    m = std::make_unique<Member>();
    const bool ok = m->face.readKeptAnswers(r, this);
    readingKeptFace(0);
    if (!ok) return false;
    m->panose = sfnt_answers::panose(m->face);
    faces.push_back(&m->face);
  }
  if (!r.atEnd() || (checkFile && !sfnt_answers::directoriesInFile(*this, faces))) return false;
  faceCount_ = static_cast<int>(count);
  members_ = std::move(members);
  return true;
}

FS_SfntFace* FS_SfntFaceList::getFace(int face) const {
  if (face < 0 || face >= faceCount_ || static_cast<size_t>(face) >= members_.size()) return nullptr;
  const auto& m = members_[static_cast<size_t>(face)];
  return m ? &m->face : nullptr;
}

#define FACE_OR(fallback)         \
  FS_SfntFace* f = getFace(face); \
  if (!f) return fallback

UnicodeString FS_SfntFaceList::getFamilyName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getFamilyName(lang);
}
UnicodeString FS_SfntFaceList::getSubFamilyName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getSubFamilyName(lang);
}
UnicodeString FS_SfntFaceList::getFullFontName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getFullFontName(lang);
}
UnicodeString FS_SfntFaceList::getPostScriptName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getPostScriptName(lang);
}
UnicodeString FS_SfntFaceList::getPostScriptCIDFindfontName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getPostScriptCIDFindfontName(lang);
}
UnicodeString FS_SfntFaceList::getCopyright(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getCopyright(lang);
}
UnicodeString FS_SfntFaceList::getManufacturer(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getManufacturer(lang);
}
UnicodeString FS_SfntFaceList::getLicenseDescription(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getLicenseDescription(lang);
}
int FS_SfntFaceList::getWeight(int face) {
  FACE_OR(0);
  return sfnt_answers::weight(*f);
}
bool FS_SfntFaceList::isItalic(int face) {
  FACE_OR(false);
  return sfnt_answers::italic(*f);
}
bool FS_SfntFaceList::getEnumLogFontEx(FS_EnumLogFontEx& out, int face) {
  FACE_OR(false);
  return sfnt_answers::enumLogFont(*f, out);
}
bool FS_SfntFaceList::getNewTextMetricEx(FS_NewTextMetricEx& out, int face) {
  FACE_OR(false);
  return sfnt_answers::textMetrics(*f, out, -f->unitsPerEm, fontEntry);
}
bool FS_SfntFaceList::getOutlineTextMetrics(FS_NewTextMetricEx& out, int size, int face) {
  FACE_OR(false);
  return sfnt_answers::textMetrics(*f, out, size, fontEntry);
}
FS_CodePageRange FS_SfntFaceList::getCodePageRangeBitFields(int face) {
  FACE_OR(FS_CodePageRange());
  return sfnt_answers::codePages(*f);
}
float FS_SfntFaceList::getTextWidth(const UnicodeString& text, int size, bool vertical,
                                    int* firstMissing, int face) {
  FACE_OR(0.0f);
  return f->getTextWidth(text, size, vertical, firstMissing);
}
float FS_SfntFaceList::getXHeight(int face) {
  FACE_OR(0.0f);
  return sfnt_answers::xHeight(*f);
}
uint16_t FS_SfntFaceList::getGlyphID(int code, bool vertical, int face) {
  FACE_OR(GLYPH_ID_NONE);
  return f->getGlyphID(code, vertical);
}
bool FS_SfntFaceList::getGlyphIDs(const UnicodeString& text, uint16_t* glyphs, int& count,
                                  bool vertical, int* firstMissing, int face) {
  FACE_OR(false);
  return f->getGlyphIDs(text, glyphs, count, vertical, firstMissing);
}
GlyphClassDef FS_SfntFaceList::getGlyphClassDef(uint16_t glyph, int face) {
  FACE_OR(GLYPH_CLASS_UNKNOWN);
  return static_cast<GlyphClassDef>(f->getGlyphClass(glyph));
}
FS_GSUBGPOSInfo* FS_SfntFaceList::getGSUBGPOSInfo(unsigned scriptTag, unsigned langSysTag, int face) {
  FACE_OR(nullptr);
  return FS_GSUBGPOSInfo::create(*f, scriptTag, langSysTag);
}
float FS_SfntFaceList::getGlyphWidth(uint16_t glyph, int size, bool vertical, int face) {
  FACE_OR(0.0f);
  return f->getGlyphWidth(glyph, size, vertical);
}
bool FS_SfntFaceList::isSymbolicFont(int face) {
  FACE_OR(false);
  return sfnt_answers::isSymbolic(*f);
}
bool FS_SfntFaceList::isFixedWidthFont(int face) {
  FACE_OR(false);
  return f->isFixedPitch;
}
bool FS_SfntFaceList::isSerifLikeFont(int face) {
  FACE_OR(false);
  return sfnt_answers::isSerifLike(*f);
}
bool FS_SfntFaceList::isScriptLikeFont(int face) {
  FACE_OR(false);
  return sfnt_answers::isScriptLike(*f);
}
uint32_t FS_SfntFaceList::getEmbedableCharCount(int face) {
  FACE_OR(0u);
  return f->getEmbedableCharCount();
}
bool FS_SfntFaceList::isEmbeddable(int face) {
  FACE_OR(false);
  return sfnt_answers::isEmbeddable(*f);
}
FS_EMBEDSTATUS FS_SfntFaceList::getEmbedStatus(int face) {
  FACE_OR(FS_EMBED_BITMAP_ONLY);
  return sfnt_answers::embedStatus(*f);
}
uint16_t FS_SfntFaceList::getFontEmbeddingLicence(int face) {
  FACE_OR(uint16_t(0));
  return static_cast<uint16_t>(f->fsType);
}
bool FS_SfntFaceList::hasVerticalGlyph(int face) {
  FACE_OR(false);
  return f->hasVerticalGlyph();
}
bool FS_SfntFaceList::hasVerticalMetrics(int face) {
  FACE_OR(false);
  return f->hasVerticalMetrics();
}
int FS_SfntFaceList::getUnitsPerEm(int face) {
  FACE_OR(0);
  return f->unitsPerEm;
}
float FS_SfntFaceList::getDefaultVertOriginY(int size, int face) {
  FACE_OR(0.0f);
  return f->getDefaultVertOriginY(size);
}
float FS_SfntFaceList::getGlyphVertOriginY(uint16_t glyph, int size, int face) {
  FACE_OR(0.0f);
  return f->getVertOriginY(glyph, size);
}
float FS_SfntFaceList::getDefaultCharWidth(int size, int face) {
  FACE_OR(0.0f);
  return f->getDefaultCharWidth(size);
}
bool FS_SfntFaceList::hasPairKerningInfo(bool vertical, int face) {
  FACE_OR(false);
  return f->hasPairKerningInfo(vertical);
}
float FS_SfntFaceList::getPairKerningValue(uint16_t left, uint16_t right, int size,
                                           bool vertical, int face) {
  FACE_OR(0.0f);
  return f->getPairKerningValue(left, right, size, vertical);
}
const PANOSE* FS_SfntFaceList::getPanose(int face) {
  FACE_OR(nullptr);
  return f->hasOS2 ? &members_[static_cast<size_t>(face)]->panose : nullptr;
}
void FS_SfntFaceList::setEudcFont(FS_BaseFont* eudcFont, int eudcFace, int face) {
  FACE_OR();
  members_[static_cast<size_t>(face)]->eudcLink = FS_FontRef(eudcFont, eudcFace);
}
FS_FontRef FS_SfntFaceList::getEudcFont(int face) {
  FACE_OR(FS_FontRef());
  return members_[static_cast<size_t>(face)]->eudcLink;
}
uint16_t FS_SfntFaceList::getEudcGlyphID(int code, int face) {
  FACE_OR(GLYPH_ID_NONE);
  return f->getEudcGlyphID(code);
}

#undef FACE_OR

void FS_SfntFaceList::makeSfntError(QXError& error, int code, const UnicodeString& detail) const {
  makeFontError(error, code, detail);
}
std::istream* FS_SfntFaceList::openSfntFile() const { return openFileStream(); }
UnicodeString FS_SfntFaceList::getSfntFileName() const { return uri.toString(); }
bool FS_SfntFaceList::getSfntUseZeroGlyph() const { return fontEntry && fontEntry->useZeroGlyphId; }

}  // namespace QXFontService_NS
