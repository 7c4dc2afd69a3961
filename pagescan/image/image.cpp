// Image XObjects and inline images: decoding, rasters and the raster files of the items.
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "content.h"
#include "imagesvc/gs_bmp_builder.h"
#include "imagesvc/gs_png.h"

namespace {

// A missing key or a reference that does not resolve gives the fallback. References are followed
// only with a doc: the inline-image scanner passes null while it works out the data size.
int32_t imInt(PdfDocTD* doc, const PdfValueTD& dict, const char* key, int32_t otherwise) {
  const PdfValueTD* v = dict.find(key);
  if (!v) return otherwise;
  PdfValueTD r;
  if (doc && v->kind == PdfValueTD::kRef) {
    if (Pdf_ResolveValue(doc, *v, r)) return otherwise;
    v = &r;
  }
  return v->toInt(otherwise);
}

// A missing key, a value of another kind and an unresolved reference all count as false.
bool imBool(const PdfValueTD& dict, const char* key) {
  const PdfValueTD* v = dict.find(key);
  return v && v->kind == PdfValueTD::kBool && v->number != 0;
}

// The colour space of an image: a name of the resources in force or a device family,
// an array, or a reference.
int imColourSpace(PdfDocTD* doc, PdfPageContentTD& page, const PdfValueTD& dict,
                  std::shared_ptr<const PdfColourSpaceTD>& cs) {
  // Callers test the result first and use cs only on 0, so a name that the lookup does not find
  // must come back as an error and not as a null space.
  const PdfValueTD* v = dict.find("ColorSpace");
  if (!v) return kPdfFunctionUnsupported;
  if (v->kind == PdfValueTD::kName) {
    cs = Pdf_LookupColourSpace(doc, page, v->text);
    return cs ? 0 : kPdfFunctionUnsupported;
  }
  return Pdf_ReadColourSpace(doc, *v, cs);
}

// Sample `index` of bit depth `bits` in a row.
inline uint32_t imSample(const uint8_t* row, int64_t index, int32_t bits) {
  // Samples are packed from the high bit down, and 16-bit ones have their high byte first. At 2
  // bits, index 5 lies in byte 5 >> 2 = 1 and is shifted right by 6 - 2 * 1 = 4. The caller must
  // make sure that the row is long enough.
  switch (bits) {
    case 8: return row[index];
    case 16: return static_cast<uint32_t>(row[2 * index]) << 8 | row[2 * index + 1];
    case 1: return (row[index >> 3] >> (7 - (index & 7))) & 1u;
    case 2: return (row[index >> 2] >> (6 - 2 * (index & 3))) & 3u;
    case 4: return (row[index >> 1] >> (4 - 4 * (index & 1))) & 15u;
    default: return 0;
  }
}

// Clamping comes before the scaling, so out-of-range values from a /Decode array cannot wrap in
// the byte. 0.5 gives 127.5, which lround takes to 128.
uint8_t imByte(float v) { return static_cast<uint8_t>(std::lround(std::min(std::max(v, 0.0f), 1.0f) * 255.0f)); }

// Nearest-neighbour scaling of a plane to the image's size.
std::vector<uint8_t> imResample(const std::vector<uint8_t>& plane, int32_t w, int32_t h, int32_t tw, int32_t th) {
  if (w == tw && h == th) return plane;
  std::vector<uint8_t> out(static_cast<size_t>(tw) * static_cast<size_t>(th));
  for (int32_t y = 0; y < th; ++y) {
    // The division rounds down, so the source index stays below h. Going from 2 samples to 5, the
    // targets 0 to 4 read the sources 0, 0, 0, 1, 1. The product is taken in 64 bits so that large
    // sizes do not overflow.
    const int64_t sy = static_cast<int64_t>(y) * h / th;
    for (int32_t x = 0; x < tw; ++x) {
      const int64_t sx = static_cast<int64_t>(x) * w / tw;
      out[static_cast<size_t>(y) * static_cast<size_t>(tw) + static_cast<size_t>(x)] =
          plane[static_cast<size_t>(sy * w + sx)];
    }
  }
  return out;
}

// The io pointer is the file vector that Pdf_WritePng registers, and each block libpng hands over
// is added to its end.
void imPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing to do: the written bytes are already in the vector.
void imPngFlush(png_structp) {}

// libpng's failures end the writing quietly; whether memory ran out is kept for the result.
struct ImPngFailure {
  // Set by imPngError and read after the jump back in Pdf_WritePng, which owns this record for as
  // long as the png struct lives.
  bool memory = false;
};
// libpng requires that an error handler does not return, so this one jumps to the setjmp in
// Pdf_WritePng. Only the first 13 characters, the length of "Out of memory", are compared, so
// longer messages with that beginning count too.
[[noreturn]] void imPngError(png_structp png, png_const_charp message) {
  if (auto* f = static_cast<ImPngFailure*>(png_get_error_ptr(png)))
    f->memory = message && std::strncmp(message, "Out of memory", 13) == 0;
  png_longjmp(png, 1);
}
// Warnings are dropped and the writing goes on.
void imPngWarning(png_structp, png_const_charp) {}

// The fax decoder writes 0 for black: data of a BlackIs1 fax stream are complemented.
void imBlackIs1(const PdfFilterListTD& filters, size_t run, std::vector<uint8_t>& data) {
  // Only the first `run` records count. Each fax record with the low bit of BlackIs1 set flips
  // every byte, 0x0F to 0xF0 for example, so two such records would cancel out.
  for (size_t i = 0; i < run && i < filters.records.size(); ++i)
    if (filters.records[i].kind == FT_CCITTFAX && (filters.records[i].para.BlackIs1 & 1))
      for (auto& b : data) b = static_cast<uint8_t>(~b);
}

// What the filter chain takes from an image: its size, depth, colour space and
// /Decode, and the scales it is drawn with under the current state.
PdfImageFilterArgsTD imFilterArgs(PdfDocTD* doc, PdfPageContentTD& page, const PdfValueTD& dict,
                                  const PdfColourSpaceTD* cs, PdfImageTD& image) {
  // The result goes to the filter chain, while the scales are written straight into `image`. A
  // width or height of 0 leaves the matching scale as it was, which avoids a division by zero.
  PdfImageFilterArgsTD a;
  a.width = imInt(doc, dict, "Width", 0);
  a.height = imInt(doc, dict, "Height", 0);
  const bool stencil = imBool(dict, "ImageMask");
  // A stencil has one bit and one component whatever its dictionary says, so its colour space is
  // ignored here as well.
  a.bitsPerComponent = stencil ? 1 : imInt(doc, dict, "BitsPerComponent", 8);
  a.components = cs && !stencil ? cs->components : 1;
  a.colourSpaceKind = cs && !stencil ? cs->kind : 0;
  if (const PdfValueTD* d = dict.find("Decode"))
    if (d->kind == PdfValueTD::kArray) a.decodeCount = static_cast<int32_t>(d->items.size());
  const float* m = page.state().ctm;
  // The larger of the two matrix entries wins and keeps its sign, which also covers images turned
  // by 90 degrees. With the matrix [0 200 -100 0] and a 400 by 50 image, scaleX is 200 / 400 = 0.5
  // and scaleY is 100 / 50 = 2.
  if (a.width) image.scaleX = (std::fabs(m[0]) > std::fabs(m[1]) ? m[0] : m[1]) / static_cast<float>(a.width);
  if (a.height) image.scaleY = (std::fabs(m[3]) > std::fabs(m[2]) ? m[3] : -m[2]) / static_cast<float>(a.height);
  return a;
}

// The decoded samples of an image's data through its filters; the stream's JPEG when
// it can go as it is: `name` not empty (a mask is always decoded) and the chain agrees.
int imDecodeData(PdfDocTD* doc, PdfBufferTD& raw, PdfFilterListTD& filters, const PdfImageFilterArgsTD& args,
                 PdfImageTD& image, const std::string& name, PdfImageSourceTD& source) {
  // The name doubles as a switch: an empty one tells the filter chain that a JPEG has to be
  // decoded, and a longer one than the field holds is cut.
  std::strncpy(image.name, name.c_str(), sizeof image.name - 1);
  // Only the first filter is looked at. Pdf_ImageToRaster uses the flag to flip one-bit samples.
  source.jbig2 = !filters.records.empty() && filters.records.front().kind == FT_JBIG2;
  PdfBufferTD work{};
  int32_t jpegSeen = 0, colorKind = 0;
  // The chain leaves its result in `raw`, with `work` as its second buffer. Both are freed here on
  // success and on failure, so the caller must not use `raw` afterwards.
  const int rc = Pdf_DecodeImageFilters(doc, &raw, &work, filters, image, &jpegSeen, &colorKind, args);
  Pdf_FreeBuffer(&work);
  source.jpeg = rc == 0 && image.kind == PDF_IMAGE_JPEG;
  // Remembers that a DCT stream was turned into samples, which later makes Pdf_MakeImageFile
  // encode them as JPEG again.
  source.dctDecoded = !source.jpeg && jpegSeen != 0;
  if (rc == 0 && raw.length > 0) source.data.assign(raw.data, raw.data + raw.length);
  Pdf_FreeBuffer(&raw);
  // A JPEG kept as it is holds compressed bytes and not samples, so complementing it would destroy
  // the file.
  if (!source.jpeg) imBlackIs1(filters, filters.records.size(), source.data);
  return rc;
}

// Reads a stream object's data (see imDecodeData).
int imReadStream(PdfDocTD* doc, PdfPageContentTD& page, const PdfRefTD& ref, const PdfColourSpaceTD* cs,
                 const std::string& name, PdfImageSourceTD& source) {
  // source.dict must be filled before the call, since the size, depth and /Decode come from it.
  // `raw` is freed here only when reading fails; otherwise imDecodeData frees it.
  PdfBufferTD raw{};
  PdfFilterListTD filters;
  int rc = Pdf_ReadStreamObject(doc, ref.objectNumber, ref.generation, &raw, &filters);
  if (rc) {
    Pdf_FreeBuffer(&raw);
    return rc;
  }
  PdfImageTD image;
  const PdfImageFilterArgsTD args = imFilterArgs(doc, page, source.dict, cs, image);
  rc = imDecodeData(doc, raw, filters, args, image, name, source);
  // Every decoding failure becomes PDF_ERR_NOT_FOUND, so callers see an unreadable image whatever
  // the cause.
  return rc ? PDF_ERR_NOT_FOUND : 0;
}

// An alpha plane of the image's size from its /SMask or /Mask stream or colour key.
int imAlpha(PdfDocTD* doc, PdfPageContentTD& page, const PdfImageSourceTD& source, const PdfRasterTD& image,
            std::vector<uint8_t>& alpha, int depth) {
  // An empty plane means that the image has no alpha. A mask that cannot be used returns 0 with
  // the plane still empty, so the image is drawn opaque and not lost.
  alpha.clear();
  const PdfValueTD* smask = source.dict.find("SMask");
  const PdfValueTD* mask = source.dict.find("Mask");
  // A referenced /SMask wins over /Mask. An /SMask of another kind, such as the name None, is
  // passed over and /Mask gets its turn.
  const bool soft = smask && smask->kind == PdfValueTD::kRef;
  if (soft || (mask && mask->kind == PdfValueTD::kRef)) {
    if (depth > 0) return 0;  // a mask of a mask is not followed
    const PdfRefTD ref = soft ? smask->ref : mask->ref;
    PdfImageSourceTD m;
    if (Pdf_ReadObjectTree(doc, ref, m.dict) || !m.dict.isStream) return 0;  // an unusable mask is left off
    if (soft) {
      // The mask's own entries are removed first, so that a lookup finds the appended DeviceGray.
      // The raster then gets one channel, which can serve directly as alpha.
      m.dict.entries.erase(std::remove_if(m.dict.entries.begin(), m.dict.entries.end(),
                                          [](const auto& e) { return e.first == "ColorSpace" || e.first == "ImageMask"; }),
                           m.dict.entries.end());
      PdfValueTD gray;
      gray.kind = PdfValueTD::kName;
      gray.text = "DeviceGray";
      m.dict.entries.emplace_back("ColorSpace", gray);
    } else {
      // Marking the mask as a stencil makes the later steps read it as one bit and one component,
      // without a colour space.
      PdfValueTD yes;
      yes.kind = PdfValueTD::kBool;
      yes.number = 1;
      m.dict.entries.emplace_back("ImageMask", yes);
    }
    std::shared_ptr<const PdfColourSpaceTD> mcs;
    // If the space cannot be read, a null pointer goes on to imFilterArgs, which then assumes one
    // component.
    if (soft && imColourSpace(doc, page, m.dict, mcs)) mcs.reset();
    // The empty name forces a JPEG mask to be decoded, because samples are needed here.
    if (imReadStream(doc, page, ref, mcs.get(), std::string(), m)) return 0;
    PdfRasterTD r;
    if (Pdf_ImageToRaster(doc, page, m, r) || r.channels != 1) return 0;
    // A stencil's painted samples (0) are the shown ones.
    if (!soft)
      for (auto& b : r.pixels) b = b == 0 ? 255 : 0;
    // A mask often has another resolution than its image. Pdf_WritePng reads alpha with the
    // image's own width and height, so the plane is scaled to that size.
    alpha = imResample(r.pixels, r.width, r.height, image.width, image.height);
    return 0;
  }
  if (mask && mask->kind == PdfValueTD::kArray) {
    // Colour key: samples whose every component lies in its range are not shown.
    const std::vector<float> key = Pdf_ValueNumbers(*mask);
    std::shared_ptr<const PdfColourSpaceTD> cs;
    if (imColourSpace(doc, page, source.dict, cs)) return 0;
    const int32_t n = cs->components;
    const int32_t bits = imInt(doc, source.dict, "BitsPerComponent", 8);
    // The key holds a low and a high bound for each component, so an RGB image needs six numbers.
    // A shorter key is ignored as a whole.
    if (static_cast<int32_t>(key.size()) < 2 * n) return 0;
    // Rows start on a byte boundary: 5 pixels of 3 components at 4 bits are 60 bits, which take 8
    // bytes.
    const int64_t rowBytes = (static_cast<int64_t>(image.width) * n * bits + 7) / 8;
    alpha.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 255);
    for (int32_t y = 0; y < image.height; ++y) {
      const int64_t at = y * rowBytes;
      // Rows that the data do not fully cover keep the 255 set above and stay opaque.
      if (at + rowBytes > static_cast<int64_t>(source.data.size())) break;
      const uint8_t* row = source.data.data() + at;
      for (int32_t x = 0; x < image.width; ++x) {
        bool inside = true;
        for (int32_t c = 0; c < n && inside; ++c) {
          // The comparison uses the raw samples, before /Decode and before any colour conversion.
          // With the ranges 250 to 255 for all of RGB, (252, 253, 254) is hidden, but (252, 253,
          // 249) is shown because one component is outside.
          const float s = static_cast<float>(imSample(row, static_cast<int64_t>(x) * n + c, bits));
          inside = s >= key[static_cast<size_t>(2 * c)] && s <= key[static_cast<size_t>(2 * c + 1)];
        }
        if (inside) alpha[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] = 0;
      }
    }
  }
  return 0;
}

