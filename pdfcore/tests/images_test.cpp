// Image result streams against the images pdfimages writes from the same files, and the
// decode routine's cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "fptest/run_command.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "test_support.h"

namespace images_test {

using namespace QXPDFNS;
namespace fs = std::filesystem;

const fs::path kData = fs::path(PDFCORE_SOURCE_DIR) / "tests" / "data" / "images";

// Pixels of two image files through Pillow: the count of channel values further apart than
// the tolerance (alpha, when `alpha` is set, from the second file's gray values).
int differing(const fs::path& ours, const fs::path& theirs, int tolerance, bool alpha = false) {
  const std::string script =
      "import sys\nfrom PIL import Image, ImageChops\n"
      "a = Image.open(sys.argv[1]).convert('RGBA')\n"
      "b = Image.open(sys.argv[2])\n"
      "if sys.argv[4] == '1':\n"
      "    a = a.getchannel('A'); b = b.convert('L')\n"
      "else:\n"
      "    a = a.convert('RGB'); b = b.convert('RGB')\n"
      "if a.size != b.size:\n    print(-1); sys.exit()\n"
      "d = ImageChops.difference(a, b)\n"
      "t = int(sys.argv[3])\n"
      "print(sum(1 for v in d.tobytes() if v > t))\n";
  const fs::path py = fs::temp_directory_path() / ("pdfcore_images_" + std::to_string(::getpid()) + ".py");
  std::ofstream(py) << script;
  fptest::CommandOutput out = fptest::RunCommand("/usr/bin/python3 " + fptest::ShellQuote(py.string()) + " " +
                                                 fptest::ShellQuote(ours.string()) + " " +
                                                 fptest::ShellQuote(theirs.string()) + " " + std::to_string(tolerance) +
                                                 (alpha ? " 1" : " 0"));
  fs::remove(py);
  if (!out.ok()) return -2;
  return std::stoi(out.text);
}

// The fixtures, and the JBIG2 files of the engine's tests beside them ("jbig2-" and the name).
fs::path fixturePdf(const std::string& stem) {
  if (stem.rfind("jbig2-", 0) == 0)
    return fs::path(PDFCORE_SOURCE_DIR) / ".." / "pagescan" / "tests" / "data" / "jbig2" / (stem.substr(6) + ".pdf");
  return kData / (stem + ".pdf");
}

// pngcheck accepts every PNG, ImageMagick opens every BMP.
bool wellFormed(const fs::path& file, int type) {
  if (type == 3) return fptest::RunCommand("pngcheck -q " + fptest::ShellQuote(file.string()) + " 2>&1").ok();
  if (type == 2) return fptest::RunCommand("identify " + fptest::ShellQuote(file.string()) + " 2>&1").ok();
  return true;
}

struct ImageDoc {
  explicit ImageDoc(const std::string& stem) {
    bytes = pdfcore_test::slurp(fixturePdf(stem));
    in.str(bytes);
    pdf->begin(in, true, static_cast<int>(bytes.size()));
    page = pdf->getPage(1);
    context = pdf->getImpl()->getMainContext();
    context->setPageResources(page->getResources());
  }
  // The first image XObject of the page, read as the Do operator reads it.
  std::unique_ptr<QXPDFOperatorXObjectImageImpl> firstImage() {
    QXPtr<QXPDFObjectDictionary> xobjects(context->findResource(QXPDFName(QXPDFN_XObject)).get());
    for (int i = 0; xobjects && i < xobjects->size(); ++i) {
      QXPDFObjectPtr v = context->getDictionaryValueAt(xobjects.get(), i);
      if (!v || !v->isStream()) continue;
      auto image = std::make_unique<QXPDFOperatorXObjectImageImpl>();
      image->readImageXObject(static_cast<QXPDFObjectStream*>(v.get()), context);
      return image;
    }
    return nullptr;
  }
  std::string bytes;
  std::istringstream in;
  QXPtr<QXPDF> pdf{new QXPDF()};
  QXPtr<QXPDFPage> page;
  QXPDFPageImpl* context = nullptr;
};

fs::path save(const QXPDFBuffer* b, const std::string& name) {
  const fs::path p = fs::temp_directory_path() / (std::to_string(::getpid()) + "_" + name);
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b->getBuffer()), b->size());
  return p;
}

