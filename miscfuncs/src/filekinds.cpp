// OLE link sources, printing applications, MacBinary files and image sizes.
#include "miscfuncs/filekinds.h"

#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "fpbase/atomic_file.h"
#include "fpbase/reader.h"
#include "ole/storage.h"
#include "cp932.h"
#include "imagesvc/gs_graphic.h"
#include "miscfuncs/dos.h"

namespace miscfuncs {
namespace {

bool g_imageStarted = false;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The object's compound file, read only: 4001 when it is none, 4002 when it may not be read.
int32_t openObjectStorage(const char* path, ole::IStorage*& storage) {
  storage = nullptr;
  auto native = nativePath(path);
  if (!native || ole::StgIsStorageFile(native->c_str()) != ole::S_OK) return 4001;
  const ole::HRESULT hr = ole::StgOpenStorage(native->c_str(), ole::STGM_READ | ole::STGM_SHARE_DENY_WRITE, &storage);
  if (hr == ole::STG_E_ACCESSDENIED || hr == ole::STG_E_SHAREVIOLATION) return 4002;
  return ole::SUCCEEDED(hr) && storage ? 0 : 4001;
}

// A stream's bytes, at most `limit`; false when there is no such stream.
bool readStream(ole::IStorage* storage, const char16_t* name, std::string& out, uint64_t limit = 1 << 24) {
  ole::IStream* stream = nullptr;
  if (ole::FAILED(storage->OpenStream(name, ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, &stream)) || !stream) return false;
  ole::STATSTG st;
  bool ok = ole::SUCCEEDED(stream->Stat(&st, ole::STATFLAG_NONAME)) && st.size <= limit;
  if (ok) {
    out.assign(static_cast<size_t>(st.size), '\0');
    uint32_t got = 0;
    ok = out.empty() || (ole::SUCCEEDED(stream->Read(out.data(), static_cast<uint32_t>(out.size()), &got)) && got == out.size());
  }
  stream->Release();
  return ok;
}

struct StorageHolder {
  ole::IStorage* storage = nullptr;
  ~StorageHolder() {
    if (storage) storage->Release();
  }
};

// Moniker classes {0000030X-0000-0000-C000-000000000046}.
bool isMonikerClass(const uint8_t* id, uint8_t kind) {
  static const uint8_t tail[15] = {0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  return id[0] == kind && std::memcmp(id + 1, tail, sizeof tail) == 0;
}
constexpr uint8_t kFileMoniker = 0x03, kItemMoniker = 0x04, kCompositeMoniker = 0x09;

// The display name of one file or item moniker (class and data); false for another kind
// or data that do not hold together.
bool monikerDisplayName(fpbase::Reader& r, std::u16string& name) {
  uint8_t id[16];
  if (!r.bytes(id, 16)) return false;
  if (isMonikerClass(id, kFileMoniker)) {
    uint16_t anti = 0, endServer = 0, version = 0;
    uint32_t ansiLength = 0;
    std::string ansi;
    if (!r.u16le(anti) || !r.u32le(ansiLength) || !r.bytes(ansi, ansiLength) || !r.u16le(endServer) ||
        !r.u16le(version) || !r.skip(20))
      return false;
    if (!ansi.empty() && ansi.back() == '\0') ansi.pop_back();
    uint32_t unicodeSize = 0;
    std::u16string path;
    if (r.u32le(unicodeSize) && unicodeSize >= 6) {
      uint32_t bytes = 0;
      uint16_t key = 0;
      std::string raw;
      if (!r.u32le(bytes) || !r.u16le(key) || bytes % 2 || !r.bytes(raw, bytes)) return false;
      for (size_t i = 0; i + 1 < raw.size(); i += 2)
        path.push_back(static_cast<char16_t>(static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8));
    } else {
      auto wide = cp932ToUtf16(ansi);
      if (!wide) return false;
      path = *wide;
    }
    name.clear();
    for (uint16_t i = 0; i < anti && i < 1024; ++i) name += u"..\\";
    name += path;
    return true;
  }
  if (isMonikerClass(id, kItemMoniker)) {
    // Each part: its length, the ANSI text and its NUL, then optionally the same in UTF-16.
    std::u16string parts[2];
    for (std::u16string& part : parts) {
      uint32_t length = 0;
      std::string bytes;
      if (!r.u32le(length) || !r.bytes(bytes, length)) return false;
      const size_t nul = bytes.find('\0');
      const std::string ansi = bytes.substr(0, nul);
      const size_t after = nul == std::string::npos ? bytes.size() : nul + 1;
      if (bytes.size() - after >= 2) {
        for (size_t i = after; i + 1 < bytes.size(); i += 2)
          part.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
      } else {
        auto wide = cp932ToUtf16(ansi);
        if (!wide) return false;
        part = *wide;
      }
    }
    name = parts[0] + parts[1];
    return true;
  }
  return false;
}

// The link source of the object's "\1Ole" stream: 4003 when the file holds no object,
// 4000 when it is no link or its source is not a composite of monikers read here.
int32_t readLinkSource(ole::IStorage* storage, std::u16string& display, std::u16string& first) {
  std::string ole;
  if (!readStream(storage, u"\x01Ole", ole)) return 4003;
  fpbase::Reader r(ole.data(), ole.size());
  uint32_t version = 0, flags = 0, update = 0, reserved = 0, reservedSize = 0;
  if (!r.u32le(version) || !r.u32le(flags) || !r.u32le(update) || !r.u32le(reserved) || !r.u32le(reservedSize))
    return 4000;
  if (!(flags & 1)) return 4000;  // embedded, not linked
  if (reservedSize >= 4 && !r.skip(reservedSize - 4)) return 4000;
  // The relative moniker, then the absolute one; the source is the absolute when given.
  fpbase::Reader monikers[2];
  for (fpbase::Reader& m : monikers) {
    uint32_t size = 0;
    if (!r.u32le(size)) return 4000;
    if (size >= 4 && !r.sub(m, size - 4)) return 4000;
  }
  fpbase::Reader m = monikers[1].size() ? monikers[1] : monikers[0];
  uint8_t id[16];
  uint32_t count = 0;
  if (!m.bytes(id, 16) || !isMonikerClass(id, kCompositeMoniker) || !m.u32le(count) || count == 0) return 4000;
  display.clear();
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string part;
    if (!monikerDisplayName(m, part)) return 4000;
    if (i == 0) first = part;
    display += part;
  }
  return 0;
}

// The content picture of the presentation streams as a metafile: 4000 when none holds one.
int32_t readCachedMetafile(ole::IStorage* storage, std::string& metafile) {
  for (int n = 0; n < 1000; ++n) {
    char16_t name[16];
    const std::string ascii = "\x02OlePres" + std::string(1, static_cast<char>('0' + n / 100)) +
                              static_cast<char>('0' + n / 10 % 10) + static_cast<char>('0' + n % 10);
    for (size_t i = 0; i <= ascii.size(); ++i) name[i] = i < ascii.size() ? static_cast<char16_t>(ascii[i]) : 0;
    std::string pres;
    if (!readStream(storage, name, pres)) break;
    fpbase::Reader r(pres.data(), pres.size());
    uint32_t marker = 0, format = 0, deviceSize = 0, aspect = 0, lindex = 0, advf = 0, reserved = 0, width = 0,
             height = 0, size = 0;
    if (!r.u32le(marker) || marker == 0) continue;
    if (marker == 0xFFFFFFFF || marker == 0xFFFFFFFE) {
      if (!r.u32le(format)) continue;
    } else if (!r.skip(marker)) {
      continue;  // a format named by a string: no metafile
    }
    if (!r.u32le(deviceSize) || (deviceSize >= 4 && !r.skip(deviceSize - 4))) continue;
    if (!r.u32le(aspect) || !r.u32le(lindex) || !r.u32le(advf) || !r.u32le(reserved) || !r.u32le(width) ||
        !r.u32le(height) || !r.u32le(size))
      continue;
    if (format != 3 || aspect != 1 || lindex != 0xFFFFFFFF || !r.bytes(metafile, size) || metafile.size() < 18) continue;
    return 0;
  }
  return 4000;
}

int32_t readHeader(const char* path, uint8_t* header, int& handle) {
  handle = path ? dos_open(path, 0) : -1;
  if (handle < 0) return 21;
  if (dos_read(handle, header, 128) != 128) return 24;
  return checkMacBinHeader(header) ? 0 : 12;
}

}  // namespace

bool checkMacBinHeader(uint8_t* h) {
  if (h[0] != 0 || h[74] != 0 || h[1] < 1 || h[1] > 63 || h[82] != 0) return false;
  uint32_t data = be32(h + 83), resource = be32(h + 87);
  if (data > 0x7FFFFF || resource > 0x7FFFFF) return false;
  std::memcpy(h + 83, &data, 4);
  std::memcpy(h + 87, &resource, 4);
  const uint8_t* sig = h + 102;
  bool sigZero = !sig[0] && !sig[1] && !sig[2] && !sig[3];
  switch (h[122]) {
    case 0: return sigZero && h[123] == 0;
    case 129: return sigZero && h[123] == 129;
    case 130: return std::memcmp(sig, "mBIN", 4) == 0 && h[123] == 129;
    default: return true;
  }
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

int32_t OleGetLinkInfo(const char* path, char16_t* displayName, char16_t* firstComponent) {
  if (displayName) displayName[0] = 0;
  if (firstComponent) firstComponent[0] = 0;
  if (!path || !path[0]) return 21;
  if (!displayName || !firstComponent) return 2;
  StorageHolder holder;
  if (int32_t rc = openObjectStorage(path, holder.storage)) return rc;
  std::u16string display, first;
  if (int32_t rc = readLinkSource(holder.storage, display, first)) return rc;
  // Names that do not fit their outputs (1024 and 260 units with the terminator) are refused.
  if (display.size() >= 1024 || first.size() >= 260) return 4000;
  std::memcpy(displayName, display.c_str(), (display.size() + 1) * sizeof(char16_t));
  std::memcpy(firstComponent, first.c_str(), (first.size() + 1) * sizeof(char16_t));
  return 0;
}

int32_t OleGetCacheToWMF(const char* path, const char* output) {
  if (!path || !path[0]) return 21;
  if (!output || !output[0]) return 22;
  auto target = nativePath(output);
  if (!target) return 22;
  StorageHolder holder;
  if (int32_t rc = openObjectStorage(path, holder.storage)) return rc;
  std::string metafile;
  if (!readStream(holder.storage, u"\x01Ole", metafile) && !readStream(holder.storage, u"\x02OlePres000", metafile))
    return 4003;
  if (int32_t rc = readCachedMetafile(holder.storage, metafile)) return rc;
  fpbase::AtomicFile file(*target);
  if (!file.open() || !file.write(metafile) || !file.commit()) return 22;
  return 0;
}

// Printing needs a class that prints the kind or a file association; neither can be
// asked for here, so no application is found, as when the viewer family forbids it.
int32_t LwFindApplicationIsPrint(const char*) { return 0; }

int32_t LwGetMacBinHeader(uint8_t* header, const char* path) {
  if (!header) return 2;
  int h;
  int32_t rc = readHeader(path, header, h);
  if (h >= 0) dos_close(h);
  return rc;
}

int32_t LwAnalyzeMacBin(const char* path, const char* output) {
  uint8_t header[128];
  int in;
  int32_t rc = readHeader(path, header, in);
  if (rc != 0) {
    if (in >= 0) dos_close(in);
    return rc;
  }
  uint32_t left;
  std::memcpy(&left, header + 83, 4);
  int out = output ? dos_create(output, 0) : -1;
  if (out < 0) {
    dos_close(in);
    return 21;
  }
  std::vector<uint8_t> block(4096);
  while (left > 0) {
    int want = static_cast<int>(std::min<uint32_t>(left, 4096));
    int n = dos_read(in, block.data(), want);
    if (n <= 0) break;  // a fork cut short ends the copy
    if (dos_write(out, block.data(), n) != n) {
      rc = 23;
      break;
    }
    left -= static_cast<uint32_t>(n);
  }
  dos_close(in);
  dos_close(out);
  return rc;
}

int32_t LwInitImageXp(void) {
  g_imageStarted = true;
  return 1;
}
void LwEndImageXp(void) { g_imageStarted = false; }

int32_t LwGetImageSize(const char* path, uint32_t* width, uint32_t* height) {
  if (!path || !path[0] || !width || !height || !g_imageStarted) return 1;
  *width = *height = 0;
  auto native = nativePath(path);
  if (!native) return 2;
  QXGraphicService_NS::GS_Graphic g(native->c_str(), 0);
  if (!g.Loaded() || !g.image) return 2;
  *width = static_cast<uint32_t>(g.image->Columns());
  *height = static_cast<uint32_t>(g.image->Rows());
  return 0;
}

int32_t ImageSizeGet(const char* path, uint32_t* width, uint32_t* height) { return LwGetImageSize(path, width, height); }

}  // extern "C"
