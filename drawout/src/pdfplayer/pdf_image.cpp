// Image operators: image XObjects decoded once per player (stencil masks once per
// colour), large ones only to be drawn, placed at no less than 72 units a side and drawn
// through the device.
#include "pdf_image.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drawout/render_error.h"
#include "layengine/ql_graphic_loader.h"
#include "layengine/ql_settings.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfoperator.h"
#include "pdfcore/qxpdfpageimpl.h"

namespace QelRender_PDF {

using namespace QXPDFNS;

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void putBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// What the samples of an image XObject take, from its dictionary.
int64_t expectedBytes(const QXPDFOperatorXObjectImage* op) {
  const QXPDFOperatorXObjectImageImpl* image = op->getImpl();
  const QXPDFColorSpace& space = image->getColorSpace();
  const int64_t n = space.family == 0 ? 1 : std::max(1, space.getColorComponentCount());
  const int64_t bits = std::clamp(image->getBitsPerComponent(), 1, 16);
  const int64_t w = std::max(0, image->getWidth()), h = std::max(0, image->getHeight());
  return (w * bits * n + 7) / 8 * h;
}

}  // namespace

QXPtr<QLGraphicImage> PdfDrawnImages::get(const PdfDeferredImage* standIn) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
    if (it->first != standIn) continue;
    auto entry = *it;
    m_kept.erase(it);
    m_kept.push_back(entry);
    return entry.second;
  }
  // Room is made first, so that only the image being decoded is held beyond the budget.
  while (!m_kept.empty() && m_bytes + standIn->expectedBytes() > kKeptBytes) {
    m_bytes -= int64_t(m_kept.front().second->getBytes().size());
    m_kept.pop_front();
  }
  QXPtr<QLGraphicImage> image = standIn->decode();
  if (!image) return nullptr;
  m_kept.emplace_back(standIn, image);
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
    if (it->first != standIn) continue;
    m_bytes -= int64_t(it->second->getBytes().size());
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

QXPtr<QLGraphicImage> PdfDeferredImage::decode() const {
  if (m_failed || !m_stream || !m_document || !m_formatter) return nullptr;
  std::vector<uint8_t> bytes;
  {
    QXPtr<QXPDFBuffer> result = m_document->getImpl()->takeResultStream(m_stream.get(), true);
    if (result && result->size() > 0) bytes.assign(result->getBuffer(), result->getBuffer() + result->size());
  }
  QXPtr<QLGraphicImage> image;
  if (!bytes.empty()) {
    QelGraphic::QLGraphicLoader* loader = nullptr;
    if (QelEngine::QLSettings* settings = m_formatter->getSettings()) loader = settings->getGraphicLoader();
    image = PdfRenderImage::load(m_formatter, loader, std::move(bytes), m_key);
  }
  // Each decode shows the same image: what a device keeps of one decode serves the next.
  if (image) image->setId(getId());
  if (!image) m_failed = true;
  return image;
}

QXPtr<QLGraphicImage> PdfRenderImage::shown(QLGraphicImage* image) {
  auto* deferred = dynamic_cast<PdfDeferredImage*>(image);
  if (!deferred) return image;
  return deferred->drawnImages() ? deferred->drawnImages()->get(deferred) : deferred->decode();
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
  std::string s = stencil ? "stencil" : "image";
  if (image) s += " " + std::to_string(image->getPixelWidth()) + "x" + std::to_string(image->getPixelHeight());
  if (repeatCount != 1) s += " repeat " + std::to_string(repeatCount);
  if (!repeatImages.empty()) s += " then " + std::to_string(repeatImages.size());
  if (joinsHorizontally) s += " joinsH";
  if (joinsVertically) s += " joinsV";
  if (alpha != 1) s += " alpha " + std::to_string(alpha).substr(0, 4);
  if (blendMode != "Normal") s += " /" + blendMode;
  return s;
}

QXPtr<PdfRenderImage> PdfRenderImage::fromXObject(const QXPDFOperatorXObjectImage* op, QXPDFContent* content,
                                                  PdfRenderer* player) {
  QXPtr<PdfRenderImage> r = new PdfRenderImage;
  QXPDFGraphicState gs = content->getGraphicState();
  const bool mask = op->isStencilMask();
  if (mask && gs.getColorSpace().nonstroke.getFamily() == QXPDFName(QXPDFN_Pattern)) return r;
  QXPDFObjectStream* stream = op->getStreamObject();
  QXPDFPage* page = player->getLoadingPage();
  if (!stream || !page || !page->getContext() || !page->getContext()->getDocument()) return r;
  // The stream's place in the file names the image for every content of the page.
  const int key = int(stream->getPosition());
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
  if (!image && !mask && expectedBytes(op) > kDeferredBytes) {
    QXPDF* document = player->getLib() ? player->getLib()->getDocument() : nullptr;
    image = new PdfDeferredImage(stream, document, player->formatter(), key, expectedBytes(op), player->drawnImages());
    image->setPixelSize(op->getImpl()->getWidth(), op->getImpl()->getHeight());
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
  transparencyCS = player->getTransparencyCS();
}

void PdfRenderImage::render(RenderDevice* d, const Context& c) {
  if (!image) return;
  const float a = alpha * c.alpha;
  QXPtr<QLGraphicImage> drawn = shown(image.get());
  if (!drawn) return;
  if (stencil && !c.colour.isTransparent()) {
    std::vector<uint8_t> bytes = image->getBytes();
    if (recolourStencilPng(bytes, c.colour.getRGB())) {
      drawn = new QLGraphicImage(bytes, UnicodeString(), QelGraphic::GRAPHIC_PNG);
      drawn->setPixelSize(image->getPixelWidth(), image->getPixelHeight());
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
  const QelRender::QXRectT tile = place.toRect();
  const float w = place.x2 - place.x1, h = place.y2 - place.y1;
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
    QXPtr<QLGraphicImage> shownNext = shown(same);
    QLGraphicImage* next = shownNext.get();
    if (next && next->getType() != 2)
      while (i + k < repeatImages.size() && repeatImages[i + k].get() == same) ++k;
    if (!next) {
      x += w;
      ++i;
      continue;
    }
    const QelRender::QXRectT at(x, place.y1, x + w, place.y2);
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