TEST(QXPDFImage, ResultsEqualPdfimages) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  struct Case {
    const char* stem;
    int type;
    int tolerance;
  };
  const Case kCases[] = {
      // rgb8 is CalRGB (tiff2pdf), whose gamma and matrix poppler applies while our
      // conversion takes the values as they are: it is left out of the comparison.
      {"gray8", 2, 0}, {"gray4", 2, 0}, {"gray2", 2, 0}, {"palette", 2, 0},
      {"smask", 3, 0}, {"colorkey", 3, 0}, {"gray1", 2, 0}, {"g4", 2, 0},
      {"indexed", 2, 0}, {"iccbased", 2, 1}, {"lab", 2, 1},
      // One level: packed RGB truncates the tint transform's outputs (0.25 gives 63, pdfimages
      // rounds to 64), and 16-bit gray is decoded and rounded (pdfimages takes the high byte).
      {"sep", 2, 1}, {"devn", 2, 1}, {"gray16", 2, 1},
      // generic_mmr and halftone_arith are left out: the stream filter's JBIG2 pages of those
      // two files differ from the files' reference bitmaps in a few rows (the decoder's, not
      // the image code's).
      {"jpx", 2, 0}, {"tiff2pdf-g4", 2, 0}, {"jbig2-generic_t1", 2, 0}, {"jbig2-pdfref_example", 2, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stem);
    ImageDoc d(c.stem);
    auto image = d.firstImage();
    ASSERT_TRUE(image);
    QXPDFBuffer* result = image->getResultStream();
    ASSERT_TRUE(result);
    EXPECT_EQ(image->getResultStreamType(), c.type);
    const fs::path ours = save(result, std::string(c.stem) + (c.type == 3 ? ".png" : ".bmp"));
    EXPECT_EQ(differing(ours, kData / (std::string(c.stem) + "-000.png"), c.tolerance), 0);
    EXPECT_TRUE(wellFormed(ours, c.type));
    if (std::string(c.stem) == "smask") { EXPECT_EQ(differing(ours, kData / "smask-001.png", 0, true), 0); }
    if (!::testing::Test::HasFailure()) fs::remove(ours);
  }
}

TEST(QXPDFImage, JpegDataPassesThrough) {
  ImageDoc d("jpeg");
  auto image = d.firstImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->getResultStreamType(), 1);
  EXPECT_EQ(image->getResultStream()->toString(), pdfcore_test::slurp(kData / "jpeg-j-000.jpg"));
  EXPECT_TRUE(image->getJpegStream());
}

}  // namespace images_test

namespace images_test {

// Documents of hand-made image streams: object 3 onward, each an image XObject.
struct MadeDoc {
  explicit MadeDoc(const std::vector<std::string>& images) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>", "<< >>"};
    bodies.insert(bodies.end(), images.begin(), images.end());
    bytes = pdfcore_test::assemble(bodies);
    in.str(bytes);
    pdf->begin(in, true, static_cast<int>(bytes.size()));
    context = pdf->getImpl()->getMainContext();
    warnings.clear();
  }
  std::unique_ptr<QXPDFOperatorXObjectImageImpl> image(uint32_t number, uint32_t fill = 0) {
    QXPDFObjectPtr s = context->resolve(new QXPDFObjectIndirect(QXPDFObjectIdPair(number, 0)));
    auto image = std::make_unique<QXPDFOperatorXObjectImageImpl>();
    image->setPaintState(fill, nullptr);
    if (s && s->isStream()) ok = image->readImageXObject(static_cast<QXPDFObjectStream*>(s.get()), context);
    return image;
  }
  bool warned(int32_t code) const { return std::count(warnings.begin(), warnings.end(), code) > 0; }
  std::vector<int32_t> warnings;
  std::string bytes;
  std::istringstream in;
  QXPtr<QXPDF> pdf{new QXPDF(pdfcore_test::record, &warnings)};
  QXPDFPageImpl* context = nullptr;
  bool ok = false;
};

