// Image operators: image XObjects decoded once per player (stencil masks once per
// colour), large ones only to be drawn, placed at no less than 72 units a side and drawn
// through the device.
#include "pdf_image.h"

#include <zlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <streambuf>
#include <string>

#include "corelib/qxutil.h"
#include "drawout/render_error.h"
#include "imagesvc/gs_bmp_builder.h"
#include "layengine/ql_graphic_loader.h"
#include "layengine/ql_settings.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfoperator.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "stencil_reduce.h"

namespace QelRender_PDF {

using namespace QXPDFNS;

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void putBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// What the samples of an image XObject take, from its dictionary (past the limit of the
// object library for a size no image may have).
int64_t expectedBytes(const QXPDFOperatorXObjectImage* op) {
  const QXPDFOperatorXObjectImageImpl* image = op->getImpl();
  const QXPDFColorSpace& space = image->getColorSpace();
  const int n = space.family == 0 ? 1 : std::max(1, space.getColorComponentCount());
  const int bits = image->imageMask ? 1 : std::clamp(image->getBitsPerComponent(), 1, 16);
  return QXPDFOperatorXObjectImageImpl::sampleBytes(std::max(0, image->getWidth()), std::max(0, image->getHeight()),
                                                    bits, n);
}

// A bitmap file of 8-bit samples (grey or RGB), the samples let go once it holds them;
// empty when it cannot be made.
std::vector<uint8_t> bmpOfSamples(std::vector<unsigned char>& samples, int w, int h, int components) {
  unsigned char* file = nullptr;
  const int32_t size = QXGraphicService_NS::GS_BuildBmp(samples.data(), int32_t(samples.size()), nullptr, 8, w, h, 0,
                                                        0, components, &file);
  std::vector<unsigned char>().swap(samples);
  std::vector<uint8_t> bytes;
  if (size > 0 && file) bytes.assign(file, file + size);
  std::free(file);
  return bytes;
}

// An opaque raster's pixels averaged down to width x height, as an image of the loader (grey
// when every pixel is); null when that fails.
QXPtr<QLGraphicImage> averagedImage(QLGraphicImage* whole, int width, int height,
                                    QelGraphic::QLGraphicLoader* loader) {
  int w = width, h = height;
  const std::shared_ptr<const uint32_t> pixels = whole->sharedPixels(w, h, true, nullptr);
  if (!pixels || w <= 0 || h <= 0) return nullptr;
  const size_t count = size_t(w) * size_t(h);
  const uint32_t* p = pixels.get();
  bool grey = true;
  for (size_t i = 0; i < count && grey; ++i) {
    const uint32_t v = p[i];
    grey = ((v >> 16) & 0xFF) == ((v >> 8) & 0xFF) && ((v >> 8) & 0xFF) == (v & 0xFF);
  }
  const int components = grey ? 1 : 3;
  if (count * size_t(components) > size_t(INT32_MAX) / 2) return nullptr;
  std::vector<unsigned char> samples(count * size_t(components));
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = p[i];
    if (grey) {
      samples[i] = static_cast<unsigned char>(v);
    } else {
      unsigned char* s = &samples[3 * i];
      s[0] = static_cast<unsigned char>(v >> 16), s[1] = static_cast<unsigned char>(v >> 8);
      s[2] = static_cast<unsigned char>(v);
    }
  }
  std::vector<uint8_t> bytes = bmpOfSamples(samples, w, h, components);
  if (bytes.empty()) return nullptr;
  try {
    return loader->loadFromMemory(std::move(bytes), UnicodeString(), nullptr);
  } catch (...) {
    return nullptr;
  }
}

