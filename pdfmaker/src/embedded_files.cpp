// Filespec dictionaries with the file itself embedded as a stream, with its size, MD5 and dates.
#include <cstdint>
#include <fstream>
#include <iterator>

#include "corelib/qxcrypto.h"
#include "corelib/qxstring.h"
#include "pdf_context.h"

UnicodeString pdfw_toPdfFilePath(const UnicodeString& path) {
  UnicodeString out;
  if (path.length() >= 2 && path.charAt(1) == u':') out.append(u'/');
  for (int32_t i = 0; i < path.length(); ++i) {
    char16_t c = path.charAt(i);
    if (c == u'\\')
      out.append(u'/');
    else if (c != u':')
      out.append(c);
  }
  return out;
}

int32_t C_Pdf::writeFileSpec(const AttachmentRecord& a) {
  if (int32_t e = putToken("<<", 'r')) return e;
  UnicodeString name = pdfw_toPdfFilePath(a.path);
  if (int32_t e = putName("F")) return e;
  if (int32_t e = putString(QXCommonNS::QXCStr::toBytes(name))) return e;
  if (int32_t e = putNewLine()) return e;
  if (int32_t e = putTextEntry(name, "UF", 'r')) return e;
  if (int32_t e = putRaw("/Type /Filespec\n")) return e;
  if (int32_t e = putRaw("/EF << /F ")) return e;
  int32_t number = newObjectNumber();
  {
    ObjectScope obj(*this, 5, number);
    if (int32_t e = writeEmbeddedFile(a)) return e;
    if (int32_t e = obj.end()) return e;
  }
  if (int32_t e = putRef(number, 0)) return e;
  if (int32_t e = putToken(">>", 'r')) return e;
  return putToken(">>", 'r');
}

int32_t C_Pdf::writeEmbeddedFile(const AttachmentRecord& a) {
  if (int32_t e = putToken("<<")) return e;
  if (int32_t e = putRaw("/Type /EmbeddedFile \n")) return e;
  std::string path;
  a.path.toUTF8String(path);
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return fail(kErrFileOpen, 11, 0, 10, a.path);
  std::string bytes;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // /Size is written as an unsigned 32-bit count; a larger file cannot be described.
  if (!in || size < 0 || static_cast<uint64_t>(size) > UINT32_MAX) return fail(kErrStreamRead, 12);
  bytes.resize(static_cast<size_t>(size));
  if (size > 0 && !in.read(bytes.data(), size)) return fail(kErrStreamRead, 12);
  if (in.peek() != std::char_traits<char>::eof()) return fail(kErrStreamRead, 12);
  in.close();
  if (int32_t e = writeEmbeddedFileParams(bytes, a)) return e;
  return writeStreamData(bytes, documentFilters());
}

int32_t C_Pdf::writeEmbeddedFileParams(const std::string& bytes, const AttachmentRecord& a) {
  if (int32_t e = putName("Params")) return e;
  if (int32_t e = putToken("<<", 'r')) return e;
  if (int32_t e = putName("Size")) return e;
  if (int32_t e = putUInt(static_cast<uint32_t>(bytes.size()))) return e;
  unsigned char digest[QXCommonNS::MD5_CTX::DIGEST_LENGTH];
  QXCommonNS::MD5_CTX md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final(digest);
  if (int32_t e = putName("CheckSum")) return e;
  if (int32_t e = putString(std::string(reinterpret_cast<const char*>(digest), sizeof digest)))
    return e;
  const std::pair<const char*, const std::string*> dates[] = {{"CreationDate", &a.creationDate},
                                                              {"ModDate", &a.modDate}};
  for (const auto& [key, value] : dates) {
    if (value->empty()) continue;
    if (int32_t e = putName(key)) return e;
    if (int32_t e = putString(*value)) return e;
    if (int32_t e = putNewLine()) return e;
  }
  return putToken(">>", 'r');
}