std::string imageStream(const std::string& dict, const std::string& data) {
  return "<< /Type /XObject /Subtype /Image " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream";
}

uint32_t le32(const QXPDFBuffer* b, int at) {
  const unsigned char* p = b->getBuffer() + at;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// The RGBA values of a PNG or BMP through Pillow: width, height, then the bytes as hex.
std::string pixels(const QXPDFBuffer* b) {
  const fs::path p = save(b, "pixels.img");
  fptest::CommandOutput out = fptest::RunCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; a = Image.open(sys.argv[1]).convert('RGBA'); "
      "print(a.size[0], a.size[1], a.tobytes().hex())\" " + fptest::ShellQuote(p.string()));
  fs::remove(p);
  return out.text;
}

TEST(QXPDFImage, SizeReconciliation) {
  MadeDoc d({
      imageStream("/Width 100 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(250, '\x55')),
      imageStream("/Width 10 /Height 10 /BitsPerComponent 8", std::string(300, '\x80')),
      imageStream("/Width 10 /Height 10 /ColorSpace /DeviceRGB /BitsPerComponent 8", std::string(299, '\x80')),
      imageStream("/Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 8", std::string(100, 'x')),
      imageStream("/Width 4 /Height 4 /ColorSpace [/Indexed /DeviceRGB 3 ()] /BitsPerComponent 8", std::string(16, '\1')),
      imageStream("/Width 4 /Height 4 /ColorSpace /Pattern /BitsPerComponent 8", std::string(16, '\1')),
      imageStream("/Width 4 /Height 2 /ImageMask true", std::string(1, '\xff')),
  });
  auto a = d.image(3);
  EXPECT_TRUE(d.warned(2177));
  ASSERT_TRUE(a->getResultStream());
  EXPECT_EQ(le32(a->getResultStream(), 18), 100u);
  d.warnings.clear();
  auto b = d.image(4);
  EXPECT_TRUE(d.warned(2176));
  EXPECT_EQ(b->getColorSpace().family, QXPDFN_DeviceRGB);
  ASSERT_TRUE(b->getResultStream());
  EXPECT_EQ(le32(b->getResultStream(), 28) & 0xFFFF, 24u);
  d.warnings.clear();
  // Data a byte short are reported and padded with 0xFF: the image is kept. In the BMP the
  // last row comes first; its last pixel (stored blue, green, red) got the padded blue.
  auto c = d.image(5);
  EXPECT_TRUE(d.warned(1151));
  ASSERT_TRUE(c->getResultStream());
  const std::string bmp = c->getResultStream()->toString();
  const uint32_t pixels = le32(c->getResultStream(), 10);
  ASSERT_GE(bmp.size(), pixels + 30u);
  EXPECT_EQ(bmp.substr(pixels + 24, 6), "\x80\x80\x80\xff\x80\x80");
  // Hostile and unconvertible images are refused, not read past their data.
  for (uint32_t n : {6u, 7u, 8u}) {
    SCOPED_TRACE(n);
    auto h = d.image(n);
    EXPECT_FALSE(h->getResultStream());
  }
  // A stencil's short data are padded too, with samples that paint nothing.
  d.warnings.clear();
  auto stencil = d.image(9);
  EXPECT_TRUE(d.warned(1151));
  EXPECT_TRUE(stencil->getResultStream());
}

// Rows past short data are the padding value without being stored: the result is the very
// file that the data padded with 0xFF bytes to full length give, on every encoder's path.
TEST(QXPDFImage, ShortDataGiveTheResultOfPaddedData) {
  struct Case {
    const char* dict;
    int32_t rowBytes, rows, have;
  };
  const Case kCases[] = {
      {"/Width 5 /Height 7 /ColorSpace /DeviceRGB /BitsPerComponent 8", 15, 7, 20},
      {"/Width 3 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]", 9, 4, 10},
      {"/Width 4 /Height 5 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 100 0 100 0 100]", 12, 5, 11},
      {"/Width 4 /Height 6 /ColorSpace /DeviceCMYK /BitsPerComponent 8", 16, 6, 23},
      {"/Width 6 /Height 9 /ColorSpace /DeviceGray /BitsPerComponent 8", 6, 9, 13},
      {"/Width 3 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 16", 6, 5, 7},
      {"/Width 4 /Height 3 /ColorSpace [/CalGray << /WhitePoint [1 1 1] /Gamma 2.2 >>] /BitsPerComponent 8", 4, 3, 5},
      {"/Width 4 /Height 5 /ColorSpace [/Indexed /DeviceRGB 1 <102030405060>] /BitsPerComponent 8", 4, 5, 7},
      {"/Width 10 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 4 /Decode [1 0]", 5, 3, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dict);
    std::string data;
    for (int32_t i = 0; i < c.have; ++i) data += static_cast<char>(i * 37 + 11);
    std::string full = data + std::string(size_t(c.rowBytes) * c.rows - data.size(), '\xff');
    MadeDoc d({imageStream(c.dict, data), imageStream(c.dict, full)});
    auto shortImage = d.image(3);
    EXPECT_TRUE(d.warned(1151));
    auto fullImage = d.image(4);
    ASSERT_TRUE(shortImage->getResultStream());
    ASSERT_TRUE(fullImage->getResultStream());
    EXPECT_EQ(shortImage->getResultStream()->toString(), fullImage->getResultStream()->toString());
  }
  // Padding is not made up beyond what a stream may decode to.
  const size_t saved = QXPDFStreamFilters::getMaxDecodedBytes();
  QXPDFStreamFilters::setMaxDecodedBytes(size_t(1) << 20);
  MadeDoc d({imageStream("/Width 1000 /Height 350 /ColorSpace /DeviceRGB /BitsPerComponent 8", std::string(100, 'x')),
             imageStream("/Width 1000 /Height 349 /ColorSpace /DeviceRGB /BitsPerComponent 8", std::string(100, 'x'))});
  auto over = d.image(3);
  auto under = d.image(4);
  QXPDFStreamFilters::setMaxDecodedBytes(saved);
  EXPECT_TRUE(d.warned(1151));
  EXPECT_FALSE(over->getResultStream());
  ASSERT_TRUE(under->getResultStream());
  EXPECT_EQ(le32(under->getResultStream(), 22), 349u);
}

// The first inline image of some content, read as the content interpreter reads it.
QXPtr<QXPDFOperatorInlineImageData> inlineImage(QXPDFPageImpl* context, const std::string& dict,
                                                const std::string& data) {
  // The declared length keeps the blank before EI out of the data.
  const std::string content = "q BI " + dict + " /L " + std::to_string(data.size()) + " ID " + data + " EI Q";
  QXPtr<QXPDFContent> c = QXPDFContentFactory::forBuffer(context, new QXPDFBuffer(content), false);
  while (QXPtr<QXPDFOperator> op = c->nextOperator(0x3FFFF))
    if (auto* image = dynamic_cast<QXPDFOperatorInlineImageData*>(op.get())) return image;
  return nullptr;
}

// Depths, sizes and component counts no sample layout has are refused with the invalid-image
// error, as image XObjects and as inline images, while the same data under a sound
// dictionary of the same kind still make their image.
TEST(QXPDFImage, InvalidLayoutsAreRefused) {
  // DeviceN spaces of 33 and of 32 colourants.
  std::string colourants;
  for (int i = 0; i < 32; ++i) colourants += " /C" + std::to_string(i);
  const auto deviceN = [](const std::string& names) {
    return "[/DeviceN [" + names + "] /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]";
  };
  struct Case {
    std::string bad, good;
    size_t bytes;
    int32_t width, height, bits;  // of the good image's BMP
  };
  const Case kCases[] = {
      {"/Width 3 /Height 4 /BitsPerComponent 0", "/Width 4 /Height 4 /BitsPerComponent 8", 16, 4, 4, 8},
      {"/Width 3 /Height 4 /ColorSpace /Foo /BitsPerComponent 0", "/Width 4 /Height 4 /BitsPerComponent 8", 16, 4, 4, 8},
      {"/Width 3 /Height 4 /BitsPerComponent 0", "/Width 3 /Height 4 /BitsPerComponent 8", 12, 3, 4, 8},
      {"/Width 3 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 0",
       "/Width 3 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", 16, 3, 4, 8},
      {"/Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 3",
       "/Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 4", 8, 8, 2, 4},
      {"/Width 8 /Height 2 /BitsPerComponent 3", "/Width 8 /Height 2 /BitsPerComponent 4", 8, 8, 2, 4},
      {"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 64",
       "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 16", 24, 2, 2, 24},
      {"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 32",
       "/Width 2 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 16", 48, 2, 4, 24},
      {"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent -8",
       "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", 4, 2, 2, 8},
      {"/Width 3 /Height 4 /ImageMask true /BitsPerComponent 0", "/Width 3 /Height 4 /ImageMask true", 4, 3, 4, 1},
      {"/Width 0 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8",
       "/Width 3 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", 12, 3, 4, 8},
      {"/Width -3 /Height 4 /BitsPerComponent 8", "/Width 3 /Height 4 /BitsPerComponent 8", 12, 3, 4, 8},
      {"/Width 3 /Height 2000000000 /ColorSpace /DeviceGray /BitsPerComponent 8",
       "/Width 3 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", 12, 3, 4, 8},
      // Lengths no component count explains (20 bytes in 4 rows of 3 pixels), or not whole rows.
      {"/Width 3 /Height 4 /BitsPerComponent 8", "/Width 5 /Height 4 /BitsPerComponent 8", 20, 5, 4, 8},
      {"/Width 3 /Height 4 /BitsPerComponent 8", "/Width 3 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", 22,
       3, 4, 8},
      {"/Width 2 /Height 1 /ColorSpace " + deviceN(colourants + " /C32") + " /BitsPerComponent 8",
       "/Width 2 /Height 1 /ColorSpace " + deviceN(colourants) + " /BitsPerComponent 8", 66, 2, 1, 24},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bad);
    const std::string data(c.bytes, '\x79');
    MadeDoc d({imageStream(c.bad, data), imageStream(c.good, data)});
    auto bad = d.image(3);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.warned(1151));
    EXPECT_FALSE(bad->getResultStream());
    d.warnings.clear();
    QXPtr<QXPDFOperatorInlineImageData> badInline = inlineImage(d.context, c.bad, data);
    ASSERT_TRUE(badInline);
    EXPECT_TRUE(d.warned(1151));
    EXPECT_FALSE(badInline->getResultStream() && badInline->getResultStream()->size() > 0);

    auto good = d.image(4);
    EXPECT_TRUE(d.ok);
    QXPtr<QXPDFOperatorInlineImageData> goodInline = inlineImage(d.context, c.good, data);
    ASSERT_TRUE(goodInline);
    for (QXPDFBuffer* result : {good->getResultStream(), goodInline->getResultStream()}) {
      ASSERT_TRUE(result);
      const std::string bytes = result->toString();
      if (c.bits == 1) {
        EXPECT_EQ(bytes.substr(1, 3), "PNG");  // a stencil mask
        continue;
      }
      ASSERT_EQ(bytes.substr(0, 2), "BM");
      EXPECT_EQ(le32(result, 18), uint32_t(c.width));
      EXPECT_EQ(le32(result, 22), uint32_t(c.height));
      EXPECT_EQ(le32(result, 28) & 0xFFFF, uint32_t(c.bits));
    }
    EXPECT_EQ(good->getResultStream()->toString(), goodInline->getResultStream()->toString());
  }
  // A soft mask of such a depth is left out: the image keeps its BMP, the mask makes nothing.
  for (const char* bits : {"0", "3", "64", "-8"}) {
    SCOPED_TRACE(bits);
    MadeDoc d({imageStream("/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 4 0 R",
                           std::string(16, '\x40')),
               imageStream(std::string("/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent ") + bits,
                           std::string(64, '\x80'))});
    auto image = d.image(3);
    ASSERT_TRUE(image->getResultStream());
    EXPECT_EQ(image->getResultStreamType(), 2);
    ASSERT_TRUE(image->softMask);
    EXPECT_FALSE(image->softMask->getResultStream());
  }
}

