#include "jpegglue/jpeg_glue.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

#include <jerror.h>

#include "memstream/stream_io.h"

namespace {

constexpr size_t kStreamBufferSize = 4096;
constexpr unsigned kIccMarker = JPEG_APP0 + 2;
constexpr size_t kIccHeaderSize = 14;  // "ICC_PROFILE\0", sequence number, chunk count

size_t g_maxDecodedBytes = size_t(1) << 30;

// libjpeg's standard error manager with a way back into the glue function.
struct JpgError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

extern "C" void Jpg_ErrorExit(j_common_ptr cinfo) {
  // The message is formatted and dropped: the glue reports only its result.
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  longjmp(reinterpret_cast<JpgError*>(cinfo->err)->jump, 1);
}

void initError(JpgError& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = Jpg_ErrorExit;
}

// Source manager over a standard input stream.
struct JpgSource {
  jpeg_source_mgr pub;
  std::istream* in;
  JOCTET* buffer;
  boolean startOfFile;
};

extern "C" void srcInit(j_decompress_ptr cinfo) {
  reinterpret_cast<JpgSource*>(cinfo->src)->startOfFile = TRUE;
}

extern "C" boolean srcFill(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpgSource*>(cinfo->src);
  size_t n = Pdf_ReadInputStream(src->buffer, 1, kStreamBufferSize, src->in);
  if (n == 0) {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // A truncated stream ends with a made-up end of image.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->startOfFile = FALSE;
  return TRUE;
}

extern "C" void srcSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<JpgSource*>(cinfo->src);
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    srcFill(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

extern "C" void srcTerm(j_decompress_ptr) {}

// Destination manager over the output side of a standard stream.
struct JpgDest {
  jpeg_destination_mgr pub;
  std::iostream* out;
  JOCTET* buffer;
};

extern "C" void destInit(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpgDest*>(cinfo->dest);
  dest->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kStreamBufferSize));
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBufferSize;
}

extern "C" boolean destEmpty(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpgDest*>(cinfo->dest);
  if (Pdf_WriteBlock(dest->buffer, 1, kStreamBufferSize, dest->out) != kStreamBufferSize)
    ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBufferSize;
  return TRUE;
}

extern "C" void destTerm(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpgDest*>(cinfo->dest);
  size_t left = kStreamBufferSize - dest->pub.free_in_buffer;
  if (left > 0 && Pdf_WriteBlock(dest->buffer, 1, left, dest->out) != left) ERREXIT(cinfo, JERR_FILE_WRITE);
  Pdf_FlushStream(dest->out);
  if (Pdf_IsStreamBad(dest->out)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

unsigned char* callocAllocator(size_t bytes, void*) {
  return static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
}

int estimateQuality(j_decompress_ptr cinfo) {
  const JQUANT_TBL* table = cinfo->quant_tbl_ptrs[0];
  if (!table) return 0;
  return QXGraphicService_NS::Jpg_QualityFromQuant(table->quantval[0]);
}

// A decompression object with the glue's error manager and memory bound.
void createDecompress(jpeg_decompress_struct& cinfo) {
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = static_cast<long>(g_maxDecodedBytes);
}

}  // namespace

namespace QXGraphicService_NS {

size_t Jpg_SetMaxDecodedBytes(size_t bytes) {
  size_t old = g_maxDecodedBytes;
  g_maxDecodedBytes = bytes;
  return old;
}

int Jpg_QualityFromQuant(int q0) {
  int s = (q0 * 100 - 50) / 16;
  if (s > 5000) return 1;
  if (s < 1) return 100;
  if (s > 100) return 5000 / s;
  return (200 - s) / 2;
}

int Jpg_DecodeInto(std::istream* in, JpgAllocator allocate, void* context, int* colorSpace, size_t* size,
                   int* quality) {
  if (!in || !allocate) return 1;
  jpeg_decompress_struct cinfo;
  JpgError err;
  std::memset(&cinfo, 0, sizeof cinfo);
  initError(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 1;
  }
  createDecompress(cinfo);
  Jpg_SetStreamSource(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  int q = estimateQuality(&cinfo);
  jpeg_calc_output_dimensions(&cinfo);
  const size_t rowBytes = size_t(cinfo.output_width) * size_t(cinfo.output_components);
  const size_t total = rowBytes * size_t(cinfo.output_height);
  if (rowBytes == 0 || total / rowBytes != cinfo.output_height || total > g_maxDecodedBytes) {
    jpeg_destroy_decompress(&cinfo);
    return 1;
  }
  jpeg_start_decompress(&cinfo);
  unsigned char* out = allocate(total, context);
  if (!out) {
    jpeg_destroy_decompress(&cinfo);
    return 1;
  }
  // Rows go straight to their place in the caller's buffer.
  JSAMPROW rows[16];
  while (cinfo.output_scanline < cinfo.output_height) {
    JDIMENSION n = cinfo.output_height - cinfo.output_scanline;
    if (n > 16) n = 16;
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = out + size_t(cinfo.output_scanline + i) * rowBytes;
    jpeg_read_scanlines(&cinfo, rows, n);
  }
  jpeg_finish_decompress(&cinfo);
  if (colorSpace) *colorSpace = cinfo.out_color_space;
  if (size) *size = total;
  if (quality) *quality = q;
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

}  // namespace QXGraphicService_NS

using QXGraphicService_NS::Jpg_DecodeInto;

extern "C" {

namespace {
// Frees the glue's buffer when the decoder fails after allocating it.
struct CallocTracker {
  unsigned char* buffer = nullptr;
};
unsigned char* trackedCalloc(size_t bytes, void* context) {
  auto* t = static_cast<CallocTracker*>(context);
  t->buffer = callocAllocator(bytes, nullptr);
  return t->buffer;
}
}  // namespace

int Jpg_DecodeStream(std::istream* in, int* colorSpace, char** buffer, int* size, int* quality) {
  CallocTracker tracker;
  int cs = 0, q = 0;
  size_t n = 0;
  if (Jpg_DecodeInto(in, trackedCalloc, &tracker, &cs, &n, &q) != 0 || n > size_t(INT32_MAX)) {
    std::free(tracker.buffer);
    return 1;
  }
  if (colorSpace) *colorSpace = cs;
  if (buffer) *buffer = reinterpret_cast<char*>(tracker.buffer);
  else std::free(tracker.buffer);
  if (size) *size = static_cast<int>(n);
  if (quality) *quality = q;
  return 0;
}

int Jpg_DecodeStreamData(std::istream* in, int*, char** buffer, int* size, int* quality) {
  return Jpg_DecodeStream(in, nullptr, buffer, size, quality);
}

int Jpg_EncodeBuffer(const unsigned char* buffer, int width, int height, int components, int colorSpace,
                     int quality, std::iostream* out, int xDensity, int yDensity, int densityUnit,
                     int forceYCbCr, int progressive) {
  if (!buffer || width <= 0 || height <= 0 || components < 1 || components > 4 || !out) return 1;
  jpeg_compress_struct cinfo;
  JpgError err;
  std::memset(&cinfo, 0, sizeof cinfo);
  initError(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return 1;
  }
  jpeg_create_compress(&cinfo);
  Jpg_SetStreamDest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = static_cast<J_COLOR_SPACE>(colorSpace);
  jpeg_set_defaults(&cinfo);
  if (densityUnit > 0) {
    auto clamp16 = [](int v) { return static_cast<UINT16>(v < 0 ? 0 : v > 65535 ? 65535 : v); };
    cinfo.density_unit = static_cast<UINT8>(densityUnit);
    cinfo.X_density = clamp16(xDensity);
    cinfo.Y_density = clamp16(yDensity);
  }
  // The JFIF header is written for every colour space, CMYK included.
  cinfo.write_JFIF_header = TRUE;
  if (forceYCbCr || colorSpace == JCS_RGB) jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t rowBytes = size_t(width) * size_t(components);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(buffer + size_t(cinfo.next_scanline) * rowBytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 0;
}

int Jpg_EncodeImage(const unsigned char* buffer, int width, int height, int components, int colorSpace,
                    int quality, std::iostream* out, int xDensity, int yDensity, int densityUnit,
                    int progressive) {
  return Jpg_EncodeBuffer(buffer, width, height, components, colorSpace, quality, out, xDensity, yDensity,
                          densityUnit, 0, progressive);
}

int Jpg_EncodeSimple(const unsigned char* buffer, int width, int height, int components, int colorSpace,
                     int quality, std::iostream* out, int progressive) {
  return Jpg_EncodeBuffer(buffer, width, height, components, colorSpace, quality, out, 0, 0, 0, 0,
                          progressive);
}

extern "C++" {
namespace {

// Reads the header of the stream's JPEG and hands the decompressor to `use`;
// 0 when both went well, 1 when libjpeg failed on the way.
template <class Use>
int withHeader(std::istream* in, bool keepIcc, Use use) {
  jpeg_decompress_struct cinfo;
  JpgError err;
  std::memset(&cinfo, 0, sizeof cinfo);
  initError(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 1;
  }
  createDecompress(cinfo);
  Jpg_SetStreamSource(&cinfo, in);
  if (keepIcc) Jpg_SaveIccMarkers(&cinfo);
  jpeg_read_header(&cinfo, TRUE);
  use(cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

}  // namespace
}  // extern "C++"

int Jpg_ReadColorProfile(std::istream* in, char** profile, int* size) {
  if (profile) *profile = nullptr;
  if (size) *size = 0;
  if (!in) return 0;
  // An unreadable header yields no profile; the query itself does not fail.
  withHeader(in, true, [&](jpeg_decompress_struct& cinfo) {
    unsigned char* data = nullptr;
    unsigned length = 0;
    if (Jpg_ReadIccProfile(&cinfo, &data, &length) && length <= unsigned(INT32_MAX)) {
      if (profile) *profile = reinterpret_cast<char*>(data);
      else std::free(data);
      if (size) *size = static_cast<int>(length);
    } else {
      std::free(data);
    }
  });
  return 0;
}

int Jpg_GetQuality(std::istream* in, int* quality) {
  if (!in) return 1;
  return withHeader(in, false, [&](jpeg_decompress_struct& cinfo) {
    if (quality) *quality = estimateQuality(&cinfo);
  });
}

int Jpg_GetColorSpaces(std::istream* in, int* fileColorSpace, int* outColorSpace) {
  if (fileColorSpace) *fileColorSpace = 0;
  if (outColorSpace) *outColorSpace = 0;
  if (!in) return 1;
  return withHeader(in, false, [&](jpeg_decompress_struct& cinfo) {
    if (fileColorSpace) *fileColorSpace = cinfo.jpeg_color_space;
    if (outColorSpace) *outColorSpace = cinfo.out_color_space;
  });
}

void Jpg_SetStreamSource(j_decompress_ptr cinfo, std::istream* in) {
  if (!cinfo->src) {
    auto* src = static_cast<JpgSource*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                   JPOOL_PERMANENT, sizeof(JpgSource)));
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                  JPOOL_PERMANENT, kStreamBufferSize));
    cinfo->src = &src->pub;
  }
  auto* src = reinterpret_cast<JpgSource*>(cinfo->src);
  src->pub.init_source = srcInit;
  src->pub.fill_input_buffer = srcFill;
  src->pub.skip_input_data = srcSkip;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = srcTerm;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  src->in = in;
}

void Jpg_SetStreamDest(j_compress_ptr cinfo, std::iostream* out) {
  if (!cinfo->dest) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpgDest)));
  }
  auto* dest = reinterpret_cast<JpgDest*>(cinfo->dest);
  dest->pub.init_destination = destInit;
  dest->pub.empty_output_buffer = destEmpty;
  dest->pub.term_destination = destTerm;
  dest->out = out;
  dest->buffer = nullptr;
}

