// Password tests and classification on states made by the writer side.
#include <gtest/gtest.h>

#include "fpbase/environment.h"
#include "pdfsecurity/ciphers.h"
#include "pdfsecurity/handler.h"
#include "pdfsecurity/object_crypt.h"
#include "test_support.h"

using namespace pcrypt;
using pdfsec_test::hex;
using pdfsec_test::unhex;

namespace {

struct DocParams {
  int32_t R;
  int32_t keyLength;
  int32_t cryptMethod;
  const char* user;
  const char* owner;
  bool encryptMetadata = true;
};

int32_t versionOf(int32_t R, int32_t keyLength) {
  if (R >= 5) return 5;
  if (R == 4) return 4;
  return keyLength == 40 ? 1 : 2;
}

// The writer's order of calls, as an encrypting caller makes them.
HandlerState makeDocument(const DocParams& d, fpbase::Random* random = nullptr) {
  HandlerState s;
  s.R = d.R;
  s.V = versionOf(d.R, d.keyLength);
  s.keyLength = d.keyLength;
  s.cryptMethod = d.cryptMethod;
  s.encryptMetadata = d.encryptMetadata;
  s.fileId = unhex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  // Only revisions 5 and 6 take the given random source.
  pdfsec_test::encryptAsWriter(s, d.user, d.owner, -3904, d.R >= 5 ? random : nullptr);
  return s;
}

// What a reader has: the entries, not the key.
HandlerState asRead(const HandlerState& written) {
  HandlerState s = written;
  s.fileKey.clear();
  return s;
}

struct ClassCase {
  DocParams doc;
  const char* password;
  PassWordTypeOU expect;
};

TEST(StandardHandler, ClassifiesPasswords) {
  const DocParams r3NoUser{3, 128, kCryptRC4, "", "owner"};
  const DocParams r4{4, 128, kCryptAES128, "user", "owner"};
  const DocParams r4Same{4, 128, kCryptAES128, "same", "same"};
  const DocParams r2{2, 40, kCryptRC4, "user", "owner"};
  const DocParams r3_40{3, 40, kCryptRC4, "user", "owner"};
  const DocParams r5{5, 256, kCryptAES256, "user", "owner"};
  const DocParams r6{6, 256, kCryptAES256, "user", "owner"};
  const DocParams r6NoUser{6, 256, kCryptAES256, "", "owner"};
  const ClassCase cases[] = {
      {r3NoUser, "", PWOU_NO_USER_NOT_OWNER}, {r3NoUser, "owner", PWOU_OWNER_NO_USER},
      {r3NoUser, "wrong", PWOU_NO_USER_NOT_OWNER},
      {r4, "user", PWOU_USER}, {r4, "owner", PWOU_OWNER}, {r4, "wrong", PWOU_WRONG},
      {r4, "", PWOU_WRONG}, {r4Same, "same", PWOU_USER_AND_OWNER},
      {r2, "user", PWOU_USER}, {r2, "owner", PWOU_OWNER}, {r2, "x", PWOU_WRONG},
      {r3_40, "user", PWOU_USER}, {r3_40, "owner", PWOU_OWNER},
      {r5, "user", PWOU_USER}, {r5, "owner", PWOU_OWNER}, {r5, "wrong", PWOU_WRONG},
      // The owner password of a revision 6 document is not also its user password.
      {r6, "user", PWOU_USER}, {r6, "owner", PWOU_OWNER}, {r6, "", PWOU_WRONG},
      {r6NoUser, "owner", PWOU_OWNER_NO_USER}, {r6NoUser, "", PWOU_NO_USER_NOT_OWNER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.doc.R) + "/" + c.doc.user + "/" + c.doc.owner + " with '" +
                 c.password + "'");
    const HandlerState written = makeDocument(c.doc);
    HandlerState s = asRead(written);
    EXPECT_EQ(classifyPassword(s, c.password), c.expect);
    if (c.expect == PWOU_WRONG)
      EXPECT_TRUE(s.fileKey.empty());
    else
      EXPECT_EQ(hex(s.fileKey), hex(written.fileKey));
  }
}

TEST(StandardHandler, OpenWithPasswordFlags) {
  HandlerState s = asRead(makeDocument({3, 128, kCryptRC4, "", "owner"}));
  bool noUser = false, needed = true;
  EXPECT_TRUE(openWithPassword(s, "anything", noUser, needed));
  EXPECT_TRUE(noUser);
  EXPECT_FALSE(needed);
  EXPECT_TRUE(s.openedWithoutPassword);

  const HandlerState written = makeDocument({6, 256, kCryptAES256, "user", "owner"});
  for (const char* pw : {"user", "owner"}) {
    s = asRead(written);
    EXPECT_TRUE(checkPassword(s, pw, noUser, needed)) << pw;
    EXPECT_FALSE(noUser);
    EXPECT_TRUE(needed);
    EXPECT_EQ(s.fileKey, written.fileKey);
    EXPECT_EQ(s.acceptedPassword, pw);
  }
  s = asRead(written);
  EXPECT_FALSE(openWithPassword(s, "nope", noUser, needed));
  EXPECT_TRUE(s.fileKey.empty());
  EXPECT_TRUE(s.passwordRequired);
}

