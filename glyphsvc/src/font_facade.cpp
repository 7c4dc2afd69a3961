#include <istream>
#include <memory>

#include "added_fonts.h"
#include "cff_table.h"
#include "corelib/qxmemstream.h"
#include "eudc.h"
#include "font_base.h"
#include "font_entry.h"
#include "font_manager.h"
#include "font_registry.h"
#include "glyph_outline.h"
#include "glyphsvc/font_info.h"

namespace QXFontService_NS {

using QXCommonNS::QXMemStream;
using QXCommonNS::QXPtr;

namespace {

FS_FontStyle requestStyle(int weight, bool italic) { return FS_FontStyle(weight == 0 ? 400 : weight, italic); }

// The run-time pool first, then the installed fonts (when the service is
// open).
FS_FontRef lookUp(const UnicodeString& family, const FS_FontStyle& style, FS_ExtraFonts* extras) {
  if (extras) {
    FS_FontRef ref = extras->findFont(family, style);
    if (!ref.isEmpty()) return ref;
  }
  FS_FontManager* m = FS_FindFontManager();
  return m ? m->findFont(family, style) : FS_FontRef();
}

}  // namespace

FS_FontInfo::FS_FontInfo() = default;

FS_FontInfo::FS_FontInfo(const FS_FontInfo& other)
    : font_(other.font_), face_(other.face_), error_(other.error_), ownsFont_(other.ownsFont_),
      fromAlias_(other.fromAlias_) {
  if (ownsFont_ && font_) font_->addRef();
}

FS_FontInfo& FS_FontInfo::operator=(const FS_FontInfo& other) {
  if (this == &other) return *this;
  // Take the new reference before giving the old one back: both may be the
  // same font.
  if (other.ownsFont_ && other.font_) other.font_->addRef();
  if (ownsFont_ && font_) font_->release();
  font_ = other.font_;
  face_ = other.face_;
  error_ = other.error_;
  ownsFont_ = other.ownsFont_;
  fromAlias_ = other.fromAlias_;
  return *this;
}

FS_FontInfo::~FS_FontInfo() {
  if (ownsFont_ && font_) font_->release();
}

bool FS_FontInfo::createFont(const UnicodeString& familyName, int weight, bool italic, FS_ExtraFonts* extras) {
  error_ = QXError();
  const FS_FontStyle style = requestStyle(weight, italic);
  FS_FontRef ref;
  bool fromAlias = false;
  if (extras) ref = extras->findFont(familyName, style);
  if (ref.isEmpty()) {
    FS_FontManager* m = FS_FindFontManager();
    if (!m) return false;
    ref = m->findFont(familyName, style, &fromAlias);
    if (ref.isEmpty()) return false;
    if (!ref.font->loadFont(error_, ref.face, nullptr)) return false;
  }
  // Giving up an owned font for a pool font: release ours first.
  if (ownsFont_ && font_) font_->release();
  ownsFont_ = false;
  font_ = ref.font;
  face_ = ref.face;
  fromAlias_ = fromAlias;

  FS_FontRef eudc = font_->getEudcFont(face_);
  if (!eudc.isEmpty()) {
    if (!eudc.font->loadFont(error_, eudc.face, nullptr)) {
      font_->setEudcFont(nullptr, 0, face_);
    } else if (font_->hasVerticalGlyph(face_)) {
      eudc.font->setVerticalGlyph();
    }
  }
  return true;
}

bool FS_FontInfo::createFont(const QXUri& fontFile) {
  error_ = QXError();
  face_ = 0;
  std::istream* source = fontFile.getIStream();
  if (!source) {
    // Reported like a font that cannot be opened.
    error_ = QXError(static_cast<uint16_t>(FS_ERR_OPEN_FONT),
                     FS_BaseFont::fontErrorText(FS_ERR_OPEN_FONT, UnicodeString()) + u"\n" +
                         fontFile.getLocalPath());
    return false;
  }
  QXMemStream stream(source, 8192, /*ownsSource=*/true);
  FS_FontFileType type = FS_DetectFontFileType(UnicodeString(), 12, &stream);
  QXPtr<FS_BaseFont> font = FS_CreateFontObject(type, fontFile, nullptr);
  if (!font) return false;
  if (!font->readFont(error_, &stream) || !font->loadFont(error_, 0, nullptr)) return false;
  if (ownsFont_ && font_) font_->release();
  // The facade keeps one reference of its own.
  font_ = font.detach();
  ownsFont_ = true;
  fromAlias_ = false;
  return true;
}

void FS_FontInfo::deleteFont() {
  // Only a reference this facade took is given back; a pool font lives on.
  if (ownsFont_ && font_) font_->release();
  ownsFont_ = false;
  fromAlias_ = false;
  font_ = nullptr;
  face_ = 0;
}

// -- forwarding ------------------------------------------------------------

#define FS_FORWARD(expr, none) return font_ ? (expr) : (none)

FS_FontFileType FS_FontInfo::getFontFileType() const { FS_FORWARD(font_->getFontFileType(), FS_FILE_NONE); }
FS_FontFileType FS_FontInfo::getFontFileType2() const { FS_FORWARD(font_->getFaceFileType(face_), FS_FILE_NONE); }
bool FS_FontInfo::isType1Font() const { FS_FORWARD(font_->isType1Font(), false); }
bool FS_FontInfo::isTrueTypeFont() const { FS_FORWARD(font_->isTrueTypeFont(), false); }
bool FS_FontInfo::isType1OrNoCID() const { FS_FORWARD(font_->isType1OrNoCID(), false); }
bool FS_FontInfo::isTrueTypeOrCID() const { FS_FORWARD(font_->isTrueTypeOrCID(), false); }

UnicodeString FS_FontInfo::getFamilyName(LanguageID l) const { FS_FORWARD(font_->getFamilyName(l, face_), UnicodeString()); }
UnicodeString FS_FontInfo::getSubFamilyName(LanguageID l) const {
  FS_FORWARD(font_->getSubFamilyName(l, face_), UnicodeString());
}
UnicodeString FS_FontInfo::getFullFontName(LanguageID l) const { FS_FORWARD(font_->getFullFontName(l, face_), UnicodeString()); }
UnicodeString FS_FontInfo::getPostScriptName(LanguageID l) const {
  FS_FORWARD(font_->getPostScriptName(l, face_), UnicodeString());
}
UnicodeString FS_FontInfo::getPreferredFamily(LanguageID l) const {
  FS_FORWARD(font_->getPreferredFamily(l, face_), UnicodeString());
}
UnicodeString FS_FontInfo::getPreferredSubFamily(LanguageID l) const {
  FS_FORWARD(font_->getPreferredSubFamily(l, face_), UnicodeString());
}
UnicodeString FS_FontInfo::getPostScriptCIDFindfontName(LanguageID l) const {
  FS_FORWARD(font_->getPostScriptCIDFindfontName(l, face_), UnicodeString());
}
UnicodeString FS_FontInfo::getCopyright(LanguageID l) const { FS_FORWARD(font_->getCopyright(l, face_), UnicodeString()); }
UnicodeString FS_FontInfo::getManufacturer(LanguageID l) const { FS_FORWARD(font_->getManufacturer(l, face_), UnicodeString()); }
UnicodeString FS_FontInfo::getLicenseDescription(LanguageID l) const {
  FS_FORWARD(font_->getLicenseDescription(l, face_), UnicodeString());
}

void FS_FontInfo::getFontStyle(int* weight, bool* italic, int* widthClass) const {
  if (weight) *weight = font_ ? font_->getWeight(face_) : 0;
  if (italic) *italic = font_ ? font_->isItalic(face_) : false;
  if (widthClass) *widthClass = font_ ? font_->getWidthClass(face_) : 5;
}

bool FS_FontInfo::getOutlineTextMetrics(FS_NewTextMetricEx& out, int size) const {
  FS_FORWARD(font_->getOutlineTextMetrics(out, size, face_), false);
}
FS_CodePageRange FS_FontInfo::getCodePageRangeBitFields() const {
  FS_FORWARD(font_->getCodePageRangeBitFields(face_), FS_CodePageRange());
}

float FS_FontInfo::getTextWidth(int code, int size, bool vertical, int* firstMissing) const {
  if (!font_) return 0.0f;
  UnicodeString text;
  text.append(static_cast<UChar32>(code));
  return font_->getTextWidth(text, size, vertical, firstMissing, face_);
}

float FS_FontInfo::getTextWidth(const UnicodeString& text, int size, bool vertical, int* firstMissing) const {
  if (!font_ || text.isEmpty()) return 0.0f;
  return font_->getTextWidth(text, size, vertical, firstMissing, face_);
}

float FS_FontInfo::getXHeight() const { FS_FORWARD(font_->getXHeight(face_), 0.0f); }
uint16_t FS_FontInfo::getGlyphID(int code, bool vertical) const {
  FS_FORWARD(font_->getGlyphID(code, vertical, face_), GLYPH_ID_NONE);
}

bool FS_FontInfo::getGlyphIDs(const UnicodeString& text, uint16_t* glyphs, int& count, bool vertical,
                              int* firstMissing) const {
  if (!font_ || text.isEmpty() || !glyphs) return false;
  return font_->getGlyphIDs(text, glyphs, count, vertical, firstMissing, face_);
}

uint16_t FS_FontInfo::getGlyphIDfromCID(uint16_t cid) const {
  if (!font_) return GLYPH_ID_NONE;
  FS_CFFData* cff = font_->getCFFData(face_);
  return cff ? cff->getGlyphIDFromCID(cid) : GLYPH_ID_NONE;
}

GlyphClassDef FS_FontInfo::getGlyphClassDef(uint16_t g) const {
  FS_FORWARD(font_->getGlyphClassDef(g, face_), GLYPH_CLASS_UNKNOWN);
}
float FS_FontInfo::getGlyphWidth(uint16_t g, int size, bool vertical) const {
  FS_FORWARD(font_->getGlyphWidth(g, size, vertical, face_), 0.0f);
}
uint16_t FS_FontInfo::getStringID(uint16_t g) const { FS_FORWARD(font_->getStringID(g, face_), uint16_t(0)); }
FS_GSUBGPOSInfo* FS_FontInfo::getGSUBGPOSInfo(unsigned script, unsigned lang) const {
  FS_FORWARD(font_->getGSUBGPOSInfo(script, lang, face_), nullptr);
}
bool FS_FontInfo::isSymbolicFont() const { FS_FORWARD(font_->isSymbolicFont(face_), false); }
bool FS_FontInfo::isFixedWidthFont() const { FS_FORWARD(font_->isFixedWidthFont(face_), false); }
bool FS_FontInfo::isSerifLikeFont() const { FS_FORWARD(font_->isSerifLikeFont(face_), false); }
bool FS_FontInfo::isScriptLikeFont() const { FS_FORWARD(font_->isScriptLikeFont(face_), false); }
uint32_t FS_FontInfo::getEmbedableCharCount() const { FS_FORWARD(font_->getEmbedableCharCount(face_), 0u); }

bool FS_FontInfo::getEmbedFont(const std::vector<uint16_t>& glyphs, QXMemStream& out, const uint32_t* tables) const {
  FS_FORWARD(font_->getEmbedFont(glyphs, out, tables, face_, nullptr), false);
}
bool FS_FontInfo::getEmbedFont(const std::vector<uint16_t>& glyphs, QXMemStream& out) const {
  FS_FORWARD(font_->getEmbedFont(glyphs, out, face_, nullptr), false);
}
bool FS_FontInfo::getEmbedFontWithCmap(const std::vector<uint16_t>& glyphs, QXMemStream& out) const {
  FS_FORWARD(font_->getEmbedFontWithCmap(glyphs, out, face_, nullptr), false);
}
bool FS_FontInfo::getEmbedFontStream(QXMemStream& out) const {
  FS_FORWARD(font_->getEmbedFontStream(out, face_, nullptr), false);
}
bool FS_FontInfo::getEmbedFontBytes(FS_FontBytes& out) const {
  out = FS_FontBytes();
  FS_FORWARD(font_->getEmbedFontBytes(out, face_), false);
}
bool FS_FontInfo::getPSEmbedFont(const std::vector<uint16_t>& glyphs, QXMemStream& out, FS_TTGlyphMap& map) const {
  FS_FORWARD(font_->getPSEmbedFont(glyphs, out, map, face_, nullptr), false);
}
FS_EMBEDSTATUS FS_FontInfo::getEmbedStatus() const { FS_FORWARD(font_->getEmbedStatus(face_), FS_EMBED_RESTRICTED); }
uint16_t FS_FontInfo::getFontEmbeddingLicence() const {
  FS_FORWARD(font_->getFontEmbeddingLicence(face_), uint16_t(0));
}
FS_EncodingScheme FS_FontInfo::getEncodingScheme() const { FS_FORWARD(font_->getEncodingScheme(face_), FS_ENC_NONE); }
bool FS_FontInfo::getCIDSystemInfo(FS_CIDSystemInfo& out) const { FS_FORWARD(font_->getFaceCIDSystemInfo(out, face_), false); }
bool FS_FontInfo::hasVerticalGlyph() const { FS_FORWARD(font_->hasVerticalGlyph(face_), false); }

bool FS_FontInfo::hasVerticalGlyph(int code) const {
  if (!font_) return false;
  uint16_t v = font_->getGlyphID(code, true, face_);
  if (v == GLYPH_ID_NONE) return false;
  return v != font_->getGlyphID(code, false, face_);
}

bool FS_FontInfo::hasVerticalMetrics() const { FS_FORWARD(font_->hasVerticalMetrics(face_), false); }
int FS_FontInfo::getUnitsPerEm() const { FS_FORWARD(font_->getUnitsPerEm(face_), 0); }
bool FS_FontInfo::hasVariationSelector() const { FS_FORWARD(font_->hasVariationSelector(face_), false); }
uint16_t FS_FontInfo::variationSequence(int code, int selector) const {
  FS_FORWARD(font_->variationSequence(code, selector, face_), GLYPH_ID_NONE);
}
float FS_FontInfo::getDefaultCharWidth(int size) const { FS_FORWARD(font_->getDefaultCharWidth(size, face_), 0.0f); }
bool FS_FontInfo::hasPairKerningInfo(bool vertical) const { FS_FORWARD(font_->hasPairKerningInfo(vertical, face_), false); }
float FS_FontInfo::getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical) const {
  FS_FORWARD(font_->getPairKerningValue(left, right, size, vertical, face_), 0.0f);
}
uint8_t FS_FontInfo::getFamilyClass() const { FS_FORWARD(font_->getFamilyClass(face_), uint8_t(0)); }
uint8_t FS_FontInfo::getFamilySubclass() const { FS_FORWARD(font_->getFamilySubclass(face_), uint8_t(0)); }

