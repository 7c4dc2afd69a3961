// Object keys and the encryption and decryption of one string or stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdfsecurity/handler.h"

namespace fpbase {
class Random;
}

namespace pcrypt {

// ISO 32000-1 Algorithm 1: the key of object (number, generation). AES-256 and
// a state whose objects use the file key get the file key itself.
void objectKey(int32_t number, int32_t generation, const HandlerState& state, std::string& key);

// Decrypts in place; length becomes the plaintext length. RC4 below crypt
// method 2, else AES-CBC behind the stored 16-byte vector (32-byte keys for
// method 3). Data that does not decrypt (not whole blocks, bad padding, no
// key) is left as it was and false is returned.
bool decryptForObject(const HandlerState& state, int32_t number, int32_t generation,
                      uint8_t* buffer, size_t& length);
bool decryptForObject(const HandlerState& state, int32_t number, int32_t generation,
                      std::string& data);
// The same under the names the engine and the linearizer use.
bool decryptObjectData(const HandlerState& state, int32_t number, int32_t generation,
                       uint8_t* buffer, size_t& length);
bool decryptObjectData(const HandlerState& state, int32_t number, int32_t generation,
                       std::string& data);

// Encrypts in place with the object's key: RC4 below crypt method 2, else
// AES-CBC (32-byte keys for method 3) with a fresh vector in front. 0 on
// success, -1 when it could not be done (no key, no randomness); data is then
// unchanged.
int encryptObjectString(const HandlerState& state, int32_t number, int32_t generation,
                        std::string& data, fpbase::Random* random = nullptr);

// AES-CBC with a fresh 16-byte vector put in front; a 32-byte key when V is 5,
// else 16. The vector comes from random, or the system's strong source when
// it is null. 0 on success, -1 on failure (data unchanged).
int encryptWithRandomIV(std::string& data, const std::string& key, int32_t V,
                        fpbase::Random* random = nullptr);

// For a caller's record with fileKey (byte array), keyLength, version and
// cryptMethod: encryption with the key the record holds. The revision is
// taken from the crypt method (AES-128: 4, AES-256: 5, otherwise 3); the
// record keeps the method consistent with V (1 with V 1-3, 2 with 4, 3 with 5).
template <class Record>
concept KeyRecord = requires(Record r) {
  r.fileKey; r.keyLength; r.version; r.cryptMethod;
};

template <KeyRecord Record>
HandlerState keyStateOf(const Record& rec) {
  HandlerState s;
  s.fileKey = detail::bytesOf(rec.fileKey, rec.keyLength / 8);
  s.keyLength = rec.keyLength;
  s.V = rec.version;
  s.cryptMethod = rec.cryptMethod;
  s.R = rec.cryptMethod == kCryptAES128 ? 4 : rec.cryptMethod == kCryptAES256 ? 5 : 3;
  return s;
}

template <KeyRecord Record>
int encryptForObject(const Record& rec, int32_t number, int32_t generation, std::string& data,
                     fpbase::Random* random = nullptr) {
  return encryptObjectString(keyStateOf(rec), number, generation, data, random);
}

// Decrypts data of object (number, generation) of the record's document.
// 0 on success, -1 when the data did not decrypt (it is then unchanged).
template <SecurityRecord Record>
int decryptStringForObject(const Record& rec, int32_t number, int32_t generation,
                           std::string& data) {
  HandlerState s;
  copyHandlerStateOut(rec, s);
  return decryptForObject(s, number, generation, data) ? 0 : -1;
}

}  // namespace pcrypt