TEST(StandardHandler, LinearizerCheckKeepsAcceptedPassword) {
  HandlerState s = asRead(makeDocument({4, 128, kCryptRC4, "user", "owner"}));
  SecurityContext ctx = returnThis();
  EXPECT_EQ(checkPassword(ctx, s, "owner"), PWOU_OWNER);
  EXPECT_EQ(s.acceptedPassword, "owner");
  EXPECT_EQ(checkPassword(ctx, s, "bad"), PWOU_WRONG);
  EXPECT_TRUE(s.acceptedPassword.empty());
}

TEST(StandardHandler, LongPasswordsR5R6UseTheFirst127Bytes) {
  const std::string p127(127, 'p');
  for (int32_t R : {5, 6}) {
    SCOPED_TRACE(R);
    // Written with 200 bytes: the writer cuts to 127 as every reader does.
    const std::string p200 = p127 + std::string(73, 'X');
    HandlerState w = makeDocument({R, 256, kCryptAES256, p200.c_str(), "owner"});
    HandlerState s = asRead(w);
    EXPECT_EQ(classifyPassword(s, p127), PWOU_USER);
    s = asRead(w);
    EXPECT_EQ(classifyPassword(s, p127 + "something else"), PWOU_USER);
    s = asRead(w);
    EXPECT_EQ(classifyPassword(s, p127.substr(0, 126)), PWOU_WRONG);
  }
}

TEST(StandardHandler, R2ToR4PasswordsAreCutTo32Bytes) {
  const std::string p32(32, 'q');
  HandlerState w = makeDocument({3, 128, kCryptRC4, (p32 + "tail").c_str(), "owner"});
  HandlerState s = asRead(w);
  EXPECT_EQ(classifyPassword(s, p32), PWOU_USER);
  s = asRead(w);
  EXPECT_EQ(classifyPassword(s, p32 + "other tail"), PWOU_USER);
}

TEST(StandardHandler, NonAsciiPasswordsR2ToR4InPdfDocEncoding) {
  HandlerState w = makeDocument({4, 128, kCryptAES128, "gr\u00fc\u00dfe", "\u20acowner"});
  HandlerState s = asRead(w);
  EXPECT_EQ(classifyPassword(s, "gr\u00fc\u00dfe"), PWOU_USER);
  s = asRead(w);
  EXPECT_EQ(classifyPassword(s, "gr\xfc\xdf" "e"), PWOU_USER);  // the bytes themselves
  s = asRead(w);
  EXPECT_EQ(classifyPassword(s, "\u20acowner"), PWOU_OWNER);
}

TEST(StandardHandler, SaslPrepOfR6Passwords) {
  HandlerState w = makeDocument({6, 256, kCryptAES256, "K\u00e4se", "o\u00adwner"});
  HandlerState s = asRead(w);
  EXPECT_EQ(classifyPassword(s, "Ka\u0308se"), PWOU_USER);  // decomposed form
  s = asRead(w);
  EXPECT_EQ(classifyPassword(s, "owner"), PWOU_OWNER);  // soft hyphen maps to nothing
}

TEST(StandardHandler, R2OwnerRecoversUserPasswordHoldingParenthesis) {
  // 0x28 is the first padding byte; the recovered user password is used whole.
  HandlerState w = makeDocument({2, 40, kCryptRC4, "a(b", "owner"});
  HandlerState s = asRead(w);
  EXPECT_EQ(classifyPassword(s, "owner"), PWOU_OWNER);
  EXPECT_EQ(s.fileKey, w.fileKey);
  s = asRead(w);
  EXPECT_TRUE(checkOwnerPassword(s, "owner"));
  EXPECT_EQ(s.fileKey, w.fileKey);
}

TEST(StandardHandler, UnencryptedMetadataEntersTheKeyFromRevision4) {
  const HandlerState r4 = makeDocument({4, 128, kCryptRC4, "u", "o", false});
  HandlerState r4meta = r4;
  r4meta.encryptMetadata = true;
  std::string a, b;
  ASSERT_TRUE(computeFileKey(r4meta, "u", true, false, &a));
  EXPECT_NE(a, r4.fileKey);
  HandlerState r3 = asRead(makeDocument({3, 128, kCryptRC4, "u", "o"}));
  HandlerState r3off = r3;
  r3off.encryptMetadata = false;  // meaningless before revision 4
  ASSERT_TRUE(computeFileKey(r3, "u", true, false, &a));
  ASSERT_TRUE(computeFileKey(r3off, "u", true, false, &b));
  EXPECT_EQ(a, b);
}