// Expanded names of inline-image keys and values.
const char* imLongKey(const std::string& k) {
  static const char* const kKeys[][2] = {{"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},
                                         {"DP", "DecodeParms"}, {"F", "Filter"}, {"H", "Height"}, {"IM", "ImageMask"},
                                         {"I", "Interpolate"}, {"W", "Width"}, {"L", "Length"}};
  // Only exact short forms match. For any other key the null result tells the caller to keep the
  // key as written.
  for (const auto& p : kKeys)
    if (k == p[0]) return p[1];
  return nullptr;
}

// `filter` selects the table, so filter names and colour space names are expanded apart from each
// other. Arrays are walked recursively: /Filter [/A85 /Fl] becomes [/ASCII85Decode /FlateDecode],
// and both names in [/I /RGB 255 ...] are expanded. Strings and numbers stay as they are.
void imLongValue(PdfValueTD& v, bool filter) {
  static const char* const kSpaces[][2] = {{"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"},
                                           {"I", "Indexed"}};
  static const char* const kFilters[][2] = {{"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"}, {"LZW", "LZWDecode"},
                                            {"Fl", "FlateDecode"}, {"RL", "RunLengthDecode"},
                                            {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}};
  if (v.kind == PdfValueTD::kArray) {
    for (auto& item : v.items) imLongValue(item, filter);
    return;
  }
  if (v.kind != PdfValueTD::kName) return;
  if (filter) {
    for (const auto& p : kFilters)
      if (v.text == p[0]) v.text = p[1];
  } else {
    for (const auto& p : kSpaces)
      if (v.text == p[0]) v.text = p[1];
  }
}

void imSetParms(FilterPropTD& record, const PdfValueTD* parms) {
  // The defaults go in first, so keys that are missing or of an unexpected kind keep them.
  Pdf_SetDecodeParmsDefaults(record);
  if (!parms || parms->kind != PdfValueTD::kDict) return;
  auto get = [&](const char* k, int32_t& into) {
    if (const PdfValueTD* v = parms->find(k)) {
      // Booleans are stored as 0 or 1 because the record's fields are integers; BlackIs1 and
      // EncodedByteAlign are normally written as booleans.
      if (v->kind == PdfValueTD::kBool) into = v->number != 0;
      else if (v->isNumber()) into = v->toInt(into);
    }
  };
  get("Predictor", record.para.Predictor);
  get("Colors", record.para.Colors);
  get("BitsPerComponent", record.para.BitsPerComponent);
  get("Columns", record.para.Columns);
  get("K", record.para.K);
  get("Rows", record.para.Rows);
  get("BlackIs1", record.para.BlackIs1);
  get("EncodedByteAlign", record.para.EncodedByteAlign);
  get("EarlyChange", record.para.EarlyChange);
}

// These are the six white-space characters of PDF: null, tab, line feed, form feed, carriage
// return and space. The scanner needs them to tell the keywords ID and EI from the same letters
// inside other data.
bool imWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Makes the item of a decoded image under the current state.
int imAddItem(PdfDocTD* doc, PdfPageContentTD& page, PdfImageSourceTD& source, const std::string& name,
              int32_t objectNumber) {
  const PdfGStateTD& state = page.state();
  PdfImageItemTD item;
  const float* m = state.ctm;
  // A second drawing of an image object copies the first raster.
  const PdfImageItemTD* earlier = nullptr;
  // Number 0 stands for an inline or joined image, which has no object to be recognised by and is
  // therefore not reused. `earlier` points into page.images, so nothing may be added to that list
  // until its fields have been copied.
  if (objectNumber > 0)
    for (const auto& im : page.images)
      if (im.objectNumber == objectNumber) earlier = &im;
  int32_t width = 0, height = 0;
  if (earlier) {
    item.bytes = earlier->bytes;
    item.format = earlier->format;
    width = static_cast<int32_t>(earlier->record.width);
    height = static_cast<int32_t>(earlier->record.height);
  } else {
    // The raster is made only on the first drawing. An empty file without an error means that
    // there is nothing to show: neither an item nor a list mark is added then.
    if (int rc = Pdf_MakeImageFile(doc, page, state, source, item.format, item.bytes)) return rc;
    if (item.bytes.empty()) return 0;
    width = imInt(doc, source.dict, "Width", 0);
    height = imInt(doc, source.dict, "Height", 0);
  }
  PdfImageTD& r = item.record;
  r.decoder[0] = objectNumber;
  r.width = static_cast<float>(width);
  r.height = static_cast<float>(height);
  // The scales start at 1, so an image of width or height 0 keeps a usable value and no division
  // by zero takes place.
  r.scaleX = r.scaleY = 1.0f;
  if (width != 0) r.scaleX = (std::fabs(m[0]) > std::fabs(m[1]) ? m[0] : m[1]) / static_cast<float>(width);
  if (height != 0) r.scaleY = (std::fabs(m[3]) > std::fabs(m[2]) ? m[3] : -m[2]) / static_cast<float>(height);
  r.extra[0] = m[1];
  r.extra[1] = m[2];
  r.x = m[4];
  r.y = m[5];
  // Only x and y are converted to page coordinates. The matrix copied below stays as the state
  // holds it, and Pdf_JoinImageStrips relies on its unconverted origin.
  Pdf_ToPageCoordinates(doc, r.x, r.y);
  r.kind = item.format;
  std::copy(m, m + 6, r.matrix);
  std::strncpy(r.name, name.c_str(), sizeof r.name - 1);
  item.objectNumber = objectNumber;
  Pdf_GatherClipIndices(page, item.clipIndices);
  // The item has to be in the list before its mark is recorded, because the mark carries its
  // index, size() - 1. The number that comes back is stored through back(), as `item` has been
  // moved from.
  page.images.push_back(std::move(item));
  page.images.back().record.itemNumber =
      Pdf_RecordListMark(page, PDF_ITEM_IMAGE, static_cast<int32_t>(page.images.size()) - 1);
  return 0;
}

// The BMP file of a raster without alpha: a black and white raster at one bit a pixel
// (palette black, white), other gray rasters at 8 bits, colour at 24. The file size, or
// GS_BuildBmp's 0 or -2.
int32_t imBuildBmp(const PdfRasterTD& raster, std::vector<uint8_t>& file) {
  // The size check matters for the packing below, which reads w * h bytes without further tests.
  const size_t w = static_cast<size_t>(raster.width), h = static_cast<size_t>(raster.height);
  bool oneBit = raster.oneBit && raster.channels == 1 && raster.pixels.size() == w * h;
  // A /Decode array can turn one-bit samples into grays other than 0 and 255. One bit would lose
  // them, so such a raster is written at 8 bits.
  if (oneBit)
    oneBit = std::all_of(raster.pixels.begin(), raster.pixels.end(), [](uint8_t v) { return v == 0 || v == 255; });
  std::vector<uint8_t> packed;
  const uint8_t* data = raster.pixels.data();
  size_t bytes = raster.pixels.size();
  if (oneBit) {
    // Rows are packed to whole bytes here, so a width of 10 takes 2 bytes.
    const size_t row = (w + 7) / 8;
    packed.assign(row * h, 0);
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* src = raster.pixels.data() + y * w;
      uint8_t* dst = packed.data() + y * row;
      // Whole bytes in a fixed count of steps, so that the compiler unrolls them.
      const size_t whole = w / 8;
      for (size_t b = 0; b < whole; ++b) {
        uint32_t bits = 0;
        // The low bit of 0 is 0 and that of 255 is 1, which matches the palette's black and white.
        // The leftmost pixel goes to the highest bit.
        for (size_t k = 0; k < 8; ++k) bits |= (src[8 * b + k] & 1u) << (7 - k);
        dst[b] = static_cast<uint8_t>(bits);
      }
      if (whole < row) {
        uint32_t bits = 0;
        // The last byte of a width that is not a multiple of 8. At width 10 the pixels 8 and 9 go
        // to bits 7 and 6, and the other six bits stay 0.
        for (size_t k = 0; 8 * whole + k < w; ++k) bits |= (src[8 * whole + k] & 1u) << (7 - k);
        dst[whole] = static_cast<uint8_t>(bits);
      }
    }
    data = packed.data();
    bytes = packed.size();
  }
  unsigned char* bmp = nullptr;
  const int32_t size = QXGraphicService_NS::GS_BuildBmp(data, static_cast<int32_t>(bytes), nullptr, oneBit ? 1 : 8,
                                                        raster.width, raster.height, 0, 0, raster.channels, &bmp);
  const bool built = size > 0 && bmp;
  if (built) file.assign(bmp, bmp + size);
  // The builder's buffer belongs to this function and has been copied by now. It is freed on
  // failure too, as free accepts null.
  std::free(bmp);
  return built ? size : (size == -2 ? -2 : 0);
}

