// The password layer of a project package: the old RC4 form against OpenSSL's
// command line, its edge cases, and the AES-GCM form that new packages use.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "doc_test_util.h"
#include "document/project_cipher.h"
#include "fpbase/environment.h"

namespace project_cipher_test {

using doctest::HaveTool;
using doctest::RunTool;
using doctest::TempDir;

namespace {

// The fixed seed gives the same bytes on each run. Just the four-byte signature is real zip, which
// is as much as the cipher's own check needs; unzip would reject the rest.
std::string ZipLike(size_t n, uint32_t seed = 7) {
  std::string s = "PK\x03\x04";
  fpbase::SeededRandom r(seed);
  while (s.size() < n) s.push_back(static_cast<char>(r.nextU32()));
  // Cuts the signature itself when n is below 4: ZipLike(2) is "PK".
  s.resize(n);
  return s;
}

// Results the tests expect: 0 copied under an empty password, 1 done, 2 not a zip or wrong
// password, 3 input too short or a failed write, 4 a damaged AES form.
struct CipherRun {
  int32_t result;
  std::string out;
};

CipherRun Enc(const icu::UnicodeString& pw, const std::string& in) {
  std::istringstream is(in);
  CPWStringSink sink;
  int32_t r = EncryptProjectFile(pw, sink, is);
  return {r, sink.m_bytes};
}

CipherRun EncAes(const icu::UnicodeString& pw, const std::string& in) {
  std::istringstream is(in);
  CPWStringSink sink;
  int32_t r = EncryptProjectFileAes(pw, sink, is);
  return {r, sink.m_bytes};
}

// Takes either form. The caller doesn't say which, so the choice has to come from the marker at
// the front of the input.
CipherRun Dec(const icu::UnicodeString& pw, const std::string& in) {
  std::istringstream is(in);
  CPWStringSink sink;
  int32_t r = DecryptProjectFile(pw, sink, is);
  return {r, sink.m_bytes};
}

// A file that can't be opened reads as an empty string, so an empty result doesn't prove that the
// file exists.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Accepts writes until the next one exceeds the remaining room. That write is refused whole and
// takes nothing from m_room.
class FailingSink : public CPWByteSink {
public:
  explicit FailingSink(size_t room) : m_room(room) {}
  bool Write(const void*, size_t n) override {
    if (n > m_room) return false;
    m_room -= n;
    return true;
  }
  size_t m_room;
};

}  // namespace

TEST(ProjectCipher, Rc4MatchesOpenSslAndGivesAZipUnzipAccepts) {
  if (!HaveTool("openssl") || !HaveTool("python3") || !HaveTool("unzip")) GTEST_SKIP() << "tools missing";
  TempDir dir;
  // A real archive, larger than one block so the key stream crosses blocks.
  std::string zip = dir.file("a.zip");
  ASSERT_EQ(RunTool("python3 -c \"import zipfile,os;z=zipfile.ZipFile('" + zip +
                    "','w',zipfile.ZIP_STORED);z.writestr('Formpen/Doc000/project.xml',os.urandom(250000));z.close()\"")
                .exitCode,
            0);
  CipherRun r = Enc(u"abc", ReadAll(zip));
  ASSERT_EQ(r.result, 1);
  // RC4 keeps the length, so the four extra bytes are the marker alone.
  ASSERT_EQ(r.out.size(), ReadAll(zip).size() + 4);
  EXPECT_EQ(r.out.substr(0, 4), std::string("\x50\x34\x02\xFA", 4));
  std::string enc = dir.file("p.fpjx");
  WriteAll(enc, r.out);
  // The key: MD5 of the UTF-16LE password, computed by OpenSSL.
  auto key = RunTool("printf 'a\\000b\\000c\\000' | openssl dgst -md5 -r | cut -c1-32");
  ASSERT_EQ(key.exitCode, 0);
  std::string k = key.output.substr(0, 32);
  std::string out = dir.file("out.zip");
  // tail starts at the fifth byte to drop the marker. The pipeline's exit code is that of openssl,
  // its last command.
  auto dec = RunTool("tail -c +5 " + enc + " | openssl enc -d -rc4 -provider legacy -provider default -nosalt -K " +
                     k + " > " + out);
  // RC4 may be absent from an OpenSSL build. The checks above have already run by then and still
  // count.
  if (dec.exitCode != 0) GTEST_SKIP() << "openssl without rc4: " << dec.output;
  EXPECT_EQ(ReadAll(out), ReadAll(zip));
  EXPECT_EQ(RunTool("unzip -tq " + out).exitCode, 0);
  uint8_t mine[16];
  ASSERT_TRUE(DeriveProjectKey(u"abc", mine));
  char hex[33];
  // Each call writes two digits and a terminator, which the next call overwrites; the last
  // terminator lands in hex[32].
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", mine[i]);
  EXPECT_EQ(std::string(hex), k);

  CipherRun back = Dec(u"abc", r.out);
  EXPECT_EQ(back.result, 1);
  EXPECT_EQ(back.out, ReadAll(zip));
}

TEST(ProjectCipher, Rc4EdgeCases) {
  // A length that is a multiple of the block: an empty last block.
  std::string in = ZipLike(2 * kProjectCipherBlock);
  CipherRun r = Enc(u"pw", in);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.out.size(), in.size() + 4);
  // Compares the bytes just after the marker with the plain signature, to show that the body was
  // changed and not merely prefixed.
  EXPECT_NE(r.out.substr(4, 4), in.substr(0, 4));
  EXPECT_EQ(Dec(u"pw", r.out).out, in);