void Jpg_SaveIccMarkers(j_decompress_ptr cinfo) { jpeg_save_markers(cinfo, kIccMarker, 0xFFFF); }

bool Jpg_ReadIccProfile(j_decompress_ptr cinfo, unsigned char** profile, unsigned* size) {
  *profile = nullptr;
  *size = 0;
  auto isChunk = [](const jpeg_saved_marker_ptr m) {
    return m->marker == kIccMarker && m->data_length >= kIccHeaderSize &&
           std::memcmp(m->data, "ICC_PROFILE", 12) == 0;
  };
  int count = 0;
  jpeg_saved_marker_ptr bySeq[256] = {};
  size_t lengths[256] = {};
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
    if (!isChunk(m)) continue;
    int seq = m->data[12], n = m->data[13];
    if (count == 0) count = n;
    else if (count != n) return false;
    if (seq == 0 || seq > count || bySeq[seq]) return false;
    bySeq[seq] = m;
    lengths[seq] = m->data_length - kIccHeaderSize;
  }
  if (count == 0) return false;
  size_t total = 0;
  for (int i = 1; i <= count; ++i) {
    if (!bySeq[i]) return false;
    total += lengths[i];
  }
  if (total == 0) return false;
  auto* data = static_cast<unsigned char*>(std::malloc(total));
  if (!data) return false;
  size_t at = 0;
  for (int i = 1; i <= count; ++i) {
    std::memcpy(data + at, bySeq[i]->data + kIccHeaderSize, lengths[i]);
    at += lengths[i];
  }
  *profile = data;
  *size = static_cast<unsigned>(total);
  return true;
}

}  // extern "C"