// The raster of a BMP item (1-bit black and white, 8-bit gray or 24-bit) or of a JPEG item.
bool imItemRaster(const PdfImageItemTD& im, PdfRasterTD& r) {
  const std::vector<uint8_t>& f = im.bytes;
  if (im.format == PDF_IMAGE_JPEG) {
    // The JPEG bytes are run through the DCT filter to get samples back, with default parameters.
    PdfBufferTD in{}, out{};
    FilterPropTD record{};
    record.kind = FT_DCT;
    Pdf_SetDecodeParmsDefaults(record);
    Pdf_BufferAppend(&in, f.data(), static_cast<int32_t>(f.size()));
    const int rc = Pdf_DecodeFilterStep(&in, &out, record, nullptr);
    r.width = static_cast<int32_t>(im.record.width);
    r.height = static_cast<int32_t>(im.record.height);
    const int64_t area = static_cast<int64_t>(r.width) * r.height;
    // The channel count follows from the decoded length: a 100 by 20 image gives 2000 bytes in
    // gray and 6000 in RGB. Any other length gives 0 and makes the function fail.
    r.channels = area > 0 && out.length == area ? 1 : (area > 0 && out.length == 3 * area ? 3 : 0);
    if (rc == 0 && r.channels) r.pixels.assign(out.data, out.data + out.length);
    Pdf_FreeBuffer(&in);
    Pdf_FreeBuffer(&out);
    return rc == 0 && r.channels != 0;
  }
  // 54 bytes are the file header of 14 and the info header of 40, so the fixed fields read below
  // lie inside the file.
  if (im.format != PDF_IMAGE_BMP || f.size() < 54) return false;
  // BMP numbers are stored with the low byte first.
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | f[at + 3] << 24); };
  const uint32_t offset = u32(10);
  r.width = static_cast<int32_t>(u32(18));
  r.height = static_cast<int32_t>(u32(22));
  const int bpp = f[28] | f[29] << 8;
  if ((bpp != 1 && bpp != 8 && bpp != 24) || r.width <= 0 || r.height <= 0) return false;
  r.channels = bpp == 24 ? 3 : 1;
  r.oneBit = bpp == 1;
  // The pixels must begin after the headers and the full palette, 2 or 256 entries of 4 bytes.
  // This keeps every palette lookup in the loop inside the file, whatever the pixel value.
  if (offset < 54 + (bpp == 1 ? 8u : bpp == 8 ? 1024u : 0u)) return false;
  // BMP rows are padded to 4 bytes: 33 pixels at one bit take 8 bytes, and 5 pixels at 24 bits
  // take 16 and not 15.
  const size_t row = bpp == 1 ? (static_cast<size_t>(r.width) + 31) / 32 * 4
                              : (static_cast<size_t>(r.width) * static_cast<size_t>(r.channels) + 3) / 4 * 4;
  if (offset + row * static_cast<size_t>(r.height) > f.size()) return false;
  r.pixels.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * static_cast<size_t>(r.channels));
  for (int32_t y = 0; y < r.height; ++y) {
    // BMP stores the bottom row first, while a raster starts at the top, so the rows are read in
    // reverse.
    const uint8_t* src = f.data() + offset + row * static_cast<size_t>(r.height - 1 - y);
    uint8_t* dst = r.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(r.width) * static_cast<size_t>(r.channels);
    for (int32_t x = 0; x < r.width; ++x) {
      // A palette entry is blue, green, red and a spare byte. The red byte stands for the gray
      // value, since the palettes belong to black and white or gray rasters.
      if (bpp == 1) dst[x] = f[54 + 4 * (src[x >> 3] >> (7 - (x & 7)) & 1) + 2];
      else if (bpp == 8) dst[x] = f[54 + 4 * src[x] + 2];
      else dst[3 * x] = src[3 * x + 2], dst[3 * x + 1] = src[3 * x + 1], dst[3 * x + 2] = src[3 * x];
    }
  }
  return true;
}

}  // namespace