// The components of a sample when the image's samples can be read a row at a time as they are
// inflated: 8-bit DeviceGray or DeviceRGB samples, as they are, behind filters whose last is
// FlateDecode (the others streamed into it), without a predictor, in a document that is not
// encrypted; else 0.
int rowsComponents(const QXPDFOperatorXObjectImageImpl* image, QXPDFObjectStream* stream, PdfRenderer* player) {
  if (image->imageMask || image->getBitsPerComponent() != 8 || !image->component.identityDecode ||
      image->explicitMask || image->softMask || !image->colorKey.empty())
    return 0;
  const int family = image->getColorSpace().family;
  const int n = family == QXPDFN_DeviceGray ? 1 : family == QXPDFN_DeviceRGB ? 3 : 0;
  const std::vector<QXPDFName>& filters = stream->getFilters();
  if (!n || filters.empty() || filters.back() != QXPDFN_FlateDecode ||
      !std::all_of(filters.begin(), filters.end() - 1, QXPDFStreamFilters::streams))
    return 0;
  QXPtr<QXPDFObjectDictionary> d = stream->getDictionary();
  if (!d || d->get(QXPDFN_DecodeParms) || d->get(QXPDFN_DP) || d->get(QXPDFN_SMask) || d->get(QXPDFN_Mask))
    return 0;
  QXPDF* document = player->getLib() ? player->getLib()->getDocument() : nullptr;
  if (!document || !document->getImpl() || document->getImpl()->isEncrypted()) return 0;
  return n;
}

}  // namespace

QXPtr<QLGraphicImage> PdfDrawnImages::get(const PdfDeferredImage* standIn, int reduction) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
    if (it->standIn != standIn || it->reduction > reduction) continue;
    Kept entry = *it;
    m_kept.erase(it);
    m_kept.push_back(entry);
    return entry.image;
  }
  // What is kept of the stand-in is coarser than what is asked: it goes. Room is then made for
  // what will be kept, so that only the image being decoded is held beyond the budget.
  for (auto it = m_kept.begin(); it != m_kept.end();) {
    if (it->standIn != standIn) {
      ++it;
      continue;
    }
    m_bytes -= int64_t(it->image->getBytes().size());
    it = m_kept.erase(it);
  }
  const int64_t expected = standIn->expectedBytes() / (int64_t(reduction) * reduction);
  while (!m_kept.empty() && m_bytes + expected > kKeptBytes) {
    m_bytes -= int64_t(m_kept.front().image->getBytes().size());
    m_kept.pop_front();
  }
  QXPtr<QLGraphicImage> image = standIn->decode(reduction);
  if (!image) return nullptr;
  m_kept.push_back(Kept{standIn, reduction, image});
  m_bytes += int64_t(image->getBytes().size());
  return image;
}

void PdfDrawnImages::clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_kept.clear();
  m_bytes = 0;
}

void PdfDrawnImages::forget(const PdfDeferredImage* standIn) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
    if (it->standIn != standIn) continue;
    m_bytes -= int64_t(it->image->getBytes().size());
    m_kept.erase(it);
    return;
  }
}

int64_t PdfDrawnImages::keptBytes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bytes;
}

PdfDeferredImage::PdfDeferredImage(QXPDFObjectStream* stream, QXPDF* document, Formatter* formatter, int key,
                                   int64_t bytes, std::shared_ptr<PdfDrawnImages> drawn)
    : QLGraphicImage({}, UnicodeString(), QelGraphic::GRAPHIC_BMP),
      m_stream(stream),
      m_document(document),
      m_formatter(formatter),
      m_key(key),
      m_bytes(bytes),
      m_drawn(std::move(drawn)) {}

PdfDeferredImage::~PdfDeferredImage() {
  if (m_drawn) m_drawn->forget(this);
}

