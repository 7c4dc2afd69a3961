// Documents encrypted by qpdf: passwords, file keys and decrypted objects
// against what qpdf itself reports.
#include <gtest/gtest.h>


#include "pdfsecurity/handler.h"
#include "pdfsecurity/object_crypt.h"
#include "test_support.h"

using namespace pcrypt;
using pdfsec_test::Fixture;
using pdfsec_test::hex;
using pdfsec_test::loadFixture;

namespace {

// Placeholders in the table for the fixture's own passwords.
const char* const kUser = "<user>";
const char* const kOwner = "<owner>";

struct Try {
  std::string password;
  PassWordTypeOU expect;
};

struct FixtureCase {
  const char* name;
  std::vector<Try> tries;
};

std::string resolve(const Fixture& f, const std::string& p) {
  if (p == kUser) return f.bytes("User");
  if (p == kOwner) return f.bytes("Owner");
  return p;
}

const std::vector<FixtureCase>& cases() {
  static const std::vector<FixtureCase> c = {
      {"r2_ascii", {{kUser, PWOU_USER}, {kOwner, PWOU_OWNER}, {"wrong", PWOU_WRONG}, {"", PWOU_WRONG}}},
      {"r2_latin",
       {{kUser, PWOU_USER}, {kOwner, PWOU_OWNER}, {"gr\xfc\xdf" "e", PWOU_USER}, {"grusse", PWOU_WRONG}}},
      {"r3_nonascii", {{kUser, PWOU_USER}, {kOwner, PWOU_OWNER}, {"passwort", PWOU_WRONG}}},
      {"r3_nouser", {{"", PWOU_NO_USER_NOT_OWNER}, {kOwner, PWOU_OWNER_NO_USER},
                     {"wrong", PWOU_NO_USER_NOT_OWNER}}},
      {"r4_rc4_clearmeta", {{kUser, PWOU_USER}, {kOwner, PWOU_OWNER}, {"wrong", PWOU_WRONG}}},
      {"r4_aes", {{kUser, PWOU_USER}, {kOwner, PWOU_OWNER}, {"wrong", PWOU_WRONG}}},
      {"r4_same", {{kUser, PWOU_USER_AND_OWNER}, {"wrong", PWOU_WRONG}}},
      {"r5_nonascii", {{kUser, PWOU_USER}, {kOwner, PWOU_OWNER}, {"wrong", PWOU_WRONG}}},
      {"r6_ascii", {{kUser, PWOU_USER}, {kOwner, PWOU_OWNER}, {"", PWOU_WRONG}, {"User", PWOU_WRONG}}},
      {"r6_unicode", {{kUser, PWOU_USER}, {kOwner, PWOU_OWNER}, {"\u30e6\u30fc\u30b6", PWOU_WRONG}}},
      // The decomposed spelling of the same password, through SASLprep.
      {"r6_nfc", {{kUser, PWOU_USER}, {"Ka\u0308se", PWOU_USER}, {kOwner, PWOU_OWNER}}},
      {"r6_long", {{kUser, PWOU_USER}, {"Owner", PWOU_WRONG}}},
      // The revision 6 hash of this user password stops on the limit itself.
      {"r6_boundary", {{kUser, PWOU_USER}, {kOwner, PWOU_OWNER}}},
  };
  return c;
}

TEST(QpdfFixtures, PasswordsAndFileKeys) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const Fixture f = loadFixture(c.name);
    for (const auto& t : c.tries) {
      const std::string pw = resolve(f, t.password);
      SCOPED_TRACE("password " + hex(pw));
      HandlerState s = f.state();
      EXPECT_EQ(classifyPassword(s, pw), t.expect);
      bool noUser = false, needed = false;
      HandlerState o = f.state();
      const bool opens = openWithPassword(o, pw, noUser, needed);
      EXPECT_EQ(noUser, f["User"].empty());
      if (t.expect == PWOU_WRONG) {
        EXPECT_FALSE(opens);
        continue;
      }
      EXPECT_TRUE(opens);
      EXPECT_EQ(hex(s.fileKey), f["FileKey"]);
      EXPECT_EQ(hex(o.fileKey), f["FileKey"]);
    }
  }
}