const PANOSE* FS_FontInfo::getPanose(PANOSE& out) const {
  const PANOSE* p = font_ ? font_->getPanose(face_) : nullptr;
  if (!p) return nullptr;
  out = *p;
  return &out;
}

uint16_t FS_FontInfo::getType1CharCode(int code) const { FS_FORWARD(font_->getType1CharCode(code, face_), uint16_t(0)); }
uint16_t FS_FontInfo::getType1GlyphIDCode(uint16_t g) const {
  FS_FORWARD(font_->getType1GlyphIDCode(g, face_), uint16_t(0));
}
const std::vector<std::pair<uint8_t, std::string>>* FS_FontInfo::getType1CMapArray(uint8_t selector) const {
  FS_FORWARD(font_->getType1CMapArray(selector, face_), nullptr);
}
bool FS_FontInfo::getType1CMapPair(uint8_t selector, int index, uint8_t& code, std::string& name) const {
  FS_FORWARD(font_->getType1CMapPair(selector, index, code, name, face_), false);
}
bool FS_FontInfo::getType1GlyphName(uint8_t selector, uint8_t code, std::string& name) const {
  FS_FORWARD(font_->getType1GlyphName(selector, code, name, face_), false);
}
bool FS_FontInfo::getType1EmbedFont(uint8_t selector, const char* codes, int count, QXMemStream& out, int& l1,
                                    int& l2, int& l3) const {
  FS_FORWARD(font_->getType1EmbedFont(selector, codes, count, out, l1, l2, l3, face_), false);
}
bool FS_FontInfo::getType1FontStream(QXMemStream& out, int& l1, int& l2, int& l3) const {
  FS_FORWARD(font_->getType1FontStream(out, l1, l2, l3, face_), false);
}
bool FS_FontInfo::makePostScriptCIDFontType0(const std::vector<uint16_t>& glyphs, QXMemStream& out,
                                             UnicodeString& fontName, FS_CIDSystemInfo& info) const {
  FS_FORWARD(font_->makePostScriptCIDFontType0(glyphs, out, fontName, info, face_), false);
}
bool FS_FontInfo::getGlyphDrawInfo(uint16_t glyph, FS_GlyphDrawInfo& info, bool vertical) const {
  return font_ && FS_GetGlyphDrawInfo(font_, face_, glyph, info, vertical);
}
float FS_FontInfo::getDefaultVertOriginY(int size) const { FS_FORWARD(font_->getDefaultVertOriginY(size, face_), 0.0f); }
float FS_FontInfo::getGlyphVertOriginY(uint16_t glyph, int size) const {
  FS_FORWARD(font_->getGlyphVertOriginY(glyph, size, face_), 0.0f);
}

