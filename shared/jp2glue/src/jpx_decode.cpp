// JPEG 2000 decoding through OpenJPEG into the interleaved samples the PDF filters expect.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>

#include "fpbase/checked.h"
#include "fpbase/reader.h"
#include "jp2glue/jpx.h"
#include "jpx_internal.h"

namespace jpx {
namespace {

// SOT (12 bytes) and SOD (2 bytes).
constexpr uint64_t kMinTileBytes = 14;

bool readAll(std::istream* in, std::vector<uint8_t>& out) {
  in->clear();
  in->seekg(0, std::ios::end);
  const std::streamoff end = in->tellg();
  in->seekg(0, std::ios::beg);
  if (in->fail() || end < 0 || static_cast<uint64_t>(end) > kMaxInputBytes) return false;
  out.resize(static_cast<size_t>(end));
  in->read(reinterpret_cast<char*>(out.data()), end);
  return in->gcount() == end;
}

// The enumerated colour space of the first colr box in the JP2 header, 0 when there is none.
uint32_t enumeratedColourSpace(const std::vector<uint8_t>& file) {
  std::vector<Box> top, header;
  listBoxes(file, 0, file.size(), top);  // what could be walked is enough
  for (const Box& b : top) {
    if (b.type != boxType("jp2h")) continue;
    listBoxes(file, b.payload, b.end, header);
    for (const Box& h : header) {
      if (h.type != boxType("colr")) continue;
      fpbase::Reader r(file.data() + h.payload, h.end - h.payload);
      uint8_t method = 0, precedence, approx;
      uint32_t cs = 0;
      if (r.u8(method) && r.u8(precedence) && r.u8(approx) && method == 1 && r.u32be(cs)) return cs;
      return 0;
    }
  }
  return 0;
}

// Every tile has at least one tile-part, a start-of-tile and a start-of-data marker, so a
// small codestream cannot describe a grid of a great many tiles. Checked from the image and
// tile size marker before the decoder sets up a structure for each tile. A codestream whose
// marker cannot be read is left for the decoder to refuse.
bool tilesFit(const std::vector<uint8_t>& file, bool jp2) {
  size_t from = 0, to = file.size();
  if (jp2) {
    std::vector<Box> top;
    listBoxes(file, 0, file.size(), top);
    const auto c = std::find_if(top.begin(), top.end(), [](const Box& b) { return b.type == boxType("jp2c"); });
    if (c == top.end()) return true;
    from = c->payload;
    to = c->end;
  }
  fpbase::Reader r(file.data() + from, to - from);
  uint16_t soc = 0, siz = 0, lsiz = 0, rsiz = 0;
  uint32_t xsiz = 0, ysiz = 0, xo = 0, yo = 0, xt = 0, yt = 0, xto = 0, yto = 0;
  if (!r.u16be(soc) || !r.u16be(siz) || soc != 0xFF4F || siz != 0xFF51 || !r.u16be(lsiz) || !r.u16be(rsiz) ||
      !r.u32be(xsiz) || !r.u32be(ysiz) || !r.u32be(xo) || !r.u32be(yo) || !r.u32be(xt) || !r.u32be(yt) ||
      !r.u32be(xto) || !r.u32be(yto))
    return true;
  if (xt == 0 || yt == 0 || xsiz <= xto || ysiz <= yto) return true;
  const uint64_t across = (uint64_t(xsiz) - xto + xt - 1) / xt, down = (uint64_t(ysiz) - yto + yt - 1) / yt;
  return across * down <= (to - from) / kMinTileBytes;
}

int32_t colourTypeOf(uint32_t enumerated, uint32_t components) {
  switch (enumerated) {
    case kEnumSrgb: return kRgb;
    case kEnumGray: return kGray;
    case kEnumSycc: return kYcc;
    case kEnumCmyk: return kCmyk;
    case kEnumYcck: return kYcck;
    case kEnumLab: return kLab;
    default: return components == 1 ? kGray : components == 4 ? kCmyk : kRgb;
  }
}

// The code blocks of the highest resolution's three bands at least, from the default coding
// style. The decoder keeps some hundred bytes for each: small blocks over narrow, tall
// components cost gigabytes though the samples are within bounds.
uint64_t codeBlocksAtLeast(opj_codec_t* codec, const opj_image_t* image) {
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
  if (!info) return 0;
  uint64_t blocks = 0;
  const opj_tccp_info_t* tccp = info->m_default_tile_info.tccp_info;
  for (uint32_t i = 0; tccp && i < image->numcomps && i < info->nbcomps; ++i) {
    const opj_tccp_info_t& t = tccp[i];
    if (t.cblkw > 10 || t.cblkh > 10) continue;
    const uint32_t levels = t.numresolutions > 0 ? t.numresolutions - 1 : 0;
    const uint64_t w = image->comps[i].w, h = image->comps[i].h;
    // Bands half as large as the component, or the whole component without levels.
    const uint64_t bw = levels ? (w + 1) / 2 : w, bh = levels ? (h + 1) / 2 : h;
    const uint64_t across = (bw + (uint64_t(1) << t.cblkw) - 1) >> t.cblkw;
    const uint64_t down = (bh + (uint64_t(1) << t.cblkh) - 1) >> t.cblkh;
    blocks += across * down * (levels ? 3 : 1);
  }
  opj_destroy_cstr_info(&info);
  return blocks;
}

bool sameGrid(const opj_image_comp_t& a, const opj_image_comp_t& b) {
  return a.dx == b.dx && a.dy == b.dy && a.x0 == b.x0 && a.y0 == b.y0 && a.w == b.w && a.h == b.h;
}

// Puts every component on the first component's grid, starting at the smallest origin of all,
// nearest sample.
bool resample(opj_image_t* image) {
  opj_image_comp_t* comps = image->comps;
  const uint32_t n = image->numcomps;
  bool same = true;
  for (uint32_t i = 1; i < n; ++i) same = same && sameGrid(comps[0], comps[i]);
  if (same) return true;
  uint64_t minX = UINT64_MAX, minY = UINT64_MAX;
  for (uint32_t i = 0; i < n; ++i) {
    minX = std::min<uint64_t>(minX, uint64_t(comps[i].x0) * comps[i].dx);
    minY = std::min<uint64_t>(minY, uint64_t(comps[i].y0) * comps[i].dy);
  }
  const uint32_t w = comps[0].w, h = comps[0].h, sx = comps[0].dx, sy = comps[0].dy;
  for (uint32_t i = 0; i < n; ++i) {
    opj_image_comp_t& c = comps[i];
    if (c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0) return false;
    OPJ_INT32* out = static_cast<OPJ_INT32*>(opj_image_data_alloc(sizeof(OPJ_INT32) * size_t(w) * h));
    if (!out) return false;
    const uint64_t ox = uint64_t(c.x0) * c.dx, oy = uint64_t(c.y0) * c.dy;
    for (uint32_t y = 0; y < h; ++y) {
      const uint64_t gy = minY + uint64_t(y) * sy;
      const uint64_t ry = gy < oy ? 0 : std::min<uint64_t>((gy - oy) / c.dy, c.h - 1);
      for (uint32_t x = 0; x < w; ++x) {
        const uint64_t gx = minX + uint64_t(x) * sx;
        const uint64_t rx = gx < ox ? 0 : std::min<uint64_t>((gx - ox) / c.dx, c.w - 1);
        out[size_t(y) * w + x] = c.data[ry * c.w + rx];
      }
    }
    opj_image_data_free(c.data);
    c.data = out;
    c.w = w;
    c.h = h;
    c.dx = sx;
    c.dy = sy;
  }
  return true;
}

// A sample as an unsigned value of its precision.
inline uint32_t unsignedSample(const opj_image_comp_t& c, size_t i) {
  int64_t v = c.data[i];
  if (c.sgnd && c.prec > 0) v += int64_t(1) << (c.prec - 1);
  const int64_t top = c.prec >= 31 ? INT32_MAX : (int64_t(1) << c.prec) - 1;
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, top));
}

