// Code-converting streams beside iconv, in both directions and across every chunk boundary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fptest/run_command.h"
#include "unicode_print.h"
#include "oldcommon/qlvkrstream.h"

namespace vkr_stream_test {

using namespace QelCommon;
namespace fs = std::filesystem;

// Gives each test a scratch directory and a shell, so the same text can go through iconv and
// through the streams and be compared byte for byte. A test writes its input under dir, run() has
// iconv convert it, and readAll() drains the stream being checked.
class Converting : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two runs of the same test apart; with the test name alone, each run
    // would delete the other's files.
    dir = fs::temp_directory_path() / ("oldcommon_vkr_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // A failing command is only recorded, since ASSERT macros cannot be used in a function that
  // returns a value. The caller then goes on with whatever output came.
  std::string run(const std::string& command) const {
    const fptest::CommandOutput out = fptest::RunCommand("cd '" + dir.string() + "' && " + command);
    EXPECT_TRUE(out.ok()) << command;
    return out.text;
  }
  static std::string readAll(std::istream& in) {
    std::string out;
    // The odd size makes reads end in the middle of a two-byte unit. The last read comes up short
    // and fails, so gcount() decides whether there are still bytes to add.
    char block[777];
    while (in.read(block, sizeof block) || in.gcount() > 0) out.append(block, static_cast<size_t>(in.gcount()));
    return out;
  }
  fs::path dir;
};

// Japanese and Chinese texts whose multibyte characters straddle every 4096-byte chunk (one
// ASCII letter first shifts them off the boundaries).
TEST_F(Converting, InputAndOutputBesideIconv) {
  std::string japanese = "x", chinese = "x";
  while (japanese.size() < 30000) japanese += "日本語のテキスト、漢字とかなカナ。ABC 123\n";
  while (chinese.size() < 30000) chinese += "中文文本测试，汉字和标点。ABC 123\n";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before iconv opens it.
  std::ofstream(dir / "ja.txt", std::ios::binary) << japanese;
  std::ofstream(dir / "zh.txt", std::ios::binary) << chinese;
  // The stream's "UTF-16" is compared with iconv's UTF-16LE, so it has to be little-endian without
  // a byte order mark.
  const struct {
    const char* ours;
    const char* iconv;
    const char* text;
  } sets[] = {{"Shift_JIS", "SHIFT_JIS", "ja.txt"}, {"EUC-JP", "EUC-JP", "ja.txt"}, {"GB2312", "GB2312", "zh.txt"},
              {"UTF-16", "UTF-16LE", "ja.txt"}};
  for (const auto& s : sets) {
    SCOPED_TRACE(s.ours);
    const std::string encoded = run(std::string("iconv -f UTF-8 -t ") + s.iconv + " " + s.text);
    const std::string units = run(std::string("iconv -f UTF-8 -t UTF-16LE ") + s.text);
    std::istringstream source(encoded);
    QLVKRStream in(&source, s.ours);
    ASSERT_TRUE(in.is_open());
    EXPECT_EQ(readAll(in), units);

    // The inner block destroys out before sink is read, because nothing here calls flush().
    std::ostringstream sink;
    {
      QLVKROStream out(&sink, std::string(s.ours) == "GB2312" ? "ChineseGBK" : s.ours, false,
                       QLVKROStreamBuf::LF_NONE, false);
      ASSERT_TRUE(out.is_open());
      out.write(units.data(), static_cast<std::streamsize>(units.size()));
    }
    EXPECT_EQ(sink.str(), encoded);
  }
}

// Input code sets by any name ICU knows for a converter without shift states, in any case;
// iconv decodes the same bytes. A byte sequence the code set cannot read, at the end too, is
// U+FFFD and counted once.
TEST_F(Converting, InputByIcuNamesBesideIconv) {
  std::string euro = "x", japanese = "x";
  while (euro.size() < 9000) euro += "prix 12 € Š š Ž ž Œ œ Ÿ é ñ\n";
  while (japanese.size() < 9000) japanese += "日本語のテキスト、半角ｶﾅ。\n";
  std::ofstream(dir / "euro.txt", std::ios::binary) << euro;
  std::ofstream(dir / "ja.txt", std::ios::binary) << japanese;
  const struct {
    const char* ours;
    const char* iconv;
    const char* text;
  } sets[] = {{"windows-1252", "WINDOWS-1252", "euro.txt"}, {"iso-8859-15", "ISO-8859-15", "euro.txt"},
              {"shift_jis", "CP932", "ja.txt"},          {"cp932", "CP932", "ja.txt"},
              {"Windows-31J", "CP932", "ja.txt"},       {"euc-jp", "EUC-JP", "ja.txt"}};
  for (const auto& s : sets) {
    SCOPED_TRACE(s.ours);
    std::istringstream source(run(std::string("iconv -f UTF-8 -t ") + s.iconv + " " + s.text));
    QLVKRStream in(&source, s.ours);
    ASSERT_TRUE(in.is_open());
    EXPECT_EQ(readAll(in), run(std::string("iconv -f UTF-8 -t UTF-16LE ") + s.text));
    EXPECT_FALSE(in.takeSubstitution());
  }
  // The controls ICU's IBM tables swap read as iconv (and the code page) read them.
  {
    // The literal is split before the last b, which would otherwise be read as a hex digit of the
    // escape \x1B.
    const std::string controls("a\x1A\x1C\x7F\x1B" "b", 6);
    std::ofstream(dir / "controls.txt", std::ios::binary) << controls;
    std::istringstream source(controls);
    QLVKRStream in(&source, "Shift_JIS");
    EXPECT_EQ(readAll(in), run("iconv -f CP932 -t UTF-16LE controls.txt"));
  }
  // ICU knows ISO-2022-KR, but that set switches state through escape sequences, so it is refused
  // like an unknown name.
  for (const char* refused : {"ISO-2022-KR", "no-such-set", ""}) {
    std::istringstream source("abc");
    EXPECT_FALSE(QLVKRStream(&source, refused).is_open()) << refused;
  }
  // 0x82 starts a two-byte character and '<' cannot end one, so only the lead byte is replaced and
  // '<' survives: four bytes give four units, or 8 bytes. In the second input the lead byte is cut
  // off by the end.
  for (const std::string& bytes : {std::string("a\x82<b"), std::string("ab\x82")}) {
    std::istringstream source(bytes);
    QLVKRStream in(&source, "Shift_JIS");
    const std::string units = readAll(in);
    // These bytes are U+FFFD in little-endian order.
    EXPECT_NE(units.find("\xFD\xFF"), std::string::npos);
    EXPECT_EQ(units.size(), 2 * bytes.size());
    EXPECT_TRUE(in.takeSubstitution());
    // The first call cleared the flag, so each report of a substitution is given once.
    EXPECT_FALSE(in.takeSubstitution());
  }
}

TEST_F(Converting, PutBackNulLineFeedSurrogatesAndLimits) {
  std::string latin(10000, 'a');
  std::istringstream source(latin);
  QLVKRStream in(&source, "ISO_8859-1");
  ASSERT_TRUE(in.is_open());
  std::string first(4096, '\0');
  in.read(first.data(), 4096);  // the first chunk's units
  EXPECT_EQ(in.get(), 'a');     // the next chunk's first byte
  for (int i = 0; i < 17; ++i) EXPECT_TRUE(in.unget()) << i;  // it and 16 bytes kept
  EXPECT_FALSE(in.unget());
  // The failed unget() left an error state that would block further use of the stream.
  in.clear();
  in.seekg(0);
  std::istringstream again(latin);
  QLVKRStream whole(&again, "ISO_8859-1");
  EXPECT_EQ(readAll(whole).size(), 20000u);

  std::ostringstream sink;
  QLVKROStream out(&sink, "UTF-8", false, QLVKROStreamBuf::LF_NONE, false);
  // With LF_NONE the line feed passes unchanged, while the NUL comes out as a space.
  out.writeString(UnicodeString(u"A") + UnicodeString(char16_t(0)) + u"\n");
  out.flush();
  EXPECT_EQ(sink.str(), "A \n");
  out.writeString(UnicodeString(char16_t(0xD83D)));
  out.flush();
  EXPECT_EQ(sink.str(), "A \n");  // the lead surrogate waits for its partner
  // D83D and DE00 together are U+1F600, written as the four bytes checked below. Encoding each
  // half alone would give invalid UTF-8.
  out.writeString(UnicodeString(char16_t(0xDE00)));
  out.flush();
  EXPECT_EQ(sink.str(), "A \n\xF0\x9F\x98\x80");

  std::ostringstream limited;
  QLVKROStream cut(&limited, "UTF-8", false, QLVKROStreamBuf::LF_NONE, false);
  // The limit cuts what reaches the sink but not the count: of 25 characters 10 are written, yet
  // the output length is 25. Raw buffers below follow the same rule, with 5 of 8 bytes written.
  cut.setLimit(10);
  cut.writeString(UnicodeString(std::string(25, 'z').c_str(), -1, US_INV));
  EXPECT_TRUE(cut.isLimitOver());
  EXPECT_EQ(limited.str(), std::string(10, 'z'));
  EXPECT_EQ(cut.getOutputLength(), 25u);
  std::ostringstream raw;
  QLVKROStream rawOut(&raw, "UTF-8", false, QLVKROStreamBuf::LF_NONE, false);
  rawOut.setLimit(5);
  rawOut.writeRawBuffer("12345678", 8);
  EXPECT_EQ(raw.str(), "12345");
  EXPECT_EQ(rawOut.getOutputLength(), 8u);

  std::istringstream none("x");
  QLVKRStream refused(&none, "NO-SUCH-SET");
  EXPECT_FALSE(refused.is_open());
  EXPECT_EQ(refused.get(), EOF);
  std::ostringstream nowhere;
  QLVKROStream refusedOut(&nowhere, "NO-SUCH-SET", false, QLVKROStreamBuf::LF_NONE, false);
  EXPECT_FALSE(refusedOut.is_open());
  refusedOut << "x";
  // The error is only expected after the flush, so a writer has to flush before it trusts the
  // stream's state.
  refusedOut.flush();
  EXPECT_TRUE(refusedOut.bad());
}

TEST_F(Converting, DetectsCodeSets) {
  std::string japanese;
  while (japanese.size() < 6000) japanese += "日本語のテキストです。漢字とひらがな。";
  std::ofstream(dir / "ja.txt", std::ios::binary) << japanese;
  const std::string sjis = run("iconv -f UTF-8 -t SHIFT_JIS ja.txt");
  std::istringstream in(sjis);
  // Moves the read position off the start, to show that detection looks at the stream from its
  // beginning and leaves it there.
  in.ignore(3000);
  UnicodeString name;
  bool flag = false;
  EXPECT_TRUE(QLVKRStream::detectEncoding(&in, name, flag));
  EXPECT_EQ(name, u"WINDOWS31J");
  EXPECT_TRUE(flag);
  EXPECT_EQ(in.tellg(), 0);
  std::istringstream detected(sjis);
  // A null name makes the stream detect the code set itself.
  QLVKRStream auto_(&detected, nullptr);
  ASSERT_TRUE(auto_.is_open());
  EXPECT_EQ(readAll(auto_), run("iconv -f UTF-8 -t UTF-16LE ja.txt"));
  std::istringstream empty;
  EXPECT_FALSE(QLVKRStream::detectEncoding(&empty, name, flag));
  std::ofstream(dir / "sjis.txt", std::ios::binary) << sjis;
  EXPECT_TRUE(QLVKRStream::detectEncoding((dir / "sjis.txt").string().c_str(), name, flag));
  EXPECT_FALSE(QLVKRStream::detectEncoding((dir / "missing.txt").string().c_str(), name, flag));
}

}  // namespace vkr_stream_test