TEST(StandardHandler, UserTestComparesSixteenBytesAt40Bits) {
  HandlerState w = makeDocument({3, 40, kCryptRC4, "user", "owner"});
  HandlerState s = asRead(w);
  ASSERT_TRUE(checkUserPassword(s, "user"));
  s.U[10] ^= 1;  // beyond the first 5 bytes
  EXPECT_FALSE(checkUserPassword(s, "user"));
  EXPECT_FALSE(verifyUserEntry(s, padPassword("user"), true));
}

TEST(StandardHandler, KeepsOwnerStateWhenOwnerTestFails) {
  HandlerState w = makeDocument({4, 128, kCryptRC4, "user", "owner"});
  HandlerState s = asRead(w);
  s.fileKey = "remembered";
  EXPECT_FALSE(checkOwnerPassword(s, "nope"));
  EXPECT_EQ(s.fileKey, "remembered");
  EXPECT_TRUE(checkOwnerPassword(s, "owner"));
  EXPECT_EQ(s.fileKey, w.fileKey);
  EXPECT_TRUE(isUserPassword(s, "user"));
  EXPECT_FALSE(isUserPassword(s, "owner"));
}

TEST(StandardHandler, MalformedStatesFailQuietly) {
  const HandlerState good = makeDocument({4, 128, kCryptAES128, "user", "owner"});
  const HandlerState good6 = makeDocument({6, 256, kCryptAES256, "user", "owner"});
  struct Bad {
    const char* what;
    HandlerState s;
    PassWordTypeOU user, owner;
  };
  auto bent = [](HandlerState s, void (*f)(HandlerState&)) {
    f(s);
    s.fileKey.clear();
    return s;
  };
  const Bad cases[] = {
      {"short U", bent(good, [](HandlerState& s) { s.U.resize(8); }), PWOU_WRONG, PWOU_WRONG},
      {"short O", bent(good, [](HandlerState& s) { s.O.resize(5); }), PWOU_WRONG, PWOU_WRONG},
      {"no key length", bent(good, [](HandlerState& s) { s.keyLength = 0; }), PWOU_WRONG,
       PWOU_WRONG},
      {"huge key length", bent(good, [](HandlerState& s) { s.keyLength = 1 << 20; }), PWOU_WRONG,
       PWOU_WRONG},
      {"odd key length", bent(good, [](HandlerState& s) { s.keyLength = 77; }), PWOU_WRONG,
       PWOU_WRONG},
      {"revision 1", bent(good, [](HandlerState& s) { s.R = 1; }), PWOU_WRONG, PWOU_WRONG},
      {"revision 9", bent(good, [](HandlerState& s) { s.R = 9; }), PWOU_WRONG, PWOU_WRONG},
      {"short U r6", bent(good6, [](HandlerState& s) { s.U.resize(40); }), PWOU_WRONG,
       PWOU_WRONG},
      {"r6 at 128 bits", bent(good6, [](HandlerState& s) { s.keyLength = 128; }), PWOU_WRONG,
       PWOU_WRONG},
      // A damaged sealed key closes only its own way in.
      {"short UE r6", bent(good6, [](HandlerState& s) { s.UE.resize(31); }), PWOU_WRONG,
       PWOU_OWNER},
      {"no OE r6", bent(good6, [](HandlerState& s) { s.OE.clear(); }), PWOU_USER, PWOU_WRONG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HandlerState s = c.s;
    EXPECT_EQ(classifyPassword(s, "user"), c.user);
    s = c.s;
    EXPECT_EQ(classifyPassword(s, "owner"), c.owner);
    if (c.owner == PWOU_OWNER) {
      EXPECT_EQ(s.fileKey, good6.fileKey);
    }
    bool nu, need;
    s = c.s;
    EXPECT_EQ(openWithPassword(s, "user", nu, need), c.user != PWOU_WRONG);
  }
}

TEST(StandardHandler, WriterDrawsSaltsAndKeysFromTheGivenSource) {
  fpbase::SeededRandom r1(42), r2(42), r3(43);
  const DocParams d{6, 256, kCryptAES256, "user", "owner"};
  HandlerState a = makeDocument(d, &r1), b = makeDocument(d, &r2), c = makeDocument(d, &r3);
  EXPECT_EQ(a.fileKey, b.fileKey);
  EXPECT_EQ(a.U, b.U);
  EXPECT_EQ(a.O, b.O);
  EXPECT_EQ(a.Perms, b.Perms);
  EXPECT_NE(a.fileKey, c.fileKey);
  EXPECT_NE(a.U.substr(32), c.U.substr(32));
  // The strong source by default: two documents never share key or salts.
  HandlerState x = makeDocument(d), y = makeDocument(d);
  EXPECT_NE(x.fileKey, y.fileKey);
  EXPECT_NE(x.U, y.U);
}

struct FailingRandom : fpbase::Random {
  bool fill(void*, size_t) override { return false; }
};

TEST(StandardHandler, WriterReportsMissingRandomness) {
  FailingRandom bad;
  HandlerState s;
  s.R = 6;
  s.V = 5;
  s.keyLength = 256;
  s.cryptMethod = kCryptAES256;
  EXPECT_FALSE(makeFileKey(s, "u", &bad));
  EXPECT_TRUE(s.fileKey.empty());
  ASSERT_TRUE(makeFileKey(s, "u"));
  EXPECT_FALSE(makeUserEntries("u", s, &bad));
}

TEST(StandardHandler, PermsHoldPAndMetadataFlag) {
  for (bool meta : {true, false}) {
    HandlerState s = makeDocument({6, 256, kCryptAES256, "u", "o", meta});
    ASSERT_EQ(s.Perms.size(), 16u);
    AESCipher aes;
    aes.init(AESCipher::kECB, AESCipher::kDecrypt,
             reinterpret_cast<const uint8_t*>(s.fileKey.data()), 2);
    uint8_t block[16];
    aes.decryptBlocks(reinterpret_cast<const uint8_t*>(s.Perms.data()), 128, block);
    const std::string b(reinterpret_cast<char*>(block), 16);
    EXPECT_EQ(hex(b.substr(0, 8)), "c0f0ffffffffffff");  // -3904, then FF
    EXPECT_EQ(b[8], meta ? 'T' : 'F');
    EXPECT_EQ(b.substr(9, 3), "adb");
  }
}

TEST(StandardHandler, LinearizerWriterNames) {
  HandlerState s;
  s.R = 3;
  s.V = 2;
  s.keyLength = 128;
  s.cryptMethod = kCryptRC4;
  s.fileId = "0123456789abcdef";
  PasswordOptions opt;
  opt.userPassword = "u";
  opt.ownerPassword = "o";
  ASSERT_TRUE(computeOwnerValue(opt, s));
  ASSERT_TRUE(computeFileKey(s, "u"));
  std::string U;
  ASSERT_TRUE(computeUserValue(U, s));
  EXPECT_EQ(U, s.U);
  EXPECT_TRUE(computePerms(opt, s));  // nothing below revision 5
  HandlerState r = asRead(s);
  EXPECT_EQ(classifyPassword(r, "u"), PWOU_USER);
  EXPECT_EQ(r.fileKey, s.fileKey);
}

// A fixed-size record of the kind the page tool keeps.
struct ToolRecord {
  char ownerEntry[256] = {}, userEntry[256] = {}, ownerKeyEntry[256] = {}, userKeyEntry[256] = {},
       permsEntry[256] = {};
  int permissions = -1, keyLength = 0, revision = 0, version = 0;
  char fileId[256] = {};
  int fileIdLength = 0;
  bool encryptMetadata = true;
  unsigned char fileKey[320] = {};
  int cryptMethod = 0;
};

TEST(StandardHandler, CopiesToAndFromAFixedRecord) {
  for (int32_t R : {4, 6}) {
    SCOPED_TRACE(R);
    HandlerState w = R == 4 ? makeDocument({4, 128, kCryptAES128, "user", "owner"})
                            : makeDocument({6, 256, kCryptAES256, "user", "owner"});
    w.V = R == 4 ? 4 : 5;
    HandlerState read = asRead(w);
    ToolRecord rec;
    copyHandlerStateIn(rec, read);
    HandlerState s;
    copyHandlerStateOut(rec, s);
    EXPECT_EQ(s.O, w.O);
    EXPECT_EQ(s.U, w.U);
    EXPECT_EQ(s.fileId, w.fileId);
    EXPECT_EQ(s.P, w.P);
    bool nu, need;
    ASSERT_TRUE(openWithPassword(s, "user", nu, need));
    copyHandlerStateIn(rec, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.fileKey), w.fileKey.size()), w.fileKey);
    // The record's key serves its object operations.
    std::string data = "payload";
    ASSERT_EQ(encryptForObject(rec, 7, 0, data), 0);
    ASSERT_EQ(decryptStringForObject(rec, 7, 0, data), 0);
    EXPECT_EQ(data, "payload");
    if (R == 4) {
      std::string broken(20, 'b');  // not whole AES blocks
      EXPECT_EQ(decryptStringForObject(rec, 7, 0, broken), -1);
      EXPECT_EQ(broken, std::string(20, 'b'));
    }
  }
}

}  // namespace
