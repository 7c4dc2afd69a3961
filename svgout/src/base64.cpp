/*
 * Sizes a buffer for base64 text in 76-character lines and fills it from a seekable stream, read
 * whole into memory first.
 */
#include "base64.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "corelib/qxutil.h"

namespace SVGCreatorNS {

int64_t base64EncodedSize(int64_t n) {
  if (n < 0) n = 0;
  int64_t s = n / 3 * 4;
  if (n % 3) s += 4;
  // Allows two characters per full line and one for the closing zero: 57 bytes give 76 + 2 + 1 =
  // 79.
  return s + 2 * (s / 76) + 1;
}

int base64EncodeStream(std::istream& in, char* out, size_t size) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  in.seekg(0, std::ios::beg);
  // An empty stream, or one whose position cannot be told (-1), leaves an empty string and counts
  // as success.
  if (n <= 0) return 0;
  std::vector<uint8_t> bytes;
  std::string text;
  try {
    bytes.resize(static_cast<size_t>(n));
    in.read(reinterpret_cast<char*>(bytes.data()), n);
    bytes.resize(static_cast<size_t>(in.gcount()));
    text = QXCommonNS::QXUtil::encodeBase64(bytes.data(), bytes.size(), 76);
  } catch (const std::bad_alloc&) {
    return -18;
  }
  // Every full line ends with a line feed, the last one too.
  if (!bytes.empty() && bytes.size() % 57 == 0) text.push_back('\n');
  // Text that does not fit is cut to size - 1 characters, still with result 0.
  const size_t kept = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), kept);
  out[kept] = 0;
  return 0;
}

}  // namespace SVGCreatorNS
