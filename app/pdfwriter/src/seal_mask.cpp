/*
 * Turns a BMP from a stream into a two-colour palette PNG whose white entry is transparent, and
 * later recolours that PNG in place without decoding its pixels. DibToMaskPng does the conversion
 * through pwdib and libpng. The setters and the getter walk the chunks before IDAT, tell the ink
 * from the paper by which tRNS alpha is not 0, and read or patch the matching bytes. A patch never
 * changes a chunk's length, so only its bytes and its CRC are rewritten. These three leave the
 * stream cleared and back at its start.
 */
#include "pdfwriter/seal_mask.h"

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "pdfwriter/dib_processing.h"

namespace {

// The top byte is widened before its shift, because a value of 128 or more would not fit a signed
// int once moved up by 24 bits.
uint32_t SealLE32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
int32_t SealLE32s(const unsigned char* p) { return static_cast<int32_t>(SealLE32(p)); }
uint32_t SealBE32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

void PutBE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// A BMP larger than this is no stamp picture.
constexpr uint32_t kMaxBmpBytes = 256u << 20;

// Frees a DIB when it goes out of scope.
struct DibHolder {
  HGLOBAL dib = nullptr;
  ~DibHolder() { pwdib::FreeDib(dib); }
};

// The chunks before IDAT: calls visit(type, dataOffset, length) until it
// returns false. Streams positions are absolute.
template <typename Visit>
void ScanChunks(std::istream& in, Visit visit) {
  // A read that ran past the end leaves fail bits set, and seeking would then do nothing. Position
  // 8 is just behind the PNG signature.
  in.clear();
  std::streamoff at = 8;
  // The bound ends the walk on a file made of endless tiny chunks.
  for (int guard = 0; guard < 100000; ++guard) {
    in.seekg(at);
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), 8)) return;
    const uint32_t length = SealBE32(head);
    const std::string type(reinterpret_cast<char*>(head + 4), 4);
    if (type == "IDAT") return;
    if (!visit(type, at + 8, length)) return;
    // A chunk is 8 bytes of length and type, its data, then 4 bytes of CRC. With a 13-byte IHDR at
    // 8, the next chunk is at 8 + 8 + 13 + 4 = 33. The visitor may move the read position, as each
    // turn seeks afresh.
    at += 8 + std::streamoff(length) + 4;
  }
}

bool ReadAt(std::istream& in, std::streamoff at, unsigned char* out, size_t n) {
  in.clear();
  in.seekg(at);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n)));
}

// The ink entry (0 or 1) from the first two-byte tRNS chunk; -1 when there
// is none or both or neither alpha is 0.
int FindInkEntry(std::istream& in, int* alpha = nullptr) {
  int ink = -1;
  ScanChunks(in, [&](const std::string& type, std::streamoff data, uint32_t length) {
    if (type != "tRNS") return true;
    if (length != 2) return false;
    unsigned char a[2];
    if (!ReadAt(in, data, a, 2)) return false;
    // Exactly one alpha must be 0, that of the paper. Alphas {127, 0} give entry 0 with alpha 127;
    // {0, 0} and {255, 127} name no ink.
    if ((a[0] == 0) != (a[1] == 0)) {
      ink = a[0] != 0 ? 0 : 1;
      if (alpha) *alpha = a[ink];
    }
    return false;
  });
  return ink;
}

// Writes bytes at a position and the CRC of the chunk (type and data) after them. A chunk
// cut short (its CRC included) is left as it is: nothing is written past the file's end.
bool RewriteChunk(std::iostream& io, std::streamoff typeAt, uint32_t length, std::streamoff patchAt,
                  const unsigned char* patch, size_t patchLength) {
  // Offset of the patch inside the chunk's data. For palette entry 1, typeAt is data - 4 and
  // patchAt is data + 3, so this gives 3, and 3 + 3 bytes just fit a length of 6.
  const std::streamoff patchFrom = patchAt - typeAt - 4;
  if (patchFrom < 0 || uint64_t(patchFrom) + patchLength > length) return false;
  // Room for type, data and old CRC. Reading all of it first proves that both later writes stay
  // inside the file.
  std::vector<unsigned char> chunk(4 + size_t(length) + 4);
  if (!ReadAt(io, typeAt, chunk.data(), chunk.size())) return false;
  std::memcpy(chunk.data() + 4 + patchFrom, patch, patchLength);
  io.clear();
  io.seekp(patchAt);
  io.write(reinterpret_cast<const char*>(patch), static_cast<std::streamsize>(patchLength));
  io.flush();
  unsigned char crc[4];
  // The PNG CRC covers type and data but not the length field, hence 4 + length. It is taken from
  // the copy in memory, which already holds the patch.
  PutBE32(crc, static_cast<uint32_t>(crc32(0L, chunk.data(), static_cast<uInt>(4 + length))));
  io.clear();
  io.seekp(typeAt + 4 + std::streamoff(length));
  io.write(reinterpret_cast<const char*>(crc), 4);
  io.flush();
  return static_cast<bool>(io);
}