namespace {

constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;

// Receives inflated samples and averages each block of reduction x reduction pixels into one,
// a band of rows at a time.
class RowAverager : public std::streambuf {
public:
  RowAverager(int width, int height, int components, int reduction)
      : m_rowBytes(size_t(width) * size_t(components)),
        m_width(width),
        m_height(height),
        m_components(components),
        m_reduction(reduction),
        m_outWidth(width / reduction + (width % reduction != 0)),
        m_outHeight(height / reduction + (height % reduction != 0)),
        m_row(m_rowBytes),
        m_sums(size_t(m_outWidth) * size_t(components)),
        m_lanes(components == 1 && reduction >= 2 ? m_rowBytes / 8 : 0),
        m_out(size_t(m_outWidth) * size_t(m_outHeight) * size_t(components)) {}
  int outWidth() const { return m_outWidth; }
  int rowsDone() const { return m_rowsDone; }
  int outHeight() const { return m_outHeight; }
  // The averaged samples, top row first; rows the data did not reach stay black.
  std::vector<unsigned char>& finish() {
    if (m_rowsInBand > 0) flushBand();
    return m_out;
  }

protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      const char byte = traits_type::to_char_type(c);
      xsputn(&byte, 1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize left = n;
    while (left > 0 && m_rowsDone < m_height) {
      const size_t take = std::min(size_t(left), m_rowBytes - m_filled);
      std::memcpy(m_row.data() + m_filled, s, take);
      m_filled += take, s += take, left -= std::streamsize(take);
      if (m_filled == m_rowBytes) addRow();
    }
    return n;  // samples past the last row are ignored
  }

private:
  void addRow() {
    m_filled = 0;
    const unsigned char* p = m_row.data();
    if (pairs()) {
      // Grey samples eight at a time: each word's pairs of neighbours (always in one block)
      // are added down the band into four 16-bit lanes, folded into the blocks every 128 rows.
      const size_t words = m_rowBytes / 8;
      for (size_t k = 0; k < words; ++k) {
        uint64_t w;
        std::memcpy(&w, p + 8 * k, 8);
        m_lanes[k] += (w & kLowBytes) + ((w >> 8) & kLowBytes);
      }
      for (size_t i = words * 8; i < m_rowBytes; ++i) m_sums[i / size_t(m_reduction)] += p[i];
      if (++m_laneRows == 128) foldLanes();
    } else {
      for (int x = 0; x < m_width; ++x)
        for (int k = 0; k < m_components; ++k) m_sums[size_t(x / m_reduction) * m_components + k] += *p++;
    }
    ++m_rowsDone;
    if (++m_rowsInBand == m_reduction) flushBand();
  }
  bool pairs() const { return m_components == 1 && m_reduction >= 2; }
  void foldLanes() {
    // From eight a block on, a word lies in one block.
    const bool whole = m_reduction >= 8;
    for (size_t k = 0; k < m_lanes.size(); ++k) {
      const uint64_t lanes = m_lanes[k];
      if (whole) {
        m_sums[8 * k / size_t(m_reduction)] +=
            (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
      } else {
        for (size_t j = 0; j < 4; ++j) m_sums[(8 * k + 2 * j) / size_t(m_reduction)] += (lanes >> (16 * j)) & 0xFFFF;
      }
      m_lanes[k] = 0;
    }
    m_laneRows = 0;
  }
  void flushBand() {
    if (m_laneRows > 0) foldLanes();
    const int band = (m_rowsDone - 1) / m_reduction;
    unsigned char* out = &m_out[size_t(band) * size_t(m_outWidth) * m_components];
    for (int x = 0; x < m_outWidth; ++x) {
      const uint64_t count = uint64_t(std::min(m_reduction, m_width - x * m_reduction)) * uint64_t(m_rowsInBand);
      for (int k = 0; k < m_components; ++k) {
        uint64_t& sum = m_sums[size_t(x) * m_components + k];
        out[size_t(x) * m_components + k] = static_cast<unsigned char>((sum + count / 2) / count);
        sum = 0;
      }
    }
    m_rowsInBand = 0;
  }

  size_t m_rowBytes, m_filled = 0;
  int m_width, m_height, m_components, m_reduction, m_outWidth, m_outHeight;
  int m_rowsDone = 0, m_rowsInBand = 0, m_laneRows = 0;
  std::vector<unsigned char> m_row;
  std::vector<uint64_t> m_sums;
  std::vector<uint64_t> m_lanes;
  std::vector<unsigned char> m_out;
};

}  // namespace

QXPtr<QLGraphicImage> PdfDeferredImage::decodeByRows(int reduction) const {
  const int w = getPixelWidth(), h = getPixelHeight(), n = m_rowComponents;
  if (w <= 0 || h <= 0) return nullptr;
  // However much the device shows, the image drawn stays within what the player keeps.
  while (reduction < (1 << 16) && int64_t(w / reduction + 1) * (h / reduction + 1) * n > PdfDrawnImages::kKeptBytes)
    reduction *= 2;
  QXPtr<QXPDFBuffer> raw = m_stream->getRawData();
  if (!raw || raw->size() <= 0) return nullptr;
  // The filters stream into one another and the last one's samples are read a row at a time:
  // no stage's output is held whole. A damaged stream keeps the rows decoded before the fault;
  // a stream that gives no row is drawn as nothing.
  RowAverager rows(w, h, n, reduction);
  const std::vector<QXPDFName>& filters = m_stream->getFilters();
  const QXPDFStreamFilters::ChainEnd end =
      QXPDFStreamFilters::decodeAsStream(filters, raw->getBuffer(), size_t(raw->size()), rows);
  if (end == QXPDFStreamFilters::CHAIN_PAST_LIMIT) {
    // As the object library tells data past what a stream decodes to.
    const std::string text = "Invalid image size: a filter before the last gives more than " +
                             std::to_string(QXPDFStreamFilters::getMaxDecodedBytes()) + " bytes\nImage Id = " +
                             std::to_string(m_key);
    QelRender::pushError(m_formatter, QelRender::RENDER_IMAGE_EMBED, UnicodeString::fromUTF8(text));
    return nullptr;
  }
  if (rows.rowsDone() == 0) return nullptr;
  std::vector<uint8_t> bytes = bmpOfSamples(rows.finish(), rows.outWidth(), rows.outHeight(), n);
  if (bytes.empty()) return nullptr;
  return PdfRenderImage::load(m_formatter, m_formatter->getSettings() ? m_formatter->getSettings()->getGraphicLoader()
                                                                      : nullptr,
                              std::move(bytes), m_key);
}

QXPtr<QLGraphicImage> PdfDeferredImage::decode(int reduction) const {
  if (m_failed || !m_stream || !m_document || !m_formatter) return nullptr;
  if (m_rowComponents > 0) {
    QXPtr<QLGraphicImage> image = decodeByRows(reduction);
    if (!image) {
      m_failed = true;
      return nullptr;
    }
    image->setId(getId());
    return image;
  }
  std::vector<uint8_t> bytes;
  {
    QXPtr<QXPDFBuffer> result = m_document->getImpl()->takeResultStream(m_stream.get(), true);
    if (result && result->size() > 0) bytes.assign(result->getBuffer(), result->getBuffer() + result->size());
  }
  QXPtr<QLGraphicImage> image;
  QelGraphic::QLGraphicLoader* loader = nullptr;
  if (QelEngine::QLSettings* settings = m_formatter->getSettings()) loader = settings->getGraphicLoader();
  if (m_stencil && !bytes.empty()) {
    std::vector<uint8_t> reduced = reduction > 1 ? reducedStencilPng(bytes, reduction, m_rgb) : std::vector<uint8_t>();
    if (!reduced.empty()) bytes = std::move(reduced);
    else recolourStencilPng(bytes, m_rgb);
  }
  if (!bytes.empty()) image = PdfRenderImage::load(m_formatter, loader, std::move(bytes), m_key);
  if (!image) {
    m_failed = true;
    return nullptr;
  }
  if (m_stencil) image->setStencilMask(true);
  if (reduction > 1 && loader && !m_stencil && !image->hasAlphaChannel() && !image->hasTransparencyMask()) {
    const int w = image->getPixelWidth(), h = image->getPixelHeight();
    const int rw = w / reduction + (w % reduction != 0), rh = h / reduction + (h % reduction != 0);
    if (rw > 0 && rh > 0 && (rw < w || rh < h))
      if (QXPtr<QLGraphicImage> reduced = averagedImage(image.get(), rw, rh, loader)) image = reduced;
  }
  // Each decode shows the same image: what a device keeps of one decode serves the next.
  image->setId(getId());
  // What the decoding went through (many blocks, some grown in place at the heap's end) is
  // given back to the system, so that the next image's decoding does not stand on top of it.
#ifdef __GLIBC__
  malloc_trim(0);
#endif
  return image;
}

QXPtr<QLGraphicImage> PdfRenderImage::shown(QLGraphicImage* image, RenderDevice* device,
                                            const QelRender::QXRectT& rect) {
  auto* deferred = dynamic_cast<PdfDeferredImage*>(image);
  if (!deferred) return image;
  // The largest power of two the sides are divided by that keeps what the device shows. A
  // stencil's shares are made for the device's pixels alone: each further resampling of them
  // softens its edges.
  int reduction = 1, w = 0, h = 0;
  if (device && device->rasterPixelsFor(rect, w, h)) {
    const int64_t pw = image->getPixelWidth(), ph = image->getPixelHeight();
    const int64_t fewest = image->isStencilMask() ? 1 : kFewestPixels;
    const int64_t needW = std::max<int64_t>(w, std::min<int64_t>(pw, fewest));
    const int64_t needH = std::max<int64_t>(h, std::min<int64_t>(ph, fewest));
    for (int64_t next = 2; next <= (int64_t(1) << 16); next *= 2) {
      if ((pw + next - 1) / next < needW || (ph + next - 1) / next < needH) break;
      reduction = int(next);
    }
  }
  return deferred->drawnImages() ? deferred->drawnImages()->get(deferred, reduction) : deferred->decode(reduction);
}

bool recolourStencilPng(std::vector<uint8_t>& png, uint32_t rgb) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return false;
  // The opaque palette entries (by the transparency chunk) take the colour.
  size_t plte = 0, plteLength = 0;
  std::vector<uint8_t> alpha;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = be32(&png[at]);
    if (length > png.size() - at - 12) return false;
    const uint8_t* type = &png[at + 4];
    if (std::memcmp(type, "PLTE", 4) == 0) {
      plte = at;
      plteLength = length;
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      alpha.assign(png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
    } else if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) {
      if (plte) break;
    }
    at += 12 + length;
  }
  if (!plte || plteLength % 3 != 0 || plteLength == 0) return false;
  for (size_t i = 0; i < plteLength / 3; ++i) {
    if (i < alpha.size() && alpha[i] == 0) continue;
    uint8_t* e = &png[plte + 8 + 3 * i];
    e[0] = uint8_t(rgb >> 16), e[1] = uint8_t(rgb >> 8), e[2] = uint8_t(rgb);
  }
  const uLong crc = crc32(0L, &png[plte + 4], uInt(plteLength + 4));
  putBe32(&png[plte + 8 + plteLength], uint32_t(crc));
  return true;
}