inline uint8_t byteSample(const opj_image_comp_t& c, size_t i) {
  const uint32_t v = unsignedSample(c, i);
  return static_cast<uint8_t>(c.prec > 8 ? v >> (c.prec - 8) : v);
}

bool interleave(const opj_image_t* image, std::vector<uint8_t>& out) {
  const opj_image_comp_t* c = image->comps;
  const uint32_t n = image->numcomps;
  const size_t w = c[0].w, h = c[0].h, pixels = w * h;
  for (uint32_t i = 0; i < n; ++i)
    if (!c[i].data) return false;
  if (n == 1 || n == 4) {
    out.resize(pixels * n);
    uint8_t* p = out.data();
    for (size_t i = 0; i < pixels; ++i)
      for (uint32_t k = 0; k < n; ++k) *p++ = byteSample(c[k], i);
    return true;
  }
  if (n != 3) return false;
  if (c[0].prec == 16) {
    out.resize(pixels * 6);
    uint8_t* p = out.data();
    for (size_t i = 0; i < pixels; ++i)
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t v = unsignedSample(c[k], i);
        *p++ = static_cast<uint8_t>(v >> 8);
        *p++ = static_cast<uint8_t>(v);
      }
    return true;
  }
  if (c[0].prec == 4) {
    const size_t stride = (w + 1) / 2;
    out.assign(stride * h, 0);
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x)
        out[y * stride + x / 2] |= static_cast<uint8_t>((unsignedSample(c[0], y * w + x) & 0x0F) << (x % 2 ? 0 : 4));
    return true;
  }
  out.resize(pixels * 3);
  uint8_t* p = out.data();
  for (size_t i = 0; i < pixels; ++i)
    for (uint32_t k = 0; k < 3; ++k) *p++ = byteSample(c[k], i);
  return true;
}

