// JPEG 2000 decoding through OpenJPEG into the interleaved samples the PDF filters expect.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <memory>

#include "fpbase/checked.h"
#include "fpbase/no_coverage.h"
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

// The codestream's extent: the whole buffer, or the payload of a JP2 file's "jp2c" box
// (false when there is none).
bool codestreamRange(const std::vector<uint8_t>& file, bool jp2, size_t& from, size_t& to) {
  from = 0;
  to = file.size();
  if (!jp2) return true;
  std::vector<Box> top;
  listBoxes(file, 0, file.size(), top);
  const auto c = std::find_if(top.begin(), top.end(), [](const Box& b) { return b.type == boxType("jp2c"); });
  if (c == top.end()) return false;
  from = c->payload;
  to = c->end;
  return true;
}

// Every tile has at least one tile-part, a start-of-tile and a start-of-data marker, so a
// small codestream cannot describe a grid of a great many tiles. Checked from the image and
// tile size marker before the decoder sets up a structure for each tile. A codestream whose
// marker cannot be read is left for the decoder to refuse.
bool tilesFit(const std::vector<uint8_t>& file, bool jp2) {
  size_t from = 0, to = 0;
  if (!codestreamRange(file, jp2, from, to)) return true;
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

// The finest partition that any coding style marker asks for, in the main header or in a
// tile-part header (read before the decoder sets up that tile): the most levels and layers,
// the smallest code blocks and precincts. Size exponents; 15 for undivided precincts.
struct Partition {
  uint32_t levels = 0, layers = 1;
  uint32_t cbw = 6, cbh = 6;
  uint32_t ppx[33], ppy[33];
  Partition() {
    std::fill(std::begin(ppx), std::end(ppx), 15u);
    std::fill(std::begin(ppy), std::end(ppy), 15u);
  }
};

// Coding style of a COD (after its Scod byte and SGcod) or COC (after Scoc): levels, code
// block exponents, style, transform and, with `precincts`, a size byte for each resolution.
void takeStyle(fpbase::Reader& r, bool precincts, Partition& p) {
  uint8_t levels = 0, xcb = 0, ycb = 0, style, transform;
  if (!r.u8(levels) || !r.u8(xcb) || !r.u8(ycb) || !r.u8(style) || !r.u8(transform)) return;
  levels = std::min<uint8_t>(levels, 32);
  p.levels = std::max<uint32_t>(p.levels, levels);
  p.cbw = std::min<uint32_t>(p.cbw, xcb + 2u);
  p.cbh = std::min<uint32_t>(p.cbh, ycb + 2u);
  if (!precincts) return;
  for (uint32_t i = 0; i <= levels; ++i) {
    uint8_t size = 0;
    if (!r.u8(size)) return;
    p.ppx[i] = std::min<uint32_t>(p.ppx[i], size & 0x0F);
    p.ppy[i] = std::min<uint32_t>(p.ppy[i], size >> 4);
  }
}

// Markers of the main and tile-part headers with a segment that the decoder passes over by
// its length; it scans past any other for the next marker it knows.
bool knownSegment(uint32_t marker) {
  switch (marker) {
    case 0xFF50: case 0xFF51: case 0xFF52: case 0xFF53: case 0xFF55: case 0xFF57: case 0xFF58:
    case 0xFF59: case 0xFF5C: case 0xFF5D: case 0xFF5E: case 0xFF5F: case 0xFF60: case 0xFF61:
    case 0xFF63: case 0xFF64: case 0xFF74: case 0xFF75: case 0xFF77: case 0xFF78: case 0xFF90:
      return true;
    default:
      return false;
  }
}

// Walks the main header and every tile-part header for COD and COC markers. Where the walk
// cannot go on (an unknown marker, a length or tile-part length that does not fit), the
// decoder may still skip ahead to a marker it knows, so every COD or COC found in the bytes
// from there on is taken: coded data never hold a 0xFF byte followed by 0x52 or 0x53.
Partition finestPartition(const std::vector<uint8_t>& file, bool jp2, uint32_t components) {
  Partition p;
  size_t from = 0, to = 0;
  if (!codestreamRange(file, jp2, from, to) || to - from < 4) return p;
  const uint8_t* cs = file.data() + from;
  const size_t size = to - from;
  auto u16 = [&](size_t at) { return uint32_t(cs[at] << 8 | cs[at + 1]); };
  // The segment of a COD or COC marker at `at`, read as far as it and the data go.
  auto take = [&](size_t at) {
    const size_t length = std::min<size_t>(u16(at + 2), size - at - 2);
    if (length < 2) return;
    fpbase::Reader r(cs + at + 4, length - 2);
    if (u16(at) == 0xFF52) {
      uint8_t scod = 0, order = 0, mct = 0;
      uint16_t layers = 0;
      if (r.u8(scod) && r.u8(order) && r.u16be(layers) && r.u8(mct)) {
        p.layers = std::max<uint32_t>(p.layers, layers);
        takeStyle(r, scod & 1, p);
      }
    } else {
      uint8_t c8 = 0, scoc = 0;
      uint16_t c16 = 0;
      if ((components < 257 ? r.u8(c8) : r.u16be(c16)) && r.u8(scoc)) takeStyle(r, scoc & 1, p);
    }
  };
  size_t at = 2;  // after SOC
  size_t tilePart = 0;
  bool inTile = false, lost = false;
  while (at + 4 <= size) {
    const uint32_t marker = u16(at);
    if (marker == 0xFF93 && inTile) {  // SOD: the tile-part's data follow
      if (tilePart == 0) break;         // Psot 0: data run to the end
      at = tilePart;
      inTile = false;
      continue;
    }
    if (marker == 0xFFD9) break;
    const uint32_t length = u16(at + 2);
    if (!knownSegment(marker) || length < 2 || at + 2 + length > size) {
      lost = true;
      break;
    }
    if (marker == 0xFF90) {  // SOT
      fpbase::Reader r(cs + at + 4, length - 2);
      uint16_t tile = 0;
      uint32_t psot = 0;
      if (!r.u16be(tile) || !r.u32be(psot) || (psot != 0 && (psot < 14 || at + psot > size))) {
        lost = true;
        break;
      }
      tilePart = psot ? at + psot : 0;
      inTile = true;
    } else if (marker == 0xFF52 || marker == 0xFF53) {
      take(at);
    }
    at += 2 + length;
  }
  if (lost)
    for (size_t k = at; k + 4 <= size; ++k)
      if (cs[k] == 0xFF && (cs[k + 1] == 0x52 || cs[k + 1] == 0x53)) take(k);
  return p;
}

// What the decoder allocates, about, for each code block (its segment table among them)
// and for the precincts and tag trees that hold it.
constexpr double kCodeBlockBytes = 768;

// Bytes the decoder is about to allocate for the image: the samples (and a tile's worth more
// when there are several tiles), the code blocks of every band and resolution, and the packet
// iterator's table of layers x resolutions x components x precincts.
double decodeBytes(opj_codec_t* codec, const opj_image_t* image, const Partition& p) {
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
  if (!info) return 1e30;
  const double tilesAcross = std::max<uint32_t>(info->tw, 1), tilesDown = std::max<uint32_t>(info->th, 1);
  const double tdx = info->tdx, tdy = info->tdy;
  opj_destroy_cstr_info(&info);
  const bool tiled = tilesAcross * tilesDown > 1;
  const uint32_t levels = std::min<uint32_t>(p.levels, 32);
  double samples = 0, tileSamples = 0, blocks = 0, precincts = 0;
  for (uint32_t i = 0; i < image->numcomps; ++i) {
    const opj_image_comp_t& c = image->comps[i];
    const double w = c.w, h = c.h;
    const double dx = std::max<uint32_t>(c.dx, 1), dy = std::max<uint32_t>(c.dy, 1);
    const double tw = std::min(w, std::ceil(tdx / dx) + 1), th = std::min(h, std::ceil(tdy / dy) + 1);
    samples += w * h;
    tileSamples += tw * th;
    for (uint32_t r = 0; r <= levels; ++r) {
      const double scale = std::ldexp(1.0, static_cast<int>(levels - r));
      const double rw = std::ceil(w / scale), rh = std::ceil(h / scale);
      const double bw = r ? std::ceil(rw / 2) : rw, bh = r ? std::ceil(rh / 2) : rh;
      const uint32_t px = r < 33 ? p.ppx[r] : 15, py = r < 33 ? p.ppy[r] : 15;
      const int xcb = static_cast<int>(std::min<uint32_t>(p.cbw, r && px ? px - 1 : px));
      const int ycb = static_cast<int>(std::min<uint32_t>(p.cbh, r && py ? py - 1 : py));
      // Each tile edge across a band may split one of its code blocks in two.
      const double across = bw > 0 ? std::ceil(bw / std::ldexp(1.0, xcb)) + tilesAcross - 1 : 0;
      const double down = bh > 0 ? std::ceil(bh / std::ldexp(1.0, ycb)) + tilesDown - 1 : 0;
      blocks += (r ? 3 : 1) * across * down;
      const double trw = std::ceil(tw / scale), trh = std::ceil(th / scale);
      precincts = std::max(precincts, (std::ceil(trw / std::ldexp(1.0, static_cast<int>(px))) + 1) *
                                          (std::ceil(trh / std::ldexp(1.0, static_cast<int>(py))) + 1));
    }
  }
  const double sampleBytes = sizeof(OPJ_INT32) * (samples + (tiled ? tileSamples : 0));
  const double include = 2.0 * (p.layers + 1.0) * (levels + 1.0) * image->numcomps * precincts;
  return sampleBytes + kCodeBlockBytes * blocks + include;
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

// A component's samples as bytes (as unsignedSample, deeper samples scaled to 8 bits) into every
// `step`-th byte of out: one pass over the plane, with what the precision decides worked out once.
// Not traced for coverage: the loop over every sample has no branch worth it.
FPBASE_NO_COVERAGE void componentBytes(const opj_image_comp_t& c, size_t pixels, uint8_t* out, size_t step) {
  const int64_t add = c.sgnd && c.prec > 0 ? int64_t(1) << (c.prec - 1) : 0;
  const int64_t top = c.prec >= 31 ? INT32_MAX : (int64_t(1) << c.prec) - 1;
  const int shift = c.prec > 8 ? static_cast<int>(c.prec) - 8 : 0;
  const OPJ_INT32* d = c.data;
  for (size_t i = 0; i < pixels; ++i)
    out[i * step] = static_cast<uint8_t>(std::min(std::max(int64_t(d[i]) + add, int64_t(0)), top) >> shift);
}

// The samples handed out, in a block of the glue's allocator (made once, at its size).
struct SampleBlock {
  uint8_t* bytes = nullptr;
  size_t length = 0;
  SampleBlock() = default;
  SampleBlock(const SampleBlock&) = delete;
  SampleBlock& operator=(const SampleBlock&) = delete;
  ~SampleBlock() { std::free(bytes); }
  bool allocate(size_t n, bool zeroed = false) {
    std::free(bytes);
    bytes = static_cast<uint8_t*>(zeroed ? std::calloc(n ? n : 1, 1) : std::malloc(n ? n : 1));
    length = bytes ? n : 0;
    return bytes != nullptr;
  }
  uint8_t* data() { return bytes; }
  size_t size() const { return length; }
  uint8_t* release() {
    uint8_t* b = bytes;
    bytes = nullptr;
    length = 0;
    return b;
  }
};

bool interleave(const opj_image_t* image, SampleBlock& out) {
  const opj_image_comp_t* c = image->comps;
  const uint32_t n = image->numcomps;
  const size_t w = c[0].w, h = c[0].h, pixels = w * h;
  for (uint32_t i = 0; i < n; ++i)
    if (!c[i].data) return false;
  if (n == 1 || n == 4) {
    if (!out.allocate(pixels * n)) return false;
    for (uint32_t k = 0; k < n; ++k) componentBytes(c[k], pixels, out.data() + k, n);
    return true;
  }
  if (n != 3) return false;
  if (c[0].prec == 16) {
    if (!out.allocate(pixels * 6)) return false;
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
    if (!out.allocate(stride * h, true)) return false;
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x)
        out.data()[y * stride + x / 2] |= static_cast<uint8_t>((unsignedSample(c[0], y * w + x) & 0x0F) << (x % 2 ? 0 : 4));
    return true;
  }
  if (!out.allocate(pixels * 3)) return false;
  for (uint32_t k = 0; k < 3; ++k) componentBytes(c[k], pixels, out.data() + k, 3);
  return true;
}

// A stream read up to the end of the codestream's main header, and the image it describes.
struct Opened {
  std::vector<uint8_t> file;
  bool jp2 = false;
  MemoryIO io{&file, 0};
  std::unique_ptr<opj_codec_t, CodecDeleter> codec;
  std::unique_ptr<opj_stream_t, StreamDeleter> stream;
  std::unique_ptr<opj_image_t, ImageDeleter> image;
  int32_t colourType() const { return colourTypeOf(jp2 ? enumeratedColourSpace(file) : 0, image->numcomps); }
};

// Reads the headers and checks what decoding the image would cost: 0, kJpxTooLarge beyond the
// samples or the allocation budget, -1 for data that cannot be decoded.
int32_t openImage(std::istream* in, Opened& o) {
  int32_t kind = 0;
  if (Pdf_JpxSniff(in, &kind) != 0) return -1;
  o.jp2 = kind == 0;
  if (o.jp2) {
    if (Pdf_JpxFileType(in) == 0) return -1;
    int32_t comps = 0;
    if (Pdf_JpxReadImageHeader(in, &comps) < 0) return -1;
  }
  if (!readAll(in, o.file)) return -1;
  if (!tilesFit(o.file, o.jp2)) return -1;

  o.codec.reset(opj_create_decompress(o.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!o.codec) return -1;
  silence(o.codec.get());
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(o.codec.get(), &params)) return -1;
  // A codestream cut short is an error, not a blurred picture.
  opj_decoder_set_strict_mode(o.codec.get(), OPJ_TRUE);

  o.stream.reset(openReader(&o.io));
  if (!o.stream) return -1;
  opj_image_t* raw = nullptr;
  if (!opj_read_header(o.stream.get(), o.codec.get(), &raw)) {
    if (raw) opj_image_destroy(raw);
    return -1;
  }
  o.image.reset(raw);
  const uint32_t n = o.image->numcomps;
  if (n == 0 || n > 64) return -1;
  uint64_t samples = 0;
  for (uint32_t i = 0; i < n; ++i) samples += uint64_t(o.image->comps[i].w) * o.image->comps[i].h;
  if (samples == 0) return -1;
  if (samples > kMaxSamples || uint64_t(o.image->comps[0].w) * o.image->comps[0].h * n > kMaxSamples)
    return kJpxTooLarge;
  // The decoder may take what the largest image allowed takes in code blocks of 64 x 64:
  // its samples, and its code blocks (a third more for the lower resolutions).
  constexpr double kBudget = double(kMaxSamples) * (sizeof(OPJ_INT32) + kCodeBlockBytes * 4 / 3 / 4096);
  if (decodeBytes(o.codec.get(), o.image.get(), finestPartition(o.file, o.jp2, n)) > kBudget) return kJpxTooLarge;
  return 0;
}

int32_t decode(std::istream* in, uint8_t** block, int32_t* length, int32_t* colorType) {
  Opened o;
  if (const int32_t rc = openImage(in, o)) return rc;
  if (!opj_decode(o.codec.get(), o.stream.get(), o.image.get()) || !opj_end_decompress(o.codec.get(), o.stream.get()))
    return -1;
  if (!resample(o.image.get())) return -1;
  SampleBlock out;
  if (!interleave(o.image.get(), out) || out.size() > static_cast<size_t>(INT32_MAX)) return -1;
  *length = static_cast<int32_t>(out.size());
  *block = out.release();
  if (colorType) *colorType = o.colourType();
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

int32_t Pdf_JpxProbe(std::istream* in, int32_t* components, int32_t* colorType) {
  if (!in) return -1;
  try {
    jpx::Opened o;
    if (const int32_t rc = jpx::openImage(in, o)) return rc;
    if (components) *components = static_cast<int32_t>(o.image->numcomps);
    if (colorType) *colorType = o.colourType();
    return 0;
  } catch (...) {
    return -1;
  }
}

int32_t Pdf_JpxDecodeStream(std::istream* in, uint8_t** block, int32_t* length, int32_t* colorType, int32_t) {
  return Pdf_JpxDecode(in, block, length, colorType);
}

}  // extern "C"
