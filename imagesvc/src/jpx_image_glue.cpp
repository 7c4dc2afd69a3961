#include "jpx_image_glue.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <vector>

#include <lcms2.h>

#include "fpbase/reader.h"
#include "imagesvc/gs_raster_image.h"
#include "jp2glue/jpx.h"

namespace {

using QXGraphicService_NS::JpxHeaderTD;

const unsigned char kSignature[6] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50};

// The whole stream, its position kept; false when it cannot be read or is too large.
bool readAll(std::istream* in, std::vector<unsigned char>& out) {
  if (!in) return false;
  in->clear();
  const std::streamoff saved = in->tellg();
  in->seekg(0, std::ios::end);
  const std::streamoff end = in->tellg();
  in->seekg(0, std::ios::beg);
  if (in->fail() || end < 0 || static_cast<uint64_t>(end) > QXGraphicService_NS::kGS_MaxImageBytes) {
    in->clear();
    if (saved >= 0) in->seekg(saved);
    return false;
  }
  out.resize(static_cast<size_t>(end));
  in->read(reinterpret_cast<char*>(out.data()), end);
  const bool ok = in->gcount() == end;
  in->clear();
  if (saved >= 0) in->seekg(saved);
  return ok;
}

// Offset of the length field of the first box of `type`, scanning byte by byte
// after the signature box and stopping at the code stream; -1 when none.
int64_t findBox(const std::vector<unsigned char>& file, const char type[4]) {
  if (file.size() < 12 || std::memcmp(file.data(), kSignature, 6) != 0) return -1;
  for (size_t i = 12; i + 4 <= file.size(); ++i) {
    if (file[i] == 0xFF && i + 1 < file.size() && file[i + 1] == 0x4F) return -1;
    if (std::memcmp(&file[i], type, 4) == 0) return i >= 4 ? static_cast<int64_t>(i - 4) : -1;
  }
  return -1;
}

// The box at `at`: its header size and total length (to the end of the data for length 0).
bool boxAt(const std::vector<unsigned char>& file, size_t at, size_t& headerSize, uint64_t& length) {
  fpbase::Reader r(file.data() + at, file.size() - at);
  uint32_t len32 = 0, type = 0;
  if (!r.u32be(len32) || !r.u32be(type)) return false;
  headerSize = 8;
  length = len32;
  if (len32 == 1) {
    uint32_t hi = 0, lo = 0;
    if (!r.u32be(hi) || !r.u32be(lo)) return false;
    length = (uint64_t(hi) << 32) | lo;
    headerSize = 16;
  } else if (len32 == 0) {
    length = file.size() - at;
  }
  return length >= headerSize && length <= file.size() - at;
}

int32_t resolution(const std::vector<unsigned char>& file, float* h, float* v) {
  *h = *v = 0;
  const int64_t res = findBox(file, "res ");
  if (res < 0) return 0;
  size_t header = 0;
  uint64_t length = 0;
  if (!boxAt(file, static_cast<size_t>(res), header, length)) return -1;
  const size_t sub = static_cast<size_t>(res) + header;
  size_t subHeader = 0;
  uint64_t subLength = 0;
  if (sub >= file.size() || !boxAt(file, sub, subHeader, subLength)) return -1;
  if (std::memcmp(&file[sub + 4], "resc", 4) != 0 && std::memcmp(&file[sub + 4], "resd", 4) != 0) return 0;
  fpbase::Reader r(file.data() + sub + subHeader, file.size() - sub - subHeader);
  uint16_t vn, vd, hn, hd;
  uint8_t ve, he;
  if (!r.u16be(vn) || !r.u16be(vd) || !r.u16be(hn) || !r.u16be(hd) || !r.u8(ve) || !r.u8(he)) return -1;
  if (vd == 0 || hd == 0) return 0;
  auto scale = [](double n, double d, int8_t e) {
    double value = n / d;
    for (int i = 0; i < (e < 0 ? -e : e); ++i) value = e < 0 ? value / 10 : value * 10;
    return static_cast<float>(value);
  };
  *h = scale(hn, hd, static_cast<int8_t>(he));
  *v = scale(vn, vd, static_cast<int8_t>(ve));
  return 0;
}

