// Ink data from a file read back, and written out again when it was taken.
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int32_t LoadInkData(const uint8_t* buffer, int32_t size);
extern "C" int32_t SaveInkData(uint8_t* buffer, int32_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  if (LoadInkData(data, int32_t(size))) {
    std::vector<uint8_t> out(size_t(SaveInkData(nullptr, 0)));
    SaveInkData(out.data(), int32_t(out.size()));
  }
  return 0;
}
