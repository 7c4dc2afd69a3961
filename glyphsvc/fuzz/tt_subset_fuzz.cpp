// Fuzz entry: TrueType subsets, the glyph-directory form and whole faces
// written from an sfnt face read from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sfnt_face.h"
#include "tt_subset.h"

namespace {

using namespace QXFontService_NS;

class BytesOwner : public FS_SfntOwner {
public:
  int getSfntFileType() const override { return kSfntFileTrueType; }
  void makeSfntError(QXCommonNS::QXError& error, int code, const UnicodeString& detail) const override {
    error = QXCommonNS::QXError(static_cast<uint16_t>(code), detail);
  }
  std::istream* openSfntFile() const override { return nullptr; }
  UnicodeString getSfntFileName() const override { return UnicodeString(u"fuzz"); }
  bool getSfntUseZeroGlyph() const override { return false; }
};

class Sink : public FS_TTGlyphMap {
public:
  QXMemStream& getGlyphStream(uint16_t) override { return out; }
  QXMemStream out;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  BytesOwner owner;
  FS_SfntFace face;
  std::istringstream in(bytes);
  QXCommonNS::QXError error;
  if (!face.readFace(error, in, &owner)) return 0;
  // The glyphs asked for: a spread, and the last bytes of the input as ids.
  std::vector<uint16_t> glyphs = {1, 3, 5, 7, 9, 11, 13, 0xFFFF, 400};
  for (size_t i = size >= 16 ? size - 16 : 0; i + 1 < size; i += 2)
    glyphs.push_back(static_cast<uint16_t>((data[i] << 8) | data[i + 1]));
  QXMemStream a, b, c, d;
  face.writeSubset(glyphs, a, kFS_EmbedTables, &in);
  face.writeSubset(glyphs, b, nullptr, &in);
  face.writeFace(c, &in);
  Sink sink;
  face.writeGlyphDirectoryFont(glyphs, d, sink, &in);
  return 0;
}