// The "colr" box's method and, for ICC methods, where its profile lies.
bool colourSpec(const std::vector<unsigned char>& file, int& method, size_t& profileAt, size_t& profileSize) {
  const int64_t colr = findBox(file, "colr");
  if (colr < 0) return false;
  size_t header = 0;
  uint64_t length = 0;
  if (!boxAt(file, static_cast<size_t>(colr), header, length) || length < header + 3) return false;
  method = file[static_cast<size_t>(colr) + header];
  profileAt = static_cast<size_t>(colr) + header + 3;
  profileSize = static_cast<size_t>(length - header - 3);
  return true;
}

// Precision, width and height of the first component from the code stream's SIZ marker.
bool readSiz(const std::vector<unsigned char>& file, size_t at, JpxHeaderTD& h) {
  fpbase::Reader r(file.data() + at, file.size() - at);
  uint16_t soc, siz, lsiz, rsiz, csiz;
  uint32_t xsiz, ysiz, xo, yo, xt, yt, xto, yto;
  uint8_t ssiz, xr, yr;
  if (!r.u16be(soc) || !r.u16be(siz) || soc != 0xFF4F || siz != 0xFF51) return false;
  if (!r.u16be(lsiz) || !r.u16be(rsiz) || !r.u32be(xsiz) || !r.u32be(ysiz) || !r.u32be(xo) || !r.u32be(yo) ||
      !r.u32be(xt) || !r.u32be(yt) || !r.u32be(xto) || !r.u32be(yto) || !r.u16be(csiz) || csiz == 0)
    return false;
  if (!r.u8(ssiz) || !r.u8(xr) || !r.u8(yr) || xr == 0 || yr == 0 || xsiz <= xo || ysiz <= yo) return false;
  const uint64_t w = (uint64_t(xsiz) + xr - 1) / xr - (uint64_t(xo) + xr - 1) / xr;
  const uint64_t hgt = (uint64_t(ysiz) + yr - 1) / yr - (uint64_t(yo) + yr - 1) / yr;
  if (w == 0 || hgt == 0 || w > INT32_MAX || hgt > INT32_MAX) return false;
  h.width = static_cast<int32_t>(w);
  h.height = static_cast<int32_t>(hgt);
  h.components = csiz;
  h.bitsPerComponent = static_cast<uint16_t>((ssiz & 0x7F) + 1);
  return true;
}

// Where the code stream begins: 0 for a bare one, the payload of "jp2c" in a JP2 file.
bool codestreamStart(const std::vector<unsigned char>& file, bool bare, size_t& at) {
  if (bare) {
    at = 0;
    return true;
  }
  const int64_t box = findBox(file, "jp2c");
  size_t header = 0;
  uint64_t length = 0;
  if (box < 0 || !boxAt(file, static_cast<size_t>(box), header, length)) return false;
  at = static_cast<size_t>(box) + header;
  return true;
}

}  // namespace