// The size limit counts the bytes of an image's samples, not its pixels: a stencil past 2^28
// pixels is a thirtieth of the bytes an RGB image of that size takes, and gets its PNG; an RGB
// image past the limit is refused with a message giving the bytes it needed, and one whose
// size overflows any count is refused too.
TEST(QXPDFImage, SizeLimitCountsTheSamplesBytes) {
  constexpr int side = 16400;
  const size_t bytes = size_t(side + 7) / 8 * side;
  // The stencil's rows of 0 bits (painting), run-length coded: runs of 128 and one of the rest.
  std::string runs;
  for (size_t left = bytes; left > 0;) {
    const size_t n = std::min<size_t>(left, 128);
    runs += char(257 - n), runs += '\0';
    left -= n;
  }
  runs += char(128);
  const std::string size = "/Width " + std::to_string(side) + " /Height " + std::to_string(side);
  std::vector<std::string> messages;
  const auto keep = [](const QXPDFError& e, void* list) {
    std::string text;
    e.getMessage().toUTF8String(text);
    static_cast<std::vector<std::string>*>(list)->push_back(std::to_string(e.code) + " " + text);
    return false;
  };
  MadeDoc d({imageStream(size + " /ImageMask true /Filter /RunLengthDecode", runs),
             imageStream(size + " /ColorSpace /DeviceRGB /BitsPerComponent 8", std::string(100, 'x')),
             imageStream("/Width 2147483647 /Height 2147483647 /ColorSpace /DeviceRGB /BitsPerComponent 16",
                         std::string(100, 'x')),
             imageStream("/Width 24000 /Height 24000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                         "/Filter /RunLengthDecode",
                         std::string("\x81\x00\x80", 3))});
  d.pdf->setErrorListener(keep, &messages);
  auto stencil = d.image(3);
  QXPDFBuffer* png = stencil->getResultStream();
  ASSERT_TRUE(png);
  ASSERT_EQ(png->toString().substr(1, 3), "PNG");
  EXPECT_EQ(uint32_t(png->getBuffer()[16] << 24 | png->getBuffer()[17] << 16 | png->getBuffer()[18] << 8 |
                     png->getBuffer()[19]),
            uint32_t(side));
  EXPECT_EQ(png->getBuffer()[24], 1);  // one bit a pixel
  EXPECT_TRUE(messages.empty()) << messages.front();
  auto rgb = d.image(4);
  EXPECT_FALSE(rgb->getResultStream());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Invalid image size 100: need " + std::to_string(size_t(side) * side * 3)),
            std::string::npos)
      << messages[0];
  auto huge = d.image(5);
  EXPECT_FALSE(huge->getResultStream());
  EXPECT_EQ(messages.size(), 2u);
  // Filtered samples within that limit but past what the filters decode at once: refused before
  // decoding, with the stream's size.
  auto past = d.image(6);
  EXPECT_FALSE(past->getResultStream());
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[2].find("Invalid image size 3: need 576000000"), std::string::npos) << messages[2];
  EXPECT_EQ(QXPDFOperatorXObjectImageImpl::sampleBytes(2147483647, 2147483647, 16, 3),
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(QXPDFOperatorXObjectImageImpl::sampleBytes(10, 3, 1, 1), 6);
}