std::string PdfRenderImage::describe() const {
  // Appended piece by piece: a literal joined to a temporary string sets off GCC 12's false
  // overlap warning here.
  std::string s = stencil ? "stencil" : "image";
  const auto add = [&s](const char* label, const std::string& value) {
    s += label;
    s += value;
  };
  if (image) {
    add(" ", std::to_string(image->getPixelWidth()));
    add("x", std::to_string(image->getPixelHeight()));
  }
  if (repeatCount != 1) add(" repeat ", std::to_string(repeatCount));
  if (!repeatImages.empty()) add(" then ", std::to_string(repeatImages.size()));
  if (joinsHorizontally) s += " joinsH";
  if (joinsVertically) s += " joinsV";
  if (alpha != 1) add(" alpha ", std::to_string(alpha).substr(0, 4));
  if (blendMode != "Normal") add(" /", blendMode);
  return s;
}

QXPtr<PdfRenderImage> PdfRenderImage::fromXObject(const QXPDFOperatorXObjectImage* op, QXPDFContent* content,
                                                  PdfRenderer* player) {
  QXPtr<PdfRenderImage> r = new PdfRenderImage;
  QXPDFGraphicState gs = content->getGraphicState();
  const QXPDFOperatorXObjectImageImpl* dictionary = op->getImpl();
  const int64_t pixels = int64_t(std::max(0, dictionary->getWidth())) * std::max(0, dictionary->getHeight());
  // A large image mask is taken for a stencil without decoding it (asking whether it is one
  // decodes it).
  const bool largeMask = dictionary->imageMask && pixels > kDeferredBytes;
  const bool mask = largeMask || op->isStencilMask();
  if (mask && gs.getColorSpace().nonstroke.getFamily() == QXPDFName(QXPDFN_Pattern)) return r;
  QXPDFObjectStream* stream = op->getStreamObject();
  QXPDFPage* page = player->getLoadingPage();
  if (!stream || !page || !page->getContext() || !page->getContext()->getDocument()) return r;
  // The stream's place in the file names the image for every content of the page.
  const int key = int(stream->getPosition());
  // An image larger than any the object library decodes is refused before anything is made of
  // it. Past what the stream filters decode at once only an image whose rows are read as they
  // are inflated, or a JPEG taken as it is, can be drawn.
  const int64_t bytes = expectedBytes(op);
  const int rowComponents = mask ? 0 : rowsComponents(dictionary, stream, player);
  const std::vector<QXPDFName>& filters = stream->getFilters();
  const bool jpeg = filters.size() == 1 && filters[0] == QXPDFN_DCTDecode;
  const int64_t limit = rowComponents > 0 || jpeg
                            ? QXPDFOperatorXObjectImageImpl::kMaxImageBytes
                            : std::min<int64_t>(QXPDFOperatorXObjectImageImpl::kMaxImageBytes,
                                                int64_t(QXPDFStreamFilters::getMaxDecodedBytes()));
  if (bytes > limit) {
    std::string text = "an image of " + std::to_string(dictionary->getWidth()) + " x " +
                       std::to_string(dictionary->getHeight()) + " pixels needs ";
    text += bytes == std::numeric_limits<int64_t>::max() ? "more than " + std::to_string(bytes)
                                                         : std::to_string(bytes);
    text += " bytes; an image may take " + std::to_string(limit) +
            "\nImage Id = " + std::to_string(key);
    QelRender::pushError(player->formatter(), QelRender::RENDER_IMAGE_EMBED, UnicodeString::fromUTF8(text));
    return r;
  }
  QXColor colour(0, 0, 0);
  if (const auto& c = gs.getColor().nonstroke; c && !c->isTransparent()) colour = QXColor(*c);
  QLGraphicImage* found = mask ? player->getStencilImage(key, colour) : player->getRenderImage(key);
  QXPtr<QLGraphicImage> image = found;
  bool store = !found;
  if (mask && !found) {
    if (QLGraphicImage* any = player->getStencilImage(key, QXColor::getTransparent())) {
      std::vector<uint8_t> bytes = any->getBytes();
      if (recolourStencilPng(bytes, colour.getRGB())) image = load(player, bytes, key);
    }
  }
  // A large image is decoded only to be drawn.
  if (!image && (mask ? largeMask : bytes > kDeferredBytes)) {
    QXPDF* document = player->getLib() ? player->getLib()->getDocument() : nullptr;
    QXPtr<PdfDeferredImage> deferred = new PdfDeferredImage(stream, document, player->formatter(), key,
                                                            mask ? pixels : bytes, player->drawnImages());
    if (mask) deferred->paintsAsStencil(colour.getRGB());
    else if (rowComponents > 0) deferred->decodesByRows(rowComponents);
    deferred->setPixelSize(dictionary->getWidth(), dictionary->getHeight());
    image = deferred.get();
  }
  if (!image) {
    QXPDFBuffer* result = page->getContext()->getDocument()->getResultStream(stream, true);
    if (result && result->size() > 0) {
      std::vector<uint8_t> bytes(result->getBuffer(), result->getBuffer() + result->size());
      if (mask) recolourStencilPng(bytes, colour.getRGB());
      image = load(player, std::move(bytes), key);
    }
  }
  if (!image) return r;
  if (mask) image->setStencilMask(true);
  if (store) {
    if (mask) {
      player->setStencilImage(key, colour, image.get());
    } else {
      player->setRenderImage(key, image.get());
    }
  }
  r->image = image;
  r->stencil = mask;
  r->placeFrom(gs, player);
  return r;
}

