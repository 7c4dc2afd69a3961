// Type 1 font program encryption (eexec and charstring keys) and the Type 1
// charstring encoder and decoder.
#pragma once
#include <iosfwd>

#include <corelib/qxmemstream.h>

#include "t1_keywords.h"

namespace QXFontService_NS {

using QXCommonNS::QXMemStream;

constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharStringKey = 4330;

// In place over the whole stream; both positions are left at its end.
void FS_DecryptEexec(QXMemStream& data);
void FS_EncryptEexec(QXMemStream& data);
void FS_DecryptCharString(QXMemStream& data);
void FS_EncryptCharString(QXMemStream& data);

// The same on plain bytes.
void FS_Type1Decrypt(std::string& bytes, uint16_t key);
void FS_Type1Encrypt(std::string& bytes, uint16_t key);

// Encodes the tokens as a Type 1 charstring, encrypts it with the charstring
// key (no leading random bytes) and appends it to out.
void FS_EncodeType1CharString(const FS_TokenList& tokens, std::ostream& out);

// Decrypts an encrypted charstring, skips its first lenIV bytes (the font's
// /lenIV; -1 means the charstring is not encrypted) and appends its tokens:
// numbers as integers, commands as string tokens named as t1disasm-style text
// ("rlineto", "?12-5"); the stream is left as it was. Answers the number of
// tokens before the last seac, or -1 when there is none.
int FS_DecodeType1CharString(QXMemStream& charstring, FS_TokenList& out, int lenIV = 4);

}  // namespace QXFontService_NS
