/*
 * Compares a file on disk with a packed entry by size and CRC-32, and unpacks an entry into a
 * temporary file.
 */
#include "pageobjects/packed_entry.h"

#include <unistd.h>

#include <fstream>
#include <vector>

#include <zlib.h>

#include "corelib/qxerror.h"

bool FileHoldsPacked(const std::string& path, const CPWPackedEntry& packed) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> block(1 << 16);
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t total = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(n));
    total += static_cast<uint64_t>(n);
  }
  // A read error also ends the loop, so reaching the real end is required before size and checksum
  // count.
  return in.eof() && !in.bad() && total == packed.size && static_cast<uint32_t>(crc) == packed.crc;
}

void WritePackedEntryFile(QXCommonNS::QXTempFile& file, const CPWPackedEntry& packed, const char16_t* suffix) {
  // Written through the descriptor that made the file, never by its name again.
  int fd = -1;
  try {
    file.setFileName(nullptr, icu::UnicodeString(u"wbk"), icu::UnicodeString(suffix), fd);
  } catch (const QXCommonNS::QXError&) {
    return;
  }
  bool ok = fd >= 0 && packed.package && packed.package->Extract(packed, fd);
  // Closing can report a write that failed late, so its result decides too; the file is then
  // removed like after a failed Extract.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) {
    // Tried again when next asked for.
    file.remove();
    file.releaseFileName();
  }
}
