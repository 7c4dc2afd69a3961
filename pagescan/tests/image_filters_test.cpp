// JBIG2 and JPEG images in PDF files: the decoded stream (globals from /DecodeParms) equals the
// bitmap pdfimages extracts, bit for bit, or jbig2dec's where the two disagree.
#include <dirent.h>

#include <cstring>

#include "pagescan/pdf_items.h"
#include "test_support.h"

using namespace pstest;

namespace {

// P4 as the generator writes it: "P4\nW H\n" and the rows.
bool readPbm(const std::string& path, int& w, int& h, std::string& rows) {
  const std::string s = readFile(path);
  if (std::sscanf(s.c_str(), "P4\n%d %d\n", &w, &h) != 2) return false;
  // The rows are binary and may contain newline bytes themselves, so their start is found from the
  // header's two newlines, counted from the front.
  size_t at = s.find('\n', s.find('\n') + 1);
  rows = s.substr(at + 1);
  // Rows are padded to whole bytes: a 10 x 3 bitmap needs 3 * ((10 + 7) / 8) = 6 bytes. A file of
  // any other length is refused, which lets the test index rows without further checks.
  return rows.size() == static_cast<size_t>(h) * ((w + 7) / 8);
}

}  // namespace

TEST(Jbig2, ImagesEqualPdfimages) {
  DIR* dir = opendir(dataPath("jbig2").c_str());
  ASSERT_NE(dir, nullptr);
  size_t files = 0;
  // The newline in front lets the first name in the list be found as a whole line too, so a name
  // that is part of a longer one does not match.
  const std::string differs = "\n" + readFile(dataPath("jbig2/poppler_differs.txt"));
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    // The length is tested first because size() - 4 would wrap around for a shorter name; five
    // characters also leave at least one before ".pdf".
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".pdf") != 0) continue;
    name.resize(name.size() - 4);
    SCOPED_TRACE(name);
    // Where poppler and jbig2dec decode a page differently, jbig2dec's page is the one.
    const bool jbig2dec = differs.find("\n" + name + "\n") != std::string::npos;
    int w = 0, h = 0;
    std::string rows;
    ASSERT_TRUE(readPbm(jbig2dec ? std::string(FORMPEN_SOURCE_DIR) + "/shared/jbig2/tests/data/" + name + ".pbm"
                                 : dataPath("jbig2/" + name + ".pbm"),
                        w, h, rows));
    auto d = openFile(dataPath("jbig2/" + name + ".pdf"));
    ASSERT_EQ(d->rc, 0);
    ASSERT_EQ(Pdf_FileBegin(d->doc, nullptr), 0);
    const WalkedObject image = walkObject(d->doc, 5, 0);
    ASSERT_EQ(image.rc, 0);
    const size_t line = static_cast<size_t>(w + 7) / 8;
    ASSERT_EQ(image.data.size(), rows.size());
    // The bits past the width in a row's last byte are padding, which decoders may fill
    // differently. For a width with w % 8 = 3 the mask is 0xFF << 5, cut to 0xE0, which keeps the
    // three real pixels.
    const unsigned char last = w % 8 ? static_cast<unsigned char>(0xFF << (8 - w % 8)) : 0xFF;
    size_t differ = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const unsigned char m = (i + 1) % line == 0 ? last : 0xFF;
      if ((static_cast<unsigned char>(image.data[i]) & m) != (static_cast<unsigned char>(rows[i]) & m)) ++differ;
    }
    EXPECT_EQ(differ, 0u);
    ++files;
  }
  closedir(dir);
  // An empty or half-copied data directory would otherwise pass without decoding anything.
  EXPECT_GE(files, 18u);
}

// JPEG images decode through the graphic service to the samples qpdf decodes.
TEST(Dct, ImagesEqualQpdfsSamples) {
  for (const char* name : {"rgb", "gray"}) {
    SCOPED_TRACE(name);
    auto d = openFile(dataPath(std::string("dct/") + name + ".pdf"));
    ASSERT_EQ(d->rc, 0);
    const WalkedObject image = walkObject(d->doc, 5, 0);
    ASSERT_EQ(image.rc, 0);
    const std::string expected = readFile(dataPath(std::string("dct/") + name + ".samples"));
    ASSERT_EQ(image.data.size(), expected.size());
    // Counts samples more than 2 apart. JPEG decoders may round the inverse transform differently,
    // so exact equality would be too strict.
    size_t far = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      if (std::abs(static_cast<unsigned char>(image.data[i]) - static_cast<unsigned char>(expected[i])) > 2) ++far;
    EXPECT_EQ(far, 0u);
  }
}