// Stencils wider than libpng's own limit (1,000,000 pixels a side) get their PNG, of their own
// width, which pngcheck accepts (one past the limit was refused).
TEST(QXPDFImage, WideStencilsGetTheirPng) {
  const int kWidths[] = {1000000, 1000001, 4000000};
  std::vector<std::string> streams;
  for (int w : kWidths)
    streams.push_back(imageStream("/Width " + std::to_string(w) + " /Height 2 /ImageMask true",
                                  std::string(size_t(w + 7) / 8 * 2, '\x22')));
  MadeDoc d(streams);
  for (size_t i = 0; i < std::size(kWidths); ++i) {
    SCOPED_TRACE(kWidths[i]);
    auto stencil = d.image(int(i) + 3);
    QXPDFBuffer* png = stencil->getResultStream();
    ASSERT_TRUE(png);
    const fs::path file = save(png, "wide_stencil.png");
    const fptest::CommandOutput check = fptest::RunCommand("pngcheck " + fptest::ShellQuote(file.string()) + " 2>&1");
    fs::remove(file);
    EXPECT_TRUE(check.ok()) << check.text;
    EXPECT_NE(check.text.find("(" + std::to_string(kWidths[i]) + "x2,"), std::string::npos) << check.text;
  }
}

TEST(QXPDFImage, BmpLayouts) {
  MadeDoc d({
      imageStream("/Width 10 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1", std::string("\xff\xc0\x00\x00", 4)),
      imageStream("/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2", std::string("\x1b", 1)),
      imageStream("/Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", std::string("\1\2\3\4\5\6\7\x08\x09", 9)),
      imageStream("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]", std::string("\0\xff", 2)),
      imageStream("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 0 1 0 1]",
                  std::string("\0\0\0\xff\0\0", 6)),
      imageStream("/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF00000000FF>] /BitsPerComponent 1 "
                  "/Decode [1 0]",
                  std::string("\x40", 1)),
      imageStream("/Width 4 /Height 1 /ColorSpace [/Indexed /DeviceGray 3 <00406080>] /BitsPerComponent 2 "
                  "/Decode [3 0]",
                  std::string("\x1b", 1)),
  });
  auto oneImage = d.image(3);
  QXPDFBuffer* one = oneImage->getResultStream();
  ASSERT_TRUE(one);
  EXPECT_EQ(le32(one, 28) & 0xFFFF, 1u);  // bits per pixel
  EXPECT_EQ(le32(one, 46), 0u);           // the table of two entries is full
  EXPECT_EQ(le32(one, 34), 8u);           // two rows of 2 bytes padded to 4
  auto twoImage = d.image(4);
  QXPDFBuffer* two = twoImage->getResultStream();
  ASSERT_TRUE(two);
  EXPECT_EQ(le32(two, 28) & 0xFFFF, 8u);
  EXPECT_EQ(le32(two, 10), 54u + 1024u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(two->getBuffer()[54 + 4 * i], 85 * i) << i;
  auto threeImage = d.image(5);
  QXPDFBuffer* three = threeImage->getResultStream();
  ASSERT_TRUE(three);
  EXPECT_EQ(le32(three, 34), 12u);  // 9 bytes and 3 of padding
  EXPECT_EQ(three->getBuffer()[54], 3);
  auto invertedImage = d.image(6);
  QXPDFBuffer* inverted = invertedImage->getResultStream();
  ASSERT_TRUE(inverted);
  EXPECT_EQ(inverted->getBuffer()[54], 255);
  EXPECT_EQ(inverted->getBuffer()[54 + 4 * 255], 0);
  EXPECT_EQ(inverted->getBuffer()[54 + 1024], 0);  // rows copied unchanged
  // /Decode on RGB takes the conversion: red turned round.
  auto rgbImage = d.image(7);
  QXPDFBuffer* rgb = rgbImage->getResultStream();
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->getBuffer()[54 + 2], 255);
  EXPECT_EQ(rgb->getBuffer()[54 + 5], 0);
  // /Decode on an indexed image maps samples to indices: the table is turned round, the rows kept.
  auto indexedImage = d.image(8);
  QXPDFBuffer* indexed = indexedImage->getResultStream();
  ASSERT_TRUE(indexed);
  const unsigned char* table = indexed->getBuffer() + 54;
  EXPECT_EQ(std::vector<int>(table, table + 8), (std::vector<int>{255, 0, 0, 0, 0, 0, 255, 0}));  // blue, red
  EXPECT_EQ(indexed->getBuffer()[54 + 8], 0x40);
  auto wideImage = d.image(9);
  QXPDFBuffer* wide = wideImage->getResultStream();
  ASSERT_TRUE(wide);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(wide->getBuffer()[54 + 4 * i], (std::vector<int>{0x80, 0x60, 0x40, 0})[i]) << i;
}