// Joins images that were cut into thin strips lying one under the other. Each round takes the item
// at i, extends the run up to j while the next item continues it, and moves either the single item
// or one joined BMP to `out`. List order matters: only neighbours in the list are joined.
int Pdf_JoinImageStrips(PdfDocTD* doc, PdfPageContentTD& page) {
  std::vector<PdfImageItemTD> out;
  auto& list = page.images;
  for (size_t i = 0; i < list.size();) {
    PdfImageItemTD& first = list[i];
    const PdfImageTD& f = first.record;
    size_t j = i + 1;
    PdfRasterTD joined;
    bool started = false;
    // A strip: a BMP or JPEG no more than 100 pixels in one direction.
    const bool strip = (first.format == PDF_IMAGE_BMP || first.format == PDF_IMAGE_JPEG) &&
                       !(f.width > 100 && f.height > 100) && first.bytes.size() >= 3;
    const PdfImageItemTD* cur = &first;
    // `scaled` adds up the drawn heights, `rows` the pixel heights, and lastF follows the origin
    // of the lowest strip so far.
    float scaled = 0, lastF = f.matrix[5];
    int32_t rows = 0;
    while (strip && j < list.size()) {
      const PdfImageItemTD& next = list[j];
      const PdfImageTD& n = next.record;
      const float h = std::fabs(n.height * n.scaleY);
      // Positive when the next strip starts lower on the page than the current one.
      const float dy = cur->record.matrix[5] - n.matrix[5];
      // The next strip must have the same left edge, pixel width and format, be drawn less than 35
      // high and leave a gap of at most 3. With origins at 700 and 690 and a drawn height of 10,
      // dy is 10, which is within 13.
      if (!(std::fabs(n.matrix[4] - cur->record.matrix[4]) < 0.1f && dy > 0 && dy <= h + 3 &&
            n.width == cur->record.width && h < 35 && next.format == first.format))
        break;
      PdfRasterTD piece;
      if (!imItemRaster(next, piece)) break;
      // The first strip is decoded only once a follower has been found and decoded, which spares
      // lone images the work.
      if (!started) {
        if (!imItemRaster(first, joined)) break;
        scaled = std::fabs(f.height * f.scaleY);
        rows = joined.height;
        started = true;
      }
      if (piece.channels != joined.channels || piece.width != joined.width) break;
      // Rasters run from the top down, so the lower strip's pixels go behind those already joined.
      // Equal width and channels, checked just above, make this plain append correct.
      joined.pixels.insert(joined.pixels.end(), piece.pixels.begin(), piece.pixels.end());
      // One gray piece is enough to give up the one-bit form for the whole image.
      joined.oneBit = joined.oneBit && piece.oneBit;
      joined.height += piece.height;
      rows += piece.height;
      scaled += h;
      lastF = n.matrix[5];
      cur = &next;
      ++j;
    }
    // No follower: the item goes through unchanged, with its original bytes and object number.
    if (!started) {
      out.push_back(std::move(list[i]));
      ++i;
      continue;
    }
    std::vector<uint8_t> file;
    const int32_t size = imBuildBmp(joined, file);
    // When no BMP can be built, the strips are kept as separate items, and i moves past them so
    // that the loop goes on behind the run. Only lack of memory ends the join.
    if (size <= 0) {
      for (; i < j; ++i) out.push_back(std::move(list[i]));
      if (size == -2) return PDF_ERR_MEMORY;
      continue;
    }
    PdfImageItemTD item = std::move(list[i]);
    item.bytes = std::move(file);
    item.format = PDF_IMAGE_BMP;
    PdfImageTD& r = item.record;
    r.kind = PDF_IMAGE_BMP;
    r.height = static_cast<float>(rows);
    // Strips of 20 and 10 rows drawn at 0.5 give 30 rows and a height of 15, so the scale stays
    // 0.5. The sign of the first strip is kept.
    r.scaleY = (f.scaleY < 0 ? -scaled : scaled) / static_cast<float>(rows);
    // The joined image spans from the last strip's origin up to the first strip's top.
    r.matrix[3] = f.matrix[3] < 0 ? -scaled : scaled;
    r.matrix[5] = lastF;
    r.x = r.matrix[4];
    r.y = lastF;
    Pdf_ToPageCoordinates(doc, r.x, r.y);
    item.objectNumber = 0;  // no longer one object's raster
    out.push_back(std::move(item));
    // Continues behind the last strip that was joined.
    i = j;
  }
  list = std::move(out);
  return 0;
}

