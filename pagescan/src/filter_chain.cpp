// The /Filter value of a stream as its filter list, and the chain that runs the list
// over the stream's bytes. Decoders are the stream filter library's; DCT goes through
// the graphic service.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine.h"
#include "pagescan/pdf_items.h"
#include "filters/filters.h"
#include "imagesvc/gs_graphic.h"
#include "memstream/memstream.h"

int32_t Pdf_FilterKindOfName(const char* name) {
  struct Name {
    const char* full;
    const char* abbreviation;
    int32_t kind;
  };
  static const Name kNames[] = {
      {"FlateDecode", "Fl", FT_FLATE},         {"LZWDecode", "LZW", FT_LZW},
      {"ASCIIHexDecode", "AHx", FT_ASCIIHEX},  {"ASCII85Decode", "A85", FT_ASCII85},
      {"RunLengthDecode", "RL", FT_RUNLENGTH}, {"CCITTFaxDecode", "CCF", FT_CCITTFAX},
      {"DCTDecode", "DCT", FT_DCT},            {"JBIG2Decode", nullptr, FT_JBIG2},
      {"JPXDecode", nullptr, FT_JPX},
  };
  for (const Name& n : kNames)
    if (std::strcmp(name, n.full) == 0 || (n.abbreviation && std::strcmp(name, n.abbreviation) == 0)) return n.kind;
  return FT_UNKNOWN;
}

int Pdf_IsKnownFilterKind(int32_t kind) { return kind >= FT_FLATE && kind <= FT_JPX ? 1 : 0; }

void Pdf_SetDecodeParmsDefaults(FilterPropTD& r) {
  if (r.kind == FT_FLATE || r.kind == FT_LZW) {
    if (r.para.Colors <= 0) r.para.Colors = 1;
    if (r.para.Predictor <= 0) r.para.Predictor = 1;
    if (r.para.BitsPerComponent <= 0) r.para.BitsPerComponent = 8;
    if (r.para.Columns <= 0) r.para.Columns = 1;
  }
  if (r.kind == FT_LZW || r.kind == 0 || r.kind >= FT_UNKNOWN) r.para.EarlyChange = 1;
}

int Pdf_AddFilter(PdfFilterListTD& list, int32_t kind) {
  if (list.cursor >= 0 && static_cast<size_t>(list.cursor) < list.records.size()) {
    list.records[static_cast<size_t>(list.cursor)].kind = kind;
  } else {
    FilterPropTD r{};
    r.kind = kind;
    Pdf_SetDecodeParmsDefaults(r);
    list.records.push_back(r);
  }
  ++list.cursor;
  return 0;
}

int Pdf_ParseFilters(PdfDocTD* doc, PdfFilterListTD& list) {
  std::istream* s = doc->stream;
  std::string t;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  // A null value is an absent key: no filter.
  if (t == "null") return 0;
  if (t == "[") {
    list.records.push_back(FilterPropTD{});
    for (;;) {
      if (int rc = Pdf_ReadToken(s, t)) return rc;
      if (t == "]") break;
      if (t == "endobj" || t == ">>") return PDF_ERR_FILTER;
      const int32_t kind = Pdf_FilterKindOfName(t.c_str());
      if (!Pdf_IsKnownFilterKind(kind)) return PDF_ERR_FILTER;
      Pdf_AddFilter(list, kind);
      Pdf_SetDecodeParmsDefaults(list.records.back());
    }
    list.cursor = 0;
    return 0;
  }
  if (Pdf_IsNumberToken(t)) {
    const int32_t number = Pdf_TokenInteger(t);
    int32_t generation = 0;
    if (Pdf_ReadToken(s, t) == 0 && Pdf_IsNumberToken(t)) generation = Pdf_TokenInteger(t);
    const int64_t saved = Pdf_TellStream(s);
    // A reference that leads to no filter counts as none; either way the
    // dictionary goes on after the "R" (left inside the other object, a
    // dictionary scan could come back to this entry for ever).
    if (Pdf_SeekObject(doc, number, generation) == 0) {
      Pdf_ParseFilters(doc, list);
      Pdf_EndObjectRead(doc, saved);
    } else {
      Pdf_SeekStream(doc->stream, saved, 0);
    }
    return Pdf_ReadToken(doc->stream, t);  // the "R"
  }
  int32_t earlyChange = 1;
  if (list.cursor >= 0 && static_cast<size_t>(list.cursor) < list.records.size())
    earlyChange = list.records.back().para.EarlyChange;
  else
    list.records.push_back(FilterPropTD{});
  const int32_t kind = Pdf_FilterKindOfName(t.c_str());
  if (!Pdf_IsKnownFilterKind(kind)) return PDF_ERR_FILTER;
  Pdf_AddFilter(list, kind);
  Pdf_SetDecodeParmsDefaults(list.records.back());
  list.records.back().para.EarlyChange = earlyChange;
  list.cursor = 0;
  return 0;
}

