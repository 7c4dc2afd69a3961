#include "fpbase/lazy_library.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Declared only: a function no library has.
extern "C" int formpen_lazy_function_nowhere(int);

namespace {

fpbase::LazyLibrary& missingLibrary() {
  static fpbase::LazyLibrary library("libformpen-lazy-missing.so.0");
  return library;
}

// Functions of a library opened at their first call answer from the library where it and they are,
// and with a zero value (a failure the caller sees) where either is missing. The test program does
// not link libcrypto: a direct call would not have linked.
TEST(LazyLibrary, CallsReachTheLibraryOrAnswerAFailure) {
  unsigned char bytes[32] = {};
  EXPECT_EQ(FPBASE_LAZY(fpbase::cryptoLibrary, RAND_bytes)(bytes, sizeof bytes), 1);
  EXPECT_LT(std::count(bytes, bytes + sizeof bytes, 0), 8);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  ASSERT_EQ(FPBASE_LAZY(fpbase::cryptoLibrary, EVP_Digest)("abc", 3, md, &length,
                                                           FPBASE_LAZY(fpbase::cryptoLibrary, EVP_md5)(), nullptr),
            1);
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", md[i]);
    hex += two;
  }
  EXPECT_EQ(hex, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_TRUE(fpbase::cryptoLibrary().available());
  EXPECT_EQ(FPBASE_LAZY(fpbase::cryptoLibrary, formpen_lazy_function_nowhere)(7), 0);

  EXPECT_FALSE(missingLibrary().available());
  EXPECT_EQ(FPBASE_LAZY(missingLibrary, RAND_bytes)(bytes, sizeof bytes), 0);
  EXPECT_EQ(FPBASE_LAZY(missingLibrary, EVP_md5)(), nullptr);
  FPBASE_LAZY(missingLibrary, EVP_MD_CTX_free)(nullptr);
}

// A library is opened by its full path only; the reason it was not names no path again.
TEST(LazyLibrary, OpensByFullPathOnly) {
  std::string reason;
  EXPECT_EQ(fpbase::openLibrary("libformpen-lazy-missing.so.0", reason), nullptr);
  EXPECT_EQ(reason, "絶対パスではありません");
  const std::string missing = "/nonexistent/libformpen-lazy-missing.so.0";
  EXPECT_EQ(fpbase::openLibrary(missing, reason), nullptr);
  EXPECT_NE(reason, "");
  EXPECT_EQ(reason.find(missing), std::string::npos) << reason;
}

// A library file cut short anywhere (a full disk during an upgrade) is refused before the loader
// maps it, which would fault the process on the pages past its end; so are bytes that are no
// library of this machine.
TEST(LazyLibrary, AFileThatIsNoWholeLibraryIsRefusedBeforeItIsMapped) {
  std::ifstream in(fpbase::cryptoLibrary().file(), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 65536u);
  char tmpl[] = "/tmp/lazy_libraryXXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string file = dir + "/libcut.so";
  std::string other = whole;
  other[18] ^= 0x7f;  // e_machine
  std::string object = whole;
  object[16] = 1;  // e_type: ET_REL
  struct Case {
    std::string bytes, reason;
  };
  const std::vector<Case> cases = {
      {whole.substr(0, 40), "共有ライブラリではありません（ELF ヘッダーがありません）"},
      {"\x7f" "ELF but no more", "共有ライブラリではありません（ELF ヘッダーがありません）"},
      {whole.substr(0, 64 + 56 * 2), "途中で切れています（176 バイト、必要なのは "},
      {whole.substr(0, 4096), "途中で切れています（4096 バイト、必要なのは "},
      {whole.substr(0, whole.size() / 2), "途中で切れています（" + std::to_string(whole.size() / 2) + " バイト、必要なのは "},
      {whole.substr(0, whole.size() - 1), "途中で切れています（" + std::to_string(whole.size() - 1) + " バイト、必要なのは "},
      {other, "このマシンの共有ライブラリではありません"},
      {object, "共有ライブラリではありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    std::string reason;
    EXPECT_EQ(fpbase::openLibrary(file, reason), nullptr);
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
