// Image items against poppler's pdfimages (listings and pixels committed beside the
// fixtures): per page the items match `pdfimages -list`; each item's file equals the
// image `pdfimages -png` writes (a JPEG the bytes `pdfimages -j` keeps), its alpha the
// soft mask or mask listed after it; the same on an AES-encrypted copy. Hostile images.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fptest/assemble_pdf.h"
#include "content.h"
#include "image.h"
#include "test_support.h"

namespace {

struct ListRow {
  int page = 0, num = 0, width = 0, height = 0, comps = 0, bpc = 0;
  std::string type, color, enc;
};

std::vector<ListRow> readList(const std::string& text) {
  std::vector<ListRow> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream l(line);
    ListRow r;
    if (l >> r.page >> r.num >> r.type >> r.width >> r.height >> r.color >> r.comps >> r.bpc >> r.enc) rows.push_back(r);
  }
  return rows;
}

// A decoded item file: channels 1 or 3, and alpha when it has one.
struct Pixels {
  int width = 0, height = 0, channels = 0;
  int bits = 0;  // of a BMP: bits a pixel
  std::vector<uint8_t> colour, alpha;
};

bool readBmp(const std::vector<uint8_t>& f, Pixels& p) {
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return false;
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | f[at + 3] << 24); };
  const uint32_t offset = u32(10);
  p.width = static_cast<int>(u32(18));
  p.height = static_cast<int>(u32(22));
  const int bpp = f[28] | f[29] << 8;
  if (bpp != 1 && bpp != 8 && bpp != 24) return false;
  p.bits = bpp;
  p.channels = bpp == 24 ? 3 : 1;
  const size_t row = bpp == 1 ? (static_cast<size_t>(p.width) + 31) / 32 * 4
                              : (static_cast<size_t>(p.width) * static_cast<size_t>(p.channels) + 3) / 4 * 4;
  if (offset + row * static_cast<size_t>(p.height) > f.size()) return false;
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* r = f.data() + offset + row * static_cast<size_t>(p.height - 1 - y);
    for (int x = 0; x < p.width; ++x) {
      if (bpp == 1) {
        p.colour.push_back(f[54 + 4 * (r[x / 8] >> (7 - x % 8) & 1) + 2]);
      } else if (bpp == 8) {
        p.colour.push_back(f[54 + 4 * r[x] + 2]);  // the palette's red
      } else {
        p.colour.insert(p.colour.end(), {r[3 * x + 2], r[3 * x + 1], r[3 * x]});
      }
    }
  }
  return true;
}

bool readPng(const std::vector<uint8_t>& f, Pixels& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, f.data(), f.size())) return false;
  const bool alpha = image.format & PNG_FORMAT_FLAG_ALPHA;
  const bool colour = image.format & PNG_FORMAT_FLAG_COLOR;
  image.format = colour ? PNG_FORMAT_RGBA : PNG_FORMAT_GA;
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) return false;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.channels = colour ? 3 : 1;
  const int step = p.channels + 1;
  for (size_t i = 0; i < buf.size(); i += static_cast<size_t>(step)) {
    p.colour.insert(p.colour.end(), buf.begin() + static_cast<std::ptrdiff_t>(i),
                    buf.begin() + static_cast<std::ptrdiff_t>(i) + p.channels);
    if (alpha) p.alpha.push_back(buf[i + static_cast<size_t>(p.channels)]);
  }
  return true;
}

