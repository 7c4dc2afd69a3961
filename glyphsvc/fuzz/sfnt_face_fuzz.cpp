// Fuzz entry: an sfnt face from arbitrary bytes, its tables, character map,
// metrics and every GSUB lookup applied to a few glyph arrays; the answers the font
// index keeps of a face, and the bytes as such answers: whatever reads back must
// write back the same.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fpbase/mapped_file.h"
#include "fpbase/reader.h"
#include "fpbase/writer.h"
#include "gsub_lookups.h"
#include "sfnt_face.h"

namespace {

using namespace QXFontService_NS;
using namespace QXFontService_NS::FS_TrueTypeInfo;

// The bytes as a file that is not mapped: the face reads its composites' parts through it.
class BytesOwner : public FS_SfntOwner {
public:
  BytesOwner(int type, const std::string& bytes) : type_(type), bytes_(bytes) {}
  int getSfntFileType() const override { return type_; }
  void makeSfntError(QXCommonNS::QXError& error, int code, const UnicodeString& detail) const override {
    error = QXCommonNS::QXError(static_cast<uint16_t>(code), detail);
  }
  std::istream* openSfntFile() const override { return new std::istringstream(bytes_); }
  UnicodeString getSfntFileName() const override { return UnicodeString(u"fuzz"); }
  bool getSfntUseZeroGlyph() const override { return false; }

private:
  int type_;
  const std::string& bytes_;
};

void exercise(const FS_SfntFace& face) {
  volatile float sink = 0;
  for (int code = 0; code < 0x3100; code += 7) {
    sink = sink + face.getGlyphID(code, true) + face.variationSequence(code, 0xFE00);
  }
  sink = sink + face.getGlyphID(0x1F600, false);
  uint16_t glyphs[16];
  int count = 0, missing = 0;
  face.getGlyphIDs(UnicodeString(u"Ab\u3042\u3001"), glyphs, count, true, &missing);
  sink = sink + face.getTextWidth(UnicodeString(u"Ab\u3042"), -12, false, &missing);
  for (uint16_t g = 0; g < 64; ++g) {
    sink = sink + face.getGlyphWidth(g, 10, false) + face.getPairKerningValue(g, uint16_t(g + 1), -10, false) +
           float(face.getGlyphClass(g));
  }
  FS_SfntTextMetrics m;
  face.fillTextMetrics(m, -12, false);
  face.fillTextMetrics(m, 12, true);
  sink = sink + float(face.getNameString(0, 0).length() + face.getNameString(1033, 4).length());

  if (!face.gsub()) return;
  const TTI_LookupList& list = face.gsub()->lookups;
  for (int l = 0; l < list.count && l < 256; ++l) {
    for (int start = 0; start < 3; ++start) {
      GlyphIDArray g;
      for (int k = 0; k < 12; ++k) {
        uint16_t id = static_cast<uint16_t>(start * 12 + k);
        g.push_back(id, static_cast<GlyphClassDef>(face.getGlyphClass(id)));
      }
      GlyphIDArray copy = g;
      std::vector<uint32_t> words, mask;
      applyGSUBLookup(face, list, l, g, words, mask, 1);
      const TTI_Lookup& lookup = list.lookups[size_t(l)];
      if (lookup.lookupType == 5 || lookup.lookupType == 6) {
        GlyphIDArray out;
        std::vector<int> stepped;
        for (int p = 0; p < copy.size(); ++p) {
          int pos = p;
          applyContextSubst(face, list, lookup, copy, pos, out, stepped);
        }
      }
    }
  }
}

std::string answersOf(const FS_SfntFace& face) {
  std::string out;
  fpbase::Writer w(out);
  face.keepAnswers(w);
  return out;
}

// Answers that read back as a face write back as they were read.
bool readsBackAs(const std::string& answers, FS_SfntOwner& owner) {
  FS_SfntFace face;
  fpbase::Reader r(answers.data(), answers.size());
  if (!face.readKeptAnswers(r, &owner) || !r.atEnd()) return false;
  if (answersOf(face) != answers) std::abort();
  return true;
}

// The same bytes as a mapped file, which a face reads in place (glyf's composites among them).
void exerciseMapped(const std::string& bytes, FS_SfntOwner& owner) {
  static const int fd = ::memfd_create("sfnt_face_fuzz", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
    return;
  auto file = fpbase::MappedFile::open("/proc/self/fd/" + std::to_string(fd));
  if (!file) return;
  fpbase::MappedStream in(file);
  FS_SfntFace face;
  QXCommonNS::QXError error;
  if (face.readFace(error, in, &owner) && face.readTables(error, &in)) exercise(face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const int type = size >= 4 && bytes.compare(0, 4, "OTTO") == 0 ? kSfntFileOpenType : kSfntFileTrueType;
  BytesOwner owner(type, bytes);
  std::istringstream in(bytes);
  readsBackAs(bytes, owner);
  FS_SfntFace face;
  QXCommonNS::QXError error;
  exerciseMapped(bytes, owner);
  if (!face.readFace(error, in, &owner)) return 0;
  // What a reading found is always answers that read back.
  if (!readsBackAs(answersOf(face), owner)) std::abort();
  if (!face.readTables(error, &in)) return 0;
  exercise(face);
  return 0;
}