#undef FS_FORWARD

float FS_FontInfo::getFontSizeAdjust() const {
  const FS_FontEntry* e = font_ ? font_->getFontEntry() : nullptr;
  return e ? e->fontSizeAdjust : 1.0f;
}

float FS_FontInfo::getBaselindAdjust() const {
  const FS_FontEntry* e = font_ ? font_->getFontEntry() : nullptr;
  return e ? e->baselineAdjust : 0.0f;
}

QXUri FS_FontInfo::getFontFileName() const {
  if (!font_) return QXUri();
  return QXUri(font_->getUri().getLocalPath(), QXUri::FILE_PATH);
}

QXUri FS_FontInfo::getFontFolderPath(const UnicodeString& familyName, int weight, bool italic) {
  FS_FontManager* m = FS_FindFontManager();
  if (!m) return QXUri();
  FS_FontRef ref = m->findFont(familyName, requestStyle(weight, italic));
  if (ref.isEmpty()) return QXUri();
  return QXUri(ref.font->getUri().getLocalPath(), QXUri::FILE_PATH);
}

// -- end-user-defined characters -------------------------------------------

uint16_t FS_FontInfo::getEudcGlyphID(int code) const {
  FS_FontManager* m = FS_FindFontManager();
  if (!font_ || !m) return GLYPH_ID_NONE;
  uint16_t glyph = GLYPH_ID_NONE;
  FS_FindEudcGlyph(m->getEudcData(), FS_FontRef(font_, face_), code, glyph);
  return glyph;
}

