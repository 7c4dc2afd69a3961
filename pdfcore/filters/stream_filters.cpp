/*
 * Decodes PDF stream data in place, one filter at a time or as a whole chain. decode picks the
 * function for a filter, which puts its output in the caller's buffer and answers DECODED, DAMAGED
 * (usable but incomplete) or INVALID; applyFilter adds the error report and reduces this to a
 * bool. decodeChain instead runs the filters as one stream into a HandedBuffer, which flate uses
 * too. Flate and LZW output goes on through applyPredictor, and the image and run-length formats
 * go to the graphic service. The output limit in gMaxDecoded is shared by all threads.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "corelib/qxutil.h"
#include "filters/filter_types.h"
#include "imagesvc/gs_decode.h"
#include "imagesvc/gs_graphic.h"
#include "imagesvc/gs_pcompress.h"
#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfreadcontext.h"

namespace QXPDFNS {
namespace {

using QXGraphicService_NS::GS_Pcompress;

// 512 MB, or 536,870,912 bytes, until setMaxDecodedBytes changes it. A HandedBuffer keeps the
// limit it was built with, so a change does not reach a decode that already has its sink.
std::atomic<size_t> gMaxDecoded{size_t(512) << 20};

// Collects bytes up to a limit in storage that is handed over whole to a buffer at the end
// (no copy of what was decoded); a write past the limit fails, which stops the writer. The
// storage grows by realloc, in place where the heap allows, and is cut to its bytes at the end:
// a large stream is never held twice while it grows, nor with the room made ahead.
class HandedBuffer : public std::streambuf {
public:
  // Room for `expected` bytes (within the limit, and 64 MB: the file says how many, not how
  // many come) is made at once.
  HandedBuffer(size_t limit, int64_t expected) : limit_(limit) {
    // A failure here is not an error yet: capacity_ stays 0 and the first write tries again. An
    // expected size of 1000 still gets 64 KB, the least that grow makes, unless the limit is
    // lower.
    if (expected > 0) grow(std::min({static_cast<size_t>(expected), limit_, size_t{64} << 20}));
  }
  // Frees storage that was never handed over; after handTo bytes_ is null and this does nothing.
  ~HandedBuffer() override { std::free(bytes_); }
  HandedBuffer(const HandedBuffer&) = delete;
  HandedBuffer& operator=(const HandedBuffer&) = delete;
  bool overflowed = false;
  size_t size() const { return size_; }
  void handTo(QXPDFBuffer& data) {
    // Nothing was written, but room may have been made ahead. It is freed, and the target is given
    // a null pointer with size 0.
    if (size_ == 0) {
      std::free(bytes_);
      bytes_ = nullptr;
    } else if (capacity_ > size_) {
      // Shrinking keeps the bytes where they are; should it fail, the larger storage is kept.
      if (void* cut = std::realloc(bytes_, size_)) bytes_ = static_cast<unsigned char*>(cut);
    }
    // The storage now belongs to data, so bytes_ must be cleared or the destructor would free it a
    // second time. The cast to int cannot overflow, because grow refuses a capacity above
    // INT32_MAX.
    data.setBuffer(bytes_, static_cast<int>(size_));
    bytes_ = nullptr;
    size_ = capacity_ = 0;
  }

protected:
  // Keeps as much as fits and returns the shorter count, which makes the ostream go bad and the
  // writer stop. With a limit of 100 and 90 bytes held, a write of 20 stores 10, sets overflowed
  // and returns 10. The subtraction cannot wrap, as size_ never exceeds limit_.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    size_t count = static_cast<size_t>(n);
    if (count > limit_ - size_) {
      count = limit_ - size_;
      overflowed = true;
    }
    // Running out of memory is marked like passing the limit, so that callers reject the result
    // and do not take it for damaged input.
    if (count > capacity_ - size_ && !grow(size_ + count)) {
      overflowed = true;
      return 0;
    }
    std::memcpy(bytes_ + size_, s, count);
    size_ += count;
    return static_cast<std::streamsize>(count);
  }
  // Reached for single characters, since the buffer sets no put area. An eof argument carries no
  // character and only has to be answered with something other than eof.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

private:
  // Grows by half each time, so many small writes cost few reallocations: 64 KB, 96 KB, 144 KB. A
  // larger need is met at once, and the limit caps the result. When realloc fails the old block is
  // still valid, so bytes_ and capacity_ are left as they were.
  bool grow(size_t least) {
    size_t wanted = capacity_ ? capacity_ + capacity_ / 2 : std::max<size_t>(least, 64 * 1024);
    wanted = std::min(std::max(wanted, least), limit_);
    if (wanted > size_t(INT32_MAX)) return false;
    void* more = std::realloc(bytes_, wanted);
    if (!more) return false;
    bytes_ = static_cast<unsigned char*>(more);
    capacity_ = wanted;
    return true;
  }
  size_t limit_, size_ = 0, capacity_ = 0;
  unsigned char* bytes_ = nullptr;
};

// Callers free or drop their source right after this call, so the bytes have to be copied, not
// borrowed.
void replace(QXPDFBuffer& data, const unsigned char* bytes, size_t n) {
  data.copyBuffer(bytes, static_cast<int>(n));
}
void replace(QXPDFBuffer& data, const std::string& bytes) {
  replace(data, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool isWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Missing parameters, a missing key and a value of another type all give the fallback, so callers
// pass the default of the PDF format and need no checks of their own.
int32_t intParam(QXPDFObjectImpl* params, QXPDFNameEnum key, int32_t fallback) {
  if (!params || !params->isDictionary()) return fallback;
  QXPDFObjectPtr v = static_cast<QXPDFObjectDictionary*>(params)->get(key);
  return v && v->isInteger() ? v->getInteger() : fallback;
}

bool boolParam(QXPDFObjectImpl* params, QXPDFNameEnum key, bool fallback) {
  if (!params || !params->isDictionary()) return fallback;
  QXPDFObjectPtr v = static_cast<QXPDFObjectDictionary*>(params)->get(key);
  return v && v->isBoolean() ? v->isTrue() : fallback;
}

// Pairs of digits make bytes: in "4A7>" the 4 and A give 0x4A, and the lone 7 counts as 70 and
// gives 0x70. Unlike HexStage, this goes on after a bad character and accepts data without the end
// mark.
QXPDFStreamFilters::Result asciiHex(QXPDFBuffer& data) {
  std::string out;
  out.reserve(static_cast<size_t>(data.size()) / 2 + 1);
  bool invalid = false;
  int high = -1;
  const unsigned char* p = data.getBuffer();
  for (int i = 0; i < data.size(); ++i) {
    const unsigned char c = p[i];
    if (isWhite(c)) continue;
    if (c == '>') break;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else {
      // The bad character is skipped and high is kept, so the digits on either side of it still
      // form a pair.
      invalid = true;
      continue;
    }
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) out += static_cast<char>(high * 16);
  replace(data, out);
  return invalid ? QXPDFStreamFilters::INVALID : QXPDFStreamFilters::DECODED;
}

QXPDFStreamFilters::Result ascii85(QXPDFBuffer& data) {
  std::string out;
  out.reserve(static_cast<size_t>(data.size()));
  bool invalid = false;
  uint32_t value = 0;
  int count = 0;
  const unsigned char* p = data.getBuffer();
  // Writes one byte fewer than the digits given, from the top of value: five digits give four
  // bytes, two digits give one.
  auto flush = [&](int digits) {
    for (int i = 0; i < digits - 1; ++i) out += static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  };
  for (int i = 0; i < data.size(); ++i) {
    const unsigned char c = p[i];
    if (isWhite(c)) continue;
    if (c == '~') {
      if (i + 1 < data.size() && p[i + 1] == '>') break;
      invalid = true;
      continue;
    }
    if (c == 'z') {
      // The z shorthand is valid only between groups. Inside one, the digits gathered so far are
      // dropped and the four zero bytes are still written.
      if (count > 0) {
        invalid = true;
        count = 0;
        value = 0;
      }
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') {
      invalid = true;
      continue;
    }
    const uint32_t digit = c - '!';
    // Tests before multiplying, since value would wrap in 32 bits. 50529027 * 85 is 4294967295,
    // the largest uint32_t, so from there only a digit of 0 fits. Four digits reach at most
    // 52200624, so this can only strike on the fifth.
    if (value > 50529027u || (value == 50529027u && digit > 0)) invalid = true;
    value = value * 85 + digit;
    if (++count == 5) {
      flush(5);
      count = 0;
      value = 0;
    }
  }
  // A single digit holds less than one byte, so nothing can be written for it.
  if (count == 1) {
    invalid = true;
  } else if (count > 1) {
    // Padding with the highest digit makes up for the low bytes the encoder cut off. "/c" has
    // digits 14 and 66; padded with 84 it becomes 771955124, whose top byte is 0x2E, while padding
    // with 0 would give 0x2D.
    for (int k = count; k < 5; ++k) value = value * 85 + 84;
    flush(count);
  }
  replace(data, out);
  return invalid ? QXPDFStreamFilters::INVALID : QXPDFStreamFilters::DECODED;
}

// Undoes a TIFF or PNG predictor through the graphic service.
bool applyPredictor(QXPDFBuffer& data, QXPDFObjectImpl* params) {
  const int32_t predictor = intParam(params, QXPDFN_Predictor, 1);
  // Other values, among them the default 1, leave the data as they are and count as success.
  if (!(predictor == 2 || (predictor >= 10 && predictor <= 15))) return true;
  FilterParaTD para;
  std::memset(&para, 0, sizeof para);
  para.Predictor = predictor;
  para.Colors = intParam(params, QXPDFN_Colors, 1);
  para.BitsPerComponent = intParam(params, QXPDFN_BitsPerComponent, 8);
  para.Columns = intParam(params, QXPDFN_Columns, 1);
  para.EarlyChange = intParam(params, QXPDFN_EarlyChange, 1);
  FtCMemBlockTD block;
  GS_Pcompress::MemInit(&block);
  // The service works on its own block, so the data are copied in and, on success, copied back.
  // The block is cleared on each way out, and a failure leaves data unchanged.
  if (data.size() > 0 && GS_Pcompress::MemWriteData(&block, data.getBuffer(), data.size()) != 0) {
    GS_Pcompress::MemClear(&block);
    return false;
  }
  const int rc = GS_Pcompress::PdfPredictor(&block, para);
  if (rc == 0) replace(data, block.data, static_cast<size_t>(block.length));
  GS_Pcompress::MemClear(&block);
  return rc == 0;
}

QXPDFStreamFilters::Result flate(QXPDFBuffer& data, QXPDFObjectImpl* params, QXPDFImageInfo* info) {
  if (info) info->filterFlag = 1;
  HandedBuffer sink(QXPDFStreamFilters::getMaxDecodedBytes(), 0);
  std::ostream out(&sink);
  // Reads from data while the sink fills, so data must stay untouched until handTo below. A sink
  // that overflowed counts as failure whatever inflate returns.
  const bool ok = QXCommonNS::QXUtil::inflate(out, data.getBuffer(), static_cast<size_t>(data.size())) &&
                  !sink.overflowed;
  // A damaged or cut stream keeps what zlib delivered before the fault, as damaged data
  // (an image with its last bytes or its checksum missing is still drawn).
  const bool damaged = !ok && !sink.overflowed && sink.size() > 0;
  // Done on failure too: the encoded bytes are replaced by what was decoded, even when the result
  // is INVALID.
  sink.handTo(data);
  if (!ok && !damaged) return QXPDFStreamFilters::INVALID;
  // Runs on damaged data as well, since the rows that did arrive still need their predictor
  // undone.
  if (!applyPredictor(data, params)) return QXPDFStreamFilters::INVALID;
  return damaged ? QXPDFStreamFilters::DAMAGED : QXPDFStreamFilters::DECODED;
}

QXPDFStreamFilters::Result lzw(QXPDFBuffer& data, QXPDFObjectImpl* params, QXPDFImageInfo* info) {
  if (info) info->filterFlag = 1;
  char* out = nullptr;
  int outLength = 0;
  const int consumed = DecodePdfData2(reinterpret_cast<const char*>(data.getBuffer()), data.size(), &out,
                                      &outLength, intParam(params, QXPDFN_EarlyChange, 1));
  // The decoder must have used up the whole input. A negative length turns into a huge size_t and
  // so fails the limit test.
  const bool ok = consumed == data.size() &&
                  static_cast<size_t>(outLength) <= QXPDFStreamFilters::getMaxDecodedBytes();
  // The copy has to come before freeMem releases out. A null or empty output empties data.
  replace(data, reinterpret_cast<const unsigned char*>(out), out && outLength > 0 ? static_cast<size_t>(outLength) : 0);
  freeMem(&out);
  if (!ok) return QXPDFStreamFilters::INVALID;
  // The predictor applies after LZW as after Flate.
  return applyPredictor(data, params) ? QXPDFStreamFilters::DECODED : QXPDFStreamFilters::INVALID;
}

// A memory filter of the graphic service; a failure keeps no encoded bytes.
QXPDFStreamFilters::Result service(QXPDFBuffer& data, FilterPropTD& prop) {
  // This block borrows the bytes of data, so data may change only after InflateStream returns, and
  // only the output block is cleared.
  FtCMemBlockTD in{data.size(), 0, data.size(), data.getBuffer()};
  FtCMemBlockTD out;
  GS_Pcompress::MemInit(&out);
  const int rc = GS_Pcompress::InflateStream(&in, &out, prop);
  const bool ok = rc == 0 && static_cast<size_t>(out.length) <= QXPDFStreamFilters::getMaxDecodedBytes();
  if (ok) replace(data, out.data, static_cast<size_t>(out.length));
  else data.clrBuffer();
  GS_Pcompress::MemClear(&out);
  return ok ? QXPDFStreamFilters::DECODED : QXPDFStreamFilters::INVALID;
}

QXPDFStreamFilters::Result runLength(QXPDFBuffer& data) {
  FilterPropTD prop;
  std::memset(&prop, 0, sizeof prop);
  prop.kind = FT_RUNLENGTH;
  return service(data, prop);
}

QXPDFStreamFilters::Result jpx(QXPDFBuffer& data) {
  FilterPropTD prop;
  std::memset(&prop, 0, sizeof prop);
  prop.kind = FT_JPX;
  prop.para.Colors = 4;  // four-component data stay as decoded
  return service(data, prop);
}

QXPDFStreamFilters::Result jbig2(QXPDFReadContext* context, QXPDFBuffer& data, QXPDFObjectImpl* params) {
  FilterPropTD prop;
  std::memset(&prop, 0, sizeof prop);
  prop.kind = FT_JBIG2;
  // Holds the decoded globals until service has returned, as prop carries only a bare pointer to
  // their bytes. Without usable globals the pointer stays null and the length 0 from the memset.
  QXPtr<QXPDFBuffer> globals;
  if (params && params->isDictionary()) {
    QXPDFObjectPtr g = context->getDictionaryValue(static_cast<QXPDFObjectDictionary*>(params), QXPDFN_JBIG2Globals);
    if (g && g->isStream()) {
      // The globals are a stream with filters of their own, so they are decoded before the image
      // that refers to them.
      QXPDFBuffer* decoded = static_cast<QXPDFObjectStream*>(g.get())->getDecodedStream(context);
      if (decoded && decoded->size() > 0) {
        globals = decoded;
        prop.para.Jbig2Globals = decoded->getBuffer();
        prop.para.Jbig2GlobalsLength = decoded->size();
      }
    }
  }
  return service(data, prop);
}

QXPDFStreamFilters::Result dct(QXPDFBuffer& data) {
  if (data.size() == 0) return QXPDFStreamFilters::INVALID;
  // The image reads from its own copy of the data, so data can be cleared or replaced while
  // graphic still exists.
  std::istringstream in(data.toString());
  QXGraphicService_NS::GS_Graphic graphic(in, 72.0f);
  if (!graphic.Loaded() || !graphic.image) {
    data.clrBuffer();
    return QXPDFStreamFilters::INVALID;
  }
  graphic.image->setCSConvOpt(11, 5);
  graphic.image->setCSConvOpt(6, 3);
  graphic.image->gl_ConvertImage();
  replace(data, graphic.image->getImageData(), static_cast<size_t>(graphic.image->getImageDataSize()));
  return QXPDFStreamFilters::DECODED;
}

struct CcittParams {
  int32_t k, columns, rows;
  bool endOfLine, byteAlign, endOfBlock, blackIs1;
};

CcittParams ccittParams(QXPDFObjectImpl* params) {
  // The values are matched to the fields by position, so a change of order in CcittParams has to
  // be repeated here. A missing Columns becomes 1728, and EndOfBlock is the only flag that
  // defaults to true.
  return {intParam(params, QXPDFN_K, 0),           intParam(params, QXPDFN_Columns, 1728),
          intParam(params, QXPDFN_Rows, 0),        boolParam(params, QXPDFN_EndOfLine, false),
          boolParam(params, QXPDFN_EncodedByteAlign, false), boolParam(params, QXPDFN_EndOfBlock, true),
          boolParam(params, QXPDFN_BlackIs1, false)};
}

QXPDFStreamFilters::Result ccittFax(QXPDFReadContext* context, QXPDFBuffer& data, QXPDFObjectImpl* params,
                                    QXPDFImageInfo* info) {
  CcittParams c = ccittParams(params);
  if (info) {
    info->filterFlag = 1;
    info->blackIs1 = c.blackIs1 ? 1 : 0;
    // Sizes conflict only when both sides state one. A missing Columns has already become 1728, so
    // an image 2480 wide counts as a conflict too.
    const bool widthDiffers = c.columns > 0 && info->width > 0 && c.columns != info->width;
    const bool heightDiffers = c.rows > 0 && info->height > 0 && c.rows != info->height;
    if (widthDiffers || heightDiffers) {
      if (QXPDFReporter* r = context->getReporter()) {
        r->reportError(1067, params ? static_cast<int32_t>(params->getPosition()) : 0, QXPDFName(QXPDFN_DecodeParms));
      }
    }
    // The image's own size wins over the filter's parameters. Columns 1728 with width 2480 decodes
    // at 2480; Rows 0 with height 3508 takes 3508 without a report, as nothing was contradicted.
    if ((widthDiffers || c.columns <= 0) && info->width > 0) c.columns = info->width;
    if ((heightDiffers || c.rows <= 0) && info->height > 0) c.rows = info->height;
  }
  // Without a row count only EndOfBlock lets the rows be counted.
  if (c.rows <= 0 && !c.endOfBlock) return QXPDFStreamFilters::INVALID;
  FilterPropTD prop;
  std::memset(&prop, 0, sizeof prop);
  prop.kind = FT_CCITTFAX;
  prop.para.K = c.k;
  prop.para.Columns = c.columns;
  prop.para.Rows = c.rows;
  prop.para.EncodedByteAlign = c.byteAlign ? 1 : 0;
  // PDF's rules: damaged rows are skipped, six end-of-line codes end a one-dimensional
  // image, and without a row count the rows are counted first when EndOfBlock says so.
  prop.para.Flags = (c.endOfLine ? FT_FLAG_END_OF_LINE : 0) | FT_FLAG_CCITT_PDF_RULES |
                    (c.endOfBlock ? FT_FLAG_END_OF_BLOCK : 0);
  prop.para.Predictor = 1;
  FtCMemBlockTD in{data.size(), 0, data.size(), data.getBuffer()};
  FtCMemBlockTD block;
  GS_Pcompress::MemInit(&block);
  const int rc = GS_Pcompress::InflateStream(&in, &block, prop);
  // Rows decoded before damage are kept.
  std::vector<uint8_t> out(block.data, block.data + (block.data ? block.length : 0));
  GS_Pcompress::MemClear(&block);
  // Only a failure without any output is invalid here. An empty result without an error passes as
  // decoded.
  if (out.empty() && rc != 0) return QXPDFStreamFilters::INVALID;
  const bool tooLarge = out.size() > QXPDFStreamFilters::getMaxDecodedBytes();
  // Cut to the limit but still INVALID below; data then holds the shortened rows.
  if (tooLarge) out.resize(QXPDFStreamFilters::getMaxDecodedBytes());
  // The decoder writes 1 for white; with BlackIs1 black is 1.
  if (c.blackIs1) {
    // Flips whole bytes, so 0xF0 becomes 0x0F, and any unused bits at the end of a row flip with
    // them.
    for (uint8_t& b : out) b = static_cast<uint8_t>(~b);
  }
  replace(data, out.data(), out.size());
  if (tooLarge) return QXPDFStreamFilters::INVALID;
  // An error code together with some rows means damage, and the caller may still use those rows.
  return rc == 0 ? QXPDFStreamFilters::DECODED : QXPDFStreamFilters::DAMAGED;
}

}  // namespace

size_t QXPDFStreamFilters::getMaxDecodedBytes() { return gMaxDecoded.load(); }
void QXPDFStreamFilters::setMaxDecodedBytes(size_t bytes) { gMaxDecoded.store(bytes); }

QXPDFStreamFilters::Result QXPDFStreamFilters::decode(QXPDFReadContext* context, QXPDFName filter,
                                                      QXPDFBuffer& data, QXPDFObjectImpl* params,
                                                      QXPDFImageInfo* info, uint32_t position) {
  // Stands in when the caller has no context, so the functions below can use the pointer without
  // testing it. It is made once and shared by such calls.
  static QXPDFReadContext lone;
  if (!context) context = &lone;
  // Empty data are already decoded for any filter but DCT, where dct answers INVALID because there
  // is no image to load.
  if (data.size() == 0 && filter != QXPDFN_DCTDecode) return DECODED;
  switch (static_cast<QXPDFNameEnum>(filter)) {
    case QXPDFN_ASCIIHexDecode: return asciiHex(data);
    case QXPDFN_ASCII85Decode: return ascii85(data);
    case QXPDFN_FlateDecode: return flate(data, params, info);
    case QXPDFN_LZWDecode: return lzw(data, params, info);
    case QXPDFN_RunLengthDecode: return runLength(data);
    case QXPDFN_CCITTFaxDecode: return ccittFax(context, data, params, info);
    case QXPDFN_DCTDecode: return dct(data);
    case QXPDFN_JPXDecode: return jpx(data);
    case QXPDFN_JBIG2Decode: return jbig2(context, data, params);
    case QXPDFN_Crypt: return context->decryptCryptFilter(data, params, position) ? DECODED : INVALID;
    default: return INVALID;
  }
}

bool QXPDFStreamFilters::applyFilter(QXPDFReadContext* context, QXPDFName filter, QXPDFBuffer& data,
                                     QXPDFObjectImpl* params, QXPDFImageInfo* info, uint32_t position) {
  const Result r = decode(context, filter, data, params, info, position);
  if (r != DECODED && context) {
    if (QXPDFReporter* rep = context->getReporter()) rep->reportError(1096, static_cast<int32_t>(position), filter);
  }
  return r != INVALID;
}

QXPDFStreamFilters::Result QXPDFStreamFilters::decodeChain(QXPDFReadContext* context,
                                                           const std::vector<QXPDFName>& filters, QXPDFBuffer& data,
                                                           QXPDFImageInfo* info, uint32_t position) {
  // The stages know nothing of the image, so info is filled in beforehand. No parameters are
  // passed along with the filters.
  for (QXPDFName f : filters) classifyFilter(f, nullptr, info);
  // The expected size only sets how much room is made at first; the output may be shorter or
  // longer.
  HandedBuffer sink(getMaxDecodedBytes(), info ? info->expectedBytes : 0);
  const ChainEnd end = decodeAsStream(filters, data.getBuffer(), static_cast<size_t>(data.size()), sink);
  // As one filter at a time: what came before a fault is kept, as damaged data; a chain that
  // gives nothing, or more than a stream decodes to, is invalid.
  Result r = DECODED;
  // A sink that refuses bytes makes the chain answer CHAIN_DAMAGED, so overflowed has to be tested
  // before that case, or output past the limit would pass as usable.
  if (end == CHAIN_INVALID || end == CHAIN_PAST_LIMIT || sink.overflowed) r = INVALID;
  else if (end == CHAIN_DAMAGED) r = sink.size() > 0 ? DAMAGED : INVALID;
  // Replaces the encoded bytes whatever the result. A chain refused at the start wrote nothing, so
  // data ends up empty.
  sink.handTo(data);
  // The chain does not say which stage failed, so the report names the last filter, or an empty
  // name when there were none.
  if (r != DECODED && context) {
    if (QXPDFReporter* rep = context->getReporter())
      rep->reportError(1096, static_cast<int32_t>(position), filters.empty() ? QXPDFName() : filters.back());
  }
  return r;
}

// Sets the same flags as decoding would, but without touching any data. Filters not named here
// leave info as it was, and null parameters give a blackIs1 of 0.
void QXPDFStreamFilters::classifyFilter(QXPDFName filter, QXPDFObjectImpl* params, QXPDFImageInfo* info) {
  if (!info) return;
  if (filter == QXPDFN_FlateDecode || filter == QXPDFN_LZWDecode) {
    info->filterFlag = 1;
  } else if (filter == QXPDFN_CCITTFaxDecode) {
    info->filterFlag = 1;
    info->blackIs1 = ccittParams(params).blackIs1 ? 1 : 0;
  }
}

}  // namespace QXPDFNS
