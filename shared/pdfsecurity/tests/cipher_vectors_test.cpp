// Published test vectors: RFC 1321 (MD5), FIPS 180-2 (SHA-2), FIPS 197 and
// SP 800-38A (AES), RFC 6229 (RC4); and the result codes of the AES object.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pdfsecurity/ciphers.h"
#include "test_support.h"

using namespace pcrypt;
using pdfsec_test::hex;
using pdfsec_test::unhex;

namespace {

const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct DigestCase {
  const char* message;
  const char* digest;
};

TEST(Digests, Rfc1321Suite) {
  const DigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(hex(md5(c.message)), c.digest);
    std::string prefix;
    md5Prefix(c.message, prefix, 5);
    EXPECT_EQ(hex(prefix), std::string(c.digest, 10));
    md5Prefix(c.message, prefix, 99);
    EXPECT_EQ(prefix.size(), 16u);
  }
  uint8_t out[16] = {};
  md5PrefixRaw(reinterpret_cast<const uint8_t*>("abc"), 3, out, 16);
  EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(out), 16)), cases[2].digest);
}

TEST(Digests, Fips180Vectors) {
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string four =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
      "lmnopqrsmnopqrstnopqrstu";
  EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(sha256(two)), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(sha384("abc")),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
            "34c825a7");
  EXPECT_EQ(hex(sha384(four)),
            "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa"
            "91746039");
  EXPECT_EQ(hex(sha512("abc")),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
            "a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  EXPECT_EQ(hex(sha512(four)),
            "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99de"
            "c4b5433ac7d329eeb6dd26545e96e55b874be909");
  // One million 'a' through many updates, and the context is reusable after final.
  SHA256 ctx;
  const std::string block(1000, 'a');
  for (int k = 0; k < 1000; ++k) ctx.update(block);
  EXPECT_EQ(hex(ctx.final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  ctx.update("abc", 3);
  EXPECT_EQ(hex(ctx.final()), hex(sha256("abc")));
}

struct AesCase {
  int code;
  const char* key;
  const char* cipher;
};

TEST(AESCipher, Fips197AppendixC) {
  const std::string plain = unhex("00112233445566778899aabbccddeeff");
  const AesCase cases[] = {
      {0, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {1, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {2, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string key = unhex(c.key);
    AESCipher enc, dec;
    ASSERT_EQ(enc.init(AESCipher::kECB, AESCipher::kEncrypt, u8(key), c.code), 0);
    EXPECT_EQ(enc.rounds(), 10 + 2 * c.code);
    uint8_t out[16];
    EXPECT_EQ(enc.encryptBlocks(u8(plain), 128, out), 128);
    EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(out), 16)), c.cipher);
    ASSERT_EQ(dec.init(AESCipher::kECB, AESCipher::kDecrypt, u8(key), c.code), 0);
    const std::string ct = unhex(c.cipher);
    EXPECT_EQ(dec.decryptBlocks(u8(ct), 128, out), 128);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 16), plain);
  }
}

TEST(AESCipher, Sp80038aCbc) {
  const std::string key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string iv = unhex("000102030405060708090a0b0c0d0e0f");
  const std::string plain =
      unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  const std::string cipher =
      unhex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
  AESCipher enc;
  ASSERT_EQ(enc.init(AESCipher::kCBC, AESCipher::kEncrypt, u8(key), 0, u8(iv)), 0);
  uint8_t out[48];
  EXPECT_EQ(enc.encryptBlocks(u8(plain), 256, out), 256);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 32), cipher);
  // With padding the first two blocks are the same and a full pad block follows.
  EXPECT_EQ(enc.encryptPadded(u8(plain), 32, out), 48);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 32), cipher);
  AESCipher dec;
  ASSERT_EQ(dec.init(AESCipher::kCBC, AESCipher::kDecrypt, u8(key), 0, u8(iv)), 0);
  uint8_t back[48];
  EXPECT_EQ(dec.decryptPadded(out, 48, back), 32);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 32), plain);
}

TEST(AESCipher, ResultCodes) {
  const std::string key(16, 'k');
  AESCipher a;
  uint8_t buf[64] = {};
  uint8_t out[80];
  EXPECT_EQ(a.init(5, 0, u8(key), 0), -1);
  EXPECT_EQ(a.init(0, 3, u8(key), 0), -2);
  EXPECT_EQ(a.init(0, 0, u8(key), 3), -3);
  EXPECT_EQ(a.init(0, 0, nullptr, 0), -4);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(a.encryptBlocks(buf, 128, out), -5);
  EXPECT_EQ(a.encryptPadded(buf, 16, out), -5);
  EXPECT_EQ(a.decryptBlocks(buf, 128, out), -5);
  EXPECT_EQ(a.decryptPadded(buf, 16, out), -5);

  ASSERT_EQ(a.init(AESCipher::kCBC, AESCipher::kEncrypt, u8(key), 0), 0);
  EXPECT_EQ(a.decryptBlocks(buf, 128, out), -6);
  EXPECT_EQ(a.decryptPadded(buf, 16, out), -6);
  EXPECT_EQ(a.encryptBlocks(nullptr, 128, out), 0);
  EXPECT_EQ(a.encryptBlocks(buf, 0, out), 0);
  EXPECT_EQ(a.encryptBlocks(buf, 200, out), 128);  // whole blocks only
  EXPECT_EQ(a.encryptPadded(buf, 0, out), 16);
  EXPECT_EQ(a.encryptPadded(buf, 16, out), 32);
  EXPECT_EQ(a.encryptPadded(buf, 17, out), 32);
  EXPECT_EQ(a.encryptPadded(nullptr, 16, out), 0);
  EXPECT_EQ(a.encryptPadded(buf, -1, out), 0);

  ASSERT_EQ(a.init(AESCipher::kCBC, AESCipher::kDecrypt, u8(key), 0), 0);
  EXPECT_EQ(a.encryptBlocks(buf, 128, out), -6);
  EXPECT_EQ(a.encryptPadded(buf, 16, out), -5);
  EXPECT_EQ(a.decryptPadded(buf, 0, out), 0);
  EXPECT_EQ(a.decryptPadded(nullptr, 16, out), 0);
  EXPECT_EQ(a.decryptPadded(buf, 20, out), -7);
}

