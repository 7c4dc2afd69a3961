// OLE link sources, printing applications, MacBinary files and image sizes.
#include "miscfuncs/filekinds.h"

#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "cp932.h"
#include "imagesvc/gs_graphic.h"
#include "miscfuncs/dos.h"

namespace miscfuncs {
namespace {

bool g_imageStarted = false;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

int32_t oleFileCode(const char* path) {
  auto native = nativePath(path);
  if (!native || ole::FAILED(ole::StgIsStorageFile(native->c_str())) || ole::StgIsStorageFile(native->c_str()) != ole::S_OK)
    return 4001;
  return 4003;  // the object's class cannot be found: no class registry here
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
  return oleFileCode(path);
}

int32_t OleGetCacheToWMF(const char* path, const char* output) {
  if (!path || !path[0]) return 21;
  if (!output || !output[0]) return 22;
  return oleFileCode(path);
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
