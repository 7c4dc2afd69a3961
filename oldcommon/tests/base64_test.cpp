// Base64 against coreutils' base64, and the standard encoding names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fptest/run_command.h"
#include "unicode_print.h"
#include "oldcommon/qlutil.h"

namespace base64_test {

using namespace QelCommon;

// The bytes depend on the index alone, so the tests can call this again for the same n instead of
// keeping the data. Index 1 gives 131 + 7 = 138, or 0x8A. The shifted term keeps the pattern from
// repeating after 256 bytes.
std::string bytesOf(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) ^ (i >> 3));
  return s;
}

// The length counts UTF-16 units and is passed through unchecked, so cases can give a shorter or
// negative one.
std::string decode(const UnicodeString& text, int32_t length) {
  std::ostringstream out;
  QLUtil::decodeBase64(text.getBuffer(), length, out);
  return out.str();
}

std::string decode(const UnicodeString& text) { return decode(text, text.length()); }

TEST(QLUtil, Base64AgainstCoreutils) {
  // The process id keeps test runs at the same time out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("oldcommon_b64_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 300; ++n) sizes.push_back(n);
  sizes.push_back(3072);
  sizes.push_back(3073);
  sizes.push_back(10000);
  // The temporary ofstream is closed at the end of the statement, so the data is on disk before
  // the command reads it.
  for (size_t n : sizes) std::ofstream(dir / std::to_string(n), std::ios::binary) << bytesOf(n);
  std::string command = "cd '" + dir.string() + "' &&";
  // With -w0 base64 writes no newline of its own; the echo ends the line, and so size 0 still
  // yields an empty line and the order of lines matches sizes.
  for (size_t n : sizes) command += " base64 -w0 " + std::to_string(n) + "; echo;";
  const fptest::CommandOutput out = fptest::RunCommand(command);
  // Removed before the assertion, which would otherwise leave the files behind when the command
  // fails.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(out.ok());
  std::istringstream lines(out.text);
  for (size_t n : sizes) {
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected));
    std::istringstream in(bytesOf(n));
    const UnicodeString ours = QLUtil::encodeBase64(in, static_cast<int32_t>(n));
    std::string text;
    ASSERT_EQ(ours.toUTF8String(text), expected) << n;
    ASSERT_EQ(decode(ours), bytesOf(n)) << n;
  }
}

TEST(QLUtil, Base64Cases) {
  const struct {
    const char* bytes;
    const char16_t* text;
  } encoded[] = {{"", u""}, {"a", u"YQ=="}, {"ab", u"YWI="}, {"abc", u"YWJj"}};
  for (const auto& c : encoded) {
    std::istringstream in(c.bytes);
    // A length of 0 means up to the end of the stream, not no bytes.
    EXPECT_EQ(QLUtil::encodeBase64(in, 0), c.text);
  }
  std::istringstream big(bytesOf(3073));
  // A length beyond the data stops at its end: 3073 bytes are 1024 full groups and one byte over,
  // so 1025 groups of 4 characters, 4100.
  EXPECT_EQ(QLUtil::encodeBase64(big, 2147483647).length(), 4100);
  std::istringstream png("\x89PNG");
  EXPECT_TRUE(QLUtil::encodeBase64(png, 4, u"image/png", u"").startsWith(u"data:image/png;base64,iVBORw"));
  std::istringstream txt("x");
  EXPECT_EQ(QLUtil::encodeBase64(txt, 1, u"text/plain", u"charset=utf-8"), u"data:text/plain;charset=utf-8;base64,eA==");

  constexpr int32_t kAll = 2147483647;
  // The decoder skips characters outside the alphabet, stops at the first "=" and doesn't need
  // padding. "YQ=ZZZ" gives "a", and so does "YWJj" cut to 2 characters: 12 bits hold one byte and
  // the other 4 are dropped.
  const struct {
    const char16_t* text;
    int32_t length;  // kAll: all of it
    const char* bytes;
  } decoded[] = {{u"YWJj", kAll, "abc"}, {u"YW Jj", kAll, "abc"}, {u"YWJj====", kAll, "abc"}, {u"YQ", kAll, "a"},
                 {u"YQ==", kAll, "a"},   {u"YQ=ZZZ", kAll, "a"},  {u"YWJj", 2, "a"},          {u"YWJj", 0, ""},
                 {u"YWJj", -5, ""},      {u"Y\nW\tJ!j", kAll, "abc"}};
  for (const auto& c : decoded) {
    const UnicodeString text(c.text);
    EXPECT_EQ(decode(text, c.length == kAll ? text.length() : c.length), c.bytes) << c.length;
  }
  std::ostringstream none;
  // A null buffer writes nothing even though the length is positive.
  QLUtil::decodeBase64(nullptr, 10, none);
  EXPECT_TRUE(none.str().empty());
}

TEST(QLUtil, StandardEncodingNames) {
  // Blanks around a name and its case don't matter, and UTF-16 or UTF-32 without a byte order
  // becomes the little-endian form.
  const struct {
    const char16_t* given;
    const char16_t* standard;
  } cases[] = {
      {u"  utf-8 ", u"UTF-8"},   {u"", u"UTF-8"},           {u"utf-16", u"UTF-16LE"}, {u"UTF-32", u"UTF-32LE"},
      {u"no-such-set", u""},     {u"shift_jis", u"Shift_JIS"},
      // ICU's preferred names in the IANA list
      {u"euc-jp", u"Extended_UNIX_Code_Packed_Format_for_Japanese"}, {u"latin1", u"ISO_8859-1:1987"},
      {u"ansi_x3.4", u"ANSI_X3.4-1968"}, {u"chinesebig5", u"Big5"}, {u"ChineseGBK", u"GBK"},
      {u"koreanksc", u"EUC-KR"}, {u"iso_646.irv", u"ANSI_X3.4-1968"}, {u"UTF-16BE", u"UTF-16BE"},
  };
  for (const auto& c : cases) {
    std::string s;
    EXPECT_EQ(QLUtil::getStandardEncoding(c.given), c.standard) << UnicodeString(c.given).toUTF8String(s);
  }
}

}  // namespace base64_test
