#include <gtest/gtest.h>

#include "pdfsecurity/password_text.h"
#include "test_support.h"

using namespace pcrypt;
using pdfsec_test::hex;

namespace {

struct DocCase {
  const char* utf8;
  const char* bytes;  // hex, or nullptr when not representable
};

TEST(PasswordText, PdfDocEncoding) {
  const DocCase cases[] = {
      {"abc", "616263"},
      {"gr\u00fc\u00dfe", "6772fcdf65"},
      {"\u20ac", "a0"},        // euro
      {"\u2022\u2020", "8081"},  // bullet, dagger
      {"\u02d8\u02dc", "181f"},  // breve, small tilde
      {"\u0141\u017e", "959e"},  // Lslash, zcaron
      {"\u00ad", nullptr},       // soft hyphen has no code
      {"\u6f22", nullptr},
      {"\xff\xfe", nullptr},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out;
    if (c.bytes) {
      ASSERT_TRUE(toPdfDocEncoding(c.utf8, out));
      EXPECT_EQ(hex(out), c.bytes);
    } else {
      EXPECT_FALSE(toPdfDocEncoding(c.utf8, out));
    }
  }
}

struct PrepCase {
  const char* in;
  const char* out;  // nullptr: refused
};

TEST(PasswordText, SaslPrep) {
  const PrepCase cases[] = {
      {"user", "user"},
      {"I\u00adX", "IX"},            // mapped to nothing
      {"a\u00a0b", "a b"},           // non-ASCII space
      {"Ka\u0308se", "K\u00e4se"},   // NFKC
      {"\u2168", "IX"},              // compatibility form
      {"a\x07", nullptr},            // control character
      {"\xc3", nullptr},             // broken UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out;
    if (c.out) {
      ASSERT_TRUE(saslPrep(c.in, out));
      EXPECT_EQ(out, c.out);
    } else {
      EXPECT_FALSE(saslPrep(c.in, out));
    }
  }
}

TEST(PasswordText, FormsByRevision) {
  // Revisions 5 and 6: SASLprep, then cut to 127 bytes.
  EXPECT_EQ(passwordForRevision("Ka\u0308se", 6), "K\u00e4se");
  EXPECT_EQ(passwordForRevision(std::string(200, 'z'), 5).size(), 127u);
  EXPECT_EQ(passwordForRevision("a\x07", 6), "a\x07");  // refused by SASLprep: as given
  // Revisions 2 to 4: PDFDocEncoding when the text has it, else as given.
  EXPECT_EQ(hex(passwordForRevision("\u00e4", 3)), "e4");
  EXPECT_EQ(passwordForRevision("\u6f22", 4), "\u6f22");
  EXPECT_EQ(passwordForRevision("\xe4", 2), "\xe4");  // Latin-1 bytes stay

  auto c = passwordCandidates("\u00e4", 3);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(hex(c[0]), "e4");
  EXPECT_EQ(c[1], "\u00e4");
  EXPECT_EQ(passwordCandidates("plain", 6).size(), 1u);
  EXPECT_EQ(passwordCandidates(std::string(300, 'q'), 6)[0].size(), 127u);
}

}  // namespace