  struct Case {
    const char* what;
    bool encipher;
    std::string input;
    icu::UnicodeString pw;
    // Three marker bytes aren't recognised as enciphered and give 2, while a whole marker with
    // nothing after it gives 3.
    int32_t result;
  } cases[] = {
      {"not a zip", true, "XX\x03\x04 more bytes", u"pw", 2},
      {"3 bytes to encipher", true, "PK\x03", u"pw", 3},
      {"3 bytes to decipher", false, std::string("\x50\x34\x02", 3), u"pw", 2},
      {"marker only", false, std::string("\x50\x34\x02\xFA", 4), u"pw", 3},
      {"wrong password", false, r.out, u"pW", 2},
  };
  for (const Case& c : cases) {
    CipherRun got = c.encipher ? Enc(c.pw, c.input) : Dec(c.pw, c.input);
    EXPECT_EQ(got.result, c.result) << c.what;
    EXPECT_TRUE(got.out.empty()) << c.what;
  }
  // An empty password copies in both directions.
  EXPECT_EQ(Enc(u"", in).result, 0);
  EXPECT_EQ(Enc(u"", in).out, in);
  // Result 0 tells the caller that the output is still enciphered, marker included.
  EXPECT_EQ(Dec(u"", r.out).result, 0);
  EXPECT_EQ(Dec(u"", r.out).out, r.out);
}

TEST(ProjectCipher, WriteFailuresAreFailures) {
  std::string in = ZipLike(300000);
  // Room 0 refuses the first byte, 3 can't hold the four-byte marker, and 150000 runs out about
  // halfway through the body.
  for (size_t room : {size_t(0), size_t(3), size_t(150000)}) {
    std::istringstream a(in), b(in);
    FailingSink s1(room), s2(room);
    EXPECT_EQ(EncryptProjectFile(u"pw", s1, a), 3) << room;
    EXPECT_EQ(EncryptProjectFileAes(u"pw", s2, b), 3) << room;
  }
}