bool FS_FontInfo::getEudcFontName(int code, UnicodeString& name, int& weight, bool& italic) const {
  FS_FontManager* m = FS_FindFontManager();
  if (!font_ || !m) return false;
  uint16_t glyph = GLYPH_ID_NONE;
  FS_FontRef serving = FS_FindEudcGlyph(m->getEudcData(), FS_FontRef(font_, face_), code, glyph);
  if (serving.isEmpty()) return false;
  name = serving.font->getPostScriptName(0, serving.face);
  weight = serving.font->getWeight(serving.face);
  italic = serving.font->isItalic(serving.face);
  return true;
}

bool FS_FontInfo::isEUDC(int code) {
  FS_FontManager* m = FS_FindFontManager();
  return m && m->isEudcCode(code);
}

// -- static queries --------------------------------------------------------

bool FS_FontInfo::getNewTextMetricEx(const UnicodeString& familyName, int weight, bool italic,
                                     FS_NewTextMetricEx& out, FS_ExtraFonts* extras) {
  FS_FontRef ref = lookUp(familyName, requestStyle(weight, italic), extras);
  if (ref.isEmpty()) return false;
  QXError discarded;
  if (!ref.font->loadFont(discarded, ref.face, nullptr)) return false;
  return ref.font->getNewTextMetricEx(out, ref.face);
}

