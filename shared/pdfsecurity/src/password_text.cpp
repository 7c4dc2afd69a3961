#include "pdfsecurity/password_text.h"

#include <unicode/uchar.h>
#include <unicode/usprep.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>

namespace pcrypt {

namespace {

bool utf8ToUtf16(const std::string& in, std::u16string& out) {
  if (in.size() > 0x3FFFFFFF) return false;
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = 0;
  u_strFromUTF8(nullptr, 0, &len, in.data(), static_cast<int32_t>(in.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  out.assign(static_cast<size_t>(len), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), len, &len, in.data(), static_cast<int32_t>(in.size()), &status);
  return U_SUCCESS(status);
}

bool utf16ToUtf8(const std::u16string& in, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = 0;
  u_strToUTF8(nullptr, 0, &len, in.data(), static_cast<int32_t>(in.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  out.assign(static_cast<size_t>(len), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), len, &len, in.data(), static_cast<int32_t>(in.size()), &status);
  return U_SUCCESS(status);
}

struct PrepClose {
  void operator()(UStringPrepProfile* p) const { usprep_close(p); }
};

// Code points of bytes 0x18-0x1F and 0x80-0xA0; the rest of the encoding
// follows Latin-1, except 0x7F, 0x9F and 0xAD, which are undefined.
constexpr char16_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char16_t kHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

int pdfDocByte(UChar32 c) {
  if (c < 0x18 || (c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xFF && c != 0xAD)) return c;
  for (int k = 0; k < 8; ++k)
    if (kLow[k] == c) return 0x18 + k;
  for (int k = 0; k < 33; ++k)
    if (kHigh[k] != 0 && kHigh[k] == c) return 0x80 + k;
  return -1;
}

bool isAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool saslPrep(const std::string& utf8, std::string& out) {
  std::u16string text;
  if (!utf8ToUtf16(utf8, text)) return false;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UStringPrepProfile, PrepClose> prep(
      usprep_openByType(USPREP_RFC4013_SASLPREP, &status));
  if (U_FAILURE(status) || !prep) return false;
  // Unassigned code points are let through: a password is a query, and a
  // newer writer may know characters this library does not.
  std::u16string prepared(text.size() * 4 + 16, u'\0');
  status = U_ZERO_ERROR;
  int32_t len = usprep_prepare(prep.get(), text.data(), static_cast<int32_t>(text.size()),
                               prepared.data(), static_cast<int32_t>(prepared.size()),
                               USPREP_ALLOW_UNASSIGNED, nullptr, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    prepared.assign(static_cast<size_t>(len), u'\0');
    status = U_ZERO_ERROR;
    len = usprep_prepare(prep.get(), text.data(), static_cast<int32_t>(text.size()),
                         prepared.data(), len, USPREP_ALLOW_UNASSIGNED, nullptr, &status);
  }
  if (U_FAILURE(status)) return false;
  prepared.resize(static_cast<size_t>(len));
  return utf16ToUtf8(prepared, out);
}

bool toPdfDocEncoding(const std::string& utf8, std::string& out) {
  std::u16string text;
  if (!utf8ToUtf16(utf8, text)) return false;
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    int b = pdfDocByte(c);
    if (b < 0) return false;
    bytes.push_back(static_cast<char>(b));
  }
  out = std::move(bytes);
  return true;
}

std::string truncatePassword(const std::string& password) {
  return password.size() > kMaxPasswordBytesR5 ? password.substr(0, kMaxPasswordBytesR5)
                                               : password;
}

std::string passwordForRevision(const std::string& password, int32_t R) {
  std::string converted;
  if (R >= 5) {
    if (!saslPrep(password, converted)) converted = password;
    return truncatePassword(converted);
  }
  if (isAscii(password) || !toPdfDocEncoding(password, converted)) return password;
  return converted;
}

std::vector<std::string> passwordCandidates(const std::string& password, int32_t R) {
  std::vector<std::string> out{passwordForRevision(password, R)};
  std::string raw = R >= 5 ? truncatePassword(password) : password;
  if (raw != out.front()) out.push_back(std::move(raw));
  return out;
}

}  // namespace pcrypt
