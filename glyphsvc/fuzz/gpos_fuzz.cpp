// Fuzz entry: an sfnt face from arbitrary bytes and every GPOS lookup applied,
// in each mode the position flags select, to a few position arrays; then the
// layout handle's walk over its lookup entries.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "gpos_lookups.h"
#include "layout_info.h"
#include "sfnt_face.h"

namespace {

using namespace QXFontService_NS;
using namespace QXFontService_NS::FS_TrueTypeInfo;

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

std::vector<GlyphIDPosition> records(const FS_SfntFace& face, int start, uint16_t flags) {
  std::vector<GlyphIDPosition> out;
  for (int k = 0; k < 10; ++k) {
    const uint16_t g = static_cast<uint16_t>(start + k);
    GlyphIDPosition r;
    r.setGlyph(g, static_cast<GlyphClassDef>(face.getGlyphClass(g)), k % 3 ? 500 : 0, false);
    r.setFlag(flags);
    r.setSkipInfo(k % 4);
    r.setCompInfo(k % 2);
    out.push_back(r);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  BytesOwner owner;
  std::istringstream in(bytes);
  FS_SfntFace face;
  QXCommonNS::QXError error;
  if (!face.readFace(error, in, &owner) || !face.readTables(error, &in) || !face.gpos()) return 0;
  const TTI_LookupList& list = face.gpos()->lookups;
  const uint16_t modes[] = {0, GLYPH_FLAG_OTL_MODE, GLYPH_FLAG_OTL_MODE | GLYPH_FLAG_LIGATURE_MARKS,
                            GLYPH_FLAG_SKIP_COMPOSED | GLYPH_FLAG_KEEP_ZERO_WIDTH};
  for (size_t l = 0; l < list.lookups.size() && l < 128; ++l) {
    for (uint16_t flags : modes) {
      for (bool rtl : {false, true}) {
        std::vector<GlyphIDPosition> pos = records(face, int(l % 4) * 3, flags);
        for (int p = 0; p < static_cast<int>(pos.size()); ++p) {
          int w = p;
          applyGPOSLookup(face, list, list.lookups[l], pos, w, rtl);
        }
      }
    }
  }
  for (const auto& [script, systems] : face.gpos()->scripts) {
    for (const auto& entry : systems.langSys) {
      FS_GSUBGPOSInfo* info = FS_GSUBGPOSInfo::create(face, script, entry.first);
      std::vector<GlyphIDPosition> pos = records(face, 1, GLYPH_FLAG_OTL_MODE);
      for (int e = 0; e < 64 && FS_GSUBGPOSInfo::getGPOSFeatureTag(info, e) != 0; ++e) {
        FS_GSUBGPOSInfo::processGPOS3(info, e, pos);
        FS_GSUBGPOSInfo::processGPOS(info, FS_GSUBGPOSInfo::getGPOSFeatureTag(info, e), pos, e % 10, e % 2);
      }
      FS_GSUBGPOSInfo::deleteGSUBGPOSInfo(info);
    }
  }
  return 0;
}
