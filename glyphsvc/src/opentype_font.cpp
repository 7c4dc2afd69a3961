#include "opentype_font.h"

#include <istream>
#include <memory>

#include "cff_codes.h"
#include "cff_subset.h"

namespace QXFontService_NS {

namespace {

constexpr uint32_t kCFFTag = FS_TrueTypeInfo::makeTag('C', 'F', 'F', ' ');

// The caller's stream, or the font's own opened for the call.
class SourceStream {
public:
  SourceStream(FS_BaseFont& font, std::istream* given) : in(given) {
    if (!in) {
      bool owned = false;
      in = font.openFontStream(owned);
      if (owned) own.reset(in);
    }
  }
  std::istream* get() const { return in; }

private:
  std::istream* in;
  std::unique_ptr<std::istream> own;
};

}  // namespace

bool FS_IsOpenTypeCFF(std::istream& stream) {
  const std::istream::pos_type at = stream.tellg();
  char tag[4] = {0, 0, 0, 0};
  stream.read(tag, 4);
  const bool otto = stream.gcount() == 4 && tag[0] == 'O' && tag[1] == 'T' && tag[2] == 'T' &&
                    tag[3] == 'O';
  stream.clear();
  stream.seekg(at);
  return otto;
}

FS_OpenType::FS_OpenType(const QXUri& uri, FS_FontFolder* folder) : FS_TrueType(uri, folder) {}

FS_OpenType::~FS_OpenType() = default;

FS_FontFileType FS_OpenType::getFontFileType() {
  return isCIDKeyed() ? FS_FILE_OPENTYPE_CID : FS_FILE_OPENTYPE;
}

FS_CFFData* FS_OpenType::getCFFData(int) { return &face_.cffData; }

uint16_t FS_OpenType::getStringID(uint16_t glyph, int) {
  return face_.isTablesLoaded() ? face_.cffData.getStringID(glyph) : 0;
}

FS_EncodingScheme FS_OpenType::getEncodingScheme(int) {
  if (!face_.isTablesLoaded()) return FS_ENC_STANDARD;
  return FS_CFFEncodingScheme(face_.cffData);
}

bool FS_OpenType::getCIDSystemInfo(FS_CIDSystemInfo& out) {
  return isCIDKeyed() && face_.cffData.getCIDSystemInfo(out);
}

uint16_t FS_OpenType::getType1CharCode(int code, int face) {
  if (!face_.isTablesLoaded()) return 0;
  const uint16_t glyph = getGlyphID(code, false, face);
  return FS_CFFType1CharCode(*this, face_.cffData, getEncodingScheme(face), code, glyph);
}

uint16_t FS_OpenType::getType1GlyphIDCode(uint16_t glyph, int) {
  if (!face_.isTablesLoaded()) return 0;
  return FS_CFFType1GlyphIDCode(*this, face_.cffData, glyph);
}

const FS_Type1CMapPairs* FS_OpenType::getType1CMapArray(uint8_t selector, int) {
  return getPairArray(selector);
}

bool FS_OpenType::getType1CMapPair(uint8_t selector, int index, uint8_t& code, std::string& name, int) {
  return getPair(selector, index, code, name);
}

bool FS_OpenType::getType1GlyphName(uint8_t selector, uint8_t code, std::string& name, int) {
  return Type1CMap::getGlyphName(selector, code, name);
}

bool FS_OpenType::locateCFF(std::istream& in, FS_CFFTable& out) const {
  const FS_SfntTableEntry* t = face_.findTable(kCFFTag);
  if (!t || !FS_CFFTable::locate(in, t->offset, t->length, out)) return false;
  // A table cut short by the file's end is not the font's program.
  return out.length == t->length;
}

bool FS_OpenType::getEmbedFontStream(QXMemStream& out, int, std::istream* source) {
  if (!face_.findTable(kCFFTag) || !face_.mayEmbedOutlines()) return false;
  SourceStream in(*this, source);
  FS_CFFTable table;
  return in.get() && locateCFF(*in.get(), table) && FS_CopyCFFTable(table, out);
}

bool FS_OpenType::getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                               std::istream* source) {
  if (!face_.findTable(kCFFTag) || !face_.mayEmbedOutlines()) return false;
  SourceStream in(*this, source);
  if (!in.get()) return false;
  // Whether the font is CID-keyed is known once the tables are loaded.
  if (!face_.isTablesLoaded()) {
    QXError error;
    if (!loadFont(error, face, source)) return false;
  }
  FS_CFFTable table;
  if (!locateCFF(*in.get(), table)) return false;
  // A font that may not be subset goes out whole.
  if (!isCIDKeyed() || face_.forbidsSubsetting()) return FS_CopyCFFTable(table, out);
  return FS_WriteCFFSubset(table, face_.cffData, glyphs, out);
}

bool FS_OpenType::getEmbedFont(const FS_GlyphIDVector&, QXMemStream& out, const uint32_t* tables, int,
                               std::istream* source) {
  return face_.writeTables(out, tables, nullptr, source);
}

bool FS_OpenType::readCFFIndex(std::istream& in, uint64_t offset, FS_CFFIndexInfo& out) const {
  FS_CFFTable table;
  if (offset == 0 || !locateCFF(in, table)) return false;
  return FS_ReadCFFIndex(table, offset, out);
}

bool FS_OpenType::readCFFGlobalSubrs(std::istream& in, std::vector<std::string>& subrs) const {
  subrs.clear();
  FS_CFFTable table;
  if (!locateCFF(in, table)) return false;
  return FS_ReadCFFGlobalSubrs(table, subrs);
}

}  // namespace QXFontService_NS