QXPtr<PdfRenderImage> PdfRenderImage::fromInline(const QXPDFOperatorInlineImageData* op, QXPDFContent* content,
                                                 PdfRenderer* player) {
  QXPtr<PdfRenderImage> r = new PdfRenderImage;
  QXPDFBuffer* result = op->getResultStream();
  if (!result || result->size() <= 0) return r;
  std::vector<uint8_t> bytes(result->getBuffer(), result->getBuffer() + result->size());
  QXPDFGraphicState gs = content->getGraphicState();
  const bool mask = op->isStencilMask();
  // Identical inline images share one decoding: keyed by a checksum, the bytes compared
  // on a hit, so two images of one checksum never stand for each other.
  const int key = int(crc32(crc32(0L, nullptr, 0), bytes.data(), uInt(bytes.size())));
  QXPtr<QLGraphicImage> image;
  if (mask) {
    QXColor colour(0, 0, 0);
    if (const auto& c = gs.getColor().nonstroke; c && !c->isTransparent()) colour = QXColor(*c);
    recolourStencilPng(bytes, colour.getRGB());
    // Kept per colour in its coloured form; the coloured bytes are compared on a hit.
    QLGraphicImage* cached = player->getInlineStencilImage(key, colour);
    if (cached && cached->getBytes() == bytes) {
      image = cached;
    } else {
      image = load(player, bytes, key);
      if (image) image->setStencilMask(true);
      if (image && !cached) player->setInlineStencilImage(key, colour, image.get());
    }
  } else {
    QLGraphicImage* cached = player->getRenderInlineImage(key);
    if (cached && cached->getBytes() == bytes) {
      image = cached;
    } else {
      image = load(player, bytes, key);
      if (image && !cached) player->setRenderInlineImage(key, image.get());
    }
  }
  if (!image) return r;
  r->image = image;
  r->stencil = mask;
  r->placeFrom(gs, player);
  return r;
}