namespace {

// One image's filter chain over `bytes`; the decoded (or kept) bytes.
struct ImageChainRun {
  int rc = 0;
  int32_t jpegSeen = 0;
  PdfImageTD image;
  std::string out;
};

ImageChainRun runImageChain(PdfDocTD* doc, const std::string& bytes, PdfFilterListTD& list, const char* name,
                            const PdfImageFilterArgsTD& args, float scaleX = 1, float scaleY = 1) {
  ImageChainRun r;
  std::strncpy(r.image.name, name, sizeof r.image.name - 1);
  r.image.scaleX = scaleX;
  r.image.scaleY = scaleY;
  // The chain works between two buffers, and the result is read back from the first one, whatever
  // the number of steps. Both are freed here, so the caller gets a copy in out.
  PdfBufferTD in{}, work{};
  Pdf_BufferAppend(&in, bytes.data(), static_cast<int32_t>(bytes.size()));
  int32_t colorKind = 0;
  r.rc = Pdf_DecodeImageFilters(doc, &in, &work, list, r.image, &r.jpegSeen, &colorKind, args);
  if (in.data) r.out.assign(reinterpret_cast<char*>(in.data), static_cast<size_t>(in.length));
  Pdf_FreeBuffer(&in);
  Pdf_FreeBuffer(&work);
  return r;
}

size_t farSamples(const std::string& a, const std::string& b) {
  // A difference in length must never count as zero, so it starts the count at the sum of both
  // lengths: 10 against 12 samples gives at least 22.
  size_t far = a.size() == b.size() ? 0 : a.size() + b.size();
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    far += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])) > 2;
  return far;
}

}  // namespace

TEST(ImageFilters, JpegKeptOnlyWhenNothingChangesItsSamples) {
  auto d = openFile(dataPath("dct/gray.pdf"));
  ASSERT_EQ(d->rc, 0);
  PdfBufferTD raw{};
  PdfFilterListTD rawFilters;
  ASSERT_EQ(Pdf_ReadStreamObject(d->doc, 5, 0, &raw, &rawFilters), 0);
  // These are the file's JPEG bytes, still undecoded, copied before the buffer is freed. They
  // serve as input for each case and as the expected output where the JPEG is kept.
  const std::string jpeg(reinterpret_cast<char*>(raw.data), static_cast<size_t>(raw.length));
  Pdf_FreeBuffer(&raw);
  ASSERT_EQ(rawFilters.records.size(), 1u);
  ASSERT_EQ(rawFilters.records[0].kind, FT_DCT);
  const std::string samples = readFile(dataPath("dct/gray.samples"));
  // Each case changes one thing from the plain gray image. Mirroring on both axes keeps the JPEG,
  // while a negative vertical scale alone does not.
  struct Case {
    const char* what;
    const char* name;
    int32_t decodeCount, components, space;
    float scaleX, scaleY;
    bool kept;
  } cases[] = {
      {"plain gray", "Im1", 0, 1, 1, 1, 1, true},
      {"indexed", "Im1", 0, 1, 8, 1, 1, true},
      {"mirrored both ways", "Im1", 0, 1, 1, -1, -1, true},
      {"a mask (no name)", "", 0, 1, 1, 1, 1, false},
      {"with /Decode", "Im1", 2, 1, 1, 1, 1, false},
      {"four components", "Im1", 0, 4, 3, 1, 1, false},
      {"Lab", "Im1", 0, 1, 6, 1, 1, false},
      {"ICCBased", "Im1", 0, 1, 7, 1, 1, false},
      {"Separation", "Im1", 0, 1, 9, 1, 1, false},
      {"DeviceN", "Im1", 0, 1, 10, 1, 1, false},
      {"NChannel", "Im1", 0, 1, 12, 1, 1, false},
      {"drawn upside down", "Im1", 0, 1, 1, 1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFilterListTD list;
    // Each case gets a fresh copy of the records, because the run writes into them: Colors is
    // checked below for the image's component count.
    list.records = rawFilters.records;
    PdfImageFilterArgsTD args;
    args.components = c.components;
    args.decodeCount = c.decodeCount;
    args.colourSpaceKind = c.space;
    args.width = 0;
    args.height = 0;
    args.bitsPerComponent = 8;
    const ImageChainRun r = runImageChain(d->doc, jpeg, list, c.name, args, c.scaleX, c.scaleY);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.jpegSeen, 1);
    EXPECT_EQ(list.records[0].para.Colors, c.components);
    if (c.kept) {
      EXPECT_EQ(r.image.kind, 2);
      // Kept means byte for byte, not decoded and encoded again.
      EXPECT_EQ(r.out, jpeg);
    } else {
      EXPECT_NE(r.image.kind, 2);
      // With four components claimed for a gray file the committed samples are no measure, so that
      // case checks just the kind.
      if (c.components == 1) { EXPECT_EQ(farSamples(r.out, samples), 0u); }
    }
  }
}

