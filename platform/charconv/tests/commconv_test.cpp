#include "charconv/commconv.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace charconv;
namespace fs = std::filesystem;

namespace {

// Characters each of the converters here holds.
const char kJapanese[] = "顧客,住所,金額\r\n山田太郎,東京都千代田区,１２３４\r\n\"カタカナ, 漢字\",ひらがな,ー\r\n";

struct Scratch {
  fs::path dir;
  Scratch() {
    std::string t = (fs::temp_directory_path() / "commconv test XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
  // The text through iconv, the outside converter of the system.
  std::string iconvCopy(const std::string& name, const std::string& utf8, const char* to) const {
    std::string src = write(name + ".utf8", utf8);
    std::string dst = (dir / name).string();
    std::string cmd = "iconv -f UTF-8 -t " + std::string(to) + " '" + src + "' > '" + dst + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return dst;
  }
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Converts in chunks of `chunk` bytes as the text path does, carrying the
// unconsumed bytes and the state.
bool convertInChunks(const std::string& in, const char* from, int32_t fromOption, int32_t fromStart, const char* to,
                     int32_t toStart, size_t chunk, std::string& out, uint32_t* substituted = nullptr) {
  out.clear();
  std::string carried;
  uint32_t state = 0;
  size_t at = 0;
  bool first = true;
  while (at < in.size()) {
    std::string input = carried + in.substr(at, chunk);
    at += chunk;
    std::string output(4 * input.size() + 4, '\0');
    CommconvRecord r;
    r.input = reinterpret_cast<const uint8_t*>(input.data());
    r.inputCount = static_cast<uint32_t>(input.size());
    r.output = reinterpret_cast<uint8_t*>(output.data());
    r.outputCapacity = static_cast<uint32_t>(output.size());
    r.source.option = fromOption;
    r.source.startFlag = first ? fromStart : 0;
    r.target.startFlag = first ? toStart : 0;
    if (Commconv_SetTarget(&r, &r.target, to) != 0) return false;
    r.state = state;
    int32_t code = Commconv_SetSource(&r, &r.source, from);
    if (code == 0) code = Commconv_Convert(&r);
    Commconv_Release(&r);
    if (code != 0 && code != 12) return false;
    if (substituted) *substituted += r.substituted;
    state = r.state;
    out.append(output.data(), r.produced);
    carried = input.substr(r.consumed);
    first = false;
  }
  return true;
}

class CommconvTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(Commconv_Initialize(), 0);
    ASSERT_NE(Commconv_Start(), 0);
  }
  void TearDown() override { Commconv_Terminate(); }
  Scratch scratch;
};

TEST_F(CommconvTest, DetectsTheCharacterSetOfEachCopy) {
  struct Case {
    const char* iconvName;
    uint32_t word;
  };
  const Case cases[] = {
      {"UTF-8", detect::kUtf8},
      {"SHIFT_JIS", detect::kWindows31J},
      {"CP932", detect::kWindows31J},
      {"EUC-JP", detect::kEucJp},
      {"ISO-2022-JP", detect::kIso2022Jp},
      {"UTF-16", detect::kUtf16 | detect::kByteOrderMark},  // glibc writes a little-endian mark
      {"UTF-16BE", detect::kUtf16 | detect::kBigEndian},
      {"UTF-16LE", detect::kUtf16},
  };
  // Short, and longer than a conversion buffer of 4096 characters.
  std::string longer;
  for (int i = 0; i < 200; ++i) longer += kJapanese;
  for (const std::string& plain : {std::string(kJapanese), longer}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.iconvName) + " of " + std::to_string(plain.size()) + " bytes");
      std::string path = scratch.iconvCopy(c.iconvName, plain, c.iconvName);
      EXPECT_EQ(Commconv_Detect(path.c_str()), c.word);
    }
  }
}