// Turns decoded samples into 8-bit gray or RGB in three stages: check the dictionary, set up the
// /Decode ranges, then convert either through a table or pixel by pixel. raster.alpha is not
// filled here; Pdf_MakeImageFile adds it.
int Pdf_ImageToRaster(PdfDocTD* doc, PdfPageContentTD& page, const PdfImageSourceTD& source, PdfRasterTD& raster) {
  const PdfValueTD& d = source.dict;
  const int32_t w = imInt(doc, d, "Width", 0), h = imInt(doc, d, "Height", 0);
  // The product is taken in 64 bits and bounded before anything is allocated, so every size
  // computed below starts from a limited pixel count.
  if (w < 1 || h < 1 || static_cast<int64_t>(w) * h > kPdfMaxImagePixels) return PDF_ERR_NOT_FOUND;
  const bool stencil = imBool(d, "ImageMask");
  std::shared_ptr<const PdfColourSpaceTD> cs;
  int32_t bits = stencil ? 1 : imInt(doc, d, "BitsPerComponent", 8);
  if (!stencil && imColourSpace(doc, page, d, cs)) return PDF_ERR_NOT_FOUND;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return PDF_ERR_NOT_FOUND;
  const int32_t n = stencil ? 1 : cs->components;
  // 32 is the size of the component array `v` used by the general loop.
  if (n < 1 || n > 32) return PDF_ERR_NOT_FOUND;
  // Every row starts on a new byte: 10 pixels at one bit take 2 bytes.
  const int64_t rowBytes = (static_cast<int64_t>(w) * n * bits + 7) / 8;
  // Short data read as zeros.
  std::vector<uint8_t> padded;
  const uint8_t* data = source.data.data();
  // The copy is made only when data are missing. Both conversion loops read full rows without a
  // bounds check and depend on this padding.
  if (static_cast<int64_t>(source.data.size()) < rowBytes * h) {
    padded = source.data;
    padded.resize(static_cast<size_t>(rowBytes * h), 0);
    data = padded.data();
  }
  // 16-bit samples keep their high byte, as the 8-bit rasters are made.
  const float maxSample = bits == 16 ? 255.0f : static_cast<float>((1u << bits) - 1);
  // The Decode ranges; Indexed samples are indices.
  const bool indexed = cs && cs->kind == PDF_CS_INDEXED;
  std::vector<float> decode(static_cast<size_t>(2 * n));
  // An Indexed image gets the range from 0 to the largest sample, so a sample maps to itself: at 8
  // bits, 7 * 255 / 255 = 7. Other spaces map to the range 0 to 1.
  for (int32_t c = 0; c < n; ++c) decode[static_cast<size_t>(2 * c) + 1] = indexed ? maxSample : 1.0f;
  // L runs from 0 to 100, and the a and b ranges come from the colour space.
  if (cs && cs->kind == PDF_CS_LAB) decode = {0, 100, cs->range[0], cs->range[1], cs->range[2], cs->range[3]};
  if (cs && cs->kind == PDF_CS_ICC)
    for (int32_t c = 0; c < n && c < 4; ++c)
      decode[static_cast<size_t>(2 * c)] = cs->range[2 * c], decode[static_cast<size_t>(2 * c) + 1] = cs->range[2 * c + 1];
  if (const PdfValueTD* dv = d.find("Decode"); dv && dv->kind == PdfValueTD::kArray) {
    const std::vector<float> given = Pdf_ValueNumbers(*dv);
    // A /Decode array that is too short is ignored as a whole, and extra numbers in a longer one
    // are not used.
    if (given.size() >= decode.size()) std::copy(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(decode.size()), decode.begin());
  }
  raster.width = w;
  raster.height = h;
  // A stencil has no colour space, so cs is null and must not be read. Treating it as gray sends
  // it through the table branch, which does not touch cs.
  const int32_t kind = stencil ? PDF_CS_GRAY : cs->kind;
  // Device samples go through the caller's profile of their family when one is set.
  const bool userProfile = !stencil && (kind == PDF_CS_GRAY || kind == PDF_CS_RGB || kind == PDF_CS_CMYK) &&
                           Pdf_UserTransformFor(doc, n);
  // A caller's profile delivers RGB even for gray samples, so the raster then needs three
  // channels.
  const bool gray = !userProfile && (kind == PDF_CS_GRAY || kind == PDF_CS_CALGRAY || (kind == PDF_CS_ICC && n == 1));
  raster.channels = gray ? 1 : 3;
  raster.oneBit = gray && bits == 1;
  raster.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(raster.channels), 0);
  // One-bit samples of a JBIG2 stream are flipped before /Decode is applied, in the table and in
  // the general loop alike.
  const bool invert = source.jbig2 && bits == 1;
  // Device-like samples of up to 8 bits: each component's bytes from a table of its
  // sample values, made with the same arithmetic as the general loop below.
  if (!userProfile && (gray || kind == PDF_CS_RGB || kind == PDF_CS_CALRGB) && bits <= 8 && n == raster.channels) {
    const uint32_t values = 1u << bits;
    std::vector<uint8_t> table(static_cast<size_t>(n) * values);
    for (int32_t c = 0; c < n; ++c) {
      const float lo = decode[static_cast<size_t>(2 * c)], hi = decode[static_cast<size_t>(2 * c) + 1];
      for (uint32_t k = 0; k < values; ++k) {
        const uint32_t sample = invert ? k ^ 1u : k;
        // At 2 bits, sample 1 gives 1 / 3, which is stored as 85. With /Decode [1 0] it gives 1 -
        // 1 / 3, stored as 170.
        table[static_cast<size_t>(c) * values + k] = imByte(lo + static_cast<float>(sample) * (hi - lo) / maxSample);
      }
    }
    const int64_t samples = static_cast<int64_t>(w) * n;
    std::vector<uint8_t> spread;  // one-bit rows: each byte value's eight pixels
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = data + y * rowBytes;
      uint8_t* out = raster.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(samples);
      if (bits == 8) {
        for (int64_t i = 0; i < samples; i += n)
          for (int32_t c = 0; c < n; ++c) out[i + c] = table[static_cast<size_t>(c) * values + row[i + c]];
      } else if (bits == 1 && n == 1) {
        // Eight pixels a byte, copied from the byte's spread: no branch on the pixels.
        if (spread.empty()) {
          // 2048 bytes, filled once at the first row. The byte 0x80 spreads to table[1] followed
          // by seven times table[0], so /Decode and the JBIG2 flip are already included.
          spread.resize(256 * 8);
          for (uint32_t v = 0; v < 256; ++v)
            for (uint32_t k = 0; k < 8; ++k) spread[v * 8 + k] = table[v >> (7 - k) & 1u];
        }
        const int64_t whole = samples >> 3;
        for (int64_t b = 0; b < whole; ++b) std::memcpy(out + 8 * b, &spread[size_t{row[b]} * 8], 8);
        // The pixels left over when the width is not a multiple of 8; copying a whole spread here
        // would run past the end of the row.
        for (int64_t x = whole * 8; x < samples; ++x) out[x] = table[row[x >> 3] >> (7 - (x & 7)) & 1];
      } else {
        for (int64_t i = 0; i < samples; i += n)
          for (int32_t c = 0; c < n; ++c) out[i + c] = table[static_cast<size_t>(c) * values + imSample(row, i + c, bits)];
      }
    }
    return 0;
  }
  // Remembers converted colours, since neighbouring pixels often repeat and a colour conversion
  // costs far more than a lookup.
  std::unordered_map<uint64_t, uint32_t> memo;
  // The key joins all samples of a pixel and must fit in 64 bits to be unique. Four components of
  // 8 bits take 32; five of 16 bits would need 80, so such images are converted without the memo.
  const bool keyed = static_cast<int64_t>(n) * bits <= 64;
  float v[32];
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = data + y * rowBytes;
    uint8_t* out = raster.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * static_cast<size_t>(raster.channels);
    for (int32_t x = 0; x < w; ++x) {
      uint64_t key = 0;
      for (int32_t c = 0; c < n; ++c) {
        uint32_t s = imSample(row, static_cast<int64_t>(x) * n + c, bits);
        // 0x8123 becomes 0x81 = 129 and is then divided by 255, the maximum chosen above for 16
        // bits.
        if (bits == 16) s >>= 8;
        if (invert) s ^= 1u;
        key = key << bits | s;
        const float lo = decode[static_cast<size_t>(2 * c)], hi = decode[static_cast<size_t>(2 * c) + 1];
        v[c] = lo + static_cast<float>(s) * (hi - lo) / maxSample;
      }
      // Reached by device-like images that the table does not handle, such as those with 16-bit
      // samples.
      if (!userProfile && (gray || kind == PDF_CS_RGB || kind == PDF_CS_CALRGB)) {
        // Device-like spaces: the decoded values themselves.
        for (int32_t c = 0; c < raster.channels; ++c) out[c] = imByte(v[c]);
      } else {
        auto hit = keyed ? memo.find(key) : memo.end();
        uint32_t rgb24;
        if (hit != memo.end()) {
          rgb24 = hit->second;
        } else {
          // A /Decode range can produce a fraction, but a palette needs a whole index.
          if (indexed) v[0] = std::round(v[0]);
          float rgb[3] = {0, 0, 0};
          if (userProfile) {
            // If the caller's profile cannot convert the colour, the built-in conversion takes
            // over.
            if (!Pdf_ConvertUserColour(doc, v, n, rgb)) Pdf_ColourToRgb(*cs, v, n, rgb);
          } else if (Pdf_ColourToRgb(*cs, v, n, rgb) != 0 && cs->none) {
            rgb[0] = rgb[1] = rgb[2] = 1;
          }
          rgb24 = static_cast<uint32_t>(imByte(rgb[0])) << 16 | static_cast<uint32_t>(imByte(rgb[1])) << 8 | imByte(rgb[2]);
          // Capped at 1,048,576 colours to limit memory. Later new colours are still converted,
          // just not remembered.
          if (keyed && memo.size() < (1u << 20)) memo.emplace(key, rgb24);
        }
        out[0] = static_cast<uint8_t>(rgb24 >> 16);
        out[1] = static_cast<uint8_t>(rgb24 >> 8);
        out[2] = static_cast<uint8_t>(rgb24);
      }
      out += raster.channels;
    }
  }
  return 0;
}

