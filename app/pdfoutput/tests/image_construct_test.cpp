// Image seal work images: pictures reduced to seal masks (BMP as it is,
// other formats through a 500-pixel bitmap), recoloured and made lighter in
// place; judged by pngcheck and PIL.
#include "pdfoutput/image_construct.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "../../document/tests/doc_test_util.h"
#include "seals/seal_data.h"

namespace {

// Stores v lowest byte first whatever the host's byte order, so 40 becomes 28 00 00 00. The four
// bytes from at must already exist, as the string is not grown here.
void ConstructPut32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A 24-bit BMP, white with a bright red block in its middle half.
std::string ConstructStampBmp(int width, int height) {
  // BMP rows are padded to a multiple of four bytes: a width of 40 gives 120 unchanged, while 41
  // gives 123, rounded up to 124.
  const int stride = (width * 3 + 3) & ~3;
  // 54 is the 14-byte file header plus the 40-byte info header. The zero fill also settles the
  // fields not set below, such as compression, where zero means plain pixels. A 40 by 20 picture
  // takes 54 + 120 * 20 = 2454 bytes.
  std::string s(54 + size_t(stride) * size_t(height), '\0');
  s[0] = 'B';
  s[1] = 'M';
  ConstructPut32(s, 2, uint32_t(s.size()));
  ConstructPut32(s, 10, 54);
  ConstructPut32(s, 14, 40);
  ConstructPut32(s, 18, uint32_t(width));
  ConstructPut32(s, 22, uint32_t(height));
  s[26] = 1;
  s[28] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // At 40 by 20 the block covers x from 10 to 29 and y from 5 to 14.
      const bool ink = x >= width / 4 && x < 3 * width / 4 && y >= height / 4 && y < 3 * height / 4;
      char* p = &s[54 + size_t(y) * size_t(stride) + size_t(x) * 3];
      // Pixels are stored blue, green, red, so the 230 in the last byte makes the red.
      p[0] = char(ink ? 40 : 255);
      p[1] = char(ink ? 40 : 255);
      p[2] = char(ink ? 230 : 255);
    }
  return s;
}

class ImageConstruct : public ::testing::Test {
protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Mode, size, the two palette entries and the transparency as PIL reads them.
  static std::string Pil(const std::string& path) {
    return doctest::RunTool("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                            "print(im.mode,im.size[0],im.size[1],im.getpalette()[:6],im.info.get('transparency'))\" '" +
                            path + "'")
        .output;
  }
  static icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }
  doctest::FakeApp app;
  doctest::TempDir dir;
};

TEST_F(ImageConstruct, ABmpIsReducedAsItIsAndTakesTheSealsColourAndOpacity) {
  CSealData seal(CSealData::kImageSeal);
  seal.m_strFileName = U(Write("stamp.bmp", ConstructStampBmp(40, 20)));
  seal.m_nOpacity = 50;
  seal.m_crColor = 0xFF0000;  // blue
  // The mask is expected to be a PNG even under this extension, since pngcheck has to accept it.
  const std::string mask = dir.file("work.emf");
  CImageConstruct construct;
  ASSERT_TRUE(construct.MakeSealImage(seal, U(mask)));
  EXPECT_FALSE(construct.m_bConverted);
  const doctest::ToolResult check = doctest::RunTool("pngcheck '" + mask + "'");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The size is still 40 by 20, so nothing was scaled. Palette entry 0 is the ink and entry 1 the
  // clear background; half of 255 is 127.5, cut to 127, which is 0x7f.
  EXPECT_EQ(Pil(mask), "P 40 20 [0, 0, 255, 255, 255, 255] b'\\x7f\\x00'\n");
}

TEST_F(ImageConstruct, OtherPicturesGoThroughA500PixelBitmap) {
  const std::string png = dir.file("stamp.png");
  ASSERT_EQ(doctest::RunTool("/usr/bin/python3 -c \"from PIL import Image, ImageDraw\nim=Image.new('RGB',(400,300),"
                             "'white')\nd=ImageDraw.Draw(im)\nd.rectangle((0,0,399,299),outline=(230,40,40),width=6)\n"
                             "d.ellipse((50,50,350,250),fill=(230,40,40))\nim.save('" +
                             png + "')\"")
                .exitCode,
            0);
  CSealData seal(CSealData::kImageSeal);
  seal.m_strFileName = U(png);
  // Zero leaves the ink fully opaque. With one clear entry and the other opaque, PIL reports the
  // clear entry's index, 1, instead of a byte string.
  seal.m_nOpacity = 0;
  const std::string mask = dir.file("work.png");
  CImageConstruct construct;
  ASSERT_TRUE(construct.MakeSealImage(seal, U(mask)));
  EXPECT_TRUE(construct.m_bConverted);
  // The ink (a frame round the picture) fills the mask; the default image
  // seal colour 0x33FF is red 255, green 51; PIL names the one clear entry.
  const std::string pil = Pil(mask);
  // Searching back from position 0 tests the start only. 400 by 300 scaled to 500 wide is 375
  // high, and the prefix leaves the last digit open.
  EXPECT_EQ(pil.rfind("P 500 37", 0), 0u) << pil;
  EXPECT_NE(pil.find(" [255, 51, 0, 255, 255, 255] 1\n"), std::string::npos) << pil;
}