// Clearing comes first because a failed stream ignores seeks. It also wipes earlier errors, so
// callers keep the outcome of the write in their own variable.
void Rewind(std::iostream& io) {
  io.clear();
  io.seekp(0);
  io.seekg(0);
}

// libpng requires that an error handler does not return; this one jumps back to the setjmp in
// DibToMaskPng.
void PngErrorToFalse(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarningIgnored(png_structp, png_const_charp) {}

}  // namespace

// A short read is an error, since libpng expects exactly length bytes; png_error does not come
// back.
void PngReadFromStream(png_struct_def* png, unsigned char* data, size_t length) {
  auto* in = static_cast<std::istream*>(png_get_io_ptr(png));
  if (!in || !*in || !in->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length)))
    png_error(png, "Read Error");
}

void PngWriteToStream(png_struct_def* png, unsigned char* data, size_t length) {
  auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
  if (!out || !out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length)))
    png_error(png, "Write Error");
}

void PngFlushStream(png_struct_def* png) {
  if (auto* out = static_cast<std::ostream*>(png_get_io_ptr(png))) out->flush();
}

// The mask is fitted to the picture's own width and height. Returns false on bad input or a failed
// step; colour is left alone until the PNG is fully encoded, but is already set if only the final
// write to out fails.
bool DibToMaskPng(std::istream& in, std::ostream& out, QXColor& colour, double opacity, int marginPercent) {
  unsigned char file[14];
  unsigned char info[40];
  if (!in.read(reinterpret_cast<char*>(file), 14) || file[0] != 'B' || file[1] != 'M') return false;
  if (!in.read(reinterpret_cast<char*>(info), 40)) return false;
  const uint32_t fileSize = SealLE32(file + 2);
  const uint32_t pixelOffset = SealLE32(file + 10);
  const uint32_t infoSize = SealLE32(info);
  const int32_t width = SealLE32s(info + 4);
  const int32_t height = SealLE32s(info + 8);
  const int bitCount = info[14] | (info[15] << 8);
  const uint32_t compression = SealLE32(info + 16);
  // The header's sizes must agree with each other before anything is allocated.
  if (fileSize < 54 || fileSize > kMaxBmpBytes || infoSize < 40 || pixelOffset < 54 || pixelOffset > fileSize)
    return false;
  // A negative height marks a top-down BMP, which is refused along with compressed ones.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || compression != 0) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return false;
  // The product is taken in 64 bits: 65535 rows of 262140 bytes would overflow 32. A 9 x 3 picture
  // at 24 bits needs 3 * 28 = 84 bytes after pixelOffset.
  const int64_t stride = pwdib::DibRowBytes(width, bitCount);
  if (stride <= 0 || stride * height > int64_t(fileSize) - pixelOffset) return false;

  // The block is the file without its 14-byte file header. The 40 bytes already read are copied
  // in, and the other fileSize - 54 come from the stream.
  const SIZE_T blockBytes = fileSize - 14;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, blockBytes);
  if (!block) return false;
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  if (!bytes) {
    GlobalFree(block);
    return false;
  }
  std::memcpy(bytes, info, 40);
  if (!in.read(reinterpret_cast<char*>(bytes + 40), static_cast<std::streamsize>(fileSize - 54))) {
    GlobalUnlock(block);
    GlobalFree(block);
    return false;
  }
  // pixelOffset counts from the start of the file, so an offset of 54 becomes 40 in the block.
  const BYTE* pixels = bytes + (pixelOffset - 14);
  GlobalUnlock(block);
  // The conversion takes over block, so it must not be freed here again; a 24-bit block comes back
  // as the same handle.
  DibHolder picture{pwdib::ConvertDibTo24Bit(block, pixels)};
  if (!picture.dib) return false;
  DibHolder mask{pwdib::MakeInkMask(picture.dib, width, height, marginPercent)};
  if (!mask.dib) return false;
  int mw = 0, mh = 0, mbits = 0;
  if (!pwdib::GetDibInfo(mask.dib, mw, mh, mbits) || mbits != 1) return false;

  // The mask's rows, top first; bit 0 is ink, 1 white, as in the PNG.
  const size_t rowBytes = (size_t(mw) + 7) / 8;
  // Starting from all ones means only ink has to be cleared, and the padding bits stay 1. PNG puts
  // the leftmost pixel in the top bit: x = 10 clears 0x20 in byte 1.
  std::vector<unsigned char> rows(rowBytes * size_t(mh), 0xFF);
  for (int y = 0; y < mh; ++y)
    for (int x = 0; x < mw; ++x)
      if (pwdib::GetDibBit(mask.dib, x, y) == 0) rows[size_t(y) * rowBytes + size_t(x / 8)] &= ~(0x80 >> (x % 8));

  // Encoding into memory keeps a half-written PNG out of the caller's stream when libpng fails.
  std::ostringstream memory;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorToFalse, PngWarningIgnored);
  if (!png) return false;
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);  // the rows above are made already
  png_infop pngInfo = png_create_info_struct(png);
  if (!pngInfo) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Built before setjmp, so that a jump out of libpng skips no destructor.
  std::vector<png_bytep> rowPointers(static_cast<size_t>(mh));
  for (int y = 0; y < mh; ++y) rowPointers[size_t(y)] = rows.data() + size_t(y) * rowBytes;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &pngInfo);
    return false;
  }
  png_set_write_fn(png, static_cast<std::ostream*>(&memory), PngWriteToStream, PngFlushStream);
  png_set_IHDR(png, pngInfo, png_uint_32(mw), png_uint_32(mh), 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The order follows the mask bits: entry 0 is ink, entry 1 is white with alpha 0.
  png_color palette[2] = {{255, 51, 0}, {255, 255, 255}};
  png_set_PLTE(png, pngInfo, palette, 2);
  // NaN counts as fully opaque. An opacity of 0.5 gives trunc(127.5) = 127.
  const double clamped = std::isnan(opacity) ? 1.0 : std::min(1.0, std::max(0.0, opacity));
  png_byte alpha[2] = {static_cast<png_byte>(std::trunc(clamped * 255.0)), 0};
  png_set_tRNS(png, pngInfo, alpha, 2, nullptr);
  png_set_rows(png, pngInfo, rowPointers.data());
  png_write_png(png, pngInfo, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &pngInfo);

  colour = QXColor(255, 51, 0);
  const std::string encoded = memory.str();
  out.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
  return static_cast<bool>(out);
}