// A JPEG item decoded by the engine's own DCT decoder (gray or RGB).
bool readJpeg(const std::vector<uint8_t>& f, Pixels& p) {
  PdfBufferTD in{}, out{};
  FilterPropTD record{};
  record.kind = FT_DCT;
  Pdf_SetDecodeParmsDefaults(record);
  Pdf_BufferAppend(&in, f.data(), static_cast<int32_t>(f.size()));
  int32_t colourKind = 0;
  const int rc = Pdf_DecodeFilterStep(&in, &out, record, &colourKind);
  // The size from the frame header (SOF0/SOF2).
  for (size_t i = 2; i + 9 < f.size(); ++i)
    if (f[i] == 0xFF && (f[i + 1] == 0xC0 || f[i + 1] == 0xC2)) {
      p.height = f[i + 5] << 8 | f[i + 6];
      p.width = f[i + 7] << 8 | f[i + 8];
      p.channels = f[i + 9];
      break;
    }
  const bool ok = rc == 0 && (p.channels == 1 || p.channels == 3) &&
                  out.length == p.width * p.height * p.channels;
  if (ok) p.colour.assign(out.data, out.data + out.length);
  Pdf_FreeBuffer(&in);
  Pdf_FreeBuffer(&out);
  return ok;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

std::vector<uint8_t> asRgb(const std::vector<uint8_t>& v, int channels) {
  if (channels == 3) return v;
  std::vector<uint8_t> out;
  for (uint8_t g : v) out.insert(out.end(), {g, g, g});
  return out;
}

std::vector<PdfItemTD> imageItems(PdfDocTD* doc, int32_t number, std::vector<std::vector<uint8_t>>& files) {
  std::vector<PdfItemTD> out;
  EXPECT_EQ(Pdf_PageBegin(doc, &number, 0), 0);
  PdfItemTD item{};
  int32_t index = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    if (Pdf_GetContent(doc, &item, &index) != 0 || item.kind == PDF_ITEM_PAGE_END || item.kind == PDF_ITEM_LAST_END)
      break;
    if (item.kind != PDF_ITEM_IMAGE) continue;
    out.push_back(item);
    const PdfBufferTD& d = item.body.image.data;
    files.emplace_back(d.data, d.data + d.length);
  }
  Pdf_PageEnd(doc);
  return out;
}

// `oracle`: the fixture whose dumps hold the images (an encrypted copy's are the plain file's).
void checkFixture(const std::string& name, const std::string& oracle) {
  SCOPED_TRACE(name);
  const std::string password;
  auto open = pstest::openFile(pstest::dataPath("images/" + name + ".pdf"));
  ASSERT_EQ(open->rc % 100 == 0 || open->rc >= 3100, true);
  if (!password.empty() || open->encrypted) Pdf_SetSourcePassword(open->doc, password.c_str());
  ASSERT_EQ(Pdf_FileBegin(open->doc, nullptr), 0);
  const auto rows = readList(pstest::readFile(pstest::dataPath("images/" + oracle + ".list")));
  ASSERT_FALSE(rows.empty());
  int pages = 0;
  Pdf_GetPageCount(open->doc, &pages);
  size_t row = 0;
  for (int32_t p = 1; p <= pages; ++p) {
    std::vector<std::vector<uint8_t>> files;
    const auto items = imageItems(open->doc, p, files);
    for (size_t i = 0; i < items.size(); ++i, ++row) {
      SCOPED_TRACE("page " + std::to_string(p) + " image " + std::to_string(i));
      ASSERT_LT(row, rows.size());
      const ListRow& r = rows[row];
      ASSERT_EQ(r.page, p);
      ASSERT_TRUE(r.type == "image" || r.type == "stencil") << r.type;
      const PdfImageTD& im = items[i].body.image;
      EXPECT_EQ(im.width, r.width);
      EXPECT_EQ(im.height, r.height);
      char num[8];
      std::snprintf(num, sizeof num, "-%03d", r.num);
      const std::string base = pstest::dataPath("images/" + oracle + num);
      // Converted 8-bit samples come back as JPEG; others keep the stream's own bytes.
      const bool reencoded = r.color == "sep";
      if (im.kind == PDF_IMAGE_JPEG && !reencoded) {
        const std::string jpg = pstest::readFile(base + ".jpg");
        EXPECT_EQ(jpg, std::string(files[i].begin(), files[i].end()));
        continue;
      }
      EXPECT_EQ(im.kind == PDF_IMAGE_JPEG, reencoded) << im.kind;
      Pixels px;
      ASSERT_TRUE(im.kind == PDF_IMAGE_BMP ? readBmp(files[i], px)
                  : im.kind == PDF_IMAGE_JPEG ? readJpeg(files[i], px) : readPng(files[i], px)) << im.kind;
      ASSERT_EQ(px.width, r.width);
      ASSERT_EQ(px.height, r.height);
      // Black and white images stay at one bit a pixel.
      if (im.kind == PDF_IMAGE_BMP) {
        EXPECT_EQ(px.bits, r.bpc == 1 && r.comps == 1 && r.color == "gray" ? 1 : px.channels == 1 ? 8 : 24);
      }
      const std::string raw = pstest::readFile(base + ".raw");
      const size_t area = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
      if (r.type == "stencil") {
        // The listed mask is white where the stencil paints.
        ASSERT_EQ(im.kind, PDF_IMAGE_STENCIL_PNG);
        ASSERT_EQ(raw.size(), area);
        for (size_t k = 0; k < area; ++k) EXPECT_EQ(px.alpha[k], static_cast<uint8_t>(raw[k])) << k;
      } else {
        const int rawChannels = raw.size() == area ? 1 : 3;
        ASSERT_EQ(raw.size(), area * static_cast<size_t>(rawChannels));
        std::vector<uint8_t> ours = px.colour, theirs(raw.begin(), raw.end());
        if (rawChannels != px.channels) ours = asRgb(ours, px.channels), theirs = asRgb(theirs, rawChannels);
        if (reencoded) {
          // Re-encoded at quality 80: near the reader's pixels.
          EXPECT_GT(psnr(asRgb(ours, px.channels), asRgb(theirs, rawChannels)), 30.0);
        } else {
          // Tint transforms are evaluated in floats by both: a step of one at most.
          const int tolerance = r.color == "sep" ? 1 : 0;
          size_t differ = 0;
          for (size_t k = 0; k < ours.size(); ++k) differ += std::abs(ours[k] - theirs[k]) > tolerance;
          EXPECT_EQ(differ, 0u);
        }
      }
      // A soft mask or mask listed next is the item's alpha.
      if (row + 1 < rows.size() && (rows[row + 1].type == "smask" || rows[row + 1].type == "mask")) {
        ++row;
        const ListRow& m = rows[row];
        std::snprintf(num, sizeof num, "-%03d", m.num);
        const std::string mraw = pstest::readFile(pstest::dataPath("images/" + oracle + num + ".raw"));
        ASSERT_EQ(mraw.size(), static_cast<size_t>(m.width) * static_cast<size_t>(m.height));
        ASSERT_EQ(px.alpha.size(), area);
        EXPECT_EQ(im.kind, PDF_IMAGE_PNG);
        for (int y = 0; y < r.height; ++y)
          for (int x = 0; x < r.width; ++x) {
            const uint8_t a = static_cast<uint8_t>(mraw[static_cast<size_t>((y * m.height / r.height) * m.width + x * m.width / r.width)]);
            EXPECT_EQ(px.alpha[static_cast<size_t>(y * r.width + x)], a) << x << "," << y;
          }
      }
    }
  }
  EXPECT_EQ(row, rows.size());
}

