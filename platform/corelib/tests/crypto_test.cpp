#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/qxcrypto.h"

using namespace QXCommonNS;

namespace {

std::vector<unsigned char> hex(const std::string& h) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

std::string toHex(const unsigned char* p, size_t n) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += k[p[i] >> 4];
    s += k[p[i] & 15];
  }
  return s;
}

template <class Ctx>
std::string digest(const std::string& msg) {
  Ctx ctx;
  // Fed in two pieces to exercise Update across calls.
  ctx.Update(msg.data(), msg.size() / 2);
  ctx.Update(msg.data() + msg.size() / 2, msg.size() - msg.size() / 2);
  unsigned char out[64];
  ctx.Final(out);
  return toHex(out, Ctx::DIGEST_LENGTH);
}

}  // namespace

// RFC 1321, appendix A.5.
TEST(Crypto, Md5Rfc1321Suite) {
  struct Case { const char* msg; const char* md5; };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    EXPECT_EQ(digest<MD5_CTX>(c.msg), c.md5);
  }
}

TEST(Crypto, Md5ContextRestartsAfterFinal) {
  MD5_CTX ctx;
  unsigned char out[16];
  ctx.Update("junk", 4);
  ctx.Final(out);
  ctx.Update("abc", 3);
  ctx.Final(out);
  EXPECT_EQ(toHex(out, 16), "900150983cd24fb0d6963f7d28e17f72");
}