// True means that bytes were changed. False covers a PNG without a recognisable ink entry, a
// failed write and a colour that is already set.
bool SetPngMaskColor(std::iostream& io, const QXColor& colour) {
  const int ink = FindInkEntry(io);
  bool written = false;
  if (ink >= 0) {
    // A second walk is needed because PLTE stands before the tRNS chunk that tells which entry is
    // ink.
    ScanChunks(io, [&](const std::string& type, std::streamoff data, uint32_t length) {
      if (type != "PLTE") return true;
      if (length != 6) return false;
      unsigned char entry[3];
      if (!ReadAt(io, data + 3 * ink, entry, 3)) return false;
      const unsigned char want[3] = {static_cast<unsigned char>(colour.getRed()),
                                     static_cast<unsigned char>(colour.getGreen()),
                                     static_cast<unsigned char>(colour.getBlue())};
      if (std::memcmp(entry, want, 3) == 0) return false;
      written = RewriteChunk(io, data - 4, length, data + 3 * ink, want, 3);
      return false;
    });
  }
  Rewind(io);
  return written && static_cast<bool>(io);
}

// Unlike the colour setter, this rewrites the chunk even when the alpha stays the same. An opacity
// of 0 is stored as 1, and the paper's alpha remains 0.
bool SetPngMaskOpacity(std::iostream& io, double opacity) {
  bool written = false;
  ScanChunks(io, [&](const std::string& type, std::streamoff data, uint32_t length) {
    if (type != "tRNS") return true;
    if (length != 2) return false;
    unsigned char a[2];
    if (!ReadAt(io, data, a, 2)) return false;
    if ((a[0] == 0) == (a[1] == 0)) return false;
    const int ink = a[0] != 0 ? 0 : 1;
    const double clamped = std::isnan(opacity) ? 1.0 : std::min(1.0, std::max(0.0, opacity));
    // The ink keeps an alpha above 0 so that it stays recognisable.
    a[ink] = static_cast<unsigned char>(std::max(1.0, std::trunc(clamped * 255.0)));
    written = RewriteChunk(io, data - 4, length, data, a, 2);
    return false;
  });
  Rewind(io);
  return written && static_cast<bool>(io);
}

// Returns the ink's alpha as a fraction, so 127 gives about 0.498. Without an ink entry it returns
// 1.0 and leaves colour as it was.
double GetPngMaskColor(std::istream& in, QXColor& colour) {
  int alpha = 255;
  const int ink = FindInkEntry(in, &alpha);
  double opacity = 1.0;
  if (ink >= 0) {
    opacity = alpha / 255.0;
    ScanChunks(in, [&](const std::string& type, std::streamoff data, uint32_t length) {
      if (type != "PLTE") return true;
      if (length != 6) return false;
      unsigned char entry[3];
      if (ReadAt(in, data + 3 * ink, entry, 3)) colour = QXColor(int(entry[0]), int(entry[1]), int(entry[2]));
      return false;
    });
  }
  in.clear();
  in.seekg(0);
  return opacity;
}
