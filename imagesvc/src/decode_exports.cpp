// The LZW exports run the LZW decoder of the shared stream filters, which
// serves GIF and PDF code conventions alike.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "filters/filters.h"
#include "fpbase/checked.h"
#include "imagesvc/gs_decode.h"
#include "imagesvc/gs_raster_image.h"

namespace {

// A caller's bytes lent to a source block.
FtCMemBlockTD lend(const char* data, int length) {
  FtCMemBlockTD b;
  b.capacity = b.length = length;
  b.position = 0;
  b.data = reinterpret_cast<unsigned char*>(const_cast<char*>(data));
  return b;
}

// Decodes `length` bytes; the decoder stops at the End code, so a count of bytes
// read below the input length is decoded again over just those bytes.
// Returns the bytes read (output in `out`), or -1.
int decodeLzw(const char* data, int length, FilterPropTD& prop, FtCMemBlockTD& out) {
  FtCMemBlockTD in = lend(data, length);
  int rc = InflateStream(&in, &out, prop);
  if (rc == 0) return length;
  if (rc <= 0 || rc == FT_ERR_MEMORY || rc >= length) return -1;
  const int read = rc;
  in = lend(data, read);
  if (InflateStream(&in, &out, prop) != 0) return -1;
  return read;
}

}  // namespace

extern "C" {

int DecodeGifDataBuf(const char* data, int length, int width, int height, int interlaced, char** buffer,
                     int* bufferLength) {
  if (!data || length <= 0 || !buffer || !bufferLength) return -1;
  size_t pixels = 0;
  if (width <= 0 || height <= 0 || !fpbase::checkedMul(size_t(width), size_t(height), pixels) ||
      pixels > QXGraphicService_NS::kGS_MaxImageBytes) {
    *bufferLength = 0;
    return -1;
  }
  *bufferLength = static_cast<int>(pixels);
  *buffer = static_cast<char*>(std::calloc(pixels, 1));
  if (!*buffer) {
    *bufferLength = 0;
    return -1;
  }
  FilterPropTD prop;
  std::memset(&prop, 0, sizeof prop);
  prop.kind = FT_LZW;
  prop.para.Columns = width;
  prop.para.Rows = height;
  prop.para.GifMode = 1;
  prop.para.GifInterlaced = interlaced ? 1 : 0;
  prop.para.Predictor = 1;
  FtCMemBlockTD out;
  MemInit(&out);
  const int read = decodeLzw(data, length, prop, out);
  if (read >= 0 && out.data && out.length > 0)
    std::memcpy(*buffer, out.data, std::min(pixels, static_cast<size_t>(out.length)));
  MemClear(&out);
  return read;
}

int DecodeGifData(void* destination, const char* path, int offset, int width, int height, int interlaced) {
  if (!destination || !path || offset < 0) return -1;
  std::ifstream file(path, std::ios::binary);
  if (!file) return -1;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size <= offset || size - offset > std::streamoff(QXGraphicService_NS::kGS_MaxImageBytes)) return -1;
  std::vector<char> bytes(static_cast<size_t>(size - offset));
  file.seekg(offset, std::ios::beg);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file.gcount() <= 0) return -1;
  char* decoded = nullptr;
  int decodedLength = 0;
  const int read = DecodeGifDataBuf(bytes.data(), static_cast<int>(file.gcount()), width, height, interlaced,
                                    &decoded, &decodedLength);
  if (read >= 0 && decoded) std::memcpy(destination, decoded, static_cast<size_t>(decodedLength));
  freeMem(&decoded);
  return read < 0 ? -1 : offset + read;
}

int DecodePdfData2(const char* data, int length, char** buffer, int* bufferLength, int earlyChange) {
  if (bufferLength) *bufferLength = 0;
  if (!data || length < 1 || !buffer || !bufferLength) return -1;
  FilterPropTD prop;
  std::memset(&prop, 0, sizeof prop);
  prop.kind = FT_LZW;
  prop.para.EarlyChange = earlyChange;
  prop.para.Predictor = 1;
  FtCMemBlockTD out;
  MemInit(&out);
  const int read = decodeLzw(data, length, prop, out);
  if (read < 0) {
    MemClear(&out);
    return -1;
  }
  if (out.length > 0) {
    char* exact = static_cast<char*>(std::malloc(static_cast<size_t>(out.length)));
    if (!exact) {
      MemClear(&out);
      return -1;
    }
    std::memcpy(exact, out.data, static_cast<size_t>(out.length));
    *buffer = exact;
    *bufferLength = out.length;
  }
  MemClear(&out);
  return read;
}

void freeMem(char** buffer) {
  if (!buffer || !*buffer) return;
  std::free(*buffer);
  *buffer = nullptr;
}

}  // extern "C"