// FIPS 180-2, appendices B to D.
TEST(Crypto, Sha2Fips180Vectors) {
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string four =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
  EXPECT_EQ(digest<SHA256_CTX>("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digest<SHA256_CTX>(two), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(digest<SHA384_CTX>("abc"),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(digest<SHA384_CTX>(four),
            "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039");
  EXPECT_EQ(digest<SHA512_CTX>("abc"),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  EXPECT_EQ(digest<SHA512_CTX>(four),
            "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909");
}

// RFC 6229: key stream at offsets 0, 16 and 4096.
TEST(Crypto, Rc4Rfc6229KeyStreams) {
  std::vector<unsigned char> zeros(4112, 0), out(4112);
  const unsigned char key40[] = {1, 2, 3, 4, 5};
  RC4_KEY k40(5, key40);
  k40.RC4(zeros.size(), zeros.data(), out.data());
  EXPECT_EQ(toHex(out.data(), 32), "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919");
  EXPECT_EQ(toHex(out.data() + 4096, 16), "ff25b58995996707e51fbdf08b34d875");

  std::vector<unsigned char> key128 = hex("0102030405060708090a0b0c0d0e0f10");
  RC4_KEY k128(16, key128.data());
  unsigned char buf[16] = {};
  k128.RC4(16, buf, buf);  // in place
  EXPECT_EQ(toHex(buf, 16), "9ac7cc9a609d1ef7b2932899cde41b97");
}

// FIPS 197, appendix C: one block per key size, both directions.
TEST(Crypto, AesEcbFips197) {
  struct Case { const char* key; const char* cipher; };
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  std::vector<unsigned char> plain = hex("00112233445566778899aabbccddeeff");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<unsigned char> key = hex(c.key);
    AES_Encryption enc(AES_MODE_ECB, key.data(), static_cast<int>(key.size()));
    unsigned char out[16], back[16];
    ASSERT_EQ(enc.blockEncrypt(plain.data(), 128, out), 128);
    EXPECT_EQ(toHex(out, 16), c.cipher);
    AES_Decryption dec(AES_MODE_ECB, key.data(), static_cast<int>(key.size()));
    ASSERT_EQ(dec.blockDecrypt(out, 128, back), 128);
    EXPECT_EQ(toHex(back, 16), "00112233445566778899aabbccddeeff");
  }
}

// NIST SP 800-38A, F.2.1 and F.2.2 (CBC-AES128), fed in two calls so the
// chaining value has to carry over.
TEST(Crypto, AesCbcSp80038a) {
  std::vector<unsigned char> key = hex("2b7e151628aed2a6abf7158809cf4f3c");
  std::vector<unsigned char> iv = hex("000102030405060708090a0b0c0d0e0f");
  std::vector<unsigned char> plain = hex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const std::string expected =
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
  std::vector<unsigned char> out(64), back(64);
  AES_Encryption enc(AES_MODE_CBC, key.data(), 16, iv.data());
  EXPECT_EQ(enc.blockEncrypt(plain.data(), 256, out.data()), 256);
  EXPECT_EQ(enc.blockEncrypt(plain.data() + 32, 256, out.data() + 32), 256);
  EXPECT_EQ(toHex(out.data(), 64), expected);
  AES_Decryption dec(AES_MODE_CBC, key.data(), 16, iv.data());
  EXPECT_EQ(dec.blockDecrypt(out.data(), 512, back.data()), 512);
  EXPECT_EQ(back, plain);
  // Only whole blocks count: 130 bits process one block.
  AES_Encryption enc2(AES_MODE_CBC, key.data(), 16, iv.data());
  EXPECT_EQ(enc2.blockEncrypt(plain.data(), 130, out.data()), 128);
}

TEST(Crypto, AesCbcPadDecrypt) {
  std::vector<unsigned char> key = hex("2b7e151628aed2a6abf7158809cf4f3c");
  // 20 bytes of text padded with twelve 0x0c bytes; a null IV is zero.
  std::vector<unsigned char> plain(32, 0x0c);
  for (int i = 0; i < 20; ++i) plain[i] = static_cast<unsigned char>('a' + i);
  std::vector<unsigned char> cipher(32), out(32);
  AES_Encryption enc(AES_MODE_CBC, key.data(), 16, nullptr);
  ASSERT_EQ(enc.blockEncrypt(plain.data(), 256, cipher.data()), 256);
  const unsigned char zero[16] = {};
  AES_Decryption dec(AES_MODE_CBC, key.data(), 16, zero);
  ASSERT_EQ(dec.padDecrypt(cipher.data(), 32, out.data()), 20);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 20), "abcdefghijklmnopqrst");

  // A full block of pad leaves nothing; a bad pad and a bad length fail.
  std::vector<unsigned char> padOnly(16, 16), c16(16);
  AES_Encryption e2(AES_MODE_CBC, key.data(), 16);
  e2.blockEncrypt(padOnly.data(), 128, c16.data());
  AES_Decryption d2(AES_MODE_CBC, key.data(), 16);
  EXPECT_EQ(d2.padDecrypt(c16.data(), 16, out.data()), 0);

  std::vector<unsigned char> badPad(16, 0x05);
  badPad[12] = 0x04;  // last five bytes must all be 0x05
  AES_Encryption e3(AES_MODE_CBC, key.data(), 16);
  e3.blockEncrypt(badPad.data(), 128, c16.data());
  AES_Decryption d3(AES_MODE_CBC, key.data(), 16);
  EXPECT_LT(d3.padDecrypt(c16.data(), 16, out.data()), 0);
  AES_Decryption d4(AES_MODE_CBC, key.data(), 16);
  EXPECT_LT(d4.padDecrypt(cipher.data(), 31, out.data()), 0);
  EXPECT_LT(d4.padDecrypt(cipher.data(), 0, out.data()), 0);
}

TEST(Crypto, AesRejectsBadKeyLength) {
  unsigned char key[20] = {}, block[16] = {}, out[16];
  AES_Encryption enc(AES_MODE_ECB, key, 20);
  EXPECT_FALSE(enc.isValid());
  EXPECT_LT(enc.blockEncrypt(block, 128, out), 0);
  AES_Decryption dec(static_cast<AES_Mode>(7), key, 16);
  EXPECT_LT(dec.blockDecrypt(block, 128, out), 0);
}