int32_t decode(std::istream* in, uint8_t** block, int32_t* length, int32_t* colorType) {
  int32_t kind = 0;
  if (Pdf_JpxSniff(in, &kind) != 0) return -1;
  if (kind == 0) {
    if (Pdf_JpxFileType(in) == 0) return -1;
    int32_t comps = 0;
    if (Pdf_JpxReadImageHeader(in, &comps) < 0) return -1;
  }
  std::vector<uint8_t> file;
  if (!readAll(in, file)) return -1;
  if (!tilesFit(file, kind == 0)) return -1;

  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(kind == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec) return -1;
  silence(codec.get());
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(codec.get(), &params)) return -1;
  // A codestream cut short is an error, not a blurred picture.
  opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);

  MemoryIO io{&file, 0};
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(openReader(&io));
  if (!stream) return -1;
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    if (raw) opj_image_destroy(raw);
    return -1;
  }
  std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
  const uint32_t n = image->numcomps;
  if (n == 0 || n > 64) return -1;
  uint64_t samples = 0;
  for (uint32_t i = 0; i < n; ++i) samples += uint64_t(image->comps[i].w) * image->comps[i].h;
  if (samples == 0 || samples > kMaxSamples) return -1;
  if (uint64_t(image->comps[0].w) * image->comps[0].h * n > kMaxSamples) return -1;
  if (codeBlocksAtLeast(codec.get(), image.get()) > kMaxCodeBlocks) return -1;

  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
    return -1;
  if (!resample(image.get())) return -1;
  std::vector<uint8_t> out;
  if (!interleave(image.get(), out) || out.size() > static_cast<size_t>(INT32_MAX)) return -1;

  uint8_t* copy = static_cast<uint8_t*>(std::malloc(out.empty() ? 1 : out.size()));
  if (!copy) return -1;
  if (!out.empty()) std::memcpy(copy, out.data(), out.size());
  *block = copy;
  *length = static_cast<int32_t>(out.size());
  if (colorType) *colorType = colourTypeOf(kind == 0 ? enumeratedColourSpace(file) : 0, n);
  return 0;
}

}  // namespace
}  // namespace jpx

extern "C" {

int32_t Pdf_JpxDecode(std::istream* in, uint8_t** block, int32_t* length, int32_t* colorType) {
  if (!in || !block || !length) return -1;
  *block = nullptr;
  *length = 0;
  try {
    return jpx::decode(in, block, length, colorType);
  } catch (...) {
    return -1;
  }
}

int32_t Pdf_JpxDecodeStream(std::istream* in, uint8_t** block, int32_t* length, int32_t* colorType, int32_t) {
  return Pdf_JpxDecode(in, block, length, colorType);
}

}  // extern "C"
