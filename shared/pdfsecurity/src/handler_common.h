// Helpers shared by the reader and writer sides of the standard security handler.
#pragma once
#include <cstdint>
#include <string>

#include "pdfsecurity/handler.h"

namespace fpbase {
class Random;
}

namespace pcrypt::internal {

std::string paddingString();

inline bool supportedRevision(int32_t R) { return R >= 2 && R <= 6; }

// Revisions 5 and 6 with a 256-bit key take the SHA-2 path.
inline bool usesSha2Path(const HandlerState& s) { return s.R >= 5 && s.keyLength == 256; }

// Bytes of an Algorithm 2 key (1 to 16), or 0 when the key length cannot be served.
int algorithm2KeyBytes(const HandlerState& s);

// A revision and key length the handler serves: 2 to 4 with 8 to 128 bits,
// 5 and 6 with 256.
inline bool servable(const HandlerState& s) {
  if (!supportedRevision(s.R)) return false;
  return s.R >= 5 ? s.keyLength == 256 : algorithm2KeyBytes(s) != 0;
}

// RC4 of data with key, then with key XOR i for i = 1..19 (revisions 3 and 4).
std::string rc4Forward20(const std::string& data, const std::string& key);
// The inverse: key XOR i for i = 19..1, then key itself.
std::string rc4Backward20(const std::string& data, const std::string& key);
std::string rc4(const std::string& data, const std::string& key);

// Algorithm 3's RC4 key from a (converted) owner password.
std::string ownerRc4Key(const HandlerState& s, const std::string& ownerPassword);

// The salted SHA-256 of revisions 5 and 6, through the revision 6 hash for R 6.
// U is appended for owner operations (pass it empty for user operations).
std::string saltedHash(const HandlerState& s, const std::string& password,
                       const std::string& salt, const std::string& U);

// AES-256, zero vector, no padding, over whole blocks.
bool aes256NoPad(bool encrypt, int mode, const std::string& key, const std::string& in,
                 std::string& out);

// Fills n bytes from random, or from the strong system source when it is null.
bool randomBytes(fpbase::Random* random, std::string& out, size_t n);

}  // namespace pcrypt::internal