TEST(ProjectCipher, AesFormRoundTripsAndRefusesTampering) {
  // One full block and a short one, so the round trip crosses a block boundary.
  std::string in = ZipLike(kProjectCipherBlock + 1234);
  CipherRun r = EncAes(u"パスワード", in);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.out.substr(0, 4), std::string("\x50\x34\x02\xFB", 4));
  EXPECT_EQ(ClassifyProjectHeader(reinterpret_cast<const uint8_t*>(r.out.data()), 4), 100);
  EXPECT_EQ(ClassifyProjectHeader(reinterpret_cast<const uint8_t*>(in.data()), 4), 4);
  // Rounds stored big-endian after the version byte.
  uint32_t rounds = (uint8_t(r.out[5]) << 24) | (uint8_t(r.out[6]) << 16) | (uint8_t(r.out[7]) << 8) | uint8_t(r.out[8]);
  EXPECT_GE(rounds, 600000u);
  // The 37 bytes are marker 4, version 1, rounds 4, and salt with nonce 28. The last 16 are the
  // tag.
  EXPECT_EQ(r.out.size(), in.size() + 37 + 16);
  EXPECT_EQ(r.out.find(in.substr(100, 32)), std::string::npos);

  CipherRun back = Dec(u"パスワード", r.out);
  EXPECT_EQ(back.result, 1);
  EXPECT_EQ(back.out, in);
  // A fresh salt and nonce each time.
  EXPECT_NE(EncAes(u"パスワード", in).out.substr(9, 28), r.out.substr(9, 28));

  CipherRun wrong = Dec(u"パスワーb", r.out);
  EXPECT_EQ(wrong.result, 2);
  EXPECT_TRUE(wrong.out.empty());
  // One flipped byte anywhere: version, rounds, salt, nonce, body, tag.
  for (size_t at : {size_t(4), size_t(8), size_t(10), size_t(30), size_t(40), size_t(60000), r.out.size() - 1}) {
    std::string bad = r.out;
    // XOR with 1 always changes the byte. At offset 8 it alters the lowest byte of the rounds, so
    // a different key is derived.
    bad[at] = static_cast<char>(bad[at] ^ 0x01);
    CipherRun got = Dec(u"パスワード", bad);
    // An unknown version is damage whatever the password; elsewhere the tag fails as for a wrong password.
    EXPECT_EQ(got.result, at == 4 ? 4 : 2) << at;
    // Holds even when the damage is in the final tag byte, so no plaintext may reach the sink
    // before the tag has been checked.
    EXPECT_TRUE(got.out.empty()) << at;
  }
  // Forty bytes are the 37-byte header and 3 more, too few for a tag, so this is damage and not a
  // wrong password.
  CipherRun cut = Dec(u"パスワード", r.out.substr(0, 40));
  EXPECT_EQ(cut.result, 4);
  EXPECT_TRUE(cut.out.empty());
  // Not a zip: refused before anything is written.
  EXPECT_EQ(EncAes(u"pw", "no zip here").result, 2);
  EXPECT_TRUE(EncAes(u"pw", "no zip here").out.empty());
}

TEST(ProjectCipher, EncipheredSaveReplacesTheTargetOnlyWhenComplete) {
  TempDir dir;
  std::string target = dir.file("p.fpjx"), zip = dir.file("a.zip"), back = dir.file("b.zip");
  WriteAll(target, "old project");
  WriteAll(zip, "not a zip at all");
  EXPECT_EQ(EncipherPackageFile(u"pw", zip, target), 2);
  EXPECT_EQ(ReadAll(target), "old project");
  std::string in = ZipLike(5000);
  WriteAll(zip, in);
  EXPECT_EQ(EncipherPackageFile(u"pw", zip, target), 1);
  std::string enc = ReadAll(target);
  EXPECT_EQ(enc.substr(0, 4), std::string("\x50\x34\x02\xFB", 4));
  EXPECT_EQ(enc.find("PK\x03\x04"), std::string::npos);
  EXPECT_EQ(DecipherPackageFile(u"wrong", target, back), 2);
  // Passes whether the failed call left no file or an empty one.
  EXPECT_TRUE(ReadAll(back).empty());
  EXPECT_EQ(DecipherPackageFile(u"pw", target, back), 1);
  EXPECT_EQ(ReadAll(back), in);
  // Target, zip and back make three; a leftover temporary file would be a fourth.
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path)) (void)e, ++files;
  EXPECT_EQ(files, 3u);
}

}  // namespace project_cipher_test
