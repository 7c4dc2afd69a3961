// JBIG2 and JPEG images in PDF files: the decoded stream (globals from /DecodeParms) equals the
// bitmap pdfimages extracts, bit for bit, or jbig2dec's where the two disagree.
#include <dirent.h>

#include "test_support.h"

using namespace pstest;

namespace {

// P4 as the generator writes it: "P4\nW H\n" and the rows.
bool readPbm(const std::string& path, int& w, int& h, std::string& rows) {
  const std::string s = readFile(path);
  if (std::sscanf(s.c_str(), "P4\n%d %d\n", &w, &h) != 2) return false;
  size_t at = s.find('\n', s.find('\n') + 1);
  rows = s.substr(at + 1);
  return rows.size() == static_cast<size_t>(h) * ((w + 7) / 8);
}

}  // namespace

TEST(Jbig2, ImagesEqualPdfimages) {
  DIR* dir = opendir(dataPath("jbig2").c_str());
  ASSERT_NE(dir, nullptr);
  size_t files = 0;
  const std::string differs = "\n" + readFile(dataPath("jbig2/poppler_differs.txt"));
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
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
    size_t far = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      if (std::abs(static_cast<unsigned char>(image.data[i]) - static_cast<unsigned char>(expected[i])) > 2) ++far;
    EXPECT_EQ(far, 0u);
  }
}