TEST(QXPDFImage, PngEncoders) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  std::string half(2500, '\0');
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) half[static_cast<size_t>(y * 50 + x)] = static_cast<char>((x + y) % 2 ? 200 : 10);
  MadeDoc d({
      imageStream("/Width 100 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 4 0 R",
                  std::string(10000, '\x40')),
      imageStream("/Width 50 /Height 50 /ColorSpace /DeviceGray /BitsPerComponent 8", half),
      imageStream("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R", std::string("\x40\0\0", 3)),
      imageStream("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0 0 0]", std::string(1, '\x80')),
      imageStream("/Width 8 /Height 1 /ImageMask true /Decode [1 0]", std::string(1, '\xf0')),
      imageStream("/Width 8 /Height 1 /ImageMask true", std::string(1, '\xf0')),
      imageStream("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 0]", std::string("\0\1\0", 3)),
  });
  auto soft = d.image(3);
  ASSERT_EQ(soft->getResultStreamType(), 3);
  const std::string px = pixels(soft->getResultStream());
  ASSERT_EQ(px.substr(0, 8), "100 100 ");
  const std::string hex = px.substr(8);
  const auto alphaAt = [&](int x, int y) { return std::stoi(hex.substr(static_cast<size_t>((y * 100 + x) * 8 + 6), 2), nullptr, 16); };
  EXPECT_EQ(alphaAt(0, 0), 10);
  EXPECT_EQ(alphaAt(1, 1), 10);  // each mask value covers 2 × 2 pixels
  EXPECT_EQ(alphaAt(2, 0), 200);
  EXPECT_EQ(alphaAt(3, 1), 200);
  auto matte = d.image(5);
  const std::string mp = pixels(matte->getResultStream());
  EXPECT_EQ(mp.substr(4, 2), "7f");  // 64 × 255 ÷ 128 = 127
  // pHYs of a 1-pixel-wide PNG: 2834 pixels a metre.
  const std::string png = matte->getResultStream()->toString();
  const size_t phys = png.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  const auto* p = reinterpret_cast<const unsigned char*>(png.data() + phys + 4);
  EXPECT_EQ((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3], 2834);
  // Stencils: /Decode [1 0] paints where the sample is 1; a white fill paints black.
  auto decoded = d.image(7, 0x0000FF);
  EXPECT_TRUE(decoded->isStencilMask());
  const std::string sp = pixels(decoded->getResultStream());
  EXPECT_EQ(sp.substr(4, 8), "0000ffff");   // first pixel: sample 1, painted blue
  EXPECT_EQ(sp.substr(4 + 56, 2 + 6).substr(6), "00");  // last pixel clear
  auto white = d.image(8, 0xFFFFFF);
  const std::string wp = pixels(white->getResultStream());
  EXPECT_EQ(wp.substr(4 + 32, 8), "000000ff");  // sample 0 painted, in black
  // A colour key [0 0] makes exactly the zero samples clear.
  auto key = d.image(9);
  const std::string kp = pixels(key->getResultStream());
  EXPECT_EQ(kp.substr(4), "00000000010101ff00000000\n");
}

}  // namespace images_test