TEST(Images, EqualPdfimages) {
  for (const char* name : {"img2pdf_jpeg_rgb", "img2pdf_jpeg_gray", "img2pdf_png_rgb", "img2pdf_png_palette",
                           "img2pdf_g4", "img2pdf_jp2", "raw"})
    checkFixture(name, name);
  checkFixture("raw_aes", "raw");
}

// 8-bit samples that are converted come back as JPEG at quality 80: each page's one
// item decodes near the outside reader's pixels (mutool's drawing at one pixel a point
// where poppler converts CMYK otherwise, pdfimages where mutool draws Lab otherwise).
TEST(Images, ConvertedSamplesAreReencodedAsJpeg) {
  auto open = pstest::openFile(pstest::dataPath("images/reencode.pdf"));
  ASSERT_EQ(Pdf_FileBegin(open->doc, nullptr), 0);
  const auto rows = readList(pstest::readFile(pstest::dataPath("images/reencode.list")));
  ASSERT_EQ(rows.size(), 5u);
  const struct {
    const char* what;
    bool mutool;
  } kPages[] = {{"CMYK", true}, {"DCT RGB with Decode", false}, {"Lab", false}, {"Separation", false},
                {"DeviceN over CMYK", true}};
  for (int32_t p = 1; p <= 5; ++p) {
    SCOPED_TRACE(kPages[p - 1].what);
    std::vector<std::vector<uint8_t>> files;
    const auto items = imageItems(open->doc, p, files);
    ASSERT_EQ(items.size(), 1u);
    const PdfImageTD& im = items[0].body.image;
    EXPECT_EQ(im.kind, PDF_IMAGE_JPEG);
    Pixels px;
    ASSERT_TRUE(readJpeg(files[0], px));
    ASSERT_EQ(px.width, rows[static_cast<size_t>(p - 1)].width);
    ASSERT_EQ(px.height, rows[static_cast<size_t>(p - 1)].height);
    char num[8];
    std::snprintf(num, sizeof num, "-%03d", p - 1);
    const std::string theirs = pstest::readFile(pstest::dataPath(
        kPages[p - 1].mutool ? "images/reencode_page" + std::to_string(p) + ".raw" : std::string("images/reencode") + num + ".raw"));
    const size_t area = static_cast<size_t>(px.width) * static_cast<size_t>(px.height);
    const int channels = theirs.size() == area ? 1 : 3;
    ASSERT_EQ(theirs.size(), area * static_cast<size_t>(channels));
    // The CMYK page's blue sawtooth costs 4:2:0 chroma at quality 80 about 25 dB
    // (Pillow's encoder loses the same on it); the others stay above 30.
    EXPECT_GT(psnr(asRgb(px.colour, px.channels), asRgb(std::vector<uint8_t>(theirs.begin(), theirs.end()), channels)),
              p == 1 ? 24.0 : 30.0);
  }
}