namespace {

FtCMemBlockTD blockOf(const PdfBufferTD* b) { return FtCMemBlockTD{b->capacity, b->position, b->length, b->data}; }

void takeBlock(PdfBufferTD* b, const FtCMemBlockTD& m) {
  b->capacity = m.capacity;
  b->position = m.position;
  b->length = m.length;
  b->data = m.data;
}

// JPEG data decoded by the graphic service into samples; YCbCr and YCCK come out as RGB
// and CMYK.
int decodeDct(PdfBufferTD* input, PdfBufferTD* output, const FilterPropTD& record, int32_t* colorKind) {
  using namespace QXGraphicService_NS;
  try {
    std::unique_ptr<memstream::QXMemStream> memory(QXMemStream_Create(0));
    if (!memory) return PDF_ERR_MEMORY;
    memory->write(reinterpret_cast<const char*>(input->data), input->length);
    memory->clear();
    memory->seekg(0);
    GS_Graphic graphic(*memory, 72.0f);
    GS_RasterImage* raster = graphic.image;
    if (!raster || raster->Rows() < record.para.Rows) {
      *output = PdfBufferTD{0, 0, 0, nullptr};
      return 0;
    }
    raster->setCSConvOpt(11, 5);
    raster->setCSConvOpt(6, 3);
    if (colorKind) *colorKind = raster->ClSpace();
    raster->gl_ConvertImage();
    return Pdf_BufferAppend(output, raster->getImageData(), raster->getImageDataSize());
  } catch (...) {
    return 0;
  }
}

}  // namespace

int Pdf_DecodeFilterStep(PdfBufferTD* input, PdfBufferTD* output, FilterPropTD& record, int32_t* colorKind) {
  Pdf_BufferRewind(input, 0);
  Pdf_BufferRewind(output, 1);
  if (record.para.Predictor == 0) record.para.Predictor = 1;
  if (record.kind == FT_DCT) return decodeDct(input, output, record, colorKind);
  FtCMemBlockTD in = blockOf(input), out = blockOf(output);
  FilterPropWithCSTD prop{record, FT_CS_NOT_SET};
  const int rc = InflateStreamWithCS(&in, &out, prop);
  takeBlock(input, in);
  takeBlock(output, out);
  if (rc) return rc;
  if (colorKind && prop.colorSpace != FT_CS_NOT_SET) *colorKind = prop.colorSpace;
  return 0;
}

int Pdf_DecodeFilterChain(PdfBufferTD* input, PdfBufferTD* work, PdfFilterListTD& list) {
  for (FilterPropTD& record : list.records) {
    if (input->length <= 0) break;
    if (record.kind == 0) continue;
    if (int rc = Pdf_DecodeFilterStep(input, work, record, nullptr)) {
      Pdf_FreeBuffer(input);
      return rc;
    }
    Pdf_BufferSwap(input, work);
  }
  return 0;
}

namespace {

// A JPEG goes on undecoded only when nothing would change its samples: no mirrored
// drawing, no user profile, no /Decode, no CMYK, a colour space of its own family, and
// a named image (a mask is decoded for the image it masks).
bool fcKeepsJpeg(PdfDocTD* doc, const PdfImageTD& image, const PdfImageFilterArgsTD& a) {
  if (image.scaleX > 0 && image.scaleY < 0) return false;
  if (Pdf_UserTransformFor(doc, a.components)) return false;
  if (a.decodeCount > 0 || a.components == 4) return false;
  switch (a.colourSpaceKind) {
    case 6: case 7: case 9: case 10: case 12: return false;  // Lab, ICCBased, Separation, DeviceN, NChannel
    default: break;
  }
  return image.name[0] != 0;
}

}  // namespace

int Pdf_DecodeImageFilters(PdfDocTD* doc, PdfBufferTD* input, PdfBufferTD* work, PdfFilterListTD& list,
                           PdfImageTD& image, int32_t* jpegSeen, int32_t* colorKind, const PdfImageFilterArgsTD& a) {
  for (FilterPropTD& record : list.records) {
    if (input->length <= 0) break;
    if (record.kind == 0) continue;
    FilterParaTD& p = record.para;
    if (record.kind == FT_DCT) {
      if (jpegSeen) *jpegSeen = 1;
      p.Colors = a.components;
      if (fcKeepsJpeg(doc, image, a)) {
        image.kind = 2;
        return 0;
      }
    } else if (record.kind == FT_CCITTFAX) {
      if (p.Columns < 1) p.Columns = a.width;
      if (p.Rows < 1) p.Rows = a.height;
      image.kind = 1;
    }
    if (p.Columns <= 1) p.Columns = a.width;
    if (p.Rows <= 1) p.Rows = a.height;
    if (p.BitsPerComponent <= 0) p.BitsPerComponent = a.bitsPerComponent;
    if (record.kind == FT_FLATE || record.kind == FT_LZW) {
      // Rows only bound the predictor when the samples are the image's own.
      if (p.BitsPerComponent != a.bitsPerComponent || p.Colors != a.components) p.Rows = 0;
      if (p.Colors <= 1) p.Colors = 1;
    } else if (record.kind == FT_JPX && p.Colors < 1) {
      p.Colors = a.components;
    }
    if (int rc = Pdf_DecodeFilterStep(input, work, record, colorKind)) {
      Pdf_FreeBuffer(input);
      Pdf_FreeBuffer(work);
      Pdf_FreeBuffer(&image.data);
      return rc;
    }
    Pdf_BufferSwap(input, work);
    Pdf_BufferRewind(work, 1);
  }
  return 0;
}

int Pdf_EncodeFilterStep(PdfBufferTD* input, PdfBufferTD* output, FilterPropTD& record) {
  Pdf_BufferRewind(input, 0);
  Pdf_BufferRewind(output, 1);
  FtCMemBlockTD in = blockOf(input), out = blockOf(output);
  const int rc = DeflateStream(&in, &out, record, FT_BUF_LAST);
  if (rc) {
    // The encoder may have grown the output's block: keep it owned, content empty.
    output->data = out.data;
    output->capacity = out.capacity;
    output->length = output->position = 0;
    return rc;
  }
  takeBlock(input, in);
  takeBlock(output, out);
  return 0;
}
