// The fuzzer's bytes as the workbook stream of a compound file ("Workbook", or "Book"
// when the first byte is odd), read as the converter does: through the storage drive.
#include <ole/storage.h>
#include "fuzz_support.h"
#include <sheet2csv/workbook.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool writeCompound(const std::string& path, const uint8_t* data, size_t size) {
  unlink(path.c_str());
  ole::IStorage* root = nullptr;
  if (ole::FAILED(ole::StgCreateDocfile(path.c_str(), ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE | ole::STGM_CREATE,
                                        &root)))
    return false;
  ole::IStream* stream = nullptr;
  const char16_t* name = size && (data[0] & 1) ? u"Book" : u"Workbook";
  bool ok = ole::SUCCEEDED(root->CreateStream(name, ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, &stream));
  if (ok) {
    uint32_t written = 0;
    if (size > 1) ok = ole::SUCCEEDED(stream->Write(data + 1, static_cast<uint32_t>(size - 1), &written));
    stream->Release();
  }
  root->Release();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string path = fuzzsupport::scratchPath("compound.xls");
  if (!writeCompound(path, data, size)) return 0;
  fuzzsupport::walkWorkbook(path);
  unlink(path.c_str());
  return 0;
}
