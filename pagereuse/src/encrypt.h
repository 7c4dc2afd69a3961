// The encryption dictionary of a source, and the output security of a writer.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "object_model.h"

namespace PDF_TOOL {

class CEncrypt : public CObj {
public:
  enum : int32_t {
    kNotEncrypted = 0,
    kOpened = 2,          // opened without a password, or a direct dictionary
    kNeedsPassword = 3,
    kOutputEncrypted = 4,
  };
  enum : int32_t { kHandlerNone = 0, kHandlerStandard = 1, kHandlerPublicKey = 3 };

  CEncrypt() = default;

  bool parse(CSourFile& source) override;
  bool write(CDestFile& dest, CSourFile& source) override;

  // The password check of the standard handler; the file key lands in fileKey.
  bool checkPassword();
  bool encrypted() const { return securityState > 0 && keyLength > 0; }
  // The /Encrypt dictionary was direct in the trailer.
  bool direct = false;

  std::string filterName;
  // The handler's entries as read (the handler uses 48 bytes of /O and /U at
  // most, 32 of /OE and /UE, 16 of /Perms); longer values are refused.
  uint8_t ownerEntry[256] = {};
  uint8_t userEntry[256] = {};
  uint8_t ownerKeyEntry[256] = {};
  uint8_t userKeyEntry[256] = {};
  uint8_t permsEntry[256] = {};
  int32_t permissions = -1;
  int32_t keyLength = 0;
  int32_t revision = 0;
  int32_t version = 0;
  uint8_t fileId[256] = {};
  int32_t fileIdLength = 0;
  bool encryptMetadata = true;
  // Revisions 5 and 6 take passwords of up to 127 bytes, so this is not a
  // fixed buffer.
  std::string password;
  int32_t securityState = kNotEncrypted;
  bool openedWithoutPassword = false;
  bool passwordRequired = false;
  // The last password check found the file key.
  bool keyFound = false;
  uint8_t fileKey[320] = {};
  int32_t cryptMethod = 0;
  int32_t handlerKind = kHandlerNone;
  // Crypt filters of version 4 and later name how streams and strings are
  // held: under /Identity (or a filter of method /None) they stay as written,
  // as in a file that encrypts only its embedded files.
  bool streamsClear = false;
  bool stringsClear = false;

private:
  bool readEntry(CSourFile& source, uint8_t* target, size_t capacity);
  // Reads /CF: the method of each named filter into `methods`.
  bool walkCryptFilters(CSourFile& source, std::map<std::string, std::string>& methods);
};

}  // namespace PDF_TOOL