TEST(AESCipher, MalformedPaddingIsRefused) {
  const std::string key(16, 'k');
  // Plain blocks whose last byte is 0, 17, or a pad of 3 with a wrong byte.
  std::vector<std::string> lasts = {std::string(16, '\0'), std::string(15, 'x') + '\x11',
                                    std::string(13, 'x') + "\x03\x02\x03"};
  for (const auto& block : lasts) {
    AESCipher enc, dec;
    enc.init(AESCipher::kCBC, AESCipher::kEncrypt, u8(key), 0);
    uint8_t ct[16], pt[16];
    enc.encryptBlocks(u8(block), 128, ct);
    dec.init(AESCipher::kCBC, AESCipher::kDecrypt, u8(key), 0);
    EXPECT_EQ(dec.decryptPadded(ct, 16, pt), -7);
  }
}

TEST(AESCipher, EcbPaddedRoundTripOfWholeBlocks) {
  // A full block of padding (value 16) must come back off in ECB as in CBC.
  const std::string key(32, 'K');
  const std::string plain(32, 'p');
  for (int mode : {AESCipher::kECB, AESCipher::kCBC}) {
    AESCipher enc, dec;
    enc.init(mode, AESCipher::kEncrypt, u8(key), 2);
    dec.init(mode, AESCipher::kDecrypt, u8(key), 2);
    uint8_t ct[48], pt[48];
    ASSERT_EQ(enc.encryptPadded(u8(plain), 32, ct), 48);
    ASSERT_EQ(dec.decryptPadded(ct, 48, pt), 32) << mode;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pt), 32), plain);
  }
}

TEST(AESCipher, ContextEntryPoints) {
  const std::string key(16, 'k');
  AESCipher c;
  aesInit(c);
  uint8_t buf[16] = {}, out[32];
  EXPECT_EQ(aesEncrypt(c, buf, 16, out), -5);
  ASSERT_EQ(aesSetup(c, 1, 0, u8(key), 0, nullptr), 0);
  EXPECT_EQ(aesEncrypt(c, buf, 16, out), 32);
  EXPECT_EQ(aesSetup(c, 1, 2, u8(key), 0, nullptr), -2);
  ASSERT_EQ(aesSetup(c, 2, 0, u8(key), 0, nullptr), 0);
  EXPECT_EQ(aesEncrypt(c, buf, 16, out), -1);
  ASSERT_EQ(aesSetup(c, 1, 1, u8(key), 0, nullptr), 0);
  EXPECT_EQ(aesEncrypt(c, buf, 16, out), -5);
}

struct Rc4Case {
  const char* key;
  size_t offset;
  const char* stream;
};

TEST(PDFEncryptionRC4, Rfc6229KeyStreams) {
  const Rc4Case cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
  };
  PDFEncryptionRC4 rc4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string key = unhex(c.key);
    std::string zeros(c.offset + 16, '\0');
    std::string copy = zeros;
    rc4.cryptBuffer(reinterpret_cast<uint8_t*>(zeros.data()), zeros.size(), u8(key), key.size());
    EXPECT_EQ(hex(zeros.substr(c.offset)), c.stream);
    // The same stream in two calls through one schedule.
    RC4Schedule s(nullptr, 0);
    rc4.prepareKey(u8(key), key.size(), s);
    rc4.crypt(reinterpret_cast<uint8_t*>(copy.data()), 7, s);
    rc4.crypt(reinterpret_cast<uint8_t*>(copy.data()) + 7, copy.size() - 7, s);
    EXPECT_EQ(copy, zeros);
  }
}

TEST(PDFEncryptionRC4, CryptStringKeepsExactlyN) {
  PDFEncryptionRC4 rc4;
  const std::string key = unhex("0102030405");
  std::string s(20, '\0');
  EXPECT_TRUE(rc4.cryptString(s, 16, key));
  EXPECT_EQ(hex(s), "b2396305f03dc027ccc3524a0a1118a8");
  std::string shortOne(4, '\0');
  EXPECT_FALSE(rc4.cryptString(shortOne, 32, key));  // asked for more than it holds
  EXPECT_EQ(hex(shortOne), "b2396305");
  std::string fast(3, '\0');
  EXPECT_TRUE(rc4Crypt(rc4, fast, 3, key));
  EXPECT_EQ(hex(fast), "b23963");
  // An empty key gives the identity permutation.
  std::string id(4, '\0');
  rc4.cryptString(id, 4, std::string());
  EXPECT_EQ(id.size(), 4u);
}

}  // namespace
