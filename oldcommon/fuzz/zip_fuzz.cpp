// Opens outside bytes as a zip archive and reads every entry, stored and inflated.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "oldcommon/qlzipfile.h"

namespace {

// A null stream is skipped. The gcount test keeps the last short block, for which read already
// reports failure, and the 16 MiB cap stops an entry that inflates enormously.
void drain(std::istream* in) {
  if (!in) return;
  char block[4096];
  size_t total = 0;
  while ((in->read(block, sizeof block) || in->gcount() > 0) && total < (16u << 20)) total += static_cast<size_t>(in->gcount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* in = new std::istringstream(std::string(reinterpret_cast<const char*>(data), size));
  QelCommon::QLZipFile zip(in, true);
  QelCommon::QLZipFile::isZipFile(in);
  for (uint32_t i = 0; i < zip.getFileEntryCount(); ++i) {
    QelCommon::QLZipFileEntry* e = zip.getFileEntry(i);
    zip.getFileEntry(e->getFileName());
    drain(e->getUncompressedStream(false));
    drain(e->getCompressedStream(false));
    // With true the caller owns the stream, so own deletes it at the end of each pass; the two
    // above are not deleted here.
    std::unique_ptr<std::istream> own(e->getUncompressedStream(true));
    drain(own.get());
  }
  return 0;
}
