#include "metric_font.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include <unicode/uchar.h>

#include "font_entry.h"
#include "font_pool.h"
#include "glyph_name_list.h"
#include "pfb_file.h"

namespace QXFontService_NS {

using QXCommonNS::QXMutex;

FS_Type1::FS_Type1(const QXUri& uri, FS_FontFolder* folder) : FS_BaseFont(uri, folder) {
  // The outline file beside the metric file: .pfb first, then .pfa, in the
  // letter case of the metric file's extension.
  UnicodeString ext = uri.getExtension();
  bool upper = ext.length() > 1 && u_isupper(ext.charAt(1));
  UnicodeString pfb(u".pfb"), pfa(u".pfa");
  if (upper) {
    pfb.toUpper();
    pfa.toUpper();
  }
  QXUri candidate(uri);
  candidate.setExtension(pfb);
  if (candidate.isFileExists()) {
    companion = std::make_unique<FS_Type1PFB>(this, candidate, folder);
    return;
  }
  candidate.setExtension(pfa);
  if (candidate.isFileExists()) companion = std::make_unique<FS_Type1PFA>(this, candidate, folder);
}

FS_Type1::~FS_Type1() = default;

bool FS_Type1::getEnumLogFontEx(FS_EnumLogFontEx& out, int face) {
  out.logFont.weight = getWeight(face);
  out.logFont.italic = isItalic(face);
  out.logFont.faceName = getFamilyName(0, face);
  out.fullName = getFullFontName(0, face);
  return true;
}

bool FS_Type1::readCompanion(QXError& error) {
  if (!companion) return false;
  std::unique_ptr<std::istream> in(companion->getUri().getIStream());
  if (!in) {
    makeFontError(error, FS_ERR_PRINTER_FONT, UnicodeString());
    return false;
  }
  return companion->readFont(error, in.get());
}

void FS_Type1::readGlyphList(std::istream& in) {
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || std::isspace(static_cast<unsigned char>(line[0]))) continue;
    char* stop = nullptr;
    unsigned long value = std::strtoul(line.c_str(), &stop, 16);
    if (stop == line.c_str() || *stop != ';') continue;
    std::string name(stop + 1);
    size_t semi = name.find(';');
    if (semi != std::string::npos) name.erase(semi);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    if (value > 0x10FFFF) continue;
    glyphListNames.emplace(static_cast<int>(value), name);
  }
}

bool FS_Type1::loadOnce(const std::function<bool()>& work) {
  if (loadAttempted.load(std::memory_order_acquire)) return true;
  QXMutex guard(loadLock_);
  if (loadAttempted.load(std::memory_order_acquire)) return true;
  bool ok = false;
  try {
    ok = work();
  } catch (...) {
    loadAttempted.store(true, std::memory_order_release);
    throw;
  }
  loadAttempted.store(true, std::memory_order_release);
  return ok;
}

bool FS_Type1::loadStage(QXError& error, int face, std::istream* stream) {
  QXUri glyphList;
  if (fontEntry) {
    skipGlyphNameMapping = fontEntry->skipGlyphNameMapping;
    glyphList = fontEntry->glyphList;
  }
  if (!glyphList.isEmpty()) {
    hasGlyphList = true;
    std::unique_ptr<std::istream> in(glyphList.getIStream());
    if (!in) {
      makeFontError(error, FS_ERR_GLYPHLIST_OPEN, glyphList.toString());
      return false;
    }
    readGlyphList(*in);
  }
  // Outline fonts of both forms load their glyph tables, so that a PFA
  // answers names and widths like a PFB.
  if (companion) return companion->loadFont(error, face, stream);
  return true;
}

std::string FS_Type1::glyphNameOf(int codePoint) const {
  auto it = glyphListNames.find(codePoint);
  if (it != glyphListNames.end()) return it->second;
  if (codePoint < 0 || codePoint > 0xFFFF) return std::string();
  const char* name = FS_GlyphList::unicodeToName(FS_UnicodeAliases(static_cast<uint16_t>(codePoint)));
  return name ? std::string(name) : std::string();
}

uint16_t FS_Type1::assignType1Code(int key, const MetricByName& metricByName,
                                   const CodeTaken& taken, bool needsCompanionForUnicode) {
  // The whole assignment holds the code book's lock, so two threads never
  // get the same new code for different glyphs.
  QXMutex guard(getLock());
  if (uint16_t code = findCode(key)) return code;

  if (skipGlyphNameMapping) {
    if (key < 32 || key > 255) return 0;
    if (!companion) return static_cast<uint16_t>(key);
    auto it = companion->encodingNames.find(static_cast<uint16_t>(key));
    if (it == companion->encodingNames.end()) return 0;
    addPairForCode(static_cast<uint16_t>(key), it->second);
    return addCode(key, static_cast<uint16_t>(key));
  }
  if (needsCompanionForUnicode && !companion) return 0;

  const FS_EncodingScheme scheme = getEncodingScheme(0);
  std::string newName;  // set: a new code is needed for this glyph name
  bool fallback = false;

  auto gl = glyphListNames.find(key);
  if (gl != glyphListNames.end()) {
    const FS_Type1CharMetric* m = metricByName(gl->second);
    if (!m) {
      fallback = true;
    } else if (m->code == -1) {
      newName = gl->second;
    } else {
      uint16_t code = static_cast<uint16_t>(m->code & 0xFF);
      if (scheme == FS_ENC_FONTSPECIFIC) addPairForCode(code, gl->second);
      return addCode(key, code);
    }
  } else {
    std::string name;
    if (key >= 0 && key <= 0xFFFF) {
      const char* n = FS_GlyphList::unicodeToName(FS_UnicodeAliases(static_cast<uint16_t>(key)));
      if (n) name = n;
    }
    const FS_Type1CharMetric* m = name.empty() ? nullptr : metricByName(name);
    if (!m) {
      fallback = true;
    } else {
      if (m->code == key && m->code != -1) {
        if (key < 256 && (hasGlyphList || name == FS_StandardEncodingName(key)))
          return addCode(key, static_cast<uint16_t>(key));
        int s = FS_StandardEncodingCode(name);
        if (s != 0) {
          if (scheme != FS_ENC_STANDARD) addPairForCode(static_cast<uint16_t>(s), name);
          return addCode(key, static_cast<uint16_t>(s));
        }
      }
      newName = m->name ? std::string(m->name) : name;
    }
  }

  if (fallback) {
    if (!companion || key < 0 || key > 255) return 0;
    auto it = companion->encodingNames.find(static_cast<uint16_t>(key));
    if (it == companion->encodingNames.end()) return 0;
    if (scheme == FS_ENC_FONTSPECIFIC) addPairForCode(static_cast<uint16_t>(key), it->second);
    return addCode(key, static_cast<uint16_t>(key));
  }

  // A new code: past the codes the font already uses.
  advanceNextCode(taken);
  if (getNextCode() > 0xFFFF) return 0;  // the 16-bit code space is used up
  return assignNextCode(key, newName);
}