TEST_F(CommconvTest, BinaryDataAndMissingFilesNameNoCharacterSet) {
  std::string zip("PK\x03\x04\x14\0\0\0\x08\0", 10);
  zip += std::string("\x9c\x01\xff\x00\x13", 5);
  EXPECT_EQ(Commconv_Detect(scratch.write("book.xlsx", zip).c_str()), detect::kUnknown);
  const std::string pdf = readAll(FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf");
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(Commconv_Detect(scratch.write("doc.pdf", pdf).c_str()), detect::kUnknown);
  EXPECT_EQ(Commconv_Detect((scratch.dir / "absent.txt").c_str()), detect::kUnknown);
  // An empty file is an empty text.
  EXPECT_EQ(Commconv_Detect(scratch.write("empty.dat", "").c_str()), detect::kUtf8);
}

// Characters whose units hold a zero byte on the side ASCII leaves non-zero
// (一 U+4E00, 丈 U+4E08 ... 中 U+4E2D does not) must not hide the byte order.
TEST_F(CommconvTest, UnmarkedUtf16IsTakenWithCharactersOfAZeroLowByte) {
  struct Case {
    const char* iconvName;
    const char* text;
    uint32_t word;
  };
  const Case cases[] = {
      {"UTF-16LE", "山田一郎,45296,3\r\n", detect::kUtf16},
      {"UTF-16BE", "山田一郎,45296,3\r\n", detect::kUtf16 | detect::kBigEndian},
      {"UTF-16LE", "一,丈\r\n", detect::kUtf16},
      {"UTF-16LE", "a,b\n", detect::kUtf16},
      // U+0000 units: no text.
      {"UTF-32LE", "a,b\r\nc,d\r\n", detect::kUnknown},
      {"UTF-32BE", "a,b\r\nc,d\r\n", detect::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.iconvName) + " " + c.text);
    const std::string path = scratch.iconvCopy(std::string("u") + c.iconvName, c.text, c.iconvName);
    EXPECT_EQ(Commconv_Detect(path.c_str()), c.word);
    const std::string bytes = readAll(path);
    EXPECT_EQ(DetectUnmarkedUtf16(bytes, true), c.word == detect::kUnknown ? 0u : c.word);
  }
  // An unpaired surrogate, an odd length, Latin text in single bytes.
  EXPECT_EQ(DetectUnmarkedUtf16(std::string("a\0\0\xD8,\0", 6), true), 0u);
  EXPECT_EQ(DetectUnmarkedUtf16(std::string("a\0,\0b", 5), true), 0u);
  EXPECT_EQ(DetectUnmarkedUtf16("a,b\r\n", true), 0u);
  // One zero byte in single-byte text is no UTF-16: no unit is a separator.
  EXPECT_EQ(DetectUnmarkedUtf16(std::string("ab\0cd,e\n", 8), true), 0u);
  // Only the start of a longer text: a surrogate pair cut at its end is no fault.
  EXPECT_EQ(DetectUnmarkedUtf16(std::string("a\0,\0\x3D\xD8", 6), false), detect::kUtf16);
}

TEST_F(CommconvTest, ChunksOfAnySizeGiveTheWholeConversion) {
  struct Case {
    const char* iconvName;
    const char* codeSet;
    int32_t option, startFlag;
  };
  const Case cases[] = {
      {"CP932", "WINDOWS31J", 0, 0}, {"EUC-JP", "EUC-JP", 0, 0}, {"ISO-2022-JP", "ISO-2022-JP", 0, 0},
      {"UTF-8", "UTF-8", 0, 0},      {"UTF-16", "UTF-16", 0, 1}, {"UTF-16BE", "UTF-16", 1, 0},
      {"UTF-32", "ISO-10646-UCS-4", 0, 1},
  };
  std::string expected;
  ASSERT_TRUE(convertInChunks(kJapanese, "UTF-8", 0, 0, "ISO-10646-UCS-2", 1, 4096, expected));
  ASSERT_EQ(expected.substr(0, 2), "\xFF\xFE");
  for (const Case& c : cases) {
    const std::string bytes = readAll(scratch.iconvCopy(c.iconvName, kJapanese, c.iconvName));
    for (size_t chunk : {1u, 3u, 256u}) {
      SCOPED_TRACE(std::string(c.iconvName) + " in chunks of " + std::to_string(chunk));
      std::string units;
      ASSERT_TRUE(convertInChunks(bytes, c.codeSet, c.option, c.startFlag, "ISO-10646-UCS-2", 1, chunk, units));
      EXPECT_EQ(units, expected);
    }
  }
}

TEST_F(CommconvTest, CharactersWindows31JLacksAreCountedAsGetaMarks) {
  // U+00E9 and U+1F600 have no code there; the mark of the UTF-16 text goes.
  std::string units;
  ASSERT_TRUE(convertInChunks("a\xC3\xA9" "b\xF0\x9F\x98\x80", "UTF-8", 0, 0, "ISO-10646-UCS-2", 1, 256, units));
  std::string sjis;
  uint32_t lost = 0;
  ASSERT_TRUE(convertInChunks(units, "ISO-10646-UCS-2", 0, 1, "WINDOWS31J", 0, 256, sjis, &lost));
  EXPECT_EQ(sjis, "a\x81\xAC" "b\x81\xAC");
  EXPECT_EQ(lost, 2u);
}

TEST_F(CommconvTest, UnknownCodeSetsAreRefused) {
  CommconvRecord r;
  EXPECT_NE(Commconv_SetTarget(&r, &r.target, "EBCDIC"), 0);
  ASSERT_EQ(Commconv_SetTarget(&r, &r.target, "WINDOWS31J"), 0);
  EXPECT_NE(Commconv_SetSource(&r, &r.source, "KOI8-R"), 0);
  EXPECT_NE(Commconv_Convert(&r), 0);
  EXPECT_EQ(Commconv_Release(&r), 0);
}

}  // namespace