TEST(Images, ColourKeyAndReuse) {
  auto open = pstest::openFile(pstest::dataPath("images/raw.pdf"));
  ASSERT_EQ(Pdf_FileBegin(open->doc, nullptr), 0);
  std::vector<std::vector<uint8_t>> files;
  auto items = imageItems(open->doc, 4, files);
  ASSERT_EQ(items.size(), 2u);
  Pixels px;
  ASSERT_TRUE(readPng(files[1], px));
  // Key [0 100 0 120 90 110] over samples (20x, 30y, 100): columns 0-5 and rows 0-4 keyed out.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(px.alpha[static_cast<size_t>(y * 12 + x)], (x * 20 <= 100 && y * 30 <= 120) ? 0 : 255) << x << "," << y;
  // The stencil is painted in the fill colour set before it.
  Pixels st;
  ASSERT_TRUE(readPng(files[0], st));
  EXPECT_EQ(st.colour[2], 255);
  EXPECT_EQ(st.colour[0], 0);
  // One object drawn twice: two items, one raster, each with its own place and scale.
  files.clear();
  items = imageItems(open->doc, 6, files);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(files[4], files[5]);
  EXPECT_FLOAT_EQ(items[4].body.image.scaleX, 10.0f);
  EXPECT_FLOAT_EQ(items[5].body.image.scaleX, 5.0f);
  EXPECT_EQ(items[4].body.image.decoder[0], items[5].body.image.decoder[0]);
  EXPECT_EQ(items[0].body.image.decoder[0], 0);  // inline
  // Flag 0x100 asks for no images.
  int32_t page = 6;
  ASSERT_EQ(Pdf_PageBegin(open->doc, &page, 0x100), 0);
  EXPECT_TRUE(Pdf_PageContent(open->doc).images.empty());
  Pdf_PageEnd(open->doc);
}

TEST(Images, HostileImagesGiveNoItemAndThePageGoesOn) {
  auto open = pstest::openFile(pstest::dataPath("images/hostile.pdf"));
  ASSERT_EQ(Pdf_FileBegin(open->doc, nullptr), 0);
  for (int32_t p = 1; p <= 4; ++p) {
    SCOPED_TRACE(p);
    int32_t number = p;
    EXPECT_EQ(Pdf_PageBegin(open->doc, &number, 0), 0);
    const PdfPageContentTD& page = Pdf_PageContent(open->doc);
    // The path after the images is still drawn.
    EXPECT_EQ(page.graphics.size(), 1u);
    for (const auto& im : page.images) EXPECT_LE(im.bytes.size(), 4096u);
    Pdf_PageEnd(open->doc);
  }
}

}  // namespace