QXPtr<QLGraphicImage> PdfRenderImage::load(PdfRenderer* player, std::vector<uint8_t> bytes, int key) {
  return load(player->formatter(), player->getLoader(), std::move(bytes), key);
}

QXPtr<QLGraphicImage> PdfRenderImage::load(Formatter* formatter, QelGraphic::QLGraphicLoader* loader,
                                           std::vector<uint8_t> bytes, int key) {
  if (!loader) return nullptr;
  try {
    return loader->loadFromMemory(std::move(bytes), UnicodeString(), nullptr);
  } catch (const QXCommonNS::QXError& e) {
    UnicodeString text = e.getMessage();
    text += u"\nImage Id = ";
    text += UnicodeString::fromUTF8(std::to_string(key));
    QelRender::pushError(formatter, QelRender::RENDER_IMAGE_EMBED, text);
  } catch (...) {
    UnicodeString text(u"System Error.\nImage Id = ");
    text += UnicodeString::fromUTF8(std::to_string(key));
    QelRender::pushError(formatter, QelRender::RENDER_IMAGE_EMBED, text);
  }
  return nullptr;
}

void PdfRenderImage::placeFrom(const QXPDFGraphicState& gs, PdfRenderer* player) {
  if (!gs.isAlphaSource()) alpha = gs.getAlphaConstant().nonstroke;
  const QXTransMatrix& m = gs.getCTM();
  const float sx = std::max(72.0f, std::max(std::fabs(m.a), std::fabs(m.b)));
  const float sy = std::max(72.0f, std::max(std::fabs(m.c), std::fabs(m.d)));
  place = PdfBox{0, -sy, sx, 0};
  matrix = QXTransMatrix(1 / sx, 0, 0, -1 / sy, 0, 0);
  ctm = m;
  if (!gs.getBlendMode().empty() && !(gs.getBlendMode().back() == QXPDFName()))
    blendMode = gs.getBlendMode().back().toString();
  transparencyCS = player->getBlendingCS();
}