UnicodeString FS_Type1::getSubFamilyName(LanguageID lang, int face) {
  if (companion) return companion->getSubFamilyName(lang, face);
  UnicodeString full = getFullFontName(lang, face);
  UnicodeString family = getFamilyName(lang, face);
  if (full == family) return getWeightName();
  if (full.startsWith(family)) {
    UnicodeString rest(full, family.length());
    return rest.trim();
  }
  return UnicodeString();
}

UnicodeString FS_Type1::getPostScriptName(LanguageID lang, int face) {
  return companion ? companion->getPostScriptName(lang, face) : UnicodeString();
}

uint16_t FS_Type1::getGlyphID(int code, bool vertical, int face) {
  return companion ? companion->getGlyphID(code, vertical, face) : GLYPH_ID_NONE;
}

bool FS_Type1::isSymbolicFont(int face) {
  return companion ? companion->isSymbolicFont(face)
                   : getEncodingScheme(face) == FS_ENC_FONTSPECIFIC;
}

bool FS_Type1::isFixedWidthFont(int face) {
  return companion ? companion->isFixedWidthFont(face) : false;
}

uint32_t FS_Type1::getEmbedableCharCount(int face) {
  return companion ? companion->getEmbedableCharCount(face) : 0;
}

bool FS_Type1::isEmbeddable(int) { return companion != nullptr; }

FS_EMBEDSTATUS FS_Type1::getEmbedStatus(int) {
  return companion ? FS_EMBED_ALLOWED : FS_EMBED_NO_PROGRAM;
}

int FS_Type1::getUnitsPerEm(int face) { return companion ? companion->getUnitsPerEm(face) : 1000; }

bool FS_Type1::hasPairKerningInfo(bool vertical, int face) {
  return companion ? companion->hasPairKerningInfo(vertical, face) : false;
}

float FS_Type1::getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical,
                                    int face) {
  return companion ? companion->getPairKerningValue(left, right, size, vertical, face) : 0.0f;
}

const FS_Type1CMapPairs* FS_Type1::getType1CMapArray(uint8_t selector, int) {
  return getPairArray(selector);
}

bool FS_Type1::getType1CMapPair(uint8_t selector, int index, uint8_t& code, std::string& name,
                                int) {
  return getPair(selector, index, code, name);
}

bool FS_Type1::getType1GlyphName(uint8_t selector, uint8_t code, std::string& name, int) {
  return getGlyphName(selector, code, name);
}

bool FS_Type1::getType1EmbedFont(uint8_t selector, const char* codes, int count, QXMemStream& out,
                                 int& length1, int& length2, int& length3, int) {
  if (!companion) return false;
  return companion->writeType1Font(codes, count, out, length1, length2, length3,
                                   getNameMap(selector));
}

bool FS_Type1::getType1FontStream(QXMemStream& out, int& length1, int& length2, int& length3,
                                  int) {
  if (!companion) return false;
  return companion->writeType1Font(nullptr, 0, out, length1, length2, length3, nullptr);
}

void FS_Type1::setEudcFont(FS_BaseFont* font, int eudcFace, int) {
  eudcFont = FS_FontRef(font, eudcFace);
}

FS_FontRef FS_Type1::getEudcFont(int) { return eudcFont; }

FT_Face FS_Type1::getFreeTypeFace(int face) {
  return companion ? companion->getFreeTypeFace(face) : nullptr;
}

void FS_Type1::registerFileInPool(FS_FontPool& pool, const QXUri& file) {
  pool.registerFontFile(file, FS_FontRef(this, 0), FS_RegistrationStyle(getWeight(0), isItalic(0)));
}

void FS_Type1::registerNamesInPool(FS_FontPool& pool, const UnicodeString* names, int nameCount) {
  const FS_FontRef ref(this, 0);
  const FS_FontStyle style = FS_RegistrationStyle(getWeight(0), isItalic(0));
  for (int i = 0; i < nameCount; ++i) pool.registerFontName(names[i], ref, style);
  pool.registerFontNames(getAliasNames(), ref, style);
}

}  // namespace QXFontService_NS