TEST(ImageFilters, RecordsCompletedFromTheImage) {
  auto d = openFile(dataPath("dct/gray.pdf"));
  ASSERT_EQ(d->rc, 0);
  // Five gray samples a row, three rows, PNG "Up" rows, then Flate.
  const std::string samples = "\x01\x02\x03\x04\x05\x11\x12\x13\x14\x15\x31\x32\x33\x34\x35";
  std::string predicted;
  for (int y = 0; y < 3; ++y) {
    // Each row starts with its PNG filter type, 2 for Up, and then holds differences from the row
    // above: 0x11 - 0x01 = 0x10 at the start of the second row. The first row has nothing above it
    // and stays as it is. That makes 3 * 6 = 18 bytes.
    predicted += '\x02';
    for (int x = 0; x < 5; ++x)
      predicted += static_cast<char>(samples[static_cast<size_t>(y * 5 + x)] - (y ? samples[static_cast<size_t>((y - 1) * 5 + x)] : 0));
  }
  // The prediction is already in the bytes, so this record names no predictor and the step just
  // compresses.
  FilterPropTD deflate{};
  deflate.kind = FT_FLATE;
  Pdf_SetDecodeParmsDefaults(deflate);
  PdfBufferTD in{}, out{};
  Pdf_BufferAppend(&in, predicted.data(), static_cast<int32_t>(predicted.size()));
  ASSERT_EQ(Pdf_EncodeFilterStep(&in, &out, deflate), 0);
  const std::string flate(reinterpret_cast<char*>(out.data), static_cast<size_t>(out.length));
  Pdf_FreeBuffer(&in);
  Pdf_FreeBuffer(&out);

  PdfImageFilterArgsTD args;
  args.components = 1;
  args.colourSpaceKind = 1;
  args.width = 5;
  args.height = 3;
  args.bitsPerComponent = 8;
  {
    // /DecodeParms << /Predictor 12 >>: Columns 1 by default becomes the width.
    PdfFilterListTD list;
    FilterPropTD r{};
    r.kind = FT_FLATE;
    r.para.Predictor = 12;
    Pdf_SetDecodeParmsDefaults(r);
    // Confirms the starting point: with Columns at 1 a row would be taken as a filter byte and one
    // sample, and the output could not equal the samples.
    ASSERT_EQ(r.para.Columns, 1);
    list.records.push_back(r);
    const ImageChainRun run = runImageChain(d->doc, flate, list, "Im1", args);
    ASSERT_EQ(run.rc, 0);
    EXPECT_EQ(run.out, samples);
    EXPECT_EQ(run.jpegSeen, 0);
    EXPECT_EQ(list.records[0].para.Columns, 5);
    EXPECT_EQ(list.records[0].para.Rows, 3);
  }
  {
    // Parameters that are not the image's own: the rows do not bound the predictor.
    PdfFilterListTD list;
    FilterPropTD r{};
    r.kind = FT_FLATE;
    r.para.Predictor = 12;
    // Three colours contradict the image's single component, so the record counts as having its
    // own layout: Colors stays 3 and Rows stays 0. The run's result is not looked at.
    r.para.Colors = 3;
    Pdf_SetDecodeParmsDefaults(r);
    list.records.push_back(r);
    runImageChain(d->doc, flate, list, "Im1", args);
    EXPECT_EQ(list.records[0].para.Rows, 0);
    EXPECT_EQ(list.records[0].para.Colors, 3);
  }
  {
    // CCITT: size from the image, the item a BMP. Eight all-white G4 rows: V0 each.
    PdfFilterListTD list;
    FilterPropTD r{};
    r.kind = FT_CCITTFAX;
    r.para.K = -1;
    list.records.push_back(r);
    args.width = 8;
    args.height = 8;
    args.bitsPerComponent = 1;
    // In Group 4 coding V0 is a single 1 bit, and a white row below a white row is one V0. The
    // byte 0xFF therefore holds eight rows, which at 8 pixels each decode to 8 bytes.
    const ImageChainRun run = runImageChain(d->doc, std::string("\xFF", 1), list, "Im1", args);
    ASSERT_EQ(run.rc, 0);
    EXPECT_EQ(run.image.kind, 1);
    EXPECT_EQ(list.records[0].para.Columns, 8);
    EXPECT_EQ(list.records[0].para.Rows, 8);
    EXPECT_EQ(run.out.size(), 8u);
  }
  {
    // A failing step frees the buffers and the image's data.
    PdfFilterListTD list;
    FilterPropTD r{};
    r.kind = FT_FLATE;
    Pdf_SetDecodeParmsDefaults(r);
    list.records.push_back(r);
    ImageChainRun run;
    // Gives the image some data beforehand, so that its release can be seen. The chain is called
    // directly here because runImageChain frees both buffers itself and would hide whether the
    // failing call had done so.
    Pdf_BufferAppend(&run.image.data, "old", 3);
    PdfBufferTD bad{}, work{};
    Pdf_BufferAppend(&bad, "not zlib data", 13);
    int32_t seen = 0, kind = 0;
    EXPECT_NE(Pdf_DecodeImageFilters(d->doc, &bad, &work, list, run.image, &seen, &kind, args), 0);
    EXPECT_EQ(bad.data, nullptr);
    EXPECT_EQ(work.data, nullptr);
    EXPECT_EQ(run.image.data.data, nullptr);
  }
}
