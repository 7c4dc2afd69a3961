// Mounts a FAT12 volume from a disk image held in memory (512-byte header, then the
// sectors) and walks it: every folder listed, every file read, one file written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "../src/fat12.h"

namespace {

class MemoryStore : public miscfuncs::SectorStore {
public:
  MemoryStore(const uint8_t* data, size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}
  bool read(uint64_t offset, void* out, size_t n) override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    std::memcpy(out, bytes_.data() + offset, n);
    return true;
  }
  bool write(uint64_t offset, const void* data, size_t n) override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    std::memcpy(bytes_.data() + offset, data, n);
    return true;
  }
  uint64_t size() const override { return bytes_.size(); }

private:
  std::string bytes_;
};

// `entries` bounds the whole walk: a folder listing itself as a subfolder would make
// every level repeat the one above.
void walk(miscfuncs::Fat12Volume& v, const std::string& folder, int depth, int& entries) {
  if (depth > 8) return;
  DOS_FIND f;
  std::memset(&f, 0, sizeof f);
  int n = 0;
  for (int rc = v.findfirst((folder + "*.*").c_str(), 0x37, &f); rc == 0 && n < 300 && entries > 0;
       rc = v.findnext(&f), ++n, --entries) {
    std::string name = f.name;
    if (name == "." || name == "..") continue;
    if (f.attrib & 0x10) {
      walk(v, folder + name + "\\", depth + 1, entries);
      continue;
    }
    int h = v.open((folder + name).c_str(), 0);
    if (h < 0) continue;
    char buf[1024];
    for (int k = 0; k < 64 && v.read(h, buf, sizeof buf) > 0; ++k) {
    }
    v.close(h);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1024) return 0;
  int formatNumber = data[466] | data[467] << 8;
  size_t sector1 = 512 + (128u << (data[473] & 7));
  if (sector1 >= size) return 0;
  std::unique_ptr<miscfuncs::Fat12Volume> v;
  if (miscfuncs::fat12Mount(std::make_unique<MemoryStore>(data, size), 512, data[sector1], formatNumber, false, v) != 0)
    return 0;
  int entries = 2000;
  walk(*v, "A:\\", 0, entries);
  int h = v->create("A:\\NEW.TXT", 0);
  if (h >= 0) {
    v->write(h, "fuzz", 4);
    v->seek(h, 3000, 0);
    v->write(h, "x", 1);
    v->close(h);
  }
  v->mkdir("A:\\DIR");
  v->unmount();
  return 0;
}
