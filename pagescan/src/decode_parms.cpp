// /DecodeParms into a stream's filter list, colour components of a /ColorSpace value,
// and gray and CMYK samples as 32-bit pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine.h"

namespace {

// Reads /JBIG2Globals: the referenced stream, decoded, owned by the record.
int readGlobals(PdfDocTD* doc, FilterPropTD& record) {
  PdfRefTD ref = {0, 0};
  Pdf_ReadReference(doc->stream, ref);
  if (ref.objectNumber < 1) return 0;
  const int64_t after = Pdf_TellStream(doc->stream);
  // A failed seek leaves the file where it looked; reading goes on after the reference.
  if (Pdf_SeekObject(doc, ref.objectNumber, ref.generation)) {
    Pdf_SeekStream(doc->stream, after, 0);
    return 0;
  }
  PdfFilterListTD filters;
  std::string t;
  int rc = 0;
  int depth = 0;
  for (;;) {
    if ((rc = Pdf_ReadToken(doc->stream, t))) break;
    if (t == "<<") {
      ++depth;
    } else if (t == ">>") {
      if (--depth <= 0) break;
    } else if (t == "stream" || t == "endobj") {
      break;
    } else if ((rc = Pdf_ReadStreamDictEntry(doc, filters, t))) {
      break;
    }
  }
  PdfBufferTD data{0, 0, 0, nullptr};
  if (rc == 0) rc = Pdf_ReadStreamBody(doc, &data, filters, true, &doc->currentObject);
  Pdf_EndObjectRead(doc, after);
  if (rc == 0 && data.length > 0) {
    std::free(const_cast<unsigned char*>(record.para.Jbig2Globals));
    record.para.Jbig2Globals = data.data;
    record.para.Jbig2GlobalsLength = data.length;
    data.data = nullptr;
  }
  Pdf_FreeBuffer(&data);
  return rc;
}

}  // namespace

int Pdf_ReadDecodeParms(PdfDocTD* doc, PdfFilterListTD& list) {
  std::istream* s = doc->stream;
  std::string t;
  bool array = false;
  auto record = [&list]() -> FilterPropTD& {
    if (list.cursor < 0) list.cursor = 0;
    while (static_cast<size_t>(list.cursor) >= list.records.size()) list.records.push_back(FilterPropTD{});
    return list.records[static_cast<size_t>(list.cursor)];
  };
  for (;;) {
    if (int rc = Pdf_ReadToken(s, t)) return rc;
    if (t == "[") {
      array = true;
    } else if (t == "]" || t == "obj" || t == "endobj") {
      list.cursor = 0;
      return 0;
    } else if (t == "null") {
      if (!array) {
        list.cursor = 0;
        return 0;
      }
      ++list.cursor;
    } else if (t == "<<") {
      Pdf_SetDecodeParmsDefaults(record());
    } else if (t == ">>") {
      ++list.cursor;
      if (!array) {
        list.cursor = 0;
        return 0;
      }
    } else if (t == "K" || t == "Colors" || t == "Predictor" || t == "EarlyChange" || t == "BitsPerComponent") {
      std::string v;
      if (int rc = Pdf_ReadToken(s, v)) return rc;
      if (!Pdf_IsNumberToken(v)) continue;
      FilterParaTD& p = record().para;
      const int32_t n = Pdf_TokenInteger(v);
      if (t == "K") p.K = n;
      else if (t == "Colors") p.Colors = n;
      else if (t == "Predictor") p.Predictor = n;
      else if (t == "EarlyChange") p.EarlyChange = n;
      else p.BitsPerComponent = n;
    } else if (t == "Columns" || t == "Rows") {
      const int32_t saved = doc->streamLength;
      const int rc = Pdf_ResolveAndCall(doc, Pdf_ReadLengthValue);
      const int32_t value = doc->streamLength;
      doc->streamLength = saved;
      if (rc) return rc;
      (t == "Columns" ? record().para.Columns : record().para.Rows) = value;
    } else if (t == "BlackIs1" || t == "EncodedByteAlign" || t == "EndOfLine") {
      std::string v;
      if (int rc = Pdf_ReadToken(s, v)) return rc;
      if (v != "true") continue;
      FilterParaTD& p = record().para;
      if (t == "BlackIs1") p.BlackIs1 |= 1;
      else if (t == "EncodedByteAlign") p.EncodedByteAlign |= 1;
      else p.Flags |= FT_FLAG_END_OF_LINE;
    } else if (t == "JBIG2Globals") {
      if (int rc = readGlobals(doc, record())) return rc;
    }
  }
}

int Pdf_ReadColorSpaceComponents(PdfDocTD* doc, int32_t* components) {
  *components = 1;
  return Pdf_ResolveAndCall(doc, [components](PdfDocTD* d) {
    std::string t;
    int depth = 0;
    for (;;) {
      if (int rc = Pdf_ReadToken(d->stream, t)) return rc;
      if (t == "[") {
        ++depth;
      } else if (t == "]") {
        if (--depth <= 0) return 0;
      } else if (t == "obj" || t == "endobj") {
        return 0;
      } else if (t == "DeviceGray" && depth == 0) {
        *components = 1;
        return 0;
      } else if (t == "DeviceRGB" || t == "CalRGB" || t == "Lab") {
        *components = 3;
        return 0;
      } else if (t == "DeviceCMYK") {
        *components = 4;
        return 0;
      } else if (t == "DeviceN" || t == "CalGray" || t == "Separation" || t == "Indexed" || t == "DeviceGray") {
        *components = 1;
        return 0;
      } else if (t == "ICCBased") {
        return Pdf_ResolveAndCall(d, [components](PdfDocTD* e) {
          if (int rc = Pdf_SkipToToken(e->stream, "N", 1)) return rc == 1 ? PDF_ERR_NOT_FOUND : rc;
          std::string v;
          if (int rc = Pdf_ReadToken(e->stream, v)) return rc;
          if (!Pdf_IsNumberToken(v)) return static_cast<int>(PDF_ERR_NOT_FOUND);
          *components = Pdf_TokenInteger(v);
          return 0;
        });
      }
    }
  });
}

namespace {

int replaceContent(PdfBufferTD* b, const std::string& bytes) {
  PdfBufferTD fresh{0, 0, 0, nullptr};
  if (int rc = Pdf_BufferAppend(&fresh, bytes.data(), static_cast<int32_t>(bytes.size()))) return rc;
  Pdf_FreeBuffer(b);
  *b = fresh;
  return 0;
}

}  // namespace

int Pdf_GrayToBgrx(PdfBufferTD* b) {
  std::string out;
  out.reserve(static_cast<size_t>(std::max(b->length, 0)) * 4);
  for (int32_t i = 0; i < b->length; ++i) {
    const char g = static_cast<char>(b->data[i]);
    out.append({g, g, g, 0});
  }
  return replaceContent(b, out);
}

int Pdf_CmykToBgrx(PdfBufferTD* b) {
  std::string out;
  for (int32_t i = 0; i + 3 < b->length; i += 4) {
    const float c = b->data[i] / 255.0f, m = b->data[i + 1] / 255.0f, y = b->data[i + 2] / 255.0f,
                k = b->data[i + 3] / 255.0f;
    auto channel = [k](float v) { return 1.0f - std::min(1.0f, v * (1.0f - k) + k); };
    out.push_back(static_cast<char>(static_cast<int>(channel(y) * 255)));
    out.push_back(static_cast<char>(static_cast<int>(channel(m) * 255)));
    out.push_back(static_cast<char>(static_cast<int>(channel(c) * 255)));
    out.push_back(0);
  }
  return replaceContent(b, out);
}