extern "C" {

int32_t Jpx_CheckSignature(std::istream* in, int32_t* codestream) {
  int32_t kind = 0;
  if (!in || Pdf_JpxSniff(in, &kind) != 0) return 1;
  if (codestream) *codestream = kind;
  return 0;
}

int32_t Jpx_GetKind(std::istream* in) { return in ? Pdf_JpxFileType(in) : 0; }

int32_t Jpx_FindBox(std::istream* in, const char type[4]) {
  std::vector<unsigned char> file;
  if (!type || !readAll(in, file)) return 0;
  const int64_t at = findBox(file, type);
  if (at < 0) return 0;
  in->clear();
  in->seekg(at, std::ios::beg);
  return 1;
}

int32_t Jpx_ReadResolution(std::istream* in, float* horizontal, float* vertical) {
  float h = 0, v = 0;
  std::vector<unsigned char> file;
  if (!readAll(in, file)) return -1;
  const int32_t rc = resolution(file, &h, &v);
  if (horizontal) *horizontal = h;
  if (vertical) *vertical = v;
  return rc;
}

int32_t Jpx_ReadHeader(std::istream* in, JpxHeaderTD* header) {
  if (!in || !header) return -1;
  try {
    int32_t bare = 0;
    if (Jpx_CheckSignature(in, &bare) != 0) return -1;
    JpxHeaderTD h;
    h.codestream = bare;
    std::vector<unsigned char> file;
    if (!readAll(in, file)) return -1;
    if (!bare) {
      if (Jpx_GetKind(in) == 0) return -1;
      if (resolution(file, &h.xPelsPerMetre, &h.yPelsPerMetre) != 0) h.xPelsPerMetre = h.yPelsPerMetre = 0;
      int method = 0;
      size_t at = 0, size = 0;
      if (colourSpec(file, method, at, size) && method != 1) {
        h.iccState = 1;
        if ((method == 2 || method == 3) && size > 0) {
          cmsHPROFILE p = cmsOpenProfileFromMem(file.data() + at, static_cast<cmsUInt32Number>(size));
          if (p) {
            h.iccState = 2;
            cmsCloseProfile(p);
          }
        }
      }
    }
    size_t start = 0;
    if (!codestreamStart(file, bare != 0, start) || !readSiz(file, start, h)) return -1;
    // The decoder reads the headers only; damaged tile data are refused when the image is decoded.
    int32_t components = 0, colour = 0;
    if (const int32_t rc = Pdf_JpxProbe(in, &components, &colour)) return rc == kJpxTooLarge ? rc : -1;
    if (h.bitsPerComponent == 12) h.bitsPerComponent = 8;
    h.colorSpace = colour;
    h.bitsPerPixel = static_cast<uint16_t>(h.components * h.bitsPerComponent);
    *header = h;
    return 0;
  } catch (...) {
    return -1;
  }
}

int32_t Jpx_Decode(std::istream* in, unsigned char** buffer, int32_t* length, int32_t* colorSpace) {
  if (!buffer || !length) return -1;
  *buffer = nullptr;
  *length = 0;
  int32_t colour = 0;
  uint8_t* block = nullptr;
  if (const int32_t rc = Pdf_JpxDecode(in, &block, length, &colour)) return rc == kJpxTooLarge ? rc : -1;
  *buffer = block;
  if (colorSpace) *colorSpace = colour;
  return 0;
}

int32_t Jpx_GetIccProfile(std::istream* in, unsigned char** buffer, int32_t* length) {
  if (!buffer || !length) return -1;
  *buffer = nullptr;
  *length = 0;
  if (Jpx_GetKind(in) == 0) return -1;
  try {
    std::vector<unsigned char> file;
    if (!readAll(in, file)) return -1;
    int method = 0;
    size_t at = 0, size = 0;
    if (!colourSpec(file, method, at, size) || method != 2 || size == 0 || size > INT32_MAX) return 0;
    auto* copy = static_cast<unsigned char*>(std::malloc(size));
    if (!copy) return -1;
    std::memcpy(copy, file.data() + at, size);
    *buffer = copy;
    *length = static_cast<int32_t>(size);
    return 0;
  } catch (...) {
    return -1;
  }
}

int32_t Jpx_Encode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t bitsPerComponent, int32_t colorSpace,
                   const unsigned char* samples, unsigned char** buffer, int32_t* length, int32_t codestream,
                   int32_t quality, uint16_t value1, uint16_t value2) {
  if (!buffer || !length || quality < 0 || quality > 100) return -1;
  *buffer = nullptr;
  *length = 0;
  uint8_t* block = nullptr;
  if (Pdf_JpxEncode(width, height, bitsPerPixel, bitsPerComponent, colorSpace, samples, 0, 0, &block, length,
                    codestream, quality, value1, value2) != 0)
    return -1;
  *buffer = block;  // the glue's blocks come from malloc
  return 0;
}

}  // extern "C"