TEST_F(ImageConstruct, AMaskAlreadyMadeIsOnlyRecoloured) {
  CSealData seal(CSealData::kImageSeal);
  seal.m_strFileName = U(Write("stamp.bmp", ConstructStampBmp(40, 20)));
  const std::string mask = dir.file("work.png");
  CImageConstruct construct;
  ASSERT_TRUE(construct.MakeSealImage(seal, U(mask)));
  const std::string before = Read(mask);
  // The picture is gone; the record says the mask is there.
  std::filesystem::remove(dir.file("stamp.bmp"));
  seal.m_nWork = 1;
  seal.m_crColor = 0x00FF00;
  ASSERT_TRUE(construct.MakeSealImage(seal, U(mask)));
  const std::string after = Read(mask);
  // A mismatch has to stop the test, because the loop below indexes before by the length of after.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(Pil(mask).find("[0, 255, 0, 255, 255, 255] b'\\x7f\\x00'"), std::string::npos) << Pil(mask);
  // Only the palette's bytes and its CRC changed.
  size_t differing = 0;
  for (size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i];
  // Three bytes of the ink's palette entry plus the four-byte CRC make seven; a byte that happens
  // to keep its value lowers the count, hence an upper bound.
  EXPECT_LE(differing, 7u);
}

TEST_F(ImageConstruct, PicturesThatCannotBeReadFailAndWriteNothing) {
  // The cut BMP keeps its headers whole but holds only 246 bytes of pixels, just over two of its
  // twenty rows.
  const std::string cases[] = {Write("text.bmp", "not a picture at all"), dir.file("missing.png"),
                               Write("cut.bmp", ConstructStampBmp(40, 20).substr(0, 300))};
  for (const std::string& source : cases) {
    SCOPED_TRACE(source);
    CSealData seal(CSealData::kImageSeal);
    seal.m_strFileName = U(source);
    const std::string mask = dir.file("work.png");
    CImageConstruct construct;
    EXPECT_FALSE(construct.MakeSealImage(seal, U(mask)));
    EXPECT_FALSE(std::filesystem::exists(mask));
  }
}

TEST_F(ImageConstruct, TheImagePagesPatchesChangeTheInkInPlace) {
  CSealData seal(CSealData::kImageSeal);
  seal.m_strFileName = U(Write("stamp.bmp", ConstructStampBmp(40, 20)));
  const std::string mask = dir.file("work.png");
  CImageConstruct construct;
  ASSERT_TRUE(construct.MakeSealImage(seal, U(mask)));
  {
    // Opening for both reading and writing keeps the contents, where writing alone would empty the
    // file. The block closes the stream before the next step opens the mask.
    std::fstream io(mask, std::ios::in | std::ios::out | std::ios::binary);
    // The second argument is the share of ink that stays: 0.3 * 255 is 76.5, cut to 76, or 0x4c,
    // which Python prints as L.
    EXPECT_TRUE(PatchPngTransparency(io, 1.0 - 70 / 100.0));
  }
  {
    std::fstream io(mask, std::ios::in | std::ios::out | std::ios::binary);
    // The low byte is red, so 0x804020 becomes 32, 64, 128.
    EXPECT_TRUE(PatchPngColor(io, 0x804020));
  }
  EXPECT_EQ(doctest::RunTool("pngcheck '" + mask + "'").exitCode, 0);
  EXPECT_EQ(Pil(mask), "P 40 20 [32, 64, 128, 255, 255, 255] b'L\\x00'\n");
}

TEST_F(ImageConstruct, TheDesignOfADateSealIsWrittenAsAnEmf) {
  CSealData seal(CSealData::kDateSeal);
  const std::string path = dir.file("seal.emf");
  CImageConstruct construct;
  ASSERT_TRUE(construct.RenderSealPreview(seal, U(path)));
  const std::string emf = Read(path);
  // 88 bytes is the smallest EMF header, with its signature at byte 40; a shorter file must stop
  // the test before substr.
  ASSERT_GT(emf.size(), 88u);
  EXPECT_EQ(emf.substr(40, 4), " EMF");
}

}  // namespace