// Writes 8-bit gray or RGB, with an alpha channel if the raster has a plane. The pixels must hold
// width * height * channels bytes and a plane width * height, because the loop does not check.
int Pdf_WritePng(const PdfRasterTD& raster, std::vector<uint8_t>& file) {
  file.clear();
  const bool alpha = !raster.alpha.empty();
  ImPngFailure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, imPngError, imPngWarning);
  if (!png) return PDF_ERR_MEMORY;
  // Past libpng's own 1,000,000 pixels a side: the raster is bounded by kPdfMaxImagePixels.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, &info);
    return PDF_ERR_MEMORY;
  }
  // Any libpng error after this point comes back here through imPngError. The structs are released
  // and the half-written file is emptied, so a caller does not take it for a picture.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    file.clear();
    // Any other failure refuses this picture alone; the page goes on.
    return failure.memory ? PDF_ERR_MEMORY : PDF_ERR_ARGUMENT;
  }
  png_set_write_fn(png, &file, imPngWrite, imPngFlush);
  const int type = raster.channels == 1 ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                        : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height), 8, type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One channel more when there is alpha: an RGB pixel then takes 4 bytes in the row.
  const size_t ch = static_cast<size_t>(raster.channels) + (alpha ? 1 : 0);
  std::vector<uint8_t> row(static_cast<size_t>(raster.width) * ch);
  for (int32_t y = 0; y < raster.height; ++y) {
    const size_t base = static_cast<size_t>(y) * static_cast<size_t>(raster.width);
    for (int32_t x = 0; x < raster.width; ++x) {
      for (int32_t c = 0; c < raster.channels; ++c)
        row[static_cast<size_t>(x) * ch + static_cast<size_t>(c)] =
            raster.pixels[(base + static_cast<size_t>(x)) * static_cast<size_t>(raster.channels) + static_cast<size_t>(c)];
      // Alpha goes last in each pixel, as PNG expects it.
      if (alpha) row[static_cast<size_t>(x) * ch + ch - 1] = raster.alpha[base + static_cast<size_t>(x)];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return 0;
}

// Chooses the file format in a fixed order: an untouched JPEG, a PNG for a stencil, a PNG for an
// image with alpha, a JPEG for converted colours, and a BMP for the rest. A return of 0 with an
// empty file means that there is nothing to draw, and `format` may then be unset.
int Pdf_MakeImageFile(PdfDocTD* doc, PdfPageContentTD& page, const PdfGStateTD& state, PdfImageSourceTD& source,
                      int32_t& format, std::vector<uint8_t>& file) {
  file.clear();
  if (source.jpeg) {
    format = PDF_IMAGE_JPEG;
    // The bytes are moved and not copied, so source.data must not be used after this.
    file = std::move(source.data);
    return 0;
  }
  if (source.data.empty()) return 0;
  PdfRasterTD raster;
  if (int rc = Pdf_ImageToRaster(doc, page, source, raster)) return rc;
  if (imBool(source.dict, "ImageMask")) {
    // A stencil in the fill colour.
    PdfRasterTD paint;
    paint.width = raster.width;
    paint.height = raster.height;
    paint.channels = 3;
    const uint8_t rgb[3] = {imByte(state.fill.red), imByte(state.fill.green), imByte(state.fill.blue)};
    // The raster of a stencil has one channel, so its pixel count equals the alpha size and a
    // third of the RGB size.
    paint.pixels.resize(raster.pixels.size() * 3);
    paint.alpha.resize(raster.pixels.size());
    for (size_t i = 0; i < raster.pixels.size(); ++i) {
      std::memcpy(&paint.pixels[3 * i], rgb, 3);
      // Sample 0 paints and any other value is transparent. /Decode [1 0] reverses this without a
      // special case, as the raster has already applied it.
      paint.alpha[i] = raster.pixels[i] == 0 ? 255 : 0;
    }
    format = PDF_IMAGE_STENCIL_PNG;
    return Pdf_WritePng(paint, file);
  }
  // Runs after the raster is made, because a mask is scaled to the raster's size and a colour key
  // reads the original samples in source.data.
  if (int rc = imAlpha(doc, page, source, raster, raster.alpha, 0)) return rc;
  if (!raster.alpha.empty()) {
    format = PDF_IMAGE_PNG;
    return Pdf_WritePng(raster, file);
  }
  // 8-bit samples that had to be converted (four components, a DCT stream decoded for
  // its colours, Lab, Separation, DeviceN) go back to JPEG at quality 80, in the gray
  // or RGB the page shows.
  if (source.xobject && imInt(doc, source.dict, "BitsPerComponent", 8) == 8) {
    std::shared_ptr<const PdfColourSpaceTD> cs;
    const bool converted = imColourSpace(doc, page, source.dict, cs) == 0 && cs &&
                           (cs->components == 4 || source.dctDecoded || cs->kind == PDF_CS_LAB ||
                            cs->kind == PDF_CS_SEPARATION || cs->kind == PDF_CS_DEVICEN ||
                            cs->kind == PDF_CS_NCHANNEL);
    if (converted && (raster.channels == 1 || raster.channels == 3)) {
      PdfBufferTD in{}, out{};
      FilterPropTD record{};
      record.kind = FT_DCT;
      record.para.Columns = raster.width;
      record.para.Rows = raster.height;
      record.para.Colors = raster.channels;
      record.para.BitsPerComponent = 8;
      record.para.BlackIs1 = 80;  // the DCT encoder's quality
      int rc = Pdf_BufferAppend(&in, raster.pixels.data(), static_cast<int32_t>(raster.pixels.size()));
      if (!rc) rc = Pdf_EncodeFilterStep(&in, &out, record);
      // If the encoder fails for another reason than memory, the file stays empty and imAddItem
      // drops the image without an error.
      if (!rc && out.length > 0) file.assign(out.data, out.data + out.length);
      Pdf_FreeBuffer(&in);
      Pdf_FreeBuffer(&out);
      if (rc == PDF_ERR_MEMORY) return rc;
      // Nothing encoded: no item.
      format = PDF_IMAGE_JPEG;
      return 0;
    }
  }
  const int32_t size = imBuildBmp(raster, file);
  if (size <= 0) return size == -2 ? PDF_ERR_MEMORY : PDF_ERR_NOT_FOUND;
  format = PDF_IMAGE_BMP;
  return 0;
}

// Finds the image by its resource name, decodes it unless the page already holds its raster, and
// adds an item. Unreadable images give 0 so that the page continues; 5 means that the name is
// unknown or is not an image.
int Pdf_DrawImageXObject(PdfDocTD* doc, const std::string& name) {
  PdfPageContentTD& page = Pdf_PageContent(doc);
  PdfRefTD ref = {0, 0};
  // The search goes from the last resource level added back to the first, so an inner level hides
  // the same name further out. Pdf_ReadIconImage depends on this order.
  for (auto it = page.xobjects.rbegin(); it != page.xobjects.rend() && ref.objectNumber < 1; ++it) {
    auto f = it->find(name);
    if (f != it->end()) ref = f->second;
  }
  if (ref.objectNumber < 1) return 5;
  if (page.pageFlags & 0x100) return 0;  // images are not asked for
  try {
    PdfImageSourceTD source;
    source.xobject = true;
    // When the object is already on the page, `source` stays empty; imAddItem finds the same
    // object number and copies the earlier item's bytes.
    const bool drawn = std::any_of(page.images.begin(), page.images.end(),
                                   [&](const PdfImageItemTD& im) { return im.objectNumber == ref.objectNumber; });
    if (!drawn) {
      if (Pdf_ReadObjectTree(doc, ref, source.dict) || !source.dict.isStream) return 0;
      const PdfValueTD* st = source.dict.find("Subtype");
      if (!st || !st->isName("Image")) return 5;
      // The stream's JPEG goes as it is when nothing changes its samples.
      std::shared_ptr<const PdfColourSpaceTD> cs;
      const bool spaceRead = imColourSpace(doc, page, source.dict, cs) == 0;
      // Any of /Decode, a mask or a stencil changes what the samples show, so the JPEG must then
      // be decoded. spaceRead is tested before cs is used. Four-component ICC images are left out,
      // as they have to be converted to RGB.
      const bool plain = !source.dict.find("Decode") && !source.dict.find("SMask") && !source.dict.find("Mask") &&
                         !imBool(source.dict, "ImageMask") && spaceRead &&
                         (cs->kind == PDF_CS_GRAY || cs->kind == PDF_CS_RGB ||
                          (cs->kind == PDF_CS_ICC && cs->components != 4));
      // An unreadable image draws nothing; the page goes on.
      if (imReadStream(doc, page, ref, cs.get(), plain ? name : std::string(), source)) return 0;
    }
    const int rc = imAddItem(doc, page, source, name, ref.objectNumber);
    return rc == PDF_ERR_MEMORY ? rc : 0;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

// Reuses the page's normal drawing path for a single image: the page's lists are set aside, the
// image is drawn into empty ones, and the result is taken out. The caller sees the page unchanged.
bool Pdf_ReadIconImage(PdfDocTD* doc, const PdfRefTD& ref, PdfImageTD& image, std::vector<uint8_t>& bytes) {
  if (ref.objectNumber < 1) return false;
  PdfPageContentTD& page = Pdf_PageContent(doc);
  std::vector<PdfImageItemTD> images;
  // With an empty image list, the icon cannot be matched with a raster already on the page and is
  // decoded anew.
  images.swap(page.images);
  // A single fresh state stands in for the page's stack, so the page's matrix and colours do not
  // affect the icon.
  std::vector<PdfGStateTD> stack(1);
  stack.swap(page.stack);
  const int32_t current = page.current;
  page.current = 0;
  const size_t order = page.order.size();
  const int32_t orderNumber = page.orderNumber;
  static const std::string kName = "\x01icon";
  // Added as the last level, which Pdf_DrawImageXObject searches first.
  page.xobjects.push_back({{kName, ref}});
  struct Restore {
    PdfPageContentTD& page;
    std::vector<PdfImageItemTD>& images;
    std::vector<PdfGStateTD>& stack;
    int32_t current, orderNumber;
    size_t order;
    // A destructor does the restoring so that it also happens if the drawing throws. The swap
    // gives the page its own images back and leaves the icon in the local list.
    ~Restore() {
      page.xobjects.pop_back();
      page.images.swap(images);
      page.stack.swap(stack);
      page.current = current;
      page.order.resize(order);
      page.orderNumber = orderNumber;
    }
  };
  std::vector<PdfImageItemTD>& added = images;  // the page's list is back in `images` after the restore
  {
    Restore restore{page, images, stack, current, orderNumber, order};
    Pdf_DrawImageXObject(doc, kName);
  }
  // `images` now holds what the drawing added.
  if (added.size() != 1) return false;
  image = added.front().record;
  image.scaleX = image.scaleY = 1.0f;
  // The clip data belong to the page's drawing, so the icon keeps no pointer to them.
  image.clipCount = 0;
  image.clipRefs = nullptr;
  bytes = std::move(added.front().bytes);
  // The buffer only points into `bytes`. The caller must keep that vector alive and unchanged
  // while it uses image.data, and must not free the buffer.
  image.data = PdfBufferTD{static_cast<int32_t>(bytes.size()), 0, static_cast<int32_t>(bytes.size()),
                           bytes.empty() ? nullptr : bytes.data()};
  return true;
}

// Starts just after BI and works in steps: find ID, read the dictionary, find the end of the data,
// then decode. `pos` is moved past the image before any decoding, so the interpreter continues at
// the right place even if the image is dropped.
int Pdf_DrawInlineImage(PdfDocTD* doc, PdfBufferTD* buffer, int32_t& pos) {
  PdfPageContentTD& page = Pdf_PageContent(doc);
  // The dictionary: the bytes up to the ID keyword.
  const int32_t start = pos;
  int32_t id = -1;
  for (int32_t i = pos; i + 2 <= buffer->length; ++i) {
    const unsigned char* b = buffer->data;
    // ID counts only as a separate word: white space or a closing delimiter must come before it,
    // and white space or the end of the buffer after it.
    if (b[i] == 'I' && b[i + 1] == 'D' && (i == 0 || imWhite(b[i - 1]) || b[i - 1] == '>' || b[i - 1] == ']' ||
                                           b[i - 1] == ')') &&
        (i + 2 == buffer->length || imWhite(b[i + 2]))) {
      id = i;
      break;
    }
    if (b[i] == '(') {  // a string may hold "ID"
      int depth = 0;
      for (; i < buffer->length; ++i) {
        // A backslash skips the next byte, so an escaped parenthesis does not change the depth.
        // The string ends when the depth is back to 0.
        if (b[i] == '\\') ++i;
        else if (b[i] == '(') ++depth;
        else if (b[i] == ')' && --depth == 0) break;
      }
    }
  }
  if (id < 0) {
    // Without ID there is no way to tell where the data end, so the rest of the content is
    // consumed.
    pos = buffer->length;
    return 0;
  }
  PdfImageSourceTD source;
  // The added brackets make the bare key and value pairs a dictionary that the normal value reader
  // accepts.
  const std::string text = "<<" + std::string(reinterpret_cast<const char*>(buffer->data + start),
                                               static_cast<size_t>(id - start)) + ">>";
  PdfValueTD raw;
  const bool readable = Pdf_ReadValueText(text, raw) == 0 && raw.kind == PdfValueTD::kDict;
  for (auto& e : raw.entries) {
    const char* longName = imLongKey(e.first);
    std::string key = longName ? longName : e.first;
    // The key is expanded first, so that /F and /Filter both select the filter table.
    imLongValue(e.second, key == "Filter");
    source.dict.entries.emplace_back(std::move(key), std::move(e.second));
  }
  source.dict.kind = PdfValueTD::kDict;
  // The data: after the one white-space byte that follows ID, up to EI. Unfiltered
  // data of a known size end there; the end never lies before the start.
  const int32_t dataStart = std::min(id + 3, buffer->length);
  int32_t dataEnd = -1;
  const PdfValueTD* filter = source.dict.find("Filter");
  std::shared_ptr<const PdfColourSpaceTD> cs;
  if (readable && !filter) {
    const bool stencil = imBool(source.dict, "ImageMask");
    const int64_t w = imInt(nullptr, source.dict, "Width", 0), h = imInt(nullptr, source.dict, "Height", 0);
    const int64_t bits = stencil ? 1 : imInt(nullptr, source.dict, "BitsPerComponent", 8);
    int64_t n = 1;
    if (!stencil && imColourSpace(doc, page, source.dict, cs) == 0) n = cs->components;
    if (w > 0 && h > 0 && bits > 0 && bits <= 16 && w * h <= kPdfMaxImagePixels) {
      // A 10 by 4 one-bit image has rows of 2 bytes and so 8 bytes of data. A size that does not
      // fit in the buffer is not used, and the search for EI decides.
      const int64_t size = (w * n * bits + 7) / 8 * h;
      if (dataStart + size <= buffer->length) dataEnd = static_cast<int32_t>(dataStart + size);
    }
  }
  int32_t after = -1;  // the position after EI
  // With a known size the search starts behind the data, so the letters EI among the samples
  // cannot end the image early.
  for (int32_t i = dataEnd >= 0 ? dataEnd : dataStart; i + 2 <= buffer->length; ++i) {
    const unsigned char* b = buffer->data;
    if (b[i] == 'E' && b[i + 1] == 'I' && (i == dataStart || imWhite(b[i - 1]) || i == dataEnd) &&
        (i + 2 == buffer->length || imWhite(b[i + 2]))) {
      if (dataEnd < 0) {
        dataEnd = i;
        // One white-space byte before EI is a separator and not part of the data.
        if (dataEnd > dataStart && imWhite(b[dataEnd - 1])) --dataEnd;
      }
      after = i + 2;
      break;
    }
  }
  if (after < 0) after = buffer->length;
  // Reached with no end found when EI is missing: the data then run to the end of the buffer.
  if (dataEnd < dataStart) dataEnd = std::min(after, buffer->length);
  pos = after;
  // Tested only after `pos` is set, so a broken dictionary or a page read without images still
  // skips the data.
  if (!readable || (page.pageFlags & 0x100)) return 0;
  try {
    std::vector<uint8_t> data(buffer->data + dataStart, buffer->data + std::max(dataEnd, dataStart));
    // The filters, abbreviated or not, with their parameters.
    PdfFilterListTD filters;
    std::vector<const PdfValueTD*> names;
    if (filter && filter->kind == PdfValueTD::kName) names.push_back(filter);
    if (filter && filter->kind == PdfValueTD::kArray)
      for (const auto& f : filter->items) names.push_back(&f);
    const PdfValueTD* parms = source.dict.find("DecodeParms");
    for (size_t i = 0; i < names.size(); ++i) {
      const int32_t kind = Pdf_FilterKindOfName(names[i]->text.c_str());
      if (!Pdf_IsKnownFilterKind(kind)) return 0;  // an unknown filter: no image
      FilterPropTD record{};
      record.kind = kind;
      // An array of parameters is matched with the filters by position, and a filter beyond its
      // end gets the defaults. A single dictionary goes to every filter.
      const PdfValueTD* p = parms && parms->kind == PdfValueTD::kArray ? (i < parms->items.size() ? &parms->items[i] : nullptr) : parms;
      imSetParms(record, p);
      filters.records.push_back(record);
    }
    PdfBufferTD in{};
    if (!data.empty()) Pdf_BufferAppend(&in, data.data(), static_cast<int32_t>(data.size()));
    // Read again because the size calculation above does this only for unfiltered data. On failure
    // the null pointer makes imFilterArgs assume one component.
    if (imColourSpace(doc, page, source.dict, cs)) cs.reset();
    // An inline JPEG may stay one in gray and RGB without /Decode (the chain has the
    // last word); the record's name only tells the chain so.
    const bool plain = !source.dict.find("Decode") && cs && (cs->kind == PDF_CS_GRAY || cs->kind == PDF_CS_RGB);
    PdfImageTD image;
    const PdfImageFilterArgsTD args = imFilterArgs(doc, page, source.dict, cs.get(), image);
    // imDecodeData also frees `in`. A decoding error drops this image only, and the page goes on.
    if (imDecodeData(doc, in, filters, args, image, plain ? "BI" : "", source)) return 0;
    // Object number 0 keeps imAddItem from matching this image with an earlier one.
    const int r = imAddItem(doc, page, source, std::string(), 0);
    return r == PDF_ERR_MEMORY ? r : 0;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}
