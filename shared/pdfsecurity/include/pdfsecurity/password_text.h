// From a password as the user typed it (UTF-8) to the bytes a revision hashes:
// PDFDocEncoding for revisions 2 to 4, SASLprep'd UTF-8 of at most 127 bytes
// for revisions 5 and 6.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pcrypt {

constexpr size_t kMaxPasswordBytesR5 = 127;

// SASLprep (RFC 4013) of UTF-8 text; false for text that is not valid UTF-8 or
// that the profile prohibits.
bool saslPrep(const std::string& utf8, std::string& out);

// UTF-8 to PDFDocEncoding; false when the text is not valid UTF-8 or holds a
// character the encoding lacks.
bool toPdfDocEncoding(const std::string& utf8, std::string& out);

// Cut to 127 bytes (revisions 5 and 6).
std::string truncatePassword(const std::string& password);

// The preferred bytes of a password for revision R: revisions 5 and 6 take
// the SASLprep form cut to 127 bytes, revisions 2 to 4 the PDFDocEncoding form
// (the padding cuts it to 32 bytes). Text that cannot be converted is used as
// given, so that any byte string stays a usable password.
std::string passwordForRevision(const std::string& password, int32_t R);

// The forms a reader tries, preferred first, without repeats: the converted
// form, then the bytes as given (other writers do not all convert).
std::vector<std::string> passwordCandidates(const std::string& password, int32_t R);

}  // namespace pcrypt