namespace {

TEST(Images, StripsJoinIntoOneImage) {
  auto open = pstest::openFile(pstest::dataPath("images/strips.pdf"));
  ASSERT_EQ(Pdf_FileBegin(open->doc, nullptr), 0);
  // Forty strips, one bit and JPEG: one BMP item equal to the drawing of their area
  // at one pixel a point.
  for (int32_t p : {1, 2}) {
    SCOPED_TRACE(p);
    std::vector<std::vector<uint8_t>> files;
    const auto items = imageItems(open->doc, p, files);
    ASSERT_EQ(items.size(), 1u);
    const PdfImageTD& im = items[0].body.image;
    EXPECT_EQ(im.kind, PDF_IMAGE_BMP);
    EXPECT_EQ(im.height, 400);
    EXPECT_FLOAT_EQ(im.scaleY, 1.0f);
    EXPECT_FLOAT_EQ(im.matrix[5], 40.0f);  // the lowest strip's origin
    Pixels px;
    ASSERT_TRUE(readBmp(files[0], px));
    EXPECT_EQ(px.bits == 1, p == 1);  // one-bit strips join at one bit a pixel, JPEG strips do not
    ASSERT_EQ(px.width, 200);
    ASSERT_EQ(px.height, 400);
    const std::string raw = pstest::readFile(pstest::dataPath("images/strips-page" + std::to_string(p) + ".raw"));
    ASSERT_EQ(raw.size(), px.colour.size());
    size_t differ = 0;
    // The JPEG strips are decoded by two decoders: a step of two at most.
    const int tolerance = p == 1 ? 0 : 2;
    for (size_t k = 0; k < raw.size(); ++k) differ += std::abs(px.colour[k] - static_cast<uint8_t>(raw[k])) > tolerance;
    EXPECT_EQ(differ, 0u);
  }
  // Widths one apart, a 120 x 120 image, strips 25 high 29 and 28 apart, a strip 35 high.
  const struct {
    int32_t page;
    size_t items;
  } cases[] = {{3, 2}, {4, 1}, {5, 2}, {6, 1}, {7, 2}};
  for (const auto& c : cases) {
    std::vector<std::vector<uint8_t>> files;
    EXPECT_EQ(imageItems(open->doc, c.page, files).size(), c.items) << c.page;
  }
}

}  // namespace

namespace {

// What an outside tool prints about an item's file (written to a temporary file for it).
std::string toolSays(const std::vector<uint8_t>& file, const std::string& name, const std::string& command) {
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  std::string seen;
  if (FILE* p = ::popen((command + " '" + path + "' 2>&1").c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) seen += buf;
    ::pclose(p);
  }
  std::remove(path.c_str());
  return seen;
}

// Images wholly left of or above the page are passed over, judged by where they are
// drawn (not by their sample counts); when the last ones are off the page the list
// ends with kind 0.
// ImageMagick's reader sees the one-bit items as two-level BMPs of depth 1 (a fax page
// and joined one-bit strips).
TEST(Images, OneBitItemsAreBilevelBmps) {
  if (std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "identify (imagemagick) is missing";
  const struct {
    const char* file;
    int32_t page;
  } cases[] = {{"images/img2pdf_g4.pdf", 1}, {"images/strips.pdf", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto open = pstest::openFile(pstest::dataPath(c.file));
    ASSERT_EQ(Pdf_FileBegin(open->doc, nullptr), 0);
    std::vector<std::vector<uint8_t>> files;
    const auto items = imageItems(open->doc, c.page, files);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].body.image.kind, PDF_IMAGE_BMP);
    EXPECT_EQ(toolSays(files[0], "one_bit.bmp", "identify -format '%z %[type]'"), "1 Bilevel");
  }
}

// A one-page document of `content` (the page dictionary's further entries and any
// objects after the content stream given), opened and begun; ended and closed with it.
struct OnePage {
  std::istringstream in;
  PdfDocTD* doc = nullptr;
  int32_t rc = -1;  // of the open and the begin
  explicit OnePage(const std::string& content, const std::string& pageEntries = "",
                   const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R " + pageEntries + ">>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    objects.insert(objects.end(), more.begin(), more.end());
    in.str(fptest::AssemblePdf(objects));
    PdfOpenOptTD o{};
    std::snprintf(o.codeSetName, sizeof o.codeSetName, "UTF-16");
    int32_t enc = 0;
    rc = Pdf_FileOpen(&in, &doc, &o, &enc);
    if (rc == 0) rc = Pdf_FileBegin(doc, nullptr);
  }
  ~OnePage() {
    if (!doc) return;
    Pdf_FileEnd(doc);
    Pdf_FileClose(doc);
  }
};

TEST(Images, ImagesOffThePageAreNotHandedOut) {
  auto image = [](const char* cm) {
    return std::string("q ") + cm + " cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x40\x80\xF0 EI Q\n";
  };
  const std::string content = image("50 0 0 50 -500 100") + image("50 0 0 50 10 100") +
                              image("600 0 0 50 -500 20") + image("50 0 0 50 10 400") + image("50 0 0 50 -70 200");
  OnePage page(content);
  ASSERT_EQ(page.rc, 0);
  PdfDocTD* doc = page.doc;
  int32_t number = 1;
  ASSERT_EQ(Pdf_PageBegin(doc, &number, 0), 0);
  ASSERT_EQ(Pdf_PageContent(doc).images.size(), 5u);
  PdfItemTD item{};
  int32_t index = 0;
  std::vector<int32_t> kinds;
  std::vector<float> xs;
  for (int guard = 0; guard < 100; ++guard) {
    ASSERT_EQ(Pdf_GetContent(doc, &item, &index), 0);
    kinds.push_back(item.kind);
    if (item.kind == PDF_ITEM_IMAGE) xs.push_back(item.body.image.x);
    if (item.kind >= PDF_ITEM_PAGE_END) break;
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{PDF_ITEM_IMAGE, PDF_ITEM_IMAGE, 0, PDF_ITEM_LAST_END}));
  EXPECT_EQ(xs, (std::vector<float>{10, -500}));
  Pdf_PageEnd(doc);
}

