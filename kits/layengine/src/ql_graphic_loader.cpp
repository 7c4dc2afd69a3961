/*
 * Turns bytes from memory, a file, base64 text or a stream into a typed graphic image held by
 * QXPtr. Each source is gathered into one byte vector and handed to loadFromMemory, which picks
 * the type from the bytes and opens a raster once through the graphic service to record its pixel
 * size, transparency and bit depth. These loads report failure by throwing a QXError. The loader
 * also keeps a placeholder image, made on first request, and a table of images by URI, and hands
 * both out as plain pointers.
 */
#include "layengine/ql_graphic_loader.h"

#include <fstream>
#include <sstream>
#include <string>

#include "corelib/qxerror.h"
#include "corelib/qxuri.h"
#include "imagesvc/gs_graphic.h"

namespace QelGraphic {

namespace {

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

[[noreturn]] void fail(const icu::UnicodeString& what, const icu::UnicodeString& name) {
  throw QXCommonNS::QXError(4201, what + u": " + name);
}

// A 1 x 1 grey PNG.
const uint8_t kBrokenPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x7E, 0x9B, 0x55, 0x00, 0x00, 0x00,
    0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81, 0x77, 0xCD, 0x72,
    0xB6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Takes the standard and the URL-safe alphabet alike: + and - both give 62, / and _ both give 63.
// Any other character gives -1 and is left to the caller to judge.
int base64Value(char16_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

}  // namespace

QLGraphicLoader::QLGraphicLoader() = default;
QLGraphicLoader::~QLGraphicLoader() = default;

QXPtr<QLGraphicImage> QLGraphicLoader::loadFromMemory(std::vector<uint8_t> bytes, const icu::UnicodeString& name,
                                                      const QELParameters* params) {
  // The bytes alone decide the type, so a wrong file extension does no harm.
  const QLGraphicType type = sniffGraphicType(bytes.data(), bytes.size());
  if (type == GRAPHIC_UNKNOWN) fail(u"Unknown graphic format", name);
  QXPtr<QLGraphicImage> image = new QLGraphicImage(std::move(bytes), name, type);
  if (params && type == GRAPHIC_EPS) image->setEpsOptions(params->eps);
  if (image->isRaster()) {
    // The raster's size comes from the graphic service, which also proves it readable; it
    // reads the image's own bytes.
    QXCommonNS::QXMutex hold(image->getLocalStreamLock());
    std::istream* in = image->getLocalStream();
    // Declared after the lock and before the decoder, so on return or throw the decoder goes
    // first, then the stream is released, and only then is the lock given up.
    struct Release {
      QLGraphicImage* image;
      ~Release() { image->releaseLocalStream(); }
    } release{image.get()};
    if (!in) fail(u"Unknown graphic format", name);
    QXGraphicService_NS::GS_Graphic g(*in, 72);
    if (!g.Loaded() || !g.image) fail(icu::UnicodeString::fromUTF8(g.errMessage()), name);
    image->setPixelSize(g.image->Columns(), g.image->Rows());
    const QXGraphicService_NS::GS_TransType kind = g.image->getTransType_Src();
    // Transparency whose kind is reported as none counts as none; a kind other than alpha counts
    // as a mask.
    image->setRasterFacts(!g.image->hasTransparency_Src() ? QLGraphicImage::TRANSPARENCY_NONE
                          : kind == QXGraphicService_NS::GS_TRANS_ALPHA ? QLGraphicImage::TRANSPARENCY_ALPHA
                          : kind == QXGraphicService_NS::GS_TRANS_NONE  ? QLGraphicImage::TRANSPARENCY_NONE
                                                                        : QLGraphicImage::TRANSPARENCY_MASK,
                          g.image->BitsPerPixel());
  }
  return image;
}

QXPtr<QLGraphicImage> QLGraphicLoader::loadLocalFile(const icu::UnicodeString& path, const QELParameters* params) {
  std::ifstream in(toUtf8(path), std::ios::binary);
  if (!in) fail(u"Cannot open the graphic", path);
  std::vector<uint8_t> bytes;
  char buf[65536];
  // A short last read sets the fail state, so gcount tells whether it still brought bytes: a file
  // of 70000 bytes arrives as 65536 and then 4464. The size is tested after each chunk, so reading
  // stops at most one buffer past the limit.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buf, buf + in.gcount());
    if (bytes.size() > kMaxBytes) fail(u"Graphic too large", path);
  }
  return loadFromMemory(std::move(bytes), path, params);
}

QXPtr<QLGraphicImage> QLGraphicLoader::loadFromFile(const icu::UnicodeString& uri, const QELParameters* params) {
  QXCommonNS::QXUri u(uri);
  // Text that is no file URI is used as a path as it stands.
  const icu::UnicodeString local = u.isFile() ? u.getLocalPath() : uri;
  return loadLocalFile(local.isEmpty() ? uri : local, params);
}

QXPtr<QLGraphicImage> QLGraphicLoader::loadFromBase64(const icu::UnicodeString& data, const QELParameters* params) {
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (int32_t i = 0; i < data.length(); ++i) {
    const char16_t c = data.charAt(i);
    // Padding ends the data; what follows it is not looked at.
    if (c == '=') break;
    const int v = base64Value(c);
    if (v < 0) {
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
      fail(u"Bad base64 data", u"");
    }
    // Six bits come in per character and a byte leaves once eight are held. For "TWFu", T and W
    // give 19 * 64 + 22 = 1238 in 12 bits, so 1238 >> 4 = 77 goes out and 4 bits wait. Bits pushed
    // off the top of acc have already been written, and fewer than 8 left at the end are dropped.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return loadFromMemory(std::move(bytes), u"", params);
}

QXPtr<QLGraphicImage> QLGraphicLoader::loadFromTempStream(std::istream& in, const QELParameters* params) {
  std::vector<uint8_t> bytes;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buf, buf + in.gcount());
    if (bytes.size() > kMaxBytes) fail(u"Graphic too large", u"");
  }
  return loadFromMemory(std::move(bytes), u"", params);
}

QLGraphicImage* QLGraphicLoader::getBrokenImage() {
  if (!m_broken) {
    m_broken = new QLGraphicImage(std::vector<uint8_t>(std::begin(kBrokenPng), std::end(kBrokenPng)), u"",
                                  GRAPHIC_PNG);
    // This image does not pass through loadFromMemory, so its size has to be set here.
    m_broken->setPixelSize(1, 1);
  }
  return m_broken.get();
}

QLGraphicImage* QLGraphicLoader::getPrinterMarksImage(const icu::UnicodeString& uri) const {
  auto it = m_marks.find(uri);
  return it == m_marks.end() ? nullptr : it->second.get();
}

void QLGraphicLoader::setPrinterMarksImage(const icu::UnicodeString& uri, QLGraphicImage* image) {
  // A second image for the same URI takes the place of the first.
  m_marks[uri] = image;
}

}  // namespace QelGraphic