UnicodeString FS_FontInfo::getFamilyName(LanguageID lang, const UnicodeString& familyName, FS_ExtraFonts* extras) {
  FS_FontRef ref = lookUp(familyName, FS_FontStyle(400, false), extras);
  return ref.isEmpty() ? UnicodeString() : ref.font->getFamilyName(lang, ref.face);
}

// -- service functions -----------------------------------------------------

FS_ERROR FontServiceOpen(QXError* error) {
  try {
    FS_GetFontManager();
  } catch (const QXError& e) {
    if (error) {
      *error = e;
      return e.getErrorCode();
    }
    if (e.getErrorCode() != 0) throw QXError(e);
    return FS_NO_ERROR;
  }
  if (error) *error = QXError();
  return FS_NO_ERROR;
}

FS_ERROR FontServiceClose() { return FS_NO_ERROR; }

int FS_EnumFontFamilies(const UnicodeString& family, FS_EnumFontFamProc callback, void* userData,
                        FS_ExtraFontManager* extras) {
  try {
    return FS_GetFontManager()->enumFontFamilies(family, callback, userData, extras);
  } catch (const QXError&) {
    return 1;
  }
}

int FS_AddFontFolderPath(const QXUri& folder) {
  try {
    return FS_GetFontManager()->addFontFolderPath(folder);
  } catch (const QXError&) {
    return 0;
  }
}

int FS_GetFontError(QXError* error, int index) {
  try {
    FS_FontManager* m = FS_GetFontManager();
    if (!error) return m->getErrorCount();
    return m->getError(index, *error) ? index : -1;
  } catch (const QXError&) {
    return -1;
  }
}

bool FS_GetFontFoldPathVector(std::vector<UnicodeString>& folders) {
  folders.clear();
  try {
    auto temp = std::make_unique<FS_FontManager>();
    if (!FS_GetFontManager(temp.get())) return false;
    bool aliases = false;
    FS_FontFolderList& list = temp->getFolders();
    for (size_t i = 0; i < list.size(); ++i) {
      folders.push_back(list.at(i).getLocalPath());
      if (!list.at(i).aliasEntries.empty()) aliases = true;
    }
    return aliases;
  } catch (const QXError&) {
    return false;
  }
}

}  // namespace QXFontService_NS