void PdfRenderImage::render(RenderDevice* d, const Context& c) {
  if (!image) return;
  const float a = alpha * c.alpha;
  const QelRender::QXRectT tile = place.toRect();
  // A large image is decoded for what the device shows of it where the matrix places it (the
  // sides' lengths, exact where the matrix only scales, as an image's does).
  const float w = place.x2 - place.x1, h = place.y2 - place.y1;
  const QelRender::QXRectT placed(0.0f, 0.0f, std::hypot(matrix.a, matrix.b) * std::fabs(w),
                                  std::hypot(matrix.c, matrix.d) * std::fabs(h));
  QXPtr<QLGraphicImage> drawn = shown(image.get(), d, placed);
  if (!drawn) return;
  if (stencil && !c.colour.isTransparent()) {
    // The image drawn: a large stencil's decoded copy, not its stand-in.
    std::vector<uint8_t> bytes = drawn->getBytes();
    if (recolourStencilPng(bytes, c.colour.getRGB())) {
      const int pw = drawn->getPixelWidth(), ph = drawn->getPixelHeight();
      drawn = new QLGraphicImage(bytes, UnicodeString(), QelGraphic::GRAPHIC_PNG);
      drawn->setPixelSize(pw, ph);
      drawn->setStencilMask(true);
    }
  }
  if (hasBlending()) {
    if (RenderDevice* group = d->beginForm(QelRender::QXRectT(0.0f, 0.0f, 1.0f, 1.0f),
                                           QXPDFName(blendMode), a)) {
      group->saveDevice(false);
      group->transform(matrix);
      group->drawGraphic(drawn.get(), place.toRect(), nullptr, false, false, UnicodeString(), QXLength(0.0f), 0,
                         QXName(), QelCommon::QLLang());
      group->restoreDevice(false);
      if (d->endForm(QXPDFName(transparencyCS), nullptr)) return;
    }
  }
  const bool transformed = !matrix.isIdentity();
  if (transformed) {
    d->saveDevice(false);
    d->transform(matrix);
  }
  d->drawTestBorder(place.toRect(), nullptr);
  d->setOpacity(a, 1);
  if (repeatCount <= 1) {
    bool done = false;
    if (drawn->getType() != 2 && (joinsHorizontally || joinsVertically)) {
      d->drawRepeatedGraphic(drawn.get(), tile);
      done = true;
    } else if (stencil) {
      done = d->drawStencilMask(drawn.get(), QelRender::QXPointT(place.x1, place.y1), w, h);
    }
    if (!done)
      d->drawGraphic(drawn.get(), tile, nullptr, false, false, UnicodeString(), QXLength(0.0f), 0, QXName(),
                     QelCommon::QLLang());
  } else {
    const QelRender::QXRectT area(place.x1, place.y1 - h / 2, place.x1 + w * float(repeatCount), place.y2 + h / 2);
    d->drawGraphic(drawn.get(), tile, &area, true, false, UnicodeString(), QXLength(0.0f), 0, QXName(),
                   QelCommon::QLLang());
  }
  // Further images to the right, in runs of one image.
  float x = place.x1 + w * float(repeatCount);
  for (size_t i = 0; i < repeatImages.size();) {
    QLGraphicImage* same = repeatImages[i].get();
    size_t k = 1;
    const QelRender::QXRectT at(x, place.y1, x + w, place.y2);
    QXPtr<QLGraphicImage> shownNext = shown(same, d, at);
    QLGraphicImage* next = shownNext.get();
    if (next && next->getType() != 2)
      while (i + k < repeatImages.size() && repeatImages[i + k].get() == same) ++k;
    if (!next) {
      x += w;
      ++i;
      continue;
    }
    if (k == 1) {
      if (next->getType() == 2) {
        d->drawGraphic(next, at, nullptr, false, false, UnicodeString(), QXLength(0.0f), 0, QXName(),
                       QelCommon::QLLang());
      } else {
        d->drawRepeatedGraphic(next, at);
      }
    } else {
      const QelRender::QXRectT area(x, place.y1 - h / 2, x + w * float(k), place.y2 + h / 2);
      d->drawGraphic(next, at, &area, true, false, UnicodeString(), QXLength(0.0f), 0, QXName(),
                     QelCommon::QLLang());
    }
    x += w * float(k);
    i += k;
  }
  if (transformed) d->restoreDevice(false);
  d->setOpacity(1, 1);
}

}  // namespace QelRender_PDF
