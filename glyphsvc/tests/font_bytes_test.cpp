#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "corelib/qxmemstream.h"
#include "glyphsvc/font_info.h"

namespace QXFontService_NS {
namespace font_bytes_test {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t be32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) | (uint32_t(uint8_t(b[at + 2])) << 8) |
         uint32_t(uint8_t(b[at + 3]));
}

// A copy of an sfnt file whose OS/2 embedding bits say restricted.
std::string restrictedCopy(const std::string& from) {
  std::string b = readAll(from);
  const size_t tables = (uint8_t(b[4]) << 8) | uint8_t(b[5]);
  for (size_t i = 0; i < tables; ++i) {
    const size_t rec = 12 + i * 16;
    if (b.compare(rec, 4, "OS/2") == 0) {
      const size_t at = be32(b, rec + 8) + 8;  // fsType
      b[at] = 0, b[at + 1] = 2;
    }
  }
  const std::string path = ::testing::TempDir() + "restricted_" + std::to_string(::getpid()) + ".ttf";
  std::ofstream(path, std::ios::binary) << b;
  return path;
}

// The bytes handed out in place are those getEmbedFontStream copies: a TrueType file
// whole, an OpenType font's CFF table; none where the embedding bits refuse it.
TEST(FontBytes, AsTheEmbeddedProgram) {
  const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  if (!fs::exists(ttf) || !fs::exists(otf)) GTEST_SKIP() << "no DejaVu Sans or Nimbus Sans";
  const std::string restricted = restrictedCopy(ttf);
  struct Case {
    std::string path;
    bool given;
    bool wholeFile;
  };
  for (const Case& c : {Case{ttf, true, true}, Case{otf, true, false}, Case{restricted, false, false}}) {
    SCOPED_TRACE(c.path);
    FS_FontInfo face;
    ASSERT_TRUE(face.createFont(QXUri(UnicodeString::fromUTF8(c.path), QXUri::FILE_PATH)));
    QXCommonNS::QXMemStream stream;
    std::string copied;
    const bool streamed = face.getEmbedFontStream(stream);
    stream.appendToString(copied);
    FS_FontBytes bytes;
    EXPECT_EQ(face.getEmbedFontBytes(bytes), c.given);
    EXPECT_EQ(streamed, c.given);
    if (!c.given) continue;
    ASSERT_TRUE(bytes.keep);
    EXPECT_EQ(std::string(bytes.data, bytes.size), copied);
    if (c.wholeFile)
      EXPECT_EQ(copied, readAll(c.path));
    else
      EXPECT_LT(copied.size(), fs::file_size(c.path));
    // The bytes stay while held, the facade gone.
    face.deleteFont();
    EXPECT_EQ(std::string(bytes.data, bytes.size), copied);
  }
  ::unlink(restricted.c_str());
}

}  // namespace
}  // namespace font_bytes_test
}  // namespace QXFontService_NS