TEST(QpdfFixtures, LongR6PasswordIsTestedByItsFirst127Bytes) {
  const Fixture f = loadFixture("r6_long");
  const std::string user = f.bytes("User");
  ASSERT_EQ(user.size(), 127u);
  HandlerState s = f.state();
  EXPECT_EQ(classifyPassword(s, user + std::string(73, '!')), PWOU_USER);
  EXPECT_EQ(hex(s.fileKey), f["FileKey"]);
  s = f.state();
  EXPECT_EQ(classifyPassword(s, user.substr(0, 126)), PWOU_WRONG);
}

TEST(QpdfFixtures, ObjectsDecryptAsQpdfDecryptsThem) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const Fixture f = loadFixture(c.name);
    HandlerState s = f.state();
    ASSERT_NE(classifyPassword(s, resolve(f, c.tries[0].password)), PWOU_WRONG);
    std::string stream = f.bytes("StreamRaw");
    EXPECT_TRUE(decryptForObject(s, f.number("StreamObj"), 0, stream));
    EXPECT_EQ(hex(stream), f["StreamPlain"]);
    std::string title = f.bytes("StringRaw");
    size_t len = title.size();
    EXPECT_TRUE(decryptObjectData(s, f.number("StringObj"), 0,
                                  reinterpret_cast<uint8_t*>(title.data()), len));
    EXPECT_EQ(hex(title.substr(0, len)), f["StringPlain"]);
  }
}

// qpdf writes /Perms from /P; a /P changed after the fact no longer matches it.
TEST(QpdfFixtures, PermsAgreeWithP) {
  for (const char* name : {"r5_nonascii", "r6_ascii", "r6_unicode", "r6_long"}) {
    SCOPED_TRACE(name);
    const Fixture f = loadFixture(name);
    HandlerState s = f.state();
    ASSERT_EQ(classifyPassword(s, f.bytes("Owner")), PWOU_OWNER);
    EXPECT_TRUE(permsMatch(s));
    HandlerState changed = s;
    changed.P ^= 0x4;
    EXPECT_FALSE(permsMatch(changed));
    changed = s;
    changed.encryptMetadata = !s.encryptMetadata;
    EXPECT_FALSE(permsMatch(changed));
    changed = s;
    changed.fileKey[0] ^= 1;
    EXPECT_FALSE(permsMatch(changed));
  }
  HandlerState r4;
  r4.R = 4;
  EXPECT_FALSE(permsMatch(r4));
}

TEST(QpdfFixtures, RecordedKeysAreQpdfs) {
  if (!pdfsec_test::haveTool("qpdf")) GTEST_SKIP() << "qpdf not on PATH";
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const Fixture f = loadFixture(c.name);
    auto r = pdfsec_test::runTool({"qpdf", "--show-encryption", "--show-encryption-key",
                                   "--password=" + f.bytes("Owner"),
                                   std::string(FORMPEN_TEST_DATA) + "/" + c.name + ".pdf"});
    EXPECT_EQ(pdfsec_test::shownKey(r.out), f["FileKey"]) << r.out;
  }
}

}  // namespace

// The padded user password behind either password of revisions 2 to 4 (the
// owner password's one recovered from /O) gives qpdf's file key again; a
// wrong password and revision 6 give none.
TEST(QpdfFixtures, PaddedUserPasswordBehindEitherPassword) {
  for (const char* name : {"r2_ascii", "r2_latin", "r3_nonascii", "r3_nouser", "r4_rc4_clearmeta", "r4_aes",
                           "r4_same"}) {
    SCOPED_TRACE(name);
    const Fixture f = loadFixture(name);
    for (const std::string& pw : {f.bytes("User"), f.bytes("Owner")}) {
      SCOPED_TRACE("password " + hex(pw));
      std::string padded;
      ASSERT_TRUE(paddedUserPassword(f.state(), pw, padded));
      EXPECT_EQ(padded.size(), 32u);
      HandlerState s = f.state();
      ASSERT_TRUE(computeFileKey(s, padded, false, false, nullptr));
      EXPECT_EQ(hex(s.fileKey), f["FileKey"]);
    }
    std::string padded;
    if (!f["User"].empty()) { EXPECT_FALSE(paddedUserPassword(f.state(), "wrong", padded)); }
  }
  std::string padded;
  const Fixture r6 = loadFixture("r6_ascii");
  EXPECT_FALSE(paddedUserPassword(r6.state(), r6.bytes("User"), padded));
}
