#include "pdfsecurity/object_crypt.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fpbase/environment.h"
#include "handler_common.h"
#include "pdfsecurity/ciphers.h"

namespace pcrypt {

void objectKey(int32_t number, int32_t generation, const HandlerState& state, std::string& key) {
  if (state.cryptMethod >= kCryptAES256 || state.objectKeyIsFileKey) {
    key = state.fileKey;
    return;
  }
  const uint32_t num = static_cast<uint32_t>(number);
  const uint32_t gen = static_cast<uint32_t>(generation);
  std::string input = state.fileKey;
  input.push_back(static_cast<char>(num));
  input.push_back(static_cast<char>(num >> 8));
  input.push_back(static_cast<char>(num >> 16));
  input.push_back(static_cast<char>(gen));
  input.push_back(static_cast<char>(gen >> 8));
  if (state.cryptMethod == kCryptAES128) input.append("sAlT");
  key = md5(input).substr(0, std::min<size_t>(state.fileKey.size() + 5, 16));
}

bool decryptForObject(const HandlerState& state, int32_t number, int32_t generation,
                      uint8_t* buffer, size_t& length) {
  if (!buffer || state.fileKey.empty()) return false;
  std::string key;
  objectKey(number, generation, state, key);
  if (state.cryptMethod < kCryptAES128) {
    PDFEncryptionRC4().cryptBuffer(buffer, length, reinterpret_cast<const uint8_t*>(key.data()),
                                   key.size());
    return true;
  }
  const size_t keyBytes = state.cryptMethod == kCryptAES256 ? 32 : 16;
  if (key.size() != keyBytes || length < 16) return false;
  if (length == 16) {  // a vector and no block: nothing was encrypted
    length = 0;
    return true;
  }
  if (length % 16 != 0) return false;
  // The first block is the vector; the rest decrypts into a work area so that
  // a failure leaves the buffer as it was.
  AESCipher aes;
  if (aes.init(AESCipher::kCBC, AESCipher::kDecrypt, reinterpret_cast<const uint8_t*>(key.data()),
               keyBytes == 32 ? 2 : 0, buffer) != 0)
    return false;
  std::vector<uint8_t> work(length - 16);
  const int64_t n =
      aes.decryptPadded(buffer + 16, static_cast<int64_t>(length - 16), work.data());
  if (n < 0) return false;
  std::memcpy(buffer, work.data(), static_cast<size_t>(n));
  length = static_cast<size_t>(n);
  return true;
}

bool decryptForObject(const HandlerState& state, int32_t number, int32_t generation,
                      std::string& data) {
  size_t length = data.size();
  if (!decryptForObject(state, number, generation, reinterpret_cast<uint8_t*>(data.data()),
                        length))
    return false;
  data.resize(length);
  return true;
}

bool decryptObjectData(const HandlerState& state, int32_t number, int32_t generation,
                       uint8_t* buffer, size_t& length) {
  return decryptForObject(state, number, generation, buffer, length);
}

bool decryptObjectData(const HandlerState& state, int32_t number, int32_t generation,
                       std::string& data) {
  return decryptForObject(state, number, generation, data);
}

int encryptWithRandomIV(std::string& data, const std::string& key, int32_t V,
                        fpbase::Random* random) {
  const size_t keyBytes = V == 5 ? 32 : 16;
  if (key.size() < keyBytes) return -1;
  std::string iv;
  if (!internal::randomBytes(random, iv, 16)) return -1;
  AESCipher aes;
  if (aes.init(AESCipher::kCBC, AESCipher::kEncrypt, reinterpret_cast<const uint8_t*>(key.data()),
               keyBytes == 32 ? 2 : 0, reinterpret_cast<const uint8_t*>(iv.data())) != 0)
    return -1;
  std::string out(16 + data.size() + 16, '\0');
  std::memcpy(out.data(), iv.data(), 16);
  const int64_t n = aes.encryptPadded(reinterpret_cast<const uint8_t*>(data.data()),
                                      static_cast<int64_t>(data.size()),
                                      reinterpret_cast<uint8_t*>(out.data() + 16));
  if (n <= 0) return -1;
  out.resize(16 + static_cast<size_t>(n));
  data = std::move(out);
  return 0;
}

int encryptObjectString(const HandlerState& state, int32_t number, int32_t generation,
                        std::string& data, fpbase::Random* random) {
  if (state.fileKey.empty()) return -1;
  std::string key;
  objectKey(number, generation, state, key);
  // The crypt method decides, as it does for decryption; a caller that keeps
  // V and the method consistent sees no difference from deciding on V.
  if (state.cryptMethod < kCryptAES128) {
    PDFEncryptionRC4().cryptString(data, data.size(), key);
    return 0;
  }
  return encryptWithRandomIV(data, key, state.cryptMethod == kCryptAES256 ? 5 : 4, random);
}

}  // namespace pcrypt
