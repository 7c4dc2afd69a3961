#include <gtest/gtest.h>

#include <set>

#include "fpbase/environment.h"
#include "pdfsecurity/ciphers.h"
#include "pdfsecurity/object_crypt.h"
#include "test_support.h"

using namespace pcrypt;
using pdfsec_test::hex;
using pdfsec_test::unhex;

namespace {

HandlerState keyed(const std::string& key, int32_t cryptMethod, int32_t V) {
  HandlerState s;
  s.fileKey = key;
  s.keyLength = static_cast<int32_t>(key.size() * 8);
  s.cryptMethod = cryptMethod;
  s.V = V;
  return s;
}

TEST(ObjectKey, LengthAndInputs) {
  std::string k5, k16, aes, aes256;
  objectKey(12, 0, keyed(std::string(5, '\x05'), kCryptRC4, 1), k5);
  EXPECT_EQ(k5.size(), 10u);
  objectKey(12, 0, keyed(std::string(16, '\x10'), kCryptRC4, 2), k16);
  EXPECT_EQ(k16.size(), 16u);
  // The digest input: key, 3 bytes of the number and 2 of the generation, low first.
  const std::string key16(16, '\x10');
  EXPECT_EQ(k16, md5(key16 + std::string("\x0c\x00\x00\x00\x00", 5)));
  objectKey(0x123456, 0x789a, keyed(key16, kCryptAES128, 4), aes);
  EXPECT_EQ(aes, md5(key16 + "\x56\x34\x12\x9a\x78" + "sAlT"));
  const std::string key32(32, '\x20');
  objectKey(99, 3, keyed(key32, kCryptAES256, 5), aes256);
  EXPECT_EQ(aes256, key32);
  HandlerState ef = keyed(key16, kCryptRC4, 4);
  ef.objectKeyIsFileKey = true;
  std::string efKey;
  objectKey(5, 0, ef, efKey);
  EXPECT_EQ(efKey, key16);
}

TEST(ObjectData, AesRoundTripAndSizes) {
  fpbase::SeededRandom random(7);
  const HandlerState s = keyed(std::string(16, 'k'), kCryptAES128, 4);
  std::string data(16, 'd');
  ASSERT_EQ(encryptObjectString(s, 3, 0, data, &random), 0);
  EXPECT_EQ(data.size(), 48u);  // vector + data + a whole block of padding
  ASSERT_TRUE(decryptForObject(s, 3, 0, data));
  EXPECT_EQ(data, std::string(16, 'd'));

  std::string empty;
  ASSERT_EQ(encryptObjectString(s, 3, 0, empty, &random), 0);
  EXPECT_EQ(empty.size(), 32u);
  ASSERT_TRUE(decryptObjectData(s, 3, 0, empty));
  EXPECT_TRUE(empty.empty());

  const HandlerState s256 = keyed(std::string(32, 'K'), kCryptAES256, 5);
  std::string d = "text for AES-256";
  ASSERT_EQ(encryptObjectString(s256, 1, 0, d, &random), 0);
  std::string other = d;
  // Every object uses the same key under AES-256.
  ASSERT_TRUE(decryptForObject(s256, 4711, 9, other));
  EXPECT_EQ(other, "text for AES-256");
}

TEST(ObjectData, MalformedAesIsLeftAlone) {
  const HandlerState s = keyed(std::string(16, 'k'), kCryptAES128, 4);
  std::string twenty(20, 'x');
  EXPECT_FALSE(decryptForObject(s, 1, 0, twenty));
  EXPECT_EQ(twenty, std::string(20, 'x'));

  // A ciphertext whose last plain byte is 0.
  std::string key;
  objectKey(1, 0, s, key);
  AESCipher aes;
  const std::string iv(16, 'v');
  aes.init(AESCipher::kCBC, AESCipher::kEncrypt, reinterpret_cast<const uint8_t*>(key.data()), 0,
           reinterpret_cast<const uint8_t*>(iv.data()));
  std::string block(16, '\0'), ct(16, '\0');
  aes.encryptBlocks(reinterpret_cast<const uint8_t*>(block.data()), 128,
                    reinterpret_cast<uint8_t*>(ct.data()));
  std::string bad = iv + ct;
  const std::string before = bad;
  size_t len = bad.size();
  EXPECT_FALSE(decryptObjectData(s, 1, 0, reinterpret_cast<uint8_t*>(bad.data()), len));
  EXPECT_EQ(len, before.size());
  EXPECT_EQ(bad, before);

  // A vector and no block is the empty string; less than a vector is no AES data.
  std::string onlyVector(16, 'v');
  EXPECT_TRUE(decryptForObject(s, 1, 0, onlyVector));
  EXPECT_EQ(onlyVector, "");
  std::string shortVector(15, 'v');
  EXPECT_FALSE(decryptForObject(s, 1, 0, shortVector));
  EXPECT_EQ(shortVector, std::string(15, 'v'));
  HandlerState noKey = s;
  noKey.fileKey.clear();
  std::string any(32, 'a');
  EXPECT_FALSE(decryptForObject(noKey, 1, 0, any));
  EXPECT_EQ(encryptObjectString(noKey, 1, 0, any), -1);
}

TEST(ObjectData, Rc4IsItsOwnInverse) {
  const HandlerState s = keyed(std::string(5, '\x33'), kCryptRC4, 1);
  std::string data = "stream bytes";
  ASSERT_EQ(encryptObjectString(s, 8, 1, data), 0);
  EXPECT_NE(data, "stream bytes");
  EXPECT_EQ(data.size(), 12u);
  ASSERT_TRUE(decryptForObject(s, 8, 1, data));
  EXPECT_EQ(data, "stream bytes");
}

TEST(EncryptWithRandomIV, FreshStrongVectors) {
  const std::string key(16, 'k');
  std::set<std::string> vectors;
  for (int k = 0; k < 50; ++k) {
    std::string data = "same text";
    ASSERT_EQ(encryptWithRandomIV(data, key, 4), 0);
    vectors.insert(data.substr(0, 16));
  }
  EXPECT_EQ(vectors.size(), 50u);
  // An injected source decides the vector.
  fpbase::SeededRandom a(1), b(1);
  std::string x = "abc", y = "abc";
  encryptWithRandomIV(x, key, 4, &a);
  encryptWithRandomIV(y, key, 4, &b);
  EXPECT_EQ(x, y);
  std::string shortKey = "abc";
  EXPECT_EQ(encryptWithRandomIV(shortKey, std::string(16, 'k'), 5), -1);  // V 5 needs 32 bytes
}

struct KeyOnlyRecord {
  unsigned char fileKey[320] = {};
  int keyLength = 0, version = 0, cryptMethod = 0;
};

TEST(EncryptForObject, UsesTheRecordsKeyAndVersion) {
  KeyOnlyRecord rec;
  for (int k = 0; k < 16; ++k) rec.fileKey[k] = static_cast<unsigned char>(k);
  rec.keyLength = 128;
  rec.version = 4;
  rec.cryptMethod = kCryptAES128;
  std::string data = "copied string";
  ASSERT_EQ(encryptForObject(rec, 21, 0, data), 0);
  EXPECT_EQ(data.size(), 32u);
  HandlerState s = keyStateOf(rec);
  EXPECT_EQ(s.R, 4);
  ASSERT_TRUE(decryptForObject(s, 21, 0, data));
  EXPECT_EQ(data, "copied string");

  rec.version = 3;  // RC4
  rec.cryptMethod = kCryptRC4;
  data = "copied string";
  ASSERT_EQ(encryptForObject(rec, 21, 0, data), 0);
  EXPECT_EQ(data.size(), 13u);
}

}  // namespace