// One-bit gray samples spread to a raster and packed back into the bilevel BMP, at widths of
// whole bytes, of a part byte and of more than one byte and a part, either Decode: each pixel
// as its bit says.
TEST(Images, OneBitSamplesKeepEveryPixel) {
  const struct {
    int width;
    bool inverted;
  } cases[] = {{8, false}, {3, false}, {13, false}, {21, true}, {16, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.inverted ? " /D [1 0]" : ""));
    const int rowBytes = (c.width + 7) / 8, height = 3;
    std::string samples;
    for (int i = 0; i < rowBytes * height; ++i) samples += static_cast<char>((0xA7 + 0x3D * i) & 0xFF);
    const std::string content = "q 100 0 0 50 10 10 cm BI /W " + std::to_string(c.width) + " /H 3 /CS /G /BPC 1" +
                                (c.inverted ? " /D [1 0]" : "") + " ID " + samples + " EI Q\n";
    OnePage page(content);
    ASSERT_EQ(page.rc, 0);
    std::vector<std::vector<uint8_t>> files;
    const auto items = imageItems(page.doc, 1, files);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].body.image.kind, PDF_IMAGE_BMP);
    Pixels px;
    ASSERT_TRUE(readBmp(files[0], px));
    ASSERT_EQ(px.width, c.width);
    ASSERT_EQ(px.height, height);
    EXPECT_EQ(px.bits, 1);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool bit = static_cast<uint8_t>(samples[static_cast<size_t>(y * rowBytes + x / 8)]) >> (7 - x % 8) & 1;
        EXPECT_EQ(px.colour[static_cast<size_t>(y * c.width + x)], bit != c.inverted ? 255 : 0) << x << "," << y;
      }
  }
}

// An image under a clipping path carries that path in the header's clip fields, in
// page coordinates (rule 1 for W, 2 for W*); an image outside any clip carries none.
TEST(Images, ImageUnderAClipSetsTheHeaderClip) {
  const std::string image = "BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x40\x80\xF0 EI";
  const std::string content = "q 10 10 100 50 re W n 100 0 0 50 10 10 cm " + image + " Q\n" +
                              "q 0 0 m 200 0 l 200 200 l h W* n 50 0 0 50 20 20 cm " + image + " Q\n" +
                              "q 50 0 0 50 150 150 cm " + image + " Q\n";
  OnePage page(content);
  ASSERT_EQ(page.rc, 0);
  PdfDocTD* doc = page.doc;
  int32_t number = 1;
  ASSERT_EQ(Pdf_PageBegin(doc, &number, 0), 0);
  struct Seen {
    int32_t rule, points;
    float top, bottom;
  };
  std::vector<Seen> images;
  PdfItemTD item{};
  int32_t index = 0;
  for (int guard = 0; guard < 100; ++guard) {
    ASSERT_EQ(Pdf_GetContent(doc, &item, &index), 0);
    if (item.kind == PDF_ITEM_IMAGE) {
      Seen seen{item.fillRule, item.pointCount, 1e9f, -1e9f};
      for (int32_t k = 0; k < item.segmentCount && item.segments; ++k) {
        const PdfPathSegmentTD& sg = item.segments[k];
        const float ys[3] = {sg.y1, sg.y2, sg.y3};
        for (int32_t n = 0; n < std::min(sg.flags, 3); ++n) {
          seen.top = std::min(seen.top, ys[n]);
          seen.bottom = std::max(seen.bottom, ys[n]);
        }
      }
      images.push_back(seen);
    }
    if (item.kind >= PDF_ITEM_PAGE_END) break;
  }
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].rule, 1);
  EXPECT_GT(images[0].points, 0);
  // The clip's rectangle y 10..60 lies at 240..290 from the top of a 300 pt page.
  EXPECT_FLOAT_EQ(images[0].top, 240);
  EXPECT_FLOAT_EQ(images[0].bottom, 290);
  EXPECT_EQ(images[1].rule, 2);
  EXPECT_FLOAT_EQ(images[1].top, 100);
  EXPECT_EQ(images[2].rule, 0);
  EXPECT_EQ(images[2].points, 0);
  Pdf_PageEnd(doc);
}

// Page flag 0x100 reads no colour space or pattern of the page's resources, so a
// damaged ColorSpace entry gives no error and nothing is read; without the flag the
// readable tables are read.
TEST(Images, Flag100ReadsNoColourSpacesOrPatterns) {
  struct Case {
    const char* resources;
    int32_t flags;
    size_t spaces, patterns;
  };
  const Case kCases[] = {
      {"/ColorSpace << /CS0 [/ICCBased 9 0 R] >> /Pattern << /P0 8 0 R >>", 0, 1, 1},
      {"/ColorSpace << /CS0 [/ICCBased 9 0 R] >> /Pattern << /P0 8 0 R >>", 0x100, 0, 0},
      {"/ColorSpace 7 0 R /Pattern 7 0 R", 0x100, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.resources) + " flags " + std::to_string(c.flags));
    const std::string content = "/CS0 cs 0.5 sc 0 0 10 10 re f /Pattern cs /P0 scn 0 0 5 5 re f\n";
    OnePage page(content, std::string("/Resources << ") + c.resources + " >> ",
                 {"null", "null",
                  // 7: a damaged table, then a pattern and a profile that are whole.
                  "<< /CS0 [/ICCBased 9 0 R /Garbage (unclosed",
                  "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                  "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >>",
                  "<< /N 1 /Length 0 >>\nstream\n\nendstream"});
    ASSERT_EQ(page.rc, 0);
    int32_t number = 1;
    EXPECT_EQ(Pdf_PageBegin(page.doc, &number, c.flags), 0);
    const auto& scope = Pdf_PageContent(page.doc).resources.front();
    EXPECT_EQ(scope.colourSpaces.size(), c.spaces);
    EXPECT_EQ(scope.patterns.size(), c.patterns);
    Pdf_PageEnd(page.doc);
  }
}

}  // namespace

namespace {

// Stencils wider than libpng's own limit (1,000,000 pixels a side) are handed out as PNGs that
// pngcheck accepts, of their own size, one beside the other, the committed file's too (the
// page was refused as out of memory).
TEST(Images, WideStencilsAreHandedOut) {
  if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) GTEST_SKIP() << "pngcheck missing";
  auto check = [](const std::vector<uint8_t>& file, int width, int height) {
    const std::string seen = toolSays(file, "wide_stencil.png", "pngcheck");
    EXPECT_EQ(seen.rfind("OK:", 0), 0u) << seen;
    EXPECT_NE(seen.find("(" + std::to_string(width) + "x" + std::to_string(height) + ","), std::string::npos) << seen;
  };
  std::string content;
  const int kWidths[] = {999999, 1000000, 1000001, 4000000};
  for (int w : kWidths) {
    const std::string rows(static_cast<size_t>((w + 7) / 8) * 2, '\x0F');
    content += "q 300 0 0 10 0 0 cm BI /W " + std::to_string(w) + " /H 2 /IM true ID " + rows + " EI Q\n";
  }
  OnePage page(content);
  ASSERT_EQ(page.rc, 0);
  std::vector<std::vector<uint8_t>> files;
  const auto items = imageItems(page.doc, 1, files);
  ASSERT_EQ(items.size(), std::size(kWidths));
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(kWidths[i]);
    EXPECT_EQ(items[i].body.image.kind, PDF_IMAGE_STENCIL_PNG);
    check(files[i], kWidths[i], 2);
  }

  auto open = pstest::openFile(pstest::dataPath("images/stencil-1000001-wide.pdf"));
  ASSERT_EQ(Pdf_FileBegin(open->doc, nullptr), 0);
  files.clear();
  const auto one = imageItems(open->doc, 1, files);
  ASSERT_EQ(one.size(), 1u);
  check(files[0], 1000001, 2);
}

}  // namespace
